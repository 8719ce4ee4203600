#include "platform/mailhandoff.h"

#include <QEventLoop>
#include <QProcess>

namespace kv::platform {

namespace {

ProgramStarter& starter()
{
    static ProgramStarter current;
    return current;
}

} // namespace

bool startMailProgram(const QStringList& arguments)
{
    const QString program = QStringLiteral("xdg-email");
    if (starter())
        return starter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

int runMailProgram(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdg-email"), arguments);
    if (!process.waitForStarted())
        return -1;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString mailProgramNotStartedText()
{
    return QStringLiteral("Het e-mailprogramma kon niet worden gestart (xdg-email ontbreekt of werkt niet).");
}

ProgramStarter setMailProgramStarter(ProgramStarter replacement)
{
    ProgramStarter previous = std::move(starter());
    starter() = std::move(replacement);
    return previous;
}

} // namespace kv::platform
