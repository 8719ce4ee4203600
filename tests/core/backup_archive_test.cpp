// Backup archives written and put back: checked with unzip, zipinfo, gbak and isql-fb.

#include "core/dmod/backup.h"
#include "core/settings/generalkeys.h"
#include "platform/db/connection.h"
#include "platform/settings/yqregistry.h"
#include "tests/core/backup_restorefixture.h"
#include "tests/core/backup_testutil.h"
#include "tests/core/globaldmod_fixture.h"
#include "tests/support/scripteddialogs.h"

#include <QProcess>
#include <QSet>
#include <QUuid>


using namespace kv;
using kv::ui::Button;
using kv::backuptest::fileBytes;
using kv::backuptest::inode;
using kv::backuptest::run;
using kv::backuptest::ToolRun;

namespace {

// One number from isql-fb.
int count(const QString& database, const QString& table)
{
    // SET HEADING OFF leaves only the count in the tool's output, so the trimmed text parses
    // straight to an int; any other output, such as an error message, fails the parse.
    const ToolRun r = run(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database},
                      QStringLiteral("SET HEADING OFF; SELECT COUNT(*) FROM %1;").arg(table));
    bool ok = false;
    const int n = r.output.trimmed().toInt(&ok);
    // -1 can never be a row count, so an isql failure makes an EXPECT_EQ against a real count fail
    // visibly instead of passing as zero.
    return ok ? n : -1;
}

// mkpath first creates every missing parent, so nested paths such as EABresp/FH/x.txt can be
// written in one call. The ASSERT returns only from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// SetUp fills the database folder with files the backup must take (message folders, .xml, .edi3)
// and files it must leave out (Backup.txt, notes.doc). It also fills the pictures folder with two
// pictures and a thumbs.db, which ArchiveHoldsTheDatabaseMessagesAndSettings checks one by one.
class BackupArchiveTest : public kv::backuptest::BackupModuleTest
{
protected:
    void SetUp() override
    {
        BackupModuleTest::SetUp();
        // If the base SetUp failed, its folders may not exist, so writing the sample files would
        // only add errors on top of the first one.
        if (HasFatalFailure())
            return;
        writeFile(dbaseFolder() + QStringLiteral("/EABresp/FH/x.txt"));
        writeFile(dbaseFolder() + QStringLiteral("/EDAs/FHA/y.txt"));
        writeFile(dbaseFolder() + QStringLiteral("/Orders/z.txt"));
        writeFile(dbaseFolder() + QStringLiteral("/a.xml"));
        writeFile(dbaseFolder() + QStringLiteral("/out.edi3"));
        writeFile(dbaseFolder() + QStringLiteral("/Backup.txt"));
        writeFile(dbaseFolder() + QStringLiteral("/notes.doc"));
        // The picture contents differ from the "x" default so a restore can be checked byte for
        // byte; the upper-case extension and the year subfolder test case handling and recursion.
        writeFile(picturesFolder() + QStringLiteral("/P1.JPG"), "jpeg");
        writeFile(picturesFolder() + QStringLiteral("/2026/p2.png"), "png");
        writeFile(picturesFolder() + QStringLiteral("/thumbs.db"));
    }

    // Every archive of these tests goes into the backup folder, b.ebu unless a name is given;
    // tests that loop reuse one name and remove it first.
    QString archive(const QString& name = QStringLiteral("b.ebu")) const { return QDir(backupFolder()).filePath(name); }

    // zipinfo -1 prints one entry name per line. The names go into a set, so the comparison
    // ignores order and duplicates collapse. A zipinfo failure is recorded but still returns what
    // was parsed.
    QSet<QString> entries(const QString& file)
    {
        const ToolRun r = run(QStringLiteral("zipinfo"), {QStringLiteral("-1"), file});
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        const QStringList lines = r.output.split(u'\n', Qt::SkipEmptyParts);
        return {lines.begin(), lines.end()};
    }
};

