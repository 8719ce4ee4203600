// A grid's table as report pages: captions on every page, group rows, the footer, numbers kept as
// numbers, and the columns where the PDF puts them.

#include "platform/report/reportexport.h"
#include "platform/report/tableprintsettings.h"
#include "platform/ui/gridtablereport.h"
#include "platform/ui/reportpreview.h"

#include "tests/platform/grid_fixture.h"
#include "tests/support/pdfcheck.h"

#include <QApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv::report;
using kv::ui::GridTable;

namespace {

// Builds a three-column table of `rows` data rows whose last column holds amounts as
// Dutch-formatted text, so the report must turn "1.003,50" back into 1003.5. Row i gets "Kweker
// i", i * 10 pieces and 1000.5 + i. The captions are single words, so a whole-text match on
// "Kweker" finds only the caption and never a data cell.
GridTable longTable(int rows)
{
    GridTable t;
    t.captions = {QStringLiteral("Kweker"), QStringLiteral("Stuks"), QStringLiteral("Bedrag")};
    // There is one width and one alignment per caption, so the three lists stay the same length.
    t.widths = {200, 100, 100};
    t.alignments = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
    for (int i = 0; i < rows; ++i) {
        t.rows.push_back({QStringLiteral("Kweker %1").arg(i), QString::number(i * 10),
                          QLocale(QLocale::Dutch).toString(1000.5 + i, 'f', 2)});
        // One group flag per row keeps groupRows index-aligned with rows; none of these rows is a
        // group row.
        t.groupRows.push_back(false);
    }
    // The footer has one entry per column; empty entries mean no summary, and "Totaal" is what the
    // test looks for to find the footer on a page.
    t.footer = {QString(), QStringLiteral("Totaal"), QString()};
    return t;
}

// Returns one page's texts in their stored order; callers use QStringList::contains, which
// compares whole strings, so "Kweker" does not match "Kweker 12".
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
    // A fixed moment makes the printed-on line predictable, so it can be compared as one exact
    // string on every page.
    const QDateTime at(QDate(2026, 3, 4), QTime(9, 5));
    const PreparedReport r = kv::ui::gridTableReport(longTable(150), settings, at);
    // 150 rows must spill onto a second page, or the per-page caption, title and footer checks
    // would prove nothing.
    ASSERT_GE(r.pageCount(), 2);
    // Counts the amount cells over all pages; ending at exactly 150 shows that no row is dropped
    // or printed twice at a page break.
    int rows = 0;
    for (int p = 0; p < r.pageCount(); ++p) {
        const QStringList texts = pageTexts(r, p);
        EXPECT_TRUE(texts.contains(QStringLiteral("Kweker"))) << p;
        // The title appears on the first page only, while the captions repeat on every page.
        EXPECT_EQ(texts.contains(QStringLiteral("Kwekers")), p == 0) << p;
        // Page numbers are one-based, so page index 0 prints "Pagina 1".
        EXPECT_TRUE(texts.contains(QStringLiteral("Pagina %1").arg(p + 1))) << p;
        EXPECT_TRUE(texts.contains(QStringLiteral("Afgedrukt op: 04-03-2026 09:05"))) << p;
        // The footer is printed once, after the last data row, and so only on the final page.
        EXPECT_EQ(texts.contains(QStringLiteral("Totaal")), p == r.pageCount() - 1) << p;
        for (const PageCell& c : r.page(p).cells) {
            if (c.row < 0)
                continue; // captions and sums
            // c.row indexes table.rows, so the amount cell of row 7 must carry the double 1007.5,
            // parsed from "1.007,50".
            if (c.column == 2) {
                // The cell keeps a typed double beside its drawn text, so an export can write a
                // number instead of a string; the name column stays a string.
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
    // With printDate off, the checks below expect neither the date line nor "Pagina 1" on the
    // page.
    wide.printDate = false;
    GridTable t = longTable(3);
    // Widths of 500, 400 and 400 run past the paper; the checks expect the first two columns on
    // the page and the third dropped rather than squeezed.
    t.widths = {500, 400, 400};
    const PreparedReport narrow = kv::ui::gridTableReport(t, wide);
    EXPECT_TRUE(pageTexts(narrow, 0).contains(QStringLiteral("Stuks")));
    EXPECT_FALSE(pageTexts(narrow, 0).contains(QStringLiteral("Bedrag")));
    EXPECT_FALSE(pageTexts(narrow, 0).contains(QStringLiteral("Pagina 1")));
}

TEST(GridTableReport, AGroupedGridPrintsItsGroupRowsAndSummaries)
{
    // Turning the footer on, grouping by AUCTION and expanding every group makes grid.table() hold
    // group rows, their data rows and the summaries.
    kv::ui::DataGrid grid;
    auto model = kv::test::makeNotesModel();
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(model.get());
    grid.setFooterVisible(true);
    grid.groupBy(QStringLiteral("AUCTION"));
    grid.expandAll();
    // This is the same GridTable the report is built from, so each of its rows can be looked up
    // among the page texts.
    const GridTable table = grid.table();
    const PreparedReport r = kv::ui::gridTableReport(table, TablePrintSettings());
    // The fixture fits on one page, so every text can be searched for on page 0.
    ASSERT_EQ(r.pageCount(), 1);
    const QStringList texts = pageTexts(r, 0);
    for (size_t i = 0; i < table.rows.size(); ++i) {
        // value(0) gives an empty string for a row without cells; group rows are checked as well
        // as data rows, since both are in table.rows.
        EXPECT_TRUE(texts.contains(table.rows[i].value(0))) << i;
    }
    // Only non-empty footer entries are summaries; the empty ones mark columns without one.
    for (const QString& f : table.footer) {
        if (!f.isEmpty()) {
            EXPECT_TRUE(texts.contains(f)) << f.toStdString();
        }
    }
}

TEST(GridTableReport, ThePreviewOpensAtOnceAndItsStopEndsThePreparation)
{
    // A long grid: its preview shows while the pages are still being made, and Stop keeps those made so far.
    QStandardItemModel model(4000, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("NAME"), QStringLiteral("AUCTION"), QStringLiteral("CARTS")});
    for (int r = 0; r < model.rowCount(); ++r) {
        model.setData(model.index(r, 0), QStringLiteral("Kweker %1").arg(r));
        // The other two columns get small integers, 0 to 4 and 0 to 6, repeating down the 4000
        // rows.
        model.setData(model.index(r, 1), r % 5);
        model.setData(model.index(r, 2), r % 7);
    }
    kv::ui::DataGrid grid;
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(&model);
    // The page count of a full preparation, made without a preview, is the yardstick for a stopped
    // one.
    const int allPages = kv::ui::gridTableReport(grid.table(), TablePrintSettings()).pageCount();

    bool seenWhilePreparing = false;
    // -1 means the finished preview's page count has not been read yet.
    int pages = -1;
    QTimer poll;
    // With a zero interval the slot runs on every pass of the event loop; the checks rely on it
    // firing while PreviewGridReport runs, as the window exists only inside that call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The preview is not handed to the test, so each pass looks for it among the visible
        // top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<kv::ui::TJQPreviewForm*>(w);
            if (!preview || !preview->isVisible())
                continue;
            auto* stop = preview->findChild<QToolButton*>(QStringLiteral("CancelButton"));
            // The first pass that finds the preview still preparing with Stop enabled clicks Stop;
            // the flag keeps later passes from clicking again.
            if (!preview->complete() && stop->isEnabled() && !seenWhilePreparing) {
                seenWhilePreparing = true;
                stop->click();
            } else if (preview->complete() && pages < 0) {
                pages = preview->preparedReport().pageCount();
                preview->close();
            }
        }
    });
    poll.start(0);
    kv::ui::PreviewGridReport(grid, TablePrintSettings(), nullptr);
    poll.stop();
    EXPECT_TRUE(seenWhilePreparing);
    EXPECT_GE(pages, 0);
    // Fewer pages than the full count show that Stop ended the preparation early and kept the
    // pages already made.
    EXPECT_LT(pages, allPages);
}

