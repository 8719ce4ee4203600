/*
 * Ties form controls to fields of a Dataset and finds the caption a control is shown with. A
 * FieldBinder, parented to its control, follows the dataset's row and state signals to show the
 * field's value. When the user changes the control, it puts the dataset into edit and marks itself
 * dirty. It writes the control's value into the field at once, when the control is left, or on
 * updateRecord before a post. Each subclass supplies display, controlValue and read-only handling
 * for one kind of control. controlCaption searches buddies, layouts, group-box titles and tab
 * texts, so refusals can name the control.
 */
#include "platform/ui/databinders.h"

#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/language.h"
#include "platform/db/datasetmodel.h"
#include "platform/text/cp1252.h"
#include "platform/ui/itemeditors.h"
#include "platform/ui/lookupcombo.h"
#include "platform/ui/typedboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCursor>

namespace kv::ui {

using kv::db::Dataset;
using kv::db::DbError;

// Parented to control, the binder is deleted with it. It shows no value here: each subclass calls
// showValue at the end of its own constructor, when display and the other virtual calls reach its
// overrides.
FieldBinder::FieldBinder(Dataset* dataset, const QString& field, QWidget* control)
    : QObject(control)
    , m_dataset(dataset)
    , m_field(field)
{
    // Input the user has not yet written stays while the row is being edited.
    auto refresh = [this] {
        // Skipped while the binder itself starts an edit or writes the field, because the signals
        // this raises would otherwise overwrite the control in the middle of the change.
        if (!m_updating && !(m_dirty && m_dataset->isEditing()))
            showValue();
    };
    connect(dataset, &Dataset::currentRowChanged, this, refresh);
    connect(dataset, &Dataset::resetDone, this, refresh);
    connect(dataset, &Dataset::stateChanged, this, refresh);
    // Changes to other rows leave this control alone.
    connect(dataset, &Dataset::rowChanged, this, [this, refresh](int row) {
        if (row == m_dataset->recNo() - 1)
            refresh();
    });
    // Before a post, the dataset collects every binder's pending input; writeValue does nothing
    // when the control holds no change.
    connect(dataset, &Dataset::updateRecord, this, &FieldBinder::writeValue);
}

bool FieldBinder::fieldWritable() const
{
    // An inactive or unmodifiable dataset, an unknown field or a read-only field makes showValue
    // set the control read-only and makes beginChange refuse.
    if (!m_dataset->isActive() || !m_dataset->canModify())
        return false;
    const int i = m_dataset->fieldIndex(m_field);
    return i >= 0 && !m_dataset->field(i).isReadOnly();
}

void FieldBinder::applyColumnLength()
{
    if (m_lengthApplied || !m_dataset->isActive())
        return;
    // The flag is set before the lookup, so the column is examined once even when the field is
    // missing. An inactive dataset leaves the flag unset, so a later showValue tries again.
    m_lengthApplied = true;
    const int i = m_dataset->fieldIndex(m_field);
    if (i < 0 || i >= m_dataset->fieldCount())
        return;
    const kv::db::ColumnInfo& info = m_dataset->fieldInfo(i);
    // Only a text column with a positive length limits the control.
    if (info.type == kv::db::ColumnType::Text && info.length > 0)
        limitLength(info.length);
}

void FieldBinder::showValue()
{
    applyColumnLength();
    // Signals that display raises through the control reach beginChange while m_updating is set,
    // and are ignored there. The earlier value is restored rather than cleared, so a caller's
    // guard survives.
    const bool was = m_updating;
    m_updating = true;
    const int i = m_dataset->isActive() ? m_dataset->fieldIndex(m_field) : -1;
    // An inactive or empty dataset, or a field the dataset lacks, shows a null value.
    display(i >= 0 && !m_dataset->isEmpty() ? m_dataset->field(i).value() : QVariant());
    setControlReadOnly(!fieldWritable());
    // Whatever was typed and not written has just been replaced, so nothing is pending.
    m_dirty = false;
    m_updating = was;
}

void FieldBinder::report(const DbError& e)
{
    // A handler set on the binder takes the error; without one, the user sees the message in an
    // error dialog.
    if (m_onError)
        m_onError(e);
    else
        Dialogs::current().error(kv::db::userMessage(e));
}

bool FieldBinder::beginChange()
{
    if (m_updating)
        return false;
    if (!m_dataset->isEditing()) {
        bool ok = false;
        // edit() emits dataset signals. With m_updating set, refresh ignores them, so the user's
        // input stays in the control.
        m_updating = true;
        try {
            ok = fieldWritable() && m_dataset->edit();
        } catch (const DbError& e) {
            m_updating = false;
            // After an exception, the control goes back to the stored value and the input is
            // dropped; nothing is emitted.
            showValue();
            report(e);
            return false;
        }
        m_updating = false;
        if (!ok) {
            // If the field cannot be written or the dataset declined the edit, the stored value is
            // put back.
            showValue();
            return false;
        }
    }
    // From here until writeValue or showValue runs, refresh leaves this control alone while the
    // row is edited.
    m_dirty = true;
    return true;
}

void FieldBinder::writeValue()
{
    if (!m_dirty || m_updating)
        return;
    // Cleared first: if the dataset is no longer editing, the input is dropped and the next
    // refresh shows the stored value.
    m_dirty = false;
    if (!m_dataset->isEditing())
        return;
    // setTypedValue can emit dataset signals, and refresh would otherwise answer them by redrawing
    // the control.
    m_updating = true;
    try {
        const QVariant value = controlValue();
        // The caption is looked up only for a text the post will refuse.
        const bool refused =
            value.typeId() == QMetaType::QString && !kv::charactersWithoutByte(value.toString()).isEmpty();
        m_dataset->fieldByName(m_field).setTypedValue(
            value, refused ? controlCaption(qobject_cast<QWidget*>(parent())) : QString());
    } catch (const DbError& e) {
        // The error is reported before the control is reset, so the message comes first and the
        // stored value is shown afterwards.
        m_updating = false;
        report(e);
        showValue();
        return;
    }
    m_updating = false;
}

void FieldBinder::changeLater()
{
    // Typing only marks the binder dirty; the text is written later, on editingFinished, focus-out
    // or updateRecord.
    if (beginChange())
        emit edited();
}

void FieldBinder::changeNow()
{
    if (!beginChange())
        return;
    // Clicks and choices from a list are written at once, so the field follows each one.
    writeValue();
    emit edited();
}

void FieldBinder::followComboBox(QComboBox* box)
{
    // activated comes only from the user choosing an item, not from the setCurrentIndex call in
    // display.
    connect(box, &QComboBox::activated, this, [this] { changeNow(); });
    if (QLineEdit* edit = box->lineEdit()) {
        connect(edit, &QLineEdit::textEdited, this, [this] { changeLater(); });
        connect(edit, &QLineEdit::editingFinished, this, &FieldBinder::writeValue);
    }
}

namespace {

QString cleanCaption(QString text)
{
    // A control character stands in for each doubled ampersand while the single ones (mnemonic
    // markers) are removed: "&Aantal:" gives "Aantal", and "Kosten && baten" gives "Kosten &
    // baten".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

// A label with text that names no other control.
const QLabel* freeLabel(const QLayoutItem* item, const QWidget* control)
{
    const auto* label = item ? qobject_cast<const QLabel*>(item->widget()) : nullptr;
    // A label whose buddy is another control is that control's caption, not a heading for this
    // one.
    if (!label || label->text().trimmed().isEmpty() || (label->buddy() && label->buddy() != control))
        return nullptr;
    return label;
}

// The layout of parent (or one nested in it) that holds w directly, and w's index in it.
QLayout* holdingLayout(QLayout* layout, const QWidget* w, int* index)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // Items are checked in order, and each nested layout is searched fully before the next
        // item; *index is written only when w is found.
        if (item->widget() == w) {
            *index = i;
            return layout;
        }
        if (QLayout* found = holdingLayout(item->layout(), w, index))
            return found;
    }
    return nullptr;
}

// The label layout shows its item at index with: in a form, the row's label; in a grid, the nearest cell left of
// it (or, with none, the one above it); in a row of controls the item before it, in a column the one above it.
// *blocked: no layout around this one can name it (another control stands where the label would, or a form or
// grid has no label for it).
const QLabel* labelInLayout(QLayout* layout, int index, const QWidget* control, bool* blocked)
{
    *blocked = false;
    const auto found = [&](QLayoutItem* item) -> const QLabel* {
        // Whatever the nearest item is decides the outcome: a widget that is not a free label
        // blocks the search outwards.
        const QLabel* label = freeLabel(item, control);
        *blocked = !label;
        return label;
    };
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        QLayoutItem* item = layout->itemAt(index);
        // A form layout never passes the search outwards: its row either has a label or has none.
        QWidget* label = item->widget() ? form->labelForField(item->widget()) : form->labelForField(item->layout());
        *blocked = true;
        return label ? found(form->itemAt(form->indexOf(label))) : nullptr;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        for (int c = column - 1; c >= 0; --c) {
            // Only widget cells count, and the first widget to the left decides: a control there
            // that is not a free label ends the search along the row.
            if (QLayoutItem* item = grid->itemAtPosition(row, c); item && item->widget()) {
                if (const QLabel* label = freeLabel(item, control)) {
                    *blocked = false;
                    return label;
                }
                break;
            }
        }
        // A heading above it: a label (or a row of controls that starts with one) of the same columns. A label
        // with a control right of it names that control, not a wider one below.
        *blocked = true;
        QLayoutItem* above = row > 0 ? grid->itemAtPosition(row - 1, column) : nullptr;
        if (!above)
            return nullptr;
        int aboveRow = 0, aboveColumn = 0, aboveRows = 0, aboveColumns = 0;
        grid->getItemPosition(grid->indexOf(above), &aboveRow, &aboveColumn, &aboveRows, &aboveColumns);
        // The cell above must span exactly the control's columns, so a heading over column 0 alone
        // does not name a control that spans columns 0 and 1.
        if (aboveColumn != column || aboveColumns != columns)
            return nullptr;
        // A nested layout above counts as a heading when its first item is a free label.
        if (above->layout() && above->layout()->count() > 0)
            above = above->layout()->itemAt(0);
        return freeLabel(above, control);
    }
    if (qobject_cast<QBoxLayout*>(layout)) {
        // In a row or column, the nearest widget before the control decides. With no widget before
        // it, the search goes on in the enclosing layout.
        for (int i = index - 1; i >= 0; --i)
            if (QLayoutItem* item = layout->itemAt(i); item->widget())
                return found(item);
    }
    return nullptr;
}

