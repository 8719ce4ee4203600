#include "globaldmod_fixture.h"

#include "core/dmod/globaldmod.h"
#include "core/schema/schema.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/text/cp1252.h"
#include "tests/support/fbtest.h"
#include "tests/support/logcapture.h"
#include "tests/support/scripteddialogs.h"

using namespace kv;
using kv::core::TJQglobalDmod;
using kv::ui::Button;

namespace {

const QString kProgram = QStringLiteral(KV_PROGRAM_VERSION);

struct DecisionCase
{
    const char* name;
    const char* stored;
    const char* program; // empty: this program's version
    bool requested;      // UpdateDBase in the store
    bool firstRun;
    bool master;
    Button answer;       // to the question of a workstation without the master right; NoButton: none asked
    const char* backup;  // expected backup file name, empty: none
    bool upgraded;
    bool requestLeft;    // UpdateDBase still in the store afterwards
    const char* withoutTable = nullptr; // a table of the program's own the database lacks
    bool withoutResponseDates = false;  // the database lacks the sending time of each note's last answer
};

const DecisionCase kCases[] = {
    {"minor difference", "10.0.5.2", "", false, false, true, Button::NoButton, "", true, false},
    {"older major", "9.0.5.1", "", false, false, true, Button::NoButton, "Kolvanta EAB9051.ebu", true, false},
    {"marked after failed open", "0.0.0.0", "", false, false, true, Button::NoButton, "", true, false},
    {"empty version", "", "", false, false, true, Button::NoButton, "", true, false},
    {"same version, nothing due", KV_PROGRAM_VERSION, "", false, false, true, Button::NoButton, "", false, false},
    {"same version, requested", KV_PROGRAM_VERSION, "", true, false, true, Button::NoButton, "", true, false},
    {"same version, first run", KV_PROGRAM_VERSION, "", false, true, true, Button::NoButton, "", true, false},
    {"same version, without the issued numbers", KV_PROGRAM_VERSION, "", false, false, true, Button::NoButton, "", true,
     false, "UITGEGEVENAVBNRS"},
    {"same version, without the settlement parts booked", KV_PROGRAM_VERSION, "", false, false, true, Button::NoButton, "",
     true, false, "VERWERKTEEDADELEN"},
    {"same version, without the answers' sending times", KV_PROGRAM_VERSION, "", false, false, true, Button::NoButton, "",
     true, false, nullptr, true},
    {"no master right, declined", "10.0.5.2", "", true, false, false, Button::Cancel, "", false, false},
    {"no master right, accepted", "10.0.5.2", "", true, false, false, Button::Ok, "", true, false},
    {"two-digit major change", "10.9.9.9", "11.0.0.0", false, false, true, Button::NoButton, "Kolvanta EAB10999.ebu", true,
     false},
    {"same two-digit major", "11.0.0.0", "11.2.0.0", false, false, true, Button::NoButton, "", true, false},
};

class UpgradeDecision : public test::GlobalDmodTest, public ::testing::WithParamInterface<DecisionCase>
{
};

TEST_P(UpgradeDecision, BackupUpgradeAndRequest)
{
    const DecisionCase& c = GetParam();
    const QString program = *c.program ? QString::fromLatin1(c.program) : kProgram;
    setStoredVersion(QString::fromLatin1(c.stored));
    if (c.withoutTable)
        exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(c.withoutTable)));
    if (c.withoutResponseDates)
        exec(QStringLiteral("ALTER TABLE AVBRIEVEN DROP EABRESPONSEDATE"));
    if (c.requested)
        reg().writeString(QStringLiteral("UpdateDBase"), QStringLiteral("1"));
    reg().writeInteger(QStringLiteral("UserRightsLevel"), c.master ? 1 : 0);

    test::ScriptedDialogs dialogs;
    if (c.answer != Button::NoButton)
        dialogs.expect(Button::Ok | Button::Cancel, c.answer, QStringLiteral("geen server-beheer rechten"));

    core::GlobalDmodEnvironment env = environment();
    env.programVersion = program;
    env.firstRunOfNewVersion = c.firstRun;
    {
        TJQglobalDmod dmod(env);
        dmod.JQglobalDmodCreate();
        ASSERT_TRUE(dmod.JQDatabase().isOpen());
        EXPECT_EQ(dmod.masterRight(), c.master);
        EXPECT_FALSE(dmod.busy());
    }
    dialogs.verifyDone();

    const QStringList expectedBackups =
        *c.backup ? QStringList{QDir(backupFolder()).filePath(QString::fromLatin1(c.backup))} : QStringList{};
    EXPECT_EQ(m_backups, expectedBackups);
    EXPECT_EQ(m_scheduledBackups, *c.backup ? 0 : 1);
    if (*c.backup) {
        EXPECT_TRUE(dialogs.anyContains(QStringLiteral("De backup bestandsnaam is: ") + expectedBackups.first()));
    }
    EXPECT_EQ(iniVersion() == program, c.upgraded) << iniVersion().toStdString();
    EXPECT_EQ(storedVersion(), c.upgraded ? program : QString::fromLatin1(c.stored));
    EXPECT_EQ(reg().valueExists(QStringLiteral("UpdateDBase")), c.requestLeft);
    EXPECT_EQ(m_codeListChecks, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpgradeDecision, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DecisionCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

class GlobalDmodUpgrade : public test::GlobalDmodTest
{
};

// A second attachment blocks the upgrade: the user may retry or skip; once alone, the upgrade runs.
TEST_F(GlobalDmodUpgrade, WaitsUntilNoOtherAttachment)
{
    setStoredVersion(QStringLiteral("10.0.5.2"));
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    reg().writeString(QStringLiteral("UpdateDBase"), QStringLiteral("1"));

    db::Connection other;
    other.open(params());

    test::ScriptedDialogs dialogs;
    const QString busy = QStringLiteral("gebruikt door een andere gebruiker");
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, busy).expect(Button::Ok | Button::Cancel, Button::Cancel, busy);

    TJQglobalDmod dmod(environment());
    dmod.JQglobalDmodCreate();
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Sluit alle andere Kolvanta EAB programma\"s op het netwerk af")));
    EXPECT_FALSE(dmod.NoOtherUsers());
    EXPECT_EQ(storedVersion(), QStringLiteral("10.0.5.2"));
    EXPECT_TRUE(reg().valueExists(QStringLiteral("UpdateDBase")));

    other.close();
    EXPECT_TRUE(dmod.NoOtherUsers());
    dmod.RequestUpgrade();
    EXPECT_EQ(storedVersion(), kProgram);
    EXPECT_EQ(iniVersion(), kProgram);
    EXPECT_FALSE(reg().valueExists(QStringLiteral("UpdateDBase")));
    // The shared settings view is open again after the upgrade.
    EXPECT_TRUE(dmod.tbSettings().isActive());
}

