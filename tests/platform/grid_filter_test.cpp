/*
 * Exercises the grid's column filters: the values a filter offers, their order and case handling,
 * how filters on several columns combine with groups and the footer, and that the header's context
 * menu builds the value list only when its Filter submenu opens. It also checks a custom footer
 * summary that divides one column's sum by another's at every group level, and that best fit
 * widens columns to their contents. Most tests use the five-note grid of NotesGridTest; the others
 * build a QStandardItemModel of their own.
 */
#include "tests/platform/grid_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QTimer>

using namespace kv::ui;
using kv::test::latin1List;
using kv::test::shownRows;

namespace {

using GridFilterTest = kv::test::NotesGridTest;

} // namespace

TEST_F(GridFilterTest, FiltersRowsByChosenValuesWithOrWithoutCase)
{
    const QString name = QStringLiteral("NAME");
    const QString carts = QStringLiteral("CARTS");
    // Without case, the two spellings of rozen give one value, the one met first in the source
    // (Rozen), and the list is alphabetical.
    EXPECT_EQ(grid.filterValues(name), latin1List({"Asters", "Lelies", "Rozen", "tulpen"}));

    // Matching ignores case here, so ROZEN picks both Rozen and rozen; their CARTS add up to 3 + 4
    // = 7.
    grid.setColumnFilter(name, latin1List({"ROZEN"}));
    EXPECT_EQ(shownRows(grid), latin1List({"Rozen", "rozen"}));
    EXPECT_EQ(grid.footerText(name), QStringLiteral("2 aanvoerbrieven"));
    EXPECT_EQ(grid.footerValue(carts).toLongLong(), 7);

    grid.setFilterCaseSensitive(true);
    // With case on, the filter's ROZEN matches neither spelling, and the value list shows Rozen
    // and rozen apart.
    EXPECT_TRUE(shownRows(grid).isEmpty());
    EXPECT_EQ(grid.filterValues(name), latin1List({"Asters", "Lelies", "Rozen", "rozen", "tulpen"}));
    grid.setColumnFilter(name, latin1List({"rozen", "Lelies"}));
    EXPECT_EQ(shownRows(grid).size(), 2);

    // Filters of several columns all apply, also under groups; lifting them shows every row again.
    grid.setFilterCaseSensitive(false);
    // This combines with the NAME filter still set to rozen and Lelies, now matched without case.
    // Rozen and Lelies are in auction 1 while rozen is in auction 3 and drops out, so CARTS is 3 +
    // 5 = 8.
    grid.setColumnFilter(QStringLiteral("AUCTION"), latin1List({"1"}));
    grid.groupBy(QStringLiteral("AUCTION"));
    EXPECT_EQ(shownRows(grid), latin1List({"[2]", "Rozen", "Lelies"}));
    EXPECT_EQ(grid.footerValue(carts).toLongLong(), 8);
    grid.clearFilters();
    EXPECT_EQ(grid.footerText(name), QStringLiteral("5 aanvoerbrieven"));
    EXPECT_EQ(grid.columnFilter(name), QStringList());
}

// A source that counts the values read from it.
class CountingModel : public QIdentityProxyModel
{
public:
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::EditRole || role == Qt::DisplayRole)
            ++reads;
        return QIdentityProxyModel::data(index, role);
    }
    // It is mutable because data() is const; the test sets it back to 0 before the step it
    // measures.
    mutable int reads = 0;
};

// Sale dates of more days than the filter menu shows (300), each day twice.
std::unique_ptr<QStandardItemModel> saleDates(int days)
{
    auto dates = std::make_unique<QStandardItemModel>(0, 2);
    dates->setHorizontalHeaderLabels({QStringLiteral("SELLDATE"), QStringLiteral("NAME")});
    const QDate first(2025, 1, 6);
    for (int copy = 0; copy < 2; ++copy)
        for (int d = 0; d < days; ++d) {
            QList<QStandardItem*> items{new QStandardItem, new QStandardItem};
            // Taking 7 times d modulo days puts the dates out of order. For days 3 the offsets are
            // 0, 1 and 2. For 400, since 7 shares no factor with 400, each offset from 0 to 399
            // occurs once, so every date appears twice over the two copies.
            items[0]->setData(first.addDays((d * 7) % days), Qt::EditRole);
            items[1]->setData(QStringLiteral("Partij %1").arg(d), Qt::EditRole);
            dates->appendRow(items);
        }
    return dates;
}

