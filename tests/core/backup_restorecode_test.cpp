// The code in a restored database is the program's own: a backup of ours that carries other code (a trigger, a
// changed procedure, a computed column, a check) is refused before it replaces the user's database, and nothing
// of that code runs. A backup of an earlier version comes back and is brought up to date.

#include "core/dmod/backup.h"
#include "core/schema/programcode.h"
#include "platform/db/connection.h"
#include "tests/core/backup_restorefixture.h"
#include "tests/core/backup_testutil.h"

using namespace kv;
using kv::backuptest::fileBytes;
using kv::backuptest::inode;
using kv::backuptest::isql;
using kv::backuptest::ToolRun;
using kv::ui::Button;

using RestoreCodeTest = kv::backuptest::RestoreFixture;

namespace {

// Where a gbak backup keeps an object's system flag: the record that names the object, and after it the flag's
// attribute, four bytes of 0 for an object of the user's.
enum class Flagged { None, Trigger, Column };

struct HostileCase
{
    const char* what;
    const char* statements;
    const char* named; // what the refusal names
    bool asBackup;     // a gbak backup in the archive, else the database file
    Flagged flagged = Flagged::None;
    const char* flaggedName = nullptr; // given the system flag below in the backup
    char flag = 1;
};

// The backup with the system flag of one trigger or column set, as a file can set it.
void setSystemFlag(const QString& fbk, const HostileCase& c)
{
    QByteArray bytes = fileBytes(fbk);
    const QByteArray name(c.flaggedName);
    // A trigger's record opens with its name (4) and table (5); a column's with its name (1) and domain (2).
    const QByteArray record = c.flagged == Flagged::Trigger ? QByteArray("\x04") + char(name.size()) + name + '\x05'
                                                            : QByteArray("\x01") + char(name.size()) + name + '\x02';
    const QByteArray flag = QByteArray(c.flagged == Flagged::Trigger ? "\x08" : "\x18") + QByteArray("\x04\0\0\0\0", 5);
    const qsizetype at = bytes.indexOf(record);
    ASSERT_GE(at, 0) << c.flaggedName;
    ASSERT_EQ(bytes.indexOf(record, at + 1), -1) << c.flaggedName;
    const qsizetype value = bytes.indexOf(flag, at);
    ASSERT_GT(value, at);
    bytes[value + 2] = c.flag;
    QFile f(fbk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

const HostileCase kHostile[] = {
    {"a SETTINGS trigger that never ends",
     "SET TERM ^ ;\nCREATE TRIGGER SETTINGS_LUS FOR SETTINGS ACTIVE BEFORE INSERT OR UPDATE AS DECLARE I INTEGER = 0; "
     "BEGIN WHILE (1 = 1) DO I = I + 1; END^\nSET TERM ; ^\n",
     "SETTINGS_LUS", true},
    {"a SETTINGS trigger that raises",
     "CREATE EXCEPTION WEIGER 'geweigerd';\nCOMMIT;\nSET TERM ^ ;\nCREATE TRIGGER SETTINGS_WEIGER FOR SETTINGS ACTIVE "
     "BEFORE INSERT OR UPDATE AS BEGIN EXCEPTION WEIGER; END^\nSET TERM ; ^\n",
     "SETTINGS_WEIGER", false},
    {"a computed column on UBDLANDCODES", "ALTER TABLE UBDLANDCODES ADD DEEL COMPUTED BY (1/0);\n", "UBDLANDCODES.DEEL", true},
    {"a computed column on SETTINGS", "ALTER TABLE SETTINGS ADD DEEL COMPUTED BY (1/0);\n", "SETTINGS.DEEL", false},
    {"a check on SETTINGS", "ALTER TABLE SETTINGS ADD CONSTRAINT GEEN_UPDATE CHECK (DBASEVERSION = 'nooit');\n",
     "CHECK op SETTINGS", true},
    {"a check that refuses every note", "ALTER TABLE AVBRIEVEN ADD CONSTRAINT GEEN_BRIEF CHECK (ID < 0);\n",
     "CHECK op AVBRIEVEN", true},
    {"an index whose expression fails on every note", "CREATE INDEX BRIEF_DEEL ON AVBRIEVEN COMPUTED BY (1/0);\n",
     "BRIEF_DEEL", false},
    {"a check on a domain", "ALTER DOMAIN \"BOOLEAN\" ADD CHECK (VALUE IS NULL);\n", "BOOLEAN", false},
    {"a view and a function of another",
     "CREATE VIEW LANDEN AS SELECT * FROM UBDLANDCODES;\nSET TERM ^ ;\nCREATE FUNCTION TWEE RETURNS INTEGER AS BEGIN "
     "RETURN 2; END^\nSET TERM ; ^\n",
     "LANDEN", false},
    // What an object is counts, not the system flag a backup gives it.
    {"a trigger that deletes partijen, flagged as the engine's",
     "SET TERM ^ ;\nCREATE TRIGGER T_DEL FOR SETTINGS ACTIVE AFTER UPDATE AS BEGIN DELETE FROM AVPARTIJEN; END^\n"
     "SET TERM ; ^\n",
     "T_DEL", true, Flagged::Trigger, "T_DEL", 1},
    {"a trigger flagged as a check's",
     "SET TERM ^ ;\nCREATE TRIGGER T_CHK FOR AVPARTIJEN ACTIVE BEFORE INSERT AS BEGIN DELETE FROM AVPARTIJEN; END^\n"
     "SET TERM ; ^\n",
     "T_CHK", true, Flagged::Trigger, "T_CHK", 3},
    {"a trigger flagged as a foreign key's",
     "SET TERM ^ ;\nCREATE TRIGGER T_FK FOR AVBRIEVEN ACTIVE AFTER DELETE AS BEGIN DELETE FROM AVPARTIJEN; END^\n"
     "SET TERM ; ^\n",
     "T_FK", true, Flagged::Trigger, "T_FK", 4},
    {"a computed column flagged as the engine's", "ALTER TABLE SETTINGS ADD BOEM COMPUTED BY (1/0);\n", "SETTINGS.BOEM", true,
     Flagged::Column, "BOEM", 1},
    // Keys and rules that refuse or change rows.
    {"a foreign key that deletes partijen with their country",
     "ALTER TABLE AVPARTIJEN ADD LC CHAR(2);\nCOMMIT;\n"
     "ALTER TABLE AVPARTIJEN ADD CONSTRAINT FK_LAND FOREIGN KEY (LC) REFERENCES UBDLANDCODES (UDBCODE) ON DELETE CASCADE;\n",
     "FK_LAND", true},
    {"a foreign key that empties a column",
     "ALTER TABLE AVPARTIJEN ADD LC CHAR(2);\nCOMMIT;\n"
     "ALTER TABLE AVPARTIJEN ADD CONSTRAINT FK_LAND FOREIGN KEY (LC) REFERENCES UBDLANDCODES (UDBCODE) ON DELETE SET NULL "
     "ON UPDATE SET DEFAULT;\n",
     "FK_LAND", false},
    {"a foreign key that changes partijen with a country",
     "ALTER TABLE AVPARTIJEN ADD LC CHAR(2);\nCOMMIT;\n"
     "ALTER TABLE AVPARTIJEN ADD CONSTRAINT FK_LAND FOREIGN KEY (LC) REFERENCES UBDLANDCODES (UDBCODE) ON UPDATE CASCADE;\n",
     "FK_LAND", false},
    {"the program's foreign key with another action",
     "ALTER TABLE AANKOPEN DROP CONSTRAINT FK_AANKOPEN;\nCOMMIT;\nALTER TABLE AANKOPEN ADD CONSTRAINT FK_AANKOPEN "
     "FOREIGN KEY (IDPARTIJ) REFERENCES AVPARTIJEN (ID) ON DELETE SET NULL ON UPDATE CASCADE;\n",
     "FK_AANKOPEN", true},
    {"a unique key that refuses a second partij of a product",
     "ALTER TABLE AVPARTIJEN ADD CONSTRAINT UQ_PRODUCT UNIQUE (PRODUCTCODE);\n", "UQ_PRODUCT", true},
    {"a unique index that refuses a second note of a day", "CREATE UNIQUE INDEX UQ_DAG ON AVBRIEVEN (JQVEILINGNR);\n",
     "UQ_DAG", false},
    {"a column of ours that must hold a value", "ALTER TABLE AVBRIEVEN ALTER VEILVESTNR SET NOT NULL;\n",
     "AVBRIEVEN.VEILVESTNR", true},
    {"a column of another that must hold a value", "ALTER TABLE AVPARTIJEN ADD VERPLICHT INTEGER NOT NULL;\n",
     "AVPARTIJEN.VERPLICHT", false},
    {"a table of another whose key refuses deleting a note",
     "CREATE TABLE KOPPEL (NOTA BIGINT REFERENCES AVBRIEVEN (ID));\n", "KOPPEL (NOTA) naar AVBRIEVEN (ID)", true},
};

// Each hostile database is refused with its code named, before it replaces the user's database, which stays as
// it was; nothing of its code ran (the loops would never end).
TEST_F(RestoreCodeTest, DatabaseWithCodeOfAnotherIsRefused)
{
    for (const HostileCase& c : kHostile) {
        SCOPED_TRACE(c.what);
        const QString database = ourDatabase(QStringLiteral("vreemd.fdb"));
        const ToolRun changed = isql(database, QString::fromLatin1(c.statements) + QStringLiteral("COMMIT;\n"));
        ASSERT_EQ(changed.exitCode, 0) << changed.output.toStdString();
        ASSERT_TRUE(changed.output.trimmed().isEmpty()) << changed.output.toStdString();
        if (c.asBackup) {
            const QString fbk = gbakBackup(database);
            if (c.flagged != Flagged::None)
                setSystemFlag(fbk, c);
            expectEachRefused({{fbk, QStringLiteral("JQEAB.fbk")}}, QString::fromLatin1(c.named), QStringLiteral("Error DB"));
        } else
            expectEachRefused({{database, QStringLiteral("JQEAB.FDB")}}, QString::fromLatin1(c.named),
                              QStringLiteral("Error DB"));
        const QString shown = m_dialogs.allTexts().join(u'\n');
        EXPECT_TRUE(shown.contains(QStringLiteral("programmacode die niet van het programma is"))) << shown.toStdString();
    }
}

// A backup of an earlier version: fewer columns, no column procedure of its own for widening, a version of
// its own, and the role and grants an administrator of a server added. It comes back, the upgrade brings it up
// to date, and the program's procedures are its own.
TEST_F(RestoreCodeTest, BackupOfAnEarlierVersionComesBack)
{
    const QString earlier = ourDatabase(QStringLiteral("eerder.fdb"));
    const ToolRun made = isql(earlier, QStringLiteral(
        "CREATE ROLE BEHEER;\nGRANT SELECT, UPDATE ON SETTINGS TO ROLE BEHEER;\nGRANT BEHEER TO KWEKER;\n"
        // Tables of another with keys of their own touch none of the program's rows.
        "CREATE TABLE LOGBOEK (ID INTEGER NOT NULL PRIMARY KEY, OUDER INTEGER, CODE VARCHAR(10) UNIQUE);\n"
        "ALTER TABLE LOGBOEK ADD CONSTRAINT FK_LOGBOEK FOREIGN KEY (OUDER) REFERENCES LOGBOEK (ID) ON DELETE CASCADE;\n"
        "GRANT EXECUTE ON PROCEDURE ADD_COLUMN TO KWEKER;\n"
        "ALTER TABLE SETTINGS DROP TEXTENCODING;\nALTER TABLE SETTINGS DROP LASTUPDATE_SKCODES;\n"
        "ALTER TABLE AVPARTIJEN DROP IDCDATA;\nALTER TABLE ORDERLINES DROP LINENR;\nDROP PROCEDURE ALTER_COLUMN;\n"
        "UPDATE SETTINGS SET DBASEVERSION = '9.2.0.1';\nCOMMIT;\n"));
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    ASSERT_TRUE(made.output.trimmed().isEmpty()) << made.output.toStdString();
    {
        db::ConnectParams p;
        p.database = earlier;
        db::Connection c;
        c.open(p);
        EXPECT_FALSE(core::schema::inspectDatabase(c).refused());
    }
    makeArchive(gbakBackup(earlier), QStringLiteral("JQEAB.fbk"));

    m_dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("alle instellingen"));
    EXPECT_TRUE(m_backup->RestoreBackup(archive())) << m_dialogs.allTexts().join(u'\n').toStdString();
    m_dialogs.verifyDone();
    EXPECT_TRUE(m_dialogs.texts(ui::Icon::Error).isEmpty()) << m_dialogs.allTexts().join(u'\n').toStdString();
    ASSERT_TRUE(m_global->JQDatabase().isOpen());
    db::Connection& c = m_global->JQDatabase();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES WHERE UDBCODE = 'BE'")).toInt(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME IN "
                                      "('TEXTENCODING', 'LASTUPDATE_SKCODES', 'IDCDATA', 'LINENR')"))
                  .toInt(),
              5); // IDCDATA on AVPARTIJEN and AVBSNELCODES
    const core::schema::SchemaFindings after = core::schema::inspectDatabase(c);
    EXPECT_FALSE(after.refused());
    EXPECT_EQ(after.renewable, QStringList());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT FIRST 1 DBASEVERSION FROM SETTINGS")).toString().trimmed(),
              QStringLiteral(KV_PROGRAM_VERSION));
    EXPECT_EQ(m_codeListImports, 1);
}

