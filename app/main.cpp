#include "app/programwiring.h"
#include "core/startup/folders.h"
#include "core/ui/application.h"
#include "pictures/ui/pictureservicesinstall.h"
#include "platform/db/connection.h"
#include "platform/language.h"
#include "platform/print/printsession.h"
#include "platform/ui/guardedapplication.h"
#include "platform/ui/messagedialogs.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printsystem.h"

#include <QApplication>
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
    // No exception of ours leaves an event handler: the dispatch shows it and the program goes on.
    kv::ui::GuardedApplication app(argc, argv);
    kv::useDutchLanguage(app);
    QApplication::setApplicationName(kv::core::ProgramTitle());
    QApplication::setOrganizationName(QStringLiteral("Ostrevan"));
    QApplication::setApplicationVersion(kv::core::ProgramVersion());
    QApplication::setStyle(new HintPauseStyle);
    kv::print::registerPrintFontSubstitutes();

    kv::ui::MessageDialogs dialogs;
    kv::ui::Dialogs::setCurrent(&dialogs);

    // The printer object all printing shares.
    kv::toolkit::CupsPrintSystem printSystem;
    kv::toolkit::PrinterObject printer(printSystem);

    // The picture layer lives longer than the program's run, whose windows call it until shutdown.
    std::unique_ptr<kv::pictures::PictureServices> pictureServices;
    kv::core::Application program(dialogs);
    kv::app::wireProgram(program, printer, pictureServices);
    const int result = program.run();
    // The program's connections are closed: no engine thread may outlive the engine's unloading at exit.
    kv::db::shutdownEngine();
    return result;
}
