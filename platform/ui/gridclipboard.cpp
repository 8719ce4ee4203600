#include "platform/ui/gridclipboard.h"

#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/waitcursor.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QElapsedTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

namespace kv::ui {

namespace {

// The box moves (and its events are handled) at most this often.
constexpr qint64 kStepMs = 50;

} // namespace

bool CopyLinesToClipboard(int count, const std::function<QString(int)>& line, const QString& separator, bool endLast,
                          Dialogs& dialogs)
{
    // The window the user works in keeps the keys once the box is put away.
    const QPointer<QWidget> working = QApplication::activeWindow();
    std::unique_ptr<kv::Progress> progress = dialogs.createProgress(QStringLiteral("Kopiëren naar klembord...."));
    // Put away before it goes: a box that goes while it is up takes the windows' activation with it.
    const auto hide = qScopeGuard([&progress, &working] {
        progress->hide();
        if (working && working->isVisible() && QApplication::activeWindow() != working)
            working->activateWindow();
    });
    kv::util::WaitCursor wait;
    progress->setPosition(0);
    progress->show();

    QString text;
    QElapsedTimer clock;
    for (int r = 0; r < count; ++r) {
        if (!clock.isValid() || clock.elapsed() >= kStepMs) {
            clock.start();
            if (progress->setPosition(90.0 * r / count))
                return false;
        }
        text += line(r);
        if (r < count - 1 || endLast)
            text += separator;
    }
    QGuiApplication::clipboard()->setText(text);
    progress->setPosition(100);
    return true;
}

bool CopyGridToClipboard(const QAbstractItemModel& grid, Dialogs& dialogs)
{
    const int columns = grid.columnCount();
    return CopyLinesToClipboard(
        grid.rowCount(),
        [&grid, columns](int r) {
            QString text;
            for (int c = 0; c < columns; ++c) {
                QString cell = grid.data(grid.index(r, c)).toString();
                cell.replace(QLatin1String("\r\n"), QLatin1String(" "));
                text += cell;
                if (c < columns - 1)
                    text += u'\t';
            }
            return text;
        },
        QStringLiteral("\r\n"), true, dialogs);
}

} // namespace kv::ui
