// WriteBackup of a database of about 200 MB (the engine's backup, then the zip archive) against doing
// the same by hand with gbak -b and zip. Target: at most 1.25 times the hand-made pair.
// The folders go to TMPDIR: TMPDIR=/dev/shm leaves the disk out of the figures.
#include "core/dmod/backup.h"
#include "core/dmod/globaldmod.h"
#include "core/schema/firstrun.h"
#include "platform/db/connection.h"
#include "platform/dialogs.h"
#include "platform/settings/appsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRows = 190000; // about 1 KB a row

struct BenchFolders
{
    BenchFolders()
    {
        QDir root(dir.path());
        root.mkpath(QStringLiteral("config"));
        root.mkpath(QStringLiteral("etc"));
        root.mkpath(QStringLiteral("dbase"));
        root.mkpath(QStringLiteral("backup"));
        kv::core::ensureDatabase(dbase());
        kv::db::ConnectParams p;
        p.database = dbase() + QStringLiteral("/JQEAB.FDB");
        kv::db::Connection c;
        c.open(p);
        c.executeScript(QStringLiteral("CREATE TABLE GROOT (ID INTEGER NOT NULL PRIMARY KEY, PAD VARCHAR(1000)); COMMIT;\n"
                                       "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                       "INSERT INTO GROOT VALUES (:I, LPAD('', 1000, UUID_TO_CHAR(GEN_UUID()))); I = I + 1; "
                                       "END END^\nSET TERM ; ^\nCOMMIT;")
                            .arg(kRows));
        c.close();
    }
    QString dbase() const { return dir.filePath(QStringLiteral("dbase")); }
    QString backup() const { return dir.filePath(QStringLiteral("backup")); }

    QTemporaryDir dir;
};

BenchFolders& folders()
{
    static BenchFolders f;
    return f;
}

void BM_WriteBackup(benchmark::State& state)
{
    BenchFolders& f = folders();
    kv::ui::UnattendedDialogs dialogs(kv::ui::UnattendedDialogs::Policy::DefaultButton);
    kv::settings::SettingsRoots roots;
    roots.userRoot = f.dir.filePath(QStringLiteral("config"));
    roots.machineRoot = f.dir.filePath(QStringLiteral("etc"));
    kv::settings::AppSettings appSettings(roots);
    appSettings.setUp();
    kv::core::GlobalDmodEnvironment env;
    env.settings = &appSettings;
    env.dialogs = &dialogs;
    env.dbaseFolder = f.dbase();
    env.backupFolder = f.backup();
    kv::core::TJQglobalDmod global(std::move(env));
    global.OpenDatabase(false, 1);
    kv::core::BackupEnvironment b;
    b.global = &global;
    b.settings = &appSettings;
    b.dbaseFolder = f.dbase();
    b.tempFolder = f.dir.filePath(QStringLiteral("temp"));
    b.defaultBackupFolder = f.backup();
    b.isUserAdmin = [] { return true; };
    kv::core::BackupModule module(std::move(b));
    const QString file = f.backup() + QStringLiteral("/b.ebu");
    for (auto _ : state) {
        if (!module.WriteBackup(file, QStringLiteral("x"), false, false, false))
            state.SkipWithError("backup failed");
        state.PauseTiming();
        global.OpenDatabase(false, 1);
        QFile::remove(file);
        state.ResumeTiming();
    }
    global.CloseDatabase(false);
}

void BM_GbakPlusZip(benchmark::State& state)
{
    BenchFolders& f = folders();
    const QString fbk = f.backup() + QStringLiteral("/JQEAB.fbk");
    const QString zip = f.backup() + QStringLiteral("/hand.zip");
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                       f.dbase() + QStringLiteral("/JQEAB.FDB"), fbk})
                != 0
            || QProcess::execute(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), zip, fbk}) != 0)
            state.SkipWithError("gbak or zip failed");
        state.PauseTiming();
        QFile::remove(fbk);
        QFile::remove(zip);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_GbakPlusZip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteBackup)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
