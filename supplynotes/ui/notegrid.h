#pragma once

#include "platform/ui/itemeditors.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace kv::db {
class Dataset;
}

namespace kv::supplynotes {

// One entry of a cell's drop-down: the text shown and the value written.
using PickList = QList<std::pair<QString, QVariant>>;

enum class CellEditor { None, Text, Number, Memo, Mask26, List };

// One cell of a grid column on one of the rows of a record.
struct GridCell
{
    QString field;        // the field written (and shown unless displayField is set); empty: no field
    QString displayField; // the field shown instead (a lookup of field)
    QString label;        // fixed text of a caption cell
    QString hint;         // the cell's hint; empty: the field name
    CellEditor editor = CellEditor::Text;
    bool readOnly = false;
    int maxLength = 0;                    // 0: the field's own length
    QString inputMask;                    // of a line edit or of the text of an editable drop-down
    bool priceFormat = false;             // "#0.00##", or "#0.00#" with priceDecimals 3
    int priceDecimals = 4;                // the most decimals of the price format
    bool listEditable = false;            // a drop-down that also takes typed text
    std::function<PickList()> items;      // the drop-down's entries, read when the editor opens
    std::function<void(const QVariant&)> written; // after the value was written (current row = the record)
    std::function<void()> editStarting;   // before the editor opens (current row = the record)
};

struct GridColumnDef
{
    QString band;
    std::vector<GridCell> cells; // one per row of a record
    int width = 70;
    QString caption; // below the band caption; empty: the band caption alone
};

// A dataset shown with one or more visual rows per record: record r fills rows r*n .. r*n+n-1.
class RecordRowsModel : public QAbstractTableModel
{
    Q_OBJECT
    // How many edits were refused (editFailed) so far: a navigator compares it around handing an editor over.
    Q_PROPERTY(int refusedEdits READ refusedEdits)
public:
    RecordRowsModel(kv::db::Dataset* dataset, int rowsPerRecord, std::vector<GridColumnDef> columns,
                    QObject* parent = nullptr);

    kv::db::Dataset* dataset() const { return m_dataset; }
    int rowsPerRecord() const { return m_rowsPerRecord; }
    const GridColumnDef& columnDef(int column) const { return m_columns[size_t(column)]; }
    const GridCell* cell(const QModelIndex& index) const;
    // The first column holding the field on any row; -1 when none.
    int columnOfField(const QString& field) const;
    QList<int> columnsOfBand(const QString& band) const;
    // Changes the columns in place (an auction's own captions and fields); the grid shows them anew.
    void changeColumns(const std::function<void(GridColumnDef&)>& change);
    // The bands from left to right: each run of columns with the same band caption is one band.
    int bandCount() const;
    int bandOf(int column) const;
    QList<int> columnsOfBand(int band) const;
    // Changes a column's definition (captions, cells) in place.
    void changeColumn(int column, const std::function<void(GridColumnDef&)>& change);
    // Gives every column of a band a new caption.
    void renameBand(const QString& band, const QString& caption);
    // The caption (hint) of the cells that write a field.
    void setCellHint(const QString& field, const QString& hint);
    // The longest text the cells that write a field take.
    void setCellMaxLength(const QString& field, int maxLength);
    int recordOf(const QModelIndex& index) const { return index.row() / m_rowsPerRecord; }
    // Moves the dataset to the record; false when it could not (a pending edit failed to post) or
    // rows are being inserted, removed or reset.
    bool moveTo(int record);
    bool isChanging() const { return m_changing; }
    int refusedEdits() const { return m_refusedEdits; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The heading the grid shows over a cell: of a band that heads each row of a record ("1e regel/2e regel"), the
    // part of the cell's row; with a column caption below the band, both; otherwise the band. A refusal of what was
    // typed in the cell names it so.
    QString cellCaption(const QModelIndex& index) const;
    // The shown text of a cell, as the grid draws it.
    QString displayText(const QModelIndex& index) const;
    // Every visual row as tab-separated cell texts of the given columns, one line each ("\r\n").
    QString tableText(const QList<int>& columns) const;

signals:
    // Writing a value failed; the message is for an error box.
    void editFailed(const QString& message);
    // A cell's new value was written to the record's field (the dataset stands on the record). Only for
    // values that differ from the field's old one; the program's own field changes do not pass here.
    void cellCommitted(int record, const QString& field);

private:
    int m_refusedEdits = 0;
    QVariant fieldValue(int record, const QString& field) const;
    bool fieldWritable(const GridCell& cell) const;

    kv::db::Dataset* m_dataset;
    int m_rowsPerRecord;
    std::vector<GridColumnDef> m_columns;
    bool m_resetting = false;
    bool m_changing = false; // between the begin and end of a row insert, removal or reset
};

// Editors of the cells: line edits (masked, length-limited, numbers), memos and drop-downs.
class RecordCellDelegate : public kv::ui::CellDelegate
{
    Q_OBJECT
public:
    explicit RecordCellDelegate(RecordRowsModel* model, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void fillEditor(QWidget* editor, const QModelIndex& index) const override;

private:
    RecordRowsModel* m_model;
};

// A price with at least two and at most maxDecimals decimals: "#0.00##" (4), "#0.00#" (3).
QString FormatPrice(double value, int maxDecimals = 4);

} // namespace kv::supplynotes
