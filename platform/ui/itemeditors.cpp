#include "platform/ui/itemeditors.h"

#include "platform/ui/grid/gridmodel.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kv::ui {

namespace {

// Set on an editor once its edit has started: later fills (the row changed meanwhile) leave what was typed.
constexpr const char* kEditStarted = "kvCellEditStarted";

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

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    fillEditor(editor, index);
    if (editor && !editor->property(kEditStarted).toBool()) {
        editor->setProperty(kEditStarted, true);
        startCellEdit(editor);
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

} // namespace kv::ui
