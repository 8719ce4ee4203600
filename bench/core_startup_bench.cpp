// Start to main window over a list of 0 and of 20,000 notes (two partijen each), and the memory the program then
// holds. Every start is a fresh process of this program ("--child"): it opens the database, the data module's work
// datasets and the main window, shows the window and reports its VmRSS; the parent takes the wall time from starting
// the process to that report. The databases are made once in TMPDIR (kv-startup-bench-<notes>.fdb) and reused.
// Run: build-bench/bench/core_startup_bench (add --benchmark_repetitions=N for more starts per case).
#include "core/dmod/aflevdmod.h"
#include "core/schema/firstrun.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/generalkeys.h"
#include "core/ui/mainwindow.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/messagedialogs.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

QString databaseFor(int notes)
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("kv-startup-bench-%1.fdb").arg(notes));
}

// A database of the program's own schema with one list of the given number of notes.
void makeDatabase(int notes)
{
    const QString target = databaseFor(notes);
    if (QFile::exists(target))
        return;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("dbase"));
    kv::core::ensureDatabase(folder);
    const QString made = QDir(folder).filePath(QStringLiteral("JQEAB.FDB"));
    {
        kv::db::ConnectParams params;
        params.database = made;
        kv::db::Connection conn;
        conn.open(params);
        const qint64 list =
            conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Seizoen') RETURNING ID"))
                .toLongLong();
        kv::db::Statement note(
            conn, QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, VEILVESTNR, "
                                 "ABTYPE, STATUS, SELLDATE, DELIVERYDATETIME, PRODUCTTYPE, EANBUYER, CARRIER, "
                                 "NWAGENS, FUSTENPERKAR, LEGBORDENPERKAR, OPM, EMAILSUBJECT, AVBSPRINTED) VALUES "
                                 "(:L, :A, :N, :V, 1, 0, :S, :D, :DT, 1, '8713783000017', '8713783000024', :W, 24, "
                                 "6, :O, :E, 1) RETURNING ID"));
        kv::db::Statement partij(
            conn, QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, "
                                 "AANTALPERFUST, PARTIJPRIJS, OPM) VALUES (:A, :P, :C, :F, 581, 50, :PR, :O)"));
        const QDate start(2026, 1, 5);
        for (int i = 0; i < notes; ++i) {
            note.bind(QStringLiteral("L"), list);
            note.bind(QStringLiteral("A"), 1000 + i % 7);
            note.bind(QStringLiteral("N"), QString::number(100000 + i));
            note.bind(QStringLiteral("V"), 1 + i % 4);
            note.bind(QStringLiteral("S"), i % 3 == 0 ? QStringLiteral("01") : QStringLiteral("0100"));
            note.bind(QStringLiteral("D"), start.addDays(i / 60));
            note.bind(QStringLiteral("DT"), QDateTime(start.addDays(i / 60), QTime(6, 30)));
            note.bind(QStringLiteral("W"), 1 + i % 3);
            note.bind(QStringLiteral("O"), QStringLiteral("Levering %1 via de klok").arg(i));
            note.bind(QStringLiteral("E"), QStringLiteral("Aanvoerbrief %1").arg(100000 + i));
            note.execute();
            const qint64 id = note.value(0).asInt64();
            note.close();
            for (int p = 1; p <= 2; ++p) {
                partij.bind(QStringLiteral("A"), id);
                partij.bind(QStringLiteral("P"), p);
                partij.bind(QStringLiteral("C"), 100 + (i + p) % 50);
                partij.bind(QStringLiteral("F"), 4 + i % 20);
                partij.bind(QStringLiteral("PR"), 0.25 * (i % 100));
                partij.bind(QStringLiteral("O"), QStringLiteral("Partij %1").arg(p));
                partij.execute();
            }
        }
        conn.commit();
        conn.close();
    }
    QFile::copy(made, target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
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
    kv::core::TJQaflevform window(conn, reg, aflev, delivery, dialogs);
    window.setListTable(&lists);
    window.setGridViewsFolder(dir.filePath(QStringLiteral("gridviews/")));
    window.show();
    QApplication::processEvents();
    std::printf("shown %ld %d\n", vmRssKb(), aflev.tbListAVbrieven().recordCount());
    std::fflush(stdout);
    // The measurement ends here: no closing questions, no tear-down of a throw-away copy.
    std::_Exit(0);
}

void BM_StartToMainWindow(benchmark::State& state)
{
    const int notes = int(state.range(0));
    makeDatabase(notes);
    double rssMb = 0;
    for (auto _ : state) {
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
                    {QStringLiteral("--child"), databaseFor(notes), childDir.path()});
        QByteArray line;
        while (!line.contains('\n') && child.waitForReadyRead(60000))
            line += child.readAllStandardOutput();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
        }
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 3 || parts[0] != "shown" || parts[2].toInt() != notes) {
            state.SkipWithError("the start failed");
            return;
        }
        state.SetIterationTime(seconds);
        rssMb = parts[1].toDouble() / 1024.0;
        state.counters["rss_MB"] = rssMb;
    }
}

BENCHMARK(BM_StartToMainWindow)
    ->Arg(0)
    ->Arg(20000)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
