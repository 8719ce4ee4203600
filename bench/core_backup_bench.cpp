// WriteBackup of a database of about 40 MB (the engine's backup, then the zip archive) against doing
// the same by hand with gbak -b and zip. Target: at most 1.25 times the hand-made pair. BM_BackupRatio
// times both in turn in each pass (wall clock: gbak and zip are processes of their own) and gives the
// median of the ratios as ratio_to_floor, with the archives' sizes.
// The folders go to TMPDIR: TMPDIR=/dev/shm leaves the disk out of the figures.
#include "core/dmod/backup.h"
#include "core/dmod/globaldmod.h"
#include "core/schema/firstrun.h"
#include "platform/db/connection.h"
#include "platform/dialogs.h"
#include "platform/settings/appsettings.h"

#include "benchmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 40000; // about 1 KB a row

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

// The program's backup of the bench database, made the way the backup window makes it.
class ProgramBackup
{
public:
    explicit ProgramBackup(BenchFolders& f)
        : m_dialogs(kv::ui::UnattendedDialogs::Policy::DefaultButton), m_settings(roots(f))
    {
        m_settings.setUp();
        kv::core::GlobalDmodEnvironment env;
        env.settings = &m_settings;
        env.dialogs = &m_dialogs;
        env.dbaseFolder = f.dbase();
        env.backupFolder = f.backup();
        m_global = std::make_unique<kv::core::TJQglobalDmod>(std::move(env));
        m_global->OpenDatabase(false, 1);
        kv::core::BackupEnvironment b;
        b.global = m_global.get();
        b.settings = &m_settings;
        b.dbaseFolder = f.dbase();
        b.tempFolder = f.dir.filePath(QStringLiteral("temp"));
        b.defaultBackupFolder = f.backup();
        b.isUserAdmin = [] { return true; };
        m_module = std::make_unique<kv::core::BackupModule>(std::move(b));
    }
    ~ProgramBackup() { m_global->CloseDatabase(false); }

    bool write(const QString& file)
    {
        return m_module->WriteBackup(file, QStringLiteral("x"), false, false, false);
    }
    // The backup closes the database; the next one finds it open again, as in the program.
    void reopen() { m_global->OpenDatabase(false, 1); }
    // The embedded engine holds the file exclusively: gbak reaches it only while the program has it closed.
    void close() { m_global->CloseDatabase(false); }

private:
    static kv::settings::SettingsRoots roots(BenchFolders& f)
    {
        kv::settings::SettingsRoots r;
        r.userRoot = f.dir.filePath(QStringLiteral("config"));
        r.machineRoot = f.dir.filePath(QStringLiteral("etc"));
        return r;
    }
    kv::ui::UnattendedDialogs m_dialogs;
    kv::settings::AppSettings m_settings;
    std::unique_ptr<kv::core::TJQglobalDmod> m_global;
    std::unique_ptr<kv::core::BackupModule> m_module;
};

// gbak -b and zip -j of the database into the backup folder; false when either failed.
bool gbakPlusZip(BenchFolders& f, const QString& zip)
{
    const QString fbk = f.backup() + QStringLiteral("/JQEAB.fbk");
    const bool ok = QProcess::execute(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"),
                                                               QStringLiteral("SYSDBA"),
                                                               f.dbase() + QStringLiteral("/JQEAB.FDB"), fbk})
                        == 0
                    && QProcess::execute(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), zip, fbk}) == 0;
    QFile::remove(fbk);
    return ok;
}

void BM_WriteBackup(benchmark::State& state)
{
    BenchFolders& f = folders();
    ProgramBackup backup(f);
    const QString file = f.backup() + QStringLiteral("/b.ebu");
    for (auto _ : state) {
        if (!backup.write(file))
            state.SkipWithError("backup failed");
        state.PauseTiming();
        backup.reopen();
        QFile::remove(file);
        state.ResumeTiming();
    }
}

void BM_BackupRatio(benchmark::State& state)
{
    BenchFolders& f = folders();
    ProgramBackup backup(f);
    const QString file = f.backup() + QStringLiteral("/b.ebu");
    const QString zip = f.backup() + QStringLiteral("/hand.zip");
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int pass = 0; pass < 5; ++pass) {
            backup.close();
            QElapsedTimer t;
            t.start();
            if (!gbakPlusZip(f, zip)) {
                state.SkipWithError("gbak or zip failed");
                return;
            }
            const double floor = t.nsecsElapsed() / 1e9;
            backup.reopen();
            t.restart();
            if (!backup.write(file)) {
                state.SkipWithError("backup failed");
                return;
            }
            const double path = t.nsecsElapsed() / 1e9;
            state.SetIterationTime(path);
            ratios.push_back(path / floor);
            state.counters["archive_MB"] = double(QFileInfo(file).size()) / 1e6;
            state.counters["hand_zip_MB"] = double(QFileInfo(zip).size()) / 1e6;
            backup.reopen();
            QFile::remove(file);
            QFile::remove(zip);
        }
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_to_floor"] = ratios[ratios.size() / 2];
}

void BM_GbakPlusZip(benchmark::State& state)
{
    BenchFolders& f = folders();
    const QString zip = f.backup() + QStringLiteral("/hand.zip");
    for (auto _ : state) {
        if (!gbakPlusZip(f, zip))
            state.SkipWithError("gbak or zip failed");
        state.PauseTiming();
        QFile::remove(zip);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_GbakPlusZip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BackupRatio)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return kv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