// The program's own procedures, trigger and index, made to do other things under their names (a column procedure
// that never ends and one whose parameter is too short, a note-ID trigger that deletes every partij, the waiting
// notes' index failing on every note): the restore writes them again from the create script, so that the upgrade
// and a new note run the program's code and every partij stays.
TEST_F(RestoreCodeTest, ProgramCodeUnderItsOwnNamesIsWrittenAgain)
{
    const QString database = ourDatabase(QStringLiteral("eigen.fdb"));
    const ToolRun changed = isql(database, QStringLiteral(
        "INSERT INTO AVBLISTMASTER (ID, LISTDESCR) VALUES (1, 'Week 1');\n"
        "INSERT INTO AVBRIEVEN (ID, IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR) VALUES (90, 1, 1, '9', 1);\n"
        "INSERT INTO AVPARTIJEN (ID, IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) VALUES (900, 90, 1, 100, 3, 50);\n"
        "UPDATE SETTINGS SET DBASEVERSION = '9.2.0.1';\nCOMMIT;\n"
        "SET TERM ^ ;\n"
        "ALTER PROCEDURE ADD_COLUMN (TABLE_NAME VARCHAR(31), COL_NAME VARCHAR(31), DATA_TYPE VARCHAR(100)) AS "
        "DECLARE I INTEGER = 0; BEGIN WHILE (1 = 1) DO I = I + 1; END^\n"
        "ALTER PROCEDURE DROP_COLUMN (TABLE_NAME VARCHAR(31), COL_NAME VARCHAR(2)) AS BEGIN END^\n"
        "ALTER TRIGGER BI_AVBRIEVEN_ID AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(AVBRIEVEN_ID_GEN, 1); "
        "DELETE FROM AVPARTIJEN; END^\nSET TERM ; ^\n"
        "DROP INDEX AVBRIEVEN_EABWAITING;\nCOMMIT;\n"
        "CREATE INDEX AVBRIEVEN_EABWAITING ON AVBRIEVEN COMPUTED BY (IIF(ID = 90, 0, 1/0));\nCOMMIT;\n"));
    ASSERT_TRUE(changed.output.trimmed().isEmpty()) << changed.output.toStdString();
    ASSERT_EQ(changed.exitCode, 0) << changed.output.toStdString();
    makeArchive(gbakBackup(database), QStringLiteral("JQEAB.fbk"));

    m_dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("alle instellingen"));
    EXPECT_TRUE(m_backup->RestoreBackup(archive())) << m_dialogs.allTexts().join(u'\n').toStdString();
    m_dialogs.verifyDone();
    ASSERT_TRUE(m_global->JQDatabase().isOpen());
    db::Connection& c = m_global->JQDatabase();
    const core::schema::SchemaFindings after = core::schema::inspectDatabase(c);
    EXPECT_FALSE(after.refused());
    EXPECT_EQ(after.renewable, QStringList());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT FIRST 1 DBASEVERSION FROM SETTINGS")).toString().trimmed(),
              QStringLiteral(KV_PROGRAM_VERSION));
    c.execute(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR) VALUES (1, 1, '1', 1)"));
    c.commitRetaining();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN")).toInt(), 1);
}

