// The check every database that comes in gets (schema::admitDatabase through an attachment without the database's
// triggers), on a database of 20,000 notes of two partijen. BM_FirstCheck: the first check of a process, which makes
// the program's reference database from the create script; each run is a fresh process of this program ("--child"),
// which reports the time of its check. BM_LaterCheck: a check with the reference made, as at a second open in the same
// run (a chosen file, a restore).
// Run: build-bench/bench/core_schemacheck_bench
#include "core/schema/programcode.h"
#include "core/schema/upgrade.h"
#include "platform/db/connection.h"

#include "benchmain.h"
#include "bigdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

kv::db::ConnectParams quiet(const QString& database)
{
    kv::db::ConnectParams params;
    params.database = database;
    params.noDatabaseTriggers = true;
    return params;
}

// One check in a process that has made no database: prints "checked <seconds>".
int runChild(int argc, char** argv, const QString& database)
{
    QCoreApplication app(argc, argv);
    kv::db::Connection conn;
    conn.open(quiet(database));
    QElapsedTimer timer;
    timer.start();
    kv::core::schema::admitDatabase(conn);
    std::printf("checked %.4f\n", double(timer.nsecsElapsed()) / 1e9);
    std::fflush(stdout);
    std::_Exit(0);
}

void BM_FirstCheck(benchmark::State& state)
{
    const QString database = kv::bench::notesDatabase(20000);
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), database});
        child.waitForFinished(600000);
        const QByteArray out = child.readAllStandardOutput();
        if (!out.startsWith("checked ")) {
            state.SkipWithError("the child did not check");
            return;
        }
        state.SetIterationTime(out.mid(8).trimmed().toDouble());
    }
}

void BM_LaterCheck(benchmark::State& state)
{
    const QString database = kv::bench::notesDatabase(20000);
    kv::db::Connection conn;
    conn.open(quiet(database));
    kv::core::schema::admitDatabase(conn);
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::core::schema::admitDatabase(conn));
    conn.close();
}

} // namespace

BENCHMARK(BM_FirstCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_LaterCheck)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    return kv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
