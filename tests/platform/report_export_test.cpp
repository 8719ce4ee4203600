// The prepared pages of a three-page band report, written to PDF, text and HTML and read back by
// foreign readers (poppler, xmllint, tidy).

#include "platform/report/bandreport.h"
#include "platform/report/reportexport.h"
#include "tests/support/mountedfolders.h"
#include "tests/support/pdfcheck.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kv::report;

namespace {

QString run(const QString& program, const QStringList& args, QString* errors = nullptr)
{
    QProcess p;
    p.start(program, args);
    // The wait's result is not checked. Output is read only after the wait, so a program that
    // fails to start, or outruns the 60 seconds, returns whatever text it produced, often none,
    // and the caller's expectations then fail on that text.
    p.waitForFinished(60000);
    if (errors) {
        *errors = QString::fromUtf8(p.readAllStandardError());
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// 120 rows of 5 mm need 600 mm of detail bands, more than two A4 pages hold below the title,
// header and footer, so the rows spill onto a third page.
constexpr int kRows = 120;

// Title on page 1, a column header and a page footer on every page, 120 rows of 5 mm over three
// pages; "Zoekwoord" stands in rows 10 and 110 only (pages 1 and 3).
PreparedReport threePages()
{
    BandReport r;
    // The report's title is what the PDF's Title field and PreparedReport::title() give back; the
    // "Testrapport" drawn in the band is a separate page text.
    r.reportTitle = QStringLiteral("Testrapport");
    r.title = {20, [](PageCanvas& c, const QRectF& mm, const BandContext&) {
                   c.setFont(QFont(QStringLiteral("Liberation Sans"), 16, QFont::Bold));
                   c.text(mm, QStringLiteral("Testrapport"));
                   // The title band sets the font back to 10 pt, so text drawn after it on this
                   // canvas is not 16 pt bold.
                   c.setFont(QFont(QStringLiteral("Liberation Sans"), 10));
               }};
    r.columnHeader = {8, [](PageCanvas& c, const QRectF& mm, const BandContext&) {
                          c.text(QRectF(mm.left(), mm.top(), 60, 6), QStringLiteral("Omschrijving"));
                          c.text(QRectF(mm.left() + 100, mm.top(), 40, 6), QStringLiteral("Bedrag"),
                                 Qt::AlignRight | Qt::AlignTop);
                          // The rule runs across the band's full width, 1 mm above its bottom
                          // edge, under both column captions.
                          c.line(mm.bottomLeft() - QPointF(0, 1), mm.bottomRight() - QPointF(0, 1));
                      }};
    r.detail = {5, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    // Row indices start at 0. Only rows 10 and 110 get the search word, and they
                    // land on pages 1 and 3, so the case-insensitive search can be checked against
                    // exactly those pages.
                    const QString name = (ctx.row == 10 || ctx.row == 110) ? QStringLiteral("Zoekwoord %1").arg(ctx.row)
                                                                           : QStringLiteral("Regel %1").arg(ctx.row);
                    // Each cell takes its rectangle, shown text, row, column and stored value.
                    // Here the name serves as both text and value.
                    c.cell(QRectF(mm.left(), mm.top(), 60, 5), name, ctx.row, 0, name);
                    const double amount = ctx.row * 1.25;
                    // The shown text is Dutch-formatted while the stored value stays a double: row
                    // 3 shows "3,75" and keeps 3.75.
                    c.cell(QRectF(mm.left() + 100, mm.top(), 40, 5), QLocale(QLocale::Dutch).toString(amount, 'f', 2),
                           ctx.row, 1, amount, Qt::AlignRight | Qt::AlignTop);
                }};
    r.pageFooter = {8, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                        // ctx.page counts from 1, as the test expects "Pagina 1" to "Pagina 3".
                        c.text(mm, QStringLiteral("Pagina %1").arg(ctx.page), Qt::AlignRight | Qt::AlignBottom);
                    }};
    return r.prepare(kRows);
}

} // namespace

