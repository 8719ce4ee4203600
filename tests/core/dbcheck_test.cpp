// The database check and repair on real database files, compared with gfix.

#include "core/dmod/backup.h"
#include "core/dmod/dbcheck.h"
#include "core/util/progresslog.h"
#include "platform/db/connection.h"
#include "platform/db/validationhelper.h"
#include "tests/core/backup_testutil.h"
#include "tests/core/globaldmod_fixture.h"
#include "tests/support/fbtest.h"
#include "tests/support/scripteddialogs.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace kv;
using kv::ui::Button;
using kv::backuptest::inode;

namespace {

// gfix's own verdict on a copy of the database: its output (empty when healthy).
QString gfixValidate(const QString& database, const QString& folder)
{
    // Works on a copy in the given folder, removed first because QFile::copy fails when the target
    // exists, and removed again afterwards, so gfix never touches the file the tests reopen.
    const QString copy = QDir(folder).filePath(QStringLiteral("gfix-copy.fdb"));
    QFile::remove(copy);
    QFile::copy(database, copy);
    QProcess p;
    // Merged channels put gfix's error stream into the same output, so anything it prints on
    // either stream makes the result non-empty.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), copy});
    // Waits up to 120000 ms, two minutes, for gfix before its output is read.
    p.waitForFinished(120000);
    QFile::remove(copy);
    return QString::fromUtf8(p.readAll()).trimmed();
}

// Fixture with an open database holding a table of 4000 padded rows, plus backup and maintenance
// modules wired to it, so each test can check or repair that database.
class DbCheckTest : public kv::test::GlobalDmodTest
{
protected:
    void SetUp() override
    {
        GlobalDmodTest::SetUp();
        if (HasFatalFailure())
            return;
        m_global = openGlobal(m_dialogs);
        ASSERT_TRUE(m_global->JQDatabase().isOpen());
        // openGlobal records its dialogs in m_dialogs; clearing them here means each test's
        // expectations see only dialogs raised by the code under test.
        m_dialogs.clear();
        db::Connection& c = m_global->JQDatabase();
        // GROOT gives the checks real data pages: 4000 rows of 300 characters are about 1.2 MB,
        // enough for spoilAPage to find more than four data pages of the table.
        c.executeScript(QStringLiteral("CREATE TABLE GROOT (ID INTEGER NOT NULL PRIMARY KEY, PAD VARCHAR(300)); COMMIT;"));
        // SET TERM switches the terminator so the EXECUTE BLOCK body, with its own semicolons,
        // reaches the engine as one statement; LPAD of an empty string to 300 repeats the
        // ten-letter pattern thirty times.
        c.executeScript(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 4000) DO BEGIN "
                                       "INSERT INTO GROOT VALUES (:I, LPAD('', 300, 'abcdefghij')); I = I + 1; END END^\n"
                                       "SET TERM ; ^\nCOMMIT;"));

        core::BackupEnvironment b;
        b.global = m_global.get();
        b.settings = m_settings.get();
        b.dbaseFolder = dbaseFolder();
        b.tempFolder = QDir(m_dir.path()).filePath(QStringLiteral("temp"));
        b.defaultBackupFolder = backupFolder();
        // The admin check always succeeds, so the backup module never refuses for lack of rights.
        b.isUserAdmin = [] { return true; };
        m_backup = std::make_unique<core::BackupModule>(std::move(b));

