// What a restore checks before the restored database replaces the user's: a database the engine finds
// damaged, another program's database that borrows our names, a read-only database; and what a killed
// restore left behind.

#include "core/dmod/backup.h"
#include "platform/db/connection.h"
#include "platform/db/validationhelper.h"
#include "tests/core/backup_restorefixture.h"
#include "tests/core/backup_testutil.h"

#include <QProcess>
#include <QtEndian>


using namespace kv;
using kv::ui::Button;
using kv::backuptest::fileBytes;
using kv::backuptest::inode;
using kv::backuptest::isql;
using kv::backuptest::run;
using kv::backuptest::ToolRun;

using RestoreCheckTest = kv::backuptest::RestoreFixture;

namespace {

// Writes garbage over every byte of each page but its header (type, flags, checksum, generation).
bool damagePages(const QString& database, int pageSize, const QList<int>& pages)
{
    QFile f(database);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    for (const int page : pages) {
        QByteArray garbage(pageSize - 16, '\0');
        for (qsizetype i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 131 + page * 7 + 0x5A) & 0xFF);
        if (!f.seek(qint64(page) * pageSize + 16) || f.write(garbage) != garbage.size())
            return false;
    }
    return true;
}

// A database of ours whose two pointer pages are garbage (header page and catalogue whole): the engine's
// validation finds it damaged before it could replace the user's, and the program goes on. Small, the validation
// mostly ends before the helper looks in the engine's log; large, the helper mostly stops it at its first errors.
// Either way the refusal is the same.
TEST_F(RestoreCheckTest, DamagedDatabaseIsRefusedBeforeItReplacesTheUsers)
{
    for (const int paddingRows : {0, 12'000}) {
        SCOPED_TRACE(paddingRows);
        m_dialogs.clear();
        m_log.clear();
        const QString damaged = ourDatabase(QStringLiteral("beschadigd%1.fdb").arg(paddingRows));
        if (paddingRows > 0) {
            const ToolRun padding = isql(damaged, QStringLiteral(
                "CREATE TABLE ZZ_PADDING (ID INTEGER, T VARCHAR(2000));\nCOMMIT;\n"
                "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                "INSERT INTO ZZ_PADDING VALUES (:I, RPAD('', 2000, UUID_TO_CHAR(GEN_UUID()))); I = I + 1; END END^\n"
                "SET TERM ; ^\nCOMMIT;\n")
                                                          .arg(paddingRows));
            ASSERT_EQ(padding.exitCode, 0) << padding.output.toStdString();
        }
        const ToolRun pages = isql(damaged, QStringLiteral(
            "SET HEADING OFF;\nSELECT MON$PAGE_SIZE FROM MON$DATABASE;\n"
            "SELECT FIRST 2 P.RDB$PAGE_NUMBER FROM RDB$PAGES P JOIN RDB$RELATIONS R ON R.RDB$RELATION_ID = P.RDB$RELATION_ID "
            "WHERE P.RDB$PAGE_TYPE = 4 AND R.RDB$RELATION_NAME IN ('UBDLANDCODES', 'VEILINGNRS') ORDER BY P.RDB$PAGE_NUMBER;\n"));
        ASSERT_EQ(pages.exitCode, 0) << pages.output.toStdString();
        QList<int> numbers;
        for (const QString& word : pages.output.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            numbers << word.toInt();
        ASSERT_EQ(numbers.size(), 3) << pages.output.toStdString();
        const int pageSize = numbers.takeFirst();
        ASSERT_EQ(qFromLittleEndian<quint16>(fileBytes(damaged).constData() + 16), pageSize);
        ASSERT_TRUE(damagePages(damaged, pageSize, numbers));
        makeArchive(damaged, QStringLiteral("JQEAB.FDB"));

        const ino_t database = inode(dbPath());
        EXPECT_FALSE(m_backup->RestoreBackup(archive()));
        m_dialogs.verifyDone();
        const QString shown = m_dialogs.allTexts().join(u'\n');
        EXPECT_TRUE(shown.contains(QStringLiteral("is beschadigd"))) << shown.toStdString();
        // The engine's own words go to the log, not under the Dutch sentence: the errors it wrote into its log (a
        // validation stopped at its first errors), or its summary (one that ended before).
        const QRegularExpression engineWords(QStringLiteral("\\bError: |Summary of validation errors"));
        EXPECT_FALSE(shown.contains(engineWords)) << shown.toStdString();
        const QString log = m_log.join(u'\n');
        const qsizetype found = log.indexOf(QStringLiteral(" found:"));
        ASSERT_GE(found, 0) << log.toStdString();
        EXPECT_TRUE(log.mid(found).contains(engineWords)) << log.toStdString();
        expectUnchanged(database);
    }
}

// The check runs in a process of its own; one that does not end in time is stopped, and the user is told.
TEST_F(RestoreCheckTest, ValidationThatDoesNotEndIsStopped)
{
    const QString hang = QDir(work()).filePath(QStringLiteral("hangt.sh"));
    {
        QFile script(hang);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntrap '' TERM INT\nexec sleep 600\n");
    }
    QFile::setPermissions(hang, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    core::BackupEnvironment b = backupEnvironment();
    b.databaseValidator = hang;
    b.validationTimeLimit = std::chrono::seconds(1);
    m_backup = std::make_unique<core::BackupModule>(std::move(b));
    makeArchive(ourDatabase(QStringLiteral("goed.fdb")), QStringLiteral("JQEAB.FDB"));

    const ino_t database = inode(dbPath());
    EXPECT_FALSE(m_backup->RestoreBackup(archive()));
    m_dialogs.verifyDone();
    const QString shown = m_dialogs.allTexts().join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("niet binnen 1 seconden klaar"))) << shown.toStdString();
    expectUnchanged(database);
    EXPECT_NE(run(QStringLiteral("pgrep"), {QStringLiteral("-f"), hang}).exitCode, 0) << "the check is still running";
}

// The user's database shut down while the check ran (gfix): after the refusal the reopen offers to reconnect
// once; "Nee" leaves the program without a database, nothing asked twice, and it opens once the database is back.
TEST_F(RestoreCheckTest, ReopenOfADatabaseShutDownMeanwhileAsksOnce)
{
    const QString shutDown = QDir(work()).filePath(QStringLiteral("afsluiten.sh"));
    {
        QFile script(shutDown);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ngfix -user SYSDBA -shut full -force 0 '" + QFile::encodeName(dbPath())
                     + "' || exit 3\necho 'niet gecontroleerd' >&2\nexit 1\n");
    }
    QFile::setPermissions(shutDown, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    core::BackupEnvironment b = backupEnvironment();
    b.databaseValidator = shutDown;
    m_backup = std::make_unique<core::BackupModule>(std::move(b));
    makeArchive(ourDatabase(QStringLiteral("goed.fdb")), QStringLiteral("JQEAB.FDB"));

    const ino_t database = inode(dbPath());
    m_dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Opnieuw verbinden met de database?"));
    bool restored = true;
    EXPECT_NO_THROW(restored = m_backup->RestoreBackup(archive()));
    EXPECT_FALSE(restored);
    m_dialogs.verifyDone();
    const QString shown = m_dialogs.allTexts().join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("kon niet worden gecontroleerd"))) << shown.toStdString();
    EXPECT_FALSE(m_global->JQDatabase().isOpen());
    EXPECT_EQ(inode(dbPath()), database);

    ASSERT_EQ(run(QStringLiteral("gfix"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-online"), dbPath()})
                  .exitCode,
              0);
    m_global->OpenDatabase(true, 1);
    ASSERT_TRUE(m_global->JQDatabase().isOpen()) << m_dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES")).toInt(), 2);
}

// A database whose validation never ends and reports errors all the while: the check stops once it has
// reported errors, long before its time is up, and the database is refused as damaged.
TEST_F(RestoreCheckTest, ValidationThatReportsErrorsWithoutEndIsStoppedAtItsFirstErrors)
{
    if (db::engineLogs().isEmpty())
        GTEST_SKIP() << "the engine keeps no log this user can read";
    const QString endless = ourDatabase(QStringLiteral("eindeloos.fdb"));
    ASSERT_TRUE(kv::backuptest::makeValidationEndless(endless));
    core::BackupEnvironment b = backupEnvironment();
    b.validationTimeLimit = std::chrono::seconds(90);
    m_backup = std::make_unique<core::BackupModule>(std::move(b));
    makeArchive(endless, QStringLiteral("JQEAB.FDB"));

    const ino_t database = inode(dbPath());
    EXPECT_FALSE(m_backup->RestoreBackup(archive()));
    m_dialogs.verifyDone();
    const QString shown = m_dialogs.allTexts().join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("is beschadigd"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("niet binnen"))) << shown.toStdString();
    expectUnchanged(database);
}