TEST_F(BackupArchiveTest, ArchiveHoldsTheDatabaseMessagesAndSettings)
{
    // The address is set before the backup so that its exact ini line can be looked for inside the
    // archive at the end.
    reg().write(keys::BUemailaddress, QStringLiteral("teler@example.nl"));
    const QDateTime before = reg().read(keys::LastBUdatetime);
    // The same backup is written twice, with and without pictures, into separately named archives
    // so both can be inspected afterwards.
    for (const bool pictures : {true, false}) {
        SCOPED_TRACE(pictures);
        const QString file = archive(pictures ? QStringLiteral("met.ebu") : QStringLiteral("zonder.ebu"));
        // On failure the texts of all dialogs shown are printed, since the module reports its
        // reasons only through dialogs.
        ASSERT_TRUE(m_backup->WriteBackup(file, QStringLiteral("Aanmaken database back-up...."), true, pictures, true))
            << m_dialogs.allTexts().join(u'\n').toStdString();
        // The module has to reopen the database after writing the backup; a closed connection here
        // would leave the program without data.
        EXPECT_TRUE(m_global->JQDatabase().isOpen());
        // Only the database backup, the settings ini and the message-type files are expected;
        // Backup.txt and notes.doc from SetUp must not be in the archive.
        QSet<QString> expected = {QStringLiteral("JQEAB.fbk"),       QStringLiteral("JQDBase.ini"),
                                  QStringLiteral("EABresp/FH/x.txt"), QStringLiteral("EDAs/FHA/y.txt"),
                                  QStringLiteral("Orders/z.txt"),     QStringLiteral("a.xml"),
                                  QStringLiteral("out.edi3")};
        // Pictures are stored under a beelden/ prefix with their subfolders kept, and thumbs.db is
        // left out.
        if (pictures)
            expected += {QStringLiteral("beelden/P1.JPG"), QStringLiteral("beelden/2026/p2.png")};
        EXPECT_EQ(entries(file), expected);
        // unzip -t checks every entry's CRC, so an archive that lists well but has damaged data
        // still fails here.
        const ToolRun test = run(QStringLiteral("unzip"), {QStringLiteral("-t"), file});
        EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    }
    EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("Database en beelden back-up succesvol gecopieerd in bestand:")));
    // The last-backup time must move forward after a successful backup;
    // FailedBackupReportsFalseAndKeepsTheTime checks the opposite case.
    EXPECT_GT(reg().read(keys::LastBUdatetime), before);

    // The engine's own tool takes the database back; the settings are plain ini text.
    const QString out = QDir(m_dir.path()).filePath(QStringLiteral("out"));
    // The archive without pictures is enough for the database and ini checks below.
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-q"), archive(QStringLiteral("zonder.ebu")), QStringLiteral("-d"), out}).exitCode, 0);
    const QString restored = out + QStringLiteral("/copy.fdb");
    // gbak -c builds a new database from the .fbk, which proves the archive holds a real engine
    // backup and not a raw copy of the file.
    const ToolRun gbak = run(QStringLiteral("gbak"), {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                  out + QStringLiteral("/JQEAB.fbk"), restored});
    ASSERT_EQ(gbak.exitCode, 0) << gbak.output.toStdString();
    // The fixture's database holds two country codes; the same count comes back in every restore
    // test below.
    EXPECT_EQ(count(restored, QStringLiteral("UBDLANDCODES")), 2);
    // The auction-number count is compared with the live database rather than a fixed number, so
    // it holds whatever the template contains.
    EXPECT_EQ(count(restored, QStringLiteral("VEILINGNRS")),
              m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM VEILINGNRS")).toInt());
    // The settings travel as ini text in the "name [type] =value" form, so the address written on
    // the first line of the test must appear there literally.
    EXPECT_TRUE(fileBytes(out + QStringLiteral("/JQDBase.ini")).contains("BUemailaddress [rdString] =teler@example.nl"));
}

TEST_F(BackupArchiveTest, DatabaseOutsideTheDatabaseFolder)
{
    // The program works on a copy elsewhere that has one country more.
    const QString elsewhere = QDir(m_dir.path()).filePath(QStringLiteral("elders/mijn.fdb"));
    QDir().mkpath(QFileInfo(elsewhere).absolutePath());
    // The database is closed first so the copy is a complete file, not one still held open by the
    // connection.
    m_global->CloseDatabase(false);
    ASSERT_TRUE(QFile::copy(dbPath(), elsewhere));
    // Pointing the embedded path at the copy and reconfiguring before opening makes the module
    // back up that copy and not the file in the database folder.
    reg().write(keys::FBembeddeddbasepath, elsewhere);
    m_global->ConfigureConnection();
    m_global->OpenDatabase(true, 1);
    // This third row exists only in the copy, so a count of 3 after the restore below proves the
    // backup was taken from the copy.
    m_global->JQDatabase().execute(QStringLiteral("INSERT INTO UBDLANDCODES VALUES ('BE', 'Belgie')"));
    m_global->JQDatabase().commitRetaining();

    ASSERT_TRUE(m_backup->WriteBackup(archive(), QStringLiteral("x"), false, false, false));
    const QString out = QDir(m_dir.path()).filePath(QStringLiteral("out"));
    // Only the database entry is extracted; this backup was made without pictures.
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-q"), archive(), QStringLiteral("JQEAB.fbk"), QStringLiteral("-d"), out}).exitCode, 0);
    ASSERT_EQ(run(QStringLiteral("gbak"), {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                           out + QStringLiteral("/JQEAB.fbk"), out + QStringLiteral("/c.fdb")}).exitCode, 0);
    EXPECT_EQ(count(out + QStringLiteral("/c.fdb"), QStringLiteral("UBDLANDCODES")), 3);
}