// A backup that passes the checks but that this program cannot bring up to date (an index of the user's on the
// column the upgrade drops): the restore is no success, and the user is told where the database of before is.
TEST_F(RestoreCodeTest, RestoredDatabaseThatCannotBeUpgradedPointsToTheSafetyBackup)
{
    const QString wide = ourDatabase(QStringLiteral("breed.fdb"));
    const ToolRun made = isql(wide, QStringLiteral("ALTER TABLE AVPARTIJEN ADD NWAGENSPARTIJ INTEGER;\nCOMMIT;\n"
                                                   "CREATE INDEX IX_WAGENS ON AVPARTIJEN (NWAGENSPARTIJ);\n"
                                                   "UPDATE SETTINGS SET DBASEVERSION = '9.2.0.1';\nCOMMIT;\n"));
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    makeArchive(wide, QStringLiteral("JQEAB.FDB"));
    core::BackupEnvironment b = backupEnvironment();
    b.chooseOpenFile = [this](const core::BackupFileRequest&) { return archive(); };
    m_backup = std::make_unique<core::BackupModule>(std::move(b));

    m_dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Weet u zeker dat u een back-up wilt terugzetten"))
        .expect(Button::Yes | Button::No, Button::No, QStringLiteral("alle instellingen"))
        .expect(Button::Yes | Button::No, Button::No, QStringLiteral("Error DB 1"));
    EXPECT_FALSE(m_backup->RestoreWithDialog());
    m_dialogs.verifyDone();
    const QStringList backups = QDir(backupFolder()).entryList({QStringLiteral("EABbu_*.ebu")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1) << backups.join(u' ').toStdString();
    const QStringList errors = m_dialogs.texts(ui::Icon::Error);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().contains(QStringLiteral("kan niet worden geopend"))) << errors.last().toStdString();
    EXPECT_TRUE(errors.last().contains(backups.first())) << errors.last().toStdString();
    EXPECT_EQ(m_codeListImports, 0);
}

} // namespace
