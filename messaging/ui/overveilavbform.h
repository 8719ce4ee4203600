#pragma once

#include "core/services/auctionmessaging.h"
#include "messaging/edabooking.h"

#include <QDate>
#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kv::db {
class Dataset;
class DatasetModel;
}
namespace kv::ui {
class DataGrid;
class DatasetNavigator;
}

namespace kv::messaging {

// "Verwerk Overgeveilde partij": picks the lot an over-auctioned settlement lot is booked into.
class TOverVeilAVBForm : public QDialog
{
    Q_OBJECT

public:
    TOverVeilAVBForm(db::Dataset& query, QWidget* parent = nullptr);
    ~TOverVeilAVBForm() override;

    // The settlement lot's texts and the three fields of the candidate query.
    void setRequest(const OverVeilRequest& request);
    // Modal; true for OK with the chosen row current in the query.
    bool ShowModal();

    // Reopens the candidate query with the filter; the number of rows.
    int RefreshQuery(int filterIndex);

    int EDAVeilingNrField = 0;
    int EDAQtyField = 0;
    QDate EDADateField;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void DezeVeilingRadioButtonClick();
    void PartijenFilterCBoxChange(int index);

    db::Dataset& m_query;
    db::DatasetModel* m_model;
    ui::DataGrid* m_grid;
    ui::DatasetNavigator* m_navigator;
    QComboBox* m_filter;
    QRadioButton* m_thisAuction;
    QRadioButton* m_allAuctions;
    QPushButton* m_select;
    QLabel* m_count;
    bool m_refreshing = false;
};

// The dialog as the core's factory hands it out.
std::unique_ptr<kv::core::messaging::OverVeilAVBDialog> createOverVeilAVBDialog(QObject* owner, db::Dataset& query);

// Shows the dialog for the booking.
class OverVeilAVBFormChooser : public OverVeilAVBChooser
{
public:
    explicit OverVeilAVBFormChooser(QWidget* parent = nullptr) : m_parent(parent) {}
    bool choose(const OverVeilRequest& request, db::Dataset& query) override;

private:
    QWidget* m_parent;
};

} // namespace kv::messaging
