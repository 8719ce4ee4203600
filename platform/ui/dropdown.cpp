#include "platform/ui/dropdown.h"

#include "platform/dialogs.h"
#include "platform/ui/databinders.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <utility>

namespace kv::ui {

namespace {

// What was typed that no item answers, kept on the box (see typedMiss).
constexpr const char* kMiss = "kvTypedMiss";
// Set on a list view once the rules watch its keys.
constexpr const char* kWatched = "kvTypingWatched";

bool itemEnabled(const QComboBox& box, int i)
{
    return box.model()->flags(box.model()->index(i, box.modelColumn(), box.rootModelIndex())) & Qt::ItemIsEnabled;
}

// An item shown by a description of its value ("Verkoper" for S), not by its value ("575  Emmer" for 575).
bool shownByDescription(const QComboBox& box, int i)
{
    const QVariant data = box.itemData(i);
    if (!data.isValid() || data.isNull())
        return false;
    const QString value = data.toString().trimmed();
    const QString shown = box.itemText(i).trimmed();
    return shown.compare(value, Qt::CaseInsensitive) != 0
        && !shown.startsWith(value + u' ', Qt::CaseInsensitive);
}

// A key that types text into a search: printable, without Ctrl, Alt or Meta.
QString typedText(const QKeyEvent& key)
{
    if ((key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier)
        return {};
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint() ? text : QString();
}

// The field's name for a refusal: its label, else its object name.
QString fieldName(const QComboBox& box)
{
    const QString caption = controlCaption(&box);
    return caption.isEmpty() ? box.objectName() : caption;
}

// The rules of one box: an event filter on the box and on its list.
class TypingRules : public QObject
{
public:
    TypingRules(QComboBox* box, std::function<void()> fillList)
        : QObject(box)
        , m_box(box)
        , m_fillList(std::move(fillList))
    {
        box->installEventFilter(this);
        // A choice answers what was typed.
        connect(box, &QComboBox::activated, this, [this] { setTypedMiss(*m_box, {}); });
    }

    static TypingRules* of(QComboBox* box)
    {
        for (QObject* child : box->children())
            if (auto* rules = dynamic_cast<TypingRules*>(child))
                return rules;
        return nullptr;
    }

    // The list is about to open: its keys are watched, its search starts anew.
    void listOpening()
    {
        QAbstractItemView* list = m_box->view();
        if (list && !list->property(kWatched).toBool()) {
            list->setProperty(kWatched, true);
            list->installEventFilter(this);
        }
        m_listSearch.clear();
        m_search.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_box)
            return boxEvent(event);
        if (watched == m_box->view() && event->type() == QEvent::KeyPress)
            return listKey(*static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    bool boxEvent(QEvent* event)
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                keepTypedItem(*m_box);
                return false;
            default:
                break;
            }
            if (m_box->isEditable())
                return false;
            if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
                m_search.chop(1);
                return true;
            }
            const QString text = typedText(*key);
            if (text.isEmpty() || (text == u" " && m_search.isEmpty()))
                return false;
            searchClosedBox(text);
            return true;
        }
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                keepTypedItem(*m_box);
                m_search.clear();
            }
            return false;
        }
        case QEvent::FocusIn:
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                m_search.clear();
            return false;
        default:
            return false;
        }
    }

    // A key typed in a closed box without text of its own: the item it names is chosen, as a choice in the list.
    void searchClosedBox(const QString& text)
    {
        if (m_search.isEmpty() && m_fillList)
            m_fillList();
        int found = findTypedItem(*m_box, m_search + text);
        if (found >= 0) {
            m_search += text;
        } else if ((found = findTypedItem(*m_box, text, m_box->currentIndex() + 1)) >= 0) {
            m_search = text;
        } else {
            const QString typed = m_search + text;
            m_search.clear();
            Dialogs::current().error(notInListText(typed, fieldName(*m_box)));
            return;
        }
        if (found != m_box->currentIndex()) {
            m_box->setCurrentIndex(found);
            emit m_box->activated(found);
            emit m_box->textActivated(m_box->itemText(found));
        }
    }

    bool listKey(QKeyEvent& key)
    {
        QAbstractItemView* list = m_box->view();
        if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
            takeListItemAndMoveOn(list, key);
            return true;
        }
        if (key.key() == Qt::Key_Backspace && key.modifiers() == Qt::NoModifier) {
            m_listSearch.chop(1);
            if (!m_listSearch.isEmpty())
                showListItem(list, findTypedItem(*m_box, m_listSearch));
            return true;
        }
        const QString text = typedText(key);
        if (text.isEmpty())
            return false;
        const int current = list->currentIndex().isValid() ? list->currentIndex().row() : -1;
        int found = findTypedItem(*m_box, m_listSearch + text);
        if (found >= 0) {
            m_listSearch += text;
        } else if ((found = findTypedItem(*m_box, text, current + 1)) >= 0) {
            m_listSearch = text;
        } else {
            // Nothing answers it: the list stays where it is, and the box remembers what was typed.
            setTypedMiss(*m_box, m_listSearch + text);
            QApplication::beep();
            return true;
        }
        setTypedMiss(*m_box, {});
        showListItem(list, found);
        return true;
    }

    void showListItem(QAbstractItemView* list, int row)
    {
        if (row < 0)
            return;
        const QModelIndex index = m_box->model()->index(row, m_box->modelColumn(), m_box->rootModelIndex());
        list->setCurrentIndex(index);
        list->scrollTo(index);
    }

    // Tab in the open list: the item it shows is taken, as Return takes it, and the key goes on to where the
    // keyboard is then (the box, or the grid whose cell the box edited).
    void takeListItemAndMoveOn(QAbstractItemView* list, const QKeyEvent& tab)
    {
        const QPointer<QComboBox> box(m_box);
        const QModelIndex current = list->currentIndex();
        if (current.isValid() && (current.flags() & Qt::ItemIsEnabled)) {
            QKeyEvent take(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(list, &take);
        }
        if (!box)
            return;
        if (box->view()->isVisible())
            box->hidePopup();
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != box->window())
            target = box->window()->focusWidget();
        if (!target)
            target = box;
        QKeyEvent press(QEvent::KeyPress, tab.key(), tab.modifiers(), tab.text());
        QApplication::sendEvent(target, &press);
    }

    QComboBox* m_box;
    std::function<void()> m_fillList;
    QString m_search;     // typed in the closed box since it took the focus
    QString m_listSearch; // typed in the open list since it opened
};

} // namespace

