#pragma once
// Reading back what was printed: external readers, PDF page sizes and the test scheduler's spool.
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace kv::test {

// The standard output of a reader such as pdfinfo, pdftotext or zbarimg.
inline QString runTool(const QString& program, const QStringList& args, int timeoutMs = 30000)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(timeoutMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The first page's size in points, as pdfinfo reports it; empty when it cannot be read.
inline QSizeF pdfPageSize(const QString& pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                       .match(runTool(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The documents the private scheduler spools, seen since the last look.
class SpoolWatch
{
public:
    void start(const QString& spoolDir)
    {
        m_dir = spoolDir;
        m_seen = files();
    }
    // The documents spooled since the last call, by job id.
    QMap<int, QString> newJobs()
    {
        QMap<int, QString> jobs;
        const QStringList now = files();
        for (const QString& name : now) {
            if (!m_seen.contains(name))
                jobs.insert(name.mid(1, name.indexOf(u'-') - 1).toInt(), QDir(m_dir).filePath(name));
        }
        m_seen = now;
        return jobs;
    }

private:
    QStringList files() const { return QDir(m_dir).entryList({QStringLiteral("d*-001")}, QDir::Files, QDir::Name); }

    QString m_dir;
    QStringList m_seen;
};

} // namespace kv::test