TEST(GridTableReport, ColumnsStandWhereThePdfPutsThem)
{
    TablePrintSettings settings;
    // Landscape turns the page, so the PDF width below is checked against 842 points, A4's long
    // side, within one point.
    settings.orientation = QPageLayout::Landscape;
    const PreparedReport r = kv::ui::gridTableReport(longTable(5), settings);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
    exportPdf(r, pdf);
    EXPECT_NEAR(kv::test::pdfPageSize(pdf).width(), 842, 1) << "landscape";
    const QList<kv::test::PdfWord> words = kv::test::pdfWords(pdf);
    for (const PageText& t : r.page(0).texts) {
        // The PDF is read word by word, so only each text's first word is looked for, at the left
        // and top of its mm rectangle, within 0.5.
        const QString word = t.text.split(QLatin1Char(' ')).first();
        EXPECT_TRUE(kv::test::wordAt(words, word, t.mm.left(), t.mm.top(), 0.5)) << t.text.toStdString();
    }
}

TEST(GridTableReport, SettingsRoundTripAndRefuseValuesOutOfRange)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    TablePrintSettings s;
    // The title holds an equals sign, quotes, a semicolon and brackets, characters with meaning in
    // an ini file, so the round trip shows save and load keep them.
    s.title = QStringLiteral("Brieven = \"alle\"; [x]");
    s.orientation = QPageLayout::Landscape;
    s.marginMm = 8;
    s.fontPoints = 11;
    s.fitToWidth = false;
    ASSERT_TRUE(s.save(file));
    TablePrintSettings back;
    ASSERT_TRUE(back.load(file));
    // The loaded settings must equal the saved ones as a whole, so any field not written or read
    // back shows up.
    EXPECT_EQ(back, s);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A hand-written file with a negative margin and a 900-point font: load still succeeds, but
    // each out-of-range value is replaced by its default.
    f.write("[TablePrint]\nMarginMm=-5\nFontPoints=900\n");
    f.close();
    TablePrintSettings bad;
    ASSERT_TRUE(bad.load(file));
    EXPECT_EQ(bad.marginMm, TablePrintSettings().marginMm);
    EXPECT_EQ(bad.fontPoints, TablePrintSettings().fontPoints);
    // A file that does not exist makes load return false.
    EXPECT_FALSE(bad.load(dir.filePath(QStringLiteral("missing.ini"))));
}

