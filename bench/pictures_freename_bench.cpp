// A free name in a picture folder of 20 000 files: the name asked for is free, or the next five of its stem are
// taken; each candidate is looked up in any letter case and against links that lead nowhere.
#include "pictures/picturefiles.h"

#include "benchmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFiles = 20000;

struct Folder
{
    QTemporaryDir dir;
    QString path;

    Folder()
        : path(dir.path() + u'/')
    {
        for (int i = 0; i < kFiles; ++i)
            QFile(path + QStringLiteral("nl%1.jpg").arg(i)).open(QIODevice::WriteOnly);
        for (int i = 1; i <= 5; ++i)
            QFile(path + QStringLiteral("roos_%1.jpg").arg(i)).open(QIODevice::WriteOnly);
        QFile(path + QStringLiteral("roos.jpg")).open(QIODevice::WriteOnly);
    }
};

Folder& folder()
{
    static Folder f;
    return f;
}

void BM_FreeNameAsAsked(benchmark::State& state)
{
    const Folder& f = folder();
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::pictures::MakeUniqueImageFileName(f.path, f.path + QStringLiteral("tulp.jpg"), true));
}
BENCHMARK(BM_FreeNameAsAsked)->Unit(benchmark::kMillisecond);

void BM_FreeNameSixthOfItsStem(benchmark::State& state)
{
    const Folder& f = folder();
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::pictures::MakeUniqueImageFileName(f.path, f.path + QStringLiteral("roos.jpg"), true));
}
BENCHMARK(BM_FreeNameSixthOfItsStem)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return kv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
