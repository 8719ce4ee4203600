#pragma once

#include <QDialog>

#include <memory>

class QTableView;

namespace kv::db {
class Connection;
class Dataset;
class DatasetModel;
} // namespace kv::db

namespace kv::ui {

// Picks another list than the current one (to move notes to).
class TSchedLijstSelectForm : public QDialog
{
    Q_OBJECT
public:
    TSchedLijstSelectForm(kv::db::Connection& connection, qint64 currentListId, QWidget* parent = nullptr);
    ~TSchedLijstSelectForm() override;

    // Offers every list but this one (re-reads the lists).
    void setCurrentListId(qint64 id);
    kv::db::Dataset& tbSchedLijstSelect() const;
    // The chosen list (tbSchedLijstSelectID), -1 when there is none.
    qint64 chosenListId() const;
    QTableView* grid() const { return m_grid; }

private:
    std::unique_ptr<kv::db::Dataset> m_table;
    kv::db::DatasetModel* m_model;
    QTableView* m_grid;
    qint64 m_currentId = -1;
};

} // namespace kv::ui
