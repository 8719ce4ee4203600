// Crafted databases through every way a database comes in: the start, a file chosen in the location window, a
// restored backup, and a database on a server opened by a user who is not its owner. Each is refused in Dutch with
// the user's database as it was, or taken with the program's own code written again, after which the upgrade and new
// rows run the program's code and every row stays. An earlier version's database is upgraded with every row.

#include "core/dmod/backup.h"
#include "core/dmod/globaldmod.h"
#include "core/schema/programcode.h"
#include "platform/db/connection.h"
#include "platform/dialogs.h"
#include "platform/settings/appsettings.h"
#include "tests/core/backup_restorefixture.h"
#include "tests/core/craftedschema.h"
#include "tests/core/globaldmod_fixture.h"
#include "tests/support/scripteddialogs.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QUuid>

using namespace kv;
using kv::core::TJQglobalDmod;
using kv::craft::Outcome;
using kv::ui::Button;

namespace {

// What a taken database must show: the upgrade done with the program's procedures, every partij there, a new note and
// a new label layout accepted, nothing left to write again.
void expectProgramsCode(db::Connection& c)
{
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT FIRST 1 DBASEVERSION FROM SETTINGS")).toString().trimmed(),
              QStringLiteral(KV_PROGRAM_VERSION));
    EXPECT_EQ(core::schema::inspectDatabase(c).renewable, QStringList());
    EXPECT_NO_THROW(c.execute(QStringLiteral(
        "INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, STATUS) VALUES (1, 1, '10', 1, ' 1')")));
    EXPECT_NO_THROW(c.execute(QStringLiteral("INSERT INTO LEVFUSTLABELS (ID, FLABELNAME, COLCOUNT) VALUES (2, 'Doos', 2)")));
    c.commitRetaining();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE ID = 900")).toInt(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 2);
}

class CraftedEntries : public test::GlobalDmodTest
{
};

// The start: the main database is the crafted one; the master right lets the upgrade run without a question.
TEST_F(CraftedEntries, TheStart)
{
    const craft::Case* const cases[] = {&craft::kAddColumnDeletes, &craft::kNoteTriggerDeletes, &craft::kIndexFails,
                                        &craft::kCheckFails,       &craft::kDefaultHidden,      &craft::kPrimaryKeyDropped,
                                        &craft::kWithoutSortValues, &craft::kLackingAndLooping, &craft::kEarlierVersion};
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    for (const craft::Case* c : cases) {
        SCOPED_TRACE(c->name);
        ASSERT_TRUE(craft::store().copy(*c, dbPath()));
        const QByteArray before = craft::pagesBeyondHeaderAndTip(dbPath());
        test::ScriptedDialogs dialogs;
        if (c->outcome == Outcome::Refused)
            dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QString::fromLatin1(c->named));
        {
            TJQglobalDmod dmod(environment());
            dmod.JQglobalDmodCreate();
            dialogs.verifyDone();
            if (c->outcome == Outcome::Refused) {
                EXPECT_FALSE(dmod.JQDatabase().isOpen());
                EXPECT_TRUE(dialogs.allTexts().join(u'\n').contains(QStringLiteral("niet geopend en niet gewijzigd")))
                    << dialogs.allTexts().join(u'\n').toStdString();
            } else {
                ASSERT_TRUE(dmod.JQDatabase().isOpen()) << dialogs.allTexts().join(u'\n').toStdString();
                EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
                expectProgramsCode(dmod.JQDatabase());
            }
        }
        if (c->outcome == Outcome::Refused)
            EXPECT_TRUE(craft::pagesBeyondHeaderAndTip(dbPath()) == before) << "the refused database changed";
    }
}

