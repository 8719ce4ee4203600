// The main of a benchmark whose code needs a Qt application object (App: QCoreApplication, QGuiApplication
// or QApplication): runs the registered benchmarks with one alive.
#pragma once

#include <benchmark/benchmark.h>

namespace kv::bench {

template <class App>
int runBenchmarks(int argc, char** argv)
{
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kv::bench
