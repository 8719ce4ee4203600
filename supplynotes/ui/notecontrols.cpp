/*
 * Implements LookupCombo, a combo box whose popup is a table of several columns, one of which
 * holds the key stored for a row. Also adds binders that tie a plain-text memo, a radio button
 * group or a LookupCombo to a dataset field, and the helpers LoadCountries and IsActiveRow. Each
 * binder fills in the same three FieldBinder hooks: display puts a field value into the control,
 * controlValue returns what to store, and setControlReadOnly follows the read-only state. They
 * start a change in different ways: the memo begins one on typing and writes it on focus out, a
 * radio click writes at once, and the lookup combo follows the combo box.
 */
#include "supplynotes/ui/notecontrols.h"

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/ui/databinders.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>

namespace kv::supplynotes {

using kv::db::Dataset;

// Creates one model column for each caption. keyColumn picks the column whose text findKey
// compares and keyAt returns.
LookupCombo::LookupCombo(const QStringList& columnCaptions, int keyColumn, QWidget* parent)
    : QComboBox(parent)
    , m_model(new QStandardItemModel(0, int(columnCaptions.size()), this))
    , m_columns(int(columnCaptions.size()))
    , m_keyColumn(keyColumn)
{
    m_model->setHorizontalHeaderLabels(columnCaptions);
    // The popup is a table that selects whole rows and has no row header. The combo's own edit
    // shows column 0.
    auto* view = new QTableView(this);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setShowGrid(false);
    view->setMinimumWidth(360);
    setModel(m_model);
    setView(view);
    setModelColumn(0);
    setMaxVisibleItems(12);
    setInsertPolicy(QComboBox::NoInsert);
}

void LookupCombo::setRows(const QList<QStringList>& rows)
{
    // The selection survives a change of rows by its key. The key is read before the rows are
    // cleared and looked up again afterwards, and signals stay blocked for the whole swap, so the
    // rebuild reports no change of index. If the key is gone, the index becomes -1; an editable
    // combo then keeps the key as its text.
    const QString keep = currentKey();
    const bool block = blockSignals(true);
    m_model->removeRows(0, m_model->rowCount());
    for (const QStringList& row : rows) {
        QList<QStandardItem*> items;
        for (int c = 0; c < m_columns; ++c) {
            // row.value(c) gives an empty string for a missing entry, so short rows are padded and
            // entries past the caption count are ignored.
            auto* item = new QStandardItem(row.value(c));
            item->setEditable(false);
            items << item;
        }
        m_model->appendRow(items);
    }
    const int i = findKey(keep);
    setCurrentIndex(i);
    if (i < 0 && isEditable())
        setEditText(keep);
    blockSignals(block);
}

// Each named field becomes one column, in the order given. An unknown field gives an empty column,
// and an inactive dataset gives no rows, which empties the combo.
void LookupCombo::setRowsFrom(Dataset& dataset, const QStringList& fields)
{
    QList<QStringList> rows;
    if (dataset.isActive()) {
        QList<int> indexes;
        for (const QString& f : fields)
            indexes << dataset.fieldIndex(f);
        for (int r = 0; r < dataset.recordCount(); ++r) {
            QStringList row;
            for (int fi : indexes)
                row << (fi < 0 ? QString() : kv::db::Value(dataset.rowValue(r, fi)).asString());
            rows << row;
        }
    }
    setRows(rows);
}

int LookupCombo::rowCount() const
{
    return m_model->rowCount();
}

int LookupCombo::findKey(const QString& key) const
{
    // A blank key never matches. Both sides are trimmed, so the key "NL " matches a row whose key
    // is "NL".
    if (key.trimmed().isEmpty())
        return -1;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->item(r, m_keyColumn)->text().trimmed() == key.trimmed())
            return r;
    return -1;
}

QString LookupCombo::keyAt(int row) const
{
    return columnText(row, m_keyColumn);
}

QString LookupCombo::currentKey() const
{
    // The current row's key counts only while the edit text still equals that row's shown column.
    // Otherwise an editable combo returns its trimmed typed text and a fixed one returns an empty
    // string. For example, with a row showing "Nederland" under the key "NL", the text "Nederland"
    // gives "NL" and the text "Neder" gives "Neder".
    const int i = currentIndex();
    if (i >= 0 && currentText() == columnText(i, modelColumn()))
        return keyAt(i);
    return isEditable() ? currentText().trimmed() : QString();
}

QString LookupCombo::columnText(int row, int column) const
{
    const QStandardItem* item = m_model->item(row, column);
    return item ? item->text() : QString();
}

