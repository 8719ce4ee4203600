/*
 * Turns history rows into the chart series of one page. The series are one averaged line over all
 * rows, or one line per run of a list laid over the year 2000, or one line per article. build
 * sorts pointers to the rows, never the rows themselves, and cuts them into stretches with
 * forEachStretch. addPoint turns a stretch into one point, using the chosen measure, averaging,
 * weighting and the noZero option. seriesTotal counts the series the paging runs over, as
 * historyPageCount expects.
 */
#include "core/analysis/historybuilder.h"

#include <algorithm>
#include <cmath>

namespace kv::core {

namespace {

// Values below this count as zero under noZero.
constexpr double kZero = 1e-14;

using RowList = std::vector<const HistoryRow*>;

// [first, last) stretches of rows for which `same` holds between neighbours.
template <class Same, class Each>
void forEachStretch(const RowList& rows, size_t first, size_t last, Same same, Each each)
{
    // A stretch ends where neighbours differ or the range ends, and an empty range never calls
    // each. For example, the dates A, A, B give [0,2) and [2,3).
    size_t start = first;
    for (size_t i = first + 1; i <= last; ++i) {
        if (i == last || !same(*rows[i - 1], *rows[i])) {
            each(start, i);
            start = i;
        }
    }
}

} // namespace

// One page per perPage series, rounded up; a perPage below 1 counts as 1. Adding just under 1
// before the floor rounds any remainder up: 25 series at 10 per page give floor(3.4999…) = 3, and
// 20 give floor(2.9999…) = 2.
int historyPageCount(int seriesTotal, int perPage)
{
    if (seriesTotal <= 0)
        return 0;
    // Any remainder adds a page.
    return int(std::floor(double(seriesTotal) / std::max(1, perPage) + 0.49999999999 + 0.5));
}

HistoryBuilder::HistoryBuilder(HistoryOptions options, HistoryMeasure measure)
    : m_options(options)
    , m_measure(measure)
{
    // perPage is kept at 1 or more, so build never pages by zero.
    m_options.perPage = std::max(1, m_options.perPage);
}

QDate HistoryBuilder::inYear2000(const QDate& date)
{
    return QDate(2000, date.month(), date.day()); // 2000 is a leap year: 29 February stays
}

double HistoryBuilder::valueOf(const HistoryRow& row) const
{
    switch (m_measure) {
    case HistoryMeasure::StemPrice:
        return row.stemPrice;
    case HistoryMeasure::AuctionPrice:
        return row.auctionPrice;
    case HistoryMeasure::Stems:
        return row.stems;
    }
    return 0;
}

bool HistoryBuilder::isWeighted() const
{
    // Weighting by stems applies only to the stem price.
    return m_options.weighted && m_measure == HistoryMeasure::StemPrice;
}

void HistoryBuilder::addPoint(HistorySeries& series, const RowList& rows, size_t first, size_t last,
                              const QDate& date, bool averaged) const
{
    // A point that is not averaged takes the value of the stretch's first row.
    double value = valueOf(*rows[first]);
    // Every value enters the sum, but under noZero a value below kZero adds no weight, so zeros
    // don't pull the mean down: stem prices 0, 2 and 4 average 3 instead of 2. When weighted, each
    // row weighs its stem count.
    if (averaged) {
        double sum = 0;
        double count = 0;
        const bool weighted = isWeighted();
        for (size_t i = first; i < last; ++i) {
            const double v = valueOf(*rows[i]);
            const double weight = weighted ? rows[i]->stems : 1;
            sum += weight * v;
            if (!(m_options.noZero && v < kZero))
                count += weight;
        }
        value = count > 0 ? sum / count : 0;
    }
    // Under noZero, a final value below kZero adds no point.
    if (m_options.noZero && value < kZero)
        return;
    series.points.push_back({date, value});
}

HistorySet HistoryBuilder::build(const std::vector<HistoryRow>& rows, int page) const
{
    HistorySet result;
    const int per = m_options.perPage;
    // Pages count from 1, and page 0 or below reads as the first; skip is the number of series
    // before the page.
    const int skip = (std::max(1, page) - 1) * per;
    RowList sorted;
    sorted.reserve(rows.size());
    for (const HistoryRow& r : rows)
        sorted.push_back(&r);
    const auto sameDate = [](const HistoryRow& a, const HistoryRow& b) { return a.sellDate == b.sellDate; };

    if (m_options.averageAll || m_options.allLists) {
        // Newest sell date first.
        std::sort(sorted.begin(), sorted.end(), [](const HistoryRow* a, const HistoryRow* b) {
            if (a->sellDate != b->sellDate)
                return a->sellDate > b->sellDate;
            if (a->listId != b->listId)
                return a->listId < b->listId;
            return a->id < b->id;
        });
        if (m_options.allLists) {
            // Oldest first: each run of one list is a line, laid over the year 2000.
            std::reverse(sorted.begin(), sorted.end());
            int run = 0;
            forEachStretch(
                sorted, 0, sorted.size(), [](const HistoryRow& a, const HistoryRow& b) { return a.listId == b.listId; },
                [&](size_t first, size_t last) {
                    if (run >= skip && run < skip + per) {
                        HistorySeries s;
                        s.kind = HistorySeries::List;
                        s.index = run;
                        s.title = sorted[first]->listDescr;
                        forEachStretch(sorted, first, last, sameDate, [&](size_t f, size_t l) {
                            addPoint(s, sorted, f, l, inYear2000(sorted[f]->sellDate), true);
                        });
                        result.series.push_back(std::move(s));
                    }
                    ++run;
                });
            result.seriesTotal = run;
        } else {
            // All rows make one series with one averaged point per sell date, and the total is 1.
            HistorySeries s;
            s.kind = HistorySeries::AllAveraged;
            s.title = QStringLiteral("Alles gemiddeld");
            if (!sorted.empty()) {
                forEachStretch(sorted, 0, sorted.size(), sameDate, [&](size_t f, size_t l) {
                    addPoint(s, sorted, f, l, sorted[f]->sellDate, true);
                });
            }
            result.series.push_back(std::move(s));
            result.seriesTotal = 1;
        }
    }

    // This block can follow the averaged series of averageAll, sorting the same pointers again.
    // The article series then come after that series, and seriesTotal becomes the article count.
    if (m_options.perArticle && !m_options.allLists) {
        // By article, then by sell date; only the articles count for the paging.
        std::sort(sorted.begin(), sorted.end(), [](const HistoryRow* a, const HistoryRow* b) {
            if (a->productName != b->productName)
                return a->productName < b->productName;
            if (a->sellDate != b->sellDate)
                return a->sellDate < b->sellDate;
            return a->id < b->id;
        });
        int article = 0;
        if (!sorted.empty()) {
            forEachStretch(
                sorted, 0, sorted.size(),
                [](const HistoryRow& a, const HistoryRow& b) { return a.productName == b.productName; },
                [&](size_t first, size_t last) {
                    if (article >= skip && article < skip + per) {
                        HistorySeries s;
                        s.kind = HistorySeries::Article;
                        s.index = article;
                        s.title = sorted[first]->productName;
                        if (m_options.articleAverage) {
                            forEachStretch(sorted, first, last, sameDate, [&](size_t f, size_t l) {
                                addPoint(s, sorted, f, l, sorted[f]->sellDate, true);
                            });
                        } else {
                            // Without articleAverage each row is its own point, so one date can
                            // hold several points.
                            for (size_t i = first; i < last; ++i)
                                addPoint(s, sorted, i, i + 1, sorted[i]->sellDate, false);
                        }
                        result.series.push_back(std::move(s));
                    }
                    ++article;
                });
        }
        result.seriesTotal = article;
    }
    return result;
}

} // namespace kv::core