TEST(ReportExport, BandReportLaysRowsOverThreePagesWithHeadersAndFooters)
{
    const PreparedReport report = threePages();
    ASSERT_EQ(report.pageCount(), 3);
    EXPECT_EQ(report.title(), QStringLiteral("Testrapport"));
    int details = 0;
    for (int p = 0; p < 3; ++p) {
        QStringList texts;
        // The texts of a page are collected in drawing order, so last() is the text drawn last.
        for (const PageText& t : report.page(p).texts) {
            texts.append(t.text);
        }
        EXPECT_EQ(texts.contains(QStringLiteral("Testrapport")), p == 0) << p;
        EXPECT_TRUE(texts.contains(QStringLiteral("Omschrijving"))) << p;
        // The footer's text must come last on each page, so the footer band is drawn after every
        // other band on that page.
        EXPECT_EQ(texts.last(), QStringLiteral("Pagina %1").arg(p + 1));
        // Each detail row makes exactly two cells, name and amount, so half a page's cells is its
        // row count. Summed over the pages this must equal kRows, so no row is lost or doubled.
        details += int(report.page(p).cells.size()) / 2;
        // Nothing runs into the footer.
        for (const PageText& t : report.page(p).texts) {
            if (!t.text.startsWith(QStringLiteral("Pagina"))) {
                // The footer band starts at 297 - 12.7 - 8 = 276.3 mm, taking a 12.7 mm bottom
                // margin. The 0.01 allows for rounding.
                EXPECT_LE(t.mm.bottom(), 297 - 12.7 - 8 + 0.01) << t.text.toStdString();
            }
        }
    }
    EXPECT_EQ(details, kRows);
    // findText returns 1-based page numbers. The lowercase query finds "Zoekwoord" only when case
    // is ignored.
    EXPECT_EQ(report.findText(QStringLiteral("zoekwoord"), Qt::CaseInsensitive), (QList<int>{1, 3}));
    EXPECT_TRUE(report.findText(QStringLiteral("zoekwoord"), Qt::CaseSensitive).isEmpty());
    EXPECT_TRUE(report.findText(QStringLiteral("Niets"), Qt::CaseInsensitive).isEmpty());
}

TEST(ReportExport, GroupsSumsAndSkippedRowsFollowTheData)
{
    const QStringList kinds{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B"),
                            QStringLiteral("B"), QStringLiteral("C")};
    const QList<int> values{1, 2, 3, 4, 5, 6};
    BandReport r;
    // Groups follow the key: rows 0-1 are A, 2-4 are B, 5 is C.
    r.groupKey = [&](int row) { return kinds.at(row); };
    r.printRow = [&](int row) { return row != 3; }; // row 3 is left out, and out of the sums
    r.detail = {5, [&](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    c.text(mm, QStringLiteral("%1 %2").arg(kinds.at(ctx.row)).arg(values.at(ctx.row)));
                }};
    QStringList footers;
    r.groupFooter = {5, [&](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                         int sum = 0;
                         for (int i = ctx.groupFirst; i <= ctx.groupLast; ++i) {
                             // The footer adds up only printed rows, so B is 3 + 5 = 8, without
                             // the 4 of row 3. The lambda reads r.printRow through the captured r,
                             // which lives until the end of the test.
                             sum += r.printRow(i) ? values.at(i) : 0;
                         }
                         footers.append(QStringLiteral("%1=%2").arg(kinds.at(ctx.groupFirst)).arg(sum));
                         c.text(mm, footers.last());
                     }};
    const PreparedReport report = r.prepare(int(kinds.size()));
    EXPECT_EQ(footers, (QStringList{QStringLiteral("A=3"), QStringLiteral("B=8"), QStringLiteral("C=6")}));
    // An empty list shows that the skipped row is never drawn on any page.
    EXPECT_EQ(report.findText(QStringLiteral("B 4"), Qt::CaseSensitive), QList<int>{});
}

