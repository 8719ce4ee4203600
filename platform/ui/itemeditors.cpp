#include "platform/ui/itemeditors.h"

#include "platform/ui/grid/gridmodel.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractProxyModel>

namespace kv::ui {

namespace {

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
