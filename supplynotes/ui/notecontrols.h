#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <utility>

class QButtonGroup;
class QPlainTextEdit;
class QStandardItemModel;

namespace kv::db {
class Connection;
class Dataset;
class Record;
}
namespace kv::ui {
class FieldBinder;
}

namespace kv::supplynotes {

// A drop-down whose list shows several columns of rows; the first column is the key written to the field.
class LookupCombo : public QComboBox
{
    Q_OBJECT
public:
    // keyColumn: the column written to the field; the box shows the first column.
    explicit LookupCombo(const QStringList& columnCaptions, int keyColumn = 0, QWidget* parent = nullptr);

    // Rows of column values; the first value is the key.
    void setRows(const QList<QStringList>& rows);
    // Fills the rows from a dataset's visible rows (fields in column order).
    void setRowsFrom(kv::db::Dataset& dataset, const QStringList& fields);
    int rowCount() const;
    // The row whose key equals key, or -1.
    int findKey(const QString& key) const;
    QString keyAt(int row) const;
    // The key of the chosen row, or the typed text of an editable box.
    QString currentKey() const;
    QString columnText(int row, int column) const;

    void showPopup() override;
    void hidePopup() override;

signals:
    // Before the list opens: fill it.
    void aboutToShowPopup();
    void popupClosed();

private:
    QStandardItemModel* m_model;
    int m_columns;
    int m_keyColumn;
};

// The countries (UDBCODE, LAND) in code order.
QList<QStringList> LoadCountries(kv::db::Connection& connection);
// The row predicate of the lookups that keep only active rows.
bool IsActiveRow(const kv::db::Record& record);

// Binders for the note's controls beside the platform ones.
kv::ui::FieldBinder* bindMemo(QPlainTextEdit* memo, kv::db::Dataset* dataset, const QString& field);
// The checked button's id is the value; an empty or unknown value checks none.
kv::ui::FieldBinder* bindRadioGroup(QWidget* group, QButtonGroup* buttons, kv::db::Dataset* dataset,
                                    const QString& field);
// Writes the chosen row's key, or the typed text of an editable box.
kv::ui::FieldBinder* bindLookupCombo(LookupCombo* box, kv::db::Dataset* dataset, const QString& field);

} // namespace kv::supplynotes