// The title of box for control: a title that heads the columns of the box's grid (one word or words per column,
// set apart by runs of spaces) gives the heading of control's column; any other title as a whole.
QString boxCaption(const QGroupBox* box, const QWidget* control)
{
    static const QRegularExpression gap(QStringLiteral("\\s{3,}"));
    // Three or more blanks separate headings: the title "Naam   Aantal   Prijs" over a
    // three-column grid gives "Aantal" to a control in column 1.
    const QStringList headings = box->title().trimmed().split(gap);
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (headings.size() > 1 && grid && grid->columnCount() == headings.size()) {
        const QWidget* cell = control;
        // The grid holds the box's direct children, so a control nested deeper is traced up to the
        // child that holds it.
        while (cell && cell->parentWidget() != box)
            cell = cell->parentWidget();
        if (const int i = cell ? grid->indexOf(cell) : -1; i >= 0) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            // A control that spans several columns has no single heading and gets the whole title
            // below.
            if (columns == 1)
                return cleanCaption(headings.at(column));
        }
    }
    return cleanCaption(box->title());
}

// The label the layouts of w's parent show w with, looked for from the layout that holds w outwards.
const QLabel* layoutLabel(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    int index = -1;
    QLayout* layout = parent ? holdingLayout(parent->layout(), w, &index) : nullptr;
    while (layout) {
        bool blocked = false;
        if (const QLabel* label = labelInLayout(layout, index, w, &blocked))
            return label;
        // A nested layout's parent is its enclosing layout. A top-level layout's parent is a
        // widget, so the cast gives null there and the search ends.
        auto* outer = blocked ? nullptr : qobject_cast<QLayout*>(layout->parent());
        index = outer ? outer->indexOf(layout) : -1;
        layout = outer;
    }
    return nullptr;
}

} // namespace

