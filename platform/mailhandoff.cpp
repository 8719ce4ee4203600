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

ProgramStarter setMailProgramStarter(ProgramStarter replacement)
{
    ProgramStarter previous = std::move(starter());
    starter() = std::move(replacement);
    return previous;
}

} // namespace kv::platform
