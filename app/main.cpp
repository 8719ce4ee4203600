#include "core/schema/firstrun.h"
#include "core/schema/schema.h"
#include "core/startup/startup.h"
#include "core/ui/splashform.h"
#include "platform/db/dberror.h"
#include "platform/settings/appsettings.h"
#include "platform/ui/messagedialogs.h"

#include <QApplication>
#include <QMainWindow>
#include <QProxyStyle>

namespace {

// Hints appear after the program's hint pause.
class HintPauseStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 5000;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kv::core::ProgramTitle());
    QApplication::setOrganizationName(QStringLiteral("Ostrevan"));
    QApplication::setApplicationVersion(kv::core::ProgramVersion());

    QApplication::setStyle(new HintPauseStyle);

    kv::ui::MessageDialogs dialogs;
    kv::ui::Dialogs::setCurrent(&dialogs);

    // A second instance is refused before anything is shown or touched.
    kv::core::Startup startup(dialogs);
    if (!startup.claimInstance())
        return 1;

    kv::core::TSplashForm splash;
    splash.showNow();

    if (!startup.initialise())
        return 1;

    QMainWindow window;
    window.setObjectName(QStringLiteral("JQaflevform"));
    window.setWindowTitle(kv::core::ProgramTitle());
    window.resize(1024, 700);

    startup.createSettings();

    try {
        kv::core::ensureDatabase(startup.folders().DbaseFolder);
    } catch (const kv::core::schema::DatabaseFileError& e) {
        splash.close();
        dialogs.error(e.text());
        return 1;
    } catch (const kv::db::DbError& e) {
        splash.close();
        dialogs.error(e.message());
        return 1;
    }

    splash.close();
    window.show();
    return QApplication::exec();
}
