// The price history's lines: paging over lists and articles, and how the rows of a date make one point.
#include "core/analysis/historybuilder.h"

#include <gtest/gtest.h>

using namespace kv::core;

namespace {

// Ids come from a counter shared by every call in the process. The auction price is always half
// the stem price, which the auction check below relies on.
HistoryRow row(qint64 list, const QDate& date, double price, double stems = 1, const QString& product = QStringLiteral("Roos"))
{
    static qint64 id = 0;
    HistoryRow r;
    r.id = ++id;
    r.listId = list;
    r.listDescr = QStringLiteral("Lijst %1").arg(list);
    r.sellDate = date;
    r.productName = product;
    r.stemPrice = price;
    r.auctionPrice = price / 2;
    r.stems = stems;
    return r;
}

// Options for one line per list instead of per article, with perPage lines to a page.
HistoryOptions allLists(int perPage = 4)
{
    HistoryOptions o;
    o.allLists = true;
    o.perPage = perPage;
    return o;
}

TEST(HistoryBuilder, pageCountAddsAPageForAnyRemainder)
{
    // Pairs of total series and expected pages at four a page: 5 gives 4 on page one and 1 on a
    // second, so 2.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 3}};
    for (const auto& [total, pages] : cases)
        EXPECT_EQ(historyPageCount(total, 4), pages) << total;
    // A page size below 1 counts as 1, so 3 series make 3 pages.
    EXPECT_EQ(historyPageCount(3, 0), 3) << "below 1 counts as 1 a page";
}

TEST(HistoryBuilder, allListsArePagedOldestFirst)
{
    std::vector<HistoryRow> rows;
    // Nine lists, one week each, without overlap; list 9 is the newest.
    for (int list = 1; list <= 9; ++list)
        for (int day = 0; day < 3; ++day)
            rows.push_back(row(list, QDate(2023, 1, 1).addDays(list * 7 + day), 0.1 * list));
    // Lines are ordered oldest list first; with 9 lists at 4 a page, page 1 holds lists 1 to 4,
    // page 2 lists 5 to 8 and page 3 list 9 alone.
    const HistoryBuilder builder(allLists(), HistoryMeasure::StemPrice);
    const HistorySet first = builder.build(rows, 1);
    EXPECT_EQ(first.seriesTotal, 9);
    EXPECT_EQ(historyPageCount(first.seriesTotal, 4), 3);
    ASSERT_EQ(first.series.size(), 4u);
    EXPECT_EQ(first.series[0].title, QStringLiteral("Lijst 1"));
    EXPECT_EQ(first.series[3].title, QStringLiteral("Lijst 4"));
    EXPECT_EQ(first.series[0].points.size(), 3u);
    // Each point's date is moved into one shared year, keeping month and day, so lines from
    // different years lie over each other.
    EXPECT_EQ(first.series[0].points.front().date, QDate(2000, 1, 8)) << "laid over the year 2000";
    const HistorySet last = builder.build(rows, 3);
    ASSERT_EQ(last.series.size(), 1u);
    EXPECT_EQ(last.series[0].title, QStringLiteral("Lijst 9"));
    // index counts lines over all pages, so list 9 is index 8 on page 3; it picks the line's
    // colour and marker.
    EXPECT_EQ(last.series[0].index, 8);
}

TEST(HistoryBuilder, interleavedListsGiveALinePerUninterruptedStretch)
{
    // Ordered by date the rows go list 1, list 2, list 1: each time another list comes between,
    // the first list starts a new line.
    const std::vector<HistoryRow> rows = {row(1, QDate(2024, 3, 1), 0.2), row(2, QDate(2024, 3, 2), 0.3),
                                          row(1, QDate(2024, 3, 3), 0.4)};
    const HistorySet set = HistoryBuilder(allLists(), HistoryMeasure::StemPrice).build(rows, 1);
    ASSERT_EQ(set.series.size(), 3u);
    EXPECT_EQ(set.series[0].title, QStringLiteral("Lijst 1"));
    EXPECT_EQ(set.series[1].title, QStringLiteral("Lijst 2"));
    EXPECT_EQ(set.series[2].title, QStringLiteral("Lijst 1"));
    EXPECT_EQ(set.series[2].index, 2) << "the next colour and marker";
}

TEST(HistoryBuilder, aSaleOn29FebruaryStaysThere)
{
    // The shared year is a leap year, so a 29 February point keeps its day.
    const std::vector<HistoryRow> rows = {row(1, QDate(2024, 2, 29), 0.2)};
    const HistorySet set = HistoryBuilder(allLists(), HistoryMeasure::StemPrice).build(rows, 1);
    ASSERT_EQ(set.series.size(), 1u);
    EXPECT_EQ(set.series[0].points.at(0).date, QDate(2000, 2, 29));
}

TEST(HistoryBuilder, pointsAverageTheRowsOfADate)
{
    const QDate d(2024, 5, 6);
    struct Case
    {
        const char* what;
        std::vector<HistoryRow> rows;
        bool weighted;
        bool noZero;
        std::vector<double> points;
    };
    // Weighted: (0.20×1000 + 0.40×3000)/4000 = 0.35; unweighted: (0.20+0.40)/2 = 0.30. With noZero
    // on, zero rows drop out first, so two zeros give no point and a zero with 0.40 gives 0.40;
    // off, zeros count, giving 0 and 0.20.
    const Case cases[] = {
        {"weighted by stems", {row(1, d, 0.20, 1000), row(1, d, 0.40, 3000)}, true, true, {0.35}},
        {"unweighted", {row(1, d, 0.20, 1000), row(1, d, 0.40, 3000)}, false, true, {0.30}},
        {"all zero, Geen 0", {row(1, d, 0), row(1, d, 0)}, false, true, {}},
        {"all zero", {row(1, d, 0), row(1, d, 0)}, false, false, {0}},
        {"one zero, Geen 0", {row(1, d, 0), row(1, d, 0.40)}, false, true, {0.40}},
        {"one zero", {row(1, d, 0), row(1, d, 0.40)}, false, false, {0.20}},
    };
    for (const Case& c : cases) {
        HistoryOptions o;
        // A single averaged line over all articles.
        o.perArticle = false;
        o.weighted = c.weighted;
        o.noZero = c.noZero;
        const HistorySet set = HistoryBuilder(o, HistoryMeasure::StemPrice).build(c.rows, 1);
        ASSERT_EQ(set.series.size(), 1u) << c.what;
        EXPECT_EQ(set.series[0].title, QStringLiteral("Alles gemiddeld"));
        ASSERT_EQ(set.series[0].points.size(), c.points.size()) << c.what;
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_NEAR(set.series[0].points[i].value, c.points[i], 1e-12) << c.what;
    }
    // Weighting is for stem prices only: auction prices (half the stem price here) average plainly.
    HistoryOptions o;
    o.perArticle = false;
    const HistorySet auction =
        HistoryBuilder(o, HistoryMeasure::AuctionPrice).build({row(1, d, 0.20, 1000), row(1, d, 0.40, 3000)}, 1);
    // The half prices 0.10 and 0.20 average to 0.15 plainly; weighted by stems they would give
    // 0.175.
    EXPECT_NEAR(auction.series.at(0).points.at(0).value, 0.15, 1e-12);
}

TEST(HistoryBuilder, articlesArePagedAndTheAverageLineShowsOnEveryPage)
{
    std::vector<HistoryRow> rows;
    const QStringList products = {QStringLiteral("Tulp"), QStringLiteral("Anjer"), QStringLiteral("Roos"),
                                  QStringLiteral("Lelie"), QStringLiteral("Iris")};
    for (int i = 0; i < products.size(); ++i) {
        rows.push_back(row(1, QDate(2024, 4, 1), 0.1 + i, 10, products[i]));
        rows.push_back(row(1, QDate(2024, 4, 1), 0.3 + i, 10, products[i]));
        rows.push_back(row(1, QDate(2024, 4, 2), 0.5 + i, 10, products[i]));
    }
    HistoryOptions o; // as the window starts: per article, averaged, weighted, without zeros, 4 a page
    // Five articles at four a page: page 1 shows the average line and four articles in name order,
    // Anjer first.
    const HistorySet first = HistoryBuilder(o, HistoryMeasure::StemPrice).build(rows, 1);
    EXPECT_EQ(first.seriesTotal, 5) << "only the articles count";
    ASSERT_EQ(first.series.size(), 5u);
    EXPECT_EQ(first.series[0].kind, HistorySeries::AllAveraged);
    EXPECT_EQ(first.series[1].title, QStringLiteral("Anjer"));
    EXPECT_EQ(first.series[1].points.size(), 2u) << "one point a date";
    // Anjer is at position 1 in the products list, so its first date has prices 1.1 and 1.3 at 10
    // stems each: (11 + 13)/20 = 1.2.
    EXPECT_NEAR(first.series[1].points[0].value, 1.2, 1e-12);
    // Page 2 holds the fifth article, Tulp, again after the average line, which seriesTotal does
    // not count.
    const HistorySet second = HistoryBuilder(o, HistoryMeasure::StemPrice).build(rows, 2);
    ASSERT_EQ(second.series.size(), 2u);
    EXPECT_EQ(second.series[0].kind, HistorySeries::AllAveraged);
    EXPECT_EQ(second.series[1].title, QStringLiteral("Tulp"));

    // Without "Artikel gemiddeld" every partij is a point of its own.
    o.articleAverage = false;
    // Without article averaging, Anjer's three rows give three points, though two of them share a
    // date.
    const HistorySet raw = HistoryBuilder(o, HistoryMeasure::StemPrice).build(rows, 1);
    EXPECT_EQ(raw.series.at(1).points.size(), 3u);

    // A list without partijen has no pages.
    EXPECT_EQ(historyPageCount(HistoryBuilder(HistoryOptions{}, HistoryMeasure::StemPrice).build({}, 1).seriesTotal, 4), 0);
}

} // namespace