// Tries sources in a fixed order. First, for the control and then each ancestor below the window,
// it looks for a label whose buddy it is, then a label its layouts place beside it. Next comes the
// control's accessible name. Last, climbing again, it takes a titled group box or the tab the
// control is on. Returns empty when all of these fail.
QString controlCaption(const QWidget* control)
{
    if (!control)
        return {};
    // The labels are collected once for the whole window, since each ancestor looks through the
    // same ones.
    const QList<QLabel*> labels = control->window()->findChildren<QLabel*>();
    for (const QWidget* w = control; w && !w->isWindow(); w = w->parentWidget()) {
        for (const QLabel* label : labels)
            if (label->buddy() == w && !label->text().trimmed().isEmpty())
                return cleanCaption(label->text());
        if (const QLabel* label = layoutLabel(w))
            return cleanCaption(label->text());
    }
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    // Unlabelled: the box or the page it is on.
    for (const QWidget* w = control; w && !w->isWindow(); w = w->parentWidget()) {
        if (const auto* box = qobject_cast<const QGroupBox*>(w); box && !box->title().trimmed().isEmpty())
            return boxCaption(box, control);
        // A tab page's parent is the QTabWidget's internal stack, so the tab widget is the page's
        // grandparent.
        const QWidget* stack = w->parentWidget();
        if (const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr)
            if (const int i = tabs->indexOf(const_cast<QWidget*>(w)); i >= 0 && !tabs->tabText(i).trimmed().isEmpty())
                return cleanCaption(tabs->tabText(i));
    }
    return {};
}