        core::MaintenanceEnvironment m;
        m.global = m_global.get();
        m.backup = m_backup.get();
        m.documentsFolder = documents();
        // A fixed clock makes the check log's file name predictable, which HealthyDatabase spells
        // out in full.
        m.now = [] { return QDateTime(QDate(2026, 6, 1), QTime(9, 30, 5)); };
        // The log window is the fixture's RecordingLog, so tests can read back the caption, lines
        // and state it was given.
        m.openLog = [this] { return &m_shown; };
        m_maintenance = std::make_unique<core::DatabaseMaintenance>(std::move(m));
    }

    void TearDown() override
    {
        // Released newest first, before the base fixture tears down, since the maintenance module
        // holds raw pointers to the backup and global modules, and the backup module to the global
        // one.
        m_maintenance.reset();
        m_backup.reset();
        m_global.reset();
    }

    QString documents() const { return QDir(m_dir.path()).filePath(QStringLiteral("docs")); }
    // Counts GROOT's rows over the current connection; the repair test expects all 4000 back.
    int rows() { return m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM GROOT")).toInt(); }

    // Overwrites one of the table's data pages (near the end of the file) with bytes that make no sense.
    void spoilAPage()
    {
        // Closed so the file can be edited beneath the engine; it is reopened at the end.
        m_global->CloseDatabase(false);
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray header = f.read(20);
        // The page size is bytes 16 and 17 of the header page, read as a little-endian 16-bit
        // number.
        const int pageSize = int(uchar(header.at(16))) | (int(uchar(header.at(17))) << 8);
        // Integer division: a partly written last page is not counted.
        const qint64 pages = f.size() / pageSize;
        // The table is the last one made: its data pages carry the highest relation number. One in the
        // middle of them gets its record index overwritten.
        auto relationOf = [&](qint64 page) {
            f.seek(page * pageSize);
            const QByteArray head = f.read(22);
            // Only pages whose first byte is 5 are taken, with bytes 20 and 21 as their relation
            // number, again little-endian; a short read or any other first byte yields -1.
            return head.size() == 22 && head.at(0) == 5 ? int(uchar(head.at(20))) | (int(uchar(head.at(21))) << 8) : -1;
        };
        QList<qint64> dataPages;
        int highest = -1;
        // Page 0 is the header page read above, so the scan starts at 1.
        for (qint64 page = 1; page < pages; ++page) {
            const int relation = relationOf(page);
            // A higher relation number starts the list afresh, so at the end it holds only the
            // pages of the highest relation, in file order.
            if (relation > highest) {
                highest = relation;
                dataPages.clear();
            }
            // The relation >= 0 test keeps pages yielding -1 out while highest is still -1.
            if (relation == highest && relation >= 0)
                dataPages << page;
        }
        // More than four pages are needed so the middle one lies among other pages of the table;
        // with ten pages, dataPages.at(5) is the one spoilt.
        const bool spoilt = dataPages.size() > 4;
        if (spoilt) {
            // The write starts 24 bytes into the page, past what relationOf reads, and 2000 bytes
            // of 0xff replace what follows.
            f.seek(dataPages.at(dataPages.size() / 2) * pageSize + 24);
            f.write(QByteArray(2000, '\xff'));
        }
        // Asserted after the write attempt, so a failure reports that the table had too few data
        // pages.
        ASSERT_TRUE(spoilt);
        f.close();
        m_global->OpenDatabase(true, 1);
    }

    kv::test::ScriptedDialogs m_dialogs{false};
    std::unique_ptr<core::TJQglobalDmod> m_global;
    std::unique_ptr<core::BackupModule> m_backup;
    std::unique_ptr<core::DatabaseMaintenance> m_maintenance;
    core::RecordingLog m_shown;
};

TEST_F(DbCheckTest, HealthyDatabase)
{
    m_global->CloseDatabase(false);
    // gfix must find nothing first, so a failing check below points at the maintenance code rather
    // than the test database; gfix reads its copy while the database is closed.
    EXPECT_EQ(gfixValidate(dbPath(), m_dir.path()), QString());
    m_global->OpenDatabase(true, 1);

    // On failure the module's log lines are printed to show what it found.
    EXPECT_TRUE(m_maintenance->CheckDatabase()) << m_maintenance->logLines().join(u'\n').toStdString();
    EXPECT_TRUE(m_global->JQDatabase().isOpen());
    const QString log = QDir(documents()).filePath(QStringLiteral("JQEAB_checklog260601-093005.txt"));
    EXPECT_EQ(m_maintenance->lastLogFile(), log);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The log opens with its title and note lines, CRLF-ended, then a rule of 53 '=' characters.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Controleren database: JQEAB\r\n(dit kan enkele minuten duren)\r\n")
                                + QString(53, u'=')));
    EXPECT_TRUE(text.contains(QStringLiteral("Geen fouten gevonden.")));
    // The log window showed the lines and may be closed now.
    EXPECT_EQ(m_shown.caption(), QStringLiteral("Controleren database"));
    EXPECT_EQ(m_shown.lines().last(), QStringLiteral("Log bestand opgeslagen in ") + log);
    EXPECT_TRUE(m_shown.finished());
    EXPECT_FALSE(m_shown.busy());
}

