#pragma once

#include <QAbstractTableModel>
#include <QHash>

#include <vector>

namespace kv::db {

class Dataset;

// A dataset's visible fields as columns and its rows as rows; follows and moves the dataset's current row.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
    // How many edits setData refused so far (see commitOpenEditor).
    Q_PROPERTY(int refusedEdits READ refusedEdits)
public:
    // What a cell editor needs to know of a column.
    enum Role {
        MaxLengthRole = Qt::UserRole + 300, // characters of a text column, 0 when unlimited or not text
        FieldTypeRole,                      // the field's ColumnType as an int
    };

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
    // Moves the dataset to the row, puts it in edit state and writes the field as typed (Field::setTypedValue,
    // under the column's caption). Typed text for a numeric field becomes a number; text that is none is refused
    // (editFailed, with a Dutch message).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // The caption a view shows a field's column under, for messages about what was typed in it; empty: the
    // field's display label.
    void setFieldCaption(const QString& fieldName, const QString& caption);
    // That caption of the field at index; without one the dataset's label of the field.
    QString fieldCaption(int field) const;

    // How many edits setData refused so far: a view compares it around handing over an editor's value.
    int refusedEdits() const { return m_refusedEdits; }
    // An editor refused what was typed before handing it over: counted as refused, editFailed with message.
    void refuseEdit(const QString& message);

    // The user began to change a cell of the row: moves there and puts the dataset in edit state, as a bound
    // control does. False (editFailed, counted as refused) when that failed, for instance a row locked elsewhere.
    bool beginEdit(int row);

    int currentRow() const;
    // Moves the dataset (a view's current row changed).
    void setCurrentRow(int row);

signals:
    void currentRowChanged(int row);
    // An edit through setData failed (for instance a row locked by another user); message is for the user.
    void editFailed(const QString& message, bool lockConflict, const QStringList& lockHolders);

private:
    void readColumns();

    Dataset* m_dataset;
    // The dataset is adding or removing a row: a view following it may not move the dataset meanwhile.
    bool m_changingRows = false;
    int m_refusedEdits = 0;
    std::vector<int> m_fields; // field index per column
    QHash<QString, QString> m_captions; // by upper-case field name
    bool m_resetting = false;
};

} // namespace kv::db