TEST_F(BackupArchiveTest, FailedBackupReportsFalseAndKeepsTheTime)
{
    // A known old time is stored so that the last check can show that none of the three failures
    // below touched it.
    reg().write(keys::LastBUdatetime, QDateTime(QDate(2026, 1, 2), QTime(8, 0)));
    // A folder stands where the archive should go: it cannot be replaced.
    QDir().mkpath(archive());
    EXPECT_FALSE(m_backup->WriteBackup(archive(), QStringLiteral("x"), true, true, true));
    EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("Fout tijdens ZIPPEN database")));
    // A missing folder and the temporary folder are refused before anything is done.
    EXPECT_FALSE(m_backup->WriteBackup(QDir(m_dir.path()).filePath(QStringLiteral("nergens/b.ebu")), QStringLiteral("x"), true, true, true));
    EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("bestaat niet")));
    // This is the same m_dir/temp path that ScheduledBackupAtStart hands the module as its
    // temporary folder; archives may not go there.
    QDir().mkpath(QDir(m_dir.path()).filePath(QStringLiteral("temp")));
    EXPECT_FALSE(m_backup->WriteBackup(QDir(m_dir.path()).filePath(QStringLiteral("temp/b.ebu")), QStringLiteral("x"), true, true, true));
    EXPECT_TRUE(m_dialogs.anyContains(QStringLiteral("kan niet voor back-ups en archief-files")));
    // After all three failures the time is still the one set at the start.
    EXPECT_EQ(reg().read(keys::LastBUdatetime), QDateTime(QDate(2026, 1, 2), QTime(8, 0)));
    // Failure paths still reopen the database and clear the busy flag, so the program can go on
    // working.
    EXPECT_TRUE(m_global->JQDatabase().isOpen());
    EXPECT_FALSE(m_global->busy());
}