// Pass 1 fails on the schema, the upgrade runs in between, pass 2 succeeds; a good open needs one pass.
TEST_F(GlobalDmodUpgrade, OpenPassesUpgradeBetweenFailingAndSucceedingPass)
{
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    setStoredVersion(QStringLiteral("10.0.5.2"));
    int calls = 0;
    core::GlobalDmodEnvironment env = environment();
    env.openWorkDatasets = [&calls] {
        if (++calls == 1)
            throw db::DbError(QStringLiteral("Column unknown NEWCOLUMN"));
    };
    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(env);
    dmod.OpenDatabase(true, 2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(iniVersion(), kProgram);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    calls = 1;
    dmod.OpenDatabase(true, 2);
    EXPECT_EQ(calls, 2);
}

// An open that fails in its last pass with ShowDbError off: the plain message, no upgrade, no Error DB box.
TEST_F(GlobalDmodUpgrade, OpenWithoutShowDbErrorGivesPlainMessage)
{
    core::GlobalDmodEnvironment env = environment();
    env.openWorkDatasets = [] { throw db::DbError(QStringLiteral("Table unknown XYZ")); };
    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(env);
    dmod.OpenDatabase(false, 1);
    ASSERT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Fout bij openen database.\r\n\r\nMelding: Table unknown XYZ")});
    EXPECT_EQ(iniVersion(), QStringLiteral("before"));
}

// Rows an earlier version wrote as UTF-8 into the binary text columns are written again in Windows-1252 by the
// start that upgrades the database, once: a text written afterwards reads as written through every later upgrade.
TEST_F(GlobalDmodUpgrade, EarlierUtf8TextsAreConvertedOnceAtStart)
{
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    exec(QStringLiteral("EXECUTE PROCEDURE DROP_COLUMN('SETTINGS', 'TEXTENCODING')"));
    setStoredVersion(QStringLiteral("10.0.5.2"));
    exec(QStringLiteral("INSERT INTO AVBLISTMASTER (ID, LISTDESCR) VALUES (1, 'Voorjaar')"));
    auto insertNote = [this](int id, const QVariant& memo, const QVariant& rfid) {
        exec(QStringLiteral("INSERT INTO AVBRIEVEN (ID, IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, EMAILMEMO, "
                            "RFIDWAGENNRS) VALUES (:ID, 1, 1, :NR, 0, :M, :R)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("NR"), QString::number(300000 + id)},
              {QStringLiteral("M"), memo}, {QStringLiteral("R"), rfid}});
    };
    auto stored = [this](int id, const char* column) {
        db::Connection c;
        c.open(params());
        db::Statement st(c, QStringLiteral("SELECT %1 FROM AVBRIEVEN WHERE ID = :ID").arg(QLatin1String(column)));
        st.bind(QStringLiteral("ID"), id);
        st.execute();
        const QString text = st.next() ? st.value(0).asString() : QStringLiteral("(no row)");
        st.close();
        c.close();
        return text;
    };
    const QString memo = QStringLiteral("Groeten, 2\u00d7\u00bd doos extra voor CAF\u00c9\u2019S");
    const QString rosli = QStringLiteral("Kwekerij R\u00f6sli \u20ac 12,74");
    // Written as UTF-8 by an earlier version; one of them holds characters the code page lacks.
    insertNote(1, memo.toUtf8(), QStringLiteral("A12\r\n\u03a9 7").toUtf8());
    // Written in Windows-1252 already, or ASCII: the same either way.
    insertNote(2, kv::toCp1252(rosli), QByteArray("A13"));
    // Windows-1252 whose bytes read as UTF-8 too, but as characters the code page lacks ("\u00c9\u2019" is C9 92,
    // "\u0252" in UTF-8): written in Windows-1252, so left as it is.
    const QString cafes = QStringLiteral("CAF\u00c9\u2019S");
    insertNote(3, kv::toCp1252(cafes), QByteArray("A14"));

    {
        test::LogCapture log;
        test::ScriptedDialogs dialogs;
        auto global = openGlobal(dialogs);
        ASSERT_TRUE(global->JQDatabase().isOpen());
        EXPECT_EQ(storedVersion(), kProgram);
        // A row left as it was is named in the log, with what its UTF-8 reading would have lost.
        for (const QStringList& named : {QStringList{QStringLiteral("300001"), QStringLiteral("RFIDWAGENNRS"), QStringLiteral("\u03a9")},
                                         QStringList{QStringLiteral("300003"), QStringLiteral("EMAILMEMO"), QStringLiteral("\u0252")}})
            EXPECT_EQ(log.linesWith(named).size(), 1) << log.lines().join(u'\n').toStdString();
    }
    EXPECT_EQ(stored(1, "EMAILMEMO"), memo);
    // Its UTF-8 reading holds a character the code page lacks: not one of the earlier version's texts, its bytes stay.
    EXPECT_EQ(stored(1, "RFIDWAGENNRS"), kv::fromCp1252(QStringLiteral("A12\r\n\u03a9 7").toUtf8()));
    EXPECT_EQ(stored(2, "EMAILMEMO"), rosli);
    EXPECT_EQ(stored(3, "EMAILMEMO"), cafes);

    // Written by this version: Windows-1252 bytes that happen to be valid UTF-8 too.
    const QString looksLikeUtf8 = QStringLiteral("\u00c3\u00a9 Kwekerij R\u00c3\u00b6sli \u00c2\u00a0");
    exec(QStringLiteral("UPDATE AVBRIEVEN SET EMAILMEMO = :M WHERE ID = 2"), {{QStringLiteral("M"), looksLikeUtf8}});
    setStoredVersion(QStringLiteral("0.0.0.0"));
    {
        test::ScriptedDialogs dialogs;
        auto global = openGlobal(dialogs);
        ASSERT_TRUE(global->JQDatabase().isOpen());
        EXPECT_EQ(storedVersion(), kProgram);
    }
    EXPECT_EQ(stored(2, "EMAILMEMO"), looksLikeUtf8);
    EXPECT_EQ(stored(1, "EMAILMEMO"), memo);
}

// A major upgrade of a server database: the backup would hold the local settings only, so the user
// is told that no database backup is made, and no backup file is promised.
class GlobalDmodServerUpgrade : public test::ServerDbTest
{
};

TEST_F(GlobalDmodServerUpgrade, MajorUpgradeOnServerPromisesNoBackup)
{
    {
        auto setup = connect();
        setup->executeScript(core::schema::createScript());
        setup->execute(QStringLiteral("INSERT INTO SETTINGS (DBASEVERSION) VALUES ('9.0.5.1')"));
        setup->commit();
        setup->close();
    }
    QTemporaryDir dir;
    settings::AppSettings appSettings({dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("etc"))});
    appSettings.setUp();
    test::configureServer(appSettings, params());

    QStringList backups;
    core::GlobalDmodEnvironment env;
    env.settings = &appSettings;
    env.dbaseFolder = dir.path();
    env.backupFolder = dir.path();
    env.writeBackup = [&backups](const QString& file) {
        backups << file;
        return true;
    };
    test::ScriptedDialogs dialogs;
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("geen server-beheer rechten"));
    TJQglobalDmod dmod(env);
    dmod.JQglobalDmodCreate();
    dialogs.verifyDone();
    EXPECT_TRUE(backups.isEmpty());
    const QStringList info = dialogs.texts(ui::Icon::Information);
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info.first().contains(QStringLiteral("hiervan wordt nu geen backup gemaakt"))) << info.first().toStdString();
    EXPECT_FALSE(info.first().contains(QStringLiteral(".ebu")));
    EXPECT_EQ(dmod.JQDatabase().scalar(QStringLiteral("SELECT APPLICNAME FROM SETTINGS")).toString(),
              QStringLiteral("Kolvanta EAB"));
}

TEST(GlobalDmodVersion, NewMajorVersionComparesLeadingNumbers)
{
    EXPECT_TRUE(TJQglobalDmod::isNewMajorVersion(QStringLiteral("9.0.5.1"), QStringLiteral("10.1.11.0")));
    EXPECT_TRUE(TJQglobalDmod::isNewMajorVersion(QStringLiteral("10.9"), QStringLiteral("11.0")));
    EXPECT_TRUE(TJQglobalDmod::isNewMajorVersion(QStringLiteral("1.5"), QStringLiteral("10.1")));
    EXPECT_FALSE(TJQglobalDmod::isNewMajorVersion(QStringLiteral("10.0.5.2"), QStringLiteral("10.1.11.0")));
    EXPECT_FALSE(TJQglobalDmod::isNewMajorVersion(QStringLiteral("0.0.0.0"), QStringLiteral("10.1.11.0")));
    EXPECT_FALSE(TJQglobalDmod::isNewMajorVersion(QString(), QStringLiteral("10.1.11.0")));
}

} // namespace