// A check that cannot run or tells nothing: a helper that is missing, one that may not be run, one that ends
// without a word and one that fails in English. Each is refused in Dutch; the system's words go to the log.
TEST_F(RestoreCheckTest, ACheckThatCannotRunOrSaysNothingIsRefusedInDutch)
{
    const auto script = [this](const QString& name, const QByteArray& text, bool executable) {
        const QString path = QDir(work()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFile::Permissions()));
        return path;
    };
    const struct
    {
        const char* what;
        QString helper;
        QString reason;
        QString system; // what the log holds
    } cases[] = {
        {"missing", QDir(work()).filePath(QStringLiteral("ontbreekt")), QStringLiteral("ontbreekt"), QStringLiteral("No such file")},
        {"not executable", script(QStringLiteral("geenrechten.sh"), "#!/bin/sh\nexit 0\n", false), QStringLiteral("rechten"),
         QStringLiteral("Permission denied")},
        {"silent", script(QStringLiteral("stil.sh"), "#!/bin/sh\ncat >/dev/null\nexit 0\n", true),
         QStringLiteral("geen volledig verslag"), {}},
        {"failing in English", script(QStringLiteral("engels.sh"), "#!/bin/sh\necho 'I/O error during open' >&2\nexit 1\n", true),
         QStringLiteral("Firebird kon de database niet controleren"), QStringLiteral("I/O error during open")},
    };
    makeArchive(ourDatabase(QStringLiteral("goed.fdb")), QStringLiteral("JQEAB.FDB"));
    const ino_t database = inode(dbPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.clear();
        m_log.clear();
        core::BackupEnvironment b = backupEnvironment();
        b.databaseValidator = c.helper;
        m_backup = std::make_unique<core::BackupModule>(std::move(b));
        EXPECT_FALSE(m_backup->RestoreBackup(archive()));
        m_dialogs.verifyDone();
        const QString shown = m_dialogs.allTexts().join(u'\n');
        EXPECT_TRUE(shown.contains(QStringLiteral("kon niet worden gecontroleerd"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.reason)) << shown.toStdString();
        for (const char* english : {"execvp", "No such file", "Permission denied", "I/O error"})
            EXPECT_FALSE(shown.contains(QLatin1String(english))) << shown.toStdString();
        EXPECT_TRUE(m_log.join(u'\n').contains(c.system)) << m_log.join(u'\n').toStdString();
        expectUnchanged(database);
    }
}