std::vector<GridColumn> saleDateColumns()
{
    GridColumn date;
    date.field = QStringLiteral("SELLDATE");
    date.format = [](const QVariant& v) { return v.toDate().toString(QStringLiteral("dd-MM-yyyy")); };
    GridColumn name;
    name.field = QStringLiteral("NAME");
    return {date, name};
}

TEST_F(GridFilterTest, FilterListOfDatesRunsNewestFirst)
{
    // Three days, each twice; the filter list holds each date once.
    auto dates = saleDates(3);
    DataGrid g;
    g.setColumns(saleDateColumns());
    g.setSourceModel(dates.get());
    const QStringList newestFirst = latin1List({"08-01-2025", "07-01-2025", "06-01-2025"});
    EXPECT_EQ(g.filterValues(QStringLiteral("SELLDATE")), newestFirst);
    // Reversed by its column as well (as the analysis' sale date is): still newest first.
    std::vector<GridColumn> columns = saleDateColumns();
    columns[0].filterListReversed = true;
    g.setColumns(columns);
    EXPECT_EQ(g.filterValues(QStringLiteral("SELLDATE")), newestFirst);
    // Other values keep their order unless their column reverses it.
    EXPECT_EQ(g.filterValues(QStringLiteral("NAME")), latin1List({"Partij 0", "Partij 1", "Partij 2"}));
    columns[1].filterListReversed = true;
    g.setColumns(columns);
    EXPECT_EQ(g.filterValues(QStringLiteral("NAME")), latin1List({"Partij 2", "Partij 1", "Partij 0"}));
}