QString memoDisplayText(const QVariant& value)
{
    QString text = kv::db::Value(value).asString();
    // Shown with bare LF line breaks; memoStoredText puts CR LF back.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString memoStoredText(const QString& shown)
{
    QString text = shown;
    // CR LF is reduced first so it does not become CR CR LF: "a\r\nb\nc" ends as "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

namespace {

kv::db::ColumnType fieldType(const Dataset* dataset, const QString& field)
{
    const int i = dataset->fieldIndex(field);
    // A field the dataset lacks is read as text.
    return i >= 0 ? dataset->fieldInfo(i).type : kv::db::ColumnType::Text;
}

// Typed text as the value of a field: a number for a numeric field (empty text is null). A refusal names the
// control by its caption.
QVariant typedValue(const QString& text, kv::db::ColumnType type, const QWidget* control)
{
    try {
        // The caption is looked up only when the plain conversion refuses the text. The second
        // call converts the same text with that caption, so its refusal can name the control.
        return kv::db::valueFromText(text, type);
    } catch (const DbError&) {
        return kv::db::valueFromText(text, type, controlCaption(control));
    }
}

// Cuts what a memo holds beyond length stored characters (CR LF per line break) off before the cursor,
// where typed or pasted text went.
class MemoLimiter : public QObject
{
public:
    // limitTextLength finds an earlier limiter by this name among the memo's direct children and
    // deletes it before adding another.
    static constexpr const char* kName = "kvMemoLimiter";

    MemoLimiter(QPlainTextEdit* memo, int length)
        : QObject(memo)
        , m_memo(memo)
        , m_length(length)
    {
        setObjectName(QLatin1String(kName));
        connect(memo, &QPlainTextEdit::textChanged, this, &MemoLimiter::cut);
    }

private:
    // Each line break counts twice because it is stored as CR LF: "ab\ncd" is 6 stored characters.
    static int storedLength(const QString& text) { return int(text.size() + text.count(QLatin1Char('\n'))); }

    void cut()
    {
        // Removing text below emits textChanged again, which would re-enter cut.
        if (m_cutting)
            return;
        QString text = m_memo->toPlainText();
        int excess = storedLength(text) - m_length;
        if (excess <= 0)
            return;
        m_cutting = true;
        QTextCursor cursor = m_memo->textCursor();
        int end = cursor.position();
        // A cursor at the very start has nothing before it to cut, so the cut works back from the
        // end of the text.
        if (end <= 0)
            end = int(text.size());
        int start = end;
        while (excess > 0 && start > 0) {
            --start;
            // Walks back from the cursor over what was just typed or pasted. With a limit of 10,
            // 12 stored characters and the cursor after a paste, the two characters before the
            // cursor go. A line break crossed at the last step can remove one stored character
            // more than the excess.
            excess -= text.at(start) == QLatin1Char('\n') ? 2 : 1;
        }
        // What was there before the cursor did not fit either: cut from the end.
        if (excess > 0) {
            text.remove(start, end - start);
            while (excess > 0 && !text.isEmpty()) {
                excess -= text.back() == QLatin1Char('\n') ? 2 : 1;
                text.chop(1);
            }
            // setPlainText resets the cursor, so it is moved to the end afterwards.
            m_memo->setPlainText(text);
            cursor = m_memo->textCursor();
            cursor.movePosition(QTextCursor::End);
        } else {
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        m_memo->setTextCursor(cursor);
        // The beep tells the user that input was dropped.
        QApplication::beep();
        m_cutting = false;
    }

    QPlainTextEdit* m_memo;
    int m_length;
    bool m_cutting = false;
};

class LineEditBinder final : public FieldBinder
{
public:
    LineEditBinder(QLineEdit* edit, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, edit)
        , m_edit(edit)
    {
        // textEdited comes only from the user, not from setText in display, so showing a value
        // never marks the binder dirty.
        connect(edit, &QLineEdit::textEdited, this, [this] { changeLater(); });
        connect(edit, &QLineEdit::editingFinished, this, &FieldBinder::writeValue);
        showValue();
    }

protected:
    kv::db::ColumnType type() const { return fieldType(dataset(), fieldName()); }
    void display(const QVariant& value) override
    {
        const auto t = type();
        // A code or a count: typed whole in place of the one shown.
        if (!m_entryChosen && dataset()->isActive()) {
            // This is decided once, at the first display on an active dataset, when the column
            // type can be read.
            m_entryChosen = true;
            if (t == kv::db::ColumnType::Integer || t == kv::db::ColumnType::BigInt)
                selectWholeOnEntry(m_edit);
        }
        // A number shows with up to 15 significant digits in the default locale, so 2.5 shows as
        // "2,5" where that locale uses a decimal comma.
        if (!value.isNull() && (t == kv::db::ColumnType::Numeric || t == kv::db::ColumnType::Float))
            m_edit->setText(QLocale().toString(value.toDouble(), 'g', 15));
        else
            m_edit->setText(kv::db::Value(value).asString());
    }
    // A conversion failure is thrown as DbError from typedValue and lands in writeValue's catch.
    QVariant controlValue() const override { return typedValue(m_edit->text(), type(), m_edit); }
    void setControlReadOnly(bool readOnly) override { m_edit->setReadOnly(readOnly); }
    void limitLength(int characters) override { m_edit->setMaxLength(characters); }

private:
    QLineEdit* m_edit;
    bool m_entryChosen = false;
};

// A read-only text box: the value as the program shows values, never written back.
class ShownValueBinder final : public FieldBinder
{
public:
    ShownValueBinder(QLineEdit* edit, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, edit)
        , m_edit(edit)
    {
        edit->setReadOnly(true);
        showValue();
    }

protected:
    void display(const QVariant& value) override { m_edit->setText(kv::shownText(value)); }
    // Nothing here marks this binder dirty, so writeValue never asks for this value.
    QVariant controlValue() const override { return {}; }
    // The box stays read-only whatever the field allows.
    void setControlReadOnly(bool) override { m_edit->setReadOnly(true); }

private:
    QLineEdit* m_edit;
};

class CheckBoxBinder final : public FieldBinder
{
public:
    CheckBoxBinder(QCheckBox* box, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, box)
        , m_box(box)
    {
        // clicked, unlike toggled, is not emitted by setChecked in display.
        connect(box, &QCheckBox::clicked, this, [this] { changeNow(); });
        showValue();
    }

protected:
    void display(const QVariant& value) override { m_box->setChecked(kv::db::Value(value).asBool()); }
    QVariant controlValue() const override { return m_box->isChecked(); }
    void setControlReadOnly(bool readOnly) override { m_box->setEnabled(!readOnly); }

private:
    QCheckBox* m_box;
};

class ComboBinder final : public FieldBinder
{
public:
    ComboBinder(QComboBox* box, Dataset* dataset, const QString& field, bool byData)
        : FieldBinder(dataset, field, box)
        , m_box(box)
        , m_byData(byData)
    {
        followComboBox(box);
        showValue();
    }

protected:
    void display(const QVariant& value) override
    {
        // A null value clears the selection instead of looking for an item that holds null.
        if (value.isNull()) {
            m_box->setCurrentIndex(-1);
            return;
        }
        const int i = m_byData ? m_box->findData(value) : m_box->findText(value.toString());
        m_box->setCurrentIndex(i);
        // An editable text combo shows a stored value that is not among its items as typed text.
        if (i < 0 && m_box->isEditable() && !m_byData)
            m_box->setEditText(value.toString());
    }
    QVariant controlValue() const override
    {
        // With no item chosen, an editable text combo returns what is typed; a combo matched by
        // data, or one that is not editable, returns null.
        if (m_box->currentIndex() < 0)
            return m_byData || !m_box->isEditable() ? QVariant() : QVariant(m_box->currentText());
        return m_byData ? m_box->currentData() : QVariant(m_box->currentText());
    }
    void setControlReadOnly(bool readOnly) override { m_box->setEnabled(!readOnly); }
    void limitLength(int characters) override { setDropDownTextLimit(*m_box, characters); }

private:
    QComboBox* m_box;
    bool m_byData;
};

class MomentEditBinder final : public FieldBinder
{
public:
    MomentEditBinder(MomentEdit* edit, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, edit)
        , m_edit(edit)
    {
        connect(edit, &MomentEdit::valueTaken, this, [this] { changeNow(); });
        connect(edit, &QLineEdit::textEdited, this, [this] { changeLater(); });
        // Before a post: a text the box could not read refuses the row, naming the box, and stays in the box.
        connect(dataset, &Dataset::updateRecord, this, [this] {
            // Connected after the base constructor's writeValue, this slot runs after it for the
            // same signal.
            if (m_updating || !this->dataset()->isEditing())
                return;
            const bool unread = m_edit->holdsUnreadText();
            // An empty refusal clears one that an earlier post left on the field.
            this->dataset()->fieldByName(fieldName()).refuseTyped(unread ? m_edit->refusal() : QString());
            // The dirty mark keeps refresh from replacing the unread text, so it stays in the box
            // for the user to correct.
            m_dirty = m_dirty || unread;
        });
        showValue();
    }

protected:
    void display(const QVariant& value) override
    {
        m_edit->setValue(value);
    }
    QVariant controlValue() const override { return m_edit->value(); }
    void setControlReadOnly(bool readOnly) override { m_edit->setReadOnly(readOnly); }

private:
    MomentEdit* m_edit;
};

class SpinBoxBinder final : public FieldBinder
{
public:
    SpinBoxBinder(QSpinBox* box, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, box)
        , m_box(box)
    {
        // valueChanged also fires when display sets the value; beginChange ignores it then because
        // m_updating is set. Only a WholeNumberBox gets the check on unread text before a post.
        connect(box, &QSpinBox::valueChanged, this, [this] { changeNow(); });
        // Before a post: a text the box could not read refuses the row, naming the box, and stays in the box.
        if (auto* whole = qobject_cast<WholeNumberBox*>(box))
            connect(dataset, &Dataset::updateRecord, this, [this, whole] {
                if (m_updating || !this->dataset()->isEditing())
                    return;
                const bool unread = whole->holdsUnreadText();
                this->dataset()->fieldByName(fieldName()).refuseTyped(unread ? whole->refusal() : QString());
                m_dirty = m_dirty || unread;
            });
        showValue();
    }

protected:
    void display(const QVariant& value) override { m_box->setValue(kv::db::Value(value).asInt()); }
    QVariant controlValue() const override { return m_box->value(); }
    void setControlReadOnly(bool readOnly) override { m_box->setReadOnly(readOnly); }

private:
    QSpinBox* m_box;
};

class MemoBinder final : public FieldBinder
{
public:
    MemoBinder(QPlainTextEdit* memo, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, memo)
        , m_memo(memo)
    {
        connect(memo, &QPlainTextEdit::textChanged, this, [this] {
            // setPlainText in display also emits textChanged; this check keeps that from counting
            // as an edit.
            if (!m_updating)
                changeLater();
        });
        memo->installEventFilter(this);
        showValue();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A QPlainTextEdit has no editingFinished signal, so leaving the memo writes the pending
        // text.
        if (watched == m_memo && event->type() == QEvent::FocusOut)
            writeValue();
        // The event is never consumed, so the memo still handles its own focus change.
        return false;
    }
    void display(const QVariant& value) override
    {
        // Setting the same text again would move the cursor.
        const QString text = memoDisplayText(value);
        if (m_memo->toPlainText() != text)
            m_memo->setPlainText(text);
    }
    QVariant controlValue() const override
    {
        const QString text = m_memo->toPlainText();
        // An empty memo stores null, not an empty string; other text is stored with CR LF line
        // breaks.
        return text.isEmpty() ? QVariant() : QVariant(memoStoredText(text));
    }
    void setControlReadOnly(bool readOnly) override { m_memo->setReadOnly(readOnly); }
    void limitLength(int characters) override { limitTextLength(m_memo, characters); }

private:
    QPlainTextEdit* m_memo;
};

class RadioGroupBinder final : public FieldBinder
{
public:
    RadioGroupBinder(QWidget* group, QButtonGroup* buttons, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, group)
        , m_buttons(buttons)
    {
        connect(buttons, &QButtonGroup::idClicked, this, [this](int) { changeNow(); });
        showValue();
    }

protected:
    void display(const QVariant& value) override
    {
        // An id that matches no button leaves every button unchecked, as a null value does.
        QAbstractButton* checked = value.isNull() ? nullptr : m_buttons->button(kv::db::Value(value).asInt());
        // An exclusive group cannot uncheck its last button.
        m_buttons->setExclusive(false);
        for (QAbstractButton* b : m_buttons->buttons())
            b->setChecked(b == checked);
        m_buttons->setExclusive(true);
    }
    QVariant controlValue() const override
    {
        const int id = m_buttons->checkedId();
        // With no button checked, a column that takes no null keeps its stored value instead of
        // being set to null.
        if (id >= 0)
            return id;
        const int i = dataset()->fieldIndex(fieldName());
        if (i >= 0 && !dataset()->fieldInfo(i).nullable)
            return dataset()->value(fieldName());
        return {};
    }
    void setControlReadOnly(bool readOnly) override
    {
        for (QAbstractButton* b : m_buttons->buttons())
            b->setEnabled(!readOnly);
    }

private:
    QButtonGroup* m_buttons;
};

class LookupComboBinder final : public FieldBinder
{
public:
    LookupComboBinder(LookupCombo* box, Dataset* dataset, const QString& field)
        : FieldBinder(dataset, field, box)
        , m_box(box)
    {
        followComboBox(box);
        // Clearing the box is written at once, like a choice from the list.
        connect(box, &LookupCombo::cleared, this, [this] { changeNow(); });
        // The box holds one key: a key typed replaces it whole.
        selectWholeOnEntry(box);
        showValue();
    }

protected:
    void display(const QVariant& value) override
    {
        const QString key = kv::db::Value(value).asString();
        const int i = m_box->findKey(key);
        m_box->setCurrentIndex(i);
        if (i < 0 && m_box->isEditable())
            m_box->setEditText(key);
    }
    QVariant controlValue() const override
    {
        const QString key = m_box->currentKey();
        // An empty key stores null. Any other key is converted to the column's type, so a numeric
        // key column gets a number.
        return key.isEmpty() ? QVariant() : typedValue(key, fieldType(dataset(), fieldName()), m_box);
    }
    void setControlReadOnly(bool readOnly) override { m_box->setEnabled(!readOnly); }
    void limitLength(int characters) override { m_box->setTextLimit(characters); }

private:
    LookupCombo* m_box;
};

} // namespace

void limitTextLength(QLineEdit* edit, int length)
{
    // Zero or less sets the limit back to 32767, QLineEdit's own default maximum.
    edit->setMaxLength(length > 0 ? length : 32767);
}

void limitTextLength(QPlainTextEdit* memo, int length)
{
    // Any earlier limiter is removed first, so a second call replaces the limit and a length of 0
    // removes it.
    delete memo->findChild<QObject*>(QLatin1String(MemoLimiter::kName), Qt::FindDirectChildrenOnly);
    if (length > 0)
        new MemoLimiter(memo, length);
}

FieldBinder* bindLineEdit(QLineEdit* edit, Dataset* dataset, const QString& field)
{
    // The returned binder is owned by the control and deleted with it.
    return new LineEditBinder(edit, dataset, field);
}

FieldBinder* bindShownValue(QLineEdit* edit, Dataset* dataset, const QString& field)
{
    return new ShownValueBinder(edit, dataset, field);
}

FieldBinder* bindCheckBox(QCheckBox* box, Dataset* dataset, const QString& field)
{
    return new CheckBoxBinder(box, dataset, field);
}

FieldBinder* bindComboText(QComboBox* box, Dataset* dataset, const QString& field)
{
    return new ComboBinder(box, dataset, field, false);
}

FieldBinder* bindComboData(QComboBox* box, Dataset* dataset, const QString& field)
{
    return new ComboBinder(box, dataset, field, true);
}

FieldBinder* bindMomentEdit(MomentEdit* edit, Dataset* dataset, const QString& field)
{
    return new MomentEditBinder(edit, dataset, field);
}

FieldBinder* bindSpinBox(QSpinBox* box, Dataset* dataset, const QString& field)
{
    return new SpinBoxBinder(box, dataset, field);
}

FieldBinder* bindMemo(QPlainTextEdit* memo, Dataset* dataset, const QString& field)
{
    return new MemoBinder(memo, dataset, field);
}

FieldBinder* bindRadioGroup(QWidget* group, QButtonGroup* buttons, Dataset* dataset, const QString& field)
{
    return new RadioGroupBinder(group, buttons, dataset, field);
}

FieldBinder* bindLookupCombo(LookupCombo* box, Dataset* dataset, const QString& field)
{
    return new LookupComboBinder(box, dataset, field);
}

// Reparents control into a new widget whose row layout has no margins, so the holder takes exactly
// the control's place.
QWidget* holderFor(QWidget* control, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* l = new QHBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    control->setParent(holder);
    l->addWidget(control);
    return holder;
}

void bindCurrentRow(QAbstractItemView* view, kv::db::DatasetModel* model)
{
    // The view may be deleted while the model lives on; the check on v keeps a late signal from
    // using it.
    QPointer<QAbstractItemView> v(view);
    auto follow = [v, model](int row) {
        if (!v || row < 0 || row >= model->rowCount())
            return;
        // Only a different row is set, which stops the two connections from calling each other
        // back and forth. The current column is kept, or column 0 when there is none.
        if (v->currentIndex().row() != row)
            v->setCurrentIndex(model->index(row, std::max(0, v->currentIndex().column())));
    };
    QObject::connect(model, &kv::db::DatasetModel::currentRowChanged, view, follow);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                     [model](const QModelIndex& current) {
                         // An invalid current index, as when the view is cleared, does not move
                         // the dataset.
                         if (current.isValid())
                             model->setCurrentRow(current.row());
                     });
    // Brings the view to the dataset's current row at once, before any signal arrives.
    follow(model->currentRow());
}

} // namespace kv::ui