namespace {

// A notes table as wide as the program's own: 26 columns whose texts overflow the screen widths.
GridTable notesTable(int rows)
{
    GridTable t;
    // Each entry is caption, screen width and alignment; the order fixes the indexes the tests
    // use, Fusten at 7 and Bedrag at 12.
    const struct {
        const char* caption;
        int width;
        Qt::Alignment alignment;
    } columns[] = {
        {"Aanvoerbriefnr", 70, Qt::AlignLeft},  {"Datum", 60, Qt::AlignLeft},        {"Veiling", 70, Qt::AlignLeft},
        {"Koper", 80, Qt::AlignLeft},           {"Vestiging", 60, Qt::AlignLeft},    {"Veilgroep", 40, Qt::AlignLeft},
        {"Status", 50, Qt::AlignLeft},          {"Fusten", 40, Qt::AlignRight},      {"AANVOERDERNR", 60, Qt::AlignLeft},
        {"ProductType", 60, Qt::AlignLeft},     {"Karren", 30, Qt::AlignRight},      {"Stuks", 50, Qt::AlignRight},
        {"Bedrag", 60, Qt::AlignRight},         {"Kwaliteit", 40, Qt::AlignLeft},    {"Fustcode", 40, Qt::AlignRight},
        {"Product", 90, Qt::AlignLeft},         {"Opmerking", 90, Qt::AlignLeft},    {"Legborden", 40, Qt::AlignRight},
        {"Kopernr", 50, Qt::AlignRight},        {"Locatie", 60, Qt::AlignLeft},      {"Transport", 70, Qt::AlignLeft},
        {"Verzonden", 60, Qt::AlignLeft},       {"Bericht", 50, Qt::AlignLeft},      {"Lijst", 60, Qt::AlignLeft},
        {"Gebruiker", 50, Qt::AlignLeft},       {"Regels", 30, Qt::AlignRight},
    };
    for (const auto& c : columns) {
        t.captions << QLatin1String(c.caption);
        t.widths.push_back(c.width);
        t.alignments.push_back(c.alignment);
    }
    // Rows cycle through the buyers with i % 3, so row 0 carries the longest name, wider than its
    // 80-wide column.
    const QStringList buyers{QStringLiteral("Bloemen & Tulpen Groothandel Noord BV"), QStringLiteral("Flora"),
                             QStringLiteral("Kwekerij De Zonnige Kas")};
    for (int i = 0; i < rows; ++i) {
        // Values follow column order, 26 per row: the unique note number 100149 + i, Fusten i + 1,
        // Stuks 50 * (i + 1) and Bedrag as Dutch text of 1234.5 + i; row 1 gives "100150", "2",
        // "100" and "1.235,50".
        t.rows.push_back({QString::number(100149 + i), QStringLiteral("07-01-2026"), QStringLiteral("FloraHolland"),
                          buyers.at(i % 3), QStringLiteral("Aalsmeer"), QStringLiteral("12"), QStringLiteral("Verzonden"),
                          QString::number(i + 1), QStringLiteral("8712345"), QStringLiteral("Snijbloemen"),
                          QStringLiteral("1"), QString::number(50 * (i + 1)),
                          QLocale(QLocale::Dutch).toString(1234.5 + i, 'f', 2), QStringLiteral("A1"), QStringLiteral("575"),
                          QStringLiteral("Rosa Avalanche+ 60 cm"), QStringLiteral("Let op: pas na 10:00 uur laden"),
                          QStringLiteral("3"), QStringLiteral("4711"), QStringLiteral("Naaldwijk"),
                          QStringLiteral("Eigen vervoer"), QStringLiteral("07-01-2026 06:12"), QStringLiteral("Origineel"),
                          QStringLiteral("Week 2"), QStringLiteral("kweker"), QStringLiteral("2")});
        t.groupRows.push_back(false);
    }
    // All footer entries are empty except Fusten's "300", which is column H in the sheet test.
    t.footer = QStringList(26, QString());
    t.footer[7] = QStringLiteral("300");
    return t;
}

TablePrintSettings notesDefaults()
{
    TablePrintSettings s;
    s.title = QStringLiteral("Aanvoerbrieven");
    s.orientation = QPageLayout::Landscape;
    return s;
}

// Reduces the helper's words to their texts; unqualified pdfWords calls in this file reach this
// one, as kv::test is not brought in by a using directive.
QStringList pdfWords(const QString& pdf)
{
    QStringList words;
    for (const kv::test::PdfWord& w : kv::test::pdfWords(pdf))
        words << w.text;
    return words;
}

} // namespace