TEST_F(DbCheckTest, SpoiltPageIsReported)
{
    spoilAPage();
    // spoilAPage leaves the database open; it is closed again so gfix copies a settled file.
    m_global->CloseDatabase(false);
    const QString gfix = gfixValidate(dbPath(), m_dir.path());
    // gfix's report is the proof the page was damaged; without it a passing check would prove
    // nothing, so the test stops.
    ASSERT_FALSE(gfix.isEmpty()) << "the page was not spoilt";
    m_global->OpenDatabase(true, 1);

    // The check must fail, leave out the no-errors line and mention an error in any letter case;
    // gfix's report is printed beside the log to compare the two.
    EXPECT_FALSE(m_maintenance->CheckDatabase());
    const QString log = m_maintenance->logLines().join(u'\n');
    EXPECT_FALSE(log.contains(QStringLiteral("Geen fouten gevonden."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << log.toStdString() << "\ngfix:\n" << gfix.toStdString();
    // Even after a failed check the database is open again.
    EXPECT_TRUE(m_global->JQDatabase().isOpen());
}

// The user's own database, damaged so that the engine's validation never ends and reports errors all the while:
// the check stops at its first errors, names them in its log, and the database opens again.
TEST_F(DbCheckTest, AValidationThatReportsErrorsWithoutEndIsStoppedAtItsFirstErrors)
{
    // Skipped when db::engineLogs() finds no engine log this user can read.
    if (db::engineLogs().isEmpty())
        GTEST_SKIP() << "the engine keeps no log this user can read";
    m_global->CloseDatabase(false);
    // makeValidationEndless damages the file while the database is closed; reopening lets the
    // check start from a normal open.
    ASSERT_TRUE(kv::backuptest::makeValidationEndless(dbPath()));
    m_global->OpenDatabase(true, 1);

    EXPECT_FALSE(m_maintenance->CheckDatabase());
    const QString log = m_maintenance->logLines().join(u'\n');
    // The log must quote the page errors found before the check stopped, and must not contain the
    // word mislukt.
    EXPECT_TRUE(log.contains(QStringLiteral("Error: Page"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("mislukt"))) << log.toStdString();
    EXPECT_TRUE(m_global->JQDatabase().isOpen());
}

TEST_F(DbCheckTest, RepairAfterASafetyCopy)
{
    // The file's inode before the repair; a different one afterwards shows the database was
    // replaced by a new file.
    const ino_t before = inode(dbPath());
    // First the question is answered Cancel: the repair returns false and no backup file is made.
    m_dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("reparatie of herrangschikken"));
    EXPECT_FALSE(m_maintenance->RepairDatabase());
    EXPECT_TRUE(QDir(backupFolder()).entryList({QStringLiteral("*.ebu")}).isEmpty());

    // Answered OK this time, so a safety copy goes to the backup folder before the repair.
    m_dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("reparatie of herrangschikken"));
    EXPECT_TRUE(m_maintenance->RepairDatabase()) << m_dialogs.allTexts().join(u'\n').toStdString();
    m_dialogs.verifyDone();
    // Exactly one backup file, with the EABbu_ prefix.
    EXPECT_EQ(QDir(backupFolder()).entryList({QStringLiteral("EABbu_*.ebu")}).size(), 1);
    EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("Database reparatie (Csizes Foreign Key recreate) succesvol voltooid.")));
    ASSERT_TRUE(m_global->JQDatabase().isOpen());
    EXPECT_EQ(rows(), 4000);
    // The database is a new file, and nothing of the work is left beside it.
    EXPECT_NE(inode(dbPath()), before);
    // Hidden entries named .kv-* in the database folder would be left from the repair's work; none
    // may remain.
    EXPECT_EQ(QDir(dbaseFolder()).entryList({QStringLiteral(".kv-*")}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

// Another program attached to a server database: the repair is refused before it asks or backs up
// anything; once that program has gone the repair goes on to its question.
class DbRepairServerTest : public kv::test::ServerDbTest
{
};

TEST_F(DbRepairServerTest, RefusedWhileAnotherProgramIsAttached)
{
    {
        // The scope closes the setup connection once the minimal tables exist, so it is not
        // attached when the other users are counted.
        auto setup = connect();
        setup->executeScript(QString::fromLatin1(kv::test::kMinimalTables));
    }
    QTemporaryDir dir;
    // Settings under the temporary directory, pointed at the test server by configureServer.
    settings::AppSettings appSettings({dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("etc"))});
    appSettings.setUp();
    kv::test::configureServer(appSettings, params());
    QDir().mkpath(dir.filePath(QStringLiteral("backup")));

    kv::test::ScriptedDialogs dialogs{false};
    core::GlobalDmodEnvironment env;
    env.settings = &appSettings;
    env.dialogs = &dialogs;
    env.dbaseFolder = dir.path();
    env.backupFolder = dir.filePath(QStringLiteral("backup"));
    core::TJQglobalDmod global(env);
    // The global module opens the database with the parameters it reads back from those settings.
    global.JQDatabase().open(global.configuredParams());

    core::BackupEnvironment b;
    b.global = &global;
    b.settings = &appSettings;
    b.dbaseFolder = dir.path();
    b.tempFolder = dir.filePath(QStringLiteral("temp"));
    b.defaultBackupFolder = env.backupFolder;
    b.isUserAdmin = [] { return true; };
    core::BackupModule backup(std::move(b));
    core::MaintenanceEnvironment m;
    m.global = &global;
    m.backup = &backup;
    m.documentsFolder = dir.filePath(QStringLiteral("docs"));
    core::DatabaseMaintenance maintenance(std::move(m));

    // isql-fb stays attached while its input is open.
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), params().user,
                                           QStringLiteral("-password"), params().password, params().database});
    ASSERT_TRUE(isql.waitForStarted());
    isql.write("SELECT 'attached' FROM RDB$DATABASE;\n");
    // Reads until isql echoes "attached", waiting at most 100 ms per turn for up to 300 turns,
    // about 30 seconds, so the attachment exists before it is checked.
    for (int i = 0; i < 300 && !isql.readAll().contains("attached"); ++i)
        isql.waitForReadyRead(100);
    ASSERT_FALSE(global.NoOtherUsers());

    dialogs.clear();
    // Refused with exactly one error dialog and no question before it, nothing in the backup
    // folder, and the database still open.
    EXPECT_FALSE(maintenance.RepairDatabase());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Database repareren of herrangschikken kan alleen\r\nals er geen andere gebruikers "
                                         "actief zijn\r\n(zie. Window|Netwerk gebruiks-status)")});
    EXPECT_EQ(dialogs.shown().size(), 1);
    EXPECT_TRUE(QDir(env.backupFolder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(global.JQDatabase().isOpen());

    // QUIT and closing its input make isql detach and exit; up to 30 seconds are allowed.
    isql.write("QUIT;\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(30000));
    dialogs.clear();
    // With isql gone the repair reaches its OK/Cancel question; Cancel makes it return false
    // without any error dialog.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("reparatie of herrangschikken"));
    EXPECT_FALSE(maintenance.RepairDatabase());
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty());
}

} // namespace