TEST(ReportExport, StoppingThePreparationKeepsThePagesMadeSoFar)
{
    BandReport r;
    r.detail = {50, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) { c.text(mm, QString::number(ctx.row)); }};
    // The callback returns false once 12 rows are done. Rows 0-9 fill two pages, and rows 10 and
    // 11 make the third page, where the preparation stops.
    const PreparedReport report = r.prepare(100, [](int done, int) { return done < 12; });
    EXPECT_EQ(report.pageCount(), 3); // 5 rows of 50 mm a page
    EXPECT_EQ(report.findText(QStringLiteral("11"), Qt::CaseSensitive), QList<int>{3});
    EXPECT_TRUE(report.findText(QStringLiteral("12"), Qt::CaseSensitive).isEmpty());
}

TEST(ReportExport, PdfHasThePagesEmbeddedFontsAndTheTextWhereTheIndexSaysIt)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("rapport.pdf"));
    const PreparedReport report = threePages();
    exportPdf(report, pdf);

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    // 595 x 842 points is A4. Some PDF writers print the width with a fraction, hence the optional
    // decimals.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.[0-9]+)? x 842 pts \\(A4\\)"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Testrapport")))) << info.toStdString();

    // pdffonts prints a header line and a dashed line before the fonts; mid(2) drops both.
    const QStringList fonts = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& line : fonts) {
        const QStringList cols = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 6);
        // The columns are counted from the end because a font name or type such as "Type 1" can
        // contain spaces. The emb column is followed by sub, uni and the two-number object ID.
        EXPECT_EQ(cols.at(cols.size() - 5), QStringLiteral("yes")) << line.toStdString(); // emb
    }

    // Every indexed word of one text stands where the index puts it, within 0.5 mm.
    for (int p = 1; p <= 3; ++p) {
        const QList<kv::test::PdfWord> words = kv::test::pdfWords(pdf, p);
        int checked = 0;
        for (const PageText& t : report.page(p - 1).texts) {
            // Only a text's first word is matched, since the PDF reader splits texts into words.
            const QString first = t.text.split(QLatin1Char(' ')).first();
            for (const kv::test::PdfWord& w : words) {
                // The 2 mm window picks this text's word among repeats such as "Regel" on rows 5
                // mm apart. The 0.5 mm check then holds the position tightly.
                if (w.text == first && qAbs(w.y0 - t.mm.top()) < 2 && qAbs(w.x0 - t.mm.left()) < 2) {
                    EXPECT_NEAR(w.x0, t.mm.left(), 0.5) << t.text.toStdString();
                    EXPECT_NEAR(w.y0, t.mm.top(), 0.5) << t.text.toStdString();
                    ++checked;
                    break;
                }
            }
        }
        // Every text on the page must have found its word, so a missing or misplaced text fails
        // here.
        EXPECT_EQ(checked, report.page(p - 1).texts.size()) << "page " << p;
    }

    // The search finds the pages on which poppler finds the word.
    QList<int> popplerPages;
    for (int p = 1; p <= 3; ++p) {
        // -f and -l limit the extraction to page p, and "-" sends the text to standard output.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                                                               QString::number(p), pdf, QStringLiteral("-")});
        if (text.contains(QStringLiteral("Zoekwoord"))) {
            popplerPages.append(p);
        }
    }
    EXPECT_EQ(report.findText(QStringLiteral("Zoekwoord"), Qt::CaseSensitive), popplerPages);
}

