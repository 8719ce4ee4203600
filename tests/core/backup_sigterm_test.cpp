// A termination signal while a backup or a restore runs: the program ends in order, the database
// stays as it was and opens, and no half-written file is left behind.

#include "core/dmod/backup.h"
#include "core/dmod/globaldmod.h"
#include "core/settings/generalkeys.h"
#include "platform/db/connection.h"
#include "platform/dialogs.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"
#include "tests/core/globaldmod_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace kv;

namespace {

constexpr const char* kChildMode = "KV_BACKUP_SIGTERM_CHILD";
constexpr const char* kChildRoot = "KV_BACKUP_SIGTERM_ROOT";
constexpr int kRows = 120000;

core::BackupEnvironment backupEnvironment(core::TJQglobalDmod& global, settings::AppSettings& appSettings, const QString& root)
{
    core::BackupEnvironment b;
    b.global = &global;
    b.settings = &appSettings;
    b.dbaseFolder = root + QStringLiteral("/dbase");
    b.tempFolder = root + QStringLiteral("/temp");
    b.defaultBackupFolder = root + QStringLiteral("/backup");
    b.isUserAdmin = [] { return true; };
    return b;
}

// The child: writes a backup (mode "backup") or restores one ("restore") of the folders under root.
// Exit code 0: the work stopped on the signal and reported it as not done. The parent runs this test
// alone in a process of its own; elsewhere it is skipped.
TEST(BackupSigtermChild, Work)
{
    if (!qEnvironmentVariableIsSet(kChildMode))
        GTEST_SKIP() << "runs as the child of the tests below";
    const QByteArray mode = qgetenv(kChildMode);
    const QString root = qEnvironmentVariable(kChildRoot);
    ui::UnattendedDialogs dialogs(ui::UnattendedDialogs::Policy::DefaultButton);
    ui::Dialogs::setCurrent(&dialogs);
    settings::SettingsRoots roots;
    roots.userRoot = root + QStringLiteral("/config");
    roots.machineRoot = root + QStringLiteral("/etc");
    settings::AppSettings appSettings(roots);
    appSettings.setUp();
    core::GlobalDmodEnvironment env;
    env.settings = &appSettings;
    env.dialogs = &dialogs;
    env.dbaseFolder = root + QStringLiteral("/dbase");
    env.backupFolder = root + QStringLiteral("/backup");
    core::TJQglobalDmod global(std::move(env));
    global.OpenDatabase(false, 1);
    core::BackupModule backup(backupEnvironment(global, appSettings, root));
    std::puts("running");
    std::fflush(stdout);
    bool done = true;
    if (mode == "backup")
        done = backup.WriteBackup(root + QStringLiteral("/backup/b.ebu"), QStringLiteral("x"), false, false, true);
    else
        done = backup.RestoreBackup(root + QStringLiteral("/backup/old.ebu"));
    std::fflush(stderr);
    std::_Exit(done ? 3 : 0);
}

QStringList leftovers(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral(".kv-*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

class BackupSigterm : public kv::test::GlobalDmodTest
{
protected:
    void SetUp() override
    {
        GlobalDmodTest::SetUp();
        if (HasFatalFailure())
            return;
        // A database large enough that its backup and restore take a while, filled once per process.
        static QTemporaryDir filled;
        static bool made = false;
        const QString big = filled.filePath(QStringLiteral("groot.fdb"));
        if (!made) {
            ASSERT_TRUE(QFile::copy(dbPath(), big));
            db::ConnectParams p;
            p.database = big;
            db::Connection c;
            c.open(p);
            c.executeScript(QStringLiteral("CREATE TABLE GROOT (ID INTEGER NOT NULL PRIMARY KEY, PAD VARCHAR(300)); COMMIT;\n"
                                           "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                           "INSERT INTO GROOT VALUES (:I, LPAD('', 300, UUID_TO_CHAR(GEN_UUID()))); I = I + 1; "
                                           "END END^\nSET TERM ; ^\nCOMMIT;")
                                .arg(kRows));
            c.close();
            made = true;
        }
        ASSERT_TRUE(QFile::remove(dbPath()) && QFile::copy(big, dbPath()));
    }

    int rows()
    {
        db::Connection c;
        c.open(params());
        const int n = c.scalar(QStringLiteral("SELECT COUNT(*) FROM GROOT")).toInt();
        c.close();
        return n;
    }

    // Runs the child; sends SIGTERM once a file matching pattern has grown in folder. The exit code,
    // or -1 when the child did not end (or ended otherwise).
    int terminateChild(const char* mode, const QString& folder, const QString& pattern)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMode), QString::fromLatin1(mode));
        env.insert(QString::fromLatin1(kChildRoot), m_dir.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BackupSigtermChild.*")});
        EXPECT_TRUE(child.waitForStarted());
        // The test framework writes its own lines first.
        QDeadlineTimer started(60000);
        bool running = false;
        while (!running && child.state() == QProcess::Running && !started.hasExpired()) {
            if (child.canReadLine())
                running = child.readLine().trimmed() == "running";
            else
                child.waitForReadyRead(100);
        }
        EXPECT_TRUE(running);
        // The engine is writing the new file.
        QDeadlineTimer writing(60000);
        bool seen = false;
        while (!seen && child.state() == QProcess::Running && !writing.hasExpired()) {
            for (const QFileInfo& f : QDir(folder).entryInfoList({pattern}, QDir::Files | QDir::Hidden))
                seen = seen || f.size() > 0;
            if (!seen)
                QThread::msleep(5);
        }
        EXPECT_TRUE(seen) << "the child did not get to writing " << pattern.toStdString();
        child.terminate();
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished();
            return -1;
        }
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }
};

TEST_F(BackupSigterm, DuringTheBackup)
{
    EXPECT_EQ(terminateChild("backup", backupFolder(), QStringLiteral(".kv-*.fbk")), 0);
    EXPECT_FALSE(QFileInfo::exists(QDir(backupFolder()).filePath(QStringLiteral("b.ebu"))));
    EXPECT_EQ(leftovers(backupFolder()), QStringList());
    EXPECT_EQ(rows(), kRows);
}

TEST_F(BackupSigterm, DuringTheRestore)
{
    {
        auto env = environment();
        env.writeBackup = {};
        env.scheduledBackup = {};
        ui::UnattendedDialogs dialogs(ui::UnattendedDialogs::Policy::DefaultButton);
        env.dialogs = &dialogs;
        core::TJQglobalDmod global(std::move(env));
        global.OpenDatabase(false, 1);
        core::BackupModule backup(backupEnvironment(global, *m_settings, m_dir.path()));
        ASSERT_TRUE(backup.WriteBackup(QDir(backupFolder()).filePath(QStringLiteral("old.ebu")), QStringLiteral("x"), false,
                                       false, false));
    }
    // Work after the backup that a cancelled restore must not undo.
    {
        db::Connection c;
        c.open(params());
        c.execute(QStringLiteral("DELETE FROM GROOT WHERE ID < 1000"));
        c.commit();
        c.close();
    }
    const QString version = iniVersion();
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(terminateChild("restore", dbaseFolder(), QStringLiteral(".kv-*.fdb")), 0);
    EXPECT_EQ(leftovers(dbaseFolder()), QStringList());
    EXPECT_EQ(rows(), kRows - 1000);
    // The settings file still names the version of the database that stayed.
    EXPECT_EQ(iniVersion(), version);
}

} // namespace
