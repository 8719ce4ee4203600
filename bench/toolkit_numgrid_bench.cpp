// Pasting a table of 10,000 rows x 10 numbers into a numeric grid, against writing the same numbers
// into the grid's table directly. The paste polls the event loop by time, so it should stay within
// a small factor of the direct writes.
#include "toolkit/grid/numgridmodel.h"

#include "benchmain.h"

#include <QCoreApplication>
#include <QLocale>

#include <benchmark/benchmark.h>

using namespace kv::toolkit;

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 10;

QString pasteText()
{
    QString text;
    text.reserve(kRows * kCols * 8);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            text += QString::number(r * 0.5 + c, 'f', 2);
            text += c == kCols - 1 ? QStringLiteral("\r\n") : QStringLiteral("\t");
        }
    }
    return text;
}

void BM_PasteTable(benchmark::State& state)
{
    const QString text = pasteText();
    int polls = 0;
    for (auto _ : state) {
        NumGridModel grid(kCols, 2);
        grid.pasteText(text, 0, 1, [&polls] {
            ++polls;
            QCoreApplication::processEvents();
            return false;
        });
        if (grid.rows() != kRows + 1)
            state.SkipWithError("rows missing");
    }
    state.counters["polls"] = double(polls) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BM_WriteTable(benchmark::State& state)
{
    for (auto _ : state) {
        NumGridModel grid(kCols, 2);
        grid.beginUpdate();
        grid.setRowCount(kRows + 1);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c)
                grid.setDValue(c, r + 1, r * 0.5 + c);
        }
        grid.endUpdate();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

BENCHMARK(BM_PasteTable)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTable)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QLocale::setDefault(QLocale::c());
    return kv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
