/*
 * Declares the GlobalDmodTest base fixture that the global module tests derive from. SetUp copies
 * the template database into a fresh temporary tree, sets the ini version to "before" and points
 * the settings roots into that tree. The path helpers, exec, storedVersion and setStoredVersion
 * reach that copy through short-lived connections of their own. environment() wires the module's
 * hooks to recording members that the tests read afterwards, and openGlobal builds an opened
 * module on those hooks minus the backup ones.
 */
#pragma once

// Shared set-up of the global data module tests: a settings store, a database folder with a full
// JQEAB.FDB (made once per process and copied per test) and recording hooks.

#include "core/dmod/globaldmod.h"
#include "core/schema/dbaseini.h"
#include "core/schema/firstrun.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/settings/appsettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// Gives gtest a readable form for QString values in failure messages, printed as quoted text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kv::test {

// Points the settings at a server database given as "host/port:path", with the password enciphered.
inline void configureServer(settings::AppSettings& appSettings, const db::ConnectParams& server)
{
    settings::TYqRegistry& reg = appSettings.Reg();
    // Splits at the first colon, so "srv/3050:/data/x.fdb" gives server "srv/3050" and database
    // "/data/x.fdb". With no colon indexOf is -1, and both left(-1) and mid(0) return the whole
    // string.
    const qsizetype colon = server.database.indexOf(u':');
    reg.writeInteger(QStringLiteral("FBdbaseType"), 1);
    reg.writeString(QStringLiteral("ServerName"), server.database.left(colon));
    reg.writeString(QStringLiteral("ServerDatabase"), server.database.mid(colon + 1));
    reg.writeString(QStringLiteral("ServerUserName"), server.user);
    appSettings.writeEncryptedSetting(server.password, QStringLiteral("ServerPassWord"));
}

// The two shared tables the module opens, for a bare server database.
inline const char* kMinimalTables =
    "CREATE TABLE SETTINGS (DBASEVERSION VARCHAR(10), APPLICNAME VARCHAR(20), APPLICVERSION VARCHAR(10));\n"
    "CREATE TABLE UBDLANDCODES (UDBCODE CHAR(2) NOT NULL PRIMARY KEY, LAND VARCHAR(40));\nCOMMIT;\n";

class GlobalDmodTest : public ::testing::Test
{
protected:
    // Folder with a fresh JQEAB.FDB and JQDBase.ini, made once.
    static QString templateFolder()
    {
        // Function statics: ensureDatabase runs on the first call only, and every later call in
        // the process reuses the same folder until exit.
        static QTemporaryDir dir;
        static bool made = false;
        if (!made) {
            kv::core::ensureDatabase(dir.path());
            made = true;
        }
        return dir.path();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir root(m_dir.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("config")) && root.mkpath(QStringLiteral("etc"))
                    && root.mkpath(QStringLiteral("dbase")) && root.mkpath(QStringLiteral("backup")));
        const QString tpl = templateFolder();
        // Each test has a new m_dir, so the copy target never exists yet. Owner read and write are
        // set so the engine can open the copy for writing.
        ASSERT_TRUE(QFile::copy(QDir(tpl).filePath(QStringLiteral("JQEAB.FDB")), dbPath()));
        QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
        // Tests compare against "before" to prove that the ini was not rewritten.
        kv::core::schema::writeIniValue(iniPath(), QStringLiteral("DBase"), QStringLiteral("Version"), QStringLiteral("before"));

        settings::SettingsRoots roots;
        // The roots sit inside the temporary tree, so the test's settings never reach the real
        // user or machine stores.
        roots.userRoot = root.filePath(QStringLiteral("config"));
        roots.machineRoot = root.filePath(QStringLiteral("etc"));
        m_settings = std::make_unique<settings::AppSettings>(roots);
        m_settings->setUp();
    }

    QString dbaseFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("dbase")); }
    QString backupFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("backup")); }
    QString dbPath() const { return QDir(dbaseFolder()).filePath(QStringLiteral("JQEAB.FDB")); }
    QString iniPath() const { return QDir(dbaseFolder()).filePath(QStringLiteral("JQDBase.ini")); }
    QString iniVersion() const
    {
        return kv::core::schema::readIniValue(iniPath(), QStringLiteral("DBase"), QStringLiteral("Version"));
    }
    settings::TYqRegistry& reg() { return m_settings->Reg(); }

    db::ConnectParams params() const
    {
        // Every field but the database keeps its default value.
        db::ConnectParams p;
        p.database = dbPath();
        return p;
    }

    // Runs sql on the database from a connection of its own.
    void exec(const QString& sql, const db::Params& p = {})
    {
        // Commits and closes before returning, so the module sees the change at its next attach or
        // transaction.
        db::Connection c;
        c.open(params());
        c.execute(sql, p);
        c.commit();
        c.close();
    }
    QString storedVersion()
    {
        db::Connection c;
        c.open(params());
        // FIRST 1 reads one row even if SETTINGS holds several, and trimmed drops surrounding
        // spaces before comparison.
        const QString v = c.scalar(QStringLiteral("SELECT FIRST 1 DBASEVERSION FROM SETTINGS")).toString().trimmed();
        c.close();
        return v;
    }
    void setStoredVersion(const QString& version)
    {
        db::Params p;
        p.insert(QStringLiteral("V"), version);
        exec(QStringLiteral("UPDATE SETTINGS SET DBASEVERSION = :V"), p);
    }

    // An environment whose hooks record what they were asked.
    core::GlobalDmodEnvironment environment()
    {
        // Hooks capture this, so the environment must not outlive the fixture. writeBackup records
        // the name and reports success without writing anything.
        core::GlobalDmodEnvironment env;
        env.settings = m_settings.get();
        env.dbaseFolder = dbaseFolder();
        env.backupFolder = backupFolder();
        env.writeBackup = [this](const QString& file) {
            m_backups << file;
            return true;
        };
        env.scheduledBackup = [this] { ++m_scheduledBackups; };
        env.checkCodeListSchedule = [this] { ++m_codeListChecks; };
        env.mailErrorReport = [this](const QString& m) { m_mailed << m; };
        // Records the caption and returns false.
        env.showLocationWindow = [this](const QString& caption) {
            m_locationWindows << caption;
            return false;
        };
        return env;
    }

    // The global module over the test's database, opened, answering through dialogs; it writes no backup.
    std::unique_ptr<core::TJQglobalDmod> openGlobal(ui::Dialogs& dialogs)
    {
        auto env = environment();
        // Empty hooks mean no backup is written or scheduled; answers go through the given
        // dialogs.
        env.dialogs = &dialogs;
        env.writeBackup = {};
        env.scheduledBackup = {};
        auto global = std::make_unique<core::TJQglobalDmod>(std::move(env));
        global->JQglobalDmodCreate();
        return global;
    }

    // Per-test tree with config, etc, dbase and backup, removed together with the fixture.
    QTemporaryDir m_dir;
    std::unique_ptr<settings::AppSettings> m_settings;
    // Filled by the environment hooks: backup names, mailed reports, location captions, and counts
    // of scheduled backups and code-list checks.
    QStringList m_backups;
    QStringList m_mailed;
    QStringList m_locationWindows;
    int m_scheduledBackups = 0;
    int m_codeListChecks = 0;
};

} // namespace kv::test
