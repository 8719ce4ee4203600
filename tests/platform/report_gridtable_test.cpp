// A grid's table as report pages: captions on every page, group rows, the footer, numbers kept as
// numbers, and the columns where the PDF puts them.

#include "platform/report/reportexport.h"
#include "platform/report/tableprintsettings.h"
#include "platform/ui/gridtablereport.h"

#include "tests/platform/grid_fixture.h"
#include "tests/support/pdfcheck.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::report;
using kv::ui::GridTable;

namespace {

GridTable longTable(int rows)
{
    GridTable t;
    t.captions = {QStringLiteral("Kweker"), QStringLiteral("Stuks"), QStringLiteral("Bedrag")};
    t.widths = {200, 100, 100};
    t.alignments = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
    for (int i = 0; i < rows; ++i) {
        t.rows.push_back({QStringLiteral("Kweker %1").arg(i), QString::number(i * 10),
                          QLocale(QLocale::Dutch).toString(1000.5 + i, 'f', 2)});
        t.groupRows.push_back(false);
    }
    t.footer = {QString(), QStringLiteral("Totaal"), QString()};
    return t;
}

QStringList pageTexts(const PreparedReport& r, int page)
{
    QStringList out;
    for (const PageText& t : r.page(page).texts)
        out << t.text;
    return out;
}

} // namespace

TEST(GridTableReport, CaptionsOnEveryPageFooterAtTheEndAndNumbersStayNumbers)
{
    TablePrintSettings settings;
    settings.title = QStringLiteral("Kwekers");
    const QDateTime at(QDate(2026, 3, 4), QTime(9, 5));
    const PreparedReport r = kv::ui::gridTableReport(longTable(150), settings, at);
    ASSERT_GE(r.pageCount(), 2);
    int rows = 0;
    for (int p = 0; p < r.pageCount(); ++p) {
        const QStringList texts = pageTexts(r, p);
        EXPECT_TRUE(texts.contains(QStringLiteral("Kweker"))) << p;
        EXPECT_EQ(texts.contains(QStringLiteral("Kwekers")), p == 0) << p;
        EXPECT_TRUE(texts.contains(QStringLiteral("Pagina %1").arg(p + 1))) << p;
        EXPECT_TRUE(texts.contains(QStringLiteral("Afgedrukt op: 04-03-2026 09:05"))) << p;
        EXPECT_EQ(texts.contains(QStringLiteral("Totaal")), p == r.pageCount() - 1) << p;
        for (const PageCell& c : r.page(p).cells) {
            if (c.column == 2) {
                EXPECT_EQ(c.value.typeId(), QMetaType::Double);
                EXPECT_DOUBLE_EQ(c.value.toDouble(), 1000.5 + c.row);
                ++rows;
            } else if (c.column == 0) {
                EXPECT_EQ(c.value.typeId(), QMetaType::QString);
            }
        }
    }
    EXPECT_EQ(rows, 150);

    // Not fitted: columns keep their screen widths and those beyond the paper are left out.
    TablePrintSettings wide;
    wide.fitToWidth = false;
    wide.printDate = false;
    GridTable t = longTable(3);
    t.widths = {500, 400, 400};
    const PreparedReport narrow = kv::ui::gridTableReport(t, wide);
    EXPECT_TRUE(pageTexts(narrow, 0).contains(QStringLiteral("Stuks")));
    EXPECT_FALSE(pageTexts(narrow, 0).contains(QStringLiteral("Bedrag")));
    EXPECT_FALSE(pageTexts(narrow, 0).contains(QStringLiteral("Pagina 1")));
}

TEST(GridTableReport, AGroupedGridPrintsItsGroupRowsAndSummaries)
{
    kv::ui::DataGrid grid;
    auto model = kv::test::makeNotesModel();
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(model.get());
    grid.setFooterVisible(true);
    grid.groupBy(QStringLiteral("AUCTION"));
    grid.expandAll();
    const GridTable table = grid.table();
    const PreparedReport r = kv::ui::gridTableReport(table, TablePrintSettings());
    ASSERT_EQ(r.pageCount(), 1);
    const QStringList texts = pageTexts(r, 0);
    for (size_t i = 0; i < table.rows.size(); ++i) {
        EXPECT_TRUE(texts.contains(table.rows[i].value(0))) << i;
    }
    for (const QString& f : table.footer) {
        if (!f.isEmpty()) {
            EXPECT_TRUE(texts.contains(f)) << f.toStdString();
        }
    }
}

TEST(GridTableReport, ColumnsStandWhereThePdfPutsThem)
{
    TablePrintSettings settings;
    settings.orientation = QPageLayout::Landscape;
    const PreparedReport r = kv::ui::gridTableReport(longTable(5), settings);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
    exportPdf(r, pdf);
    EXPECT_NEAR(kv::test::pdfPageSize(pdf).width(), 842, 1) << "landscape";
    const QList<kv::test::PdfWord> words = kv::test::pdfWords(pdf);
    for (const PageText& t : r.page(0).texts) {
        const QString word = t.text.split(QLatin1Char(' ')).first();
        EXPECT_TRUE(kv::test::wordAt(words, word, t.mm.left(), t.mm.top(), 0.5)) << t.text.toStdString();
    }
}

TEST(GridTableReport, SettingsRoundTripAndRefuseValuesOutOfRange)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    TablePrintSettings s;
    s.title = QStringLiteral("Brieven = \"alle\"; [x]");
    s.orientation = QPageLayout::Landscape;
    s.marginMm = 8;
    s.fontPoints = 11;
    s.fitToWidth = false;
    ASSERT_TRUE(s.save(file));
    TablePrintSettings back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back, s);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[TablePrint]\nMarginMm=-5\nFontPoints=900\n");
    f.close();
    TablePrintSettings bad;
    ASSERT_TRUE(bad.load(file));
    EXPECT_EQ(bad.marginMm, TablePrintSettings().marginMm);
    EXPECT_EQ(bad.fontPoints, TablePrintSettings().fontPoints);
    EXPECT_FALSE(bad.load(dir.filePath(QStringLiteral("missing.ini"))));
}