TEST_F(BackupArchiveTest, RestoreRoundTrip)
{
    // These old values are stored in the archive; the new values written after the backup show
    // which keys the restore puts back and which it keeps.
    reg().write(keys::BUemailaddress, QStringLiteral("oud@example.nl"));
    reg().write(keys::ServerName, QStringLiteral("oudeserver"));
    ASSERT_TRUE(m_backup->WriteBackup(archive(), QStringLiteral("x"), false, true, true));

    // Work goes on after the backup.
    m_global->JQDatabase().execute(QStringLiteral("DELETE FROM UBDLANDCODES"));
    m_global->JQDatabase().commitRetaining();
    reg().write(keys::BUemailaddress, QStringLiteral("nieuw@example.nl"));
    reg().write(keys::ServerName, QStringLiteral("dezeserver"));
    QFile::remove(dbaseFolder() + QStringLiteral("/a.xml"));
    QDir(picturesFolder()).removeRecursively();

    // Questions are expected in this order, matched on a piece of their text: first whether to
    // restore the pictures, then whether to restore all settings; both are answered Yes.
    m_dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("beelden uit de back-up"))
        .expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("alle instellingen"));
    ASSERT_TRUE(m_backup->RestoreBackup(archive())) << m_dialogs.allTexts().join(u'\n').toStdString();
    // verifyDone fails if an expected question was never asked, so skipping the picture or
    // settings question is caught.
    m_dialogs.verifyDone();
    ASSERT_TRUE(m_global->JQDatabase().isOpen());
    EXPECT_EQ(m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES")).toInt(), 2);
    // The restored database is stamped with this program's version.
    EXPECT_EQ(m_global->JQDatabase().scalar(QStringLiteral("SELECT FIRST 1 DBASEVERSION FROM SETTINGS")).toString().trimmed(),
              QStringLiteral(KV_PROGRAM_VERSION));
    EXPECT_TRUE(QFileInfo::exists(dbaseFolder() + QStringLiteral("/a.xml")));
    EXPECT_EQ(fileBytes(picturesFolder() + QStringLiteral("/P1.JPG")), QByteArray("jpeg"));
    EXPECT_EQ(fileBytes(picturesFolder() + QStringLiteral("/2026/p2.png")), QByteArray("png"));
    // The beelden/ prefix is stripped on restore, so pictures land directly in the pictures folder
    // and not in a nested beelden folder.
    EXPECT_FALSE(QFileInfo::exists(picturesFolder() + QStringLiteral("/beelden")));
    // Settings come back, except those of this installation.
    EXPECT_EQ(reg().read(keys::BUemailaddress), QStringLiteral("oud@example.nl"));
    // ServerName keeps its current value even though "all settings" was answered Yes, because it
    // belongs to this installation.
    EXPECT_EQ(reg().read(keys::ServerName), QStringLiteral("dezeserver"));
    // The fixture counts code-list imports; one successful restore triggers exactly one.
    EXPECT_EQ(m_codeListImports, 1);
    // Nothing of the work is left beside the database.
    EXPECT_EQ(QDir(dbaseFolder()).entryList({QStringLiteral(".kv-*")}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

// A server on this computer: the backup holds its database, and the restore goes through the server
// into a new file that replaces the database.
TEST_F(BackupArchiveTest, RestoreRoundTripOnAServerHere)
{
    // Without a test server this test cannot run, so it is skipped rather than failed.
    if (qEnvironmentVariableIsEmpty("KV_TEST_FB_HOST"))
        GTEST_SKIP() << "KV_TEST_FB_HOST is not set: no Firebird test server";
    // The template database, served by the test server as "<this computer>/port:path".
    const QString file = QDir(qEnvironmentVariable("KV_TEST_FB_DBDIR"))
                             .filePath(QStringLiteral("bu-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128)));
    ASSERT_TRUE(QFile::copy(QDir(templateFolder()).filePath(QStringLiteral("JQEAB.FDB")), file));
    // The destructor deletes the copy on every way out of the test, including an ASSERT that
    // returns early.
    struct Remove
    {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{file};
    // Only the owner can read and write the file.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    db::ConnectParams server;
    server.database = qEnvironmentVariable("KV_TEST_FB_HOST").section(u'/', 1).prepend(QStringLiteral("127.0.0.1/"))
        + u':' + file;
    server.user = qEnvironmentVariable("KV_TEST_FB_USER", QStringLiteral("SYSDBA"));
    server.password = qEnvironmentVariable("KV_TEST_FB_PASSWORD");
    kv::test::configureServer(*m_settings, server);
    // The modules are rebuilt so they connect with the server settings just configured.
    makeModules();
    ASSERT_TRUE(m_global->JQDatabase().isOpen()) << m_dialogs.allTexts().join(u'\n').toStdString();
    // The connection goes through a server, yet the module treats the database file as local,
    // which is the case this test covers.
    ASSERT_FALSE(m_global->IsEmbeddedConnection());
    ASSERT_TRUE(m_backup->DatabaseIsLocal());
    // Dialogs from opening the connection are cleared so later checks see only the backup and
    // restore.
    m_dialogs.clear();
    m_global->JQDatabase().execute(QStringLiteral("INSERT INTO UBDLANDCODES VALUES ('BE', 'Belgie')"));
    m_global->JQDatabase().commitRetaining();

    ASSERT_TRUE(m_backup->WriteBackup(archive(), QStringLiteral("x"), false, false, true))
        << m_dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_TRUE(entries(archive()).contains(QStringLiteral("JQEAB.fbk")));
    m_global->JQDatabase().execute(QStringLiteral("DELETE FROM UBDLANDCODES"));
    m_global->JQDatabase().commitRetaining();
    // Taken after the DELETE, so a changed inode later shows the file was replaced by a new one
    // rather than rewritten in place.
    const ino_t before = inode(file);

    // The pictures question is not expected here: the backup was written without pictures.
    m_dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("alle instellingen"));
    ASSERT_TRUE(m_backup->RestoreBackup(archive())) << m_dialogs.allTexts().join(u'\n').toStdString();
    m_dialogs.verifyDone();
    EXPECT_TRUE(m_dialogs.texts(ui::Icon::Error).isEmpty()) << m_dialogs.allTexts().join(u'\n').toStdString();
    ASSERT_TRUE(m_global->JQDatabase().isOpen());
    EXPECT_FALSE(m_global->IsEmbeddedConnection());
    // The count of 1 after the DELETE shows the rows present at backup time came back through the
    // server.
    EXPECT_EQ(m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES")).toInt(), 1);
    EXPECT_NE(inode(file), before);
    // Work files of the restore would sit in the server's database directory, and none may remain
    // there.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral(".kv-*")}, QDir::AllEntries | QDir::Hidden).size(), 0);
    // The modules and their connection are destroyed here, before the Remove guard deletes the
    // database file at the end of the scope.
    m_backup.reset();
    m_global.reset();
}

// Archives made elsewhere (Python's zipfile): nothing is written outside the database and picture
// folders, and an archive that cannot be restored leaves the database as it was.
TEST_F(BackupArchiveTest, ForeignArchives)
{
    // settingsOnlyAnswer stays NoButton when no settings-only question is expected; only an Ok
    // answer there makes the restore return true.
    struct Case
    {
        const char* name;
        QString script; // Python statements on z, a zipfile.ZipFile open for writing
        QString message;
        Button settingsOnlyAnswer = Button::NoButton;
    };
    // A Python string literal of an ini with settings but no database, so an archive can offer
    // settings alone.
    const QString ini = QStringLiteral("'[DBase]\\nVersion=1\\n[SettingsHKCU]\\nBUemailaddress [rdString] =ander@example.nl\\n'");
    // An ODS 11 header page: page type 1, page size 4096, ODS 0x800B.
    const QString ods11 = QStringLiteral("bytes([1,0,0,0] + [0]*12 + [0,16,11,128]) + bytes(4076)");
    // The first two cases smuggle a path outside the folders and a symbolic link next to a valid
    // ini. The other cases cover a declined settings-only restore, an old-format backup, an
    // unknown archive, an old on-disk format and a file that is not a zip.
    const QList<Case> cases = {
        {"traversal", QStringLiteral("z.writestr('../buiten.txt', 'x'); z.writestr('/tmp/kv-absoluut.txt', 'x'); "
                                     "z.writestr('JQDBase.ini', %1)").arg(ini),
         QString(), Button::Ok},
        {"link", QStringLiteral("i = zipfile.ZipInfo('link.txt'); i.external_attr = (0o120777 << 16); "
                                "z.writestr(i, '/etc/passwd'); z.writestr('JQDBase.ini', %1)").arg(ini),
         QString(), Button::Ok},
        {"settings only, declined", QStringLiteral("z.writestr('JQDBase.ini', %1)").arg(ini), QString(), Button::Cancel},
        {"before 10.1", QStringLiteral("z.writestr('UDBlandcodes.DB', 'x')"), QStringLiteral("Geen geldige Kolvanta 10.1 backup")},
        {"neither", QStringLiteral("z.writestr('iets.txt', 'x')"), QStringLiteral("Geen geldig Kolvanta backup bestand.")},
        {"ODS 11", QStringLiteral("z.writestr('JQEAB.FDB', %1)").arg(ods11), QStringLiteral("ODS 11")},
        {"not a zip", QString(), QStringLiteral("UNZIPPEN")},
    };
    // A local inode of the database path shadows the shared helper. If stat fails, the zeroed
    // struct gives 0, and the final comparison then still works as long as it keeps failing the
    // same way.
    const auto inode = [this] {
        struct stat st {};
        ::stat(QFile::encodeName(dbPath()).constData(), &st);
        return st.st_ino;
    };
    // The inode is read before any case runs, so the final check covers the whole loop.
    const auto database = inode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.clear();
        const QString file = archive(QStringLiteral("vreemd.ebu"));
        // The name is reused in every case, so the previous case's archive is removed before a new
        // one is made.
        QFile::remove(file);
        if (c.script.isEmpty()) {
            // Plain bytes that begin like a zip signature but are not an archive.
            writeFile(file, "PK not really");
        } else {
            // The case's statements follow one indented line inside the with block, so a script
            // with several statements joins them with "; " on that one line.
            const ToolRun made = run(QStringLiteral("python3"),
                                 {QStringLiteral("-c"), QStringLiteral("import zipfile\nwith zipfile.ZipFile('%1', 'w') as z:\n    %2")
                                                            .arg(file, c.script)});
            ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        }
        if (c.settingsOnlyAnswer != Button::NoButton) {
            // For archives with only settings the module asks whether to restore just the local
            // settings; on Ok the settings question follows and is declined.
            m_dialogs.expect(Button::Ok | Button::Cancel, c.settingsOnlyAnswer, QStringLiteral("alleen locale instellingen"));
            if (c.settingsOnlyAnswer == Button::Ok)
                m_dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("alle instellingen"));
        }
        const bool restored = m_backup->RestoreBackup(file);
        m_dialogs.verifyDone();
        // Only an accepted settings-only restore counts as a restore; every other case returns
        // false.
        EXPECT_EQ(restored, c.settingsOnlyAnswer == Button::Ok);
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(m_dialogs.anyContains(c.message)) << m_dialogs.allTexts().join(u'\n').toStdString();
        }
        // No case may create files through "../" or an absolute name, in the test folder, above
        // the database folder or in /tmp, and link.txt must never land as a symbolic link.
        EXPECT_FALSE(QFileInfo::exists(QDir(m_dir.path()).filePath(QStringLiteral("buiten.txt"))));
        EXPECT_FALSE(QFileInfo::exists(dbaseFolder() + QStringLiteral("/../buiten.txt")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/kv-absoluut.txt")));
        EXPECT_FALSE(QFileInfo(dbaseFolder() + QStringLiteral("/link.txt")).isSymLink());
        EXPECT_TRUE(m_global->JQDatabase().isOpen());
        // The database must stay open with its two rows after every refused archive.
        EXPECT_EQ(m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES")).toInt(), 2);
    }
    // The database file was never replaced.
    EXPECT_EQ(inode(), database);
}

// Archives whose database is not a whole database of this program: the user's database, its settings
// file and its message files stay as they were, and nothing of the attempt is left behind.
TEST_F(BackupArchiveTest, RestoreReplacesTheDatabaseOnlyWithAWholeDatabaseOfOurs)
{
    // Each bad source file is built in its own work folder, outside the folders the restore writes
    // to.
    const QString work = QDir(m_dir.path()).filePath(QStringLiteral("werk"));
    QDir().mkpath(work);
    // Our own backup file, and one of another program's database with one table.
    ASSERT_TRUE(m_backup->WriteBackup(archive(QStringLiteral("eigen.ebu")), QStringLiteral("x"), false, false, true));
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-q"), archive(QStringLiteral("eigen.ebu")), QStringLiteral("JQEAB.fbk"),
                                            QStringLiteral("-d"), work}).exitCode, 0);
    const QByteArray own = fileBytes(work + QStringLiteral("/JQEAB.fbk"));
    // The first half of a valid backup, which gbak refuses (checked below).
    writeFile(work + QStringLiteral("/half.fbk"), own.left(own.size() / 2));
    db::ConnectParams other;
    other.database = work + QStringLiteral("/ander.fdb");
    db::Connection::createDatabase(other);
    {
        db::Connection c;
        c.open(other);
        c.execute(QStringLiteral("CREATE TABLE KLANTEN (NAAM VARCHAR(40))"));
        c.commit();
        c.execute(QStringLiteral("INSERT INTO KLANTEN VALUES ('Jansen')"));
        c.commit();
    }
    // A valid engine backup, but of a database with only a KLANTEN table, not this program's
    // schema.
    const ToolRun gbak = run(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                      other.database, work + QStringLiteral("/ander.fbk")});
    ASSERT_EQ(gbak.exitCode, 0) << gbak.output.toStdString();
    // gbak itself refuses the cut file.
    EXPECT_NE(run(QStringLiteral("gbak"), {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                           work + QStringLiteral("/half.fbk"), work + QStringLiteral("/half.fdb")}).exitCode, 0);

    struct Case
    {
        const char* name;
        QString source;
        QString entry;
        QString message;
    };
    // The first two cases hide a bad .fbk under the backup's entry name; the last puts the other
    // database itself under the name of a database file.
    const Case cases[] = {
        {"backup cut in half", work + QStringLiteral("/half.fbk"), QStringLiteral("JQEAB.fbk"),
         QStringLiteral("Terugzetten database mislukt")},
        {"backup of another database", work + QStringLiteral("/ander.fbk"), QStringLiteral("JQEAB.fbk"),
         QStringLiteral("niet herkend als een Kolvanta EAB database")},
        {"another database as a file", other.database, QStringLiteral("JQEAB.FDB"),
         QStringLiteral("niet herkend als een Kolvanta EAB database")},
    };
    // One inode before all cases, so every case must leave the user's file untouched.
    const ino_t database = inode(dbPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.clear();
        const QString file = archive(QStringLiteral("vreemd.ebu"));
        QFile::remove(file);
        // Each archive also carries an a.xml and an ini of version 9.9; if either were unpacked,
        // the checks on a.xml and on the ini below would show it.
        const ToolRun made = run(QStringLiteral("python3"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("import zipfile\nwith zipfile.ZipFile('%1', 'w') as z:\n    z.write('%2', '%3')\n"
                                                 "    z.writestr('a.xml', 'uit archief')\n"
                                                 "    z.writestr('JQDBase.ini', '[DBase]\\nVersion=9.9\\n')")
                                      .arg(file, c.source, c.entry)});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        EXPECT_FALSE(m_backup->RestoreBackup(file));
        m_dialogs.verifyDone();
        const QString shown = m_dialogs.allTexts().join(u'\n');
        EXPECT_TRUE(shown.contains(c.message)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Uw huidige database is niet veranderd."))) << shown.toStdString();
        // Engine error text must not reach the user's dialog.
        EXPECT_FALSE(shown.contains(QStringLiteral("not a database"))) << shown.toStdString();
        EXPECT_EQ(inode(dbPath()), database);
        ASSERT_TRUE(m_global->JQDatabase().isOpen());
        EXPECT_EQ(m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES")).toInt(), 2);
        // The version 9.9 from the archive's ini must not replace the user's ini.
        EXPECT_FALSE(fileBytes(iniPath()).contains("9.9"));
        EXPECT_FALSE(iniVersion().isEmpty());
        EXPECT_EQ(fileBytes(dbaseFolder() + QStringLiteral("/a.xml")), QByteArray("x"));
        EXPECT_EQ(QDir(dbaseFolder()).entryList({QStringLiteral(".kv-*")}, QDir::AllEntries | QDir::Hidden).size(), 0);
        // No code-list import runs when the restore is refused.
        EXPECT_EQ(m_codeListImports, 0);
    }
}

// An archive of a few hundred kB whose database, message file or picture would unpack to 65 MiB:
// refused before anything is written, with the reason, and the user's files stay as they were.
TEST_F(BackupArchiveTest, RestoreUnpacksNothingBeyondItsBound)
{
    // answers lists the expected questions in order, each matched on its text, with the answer to
    // give.
    struct Case
    {
        const char* name;
        QString entry;
        QList<std::pair<QString, Button>> answers; // question text -> answer
        QString message;
    };
    // The database case is refused at once. For a message file or a picture, the settings-only
    // question and the unpack-failure question are answered so the module goes on until it meets
    // the oversized entry.
    const QList<Case> cases = {
        {"database", QStringLiteral("JQEAB.fbk"), {}, QStringLiteral("Uitpakken database mislukt")},
        {"message file", QStringLiteral("EABresp/FH/x.txt"),
         {{QStringLiteral("alleen locale instellingen"), Button::Ok}, {QStringLiteral("Uitpakken database mislukt"), Button::Cancel}},
         QStringLiteral("te groot om uit te pakken")},
        {"picture", QStringLiteral("beelden/P1.JPG"),
         {{QStringLiteral("alleen locale instellingen"), Button::Ok},
          {QStringLiteral("beelden uit de back-up"), Button::Yes},
          {QStringLiteral("Uitpakken beelden mislukt"), Button::Cancel}},
         QStringLiteral("te groot om uit te pakken")},
    };
    const ino_t database = inode(dbPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.clear();
        const QString file = archive(QStringLiteral("bom.ebu"));
        QFile::remove(file);
        // 65 blocks of 1 MiB of zeros plus one byte give 65 × 1,048,576 + 1 = 68,157,441 bytes,
        // one byte over 65 MiB, while the zeros compress to far less than the archive limit
        // checked below.
        const ToolRun made = run(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,zipfile\n"
                            "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                            "    z.writestr('JQDBase.ini', '[DBase]\\nVersion=9.9\\n')\n"
                            "    with z.open(sys.argv[2],'w',force_zip64=True) as f:\n"
                            "        for i in range(65): f.write(bytes(1<<20))\n"
                            "        f.write(b'1')\n"),
             file, c.entry});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        // The archive itself must stay under 1 MiB, so the refusal is based on the unpacked size
        // and not on the archive's size.
        ASSERT_LT(QFileInfo(file).size(), 1024 * 1024);
        for (const auto& [question, answer] : c.answers) {
            // Yes answers go with a Yes/No question and all other answers with Ok/Cancel, as the
            // restore asks them.
            const kv::ui::Buttons buttons = answer == Button::Yes ? Button::Yes | Button::No : Button::Ok | Button::Cancel;
            m_dialogs.expect(buttons, answer, question);
        }
        EXPECT_FALSE(m_backup->RestoreBackup(file));
        m_dialogs.verifyDone();
        const QString shown = m_dialogs.allTexts().join(u'\n');
        EXPECT_TRUE(shown.contains(c.message)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("te groot om uit te pakken"))) << shown.toStdString();
        EXPECT_EQ(inode(dbPath()), database);
        // The message file and the picture still hold the bytes SetUp wrote, so nothing was partly
        // unpacked over them.
        EXPECT_EQ(fileBytes(dbaseFolder() + QStringLiteral("/EABresp/FH/x.txt")), QByteArray("x"));
        EXPECT_EQ(fileBytes(picturesFolder() + QStringLiteral("/P1.JPG")), QByteArray("jpeg"));
        EXPECT_EQ(QDir(dbaseFolder()).entryList({QStringLiteral(".kv-*")}, QDir::AllEntries | QDir::Hidden).size(), 0);
        EXPECT_EQ(QDir(picturesFolder()).entryList({QStringLiteral(".kv-*")}, QDir::AllEntries | QDir::Hidden).size(), 0);
        ASSERT_TRUE(m_global->JQDatabase().isOpen());
        EXPECT_EQ(m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES")).toInt(), 2);
    }
}

TEST_F(BackupArchiveTest, OdsOfOurOwnDatabase)
{
    // The database is closed before its header is read from the file.
    m_global->CloseDatabase(false);
    // Our database has on-disk format major 12; a file that is not a database, such as the ini,
    // gives 0.
    EXPECT_EQ(core::BackupModule::OdsMajorVersion(dbPath()), 12);
    EXPECT_EQ(core::BackupModule::OdsMajorVersion(iniPath()), 0);
}

} // namespace

namespace {

// The cases pin each interval code's threshold: 5 is due after 7 hours, 4 after 13, 3 after 24, 2
// after 7 days and 1 after 30.4375 days (43,830 minutes). 6 is due at once; 0 and 7 are never due.
TEST(BackupSchedule, DueByInterval)
{
    const QDateTime last(QDate(2026, 3, 1), QTime(8, 0));
    struct Case
    {
        int interval;
        qint64 minutesLater;
        bool due;
    };
    const Case cases[] = {
        {5, 6 * 60 + 30, false}, {5, 7 * 60, true},  {4, 12 * 60 + 59, false}, {4, 13 * 60, true},
        {3, 23 * 60, false},     {3, 24 * 60, true}, {2, 7 * 24 * 60 - 1, false}, {2, 7 * 24 * 60, true},
        {1, 30 * 24 * 60, false}, {1, qint64(30.4375 * 24 * 60), true},          {6, 0, true},
        {0, 1000000, false},     {7, 1000000, false},
    };
    // The failure message names the interval and the minutes elapsed, since the table loop has no
    // SCOPED_TRACE.
    for (const Case& c : cases)
        EXPECT_EQ(core::BackupModule::BackupDue(c.interval, last, last.addSecs(c.minutesLater * 60)), c.due)
            << c.interval << " after " << c.minutesLater << " min";
    // That date reads as "Nooit / Onbekend"; any other time is shown as a day, a Dutch month
    // abbreviation, a year and a time followed by "uur".
    EXPECT_EQ(core::BackupModule::LastBackupText(QDateTime(QDate(2003, 10, 17), QTime(9, 0))), QStringLiteral("Nooit / Onbekend"));
    EXPECT_EQ(core::BackupModule::LastBackupText(QDateTime(QDate(2026, 3, 1), QTime(8, 5))), QStringLiteral("01-mrt-2026 08:05 uur"));
}

TEST(BackupSchedule, MailAddressCheck)
{
    // The padded address passes, so surrounding spaces are ignored. The bad list has a missing dot
    // after @, a dot right after @, a trailing dot, no @ and an empty string.
    for (const char* good : {"a@b.nl", " teler@kwekerij.nl ", "x@y.z"})
        EXPECT_TRUE(core::BackupModule::ValidMailAddress(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "a@b", "a@.nl", "a@bnl.", "abc.nl", "a@b."})
        EXPECT_FALSE(core::BackupModule::ValidMailAddress(QString::fromLatin1(bad))) << bad;
}

} // namespace

// The start-up schedule: a first start only notes the time; a due backup without a question is written
// at once and mailed when asked; with the question, Cancel skips it.
TEST_F(BackupArchiveTest, ScheduledBackupAtStart)
{
    // The clock starts at 07:00 and is moved forward by the test.
    QDateTime clock(QDate(2026, 5, 4), QTime(7, 0));
    // The module reads the clock through its environment; a second module with a set clock.
    core::BackupEnvironment b;
    b.global = m_global.get();
    b.settings = m_settings.get();
    b.dbaseFolder = dbaseFolder();
    b.tempFolder = QDir(m_dir.path()).filePath(QStringLiteral("temp"));
    b.defaultBackupFolder = backupFolder();
    b.isUserAdmin = [] { return true; };
    // The lambda holds clock by reference, so each change of clock below is what the module reads
    // as now.
    b.now = [&clock] { return clock; };
    QStringList asked;
    bool answer = false;
    // Each question text is recorded; the answer is false, so any backup that needs confirmation
    // is skipped.
    b.confirmScheduledBackup = [&](const QString& text) {
        asked << text;
        return answer;
    };
    int mailDialogs = 0;
    b.mailDialog = [&](const core::BackupMailRequest&) {
        ++mailDialogs;
        return core::BackupMailAnswer{};
    };
    core::BackupModule scheduled(std::move(b));

    // Without a last-backup time, the first run only stores the current clock and writes no
    // archive.
    reg().remove(keys::LastBUdatetime);
    EXPECT_FALSE(scheduled.ScheduledBackup());
    EXPECT_EQ(reg().read(keys::LastBUdatetime), clock);
    EXPECT_TRUE(QDir(backupFolder()).entryList({QStringLiteral("*.ebu")}).isEmpty());

    reg().write(keys::BUinterval, 5);
    reg().write(keys::BUconfirm, false);
    reg().write(keys::BUemail, true);
    // With interval 5 (7 hours), 6:30 after 07:00 is 13:30, not yet due; 30 minutes more reaches
    // 14:00, which is due.
    clock = clock.addSecs(6 * 3600 + 30 * 60);
    EXPECT_FALSE(scheduled.ScheduledBackup());
    clock = clock.addSecs(30 * 60);
    EXPECT_TRUE(scheduled.ScheduledBackup()) << m_dialogs.allTexts().join(u'\n').toStdString();
    // The archive name comes from the clock, so a run at 14:00:00 on 4 May 2026 gives
    // EABbu_260504-140000.ebu.
    EXPECT_EQ(QDir(backupFolder()).entryList({QStringLiteral("EABbu_260504-140000.ebu")}).size(), 1);
    // BUemail is set, so the mail dialog is shown once for the backup written.
    EXPECT_EQ(mailDialogs, 1);
    EXPECT_EQ(reg().read(keys::LastBUdatetime), clock);

    reg().write(keys::BUconfirm, true);
    clock = clock.addDays(1);
    // A day later the backup is due again, but confirmation is on and the answer is false, so
    // nothing is written.
    EXPECT_FALSE(scheduled.ScheduledBackup());
    ASSERT_EQ(asked.size(), 1);
    // The question shows the last backup, the one written at 14:00 above.
    EXPECT_TRUE(asked.first().contains(QStringLiteral("04-mei-2026 14:00 uur"))) << asked.first().toStdString();
    EXPECT_TRUE(m_global->JQDatabase().isOpen());
}
