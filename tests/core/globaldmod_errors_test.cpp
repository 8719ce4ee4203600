/*
 * Drives TJQglobalDmod through database failures and checks what the user sees and what is left
 * behind. Each test builds the module over the fixture's per-test database copy and uses
 * ScriptedDialogs to script or record its message boxes. It then checks the dataset state, the
 * stored rows, the recorded location windows and mails, whether the database stayed closed and
 * whether the usage timer stayed stopped. Rows, triggers and attachments are set up or removed
 * through separate connections, so what the module sees comes from outside its own attachment.
 */
#include "globaldmod_fixture.h"

#include "core/dmod/globaldmod.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/progress.h"
#include "tests/support/scripteddialogs.h"

using namespace kv;
using kv::core::TJQglobalDmod;
using kv::ui::Button;

namespace {

class GlobalDmodErrors : public test::GlobalDmodTest
{
};

// The first test compares the error texts for equality, while the other tests match only a
// fragment, so this holds the full wording the box must show.
const QString kUniqueText =
    QStringLiteral("Database fout: waarde bestaat reeds, klik Cancel of druk op Esc en vul unieke waarde in.");

// A duplicate key is shown with its text; the post reports failure, the row stays in the editor and nothing is stored.
TEST_F(GlobalDmodErrors, UniqueViolationShownAndPostNotSuccessful)
{
    // Seeds the row that the later append collides with; exec commits it on its own connection
    // before the module opens.
    exec(QStringLiteral("INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('NL', 'Nederland')"));
    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(environment());
    // The code table is checked as active only after JQglobalDmodCreate, which opens the database
    // and its datasets.
    dmod.JQglobalDmodCreate();
    db::Dataset& codes = dmod.tbUDBlandcodes();
    ASSERT_TRUE(codes.isActive());

    ASSERT_TRUE(codes.append());
    codes.fieldByName(QStringLiteral("UDBCODE")).setValue(QStringLiteral("NL"));
    codes.fieldByName(QStringLiteral("LAND")).setValue(QStringLiteral("Dubbel"));
    // For the duplicate key, PostDataset returns false instead of throwing, and the box has
    // already been shown by then.
    EXPECT_FALSE(dmod.PostDataset(codes));
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{kUniqueText});
    // The rejected row stays in Insert state so it can be corrected. cancel is needed before the
    // next append.
    EXPECT_EQ(codes.state(), db::DatasetState::Insert);
    codes.cancel();
    // commitRetaining ends the module's transaction so the count reads committed data. It must
    // still be 1, the seeded row only.
    dmod.JQDatabase().commitRetaining();
    EXPECT_EQ(dmod.JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES")).toInt(), 1);

    // Another error passes on untouched.
    dialogs.clear();
    ASSERT_TRUE(codes.append());
    // An empty appended row fails on the NOT NULL UDBCODE, which is not a unique violation, so the
    // DbError escapes and no box appears.
    EXPECT_THROW(dmod.PostDataset(codes), db::DbError); // UDBCODE is NOT NULL
    EXPECT_TRUE(dialogs.shown().isEmpty());
    codes.cancel();
}

TEST_F(GlobalDmodErrors, UniqueViolationOnCdataConstraintPassesOn)
{
    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(environment());
    // A hand-built error with a duplicate key's message and codes, but naming the UQ_CDATA
    // constraint. For it, HandleDatabaseError returns false and shows nothing.
    db::DbError cdata(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"UQ_CDATA\" on table \"CDATA\""),
                      {335544665L}, -803);
    cdata.setConstraintName(QStringLiteral("UQ_CDATA"));
    EXPECT_FALSE(dmod.HandleDatabaseError(cdata));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// A database file that does not exist: the "Error DB 3" box; OK opens the location window. No upgrade is tried.
TEST_F(GlobalDmodErrors, MissingFileGoesToErrorDb3)
{
    const QString missing = QDir(dbaseFolder()).filePath(QStringLiteral("ELDERS.FDB"));
    // The path points at a file never created in the test's folder. The later exists check proves
    // the failed open did not create it either.
    reg().writeString(QStringLiteral("FBembeddeddbasepath"), missing);
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 0);
    test::ScriptedDialogs dialogs;
    // Ok sends the module to the location hook, which records the caption and returns false, so no
    // second attempt follows.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Error DB 3\r\nDe Kolvanta EABdatabase kan niet"));
    TJQglobalDmod dmod(environment());
    dmod.JQglobalDmodCreate();
    dialogs.verifyDone();
    EXPECT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(m_locationWindows, QStringList{QStringLiteral("Probeer andere database locatie....")});
    EXPECT_FALSE(dmod.JQDatabase().isOpen());
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(dmod.NetworkDbaseUsageTimer().isActive());
}

