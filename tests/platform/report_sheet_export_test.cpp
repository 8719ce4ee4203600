// The report as a spreadsheet, read back by xlsx2csv: one row per line, typed cells keep their type.
#include "platform/report/bandreport.h"
#include "platform/report/qrpfile.h"
#include "platform/report/reportexport.h"

#include <QDate>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::report;

namespace {

// Starts the program, waits up to 60 seconds and returns its standard output decoded as UTF-8.
// Exit status and errors are dropped.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A title, a column header and 60 rows over three pages: name, amount (number) and date (date).
PreparedReport threePages()
{
    BandReport r;
    r.reportTitle = QStringLiteral("Verkopen");
    r.title = {12, [](PageCanvas& c, const QRectF& mm, const BandContext&) { c.text(mm, QStringLiteral("Verkopen")); }};
    r.columnHeader = {8, [](PageCanvas& c, const QRectF& mm, const BandContext&) {
                          c.text(QRectF(mm.left(), mm.top(), 50, 6), QStringLiteral("Naam"));
                          c.text(QRectF(mm.left() + 60, mm.top(), 40, 6), QStringLiteral("Bedrag"), Qt::AlignRight);
                          c.text(QRectF(mm.left() + 110, mm.top(), 30, 6), QStringLiteral("Datum"));
                      }};
    r.detail = {10, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    const QString name = QStringLiteral("Roos %1").arg(ctx.row);
                    // After the box and the shown text, cell takes the row, a column index and a
                    // raw value. The checks below find the raw value in the sheet, never the
                    // formatted text.
                    c.cell(QRectF(mm.left(), mm.top(), 50, 6), name, ctx.row, 0, name);
                    // Row 1 gives 1000.25, which the Dutch locale shows as "1.000,25". Finding
                    // "1000.25" in the sheet therefore proves that the number was stored. Row 59
                    // gives 59014.75.
                    const double amount = ctx.row * 1000.25;
                    c.cell(QRectF(mm.left() + 60, mm.top(), 40, 6), QLocale(QLocale::Dutch).toString(amount, 'f', 2),
                           ctx.row, 1, amount, Qt::AlignRight);
                    // The start day plus ctx.row days, shown on the page as dd-MM-yyyy. xlsx2csv's
                    // -f option rewrites date cells as year-month-day, so a match in that form
                    // proves the cell is a date.
                    const QDate day = QDate(2026, 3, 1).addDays(ctx.row);
                    c.cell(QRectF(mm.left() + 110, mm.top(), 30, 6), day.toString(QStringLiteral("dd-MM-yyyy")), ctx.row,
                           2, day);
                }};
    return r.prepare(60);
}

TEST(ReportSheetExport, NumbersAndDatesStayTypedInTheSheet)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xlsx2csv")).isEmpty())
        GTEST_SKIP() << "xlsx2csv missing";
    QTemporaryDir dir;
    const PreparedReport report = threePages();
    ASSERT_EQ(report.pageCount(), 3);
    // Straight from the pages and from a saved .QRP alike.
    saveQrp(report, dir.filePath(QStringLiteral("r.qrp")));
    // Both sources are exported to the same r.xlsx, so the second pass overwrites the first. Each
    // pass is checked on its own file.
    for (const PreparedReport& source : {report, loadQrp(dir.filePath(QStringLiteral("r.qrp")))}) {
        const QString file = dir.filePath(QStringLiteral("r.xlsx"));
        exportXlsx(source, file);
        // Typed numbers come back unformatted; "Roos" and the header stay text.
        const QStringList rows =
            run(QStringLiteral("xlsx2csv"), {QStringLiteral("-f"), QStringLiteral("%Y-%m-%d"), file})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Title, header and 60 data rows make 62 rows at least. The header repeated on the later
        // pages adds more.
        ASSERT_GE(rows.size(), 62);
        EXPECT_EQ(rows.at(0).trimmed(), QStringLiteral("Verkopen,,")); // xlsx2csv pads to the widest row
        EXPECT_EQ(rows.at(1).trimmed(), QStringLiteral("Naam,Bedrag,Datum"));
        // Row 0 has amount 0, which comes back as a plain 0.
        EXPECT_EQ(rows.at(2).trimmed(), QStringLiteral("Roos 0,0,2026-03-01"));
        EXPECT_EQ(rows.at(3).trimmed(), QStringLiteral("Roos 1,1000.25,2026-03-02"));
        EXPECT_TRUE(rows.contains(QStringLiteral("Roos 59,59014.75,2026-04-29"))) << rows.join(u'|').toStdString();
        // The header of each later page is a row again; every data row is there once.
        EXPECT_EQ(rows.count(QStringLiteral("Naam,Bedrag,Datum")), 3);
        EXPECT_EQ(rows.filter(QStringLiteral("Roos ")).size(), 60);
    }

    // A folder that does not exist is an error, not a silent success.
    EXPECT_THROW(exportXlsx(report, dir.filePath(QStringLiteral("geen/r.xlsx"))), ExportError);
}

