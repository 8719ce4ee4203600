#pragma once

// Helpers of the backup and restore tests: outside tools run on what the program wrote, and file facts.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace kv::backuptest {

struct ToolRun
{
    int exitCode = -1; // -1: crashed or killed
    QString output;
};

// Runs a tool with input on its standard input; output and errors together. A tool that does not end within
// two minutes is killed.
inline ToolRun run(const QString& program, const QStringList& arguments, const QString& input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.write(input.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        p.kill();
    p.waitForFinished();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// isql-fb on a database file as SYSDBA, with statements on its input.
inline ToolRun isql(const QString& database, const QString& statements)
{
    return run(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database},
               statements);
}

// The file's inode: a file replaced by another has a new one.
inline ino_t inode(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

// Damages the database so that the engine's validation never ends and reports errors all the while: the top bit
// of the first page inventory's (page 1) last byte, which marks the last inventory page, is cleared, and the
// engine looks for inventory pages beyond the file for ever. False when the file could not be changed.
inline bool makeValidationEndless(const QString& database)
{
    QFile f(database);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray header = f.read(20);
    if (header.size() < 20)
        return false;
    const qint64 pageSize = qint64(uchar(header.at(16))) | (qint64(uchar(header.at(17))) << 8);
    char last = 0;
    return f.seek(pageSize * 2 - 1) && f.getChar(&last) && f.seek(pageSize * 2 - 1) && f.putChar(char(last & 0x7F));
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace kv::backuptest