TEST(ReportExport, TextMatchesTheGoldenFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rapport.txt"));
    exportText(threePages(), path);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QFile golden(qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/report_threepages.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    // Both files are decoded as UTF-8 and compared whole, so any change in spacing or line endings
    // fails.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QString::fromUtf8(golden.readAll()));
}

TEST(ReportExport, HtmlIsWellFormedAndHoldsEveryPageAndPicture)
{
    // A fourth page adds a picture and text with HTML special characters to the three band pages.
    PreparedReport report = threePages();
    {
        QImage logo(20, 10, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        PageCanvas canvas(report, report.addPage());
        canvas.image(QRectF(10, 10, 20, 10), logo);
        canvas.text(QRectF(10, 30, 80, 6), QStringLiteral("<Bloemen & Planten>"));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rapport.html"));
    exportHtml(report, path);
    QString errors;
    // With --noout, xmllint prints only problems to standard error, so empty errors mean the file
    // parsed as HTML without complaint.
    run(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), path}, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("tidy")).isEmpty()) {
        // A missing tidy counts as a failure, not a skip, so the check cannot silently drop out.
        ADD_FAILURE() << "tidy missing";
    } else {
        QProcess tidy;
        tidy.start(QStringLiteral("tidy"), {QStringLiteral("-e"), QStringLiteral("-q"), path});
        tidy.waitForFinished(60000);
        // tidy exits with 0 only when it reports neither warnings nor errors.
        EXPECT_EQ(tidy.exitCode(), 0) << tidy.readAllStandardError().toStdString();
    }
    const QString html = pagesAsHtml(report);
    EXPECT_EQ(html.count(QStringLiteral("class=\"page\"")), 4);
    // The picture must be embedded as a base64 PNG data URI, so the HTML file stands alone.
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"data:image/png;base64,")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;Bloemen &amp; Planten&gt;")));
}

// On a full disk each export is refused with the reason, and says that the file it would replace stands as it
// was (which it does).
TEST(ReportExport, DISABLED_OnAFullDisk)
{
    const QString full = kv::test::fullFolder();
    ASSERT_FALSE(full.isEmpty());
    const PreparedReport report = threePages();
    {
        // Room for the earlier files only.
        QFile filler(QDir(full).filePath(QStringLiteral("vol")));
        // Shrinking the filler by 18 KiB leaves room on the full folder for the earlier files
        // written below.
        ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - 18 * 1024)));
    }
    const struct
    {
        const char* name;
        std::function<void(const QString&)> write;
    } exports[] = {
        {"rapport.txt", [&](const QString& f) { exportText(report, f); }},
        {"rapport.html", [&](const QString& f) { exportHtml(report, f); }},
        {"rapport.pdf", [&](const QString& f) { exportPdf(report, f, 1200); }},
        {"rapport.xlsx", [&](const QString& f) { exportXlsx(report, f); }},
    };
    for (const auto& e : exports) {
        QFile earlier(QDir(full).filePath(QLatin1String(e.name)));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // Each target first holds the six bytes "eerder", so the check at the end can see whether
        // a failed export changed it.
        ASSERT_EQ(earlier.write("eerder"), 6);
    }
    for (const auto& e : exports) {
        SCOPED_TRACE(e.name);
        const QString path = QDir(full).filePath(QLatin1String(e.name));
        try {
            e.write(path);
            // This line is reached only when the export did not throw.
            ADD_FAILURE() << "written on a full disk";
        } catch (const ExportError& error) {
            const QString told = error.message();
            EXPECT_TRUE(told.contains(QStringLiteral("is vol"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("Het bestaande bestand is niet veranderd."))) << told.toStdString();
        }
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The earlier content must survive the failed export byte for byte.
        EXPECT_EQ(kept.readAll(), QByteArray("eerder"));
    }
}

TEST(ReportExport, ExportsOnAFullDiskKeepTheEarlierFileAndSaySo)
{
    // DISABLED_ tests are skipped in a normal run. This runs the one above by name, with the
    // folders that its full-disk check needs mounted.
    kv::test::expectPassesWithMountedFolders(QStringLiteral("ReportExport.DISABLED_OnAFullDisk"));
}

TEST(ReportExport, AnUnwritableFileIsAnError)
{
    const PreparedReport report = threePages();
    // The folder does not exist, so each of the three exports must throw ExportError rather than
    // return.
    EXPECT_THROW(exportPdf(report, QStringLiteral("/nonexistent/folder/r.pdf"), 1200), ExportError);
    EXPECT_THROW(exportText(report, QStringLiteral("/nonexistent/folder/r.txt")), ExportError);
    EXPECT_THROW(exportHtml(report, QStringLiteral("/nonexistent/folder/r.html")), ExportError);
}