TEST(ReportSheetExport, EmptyCellsKeepTheTableColumns)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xlsx2csv")).isEmpty())
        GTEST_SKIP() << "xlsx2csv missing";
    BandReport r;
    r.columnHeader = {8, [](PageCanvas& c, const QRectF& mm, const BandContext&) {
                          c.text(QRectF(mm.left(), mm.top(), 50, 6), QStringLiteral("Naam"));
                          c.text(QRectF(mm.left() + 60, mm.top(), 40, 6), QStringLiteral("Bedrag"), Qt::AlignRight);
                          c.text(QRectF(mm.left() + 110, mm.top(), 30, 6), QStringLiteral("Datum"));
                      }};
    // Row 1 has no amount, row 2 no name; the page footer stands under the date column.
    r.detail = {10, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    // Row 2 gets an empty name, and row 1 a null amount with empty shown text.
                    // This tests that blank cells still take up their column.
                    const QString name = ctx.row == 2 ? QString() : QStringLiteral("Roos %1").arg(ctx.row);
                    c.cell(QRectF(mm.left(), mm.top(), 50, 6), name, ctx.row, 0, name);
                    const QVariant amount = ctx.row == 1 ? QVariant() : QVariant(ctx.row * 10.5);
                    c.cell(QRectF(mm.left() + 60, mm.top(), 40, 6),
                           amount.isNull() ? QString() : QLocale(QLocale::Dutch).toString(amount.toDouble(), 'f', 2),
                           ctx.row, 1, amount, Qt::AlignRight);
                    const QDate day = QDate(2026, 3, 1).addDays(ctx.row);
                    c.cell(QRectF(mm.left() + 110, mm.top(), 30, 6), day.toString(QStringLiteral("dd-MM-yyyy")), ctx.row,
                           2, day);
                }};
    r.pageFooter = {8, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                        // The footer box starts at the date column's offset, so the export puts it
                        // in the third column.
                        c.text(QRectF(mm.left() + 110, mm.top(), 30, 6), QStringLiteral("Blad %1").arg(ctx.page));
                    }};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.xlsx"));
    // Three rows fit on one page. The expected sheet is the header, three data rows and one
    // footer, five rows in all.
    exportXlsx(r.prepare(3), file);
    const QStringList rows = run(QStringLiteral("xlsx2csv"), {QStringLiteral("-f"), QStringLiteral("%Y-%m-%d"), file})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 5) << rows.join(u'|').toStdString();
    EXPECT_EQ(rows.at(0).trimmed(), QStringLiteral("Naam,Bedrag,Datum"));
    EXPECT_EQ(rows.at(1).trimmed(), QStringLiteral("Roos 0,0,2026-03-01"));
    // The empty amount leaves ",," so the date stays in the third column.
    EXPECT_EQ(rows.at(2).trimmed(), QStringLiteral("Roos 1,,2026-03-02"));
    // Row 2 has no name but an amount of 2 times 10.5, which is 21.
    EXPECT_EQ(rows.at(3).trimmed(), QStringLiteral(",21,2026-03-03"));
    EXPECT_EQ(rows.at(4).trimmed(), QStringLiteral(",,Blad 1"));
}

} // namespace
