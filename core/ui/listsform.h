#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace kv::db {
class DatasetModel;
}
namespace kv::core {
class TJQEABDMod;
}

namespace kv::ui {

class DatasetNavigator;

// The lists window: the lists in a grid (the row is the current list), a navigator and "&Sluiten".
class TABlijstForm : public QDialog
{
    Q_OBJECT
public:
    explicit TABlijstForm(kv::core::TJQEABDMod& lists, QWidget* parent = nullptr);
    ~TABlijstForm() override;

    QTableView* grid() const { return m_grid; }

signals:
    void helpRequested(const QString& topic);

public slots:
    void done(int result) override;

private:
    void newList();

    kv::core::TJQEABDMod& m_lists;
    kv::db::DatasetModel* m_model;
    QTableView* m_grid;
    DatasetNavigator* m_navigator;
};

} // namespace kv::ui
