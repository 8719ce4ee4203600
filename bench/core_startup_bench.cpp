// Start to main window over an empty list and over a list of 20,000 notes (two partijen each), and the memory the
// program then holds. Every start is a fresh process of this program ("--child"): it opens the database, the data
// module's work datasets, makes sure of the main company row (the start's first retaining commit) and opens the main
// window, shows it and reports its VmRSS and its own CPU time; the parent takes the wall time from starting the
// process to that report. BM_StartRatio starts over the empty database and over the full one in turn and gives
// ratio_to_floor (wall), cpu_ratio and rss_extra_MB against the empty start. KV_BENCH_BIG=1 adds a database of
// 70,000 notes of five partijen (350,000 partijen; takes minutes to make once). BM_StartWithCodeLists starts over
// 20,000 notes with the auction's code lists besides (302,670 companies, 160,154 products).
// The databases are made once in TMPDIR (bigdb.h) and reused.
// Run: build-bench/bench/core_startup_bench (add --benchmark_repetitions=N for more starts per case).
#include "core/dmod/aflevdmod.h"
#include "core/schema/firstrun.h"
#include "core/settings/companyrows.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/generalkeys.h"
#include "core/ui/mainwindow.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/messagedialogs.h"

#include "benchmain.h"
#include "bigdb.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using kv::bench::notesDatabasePath;

QString databaseFor(int notes)
{
    return notesDatabasePath(notes);
}

void makeDatabase(int notes)
{
    kv::bench::notesDatabase(notes);
}

long vmRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// One start of the program's main window over a copy of the database in folder; prints "shown <VmRSS kB> <notes>".
// The child ends without tear-down, so the parent owns the folder and removes it.
int runChild(int argc, char** argv, const QString& database, const QString& folder)
{
    QApplication app(argc, argv);
    const QDir dir(folder);
    const QString path = dir.filePath(QStringLiteral("JQEAB.FDB"));
    QFile::copy(database, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    kv::ui::MessageDialogs dialogs;
    kv::ui::Dialogs::setCurrent(&dialogs);
    kv::db::ConnectParams params;
    params.database = path;
    kv::db::Connection conn;
    conn.open(params);
    kv::settings::TYqRegistry reg(kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")),
                                                              dir.filePath(QStringLiteral("machine"))});
    reg.write(kv::keys::SettingsSet_QO, 1); // no first-run question in the way
    kv::core::DeliverySettings delivery;
    kv::db::Dataset lists(conn);
    lists.setTableName(QStringLiteral("AVBLISTMASTER"));
    lists.open();
    kv::core::AflevDMod aflev(conn, reg, delivery, dialogs);
    aflev.setListMaster(&lists);
    aflev.setDefaultPicturesFolder(dir.filePath(QStringLiteral("pics/")));
    aflev.Start({});
    try {
        kv::core::companyrows::EnsureMainCompanyRow(conn, reg);
    } catch (const std::exception&) {
        // a database without the auctions' rows: nothing made, no commit
    }
    kv::core::TJQaflevform window(conn, reg, aflev, delivery, dialogs);
    window.setListTable(&lists);
    window.setGridViewsFolder(dir.filePath(QStringLiteral("gridviews/")));
    window.show();
    QApplication::processEvents();
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("shown %ld %d %.4f\n", vmRssKb(), aflev.tbListAVbrieven().recordCount(),
                double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9);
    std::fflush(stdout);
    // The measurement ends here: no closing questions, no tear-down of a throw-away copy.
    std::_Exit(0);
}

struct Start
{
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    double rssMb = 0;
};

// One start of a child over a copy of the database of `notes` notes (with the auction's code lists besides when
// withCodeLists).
Start startOnce(int notes, bool withCodeLists = false)
{
    Start s;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QTemporaryDir childDir;
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), withCodeLists ? kv::bench::fullDatabase(notes) : databaseFor(notes),
                 childDir.path()});
    QByteArray line;
    while (!line.contains('\n') && child.waitForReadyRead(120000))
        line += child.readAllStandardOutput();
    s.seconds = timer.nsecsElapsed() / 1e9;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
    }
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 4 || parts[0] != "shown" || parts[2].toInt() != notes)
        return s;
    s.rssMb = parts[1].toDouble() / 1024.0;
    s.cpuSeconds = parts[3].toDouble();
    s.ok = true;
    return s;
}

