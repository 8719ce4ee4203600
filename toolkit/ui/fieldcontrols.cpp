/*
 * Implements the field controls, each a Qt widget that fills in the TFieldBase hooks for one kind
 * of value. Each keeps a baseline (storeOriginal, isChanged, restoreOriginal) and a separate copy
 * (storeText, restoreText). Each reads, skips and writes its value in a binary field stream. Each
 * also reads, writes, compares and prints its value as children of an XML node. Most XML compares
 * return false when the node lacks the value child, true when the stored value differs, and
 * otherwise the m_changed flag. File-local helpers supply the placeholder text, the check-list
 * state names and the joined captions.
 */
#include "toolkit/ui/fieldcontrols.h"

#include "toolkit/fields/fieldxml.h"

#include <QButtonGroup>
#include <QLocale>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace kv::toolkit {

namespace {

// Built once from kNoValue and shared. The xmlValueText methods show it when the node holds no
// value.
const QString& noValue()
{
    static const QString text = QString::fromLatin1(kNoValue);
    return text;
}

// The common rule for a single "Value" child: no child gives False, the same text gives the changed flag.
bool valueTextDiffers(pugi::xml_node node, const QString& own, bool changed)
{
    // For own text "abc": a Value of "abc" gives changed, "abd" gives true, and no Value child
    // gives false.
    const std::optional<QString> t = xml::childText(node, "Value");
    if (!t)
        return false;
    return *t == own ? changed : true;
}

QString checkedText(bool checked)
{
    return checked ? QStringLiteral("checked") : QStringLiteral("unchecked");
}

// These are the names written as the text of each check-list Item node. Any other value falls
// through to "cbUnchecked".
const char* stateName(TCheckBoxState s)
{
    switch (s) {
    case TCheckBoxState::cbChecked: return "cbChecked";
    case TCheckBoxState::cbGrayed: return "cbGrayed";
    case TCheckBoxState::cbUnchecked: break;
    }
    return "cbUnchecked";
}

// Surrounding whitespace is ignored. Any other text gives no state, which xmlValueDiffers counts
// as a difference and readXmlValue skips.
std::optional<TCheckBoxState> stateFromName(const QString& name)
{
    const QString n = name.trimmed();
    for (TCheckBoxState s : {TCheckBoxState::cbUnchecked, TCheckBoxState::cbChecked, TCheckBoxState::cbGrayed})
        if (n == QLatin1String(stateName(s)))
            return s;
    return std::nullopt;
}

// Captions joined by "; ", cut with "..." as soon as the text passes 120 characters.
QString joinCaptions(const QStringList& captions)
{
    // Example: with 118 characters so far, adding "; " and "abc" reaches 123, so the first 120
    // characters plus "..." are returned and later captions are dropped. The result is never
    // longer than 123 characters.
    QString out;
    for (const QString& c : captions) {
        if (!out.isEmpty())
            out += QStringLiteral("; ");
        out += c;
        if (out.size() > 120)
            return out.left(120) + QStringLiteral("...");
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TStringFld

TStringFld::TStringFld(QWidget* parent)
    : QLineEdit(parent)
{
}

void TStringFld::assignFrom(QObject* source)
{
    // Only another TStringFld is taken as a source; any other goes to refuseAssign.
    auto* s = qobject_cast<TStringFld*>(source);
    if (!s)
        refuseAssign(source);
    setText(s->text());
}

// Compares with the text saved by storeOriginal. Before the first storeOriginal the baseline is
// empty, so any text counts as a change.
bool TStringFld::isChanged()
{
    return text() != m_original;
}

void TStringFld::storeOriginal()
{
    m_original = text();
}

void TStringFld::restoreOriginal()
{
    setText(m_original);
}

QString TStringFld::getDisplayName() const
{
    return displayName();
}

bool TStringFld::xmlValueDiffers(pugi::xml_node node)
{
    return valueTextDiffers(node, text(), m_changed);
}

// Shows the stored Value unchanged, or the placeholder when the node has none.
QString TStringFld::xmlValueText(pugi::xml_node node)
{
    return xml::childText(node, "Value").value_or(noValue());
}

// The stream value is a single string, the same one writeValue writes and skipValue passes over.
void TStringFld::readValue(FieldStreamReader& reader)
{
    setText(reader.readString());
}

void TStringFld::skipValue(FieldStreamReader& reader)
{
    reader.readString();
}

void TStringFld::writeValue(FieldStreamWriter& writer)
{
    writer.writeString(text());
}

void TStringFld::writeXmlValue(pugi::xml_node node)
{
    xml::writeChildText(node, "Value", text());
}

// A node without a Value child leaves the text as it is.
void TStringFld::readXmlValue(pugi::xml_node node)
{
    if (const auto t = xml::childText(node, "Value"))
        setText(*t);
}

// ---------------------------------------------------------------------------------------------
// TMemoFld

TMemoFld::TMemoFld(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

// An empty memo gives an empty list rather than one empty line, so it streams as a count of 0.
// "a\nb\n" gives three lines, the last one empty, and joins back to the same text.
QStringList TMemoFld::lines() const
{
    const QString t = toPlainText();
    return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
}

void TMemoFld::setLines(const QStringList& lines)
{
    setPlainText(lines.join(QLatin1Char('\n')));
}

// Unlike the single-line field, any other source is ignored here.
void TMemoFld::assignFrom(QObject* source)
{
    if (auto* s = qobject_cast<TMemoFld*>(source))
        setLines(s->lines());
}

bool TMemoFld::isChanged()
{
    // Differs when the line count or any line at the same position differs.
    return lines() != m_original;
}

void TMemoFld::storeOriginal()
{
    m_original = lines();
}

void TMemoFld::restoreOriginal()
{
    setLines(m_original);
}

QString TMemoFld::getDisplayName() const
{
    return displayName();
}

bool TMemoFld::xmlValueDiffers(pugi::xml_node node)
{
    return valueTextDiffers(node, toPlainText(), m_changed);
}

// The whole text goes through cutText, as xmlValueText does for the stored Value.
QString TMemoFld::getText()
{
    return cutText(toPlainText());
}

QString TMemoFld::xmlValueText(pugi::xml_node node)
{
    const auto t = xml::childText(node, "Value");
    return t ? cutText(*t) : noValue();
}

// Stream layout: a line count, then that many strings, matching writeValue. A negative count
// throws StreamReadError before the memo changes; a count of 0 empties the memo.
void TMemoFld::readValue(FieldStreamReader& reader)
{
    const qint32 n = reader.readInteger();
    if (n < 0)
        throw StreamReadError(QStringLiteral("Invalid property value"));
    QStringList l;
    for (qint32 i = 0; i < n; ++i)
        l << reader.readString();
    setLines(l);
}

// Reads the same layout without touching the memo. A negative count reads no strings.
void TMemoFld::skipValue(FieldStreamReader& reader)
{
    const qint32 n = reader.readInteger();
    for (qint32 i = 0; i < n; ++i)
        reader.readString();
}

void TMemoFld::writeValue(FieldStreamWriter& writer)
{
    const QStringList l = lines();
    writer.writeInteger(static_cast<qint32>(l.size()));
    for (const QString& s : l)
        writer.writeString(s);
}

// XML holds the whole text in one Value child, while the stream holds separate lines.
void TMemoFld::writeXmlValue(pugi::xml_node node)
{
    xml::writeChildText(node, "Value", toPlainText());
}

void TMemoFld::readXmlValue(pugi::xml_node node)
{
    if (const auto t = xml::childText(node, "Value"))
        setPlainText(*t);
}

// ---------------------------------------------------------------------------------------------
// TCheckFld, TRadioBtnFld

template <class Button>
bool TCheckedFieldBase<Button>::xmlValueDiffers(pugi::xml_node node)
{
    // No Value child means no difference. A Value that does not parse as a boolean counts as a
    // difference; an equal one gives m_changed.
    if (!node.child("Value"))
        return false;
    const std::optional<bool> v = xml::childBool(node, "Value");
    return v && *v == Button::isChecked() ? m_changed : true;
}

template <class Button>
QString TCheckedFieldBase<Button>::getText()
{
    return checkedText(Button::isChecked());
}

// Prints the stored boolean with the same words getText uses.
template <class Button>
QString TCheckedFieldBase<Button>::xmlValueText(pugi::xml_node node)
{
    const std::optional<bool> v = xml::childBool(node, "Value");
    return v ? checkedText(*v) : noValue();
}

template <class Button>
void TCheckedFieldBase<Button>::writeXmlValue(pugi::xml_node node)
{
    xml::writeChildBool(node, "Value", Button::isChecked());
}

// Goes through setChecked and so through setCheckState, which lets a radio button be unchecked as
// well.
template <class Button>
void TCheckedFieldBase<Button>::readXmlValue(pugi::xml_node node)
{
    if (const auto v = xml::childBool(node, "Value"))
        setChecked(*v);
}

// The field class names must match, so a check box is never assigned from a radio button or from
// another field class. The full check state is copied, including a check box's partial state.
template <class Button>
void TCheckedFieldBase<Button>::assignChecked(QObject* source)
{
    if (!source || fieldClassName(source) != fieldClassName(this))
        refuseAssign(source);
    setCheckState(dynamic_cast<TCheckedFieldBase<Button>*>(source)->checkState());
}

// The member templates are defined only here, so these two instantiations are the only button
// types whose members link.
template class TCheckedFieldBase<QCheckBox>;
template class TCheckedFieldBase<QRadioButton>;

TCheckFld::TCheckFld(QWidget* parent)
    : TCheckedFieldBase<QCheckBox>(parent)
{
}

TRadioBtnFld::TRadioBtnFld(QWidget* parent)
    : TCheckedFieldBase<QRadioButton>(parent)
{
}

// An auto-exclusive radio button ignores setChecked(false) while it is the checked one.
// Auto-exclusivity is therefore switched off for the uncheck and then restored as it was.
void TRadioBtnFld::setCheckState(Qt::CheckState state)
{
    if (state != Qt::Unchecked) {
        QRadioButton::setChecked(true);
        return;
    }
    const bool exclusive = autoExclusive();
    setAutoExclusive(false);
    QRadioButton::setChecked(false);
    setAutoExclusive(exclusive);
}

// ---------------------------------------------------------------------------------------------
// TRadioGrpFld

TRadioGrpFld::TRadioGrpFld(QWidget* parent)
    : QGroupBox(parent)
    , m_group(new QButtonGroup(this))
{
    // Becomes the group box's own layout, which setItems fills through layout().
    new QVBoxLayout(this);
}

// Old buttons leave the group and are deleted before new ones are added. Each button's id is its
// position in items, so checkedId() is the item index, or -1 when none is checked.
void TRadioGrpFld::setItems(const QStringList& items)
{
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items.at(i), this);
        m_group->addButton(b, i);
        layout()->addWidget(b);
    }
}

int TRadioGrpFld::itemIndex() const
{
    return m_group->checkedId();
}

// An index from 0 to items-1 checks that button, and the exclusive group unchecks the rest. Any
// other index clears the choice. An exclusive group refuses to uncheck its checked button, so
// exclusivity is off for that moment. With 3 items, both 3 and -1 leave no button checked.
void TRadioGrpFld::setItemIndex(int index)
{
    if (index >= 0 && index < m_items.size()) {
        m_group->button(index)->setChecked(true);
        return;
    }
    if (QAbstractButton* b = m_group->checkedButton()) {
        m_group->setExclusive(false);
        b->setChecked(false);
        m_group->setExclusive(true);
    }
}

// Copies only the index, not the items. With no items of its own the group chooses none. Otherwise
// an index beyond its own items falls back to 0: a source at 4 with 3 own items gives 0. A source
// at -1 passes through and clears the choice.
void TRadioGrpFld::assignFrom(QObject* source)
{
    auto* s = qobject_cast<TRadioGrpFld*>(source);
    if (!s)
        refuseAssign(source);
    if (m_items.isEmpty())
        setItemIndex(-1);
    else
        setItemIndex(s->itemIndex() < m_items.size() ? s->itemIndex() : 0);
}

// No ItemIndex means no difference. An unparsable or different index is a difference; an equal one
// gives m_changed.
bool TRadioGrpFld::xmlValueDiffers(pugi::xml_node node)
{
    if (!node.child("ItemIndex"))
        return false;
    const std::optional<int> v = xml::childInt(node, "ItemIndex");
    return v && *v == itemIndex() ? m_changed : true;
}

QString TRadioGrpFld::getText()
{
    const int i = itemIndex();
    return i >= 0 && i < m_items.size() ? m_items.at(i) : QString();
}

// Looks the stored index up in this group's own items. An index out of range shows the
// placeholder.
QString TRadioGrpFld::xmlValueText(pugi::xml_node node)
{
    const std::optional<int> v = xml::childInt(node, "ItemIndex");
    return v && *v >= 0 && *v < m_items.size() ? m_items.at(*v) : noValue();
}

void TRadioGrpFld::writeXmlValue(pugi::xml_node node)
{
    xml::writeChildInt(node, "ItemIndex", itemIndex());
}

void TRadioGrpFld::readXmlValue(pugi::xml_node node)
{
    if (const auto v = xml::childInt(node, "ItemIndex"))
        setItemIndex(*v);
}

// ---------------------------------------------------------------------------------------------
// TCheckListBoxFld

TCheckListBoxFld::TCheckListBoxFld(QWidget* parent)
    : QListWidget(parent)
{
}

// clear() removes the old items. Each new item is user-checkable and starts unchecked.
void TCheckListBoxFld::setItems(const QStringList& items)
{
    clear();
    for (const QString& t : items) {
        auto* it = new QListWidgetItem(t, this);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
}

QStringList TCheckListBoxFld::itemTexts() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

// Precondition: 0 <= index < count(), since item() has no item for any other row.
TCheckBoxState TCheckListBoxFld::state(int index) const
{
    switch (item(index)->checkState()) {
    case Qt::Checked: return TCheckBoxState::cbChecked;
    case Qt::PartiallyChecked: return TCheckBoxState::cbGrayed;
    case Qt::Unchecked: break;
    }
    return TCheckBoxState::cbUnchecked;
}

// A grayed state adds the tristate flag, so the item keeps three states when clicked. This method
// never removes the flag again.
void TCheckListBoxFld::setState(int index, TCheckBoxState s)
{
    QListWidgetItem* it = item(index);
    if (s == TCheckBoxState::cbGrayed)
        it->setFlags(it->flags() | Qt::ItemIsUserTristate);
    it->setCheckState(s == TCheckBoxState::cbChecked  ? Qt::Checked
                      : s == TCheckBoxState::cbGrayed ? Qt::PartiallyChecked
                                                      : Qt::Unchecked);
}

QList<TCBState> TCheckListBoxFld::states() const
{
    QList<TCBState> out;
    for (int i = 0; i < count(); ++i)
        out.append(TCBState{state(i)});
    return out;
}

// Applies as many states as both sides have. With 5 items and 3 states, items 3 and 4 keep their
// current state.
void TCheckListBoxFld::setStates(const QList<TCBState>& states)
{
    for (int i = 0; i < count() && i < states.size(); ++i)
        setState(i, states.at(i).state);
}

// Takes the source's item texts first and then its states, so captions and order are copied too.
void TCheckListBoxFld::assignFrom(QObject* source)
{
    auto* s = qobject_cast<TCheckListBoxFld*>(source);
    if (!s)
        refuseAssign(source);
    setItems(s->itemTexts());
    setStates(s->states());
}

// A different count is a change, for example after afterMark empties the baseline of a non-empty
// list. Otherwise states are compared by position.
bool TCheckListBoxFld::isChanged()
{
    const QList<TCBState> now = states();
    if (now.size() != m_original.size())
        return true;
    for (int i = 0; i < now.size(); ++i)
        if (now.at(i).state != m_original.at(i).state)
            return true;
    return false;
}

// Items are matched by Caption, not by position. A number of Item nodes other than count() is a
// difference. An own item with no matching node is a difference only when m_changed is set. A node
// whose text is not a state name, or names another state, is a difference. Example: nodes
// A=cbChecked and B=cbUnchecked against own A and B both checked gives true at B.
bool TCheckListBoxFld::xmlValueDiffers(pugi::xml_node node)
{
    const pugi::xml_node items = node.child("Items");
    if (!items)
        return false;
    int nodes = 0;
    for (pugi::xml_node it : items.children("Item")) {
        Q_UNUSED(it);
        ++nodes;
    }
    if (nodes != count())
        return true;
    for (int i = 0; i < count(); ++i) {
        const pugi::xml_node it = xml::childByAttribute(items, "Item", "Caption", item(i)->text());
        if (!it) {
            if (m_changed)
                return true;
            continue;
        }
        if (stateFromName(xml::text(it)) != state(i))
            return true;
    }
    return false;
}

QString TCheckListBoxFld::getText()
{
    QStringList captions;
    for (int i = 0; i < count(); ++i)
        if (state(i) == TCheckBoxState::cbChecked)
            captions << item(i)->text();
    return joinCaptions(captions);
}

// Lists the captions of nodes whose trimmed text is "cbChecked", in node order. This list's own
// items play no part.
QString TCheckListBoxFld::xmlValueText(pugi::xml_node node)
{
    const pugi::xml_node items = node.child("Items");
    if (!items)
        return noValue();
    QStringList captions;
    for (pugi::xml_node it : items.children("Item"))
        if (xml::text(it).trimmed() == QLatin1String("cbChecked"))
            captions << xml::attribute(it, "Caption");
    return joinCaptions(captions);
}

// Stream layout: a count, then one integer per item holding the TCheckBoxState value 0 to 2. Every
// integer is read to keep the stream in step, but only rows below count() with a valid value are
// set. For example, 5 states on a 3-item list reads all 5 and applies 3.
void TCheckListBoxFld::readValue(FieldStreamReader& reader)
{
    const qint32 n = reader.readInteger();
    if (n < 0)
        throw StreamReadError(QStringLiteral("Invalid property value"));
    for (qint32 i = 0; i < n; ++i) {
        const qint32 s = reader.readInteger();
        if (i < count() && s >= 0 && s <= static_cast<int>(TCheckBoxState::cbGrayed))
            setState(i, static_cast<TCheckBoxState>(s));
    }
}

void TCheckListBoxFld::skipValue(FieldStreamReader& reader)
{
    const qint32 n = reader.readInteger();
    for (qint32 i = 0; i < n; ++i)
        reader.readInteger();
}

void TCheckListBoxFld::writeValue(FieldStreamWriter& writer)
{
    writer.writeInteger(count());
    for (int i = 0; i < count(); ++i)
        writer.writeInteger(static_cast<qint32>(state(i)));
}

// Sets an empty NoMSND attribute and empties Items before appending one Item per row, so writing
// twice leaves a single set. Each Item holds its caption as an attribute and its state name as
// text.
void TCheckListBoxFld::writeXmlValue(pugi::xml_node node)
{
    xml::setAttribute(node, "NoMSND", QString());
    pugi::xml_node items = xml::ensureChild(node, "Items");
    while (items.first_child())
        items.remove_child(items.first_child());
    for (int i = 0; i < count(); ++i) {
        pugi::xml_node it = items.append_child("Item");
        xml::setAttribute(it, "Caption", item(i)->text());
        it.text().set(stateName(state(i)));
    }
}

// Rows are matched to nodes by caption. Rows without a node, and nodes with an unknown state name,
// leave the row unchanged.
void TCheckListBoxFld::readXmlValue(pugi::xml_node node)
{
    const pugi::xml_node items = node.child("Items");
    if (!items)
        return;
    for (int i = 0; i < count(); ++i) {
        const pugi::xml_node it = xml::childByAttribute(items, "Item", "Caption", item(i)->text());
        if (!it)
            continue;
        if (const auto s = stateFromName(xml::text(it)))
            setState(i, *s);
    }
}

// ---------------------------------------------------------------------------------------------
// TComboBoxFld

TComboBoxFld::TComboBoxFld(QWidget* parent)
    : kv::ui::DropDown(parent)
{
    // Keeps the newest current text, typed or chosen, for lastText().
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_lastText = t; });
}

// The index goes first, since setCurrentIndex puts the item's text in the edit line. An editable
// box then gets the given text over it; a drop-down list keeps the item text.
void TComboBoxFld::setIndexAndText(int index, const QString& text)
{
    setCurrentIndex(index);
    if (isEditable())
        setEditText(text);
}

// Copies only the index, not the source's items or typed text. An index beyond this box's items
// falls back to 0, and an empty box chooses none.
void TComboBoxFld::assignFrom(QObject* source)
{
    auto* s = qobject_cast<TComboBoxFld*>(source);
    if (!s)
        refuseAssign(source);
    if (count() == 0)
        setCurrentIndex(-1);
    else
        setCurrentIndex(s->currentIndex() < count() ? s->currentIndex() : 0);
}

// An editable box also compares the stored Text, where a missing Text counts as empty text. A
// drop-down list compares the index only.
bool TComboBoxFld::xmlValueDiffers(pugi::xml_node node)
{
    if (!node.child("ItemIndex"))
        return false;
    const std::optional<int> v = xml::childInt(node, "ItemIndex");
    if (!v || *v != currentIndex())
        return true;
    if (!isDropDownList() && xml::childText(node, "Text").value_or(QString()) != currentText())
        return true;
    return m_changed;
}

QString TComboBoxFld::getText()
{
    const int i = currentIndex();
    return i >= 0 && i < count() ? itemText(i) : QString();
}

// An index within this box's items shows that item's text. Any other index, such as 7 with 3 items
// or -1, shows the stored Text, or empty text when there is none.
QString TComboBoxFld::xmlValueText(pugi::xml_node node)
{
    const std::optional<int> v = xml::childInt(node, "ItemIndex");
    if (!v)
        return noValue();
    return *v >= 0 && *v < count() ? itemText(*v) : xml::childText(node, "Text").value_or(QString());
}

// Saves the index and the text together, so an editable box's typed text is kept as well.
void TComboBoxFld::storeText()
{
    m_copyIndex = currentIndex();
    m_copyText = currentText();
}

// setCurrentIndex replaces the edit text with the item's text, so the saved text is set again
// after it.
void TComboBoxFld::restoreText()
{
    if (isEditable())
        setEditText(m_copyText);
    setCurrentIndex(m_copyIndex);
    if (isEditable())
        setEditText(m_copyText);
}

// Stream layout: the index, then the current text, as writeValue writes it. When the next value is
// not a string, the text comes from the item at the index, or is empty for an index out of range.
void TComboBoxFld::readValue(FieldStreamReader& reader)
{
    const int index = reader.readInteger();
    QString text = index >= 0 && index < count() ? itemText(index) : QString();
    if (reader.nextValue() == ValueType::String) // an older stream holds the index only
        text = reader.readString();
    setIndexAndText(index, text);
}

// Passes over the same layout, reading the text only when one follows.
void TComboBoxFld::skipValue(FieldStreamReader& reader)
{
    reader.readInteger();
    if (reader.nextValue() == ValueType::String)
        reader.readString();
}

void TComboBoxFld::writeValue(FieldStreamWriter& writer)
{
    writer.writeInteger(currentIndex());
    writer.writeString(currentText());
}

void TComboBoxFld::writeXmlValue(pugi::xml_node node)
{
    xml::writeChildInt(node, "ItemIndex", currentIndex());
    xml::writeChildText(node, "Text", currentText());
}

// With an ItemIndex, index and Text are set together. With Text only, an editable box takes the
// text and keeps its index, while a drop-down list keeps everything.
void TComboBoxFld::readXmlValue(pugi::xml_node node)
{
    const std::optional<int> index = xml::childInt(node, "ItemIndex");
    const std::optional<QString> text = xml::childText(node, "Text");
    if (index)
        setIndexAndText(*index, text.value_or(QString()));
    else if (text && isEditable())
        setEditText(*text);
}

// ---------------------------------------------------------------------------------------------
// TDateTimePickerFld

namespace {

// The day that counts as 0 in the stream, at local midnight.
const QDateTime& dayZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return zero;
}

} // namespace

