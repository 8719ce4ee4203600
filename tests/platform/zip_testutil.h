/*
 * Helpers shared by the zip tests, which run an outside tool, write and read whole files, list a
 * folder tree as sorted relative paths, and print QString values as text in gtest failure
 * messages.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace kv::test {

// exitCode stays -1 when the tool cannot start, times out or crashes; output holds stdout and
// stderr merged.
struct ToolRun
{
    int exitCode = -1;
    QString output;
};

// Runs an outside tool (zip, unzip, python3) in folder and returns its exit code and output.
inline ToolRun runTool(const QString& program, const QStringList& args, const QString& folder = {})
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun run;
    // On a 30-second timeout or a failed start the default run, -1 with no output, is returned.
    if (!p.waitForFinished(30000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromLocal8Bit(p.readAll());
    return run;
}

inline void writeFile(const QString& path, const QByteArray& data)
{
    // Parent folders are created first, so a test can write a deep path in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // An ASSERT in a void helper returns only from this helper, not from the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below folder, relative and sorted.
inline QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDir base(folder);
    const QFileInfoList list = base.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : list) {
        // Links to folders are listed as single entries and never entered, so a link leading
        // outside the tree is not walked.
        if (fi.isDir() && !fi.isSymLink()) {
            for (const QString& sub : filesBelow(fi.absoluteFilePath()))
                out << fi.fileName() + QLatin1Char('/') + sub;
        } else {
            out << fi.fileName();
        }
    }
    out.sort();
    return out;
}

} // namespace kv::test