void BM_StartToMainWindow(benchmark::State& state)
{
    const int notes = int(state.range(0));
    makeDatabase(notes);
    for (auto _ : state) {
        const Start s = startOnce(notes);
        if (!s.ok) {
            state.SkipWithError("the start failed");
            return;
        }
        state.SetIterationTime(s.seconds);
        state.counters["rss_MB"] = s.rssMb;
        state.counters["cpu_s"] = s.cpuSeconds;
    }
}

BENCHMARK(BM_StartToMainWindow)
    ->Arg(0)
    ->Arg(20000)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The start over `notes` notes against the start over the empty database, in turn in each pass.
void BM_StartRatio(benchmark::State& state)
{
    const int notes = int(state.range(0));
    makeDatabase(0);
    makeDatabase(notes);
    std::vector<double> wall, cpu, rss;
    for (auto _ : state) {
        for (int pass = 0; pass < 5; ++pass) {
            const Start floor = startOnce(0);
            const Start full = startOnce(notes);
            if (!floor.ok || !full.ok) {
                state.SkipWithError("the start failed");
                return;
            }
            wall.push_back(full.seconds / floor.seconds);
            cpu.push_back(full.cpuSeconds / floor.cpuSeconds);
            rss.push_back(full.rssMb - floor.rssMb);
            state.SetIterationTime(full.seconds);
        }
    }
    state.counters["ratio_to_floor"] = median(wall);
    state.counters["cpu_ratio"] = median(cpu);
    state.counters["rss_extra_MB"] = median(rss);
}

BENCHMARK(BM_StartRatio)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The start over 20,000 notes with the auction's 302,670 companies and 160,154 products besides.
void BM_StartWithCodeLists(benchmark::State& state)
{
    const int notes = int(state.range(0));
    kv::bench::fullDatabase(notes);
    for (auto _ : state) {
        const Start s = startOnce(notes, true);
        if (!s.ok) {
            state.SkipWithError("the start failed");
            return;
        }
        state.SetIterationTime(s.seconds);
        state.counters["rss_MB"] = s.rssMb;
        state.counters["cpu_s"] = s.cpuSeconds;
    }
}

BENCHMARK(BM_StartWithCodeLists)->Arg(20000)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

// After the start: the first use of a value of every note (a sort on a column the list does not hold, a search),
// for the notes read whole at open and for the notes read on demand.
void BM_ReadEveryNote(benchmark::State& state)
{
    const bool onDemand = state.range(0) != 0;
    makeDatabase(20000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("JQEAB.FDB"));
    QFile::copy(databaseFor(20000), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    kv::db::ConnectParams params;
    params.database = path;
    kv::db::Connection conn;
    conn.open(params);
    for (auto _ : state) {
        kv::db::Dataset notes(conn);
        notes.setTableName(QStringLiteral("AVBRIEVEN"));
        notes.setOrderBy(QStringLiteral("SELLDATE DESC, ID DESC"));
        notes.setFetchOnDemand(onDemand, {QStringLiteral("NWAGENS"), QStringLiteral("JQVEILINGNR")});
        notes.open();
        const int field = notes.fieldIndex(QStringLiteral("ABVOLGNR"));
        qint64 chars = 0;
        for (int r = 0; r < notes.recordCount(); ++r)
            chars += notes.rowValue(r, field).toString().size();
        benchmark::DoNotOptimize(chars);
    }
    conn.close();
}

BENCHMARK(BM_ReadEveryNote)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (qEnvironmentVariableIntValue("KV_BENCH_BIG") == 1)
        BENCHMARK(BM_StartRatio)->Arg(70000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    const int result = kv::bench::runBenchmarks<QCoreApplication>(argc, argv);
    // The engine made the databases in this process: it is let go, so that the program ends.
    kv::db::shutdownEngine();
    return result;
}
