#include "platform/ui/gridclipboard.h"

#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/waitcursor.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>

namespace kv::ui {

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

} // namespace kv::ui