// A file chosen in the location window: opened, then upgraded as at the start.
TEST_F(CraftedEntries, AChosenFile)
{
    const craft::Case* const cases[] = {&craft::kNoteTriggerDeletes, &craft::kAddColumnDeletes, &craft::kDefault777,
                                        &craft::kForeignKeyDropped,  &craft::kLackingAndLooping};
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(environment());
    dmod.JQglobalDmodCreate();
    ASSERT_TRUE(dmod.JQDatabase().isOpen()) << dialogs.allTexts().join(u'\n').toStdString();
    int n = 0;
    for (const craft::Case* c : cases) {
        SCOPED_TRACE(c->name);
        const QString chosen = QDir(m_dir.path()).filePath(QStringLiteral("gekozen%1.fdb").arg(++n));
        ASSERT_TRUE(craft::store().copy(*c, chosen));
        const QByteArray before = craft::pagesBeyondHeaderAndTip(chosen);
        dialogs.clear();
        core::DatabaseLocation location;
        location.database = chosen;
        const bool open = dmod.ConnectTo(location);
        if (c->outcome == Outcome::Refused) {
            EXPECT_FALSE(open);
            const QStringList errors = dialogs.texts(ui::Icon::Error);
            ASSERT_EQ(errors.size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
            EXPECT_TRUE(errors.first().contains(QString::fromLatin1(c->named))) << errors.first().toStdString();
            EXPECT_TRUE(errors.first().contains(QStringLiteral("niet gewijzigd"))) << errors.first().toStdString();
            EXPECT_TRUE(craft::pagesBeyondHeaderAndTip(chosen) == before) << "the refused database changed";
        } else {
            ASSERT_TRUE(open) << dialogs.allTexts().join(u'\n').toStdString();
            EXPECT_TRUE(dmod.UpgradeIfDue());
            EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
            expectProgramsCode(dmod.JQDatabase());
        }
    }
}

using CraftedRestore = backuptest::RestoreFixture;

// A restored backup: a gbak backup of the crafted database in the archive. The refused ones leave the user's database
// as it was, page for page (the program's database closed first and swept by the engine, so that no clean-up of
// its own changes it meanwhile); the taken ones replace it.
TEST_F(CraftedRestore, ARestoredBackup)
{
    const craft::Case* const refused[] = {&craft::kDefaultHidden, &craft::kUniqueKeyDropped, &craft::kPriceWithoutCents};
    const craft::Case* const taken[] = {&craft::kCheckFails, &craft::kEarlierVersion};
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    m_global->CloseDatabase(false);
    int code = -1;
    craft::tool(QStringLiteral("gfix"), {QStringLiteral("-sweep"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), dbPath()}, {}, &code);
    ASSERT_EQ(code, 0);
    for (const craft::Case* c : refused) {
        SCOPED_TRACE(c->name);
        m_global->CloseDatabase(false);
        const QByteArray before = craft::pagesBeyondHeaderAndTip(dbPath());
        expectEachRefused({{craft::store().backup(*c), QStringLiteral("JQEAB.fbk")}}, QString::fromLatin1(c->named),
                          QStringLiteral("Error DB"));
        m_global->CloseDatabase(false);
        EXPECT_TRUE(craft::pagesBeyondHeaderAndTip(dbPath()) == before) << "the user's database changed";
    }
    for (const craft::Case* c : taken) {
        SCOPED_TRACE(c->name);
        m_dialogs.clear();
        makeArchive(craft::store().backup(*c), QStringLiteral("JQEAB.fbk"));
        m_dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("alle instellingen"));
        EXPECT_TRUE(m_backup->RestoreBackup(archive())) << m_dialogs.allTexts().join(u'\n').toStdString();
        m_dialogs.verifyDone();
        EXPECT_TRUE(m_dialogs.texts(ui::Icon::Error).isEmpty()) << m_dialogs.allTexts().join(u'\n').toStdString();
        ASSERT_TRUE(m_global->JQDatabase().isOpen());
        expectProgramsCode(m_global->JQDatabase());
    }
}

// A database on the test server, opened as a user who is not its owner: only the owner and SYSDBA may attach without
// the database's own triggers, so those run before the check can; the rest is checked after the attach, and the
// program's code cannot be written again by this user.
class NotTheOwner : public test::GlobalDmodTest
{
protected:
    void SetUp() override
    {
        GlobalDmodTest::SetUp();
        if (qEnvironmentVariableIsEmpty("KV_TEST_FB_HOST") || qEnvironmentVariableIsEmpty("KV_TEST_FB_DBDIR"))
            GTEST_SKIP() << "KV_TEST_FB_HOST is not set: no Firebird test server";
        m_password = qEnvironmentVariable("KV_TEST_FB_PASSWORD");
    }

