// "Kopieer naar Clipboard" of a grid of 160,154 products (code and name) with the program's own progress box:
// the whole copy, steps and clipboard included.
#include "platform/ui/gridclipboard.h"
#include "platform/ui/messagedialogs.h"

#include "benchmain.h"

#include <QApplication>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kProducts = 160154;

QStandardItemModel& products()
{
    static std::unique_ptr<QStandardItemModel> model = [] {
        auto m = std::make_unique<QStandardItemModel>(kProducts, 2);
        for (int r = 0; r < kProducts; ++r) {
            m->setData(m->index(r, 0), QString::number(1000 + r));
            m->setData(m->index(r, 1), QStringLiteral("Rosa Avalanche+ %1").arg(r));
        }
        return m;
    }();
    return *model;
}

void BM_CopyProducts(benchmark::State& state)
{
    QStandardItemModel& model = products();
    kv::ui::MessageDialogs dialogs;
    for (auto _ : state)
        if (!kv::ui::CopyGridToClipboard(model, dialogs))
            state.SkipWithError("the copy stopped");
}

BENCHMARK(BM_CopyProducts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return kv::bench::runBenchmarks<QApplication>(argc, argv);
}
