// The backup right after a large code-list update: 600,000 product codes imported and then all updated, so
// that the database holds an old version of every row. WriteBackup of that database against gbak -b of the
// same file (goal: at most 1.25 times gbak -b), and for comparison gbak -b -g, which leaves the old versions
// to the engine's sweep. Each pass starts from a fresh copy of the updated file for each, since a backup that
// collects the old versions leaves a file without them; BM_BackupAfterUpdate gives the median of the passes'
// ratios (wall clock: gbak is a process of its own) as ratio_to_gbak and ratio_to_gbak_g, the mean seconds
// of each, and the archive's and gbak's backup sizes.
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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 600000;
constexpr int kPasses = 3;

// A database of ours whose PRODUCTCODES were imported and then updated, closed, kept aside as updated.fdb.
struct UpdatedDatabase
{
    UpdatedDatabase()
    {
        QDir root(dir.path());
        for (const char* sub : {"config", "etc", "dbase", "backup", "gbak"})
            root.mkpath(QLatin1String(sub));
        kv::core::ensureDatabase(dbase());
        kv::db::ConnectParams p;
        p.database = database();
        kv::db::Connection c;
        c.open(p);
        c.executeScript(QStringLiteral(
                            "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                            "INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, STATUS, REMARKS, KLEUR, SK1, SK2, \"ACTIVE\") "
                            "VALUES (:I, 'Rosa Avalanche+ ' || MOD(:I, 90) || ' cm', 'A', 'Geimporteerd uit de codelijst', "
                            "'Wit', 'S20', 'L11', 1); I = I + 1; END END^\nSET TERM ; ^\nCOMMIT;\n"
                            // The next list changes every row.
                            "UPDATE PRODUCTCODES SET PRODUCTNAAM = 'Rosa Avalanche+ ' || MOD(PRODUCTCODE, 80) || ' cm', "
                            "REMARKS = 'Bijgewerkt uit de codelijst', STATUS = 'B';\nCOMMIT;")
                            .arg(kRows));
        c.close();
        QFile::copy(database(), updated());
    }
    QString dbase() const { return dir.filePath(QStringLiteral("dbase")); }
    QString database() const { return dbase() + QStringLiteral("/JQEAB.FDB"); }
    QString updated() const { return dir.filePath(QStringLiteral("updated.fdb")); }
    QString backup() const { return dir.filePath(QStringLiteral("backup")); }
    QString gbakFolder() const { return dir.filePath(QStringLiteral("gbak")); }

    // A fresh copy of the updated file at path.
    bool fresh(const QString& path) const
    {
        QFile::remove(path);
        return QFile::copy(updated(), path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    QTemporaryDir dir;
};

UpdatedDatabase& updatedDatabase()
{
    static UpdatedDatabase d;
    return d;
}

// The program's backup, made the way the backup window makes it.
class ProgramBackup
{
public:
    explicit ProgramBackup(UpdatedDatabase& d)
        : m_dialogs(kv::ui::UnattendedDialogs::Policy::DefaultButton), m_settings(roots(d))
    {
        m_settings.setUp();
        kv::core::GlobalDmodEnvironment env;
        env.settings = &m_settings;
        env.dialogs = &m_dialogs;
        env.dbaseFolder = d.dbase();
        env.backupFolder = d.backup();
        m_global = std::make_unique<kv::core::TJQglobalDmod>(std::move(env));
        kv::core::BackupEnvironment b;
        b.global = m_global.get();
        b.settings = &m_settings;
        b.dbaseFolder = d.dbase();
        b.tempFolder = d.dir.filePath(QStringLiteral("temp"));
        b.defaultBackupFolder = d.backup();
        b.isUserAdmin = [] { return true; };
        m_module = std::make_unique<kv::core::BackupModule>(std::move(b));
    }
    ~ProgramBackup() { m_global->CloseDatabase(false); }

    void open() { m_global->OpenDatabase(false, 1); }
    void close() { m_global->CloseDatabase(false); }
    bool write(const QString& file) { return m_module->WriteBackup(file, QStringLiteral("x"), false, false, false); }

private:
    static kv::settings::SettingsRoots roots(UpdatedDatabase& d)
    {
        kv::settings::SettingsRoots r;
        r.userRoot = d.dir.filePath(QStringLiteral("config"));
        r.machineRoot = d.dir.filePath(QStringLiteral("etc"));
        return r;
    }
    kv::ui::UnattendedDialogs m_dialogs;
    kv::settings::AppSettings m_settings;
    std::unique_ptr<kv::core::TJQglobalDmod> m_global;
    std::unique_ptr<kv::core::BackupModule> m_module;
};

void BM_BackupAfterUpdate(benchmark::State& state)
{
    UpdatedDatabase& d = updatedDatabase();
    ProgramBackup backup(d);
    const QString archive = d.backup() + QStringLiteral("/b.ebu");
    const QString copy = d.gbakFolder() + QStringLiteral("/JQEAB.FDB");
    const QString fbk = d.gbakFolder() + QStringLiteral("/JQEAB.fbk");
    std::vector<double> ratios;
    std::vector<double> ratiosNoGc;
    double gbakSeconds = 0;
    double gbakNoGcSeconds = 0;
    double programSeconds = 0;
    // Seconds of gbak -b (with extra options) on a fresh copy of the updated file; negative when it failed.
    const auto gbak = [&](const QStringList& options) {
        if (!d.fresh(copy))
            return -1.0;
        QFile::remove(fbk);
        QElapsedTimer t;
        t.start();
        const int code = QProcess::execute(QStringLiteral("gbak"), QStringList{QStringLiteral("-b")} + options
                                               + QStringList{QStringLiteral("-user"), QStringLiteral("SYSDBA"), copy, fbk});
        return code == 0 ? t.nsecsElapsed() / 1e9 : -1.0;
    };
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            backup.close();
            const double noGc = gbak({QStringLiteral("-g")});
            const double floor = gbak({});
            if (floor <= 0 || noGc <= 0 || !d.fresh(d.database())) {
                state.SkipWithError("gbak or a copy failed");
                return;
            }
            backup.open();
            QFile::remove(archive);
            QElapsedTimer t;
            t.start();
            if (!backup.write(archive)) {
                state.SkipWithError("backup failed");
                return;
            }
            const double path = t.nsecsElapsed() / 1e9;
            state.SetIterationTime(path);
            ratios.push_back(path / floor);
            ratiosNoGc.push_back(path / noGc);
            gbakSeconds += floor;
            gbakNoGcSeconds += noGc;
            programSeconds += path;
            state.counters["archive_MB"] = double(QFileInfo(archive).size()) / 1e6;
            state.counters["gbak_fbk_MB"] = double(QFileInfo(fbk).size()) / 1e6;
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double n = double(ratios.size());
    state.counters["ratio_to_gbak"] = median(ratios);
    state.counters["ratio_to_gbak_g"] = median(ratiosNoGc);
    state.counters["gbak_s"] = gbakSeconds / n;
    state.counters["gbak_g_s"] = gbakNoGcSeconds / n;
    state.counters["program_s"] = programSeconds / n;
}

BENCHMARK(BM_BackupAfterUpdate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return kv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
