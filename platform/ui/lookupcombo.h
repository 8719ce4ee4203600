#pragma once

#include "platform/ui/dropdown.h"
#include "platform/ui/itemeditors.h"

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QTableView;

namespace kv::db {
class Dataset;
}

namespace kv::ui {

class LookupRows;

// A drop-down whose list shows several columns of rows; one column is the key written to a field.
class LookupCombo : public DropDown
{
    Q_OBJECT
public:
    // keyColumn: the column written to the field; the box shows the first column.
    explicit LookupCombo(const QStringList& columnCaptions, int keyColumn = 0, QWidget* parent = nullptr);

    // New columns (the rows go); keyColumn as in the constructor.
    void setColumns(const QStringList& columnCaptions, int keyColumn);
    // Widths of the list's columns in pixels, left to right; the list is at least as wide as they are together.
    void setColumnWidths(const QList<int>& widths);
    int columnWidth(int column) const;

    // Rows of column values, in column order. The same list again (an implicitly shared copy of the rows held,
    // say kept by Dataset::rowTexts) changes nothing: a list of many thousand rows is set once.
    // The chosen row stays (first) where rows leave it out.
    void setRows(const QList<QStringList>& rows);
    // Fills the rows from a dataset's visible rows (fields in column order), as texts the dataset keeps while they
    // do not change (Dataset::shownRowTexts): filled again, the box stays as it is. A large list is read whole
    // first with readWhole (datasetread.h).
    void setRowsFrom(kv::db::Dataset& dataset, const QStringList& fields);
    int rowCount() const;
    int columnCount() const { return m_columns; }
    // The row whose key equals key, or -1.
    int findKey(const QString& key) const;
    QString keyAt(int row) const;
    // The key of the row the box's text names (see dropDownCellValue), or the typed text of an editable box.
    QString currentKey() const;
    QString columnText(int row, int column) const;
    QString columnCaption(int column) const;

    // The length of the column the key is stored in: it limits the text typed, never below the texts of the rows
    // (setDropDownTextLimit), now and as rows are set.
    void setTextLimit(int length);

    // Delete (without modifiers) empties the box and emits cleared(); off by default.
    void setClearOnDelete(bool on) { m_clearOnDelete = on; }

    void showPopup() override;
    void hidePopup() override;

signals:
    // Before the list opens (or keys typed in the closed box search it): fill it.
    void aboutToShowPopup();
    void popupClosed();
    // Delete emptied the box (see setClearOnDelete).
    void cleared();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void fillList() override;

private:
    LookupRows* m_model;
    QTableView* m_view;
    int m_columns;
    int m_keyColumn;
    bool m_clearOnDelete = false;
    int m_textLimit = 0;
};

// The cell editor of a grid column whose value is chosen from a list: a LookupCombo filled by fill when it
// opens, writing the chosen row's key (or typed text, at most the column's length).
class LookupDelegate : public CellDelegate
{
public:
    using Fill = std::function<void(LookupCombo&)>;
    LookupDelegate(const QStringList& columnCaptions, int keyColumn, Fill fill, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void fillEditor(QWidget* editor, const QModelIndex& index) const override;

private:
    QStringList m_captions;
    int m_keyColumn;
    Fill m_fill;
};

} // namespace kv::ui
