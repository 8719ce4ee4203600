#include "core/ui/yqutilui.h"

#include "core/util/waitcursor.h"
#include "platform/dialogs.h"
#include "platform/progress.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QIODevice>
#include <QMainWindow>
#include <QMimeData>
#include <QTableView>

namespace kv::ui {

QWidget* ApplicationMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w))
            return w;
    }
    return nullptr;
}

void EnableChildControls(QWidget* container, bool enabled, bool recursive)
{
    if (!container)
        return;
    const auto children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        child->setEnabled(enabled);
        if (recursive)
            EnableChildControls(child, enabled, true);
    }
}

void CopyStreamToClipboard(const QString& mimeType, QIODevice& device)
{
    device.seek(0);
    auto* mime = new QMimeData;
    mime->setData(mimeType, device.readAll());
    QGuiApplication::clipboard()->setMimeData(mime);
    device.seek(0);
}

bool CopyGridToClipboard(const QAbstractItemModel& grid, Dialogs& dialogs)
{
    std::unique_ptr<kv::Progress> progress = dialogs.createProgress(QStringLiteral("Copying to clipboard...."));
    kv::util::WaitCursor wait;
    progress->setPosition(0);
    progress->show();

    const int rows = grid.rowCount();
    const int columns = grid.columnCount();
    QString text;
    for (int r = 0; r < rows; ++r) {
        if (progress->step(90.0 / rows))
            return false;
        for (int c = 0; c < columns; ++c) {
            QString cell = grid.data(grid.index(r, c)).toString();
            cell.replace(QLatin1String("\r\n"), QLatin1String(" "));
            text += cell;
            text += c == columns - 1 ? QStringLiteral("\r\n") : QStringLiteral("\t");
        }
    }
    QGuiApplication::clipboard()->setText(text);
    progress->step(10);
    return true;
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
    const int free = grid->viewport()->width() - used - (grid->showGrid() ? count + 1 : 0);
    if (!force && free <= 0)
        return;
    if (lastColumnOnly) {
        header->resizeSection(count - 1, qMax(0, header->sectionSize(count - 1) + free));
        return;
    }
    const int share = free / count;
    if (share == 0)
        return;
    for (int c = 0; c < count; ++c)
        header->resizeSection(c, qMax(0, header->sectionSize(c) + share));
}

} // namespace kv::ui
