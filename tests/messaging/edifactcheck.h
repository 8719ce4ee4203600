#pragma once
// EDIFACT texts read back by the edifact package (tests/tools/edifact-check.js under node).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kv::test {

// The check script; empty when node or the package is not installed.
inline QString edifactCheckScript()
{
    const QString tools = QDir(qEnvironmentVariable("KV_TEST_DATA")).absoluteFilePath(QStringLiteral("../../tools"));
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()
        || !QFileInfo::exists(tools + QStringLiteral("/node_modules/edifact/parser.js")))
        return {};
    return tools + QStringLiteral("/edifact-check.js");
}

// The check's exit code over the files (0 when every file passes, -1 when it did not finish), with
// what it wrote.
inline int runEdifactCheck(const QStringList& files, QString* output = nullptr)
{
    QProcess check;
    check.start(QStandardPaths::findExecutable(QStringLiteral("node")), QStringList{edifactCheckScript()} + files);
    if (!check.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    return check.exitCode();
}

// Mailed EDIFACT bodies read back; empty when all pass (or node is missing), else what went wrong.
inline QString edifactReadBack(const QStringList& mails)
{
    if (edifactCheckScript().isEmpty())
        return {};
    QTemporaryDir dir;
    QStringList files;
    for (const QString& mail : mails) {
        QFile file(dir.filePath(QStringLiteral("mail%1.edi").arg(files.size() + 1)));
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write ") + file.fileName();
        file.write(mail.mid(mail.indexOf(QStringLiteral("\r\n\r\n")) + 4).toLatin1());
        files << file.fileName();
    }
    QString output;
    const int code = runEdifactCheck(files, &output);
    if (code == -1)
        return QStringLiteral("edifact check did not finish");
    return code == 0 ? QString() : output;
}

} // namespace kv::test
