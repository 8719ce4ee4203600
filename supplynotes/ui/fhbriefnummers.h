#pragma once

#include "supplynotes/fhbriefnrs.h"
#include "supplynotes/fhbriefnrsservice.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::core::messaging {
class ConnectProgress;
}
namespace kv::db {
class Connection;
class Dataset;
class DatasetModel;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class DataGrid;
class DatasetNavigator;
}
namespace kv::toolkit {
class TNumFld;
}

namespace kv::supplynotes {

// "FloraHolland aanvoerbriefnummers": the series held, their fetch and the numbering settings.
class TfFHbriefnummers : public QDialog
{
    Q_OBJECT

public:
    // The connection window, made as a child of parent so that it answers while this window is modal.
    using ProgressFactory = std::function<std::unique_ptr<core::messaging::ConnectProgress>(QWidget* parent)>;

    // registry may be null (defaults); makeProgress may be empty (no connection window).
    TfFHbriefnummers(db::Connection& connection, settings::TYqRegistry* registry, ProgressFactory makeProgress,
                     QWidget* parent = nullptr);
    ~TfFHbriefnummers() override;

    bool GetBriefnrs(TBriefNrDataArray& numbers, int count, bool& marginAsked, bool consume);
    int ShowAvailableCount(bool showErrors);
    bool GetNewAVbriefnrRange();
    bool AutoFetchBriefnrs();
    void LoadSettings();
    // "Ophalen".
    void GetNewRangeBitBtnClick();
    // The series rows are written in the connection's main transaction. By the caller: a note being edited
    // commits them with the note (or drops them with it). Otherwise (the default) they are committed when
    // this window closes.
    void setCommittedByCaller(bool byCaller) { m_committedByCaller = byCaller; }
    void done(int result) override;

    TBriefNrDataArray BriefNrDataArray;
    // The call to the service (tests may replace it).
    SoapTransport transport;
    // The modal run of this window from GetBriefnrs (tests may replace it).
    std::function<void()> showModal;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void okClicked();
    void deleteUsedClicked();
    void deleteSeriesClicked();
    int availableCount(bool showErrors);
    void placeProgress();
    FHServiceConfig serviceConfig() const;

    settings::TYqRegistry* m_registry;
    FHBriefnrsStore m_store;
    ProgressFactory m_makeProgress;
    std::unique_ptr<core::messaging::ConnectProgress> m_progress;
    db::Dataset* m_series = nullptr;
    db::DatasetModel* m_model = nullptr;
    ui::DataGrid* m_grid = nullptr;
    ui::DatasetNavigator* m_nav = nullptr;
    QLabel* m_available = nullptr;
    QLabel* m_lastUsed = nullptr;
    toolkit::TNumFld* m_margin = nullptr;
    QLineEdit* m_aanvoerdernr = nullptr;
    QLineEdit* m_accessCode = nullptr;
    QCheckBox* m_autoFetch = nullptr;
    QCheckBox* m_tableLocal = nullptr;
    QWidget* m_fetchBox = nullptr;
    bool m_committedByCaller = false;
};

} // namespace kv::supplynotes
