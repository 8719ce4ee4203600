// The report as RTF, read back by unrtf: every line of every page in order, special characters intact.
#include "platform/report/bandreport.h"
#include "platform/report/reportexport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv::report;

namespace {

// Starts the program, waits up to 60 seconds and returns only its standard output decoded as
// UTF-8. The exit code and standard error are ignored.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// 60 rows over three pages; row 7 holds characters RTF must escape or encode.
PreparedReport threePages()
{
    BandReport r;
    // The braces in the title are RTF group delimiters, so the export has to escape them.
    r.reportTitle = QStringLiteral("Lijst {rozen}");
    r.detail = {10, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    // Each row draws a name box and, 80 to its right, a count box, so every line
                    // holds two texts. Row 7's name mixes braces, a backslash, an accented letter
                    // and the euro sign.
                    c.text(QRectF(mm.left(), mm.top(), 50, 6),
                           ctx.row == 7 ? QStringLiteral("Café {a\\b} € 5") : QStringLiteral("Roos %1").arg(ctx.row));
                    // The count is the row times 3; for example, row 7 shows "Stuks 21".
                    c.text(QRectF(mm.left() + 80, mm.top(), 40, 6), QStringLiteral("Stuks %1").arg(ctx.row * 3));
                }};
    r.pageFooter = {8, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                        c.text(mm, QStringLiteral("Blad %1").arg(ctx.page), Qt::AlignRight | Qt::AlignBottom);
                    }};
    return r.prepare(60);
}

TEST(ReportRtfExport, UnrtfReadsEveryLineInOrder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty())
        GTEST_SKIP() << "unrtf missing";
    QTemporaryDir dir;
    const PreparedReport report = threePages();
    ASSERT_EQ(report.pageCount(), 3);
    const QString file = dir.filePath(QStringLiteral("r.rtf"));
    exportRtf(report, file);
    const QString text = run(QStringLiteral("unrtf"), {QStringLiteral("--text"), file});

    // at carries the search position across all rows and pages. Each text must therefore be found
    // after the previous one, which checks the order of the whole document.
    qsizetype at = 0;
    for (int page = 1; page <= 3; ++page) {
        // Every page loops over all 60 rows but skips names missing from that page's texts. This
        // keeps the check independent of how prepare split the rows over the pages.
        for (int row = 0; row < 60; ++row) {
            const QString name = row == 7 ? QStringLiteral("Café {a\\b} € 5") : QStringLiteral("Roos %1").arg(row);
            const QList<PageText>& texts = report.page(page - 1).texts;
            if (std::none_of(texts.begin(), texts.end(), [&](const PageText& t) { return t.text == name; }))
                continue;
            // unrtf's plain text shows characters beyond ASCII as '?'.
            QString shown = name;
            // Each character above ASCII becomes one '?'. For example, "Café {a\b} € 5" is
            // searched for as "Caf? {a\b} ? 5".
            for (QChar& ch : shown) {
                if (ch.unicode() > 0x7f)
                    ch = u'?';
            }
            const qsizetype found = text.indexOf(shown + u' ', at); // not "Roos 20" for "Roos 2"
            ASSERT_GE(found, 0) << name.toStdString() << "\n" << text.toStdString();
            // The count must follow its name, and the newline keeps "Stuks 3" from matching "Stuks
            // 30". at then moves past the count, so the next row is searched for after it.
            at = text.indexOf(QStringLiteral("Stuks %1\n").arg(row * 3), found);
            ASSERT_GT(at, found) << row;
        }
        // A page's footer must come after its last row and before anything on the next page.
        at = text.indexOf(QStringLiteral("Blad %1").arg(page), at);
        ASSERT_GE(at, 0) << page;
    }
    // In HTML output the accented letter appears as a named entity, which shows it survived as a
    // real character rather than as '?'.
    EXPECT_TRUE(run(QStringLiteral("unrtf"), {QStringLiteral("--html"), file}).contains(QStringLiteral("Caf&eacute;")));
    // Paper and page breaks as the report has them.
    const QString rtf = pagesAsRtf(report);
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\paperw11906\\paperh16838")));
    // Three pages need two page breaks, one between each pair of pages.
    EXPECT_EQ(rtf.count(QStringLiteral("\\page\n")), 2);

    // The folder "geen" does not exist, so the export must throw instead of failing silently.
    EXPECT_THROW(exportRtf(report, dir.filePath(QStringLiteral("geen/r.rtf"))), ExportError);
}

} // namespace
