#include "tests/platform/grid_fixture.h"

#include <QDate>
#include <QFontMetrics>
#include <QHeaderView>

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
    EXPECT_EQ(grid.filterValues(name), latin1List({"Asters", "Lelies", "Rozen", "tulpen"}));

    grid.setColumnFilter(name, latin1List({"ROZEN"}));
    EXPECT_EQ(shownRows(grid), latin1List({"Rozen", "rozen"}));
    EXPECT_EQ(grid.footerText(name), QStringLiteral("2 aanvoerbrieven"));
    EXPECT_EQ(grid.footerValue(carts).toLongLong(), 7);

    grid.setFilterCaseSensitive(true);
    EXPECT_TRUE(shownRows(grid).isEmpty());
    EXPECT_EQ(grid.filterValues(name), latin1List({"Asters", "Lelies", "Rozen", "rozen", "tulpen"}));
    grid.setColumnFilter(name, latin1List({"rozen", "Lelies"}));
    EXPECT_EQ(shownRows(grid).size(), 2);

    // Filters of several columns all apply, also under groups; lifting them shows every row again.
    grid.setFilterCaseSensitive(false);
    grid.setColumnFilter(QStringLiteral("AUCTION"), latin1List({"1"}));
    grid.groupBy(QStringLiteral("AUCTION"));
    EXPECT_EQ(shownRows(grid), latin1List({"[2]", "Rozen", "Lelies"}));
    EXPECT_EQ(grid.footerValue(carts).toLongLong(), 8);
    grid.clearFilters();
    EXPECT_EQ(grid.footerText(name), QStringLiteral("5 aanvoerbrieven"));
    EXPECT_EQ(grid.columnFilter(name), QStringList());
}

TEST_F(GridFilterTest, FilterListOfDatesCanRunNewestFirst)
{
    QStandardItemModel dates(0, 1);
    dates.setHorizontalHeaderLabels({QStringLiteral("SELLDATE")});
    for (int day : {12, 3, 25, 3}) {
        auto* item = new QStandardItem;
        item->setData(QDate(2026, 3, day), Qt::EditRole);
        dates.appendRow(item);
    }
    GridColumn date;
    date.field = QStringLiteral("SELLDATE");
    date.format = [](const QVariant& v) { return v.toDate().toString(QStringLiteral("dd-MM-yyyy")); };
    DataGrid g;
    g.setColumns({date});
    g.setSourceModel(&dates);
    EXPECT_EQ(g.filterValues(QStringLiteral("SELLDATE")), latin1List({"03-03-2026", "12-03-2026", "25-03-2026"}));
    date.filterListReversed = true;
    g.setColumns({date});
    EXPECT_EQ(g.filterValues(QStringLiteral("SELLDATE")), latin1List({"25-03-2026", "12-03-2026", "03-03-2026"}));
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
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->isGroupRow(r) && m->data(m->index(r, 0), GridLevelRole).toInt() == 0)
            groupPrices << m->index(r, 3).data().toString();
    const QLocale l;
    EXPECT_EQ(groupPrices, QStringList({QStringLiteral("gem ") + l.toString(0.35, 'f', 4),
                                        QStringLiteral("gem ") + l.toString(0.2, 'f', 4)}));

    // No pieces: 0, not a division by zero.
    for (int r = 0; r < model.rowCount(); ++r)
        model.item(r, 1)->setData(0, Qt::EditRole);
    EXPECT_EQ(grid.footerValue(QStringLiteral("PRICE")).toDouble(), 0.0);
}

TEST_F(GridFilterTest, BestFitMakesEachColumnAsWideAsItsText)
{
    grid.resize(600, 300);
    grid.show();
    for (const char* f : {"NAME", "AUCTION", "CARTS"})
        grid.setColumnWidth(QLatin1String(f), 4);
    grid.bestFitColumns();
    const QFontMetrics fm(grid.view()->font());
    EXPECT_GE(grid.columnWidth(QStringLiteral("NAME")), fm.horizontalAdvance(QStringLiteral("tulpen")));
    EXPECT_GE(grid.columnWidth(QStringLiteral("AUCTION")), fm.horizontalAdvance(QStringLiteral("Veiling")));
}
