#include "platform/ui/guardedapplication.h"

#include "platform/db/dataset.h"
#include "platform/dialogs.h"

#include <QLoggingCategory>

namespace kv::ui {

namespace {
Q_LOGGING_CATEGORY(lcGuard, "kv.events")
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString GuardedApplication::unhandledText(const QString& detail)
{
    return QStringLiteral("Er is een onverwachte fout opgetreden; de handeling is afgebroken.\r\n\r\nMelding:\r\n") + detail;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const kv::db::AbortError&) {
        // A hook stopped the action on purpose and has said why.
    } catch (const std::exception& e) {
        report(exceptionMessage(e));
    } catch (...) {
        report(QStringLiteral("onbekende fout"));
    }
    return false;
}

void GuardedApplication::report(const QString& detail)
{
    qCWarning(lcGuard).noquote() << "exception left an event handler:" << detail;
    // A failure while the box itself is up is only logged: no tower of boxes.
    if (m_reporting)
        return;
    m_reporting = true;
    try {
        Dialogs::current().error(unhandledText(detail));
    } catch (...) {
        qCWarning(lcGuard) << "the error box failed as well";
    }
    m_reporting = false;
}

} // namespace kv::ui