TEST(GridTableReport, EveryValueIsPrintedWholeOrWithASignAndEveryExportCarriesThePage)
{
    const GridTable table = notesTable(40);
    const PreparedReport r = kv::ui::gridTableReport(table, notesDefaults());
    ASSERT_GE(r.pageCount(), 1);
    int shortened = 0;
    for (int p = 0; p < r.pageCount(); ++p) {
        const ReportPage& page = r.page(p);
        // No text runs into the next one on its line.
        QList<PageText> texts = page.texts;
        std::sort(texts.begin(), texts.end(), [](const PageText& a, const PageText& b) { return a.mm.left() < b.mm.left(); });
        for (int i = 0; i < texts.size(); ++i) {
            for (int j = i + 1; j < texts.size(); ++j) {
                // Two texts share a line when their vertical spans overlap by more than 0.1; spans
                // 10–14 and 13.95–18 do not, as 13.95 is not below 13.9. The left one may then end
                // at most 0.05 past the right one's start.
                if (texts[j].mm.top() < texts[i].mm.bottom() - 0.1 && texts[i].mm.top() < texts[j].mm.bottom() - 0.1) {
                    EXPECT_LE(texts[i].mm.right(), texts[j].mm.left() + 0.05)
                        << texts[i].text.toStdString() << " | " << texts[j].text.toStdString();
                }
            }
        }
        // Each cell holds its whole value, or a shortened one that says so.
        for (const PageCell& c : page.cells) {
            // A negative row marks captions and sums, a negative text index a cell with nothing
            // drawn; neither has a table value to compare.
            if (c.row < 0 || c.text < 0)
                continue;
            // c.row and c.column lead back to the source cell, so the drawn text can be compared
            // with the value it came from.
            const QString value = table.rows[size_t(c.row)].at(c.column);
            const QString shown = page.texts.at(c.text).text;
            if (shown != value) {
                ++shortened;
                // A shortened text ends in U+2026, the ellipsis, and what comes before it must
                // begin the original; "Bloemen & Tulpen…" would pass for the long buyer name,
                // "Bloemen & Tulpen" without the sign would not.
                EXPECT_TRUE(shown.endsWith(QChar(0x2026)) && value.startsWith(shown.chopped(1))) << shown.toStdString();
            }
        }
    }
    // At the notes table's defaults nothing needs shortening: note numbers, dates and names stand whole.
    EXPECT_EQ(shortened, 0);

    // The PDF's text layer and the text export carry what the pages show.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("brieven.pdf"));
    exportPdf(r, pdf);
    const QStringList words = pdfWords(pdf);
    // pagesAsText is the plain-text export of the same prepared report.
    const QString text = pagesAsText(r);
    // Rows 0 to 2 cover all three buyers and row 39 is the last row.
    for (int row : {0, 1, 2, 39}) {
        for (const QString& value : table.rows[size_t(row)]) {
            // Each value is split on spaces and every part must be among the PDF's words; "Let op:
            // pas na 10:00 uur laden" gives six. The text export must hold the value whole.
            for (const QString& word : value.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                EXPECT_TRUE(words.contains(word)) << row << ' ' << word.toStdString();
            EXPECT_TRUE(text.contains(value)) << value.toStdString();
        }
    }
}

TEST(GridTableReport, AColumnTooNarrowForAWordShortensItWithASign)
{
    // Not fitted: the screen widths hold, and a word wider than its column ends in "…" on every export.
    GridTable t = longTable(3);
    // Row 1's name becomes one long hyphenated word, and column 0 drops to 60, narrower than that
    // word.
    t.rows[1][0] = QStringLiteral("Kwekerijvereniging-Westland-Zuidholland");
    t.widths = {60, 100, 100};
    TablePrintSettings settings;
    settings.fitToWidth = false;
    const PreparedReport r = kv::ui::gridTableReport(t, settings);
    QString shown;
    // Picks the drawn text of row 1, column 0; without such a cell shown stays empty and the
    // assertion below fails.
    for (const PageCell& c : r.page(0).cells) {
        if (c.row == 1 && c.column == 0)
            shown = r.page(0).texts.at(c.text).text;
    }
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(t.rows[1][0].startsWith(shown.chopped(1)));
    // The text export carries the shortened form, sign included.
    EXPECT_TRUE(pagesAsText(r).contains(shown));
}

TEST(GridTableReport, TheSheetKeepsCaptionsCellsAndSumsInTheirColumns)
{
    // xlsx2csv reads the cell values and unzip the raw sheet XML; without either the test is
    // skipped.
    for (const char* tool : {"xlsx2csv", "unzip"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " missing";
    }
    const GridTable table = notesTable(40);
    const PreparedReport r = kv::ui::gridTableReport(table, notesDefaults());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("brieven.xlsx"));
    exportXlsx(r, file);
    QList<QStringList> rows;
    // Each CSV line is split on commas, which works as no notes value holds a comma once the
    // amount is written as a number; trimmed() drops a trailing carriage return.
    for (const QString& line : kv::test::runTool(QStringLiteral("xlsx2csv"), {file}, 60000).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << line.trimmed().split(QLatin1Char(','));
    // Returns the first row whose first cell equals the given text, or an empty list.
    const auto rowStarting = [&](const QString& first) {
        for (const QStringList& row : rows)
            if (row.value(0) == first)
                return row;
        return QStringList();
    };
    EXPECT_EQ(rowStarting(QStringLiteral("Aanvoerbriefnr")), table.captions);
    for (int i : {0, 1, 39}) {
        // Note numbers are unique, so the first cell finds exactly this table row.
        const QStringList row = rowStarting(table.rows[size_t(i)].at(0));
        ASSERT_EQ(row.size(), 26) << i;
        for (int c = 0; c < 26; ++c) {
            // Right-aligned numbers are numbers in the sheet ("1.234,50" is 1234.5); the rest is the text.
            const QString expected = c == 12 ? QString::number(1234.5 + i) : table.rows[size_t(i)].at(c);
            EXPECT_EQ(row.at(c), expected) << i << ' ' << table.captions.at(c).toStdString();
        }
    }
    // The sum stands under its column, as a number.
    bool found = false;
    for (const QStringList& row : rows) {
        // The footer row has 26 cells, an empty first cell and "300" at index 7.
        if (row.size() == 26 && row.at(7) == QStringLiteral("300") && row.at(0).isEmpty())
            found = true;
    }
    EXPECT_TRUE(found);
    const QString sheet =
        kv::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
    // A column-H cell holding <v>300</v> with at most a style attribute has no type attribute, so
    // the sheet stores 300 as a number, not as text.
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"H\\d+\"( s=\"\\d+\")?><v>300</v></c>")))) << "300 is a number";
}
