#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>

class QStandardItemModel;
class QTableView;

namespace kv::db {
class Dataset;
}

namespace kv::ui {

// A drop-down whose list shows several columns of rows; one column is the key written to a field.
class LookupCombo : public QComboBox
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

    // Rows of column values, in column order.
    void setRows(const QList<QStringList>& rows);
    // Fills the rows from a dataset's visible rows (fields in column order).
    void setRowsFrom(kv::db::Dataset& dataset, const QStringList& fields);
    int rowCount() const;
    int columnCount() const { return m_columns; }
    // The row whose key equals key, or -1.
    int findKey(const QString& key) const;
    QString keyAt(int row) const;
    // The key of the chosen row, or the typed text of an editable box.
    QString currentKey() const;
    QString columnText(int row, int column) const;
    QString columnCaption(int column) const;

    void showPopup() override;
    void hidePopup() override;

signals:
    // Before the list opens: fill it.
    void aboutToShowPopup();
    void popupClosed();

private:
    QStandardItemModel* m_model;
    QTableView* m_view;
    int m_columns;
    int m_keyColumn;
};

} // namespace kv::ui
