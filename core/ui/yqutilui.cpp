/*
 * Small window and grid helpers in kv::ui. They find the main window, hide a progress box without
 * losing keyboard focus, enable child widgets, copy a device's data to the clipboard and spread a
 * table's free width over its columns. Each function works on its own, with no state shared
 * between them.
 */
#include "core/ui/yqutilui.h"

#include "platform/dialogs.h"
#include "platform/ui/progressbox.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QIODevice>
#include <QMainWindow>
#include <QMimeData>
#include <QTableView>
#include <QWindow>

namespace kv::ui {

QWidget* ApplicationMainWindow()
{
    // Returns the first QMainWindow found among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w))
            return w;
    }
    return nullptr;
}

void HideProgressBox(TProgressBox& box)
{
    // Focus is checked before hiding, because hiding the box moves the focus window.
    const bool hadKeys = box.windowHandle() && QGuiApplication::focusWindow() == box.windowHandle();
    box.hide();
    // The owner's top-level window is only activated when the box had the keys.
    if (QWidget* owner = box.parentWidget(); hadKeys && owner && owner->window()->windowHandle())
        owner->window()->windowHandle()->requestActivate();
}

void EnableChildControls(QWidget* container, bool enabled, bool recursive)
{
    if (!container)
        return;
    // Only direct children are handled here. The recursion reaches the deeper levels, so each
    // widget is set once.
    const auto children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        child->setEnabled(enabled);
        if (recursive)
            EnableChildControls(child, enabled, true);
    }
}

void CopyStreamToClipboard(const QString& mimeType, QIODevice& device)
{
    // Rewinds so readAll returns the whole data, then rewinds again for the caller. The clipboard
    // takes ownership of the mime data.
    device.seek(0);
    auto* mime = new QMimeData;
    mime->setData(mimeType, device.readAll());
    QGuiApplication::clipboard()->setMimeData(mime);
    device.seek(0);
}

void FitGridColumns(QTableView* grid, bool lastColumnOnly, bool force)
{
    if (!grid || !grid->model())
        return;
    const int count = grid->model()->columnCount();
    if (count == 0)
        return;
    QHeaderView* header = grid->horizontalHeader();
    int used = 0;
    for (int c = 0; c < count; ++c)
        used += header->sectionSize(c);
    // The width of the grid lines is subtracted too: count + 1 lines when the grid is shown.
    // Example: a 500-pixel viewport with three 100-pixel columns and grid shown leaves free = 196.
    const int free = grid->viewport()->width() - used - (grid->showGrid() ? count + 1 : 0);
    if (!force && free <= 0)
        return;
    if (lastColumnOnly) {
        // With force a negative free shrinks the last column. The size never goes below 0.
        header->resizeSection(count - 1, qMax(0, header->sectionSize(count - 1) + free));
        return;
    }
    // Integer division: 196 over 3 columns gives 65 each, and the 1 left over stays unused. When
    // free is less than count the share is 0 and nothing changes.
    const int share = free / count;
    if (share == 0)
        return;
    for (int c = 0; c < count; ++c)
        header->resizeSection(c, qMax(0, header->sectionSize(c) + share));
}

} // namespace kv::ui