DropDown::DropDown(QWidget* parent)
    : QComboBox(parent)
{
    new TypingRules(this, [this] { fillList(); });
}

void DropDown::showPopup()
{
    if (TypingRules* rules = TypingRules::of(this))
        rules->listOpening();
    QComboBox::showPopup();
}

FontDropDown::FontDropDown(QWidget* parent)
    : QFontComboBox(parent)
{
    new TypingRules(this, {});
}

void FontDropDown::showPopup()
{
    if (TypingRules* rules = TypingRules::of(this))
        rules->listOpening();
    QFontComboBox::showPopup();
}

int exactTypedItem(const QComboBox& box, const QString& typed)
{
    const QString wanted = typed.trimmed();
    if (wanted.isEmpty())
        return -1;
    const int count = box.count();
    for (int i = 0; i < count; ++i)
        if (const QVariant data = box.itemData(i); data.isValid() && !data.isNull()
            && data.toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0 && itemEnabled(box, i))
            return i;
    for (int i = 0; i < count; ++i)
        if (box.itemText(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0 && itemEnabled(box, i))
            return i;
    return -1;
}

int findTypedItem(const QComboBox& box, const QString& typed, int from)
{
    if (typed.trimmed().isEmpty())
        return -1;
    if (const int exact = exactTypedItem(box, typed); exact >= 0)
        return exact;
    const int count = box.count();
    if (from < 0 || from >= count)
        from = 0;
    for (int k = 0; k < count; ++k) {
        const int i = (from + k) % count;
        if (box.itemText(i).trimmed().startsWith(typed, Qt::CaseInsensitive) && itemEnabled(box, i))
            return i;
    }
    for (int k = 0; k < count; ++k) {
        const int i = (from + k) % count;
        const QStringList words = box.itemText(i).split(u' ', Qt::SkipEmptyParts);
        for (qsizetype w = 1; w < words.size(); ++w)
            if (words.at(w).startsWith(typed, Qt::CaseInsensitive) && itemEnabled(box, i))
                return i;
    }
    return -1;
}

QString typedMiss(const QComboBox& box)
{
    return box.property(kMiss).toString();
}

void setTypedMiss(QComboBox& box, const QString& typed)
{
    box.setProperty(kMiss, typed.isEmpty() ? QVariant() : QVariant(typed));
}

QString notInListText(const QString& typed, const QString& field)
{
    // A name that ends in a full stop ("Inf.c.") ends the sentence.
    return QStringLiteral("'%1' staat niet in de lijst van %2").arg(typed, field) + (field.endsWith(u'.') ? "" : ".");
}

QString typedBoxText(const QComboBox& box)
{
    const QString text = box.currentText();
    const QLineEdit* line = box.lineEdit();
    if (!line || !line->hasSelectedText())
        return text;
    const int start = line->selectionStart();
    if (start <= 0 || start + line->selectedText().size() != text.size())
        return text;
    const QString typed = text.left(start);
    if (exactTypedItem(box, typed) >= 0)
        return typed;
    // A description completed from a part of it names its item; a code typed stays that code.
    const int completed = exactTypedItem(box, text);
    return completed >= 0 && shownByDescription(box, completed) ? text : typed;
}

bool keepTypedItem(QComboBox& box)
{
    if (!box.lineEdit())
        return false;
    const QString typed = typedBoxText(box);
    if (typed == box.currentText())
        return false;
    const int item = exactTypedItem(box, typed);
    if (item >= 0 && box.currentIndex() == item) {
        box.setEditText(box.itemText(item));
    } else if (item >= 0) {
        box.setCurrentIndex(item);
    } else {
        box.setCurrentIndex(-1);
        box.setEditText(typed);
    }
    return true;
}

} // namespace kv::ui