void LookupCombo::showPopup()
{
    // The signal is emitted before the base class opens the popup, so slots connected to it run
    // while the list is still closed.
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

void LookupCombo::hidePopup()
{
    QComboBox::hidePopup();
    emit popupClosed();
}

QList<QStringList> LoadCountries(kv::db::Connection& connection)
{
    QList<QStringList> rows;
    // A closed connection gives an empty list and runs no query.
    if (!connection.isOpen())
        return rows;
    kv::db::Statement st(connection, QStringLiteral("SELECT UDBCODE, LAND FROM UBDLANDCODES ORDER BY UDBCODE"));
    st.execute();
    while (st.next())
        rows << QStringList{st.value(0).asString(), st.value(1).asString()};
    st.close();
    return rows;
}

bool IsActiveRow(const kv::db::Record& record)
{
    // A row counts as active when its ACTIVE field reads as true.
    return record.value(QStringLiteral("ACTIVE")).asBool();
}

namespace {

QString memoText(const QVariant& value)
{
    // Byte-array values, as blob fields give, are decoded as Latin-1. CRLF becomes \n for the
    // editor, and controlValue reverses this.
    QString text = value.typeId() == QMetaType::QByteArray ? QString::fromLatin1(value.toByteArray())
                                                            : kv::db::Value(value).asString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

class MemoBinder final : public kv::ui::FieldBinder
{
public:
    MemoBinder(QPlainTextEdit* memo, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, memo)
        , m_memo(memo)
    {
        // Text changes made while m_updating is set do not begin a change. Typing by the user
        // does, and the value is written when the memo loses focus.
        connect(memo, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_updating)
                beginChange();
        });
        memo->installEventFilter(this);
        showValue();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_memo && event->type() == QEvent::FocusOut)
            writeValue();
        // Returning false lets the focus-out event still reach the memo itself.
        return false;
    }
    void display(const QVariant& value) override { m_memo->setPlainText(memoText(value)); }
    QVariant controlValue() const override
    {
        QString text = m_memo->toPlainText();
        // An empty memo is stored as null. Otherwise \n becomes CRLF, so "a\nb" is stored as
        // "a\r\nb". A blob field gets Latin-1 bytes and any other field gets the string.
        if (text.isEmpty())
            return {};
        text.replace(u'\n', QStringLiteral("\r\n"));
        const int fi = dataset()->fieldIndex(fieldName());
        if (fi >= 0 && dataset()->fieldInfo(fi).type == kv::db::ColumnType::Blob)
            return text.toLatin1();
        return text;
    }
    void setControlReadOnly(bool readOnly) override { m_memo->setReadOnly(readOnly); }

private:
    QPlainTextEdit* m_memo;
};

class RadioGroupBinder final : public kv::ui::FieldBinder
{
public:
    RadioGroupBinder(QWidget* group, QButtonGroup* buttons, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, group)
        , m_buttons(buttons)
    {
        // A click writes the clicked id to the field straight away.
        connect(buttons, &QButtonGroup::idClicked, this, [this](int) { changeNow(); });
        showValue();
    }

protected:
    void display(const QVariant& value) override
    {
        // A null value, or an id that has no button, leaves every button unchecked. Exclusivity is
        // turned off while the buttons are set, because an exclusive group will not uncheck its
        // last checked button. For example, the value 2 checks only the button with id 2.
        QAbstractButton* b = value.isNull() ? nullptr : m_buttons->button(kv::db::Value(value).asInt());
        m_buttons->setExclusive(false);
        for (QAbstractButton* other : m_buttons->buttons())
            other->setChecked(other == b);
        m_buttons->setExclusive(true);
    }
    QVariant controlValue() const override
    {
        const int id = m_buttons->checkedId();
        // When no button is checked, the field gets null rather than -1.
        return id < 0 ? QVariant() : QVariant(id);
    }
    void setControlReadOnly(bool readOnly) override
    {
        for (QAbstractButton* b : m_buttons->buttons())
            b->setEnabled(!readOnly);
    }

private:
    QButtonGroup* m_buttons;
};

class LookupComboBinder final : public kv::ui::FieldBinder
{
public:
    LookupComboBinder(LookupCombo* box, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, box)
        , m_box(box)
    {
        followComboBox(box);
        showValue();
    }

protected:
    void display(const QVariant& value) override
    {
        // The field's text is looked up as a key. If no row has that key, the index becomes -1,
        // and an editable combo shows the key as typed text.
        const QString key = kv::db::Value(value).asString();
        const int i = m_box->findKey(key);
        m_box->setCurrentIndex(i);
        if (i < 0 && m_box->isEditable())
            m_box->setEditText(key);
    }
    QVariant controlValue() const override
    {
        const QString key = m_box->currentKey();
        // An empty key is stored as null.
        return key.isEmpty() ? QVariant() : QVariant(key);
    }
    void setControlReadOnly(bool readOnly) override { m_box->setEnabled(!readOnly); }

private:
    LookupCombo* m_box;
};

} // namespace

// The binder is returned so that callers can connect to its signals, as the container tab does
// with edited.
kv::ui::FieldBinder* bindMemo(QPlainTextEdit* memo, Dataset* dataset, const QString& field)
{
    return new MemoBinder(memo, dataset, field);
}

kv::ui::FieldBinder* bindRadioGroup(QWidget* group, QButtonGroup* buttons, Dataset* dataset, const QString& field)
{
    return new RadioGroupBinder(group, buttons, dataset, field);
}

kv::ui::FieldBinder* bindLookupCombo(LookupCombo* box, Dataset* dataset, const QString& field)
{
    return new LookupComboBinder(box, dataset, field);
}

} // namespace kv::supplynotes