// A database whose connect trigger never ends: refused before the trigger runs (no wait to stop), the trigger
// named, and another database offered.
TEST_F(GlobalDmodErrors, AnOpenThatWouldNeverEndIsRefusedAndAnotherDatabaseOffered)
{
    // The loop never ends, so any attach that lets database triggers run would hang this test.
    exec(QStringLiteral("CREATE TRIGGER NEVER_DONE ON CONNECT AS DECLARE I BIGINT = 0; BEGIN WHILE (1 = 1) DO I = I + 1; END"));
    // Were the trigger to run, the box would be stopped after a while.
    struct CancellingDialogs : test::ScriptedDialogs
    {
        std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
        {
            auto progress = std::make_unique<kv::HeadlessProgress>(caption);
            progress->setPollHook([](kv::HeadlessProgress& p) {
                // The bound is a count of polls, not time, so where the cut-off falls does not
                // depend on machine speed.
                if (p.pollCount() > 10)
                    p.cancel();
            });
            return progress;
        }
    } dialogs;
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("programmacode die niet van"));
    TJQglobalDmod dmod(environment());
    dmod.JQglobalDmodCreate();
    dialogs.verifyDone();
    ASSERT_EQ(dialogs.shown().size(), 1);
    // The refusal must name both the database path and the offending trigger.
    EXPECT_TRUE(dialogs.shown()[0].text.contains(dbPath()));
    EXPECT_TRUE(dialogs.shown()[0].text.contains(QStringLiteral("databasetrigger NEVER_DONE")));
    EXPECT_EQ(m_locationWindows, QStringList{QStringLiteral("Probeer andere database locatie....")});
    EXPECT_FALSE(dmod.JQDatabase().isOpen());
    EXPECT_FALSE(dmod.NetworkDbaseUsageTimer().isActive());

    // Only a connection with database triggers switched off can attach now; a normal one would run
    // the endless loop.
    db::ConnectParams quiet = params();
    quiet.noDatabaseTriggers = true;
    db::Connection c;
    c.open(quiet);
    c.execute(QStringLiteral("DROP TRIGGER NEVER_DONE"));
    c.commit();
}

// A missing table: "Error DB 1" explained, with the offer to mail it; the database is marked for an upgrade.
TEST_F(GlobalDmodErrors, MissingTableGivesErrorDb1AndMarksVersion)
{
    core::GlobalDmodEnvironment env = environment();
    // The hook queries a table that the schema lacks, on its own connection, so the open fails at
    // the lists step with a table-unknown error.
    env.openLists = [this] {
        db::Connection c;
        c.open(params());
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER_OUD"));
    };
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    test::ScriptedDialogs dialogs;
    // Yes on this box sends the explanation through the mail hook, which the fixture records in
    // m_mailed.
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Error DB 1\r\nDe Kolvanta EAB database of een tabel"));
    TJQglobalDmod dmod(env);
    dmod.OpenDatabase(true, 1);
    dialogs.verifyDone();
    ASSERT_EQ(m_mailed.size(), 1);
    EXPECT_TRUE(m_mailed.first().startsWith(QStringLiteral("Een tabel, kolom of procedure die het programma nodig heeft")));
    EXPECT_TRUE(m_mailed.first().contains(QStringLiteral("-Table unknown\n-AVBLISTMASTER_OUD"))) << m_mailed.first().toStdString();
    EXPECT_EQ(storedVersion(), QStringLiteral("0.0.0.0"));
    EXPECT_FALSE(dmod.JQDatabase().isOpen());
}

// Another session ends this program's attachment: the monitor's next tick reports the lost connection.
TEST_F(GlobalDmodErrors, LostConnectionShowsStatus)
{
    QStringList statuses; // outlives the module, which reports at its end too
    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(environment());
    dmod.JQglobalDmodCreate();
    ASSERT_TRUE(dmod.JQDatabase().isOpen());
    // The module's own attachment id is read through its own connection, so the admin session can
    // end exactly that attachment.
    const qint64 own = dmod.JQDatabase().scalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
    QObject::connect(&dmod, &TJQglobalDmod::dbStatusChanged, &dmod,
                     [&statuses](const QString&, const QString& text, bool isError) {
                         if (isError)
                             statuses << text;
                     });
    {
        db::Connection admin;
        admin.open(params());
        db::Params p;
        p.insert(QStringLiteral("ID"), own);
        // Deleting a row from MON$ATTACHMENTS makes the server end that attachment.
        admin.execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"), p);
        admin.commit();
        admin.close();
    }
    // Calling the timer handler directly runs the check exactly once, without waiting for the
    // timer.
    dmod.NetworkDbaseUsageTimerTimer();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Verbinding verbroken"))) << statuses.join(u'|').toStdString();
    EXPECT_EQ(dmod.lastStatus(), QStringLiteral("Verbinding verbroken"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(GlobalDmodErrors, PasswordSettingIsEncipheredWithBuiltInDefault)
{
    TJQglobalDmod dmod(environment());
    // With nothing stored, connectParams gives the built-in password and user and the test's
    // database path.
    EXPECT_EQ(dmod.connectParams().password, QStringLiteral("pinecrest"));
    EXPECT_EQ(dmod.connectParams().user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(dmod.connectParams().database, dbPath());
    // Value first, setting name second. connectParams then returns it without the module being
    // rebuilt, so the settings are read on each call.
    m_settings->writeEncryptedSetting(QStringLiteral("geheim"), QStringLiteral("ServerPassWord"));
    EXPECT_EQ(dmod.connectParams().password, QStringLiteral("geheim"));
    QFile file(reg().roots().userFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw user file must not hold the plain value, showing that it was written enciphered.
    EXPECT_FALSE(file.readAll().contains("geheim"));
}

} // namespace