// The header's menu reads no values; its "Filter" list does when it opens, the newest of 400 sale dates first,
// each once; a value ticked there filters the rows.
TEST_F(GridFilterTest, HeaderMenuMakesTheFilterListOnlyWhenItOpens)
{
    constexpr int kDays = 400;
    auto dates = saleDates(kDays);
    CountingModel counting;
    counting.setSourceModel(dates.get());
    DataGrid g;
    g.setColumns(saleDateColumns());
    g.setSourceModel(&counting);
    g.resize(500, 300);
    g.show();
    QHeaderView* header = g.view()->horizontalHeader();

    int readByMenu = -1;
    QStringList filterList;
    // This runs once control is back in an event loop, which the test expects to be while the
    // header menu is the active popup. Without an active popup it does nothing and the
    // expectations below fail.
    QTimer::singleShot(0, &g, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        readByMenu = counting.reads;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Filter") && a->menu()) {
                // The Filter submenu fills itself on aboutToShow, so emitting it here makes the
                // list that is read just after.
                emit a->menu()->aboutToShow();
                for (QAction* v : a->menu()->actions())
                    if (!v->isSeparator())
                        filterList << v->text();
                for (QAction* v : a->menu()->actions())
                    if (v->text() == QStringLiteral("09-02-2026"))
                        v->setChecked(true);
            }
        menu->close();
    });
    // Setting the source model and showing the grid have already read values; only reads made
    // after this point count for the menu.
    counting.reads = 0;
    emit header->customContextMenuRequested(QPoint(header->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(readByMenu, 0);
    ASSERT_EQ(filterList.size(), 301); // "(Alle)" and the first 300 values
    EXPECT_EQ(filterList.first(), QStringLiteral("(Alle)"));
    EXPECT_EQ(filterList.value(1), QStringLiteral("09-02-2026")); // the last of the 400 days
    // Newest first from 09-02-2026 (offset 399), the entry at position 300 is offset 399 - 299 =
    // 100, the last one the menu still shows.
    EXPECT_EQ(filterList.value(300), QDate(2025, 1, 6).addDays(kDays - 300).toString(QStringLiteral("dd-MM-yyyy")));
    EXPECT_EQ(g.columnFilter(QStringLiteral("SELLDATE")), latin1List({"09-02-2026"}));
    // The ticked date is in both copies of the data, so two rows stay.
    EXPECT_EQ(g.gridModel()->rowCount(), 2);
}

TEST(GridCustomSummary, WeightedPriceInFooterAndEveryGroup)
{
    // Buyer, pieces, total price, price per piece.
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels(
        {QStringLiteral("BUYER"), QStringLiteral("PIECES"), QStringLiteral("TOTAL"), QStringLiteral("PRICE")});
    const struct { const char* buyer; int pieces; double total; } rows[] = {
        {"Jansen", 100, 20.0}, {"Jansen", 300, 120.0}, {"Pietersen", 50, 10.0},
    };
    for (const auto& r : rows) {
        QList<QStandardItem*> items{new QStandardItem, new QStandardItem, new QStandardItem, new QStandardItem};
        items[0]->setData(QString::fromLatin1(r.buyer), Qt::EditRole);
        items[1]->setData(r.pieces, Qt::EditRole);
        items[2]->setData(r.total, Qt::EditRole);
        // This is the stored per-row price; the weighted summary below does not read it.
        items[3]->setData(r.total / r.pieces, Qt::EditRole);
        model.appendRow(items);
    }
    std::vector<GridColumn> columns(4);
    const char* fields[] = {"BUYER", "PIECES", "TOTAL", "PRICE"};
    for (size_t i = 0; i < 4; ++i)
        columns[i].field = QString::fromLatin1(fields[i]);
    columns[1].summary = SummaryKind::Sum;
    columns[2].summary = SummaryKind::Sum;
    columns[3].summary = SummaryKind::Custom;
    columns[3].summaryFormat = QStringLiteral("gem %1");
    columns[3].summaryDecimals = 4;
    // The summary is the sum of TOTAL divided by the sum of PIECES, not an average of the PRICE
    // cells. Over all rows that is 150 / 450 = 0.3333, where averaging 0.2, 0.4 and 0.2 would give
    // 0.2667.
    columns[3].customSummary = [](const auto& summaryOf) {
        const double pieces = summaryOf(QStringLiteral("PIECES")).toDouble();
        return pieces > 0 ? QVariant(summaryOf(QStringLiteral("TOTAL")).toDouble() / pieces) : QVariant(0.0);
    };
    DataGrid grid;
    grid.setColumns(columns);
    grid.setSourceModel(&model);
    EXPECT_NEAR(grid.footerValue(QStringLiteral("PRICE")).toDouble(), 150.0 / 450, 1e-9);

    grid.groupBy(QStringLiteral("BUYER"));
    grid.groupBy(QStringLiteral("PIECES")); // nested: every level is weighed again
    GridModel* m = grid.gridModel();
    QStringList groupPrices;
    // Only level-0 rows are read, the BUYER groups: Jansen 140 / 400 = 0.35 and Pietersen 10 / 50
    // = 0.2. Each is formatted with four decimals in the current locale into gem %1.
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->isGroupRow(r) && m->data(m->index(r, 0), GridLevelRole).toInt() == 0)
            groupPrices << m->index(r, 3).data().toString();
    const QLocale l;
    EXPECT_EQ(groupPrices, QStringList({QStringLiteral("gem ") + l.toString(0.35, 'f', 4),
                                        QStringLiteral("gem ") + l.toString(0.2, 'f', 4)}));

    // No pieces: 0, not a division by zero.
    for (int r = 0; r < model.rowCount(); ++r)
        model.item(r, 1)->setData(0, Qt::EditRole);
    // The PRICE cells still hold their old values; only the sum of PIECES has become 0, so the
    // lambda returns 0.0.
    EXPECT_EQ(grid.footerValue(QStringLiteral("PRICE")).toDouble(), 0.0);
}

TEST_F(GridFilterTest, BestFitMakesEachColumnAsWideAsItsText)
{
    grid.resize(600, 300);
    grid.show();
    // Four pixels is narrower than any of the texts, so the widths checked below can only come
    // from best fit.
    for (const char* f : {"NAME", "AUCTION", "CARTS"})
        grid.setColumnWidth(QLatin1String(f), 4);
    grid.bestFitColumns();
    const QFontMetrics fm(grid.view()->font());
    EXPECT_GE(grid.columnWidth(QStringLiteral("NAME")), fm.horizontalAdvance(QStringLiteral("tulpen")));
    // The AUCTION cells hold single digits, so here the column's width is bounded by its caption,
    // Veiling.
    EXPECT_GE(grid.columnWidth(QStringLiteral("AUCTION")), fm.horizontalAdvance(QStringLiteral("Veiling")));
}
