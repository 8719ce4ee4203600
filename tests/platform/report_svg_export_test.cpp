// The report as SVG drawings, one a page, read back by rsvg-convert: paper size and texts on their pages.
#include "platform/report/bandreport.h"
#include "platform/report/reportexport.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv::report;

namespace {

// Works like run in the other tests, with a 60-second wait. When exitCode is given, it also
// reports the exit code, or -1 if the program did not exit normally, such as after a crash.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ReportSvgExport, EveryPageIsADrawingOfThePaperWithItsTexts)
{
    for (const char* tool : {"rsvg-convert", "pdfinfo", "pdftotext"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " missing";
    }
    BandReport r;
    r.reportTitle = QStringLiteral("Proef");
    r.detail = {10, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    c.text(mm, QStringLiteral("Roos %1").arg(ctx.row));
                }};
    const PreparedReport report = r.prepare(60);
    ASSERT_EQ(report.pageCount(), 3);

    QTemporaryDir dir;
    // The first page keeps the given name, and later pages get "-N" before the suffix. The
    // returned list follows page order.
    const QStringList files = exportSvg(report, dir.filePath(QStringLiteral("proef.svg")));
    ASSERT_EQ(files, (QStringList{dir.filePath(QStringLiteral("proef.svg")), dir.filePath(QStringLiteral("proef-2.svg")),
                                  dir.filePath(QStringLiteral("proef-3.svg"))}));
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        // Each SVG page is converted to PDF so that pdfinfo and pdftotext can read its size and
        // text.
        const QString pdf = dir.filePath(QStringLiteral("page%1.pdf").arg(page));
        int code = -1;
        run(QStringLiteral("rsvg-convert"), {QStringLiteral("-f"), QStringLiteral("pdf"), QStringLiteral("-o"), pdf,
                                             files.at(page - 1)},
            &code);
        ASSERT_EQ(code, 0);
        // pdfinfo prints the page size in points. Width and height are compared with a 1.5 pt
        // tolerance to allow for rounding during conversion.
        const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                              .match(run(QStringLiteral("pdfinfo"), {pdf}));
        ASSERT_TRUE(size.hasMatch());
        EXPECT_NEAR(size.captured(1).toDouble(), 595.3, 1.5);
        EXPECT_NEAR(size.captured(2).toDouble(), 841.9, 1.5);
        const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        for (int row = 0; row < 60; ++row) {
            const QString name = QStringLiteral("Roos %1").arg(row);
            const QList<PageText>& texts = report.page(page - 1).texts;
            // Only names the prepared page actually holds are looked for. The word boundaries keep
            // "Roos 1" from matching "Roos 10".
            if (std::any_of(texts.begin(), texts.end(), [&](const PageText& t) { return t.text == name; }))
                EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(name)))) << row;
        }
    }
    EXPECT_THROW(exportSvg(report, dir.filePath(QStringLiteral("geen/proef.svg"))), ExportError);
}

TEST(ReportSvgExport, ATextIsCutAtItsBoxAsOnThePage)
{
    for (const char* tool : {"rsvg-convert", "pdftoppm"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " missing";
    }
    // A text far wider than its 20 mm box, left-aligned and right-aligned.
    BandReport r;
    r.detail = {10, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    // The box is 20 wide and starts 40 from the band's left edge. Row 0 aligns the
                    // text left and row 1 aligns it right, so both overflow directions are tested.
                    c.text(QRectF(mm.left() + 40, mm.top(), 20, 6), QStringLiteral("Bloemen & Tulpen Groothandel Noord"),
                           ctx.row == 0 ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignRight | Qt::AlignTop);
                }};
    const PreparedReport report = r.prepare(2);
    QTemporaryDir dir;
    const QString svg = exportSvg(report, dir.filePath(QStringLiteral("knip.svg"))).first();
    const QString svgPng = dir.filePath(QStringLiteral("svg.png"));
    int code = -1;
    // Rendering 2100 pixels wide gives the ten pixels per millimetre that the measurements rely
    // on. The white background keeps transparent areas from being read as ink.
    run(QStringLiteral("rsvg-convert"), {QStringLiteral("-w"), QStringLiteral("2100"), QStringLiteral("-b"), QStringLiteral("white"),
                                         QStringLiteral("-o"), svgPng, svg},
        &code);
    ASSERT_EQ(code, 0);
    const QString pdf = dir.filePath(QStringLiteral("knip.pdf"));
    exportPdf(report, pdf);
    // 254 dpi is ten pixels per millimetre, since an inch is 25.4 mm. -singlefile writes pdf.png
    // with no page suffix.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                     pdf, dir.filePath(QStringLiteral("pdf"))});
    // Ten pixels a millimetre; the box runs from 52.7 to 72.7 mm, rows at 12.7 and 22.7 mm.
    for (const QString& png : {svgPng, dir.filePath(QStringLiteral("pdf.png"))}) {
        SCOPED_TRACE(png.toStdString());
        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        // Counts pixels darker than mid-grey inside a rectangle given in millimetres; each
        // millimetre becomes ten pixel rows or columns.
        const auto ink = [&](double x0, double x1, double y0, double y1) {
            int n = 0;
            for (int y = qRound(y0 * 10); y < qRound(y1 * 10); ++y)
                for (int x = qRound(x0 * 10); x < qRound(x1 * 10); ++x)
                    n += qGray(image.pixel(x, y)) < 128;
            return n;
        };
        for (const double top : {12.7, 22.7}) {
            EXPECT_GT(ink(52.7, 72.7, top, top + 6), 50) << top;
            // Both alignments must be cut at the box on both sides, in the SVG as in the PDF. The
            // small gaps at 52.4 and 73.0 mm leave room for antialiased edges.
            EXPECT_EQ(ink(10, 52.4, top, top + 6), 0) << top;
            EXPECT_EQ(ink(73.0, 200, top, top + 6), 0) << top;
        }
    }
}

} // namespace
