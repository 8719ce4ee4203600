// A database that is not ours is refused and left as it was; the mark for an upgrade is set only when an
// upgrade is what the database needs.

#include "globaldmod_fixture.h"

#include "core/dmod/globaldmod.h"
#include "core/schema/upgrade.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "tests/support/scripteddialogs.h"

#include <QProcess>
#include <QtEndian>

using namespace kv;
using kv::core::TJQglobalDmod;
using kv::ui::Button;

namespace {

// Every attachment rewrites the header page and the transaction inventory; all other pages (data,
// indexes, catalogue, generators, page inventory) are kept here in file order.
QByteArray pagesBeyondHeaderAndTip(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    const int pageSize = all.size() >= 18 ? qFromLittleEndian<quint16>(all.constData() + 16) : 0;
    if (pageSize < 1024 || all.size() % pageSize != 0)
        return {};
    QByteArray kept;
    for (qsizetype offset = 0; offset < all.size(); offset += pageSize) {
        const char type = all.at(offset);
        if (type == 1 || type == 3) // header, transaction inventory
            continue;
        kept += all.mid(offset, pageSize);
    }
    return kept;
}

// isql-fb makes a database the way another program would.
bool makeWithIsql(const QString& path, const QString& statements)
{
    QProcess p;
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    p.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PAGE_SIZE 4096;\n%2\nCOMMIT;\nQUIT;\n")
                .arg(path, statements)
                .toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const QByteArray err = p.readAllStandardError().trimmed();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    return p.exitCode() == 0 && err.isEmpty();
}

struct ForeignCase
{
    const char* name;
    const char* statements;
    bool master;
};

const ForeignCase kForeign[] = {
    // The open itself fails on our tables; the upgrade between the passes must not start.
    {"tables of its own",
     "CREATE TABLE KLANTEN (ID INTEGER NOT NULL PRIMARY KEY, NAAM VARCHAR(40));\n"
     "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, KLANT INTEGER, BEDRAG NUMERIC(15,2));\n"
     "CREATE GENERATOR GEN_ORDERS;\n"
     "INSERT INTO KLANTEN VALUES (1, 'Jansen');\nINSERT INTO ORDERS VALUES (1, 1, 12.50);",
     true},
    // The open succeeds on look-alike tables and the version differs: the upgrade decision must not touch it,
    // and a workstation without the master right is not asked about an update.
    {"look-alike settings table",
     "CREATE TABLE SETTINGS (DBASEVERSION VARCHAR(10), APPLICNAME VARCHAR(20), APPLICVERSION VARCHAR(10));\n"
     "CREATE TABLE UBDLANDCODES (UDBCODE CHAR(2) NOT NULL PRIMARY KEY, LAND VARCHAR(40));\n"
     "CREATE TABLE AVBRIEVEN (ID INTEGER);\n"
     "INSERT INTO SETTINGS VALUES ('1.0', 'Boekhouding', '3');",
     false},
};

class ForeignDatabase : public test::GlobalDmodTest, public ::testing::WithParamInterface<ForeignCase>
{
};

TEST_P(ForeignDatabase, RefusedUnchanged)
{
    const ForeignCase& c = GetParam();
    ASSERT_TRUE(QFile::remove(dbPath()));
    ASSERT_TRUE(makeWithIsql(dbPath(), QString::fromLatin1(c.statements)));
    const QByteArray before = pagesBeyondHeaderAndTip(dbPath());
    ASSERT_FALSE(before.isEmpty());
    reg().writeInteger(QStringLiteral("UserRightsLevel"), c.master ? 1 : 0);
    reg().writeString(QStringLiteral("UpdateDBase"), QStringLiteral("1"));

    test::ScriptedDialogs dialogs;
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("is niet herkend als een Kolvanta EAB database"));
    {
        TJQglobalDmod dmod(environment());
        dmod.JQglobalDmodCreate();
        dialogs.verifyDone();
        EXPECT_FALSE(dmod.JQDatabase().isOpen());
        EXPECT_FALSE(dmod.NetworkDbaseUsageTimer().isActive());
    }
    ASSERT_EQ(dialogs.shown().size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
    const QString text = dialogs.shown().first().text;
    EXPECT_TRUE(text.contains(dbPath())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("niet gewijzigd"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("AVBLISTMASTER"))) << text.toStdString();
    EXPECT_TRUE(m_mailed.isEmpty());
    EXPECT_TRUE(m_locationWindows.isEmpty());
    EXPECT_EQ(iniVersion(), QStringLiteral("before"));
    EXPECT_TRUE(reg().valueExists(QStringLiteral("UpdateDBase")));

    EXPECT_TRUE(pagesBeyondHeaderAndTip(dbPath()) == before) << "the database's pages changed";
    db::Connection check;
    check.open(params());
    EXPECT_EQ(check.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0")).toInt(), 0);
    check.close();
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignDatabase, ::testing::ValuesIn(kForeign),
                         [](const ::testing::TestParamInfo<ForeignCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

class ForeignDatabaseUpgrade : public test::GlobalDmodTest
{
};

// The upgrade of the menu refuses too, before its first statement; OK on the refusal offers another location.
TEST_F(ForeignDatabaseUpgrade, MenuUpgradeAndLocationOffer)
{
    ASSERT_TRUE(QFile::remove(dbPath()));
    ASSERT_TRUE(makeWithIsql(dbPath(), QString::fromLatin1(kForeign[1].statements)));
    const QByteArray before = pagesBeyondHeaderAndTip(dbPath());
    {
        test::ScriptedDialogs dialogs;
        TJQglobalDmod dmod(environment());
        // Opened without the checks of the open, which refuse it before the attach.
        dmod.JQDatabase().open(params());
        EXPECT_THROW(dmod.RunUpgrade(), core::schema::ForeignDatabaseError);
        EXPECT_FALSE(dmod.busy());
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
    EXPECT_TRUE(pagesBeyondHeaderAndTip(dbPath()) == before) << "the database's pages changed";

    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    test::ScriptedDialogs dialogs;
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Druk op Ok om een andere database locatie"));
    TJQglobalDmod dmod(environment());
    dmod.JQglobalDmodCreate();
    dialogs.verifyDone();
    EXPECT_EQ(m_locationWindows, QStringList{QStringLiteral("Probeer andere database locatie....")});
}

class UpgradeMark : public test::GlobalDmodTest
{
};

// Our own upgrade fails (an index of the user's on the column it drops): "Error DB 1" and the mark, so that the
// next start tries again.
TEST_F(UpgradeMark, FailedUpgradeMarksVersion)
{
    exec(QStringLiteral("ALTER TABLE AVPARTIJEN ADD NWAGENSPARTIJ INTEGER"));
    exec(QStringLiteral("CREATE INDEX IX_WAGENS ON AVPARTIJEN (NWAGENSPARTIJ)"));
    setStoredVersion(QStringLiteral("10.0.5.2"));
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    test::ScriptedDialogs dialogs;
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Error DB 1\r\nDe Kolvanta EAB database"));
    {
        TJQglobalDmod dmod(environment());
        dmod.JQglobalDmodCreate();
        dialogs.verifyDone();
    }
    EXPECT_EQ(storedVersion(), QStringLiteral("0.0.0.0"));
}

// An error while opening that an upgrade does not repair (here a text too long for its column, as a damaged
// setting gives) is shown, but the database keeps its version: no upgrade is forced on the next start.
TEST_F(UpgradeMark, OtherOpenErrorKeepsVersion)
{
    core::GlobalDmodEnvironment env = environment();
    env.openLists = [this] {
        db::Connection c;
        c.open(params());
        db::Params p;
        p.insert(QStringLiteral("N"), QStringLiteral("12345678901234567890123456789012345678901234567890123"));
        c.scalar(QStringLiteral("SELECT ID FROM AVBLISTMASTER WHERE LISTDESCR = :N"), p);
    };
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    test::ScriptedDialogs dialogs;
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Error DB 1"));
    {
        TJQglobalDmod dmod(env);
        dmod.JQglobalDmodCreate();
        dialogs.verifyDone();
        EXPECT_FALSE(dmod.JQDatabase().isOpen());
    }
    EXPECT_EQ(storedVersion(), QStringLiteral(KV_PROGRAM_VERSION));

    // Through the lists' own report (the text form of the open error) neither.
    test::ScriptedDialogs again;
    again.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Error DB 1"));
    TJQglobalDmod dmod(environment());
    dmod.JQglobalDmodCreate();
    ASSERT_TRUE(dmod.JQDatabase().isOpen());
    dmod.ShowOpenError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation"), QStringLiteral("Lijsten"));
    again.verifyDone();
    dmod.CloseDatabase(false);
    EXPECT_EQ(storedVersion(), QStringLiteral(KV_PROGRAM_VERSION));
}

// Without a backup module no backup is written before a major upgrade, so the box that names the backup
// file is not shown; the upgrade itself runs.
TEST_F(UpgradeMark, NoBackupNoBackupPromise)
{
    setStoredVersion(QStringLiteral("9.0.5.1"));
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    core::GlobalDmodEnvironment env = environment();
    env.writeBackup = nullptr;
    test::ScriptedDialogs dialogs;
    {
        TJQglobalDmod dmod(env);
        dmod.JQglobalDmodCreate();
    }
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(storedVersion(), QStringLiteral(KV_PROGRAM_VERSION));
}

} // namespace

class ForeignCode : public test::GlobalDmodTest
{
};

// Our database with code of another (a SETTINGS trigger that never ends, a computed column that fails): refused
// before anything of it runs, its code named, the file left as it was; at the start, when chosen as a file
// (the network window's choice), and by the upgrade of the menu.
TEST_F(ForeignCode, RefusedAtStartWhenChosenAndByTheUpgrade)
{
    const QString chosen = QDir(m_dir.path()).filePath(QStringLiteral("gekozen.fdb"));
    ASSERT_TRUE(QFile::copy(dbPath(), chosen));
    QFile::setPermissions(chosen, QFile::ReadOwner | QFile::WriteOwner);
    for (const QString& path : {dbPath(), chosen}) {
        QProcess p;
        p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
        p.write("SET TERM ^ ;\nCREATE TRIGGER SETTINGS_LUS FOR SETTINGS ACTIVE BEFORE INSERT OR UPDATE AS DECLARE I INTEGER = 0; "
                "BEGIN WHILE (1 = 1) DO I = I + 1; END^\nSET TERM ; ^\nALTER TABLE SETTINGS ADD DEEL COMPUTED BY (1/0);\n"
                "COMMIT;\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.readAll().trimmed(), QByteArray());
    }
    // The engine's own clean-up of what the changes left behind comes first.
    ASSERT_EQ(QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-sweep"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), dbPath()}), 0);
    const QByteArray before = pagesBeyondHeaderAndTip(dbPath());
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    reg().writeString(QStringLiteral("UpdateDBase"), QStringLiteral("1"));
    {
        test::ScriptedDialogs dialogs;
        dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("programmacode die niet van Kolvanta EAB is"));
        TJQglobalDmod dmod(environment());
        dmod.JQglobalDmodCreate();
        dialogs.verifyDone();
        EXPECT_FALSE(dmod.JQDatabase().isOpen());
        const QString text = dialogs.allTexts().join(u'\n');
        EXPECT_TRUE(text.contains(QStringLiteral("SETTINGS_LUS"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("SETTINGS.DEEL"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Error DB"))) << text.toStdString();

        dialogs.clear();
        core::DatabaseLocation location;
        location.database = chosen;
        EXPECT_FALSE(dmod.ConnectTo(location));
        dialogs.verifyDone();
        EXPECT_FALSE(dmod.JQDatabase().isOpen());
        ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).first().contains(QStringLiteral("SETTINGS_LUS")));

        // Opened without the checks of the open, the upgrade refuses before its first statement.
        dmod.JQDatabase().open(params());
        EXPECT_THROW(dmod.RunUpgrade(), core::schema::ForeignDatabaseError);
        dmod.JQDatabase().close();
    }
    EXPECT_TRUE(pagesBeyondHeaderAndTip(dbPath()) == before) << "the database's pages changed";
    EXPECT_EQ(iniVersion(), QStringLiteral("before"));
}

// The database's own triggers run at the attach and at each transaction: a database holding them is refused
// before any of them runs, whether it holds our schema or not. Each trigger leaves a row in SPOOR when it runs.
TEST_F(ForeignCode, DatabaseTriggersAreRefusedBeforeTheyRun)
{
    const struct
    {
        const char* what;
        const char* trigger;
        bool ours;
    } cases[] = {
        {"on connect", "CREATE TRIGGER SPOOR_CONNECT ON CONNECT AS BEGIN IN AUTONOMOUS TRANSACTION DO "
                       "INSERT INTO SPOOR VALUES (1); END", true},
        {"on transaction start", "CREATE TRIGGER SPOOR_START ON TRANSACTION START AS BEGIN IN AUTONOMOUS TRANSACTION DO "
                                 "INSERT INTO SPOOR VALUES (2); END", true},
        {"on connect, without our schema", "CREATE TRIGGER SPOOR_CONNECT ON CONNECT AS BEGIN IN AUTONOMOUS TRANSACTION DO "
                                           "INSERT INTO SPOOR VALUES (3); END", false},
    };
    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(environment());
    dmod.JQglobalDmodCreate();
    ASSERT_TRUE(dmod.JQDatabase().isOpen()) << dialogs.allTexts().join(u'\n').toStdString();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("trigger%1.fdb").arg(++n));
        const QString statements = QStringLiteral("CREATE TABLE SPOOR (N INTEGER);\nCOMMIT;\nSET TERM ^ ;\n%1^\nSET TERM ; ^\n")
                                       .arg(QString::fromLatin1(c.trigger));
        if (c.ours) {
            ASSERT_TRUE(QFile::copy(dbPath(), path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            QProcess p;
            p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
            p.write((statements + QStringLiteral("COMMIT;\n")).toUtf8());
            p.closeWriteChannel();
            ASSERT_TRUE(p.waitForFinished(60000));
            ASSERT_EQ(p.readAll().trimmed(), QByteArray());
        } else {
            ASSERT_TRUE(makeWithIsql(path, statements));
        }
        db::ConnectParams quiet = params();
        quiet.database = path;
        quiet.noDatabaseTriggers = true;
        const auto trail = [&] {
            db::Connection c;
            c.open(quiet);
            const int rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM SPOOR")).toInt();
            c.close();
            return rows;
        };
        const int before = trail();

        dialogs.clear();
        core::DatabaseLocation location;
        location.database = path;
        EXPECT_FALSE(dmod.ConnectTo(location));
        EXPECT_FALSE(dmod.JQDatabase().isOpen());
        ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
        const QString text = dialogs.texts(ui::Icon::Error).first();
        EXPECT_TRUE(text.contains(QStringLiteral("programmacode die niet van Kolvanta EAB is"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("databasetrigger SPOOR_"))) << text.toStdString();
        EXPECT_EQ(trail(), before) << "a trigger of the database ran";
    }
}
