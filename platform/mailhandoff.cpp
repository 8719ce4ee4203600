#include "platform/mailhandoff.h"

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
