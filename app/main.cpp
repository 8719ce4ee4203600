#include "core/schema/firstrun.h"
#include "core/schema/schema.h"
#include "platform/db/dberror.h"
#include "platform/ui/messagedialogs.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QStandardPaths>

namespace {

// The local database folder: $XDG_DATA_HOME/Ostrevan/Kolvanta EAB/dbase/
QString dbaseFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Ostrevan/Kolvanta EAB/dbase/"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolvanta EAB"));
    QApplication::setOrganizationName(QStringLiteral("Ostrevan"));
    QApplication::setApplicationVersion(QStringLiteral(KV_PROGRAM_VERSION));

    kv::ui::MessageDialogs dialogs;
    kv::ui::Dialogs::setCurrent(&dialogs);

    const QString folder = dbaseFolder();
    QDir().mkpath(folder);
    try {
        kv::core::ensureDatabase(folder);
    } catch (const kv::core::schema::DatabaseFileError& e) {
        dialogs.error(e.text());
        return 1;
    } catch (const kv::db::DbError& e) {
        dialogs.error(e.message());
        return 1;
    }

    QMainWindow window;
    window.setObjectName(QStringLiteral("JQaflevform"));
    window.setWindowTitle(QStringLiteral("Kolvanta EAB"));
    window.resize(1024, 700);
    window.show();
    return QApplication::exec();
}
