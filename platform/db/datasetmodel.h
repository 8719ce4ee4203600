#pragma once

#include <QAbstractTableModel>

#include <vector>

namespace kv::db {

class Dataset;

// A dataset's visible fields as columns and its rows as rows; follows and moves the dataset's current row.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);
    ~DatasetModel() override;

    Dataset* dataset() const { return m_dataset; }
    int fieldIndexOfColumn(int column) const;
    int columnOfField(const QString& fieldName) const; // -1 when not shown

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the dataset to the row, puts it in edit state and writes the field.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    int currentRow() const;
    // Moves the dataset (a view's current row changed).
    void setCurrentRow(int row);

signals:
    void currentRowChanged(int row);
    // An edit through setData failed (for instance a row locked by another user).
    void editFailed(const QString& message, bool lockConflict, const QStringList& lockHolders);

private:
    void readColumns();

    Dataset* m_dataset;
    std::vector<int> m_fields; // field index per column
    bool m_resetting = false;
};

} // namespace kv::db