// Starts at 1 January 2000, midnight, local time.
TDateTimePickerFld::TDateTimePickerFld(QWidget* parent)
    : kv::ui::MomentEdit(kv::MomentKind::DateTime, parent)
{
    setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

// The wall-clock date and time of both ends are taken as UTC, so a daylight-saving shift between
// them does not move the count. 1 January 2000 at midnight gives 36526.0 and at noon gives
// 36526.5. Times before the zero day give negative values.
double TDateTimePickerFld::toDays(const QDateTime& dt)
{
    const QDateTime local(dt.date(), dt.time(), Qt::UTC);
    const QDateTime zero(dayZero().date(), dayZero().time(), Qt::UTC);
    return static_cast<double>(zero.msecsTo(local)) / 86400000.0;
}

// Rounds to the nearest millisecond and adds that to the zero day in UTC. The resulting date and
// time are then read as local wall-clock time, so 36526.5 gives 1 January 2000, 12:00.
QDateTime TDateTimePickerFld::fromDays(double days)
{
    const QDateTime zero(dayZero().date(), dayZero().time(), Qt::UTC);
    const QDateTime t = zero.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
    return QDateTime(t.date(), t.time(), Qt::LocalTime);
}

// Any MomentEdit is a valid source, not only this class; other sources are ignored.
void TDateTimePickerFld::assignFrom(QObject* source)
{
    if (auto* s = qobject_cast<kv::ui::MomentEdit*>(source))
        setDateTime(s->dateTime());
}

// Compared in day counts. One millisecond is about 1.16e-8 days, far above the tolerance, so any
// millisecond difference counts as a change.
bool TDateTimePickerFld::isChanged()
{
    return std::fabs(toDays(dateTime()) - toDays(m_original)) >= 1E-14;
}

// No Value child means no difference. A Value that fails to parse is a difference; an equal one
// gives m_changed.
bool TDateTimePickerFld::xmlValueDiffers(pugi::xml_node node)
{
    if (!node.child("Value"))
        return false;
    const std::optional<QDateTime> v = xml::childDateTime(node, "Value");
    return v && *v == dateTime() ? m_changed : true;
}

QString TDateTimePickerFld::getText()
{
    return QLocale().toString(dateTime(), QLocale::ShortFormat);
}

// No Value child shows the placeholder; a Value that fails to parse shows empty text.
QString TDateTimePickerFld::xmlValueText(pugi::xml_node node)
{
    if (!node.child("Value"))
        return noValue();
    const std::optional<QDateTime> v = xml::childDateTime(node, "Value");
    return v ? QLocale().toString(*v, QLocale::ShortFormat) : QString();
}

// The stream value is a day count, converted as toDays describes.
void TDateTimePickerFld::readValue(FieldStreamReader& reader)
{
    setDateTime(fromDays(static_cast<double>(reader.readFloat())));
}

void TDateTimePickerFld::writeValue(FieldStreamWriter& writer)
{
    writer.writeDouble(toDays(dateTime()));
}

void TDateTimePickerFld::writeXmlValue(pugi::xml_node node)
{
    xml::writeChildDateTime(node, "Value", dateTime());
}

void TDateTimePickerFld::readXmlValue(pugi::xml_node node)
{
    if (const auto v = xml::childDateTime(node, "Value"))
        setDateTime(*v);
}

} // namespace kv::toolkit
