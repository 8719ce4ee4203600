#include "platform/ui/itemeditors.h"

#include "platform/ui/dropdown.h"
#include "platform/ui/grid/gridmodel.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTextEdit>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace kv::ui {

namespace {

// Set on an editor once its edit has started: later fills (the row changed meanwhile) leave what was typed.
constexpr const char* kEditStarted = "kvCellEditStarted";
// Set on an editor opened by F2 or a double click until it shows: it edits the old value.
constexpr const char* kKeepValue = "kvCellKeepValue";
// The search typed so far in a drop-down cell without text of its own.
constexpr const char* kSearch = "kvCellSearch";

// A key in a closed drop-down cell without text of its own. Typed characters add up to one search for as long
// as the cell is open (however slowly typed), Backspace takes the last one back, the arrows step through the
// list; each only shows the item found (findTypedItem: the item typed whole first). Only a choice in the open list,
// Return or leaving the cell takes it; what no item answers is kept for the cell to refuse (typedMiss).
// False for the keys the box has as always (Space or F4 opening the list, Tab, Return, Escape).
bool searchDropDown(QComboBox& box, const QKeyEvent& key)
{
    if (box.isEditable() || (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier)
        return false;
    QString search = box.property(kSearch).toString();
    int found = -1;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = key.key() == Qt::Key_Up ? -1 : 1;
        for (int i = box.currentIndex() + step; i >= 0 && i < box.count() && found < 0; i += step)
            if (box.model()->flags(box.model()->index(i, box.modelColumn())) & Qt::ItemIsEnabled)
                found = i;
        search.clear();
        setTypedMiss(box, {});
        break;
    }
    case Qt::Key_Backspace:
        search.chop(1);
        found = search.isEmpty() ? box.currentIndex() : findTypedItem(box, search);
        setTypedMiss(box, {});
        break;
    default: {
        const QString text = key.text();
        if (text.isEmpty() || !text.at(0).isPrint() || (text == u" " && search.isEmpty()))
            return false;
        found = findTypedItem(box, search + text);
        if (found >= 0)
            search += text;
        else if ((found = findTypedItem(box, text)) >= 0)
            search = text;
        setTypedMiss(box, found >= 0 ? QString() : typedMiss(box) + search + text);
        if (found < 0)
            search.clear();
        break;
    }
    }
    box.setProperty(kSearch, search);
    if (found >= 0 && found != box.currentIndex())
        box.setCurrentIndex(found);
    return true;
}

