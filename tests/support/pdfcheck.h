#pragma once
// Reading back what was printed: external readers, PDF words and page sizes, and the test scheduler's spool.
#include <QDir>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv::test {

// The standard output of a reader such as pdfinfo, pdftotext or zbarimg.
inline QString runTool(const QString& program, const QStringList& args, int timeoutMs = 30000)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(timeoutMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

constexpr double kPdfMmPerPt = 25.4 / 72.0;

// One word as `pdftotext -bbox` reads it: its box in mm from the page's top left, its page (from 1)
// and its text.
struct PdfWord
{
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    QString text;
    int page = 1;
};

// The words of a PDF in the reader's order: of every page, or of one page (from 1).
inline QList<PdfWord> pdfWords(const QString& pdf, int page = 0)
{
    QStringList args{QStringLiteral("-bbox")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << pdf << QStringLiteral("-");
    const QString html = runTool(QStringLiteral("pdftotext"), args, 60000);
    static const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    const auto unescape = [](QString text) {
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        return text;
    };
    QList<PdfWord> words;
    int current = page > 0 ? page - 1 : 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1).isEmpty()) {
            ++current;
            continue;
        }
        words.append({m.captured(1).toDouble() * kPdfMmPerPt, m.captured(2).toDouble() * kPdfMmPerPt,
                      m.captured(3).toDouble() * kPdfMmPerPt, m.captured(4).toDouble() * kPdfMmPerPt,
                      unescape(m.captured(5)), current});
    }
    return words;
}

// The first word with this text.
inline std::optional<PdfWord> findWord(const QList<PdfWord>& words, const QString& text)
{
    for (const PdfWord& w : words) {
        if (w.text == text)
            return w;
    }
    return std::nullopt;
}

// The first word with this text whose top left lies within the tolerance (mm) of (x, y).
inline std::optional<PdfWord> wordAt(const QList<PdfWord>& words, const QString& text, double x, double y,
                                     double tolerance = 0.5)
{
    for (const PdfWord& w : words) {
        if (w.text == text && qAbs(w.x0 - x) <= tolerance && qAbs(w.y0 - y) <= tolerance)
            return w;
    }
    return std::nullopt;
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
