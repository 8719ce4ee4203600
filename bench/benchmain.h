// The main of a benchmark whose code needs a Qt application object (App: QCoreApplication, QGuiApplication
// or QApplication): runs the registered benchmarks with one alive.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace kv::bench {

namespace detail {

// What goes when the benchmarks have run, last made first.
inline std::vector<std::function<void()>>& endings()
{
    static std::vector<std::function<void()>> all;
    return all;
}

} // namespace detail

// The benchmarks' shared fixture of type T: made on first use, destroyed once the benchmarks have run, while the
// application object still lives (windows and datasets need it; a static would go at exit, after it).
template <class T>
T& sharedFixture()
{
    static T* made = [] {
        auto* fixture = new T;
        detail::endings().push_back([fixture] { delete fixture; });
        return fixture;
    }();
    return *made;
}

template <class App>
int runBenchmarks(int argc, char** argv)
{
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto end = detail::endings().rbegin(); end != detail::endings().rend(); ++end)
        (*end)();
    detail::endings().clear();
    return 0;
}

} // namespace kv::bench