// The model under the view that counts the edits it refused (property "refusedEdits"), if any.
QAbstractItemModel* countingModelOf(QAbstractItemModel* model)
{
    while (model) {
        if (model->property("refusedEdits").isValid())
            return model;
        if (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
            model = proxy->sourceModel();
        else if (auto* grid = qobject_cast<GridModel*>(model))
            model = grid->sourceModel();
        else
            return nullptr;
    }
    return nullptr;
}

int refusedEdits(const QAbstractItemModel* model)
{
    return model ? model->property("refusedEdits").toInt() : 0;
}

// The editor open on the current cell, if any (the program's views have no persistent editors or index widgets,
// which would count as one).
QWidget* openEditor(QAbstractItemView* view, QModelIndex& index)
{
    if (!view || !view->model())
        return nullptr;
    index = view->currentIndex();
    return index.isValid() ? view->indexWidget(index) : nullptr;
}

// The keys of an editable view: remembers whether the editor about to open was asked for by F2 or a double click
// (edit the old value) rather than by a typed key (replace it); keeps Return in the grid; and keeps the keyboard in
// the view when an editor with the focus goes with a rebuild of the rows.
class CellKeys : public QObject
{
public:
    explicit CellKeys(QAbstractItemView* view)
        : QObject(view)
        , m_view(view)
    {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    // Off again: the view's events go past.
    void detach()
    {
        m_view->removeEventFilter(this);
        m_view->viewport()->removeEventFilter(this);
        setParent(nullptr);
        deleteLater();
    }

    static CellKeys* of(const QAbstractItemView* view)
    {
        if (view)
            for (QObject* child : view->children())
                if (auto* keys = dynamic_cast<CellKeys*>(child))
                    return keys;
        return nullptr;
    }

    // True once after F2 or a double click opened the view's editor.
    bool takeKeepValue() { return std::exchange(m_keepValue, false); }

    void watchEditor(QWidget* editor) { editor->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_view && type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            QModelIndex current;
            QWidget* editor = openEditor(m_view, current);
            m_keepValue = !editor && key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier;
            if (key->key() == Qt::Key_Escape && !editor) {
                // Escape on a cell (an open editor has its own: the old value back) stays in the grid: the
                // window is not closed from it.
                key->accept();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Return from an open editor: its delegate hands the value over. Without an editor the view
                // has the key as always (it activates the current cell). The window never sees it: no default
                // button is pressed from the grid.
                if (!editor) {
                    QKeyEvent own(key->type(), key->key(), key->modifiers(), key->text());
                    static_cast<QObject*>(m_view)->event(&own);
                }
                key->accept();
                return true;
            }
        } else if (watched == m_view && type == QEvent::ShortcutOverride) {
            // Nor does a shortcut of the window take Escape from the grid.
            auto* key = static_cast<QKeyEvent*>(event);
            QModelIndex current;
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !openEditor(m_view, current)) {
                key->accept();
                return true;
            }
        } else if (type == QEvent::KeyPress && watched != m_view->viewport()
                   && endsEdit(*static_cast<QKeyEvent*>(event))) {
            return endEditByKey(static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event));
        } else if (type == QEvent::FocusOut && watched != m_view->viewport()) {
            return leaveEditor(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
        } else if (type == QEvent::KeyPress && qobject_cast<QComboBox*>(watched)) {
            return searchDropDown(*static_cast<QComboBox*>(watched), *static_cast<QKeyEvent*>(event));
        } else if (watched == m_view->viewport()) {
            // The click on another cell that left a refused editor: the editor stays, so does the current cell.
            if (m_keepClicked
                && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
                    || type == QEvent::MouseButtonRelease))
                return true;
            if (type == QEvent::MouseButtonDblClick)
                m_keepValue = true;
            else if (type == QEvent::MouseButtonPress)
                m_keepValue = false;
        } else if (type == QEvent::Show && watched->property(kKeepValue).toBool()) {
            // After the view's own start of the editor (which selects a line edit's text whole).
            watched->setProperty(kKeepValue, QVariant());
            continueCellEdit(qobject_cast<QWidget*>(watched));
        } else if (type == QEvent::Hide) {
            // An editor going while it has the keyboard (a rebuild of the rows releases it): the keyboard stays
            // in the view, not on the window's next control.
            auto* editor = qobject_cast<QWidget*>(watched);
            const QWidget* focused = QApplication::focusWidget();
            if (editor && focused && (focused == editor || editor->isAncestorOf(focused)) && m_view->isVisible()
                && m_view->isEnabled())
                m_view->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }

public:
    // The one end of every cell edit: the open editor hands its value to the model and closes with the hint. A
    // value the model refuses (it has said why) keeps the editor open on its cell, what was typed selected and the
    // keyboard in it, for the correction; false then. True without an editor.
    bool endEdit(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
    {
        QModelIndex index;
        if (!editor || openEditor(m_view, index) != editor)
            return true;
        QAbstractItemDelegate* delegate = m_view->itemDelegateForIndex(index);
        if (!delegate)
            return true;
        const QAbstractItemModel* counting = countingModelOf(m_view->model());
        const int refused = refusedEdits(counting);
        const QPointer<QWidget> alive(editor);
        {
            // A message about the value takes the keyboard from the editor meanwhile: that is no leaving.
            const QScopedValueRollback committing(m_committing, true);
            delegate->setModelData(editor, m_view->model(), index);
        }
        if (!alive || openEditor(m_view, index) != editor)
            return true;
        if (refusedEdits(counting) != refused) {
            // Ours before the delegate's again, whatever moved it.
            editor->installEventFilter(this);
            editor->setFocus(Qt::OtherFocusReason);
            startCellEdit(editor);
            return false;
        }
        emit delegate->closeEditor(editor, hint);
        return true;
    }

private:
    static bool endsEdit(const QKeyEvent& key)
    {
        switch (key.key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return false;
        }
    }

    // What the view's delegate checks before it hands a line edit's value over: a value its mask or validator
    // takes (after the validator's fixup).
    static bool acceptableInput(QWidget* editor)
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line || line->hasAcceptableInput())
            return true;
        if (const QValidator* validator = line->validator()) {
            QString text = line->text();
            validator->fixup(text);
            line->setText(text);
        }
        return line->hasAcceptableInput();
    }

    // Return and Tab end the edit of every cell, a memo's too (no key puts a line break or a tab in a value):
    // Return hands the value over and stays on the cell, Tab and Shift+Tab hand it over and move on. Neither is
    // the editor's: a box does not complete what was typed on Return.
    bool endEditByKey(QWidget* editor, const QKeyEvent& key)
    {
        QModelIndex index;
        if (openEditor(m_view, index) != editor)
            return false;
        const bool leave = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
        if (!acceptableInput(editor))
            return true;
        endEdit(editor, !leave                         ? QAbstractItemDelegate::NoHint
                        : key.key() == Qt::Key_Backtab ? QAbstractItemDelegate::EditPreviousItem
                                                       : QAbstractItemDelegate::EditNextItem);
        return true;
    }

    // The keyboard leaves an open editor for another control (a click elsewhere): its value is handed over as the
    // view's delegate does; a refused one keeps the editor, and the keyboard goes back to it.
    bool leaveEditor(QWidget* editor, Qt::FocusReason reason)
    {
        QModelIndex index;
        if (openEditor(m_view, index) != editor)
            return false;
        if (m_committing)
            return true;
        // Another window or a popup taking the keyboard, a window closing: the delegate's part as always.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        // Focus within the editor, its own popups (a drop-down's list) included, is no leaving.
        for (const QWidget* to = QApplication::focusWidget(); to; to = to->parentWidget())
            if (to == editor)
                return false;
        if (!acceptableInput(editor))
            return false;
        // Handed over and closed: the editor has its focus-out as always (the delegate's part is done).
        if (endEdit(editor, QAbstractItemDelegate::NoHint))
            return false;
        // The press of a click on another cell that comes next leaves the current cell as it is.
        m_keepClicked = true;
        QMetaObject::invokeMethod(
            this, [this] { m_keepClicked = false; }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            editor,
            [editor] {
                editor->setFocus(Qt::OtherFocusReason);
                startCellEdit(editor);
            },
            Qt::QueuedConnection);
        return true;
    }

    QAbstractItemView* m_view;
    bool m_keepValue = false;
    bool m_committing = false;
    bool m_keepClicked = false;
};

