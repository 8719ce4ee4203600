/*
 * Builds mailto: links and hands mails to xdg-email, either started detached or waited for.
 * Detached starts go through a starter kept in a function-local static that tests replace with
 * setMailProgramStarter; while that starter is empty, QProcess starts the real program.
 * runMailProgram does not use the starter.
 */
#include "platform/mailhandoff.h"

#include "platform/mail/mailaddress.h"

#include <QEventLoop>
#include <QProcess>

namespace kv::platform {

namespace {

// Constructed on first use and shared by startMailProgram and setMailProgramStarter.
ProgramStarter& starter()
{
    static ProgramStarter current;
    return current;
}

} // namespace

QString mailtoLink(const QStringList& to, const QString& subject, const QString& body, const NamedRecipient& named)
{
    // Only plain addresses, each its own recipient: a mail program must never read a part of one as more. A name
    // goes only with the program's own recipient.
    QStringList recipients;
    const QString own = named.name + QStringLiteral(" <") + named.address + u'>';
    // Added only when the combined "name <address>" passes isNamedAddress. Percent-encoding
    // everything except @ turns spaces, commas and angle brackets into escapes, so the entry
    // cannot split into more recipients.
    if (kv::mail::isNamedAddress(own))
        recipients << QString::fromLatin1(own.toUtf8().toPercentEncoding("@"));
    for (const QString& field : to)
        for (const QString& address : kv::mail::addressParts(field))
            if (kv::mail::isPlainAddress(address))
                recipients << QString::fromLatin1(address.toUtf8().toPercentEncoding("@"));
    QStringList fields;
    if (!subject.isEmpty())
        fields << QStringLiteral("subject=") + QString::fromLatin1(subject.toUtf8().toPercentEncoding());
    if (!body.isEmpty()) {
        QString lines = body;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines.replace(u'\r', u'\n');
        // Lone CRs and CR LF pairs have already become LF, so this single step gives each line end
        // as CR LF; doing it first would have turned CR LF into CR CR LF.
        lines.replace(u'\n', QStringLiteral("\r\n"));
        fields << QStringLiteral("body=") + QString::fromLatin1(lines.toUtf8().toPercentEncoding());
    }
    QString link = QStringLiteral("mailto:") + recipients.join(u',');
    if (!fields.isEmpty())
        link += u'?' + fields.join(u'&');
    return link;
}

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
    // Checked after connecting, so a program that ended before the connect does not leave the loop
    // waiting for a signal that has already been sent.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A crash counts as not finished and gives -1, whatever exit code it left.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString mailProgramNotStartedText()
{
    return QStringLiteral("Het e-mailprogramma kon niet worden gestart (xdg-email ontbreekt of werkt niet).");
}

ProgramStarter setMailProgramStarter(ProgramStarter replacement)
{
    // Taken out before the replacement is assigned, so the old starter is handed back intact.
    ProgramStarter previous = std::move(starter());
    starter() = std::move(replacement);
    return previous;
}

} // namespace kv::platform