// Another program's database with our eight table names (each with a column of its own), the version column
// and the two column procedures: refused as a backup and as a file, before it replaces the user's.
TEST_F(RestoreCheckTest, ForeignDatabaseWithOurNamesIsRefused)
{
    const QString foreign = QDir(work()).filePath(QStringLiteral("vreemd.fdb"));
    QString statements = QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PAGE_SIZE 4096;\n"
                                        "CREATE TABLE SETTINGS (DBASEVERSION VARCHAR(20), BOEKJAAR INTEGER);\n")
                             .arg(foreign);
    for (const char* table : {"AVBLISTMASTER", "AVBRIEVEN", "AVPARTIJEN", "AVBSNELCODES", "AFLEVFUST", "EANCOMNRS", "AANVOERDERNRS"})
        statements += QStringLiteral("CREATE TABLE %1 (KLANTNAAM VARCHAR(40));\n").arg(QLatin1String(table));
    statements += QStringLiteral(
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE ADD_COLUMN (TABLE_NAME VARCHAR(31), COL_NAME VARCHAR(31), DATA_TYPE VARCHAR(100)) AS BEGIN END^\n"
        "CREATE PROCEDURE DROP_COLUMN (TABLE_NAME VARCHAR(31), COL_NAME VARCHAR(31)) AS BEGIN END^\n"
        "SET TERM ; ^\nCOMMIT;\nINSERT INTO SETTINGS VALUES ('3.2', 2026);\nCOMMIT;\nQUIT;\n");
    const ToolRun made = run(QStringLiteral("isql-fb"), {QStringLiteral("-q")}, statements);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    ASSERT_TRUE(made.output.trimmed().isEmpty()) << made.output.toStdString();

    expectEachRefused({{gbakBackup(foreign), QStringLiteral("JQEAB.fbk")}, {foreign, QStringLiteral("JQEAB.FDB")}},
                      QStringLiteral("niet herkend als een Kolvanta EAB database"), QStringLiteral("Error DB"));
}