QAbstractItemView* viewOfEditor(const QWidget* editor)
{
    for (QWidget* w = editor ? editor->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            return view;
    return nullptr;
}

QString valueText(const QVariant& value)
{
    return value.toString().trimmed();
}

} // namespace

void setCellEditing(QAbstractItemView* view, bool on)
{
    if (!view)
        return;
    if (on && !qobject_cast<CellDelegate*>(view->itemDelegate()))
        view->setItemDelegate(new CellDelegate(view));
    view->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
    CellKeys* keys = CellKeys::of(view);
    if (on && !keys)
        new CellKeys(view);
    else if (!on && keys)
        keys->detach();
}

void startCellEdit(QWidget* editor)
{
    if (!editor)
        return;
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        if (QLineEdit* line = box->lineEdit())
            line->selectAll();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
        spin->selectAll();
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->selectAll();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        memo->selectAll();
    } else if (auto* rich = qobject_cast<QTextEdit*>(editor)) {
        rich->selectAll();
    }
}

void continueCellEdit(QWidget* editor)
{
    if (!editor)
        return;
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    if (auto* box = qobject_cast<QComboBox*>(editor))
        line = box->lineEdit();
    else if (qobject_cast<QAbstractSpinBox*>(editor))
        line = editor->findChild<QLineEdit*>();
    if (line) {
        line->deselect();
        line->end(false);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        memo->moveCursor(QTextCursor::End);
    } else if (auto* rich = qobject_cast<QTextEdit*>(editor)) {
        rich->moveCursor(QTextCursor::End);
    }
}

