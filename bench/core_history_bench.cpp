/*
 * Times HistoryBuilder::build over one fixed set of history rows, which partijen() builds on its
 * first call and keeps for the rest of the run. Each benchmark makes one builder with its options
 * and the StemPrice measure, picks a page from its argument and calls build on the same rows in
 * every iteration. Both report the row count per iteration as items processed.
 */
#include "core/analysis/historybuilder.h"

#include <benchmark/benchmark.h>

namespace {

// 100,000 partijen in 200 lists of 500, each list a week of sell dates, 20 articles.
const std::vector<kv::core::HistoryRow>& partijen()
{
    static const std::vector<kv::core::HistoryRow> rows = [] {
        std::vector<kv::core::HistoryRow> r;
        r.reserve(100000);
        for (int list = 0; list < 200; ++list) {
            for (int i = 0; i < 500; ++i) {
                kv::core::HistoryRow row;
                // Ids run on across lists: list 2, row 3 gives 2 * 500 + 3 = 1003.
                row.id = qint64(list) * 500 + i;
                row.listId = list + 1;
                row.listDescr = QStringLiteral("Week %1").arg(list + 1);
                // Each list starts seven days after the one before, and its rows fall on the first
                // five days of its week (i % 5).
                row.sellDate = QDate(2020, 1, 6).addDays(list * 7 + i % 5);
                row.productName = QStringLiteral("Artikel %1").arg(i % 20);
                // Stem prices run from 0.10 to 0.46 in 37 steps, auction prices from 0.12 to 0.34
                // in 23, stems from 50 to 249.
                row.stemPrice = 0.1 + (i % 37) * 0.01;
                row.auctionPrice = 0.12 + (i % 23) * 0.01;
                row.stems = 50 + i % 200;
                r.push_back(std::move(row));
            }
        }
        return r;
    }();
    return rows;
}

// All lists, 4 a page: page 1 (arg 0) against the last page, 50 (arg 1).
void BM_HistoryAllLists(benchmark::State& state)
{
    kv::core::HistoryOptions options;
    options.allLists = true;
    const kv::core::HistoryBuilder builder(options, kv::core::HistoryMeasure::StemPrice);
    const int page = state.range(0) == 0 ? 1 : 50;
    for (auto _ : state)
        benchmark::DoNotOptimize(builder.build(partijen(), page));
    state.SetItemsProcessed(state.iterations() * int64_t(partijen().size()));
}
BENCHMARK(BM_HistoryAllLists)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The selected list's average and its articles, as the window starts.
void BM_HistoryPerArticle(benchmark::State& state)
{
    const kv::core::HistoryBuilder builder(kv::core::HistoryOptions{}, kv::core::HistoryMeasure::StemPrice);
    // Arg 1 asks for page 5.
    const int page = state.range(0) == 0 ? 1 : 5;
    for (auto _ : state)
        benchmark::DoNotOptimize(builder.build(partijen(), page));
    state.SetItemsProcessed(state.iterations() * int64_t(partijen().size()));
}
BENCHMARK(BM_HistoryPerArticle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