// A database of ours with a trigger that runs at every attach and refuses it: the program's schema has no
// database trigger, and such a database is refused as a backup and as a file before it could lock the user out.
TEST_F(RestoreCheckTest, DatabaseWithADatabaseTriggerIsRefused)
{
    const QString locked = ourDatabase(QStringLiteral("buitengesloten.fdb"));
    const ToolRun made = isql(locked, QStringLiteral("CREATE EXCEPTION BUITEN 'buitengesloten';\nCOMMIT;\nSET TERM ^ ;\n"
                                                     "CREATE TRIGGER BIJ_AANMELDEN ON CONNECT AS BEGIN EXCEPTION BUITEN; END^\n"
                                                     "SET TERM ; ^\nCOMMIT;\n"));
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    ASSERT_TRUE(isql(locked, QStringLiteral("SELECT 1 FROM RDB$DATABASE;\n")).output.contains(QStringLiteral("buitengesloten")));
    const QString fbk = locked + QStringLiteral(".fbk");
    const ToolRun backup = run(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-nodbtriggers"), QStringLiteral("-user"),
                                                        QStringLiteral("SYSDBA"), locked, fbk});
    ASSERT_EQ(backup.exitCode, 0) << backup.output.toStdString();

    expectEachRefused({{fbk, QStringLiteral("JQEAB.fbk")}, {locked, QStringLiteral("JQEAB.FDB")}},
                      QStringLiteral("BIJ_AANMELDEN"), QStringLiteral("buitengesloten"));
}

// A database set read-only (by gfix) comes back as a file and as a backup: the restored database takes
// changes and carries this program's version.
TEST_F(RestoreCheckTest, ReadOnlyDatabaseComesBackWritable)
{
    const QString readOnly = ourDatabase(QStringLiteral("alleenlezen.fdb"));
    const ToolRun gfix = run(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"),
                                                      QStringLiteral("SYSDBA"), readOnly});
    ASSERT_EQ(gfix.exitCode, 0) << gfix.output.toStdString();
    ASSERT_NE(isql(readOnly, QStringLiteral("INSERT INTO UBDLANDCODES VALUES ('FR', 'Frankrijk');\n")).output.indexOf(
                  QStringLiteral("read-only")),
              -1);
    const std::pair<QString, QString> cases[] = {{readOnly, QStringLiteral("JQEAB.FDB")},
                                                 {gbakBackup(readOnly), QStringLiteral("JQEAB.fbk")}};
    for (const auto& [source, entry] : cases) {
        SCOPED_TRACE(entry.toStdString());
        m_dialogs.clear();
        makeArchive(source, entry);
        m_dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("alle instellingen"));
        EXPECT_TRUE(m_backup->RestoreBackup(archive())) << m_dialogs.allTexts().join(u'\n').toStdString();
        m_dialogs.verifyDone();
        EXPECT_TRUE(m_dialogs.texts(ui::Icon::Error).isEmpty()) << m_dialogs.allTexts().join(u'\n').toStdString();
        ASSERT_TRUE(m_global->JQDatabase().isOpen());
        EXPECT_EQ(m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES WHERE UDBCODE = 'BE'")).toInt(), 1);
        EXPECT_NO_THROW({
            m_global->JQDatabase().execute(QStringLiteral("INSERT INTO UBDLANDCODES VALUES ('FR', 'Frankrijk')"));
            m_global->JQDatabase().commitRetaining();
        });
        EXPECT_EQ(iniVersion(), QStringLiteral(KV_PROGRAM_VERSION));
    }
}