void setDropDownTextLimit(QComboBox& box, int length)
{
    QLineEdit* line = box.lineEdit();
    if (!line || length <= 0)
        return;
    // The column's length holds while an item's text cut to it still names the item by its value (a code
    // first: "575  Doos groot" cut to "575"); a text it would cut to another name ("Koper" to "K" for "B") lifts
    // it to the longest text.
    int longest = length;
    bool cutNamesItem = true;
    for (int i = 0; i < box.count(); ++i) {
        const QString text = box.itemText(i);
        if (text.size() <= length)
            continue;
        longest = std::max(longest, int(text.size()));
        if (text.left(length).trimmed() != valueText(box.itemData(i)))
            cutNamesItem = false;
    }
    line->setMaxLength(cutNamesItem ? length : longest);
}

QVariant dropDownCellValue(const QComboBox& box)
{
    if (!box.isEditable()) {
        const int i = box.currentIndex();
        return i >= 0 ? box.itemData(i) : QVariant();
    }
    // What was typed, not a longer code the box completed it to (typedBoxText).
    const QString text = typedBoxText(box);
    if (text.trimmed().isEmpty())
        return {};
    // The item shown, chosen or completed; else the item whose value or text was typed.
    const int current = box.currentIndex();
    if (current >= 0 && box.itemText(current) == text && box.itemData(current).isValid())
        return box.itemData(current);
    if (const int item = exactTypedItem(box, text); item >= 0 && box.itemData(item).isValid())
        return box.itemData(item);
    return text;
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    fillEditor(editor, index);
    if (editor && !editor->property(kEditStarted).toBool()) {
        editor->setProperty(kEditStarted, true);
        CellKeys* keys = CellKeys::of(viewOfEditor(editor));
        if (keys)
            keys->watchEditor(editor);
        startCellEdit(editor);
        if (keys && keys->takeKeepValue())
            editor->setProperty(kKeepValue, true);
    }
}

void CellDelegate::fillEditor(QWidget* editor, const QModelIndex& index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
}

bool commitOpenEditor(QAbstractItemView* view)
{
    QModelIndex index;
    QWidget* editor = openEditor(view, index);
    if (!editor)
        return true;
    if (CellKeys* keys = CellKeys::of(view))
        return keys->endEdit(editor, QAbstractItemDelegate::NoHint);
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
    if (!delegate)
        return true;
    const QAbstractItemModel* counting = countingModelOf(view->model());
    const int refused = refusedEdits(counting);
    delegate->setModelData(editor, view->model(), index);
    if (refusedEdits(counting) != refused) {
        editor->setFocus();
        return false;
    }
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void discardOpenEditor(QAbstractItemView* view)
{
    QModelIndex index;
    QWidget* editor = openEditor(view, index);
    if (!editor)
        return;
    if (QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index))
        emit delegate->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void editNewRow(QAbstractItemView* view, int row, int rows)
{
    if (!view || !view->model() || !view->isEnabled())
        return;
    // A window that opened the cell it wants typed in keeps it.
    QModelIndex current;
    const QWidget* focused = QApplication::focusWidget();
    if (const QWidget* editor = openEditor(view, current); editor && focused && current.row() >= row
        && current.row() < row + rows && (focused == editor || editor->isAncestorOf(focused)))
        return;
    const QAbstractItemModel* model = view->model();
    const auto* table = qobject_cast<const QTableView*>(view);
    const QHeaderView* header = table ? table->horizontalHeader() : nullptr;
    for (int shown = 0; shown < model->columnCount(); ++shown) {
        const int column = header ? header->logicalIndex(shown) : shown;
        if (table && table->isColumnHidden(column))
            continue;
        for (int r = row; r < row + rows && r < model->rowCount(); ++r) {
            const QModelIndex cell = model->index(r, column);
            if (cell.flags() & Qt::ItemIsEditable) {
                view->setCurrentIndex(cell);
                view->scrollTo(cell);
                view->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    view->setFocus(Qt::OtherFocusReason);
}

} // namespace kv::ui
