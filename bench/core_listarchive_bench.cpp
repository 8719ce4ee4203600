// A list archive (".abl") read back as a new list ("Lijst importeren"): an archive of the first 6,000 notes of the
// list of years (five partijen a note), and with KV_BENCH_BIG=1 one of 60,000. BM_ImportList reports wall_ms,
// box_ms (when the progress box came up) and freeze_ms (the longest time the window's thread handled no events:
// the box does not repaint and "Annuleer" is not seen meanwhile) as windowwait.h says, us_per_note (a list read
// in a time that grows with its notes keeps it the same at both sizes) and records_read of the main database per
// note. The archives are made once in TMPDIR; TMPDIR=/dev/shm leaves the disk out.
#include "core/dmod/lists.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/messagedialogs.h"
#include "tests/support/recordstats.h"

#include "benchdb.h"
#include "benchmain.h"
#include "bigdb.h"
#include "windowwait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kBigNotes = 70000;

struct Module
{
    explicit Module(const QTemporaryDir& dir, kv::db::Connection& conn, kv::settings::TYqRegistry& reg,
                    kv::ui::Dialogs& dialogs)
    {
        box = dialogs.createProgress(QString());
        kv::core::ListsEnvironment env;
        env.connection = &conn;
        env.registry = &reg;
        env.dialogs = &dialogs;
        env.progress = box.get();
        env.tempFolder = dir.filePath(QStringLiteral("temp"));
        env.noOtherUsers = [] { return true; };
        env.checkBackupFolder = [](const QString&) { return true; };
        lists = std::make_unique<kv::core::TJQEABDMod>(std::move(env));
        lists->OpenLists();
    }
    std::unique_ptr<kv::Progress> box;
    std::unique_ptr<kv::core::TJQEABDMod> lists;
};

// The archive of the first notes of the list of years, made once.
QString archiveOf(int notes)
{
    const QString target = QDir(QDir::tempPath()).filePath(QStringLiteral("kv-bench-list-%1.abl").arg(notes));
    if (QFile::exists(target))
        return target;
    QTemporaryDir dir;
    kv::db::Connection conn;
    kv::bench::openCopy(kv::bench::notesDatabase(kBigNotes), dir, conn);
    conn.executeScript(QStringLiteral("DELETE FROM AVPARTIJEN WHERE IDAVB > %1;\nDELETE FROM AVBRIEVEN WHERE ID > %1;\n"
                                      "COMMIT;")
                           .arg(notes));
    kv::settings::TYqRegistry reg(
        kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
    reg.writeString(QStringLiteral("LastListID"), QString::number(conn.scalar(QStringLiteral("SELECT MIN(ID) FROM AVBLISTMASTER")).toLongLong()));
    kv::bench::AnsweringDialogs dialogs;
    Module m(dir, conn, reg, dialogs);
    const QString made = dir.filePath(QStringLiteral("lijst.abl"));
    if (!m.lists->ExportList(made, QStringLiteral("Seizoen")))
        return {};
    m.lists.reset();
    conn.close();
    QFile::copy(made, target);
    return target;
}

void BM_ImportList(benchmark::State& state)
{
    const int notes = int(state.range(0));
    const QString archive = archiveOf(notes);
    if (archive.isEmpty()) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    kv::bench::WaitCounters counters;
    double records = 0;
    double usPerNote = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        kv::db::Connection conn;
        kv::bench::openNewDatabase(dir, conn);
        conn.execute(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Lopend')"));
        conn.commit();
        kv::settings::TYqRegistry reg(
            kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
        reg.writeString(QStringLiteral("LastListID"), QStringLiteral("1"));
        kv::bench::AnsweringDialogs dialogs;
        Module m(dir, conn, reg, dialogs);
        state.ResumeTiming();
        const qint64 before = kv::test::recordsRead(conn);
        bool imported = false;
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] { imported = m.lists->ImportList(archive); });
        records += double(kv::test::recordsRead(conn) - before);
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
        usPerNote += figures.wallMs * 1e3 / notes;
        const qint64 read = conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toLongLong();
        if (!imported || read != notes)
            state.SkipWithError("the list was not imported whole");
        state.PauseTiming();
        m.lists.reset();
        conn.close();
        state.ResumeTiming();
    }
    counters.report(state);
    state.counters["us_per_note"] = usPerNote / double(state.iterations());
    state.counters["records_read_per_note"] = records / double(state.iterations()) / notes;
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(6000);
    if (qEnvironmentVariableIntValue("KV_BENCH_BIG") == 1)
        b->Arg(60000);
}

BENCHMARK(BM_ImportList)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return kv::bench::runBenchmarks<QApplication>(argc, argv);
}