// What a killed restore leaves beside the database and in the picture folder goes at the next restore;
// a link among them is removed, never followed.
TEST_F(RestoreCheckTest, LeftoversOfAKilledRestoreGoAtTheNextRestore)
{
    const QString outside = QDir(m_dir.path()).filePath(QStringLiteral("elders"));
    QDir().mkpath(outside);
    QFile(outside + QStringLiteral("/blijft.txt")).open(QIODevice::WriteOnly);
    const QStringList folders = {dbaseFolder(), picturesFolder()};
    for (const QString& folder : folders) {
        QDir().mkpath(folder + QStringLiteral("/.kv-restore-AbC123"));
        QFile(folder + QStringLiteral("/.kv-restore-AbC123/JQEAB.FDB")).open(QIODevice::WriteOnly);
        QFile(folder + QStringLiteral("/.kv-0123456789ab.fdb")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/.kv-restore-link")));
    }
    QFile(dbaseFolder() + QStringLiteral("/.kvbewaar.txt")).open(QIODevice::WriteOnly);
    makeArchive(ourDatabase(QStringLiteral("goed.fdb")), QStringLiteral("JQEAB.FDB"));

    m_dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("alle instellingen"));
    EXPECT_TRUE(m_backup->RestoreBackup(archive())) << m_dialogs.allTexts().join(u'\n').toStdString();
    m_dialogs.verifyDone();
    for (const QString& folder : folders)
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".kv-*")}, QDir::AllEntries | QDir::Hidden | QDir::System).join(u' '),
                  QString())
            << folder.toStdString();
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/blijft.txt")));
    EXPECT_TRUE(QFileInfo::exists(dbaseFolder() + QStringLiteral("/.kvbewaar.txt")));
}

// A message file beyond the bound: the question shows the reason on a line of its own.
TEST_F(RestoreCheckTest, BoundQuestionShowsTheReasonOnItsOwnLine)
{
    const ToolRun made = run(QStringLiteral("python3"),
                             {QStringLiteral("-c"),
                              QStringLiteral("import sys,zipfile\n"
                                             "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                                             "    z.writestr('JQDBase.ini', '[DBase]\\nVersion=9.9\\n')\n"
                                             "    with z.open('EABresp/FH/x.txt','w',force_zip64=True) as f:\n"
                                             "        for i in range(65): f.write(bytes(1<<20))\n"),
                              archive()});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    m_dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("alleen locale instellingen"))
        .expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("Uitpakken database mislukt"));
    EXPECT_FALSE(m_backup->RestoreBackup(archive()));
    m_dialogs.verifyDone();
    const QString question = m_dialogs.shown().at(1).text;
    EXPECT_TRUE(question.contains(QStringLiteral("Annuleer om af te breken.\r\n"))) << question.toStdString();
    EXPECT_FALSE(question.contains(QStringLiteral("Annuleer om af te breken.Zip"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("te groot om uit te pakken"))) << question.toStdString();
}

} // namespace