    void TearDown() override
    {
        for (const QString& file : std::as_const(m_files))
            QFile::remove(file);
    }

    QString remote(const QString& file) const { return qEnvironmentVariable("KV_TEST_FB_HOST") + u':' + file; }

    QString sysdba(const QString& file, const QString& statements)
    {
        return craft::tool(QStringLiteral("isql-fb"),
                           {QStringLiteral("-q"), QStringLiteral("-nodbtriggers"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                            QStringLiteral("-password"), m_password, remote(file)},
                           statements + QStringLiteral("\nCOMMIT;\n"));
    }

    // The crafted database on the server, owned by SYSDBA, the user KWEKER given the rights the program needs, and
    // statements of the owner run on it; the settings point at it as KWEKER.
    QString onServer(const craft::Case& c, const QString& statements = {})
    {
        const QString file = QDir(qEnvironmentVariable("KV_TEST_FB_DBDIR"))
                                 .filePath(QStringLiteral("k-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128)));
        m_files << file;
        EXPECT_TRUE(craft::gbak({QStringLiteral("-password"), m_password, QStringLiteral("-c"), craft::store().backup(c),
                                 remote(file)}));
        const QString said = sysdba(file, QStringLiteral(
            "CREATE OR ALTER USER KWEKER PASSWORD 'kweker';\n"
            "UPDATE SETTINGS SET DBASEVERSION = '%1';\nCOMMIT;\nSET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE N VARCHAR(63); BEGIN\n"
            "FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO N DO "
            "EXECUTE STATEMENT 'GRANT ALL ON \"' || N || '\" TO KWEKER';\n"
            "FOR SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO N DO "
            "EXECUTE STATEMENT 'GRANT EXECUTE ON PROCEDURE \"' || N || '\" TO KWEKER';\n"
            "FOR SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO N DO "
            "EXECUTE STATEMENT 'GRANT USAGE ON GENERATOR \"' || N || '\" TO KWEKER';\nEND^\nSET TERM ; ^\n")
                                             .arg(QStringLiteral(KV_PROGRAM_VERSION))
                                         + statements);
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        db::ConnectParams p;
        p.database = remote(file);
        p.user = QStringLiteral("KWEKER");
        p.password = QStringLiteral("kweker");
        test::configureServer(*m_settings, p);
        return file;
    }

    QString m_password;
    QStringList m_files;
};

TEST_F(NotTheOwner, CheckedAfterTheAttachAndRefusedTruthfully)
{
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    {
        SCOPED_TRACE("the program's own database");
        onServer(craft::kOwn);
        test::ScriptedDialogs dialogs;
        TJQglobalDmod dmod(environment());
        dmod.JQglobalDmodCreate();
        EXPECT_TRUE(dmod.JQDatabase().isOpen()) << dialogs.allTexts().join(u'\n').toStdString();
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    }
    struct Case
    {
        const craft::Case* crafted;
        const char* ownerStatements;
        const char* named;
        bool ran; // the database's own code ran at the attach
    };
    const Case cases[] = {
        {&craft::kNoteTriggerDeletes, "", "alleen de eigenaar van de database of SYSDBA", false},
        {&craft::kDefault777, "", "AVPARTIJEN.AANTALGEBOEKT heeft een andere standaardwaarde", false},
        {&craft::kPrimaryKeyDropped, "", "sleutel AVPARTIJEN (ID)", false},
        {&craft::kOwn,
         "CREATE TABLE SPOOR (N INTEGER);\nGRANT ALL ON SPOOR TO PUBLIC;\nCOMMIT;\nSET TERM ^ ;\n"
         "CREATE TRIGGER SPOOR_CONNECT ON CONNECT AS BEGIN IN AUTONOMOUS TRANSACTION DO INSERT INTO SPOOR VALUES (1); END^\n"
         "SET TERM ; ^\n",
         "databasetrigger SPOOR_CONNECT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crafted->name);
        const QString file = onServer(*c.crafted, QString::fromLatin1(c.ownerStatements));
        const QByteArray before = craft::pagesBeyondHeaderAndTip(file);
        test::ScriptedDialogs dialogs;
        dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QString::fromLatin1(c.named));
        {
            TJQglobalDmod dmod(environment());
            dmod.JQglobalDmodCreate();
            dialogs.verifyDone();
            EXPECT_FALSE(dmod.JQDatabase().isOpen());
        }
        const QString text = dialogs.allTexts().join(u'\n');
        if (c.ran) {
            // What the trigger did is there, and the refusal says that it ran.
            EXPECT_TRUE(text.contains(QStringLiteral("heeft bij het openen al gedraaid"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("niet gewijzigd"))) << text.toStdString();
            EXPECT_EQ(sysdba(file, QStringLiteral("SET HEADING OFF;\nSELECT COUNT(*) FROM SPOOR;")).simplified(), QStringLiteral("1"));
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("niet geopend en niet gewijzigd"))) << text.toStdString();
            EXPECT_TRUE(craft::pagesBeyondHeaderAndTip(file) == before) << "the refused database changed";
        }
    }
}

// An attach whose trigger never ends is given up when its time is up, saying that the server may go on with it;
// the start goes on.
TEST_F(NotTheOwner, AnAttachThatNeverEndsIsGivenUp)
{
    const QString file = onServer(craft::kOwn, QStringLiteral("SET TERM ^ ;\nCREATE TRIGGER LUS ON CONNECT AS DECLARE I INTEGER = 0; "
                                                              "BEGIN WHILE (1 = 1) DO I = I + 1; END^\nSET TERM ; ^\n"));
    test::ScriptedDialogs dialogs;
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("duurde langer dan 3 seconden"));
    core::GlobalDmodEnvironment env = environment();
    env.openTimeLimit = std::chrono::seconds(3);
    {
        TJQglobalDmod dmod(env);
        dmod.JQglobalDmodCreate();
        dialogs.verifyDone();
        EXPECT_FALSE(dmod.JQDatabase().isOpen());
    }
    const QString text = dialogs.allTexts().join(u'\n');
    EXPECT_TRUE(text.contains(QStringLiteral("alleen de eigenaar van de database of SYSDBA kan die stoppen"))) << text.toStdString();
    // The owner ends what the server still runs.
    sysdba(file, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = 'KWEKER';"));
}

constexpr const char* kChildRoot = "KV_CRAFTED_SIGTERM_ROOT";

// The child of the test below: the start on the server database the settings under its root name.
TEST(NotTheOwnerChild, Start)
{
    if (!qEnvironmentVariableIsSet(kChildRoot))
        GTEST_SKIP() << "runs as the child of NotTheOwner.ATerminationSignalEndsAnAttachThatNeverEnds";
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
    TJQglobalDmod dmod(env);
    dmod.JQglobalDmodCreate();
    EXPECT_FALSE(dmod.JQDatabase().isOpen());
}

// A termination signal ends the program while an attach to the server hangs in a trigger of the database.
TEST_F(NotTheOwner, ATerminationSignalEndsAnAttachThatNeverEnds)
{
    const QString file = onServer(craft::kOwn, QStringLiteral("SET TERM ^ ;\nCREATE TRIGGER LUS ON CONNECT AS DECLARE I INTEGER = 0; "
                                                              "BEGIN WHILE (1 = 1) DO I = I + 1; END^\nSET TERM ; ^\n"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildRoot), m_dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=NotTheOwnerChild.Start")});
    ASSERT_TRUE(child.waitForStarted());
    // Once the server runs the trigger for the child's attach.
    const QString attached = QStringLiteral("SET HEADING OFF;\nSELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$USER = 'KWEKER';");
    QDeadlineTimer deadline(120000);
    while (sysdba(file, attached).simplified() != QStringLiteral("1") && !deadline.hasExpired()
           && child.state() == QProcess::Running)
        QThread::msleep(200);
    ASSERT_EQ(child.state(), QProcess::Running);
    child.terminate();
    EXPECT_TRUE(child.waitForFinished(60000)) << "the program did not end after the termination signal";
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    sysdba(file, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = 'KWEKER';"));
}

} // namespace
