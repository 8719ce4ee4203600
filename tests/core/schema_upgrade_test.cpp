/*
 * Runs schema::upgradeSchema on copies of an older database, built once from the create script
 * plus old_schema.sql, and checks what it changes: columns added and dropped, indexes, the
 * settings row, line numbers, issued note numbers, the ini version and the hooks it calls. Each
 * SchemaUpgrade test copies that cached database into its own temporary folder, so it may alter
 * the copy freely. upgrade() opens a connection, runs the upgrade with that folder as dbaseFolder
 * and closes the connection whether or not the upgrade throws. Recorder turns the progress and
 * store hooks into strings in call order.
 */
#include "core/schema/dbaseini.h"
#include "core/schema/schema.h"
#include "core/schema/programcode.h"
#include "core/schema/upgrade.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/settings/inifile.h"

#include "tests/core/fullschema.h"

#include "schema_testutil.h"
#include "kv_sourcedir.h"

using namespace kv;
using namespace kv::schematest;
namespace schema = kv::core::schema;

namespace {

// KV_TEST_DATA, when set, takes the place of the source tree's data folder.
QString fixture(const QString& name)
{
    QString folder = qEnvironmentVariable("KV_TEST_DATA");
    if (folder.isEmpty())
        folder = QStringLiteral(KV_SOURCE_DIR "/tests/core/data");
    QFile f(folder + QLatin1Char('/') + name);
    // A missing or unreadable file gives an empty string, which earlierDatabase treats as failure.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Records what the upgrade asks of the program around it: the progress box and the store.
struct Recorder
{
    // One entry per progress call, in order: "show caption", each percentage, then "hide".
    QStringList events;
    // Names passed to deleteStoreValue, in order.
    QStringList deleted;

    // The lambdas capture this, so the Recorder must outlive the upgrade that calls them.
    schema::UpgradeHooks hooks()
    {
        schema::UpgradeHooks h;
        h.showProgress = [this](const QString& caption) { events << QStringLiteral("show ") + caption; };
        h.setProgress = [this](int p) { events << QString::number(p); };
        h.hideProgress = [this] { events << QStringLiteral("hide"); };
        h.deleteStoreValue = [this](const QString& name) { deleted << name; };
        return h;
    }
};

class SchemaUpgrade : public SchemaTest
{
protected:
    // The create script's database as an earlier version left it (old_schema.sql), made once and copied per test.
    static QString earlierDatabase()
    {
        // Function statics: the older database is built once per test run and its folder stays
        // until the program exits.
        static QTemporaryDir dir;
        static QString made;
        // made stays empty until the script has run and committed; if the script cannot be read
        // the empty result fails SetUp's assertion.
        if (made.isEmpty()) {
            const QString file = dir.filePath(QStringLiteral("eerder.fdb"));
            // Makes the create script's schema first; old_schema.sql then turns it into what an
            // earlier version left.
            schema::createDatabase(embedded(file));
            const QString script = fixture(QStringLiteral("old_schema.sql"));
            if (script.isEmpty())
                return {};
            db::Connection c;
            c.open(embedded(file));
            c.executeScript(script);
            c.commit();
            c.close();
            made = file;
        }
        return made;
    }

    void SetUp() override
    {
        SchemaTest::SetUp();
        // The upgrade's dbaseFolder is this test's folder, so the ini it writes lands beside the
        // copy.
        m_db = path(QStringLiteral("JQEAB.FDB"));
        const QString earlier = earlierDatabase();
        ASSERT_FALSE(earlier.isEmpty());
        // Each test works on its own copy and never on the cached database.
        ASSERT_TRUE(QFile::copy(earlier, m_db));
        // Owner read and write, so the copy is writable whatever permissions it carried over.
        QFile::setPermissions(m_db, QFile::ReadOwner | QFile::WriteOwner);
    }

    // With default hooks the upgrade is run with no progress, store or question callbacks set.
    void upgrade(schema::UpgradeHooks hooks = {})
    {
        db::Connection c;
        c.open(embedded(m_db));
        schema::UpgradeOptions o;
        o.dbaseFolder = m_dir.path();
        o.hooks = std::move(hooks);
        // The connection is closed before rethrowing, so a failing upgrade leaves no open
        // connection and EXPECT_THROW still sees the DbError.
        try {
            schema::upgradeSchema(c, o);
        } catch (...) {
            c.close();
            throw;
        }
        c.close();
    }

    // The ini the upgrade writes into dbaseFolder.
    QString ini() const { return path(QStringLiteral("JQDBase.ini")); }

    QString m_db;
};

} // namespace

TEST_F(SchemaUpgrade, bringsAnOldDatabaseUpToDateWithItsRowsAndChangesNothingTheSecondTime)
{
    Recorder rec;
    upgrade(rec.hooks());
    // One progress box with three steps, hidden at the end.
    EXPECT_EQ(rec.events, (QStringList{QStringLiteral("show Updaten database tables...."), QStringLiteral("0"),
                                       QStringLiteral("10"), QStringLiteral("90"), QStringLiteral("hide")}));
    // The upgrade request in the store is deleted once the upgrade succeeded.
    EXPECT_EQ(rec.deleted, QStringList{QStringLiteral("UpdateDBase")});

    // The same schema, no procedure made anew and no new table format the second time.
    const QString objects = QStringLiteral("SELECT RDB$PROCEDURE_NAME || RDB$PROCEDURE_ID FROM RDB$PROCEDURES "
                                           "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1; SELECT COUNT(*) FROM RDB$FORMATS;");
    // RDB$PROCEDURE_ID changes when a procedure is dropped and made again, and every table format
    // change adds a row to RDB$FORMATS, so equal results after the second run show it altered
    // nothing.
    const QString afterFirst = extract(m_db);
    const QStringList objectsAfterFirst = isql(m_db, objects);
    upgrade();
    EXPECT_EQ(extract(m_db), afterFirst);
    EXPECT_EQ(isql(m_db, objects), objectsAfterFirst);

    // Every table with the columns of the program's own database, none of the old ones.
    EXPECT_EQ(columnCounts(m_db), columnCounts(kv::test::fullSchemaDatabase()));

    // Columns the upgrade adds, with their domains; the yes/no column is the SMALLINT domain.
    EXPECT_EQ(isql(m_db, QStringLiteral(
                  "SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) || ' ' || F.RDB$FIELD_TYPE "
                  "|| COALESCE(' ' || TRIM(IIF(RF.RDB$FIELD_SOURCE STARTING WITH 'RDB$', NULL, RF.RDB$FIELD_SOURCE)), '') "
                  "|| COALESCE(' ' || F.RDB$CHARACTER_LENGTH, '') "
                  "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                  "WHERE RF.RDB$FIELD_NAME IN ('BLOEMISTENKLOK', 'EIGENKARVOLGNR', 'PFUSTPRIJS', 'PRIJS', 'NADFLA', "
                  "'BEDRBANKREK', 'NWAGENSPARTIJ', 'EDAlevdatemargin', 'EDALEVDATEMARGIN', 'IDCDATA') "
                  "ORDER BY 1;")),
              (QStringList{
                  QStringLiteral("AANKOPEN.PRIJS 16 CURRENCY"),
                  QStringLiteral("AANVOERDERNRS.BEDRBANKREK 37 34"),
                  QStringLiteral("AFLEVFUST.PRIJS 16 CURRENCY"),
                  QStringLiteral("AVBRIEVEN.BLOEMISTENKLOK 7 BOOLEAN"),
                  QStringLiteral("AVBRIEVEN.EIGENKARVOLGNR 8"),
                  QStringLiteral("AVBSNELCODES.IDCDATA 8"),
                  QStringLiteral("AVBSNELCODES.PFUSTPRIJS 16 CURRENCY"),
                  QStringLiteral("AVPARTIJEN.IDCDATA 8"),
                  QStringLiteral("AVPARTIJEN.PFUSTPRIJS 16 CURRENCY"),
                  QStringLiteral("EANCOMNRS.NADFLA 8"),
                  QStringLiteral("SETTINGS.EDALEVDATEMARGIN 8"),
              }));

    // The rows are all there, the bank account whole; the settings row is fixed and stamped.
    EXPECT_EQ(isql(m_db, QStringLiteral(
                  "SELECT A.ABVOLGNR || ' ' || A.EAB || ' ' || P.PARTIJNR FROM AVBRIEVEN A JOIN AVPARTIJEN P ON P.IDAVB = A.ID;"
                  "SELECT BEDRBANKREK FROM AANVOERDERNRS;"
                  "SELECT OPM FROM AVBSNELCODES; SELECT FUSTNAAM FROM AFLEVFUST; SELECT COMPANY_NAME FROM EANCOMNRS;"
                  "SELECT NEXTIMAGEIDNR || ' ' || EDALEVDATEMARGIN || ' ' || CAST(BTWPERC AS INTEGER) || ' ' || DBASEVERSION "
                  "FROM SETTINGS;")),
              (QStringList{QStringLiteral("123456 1 1"), QStringLiteral("NL91ABNA041716430012"), QStringLiteral("Rozen 60 cm"),
                           QStringLiteral("Emmer"), QStringLiteral("Koper BV"),
                           QStringLiteral("12 28 6 ") + QStringLiteral(KV_PROGRAM_VERSION)}));
    // The ini in dbaseFolder carries the program version after the upgrade.
    EXPECT_EQ(schema::readIniValue(ini(), QStringLiteral("DBase"), QStringLiteral("Version")), QStringLiteral(KV_PROGRAM_VERSION));

    // The added yes/no column takes what the program and the mass activation write.
    db::Connection c;
    c.open(embedded(m_db));
    // Both -1 and a bound true must be stored in BLOEMISTENKLOK without error.
    EXPECT_NO_THROW(c.execute(QStringLiteral("UPDATE AVBRIEVEN SET BLOEMISTENKLOK = -1")));
    EXPECT_NO_THROW(c.execute(QStringLiteral("UPDATE AVBRIEVEN SET BLOEMISTENKLOK = :B"), {{QStringLiteral("B"), true}}));
    c.commit();
    c.close();
}

TEST_F(SchemaTest, theLookupIndexesAreMadeWhereADatabaseLacksThem)
{
    const QString db = path(QStringLiteral("JQEAB.FDB"));
    // Starts from the program's full schema database instead of the older one, so only the missing
    // indexes differ.
    ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), db));
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    const QString indexes = QStringLiteral(
        "SELECT TRIM(RDB$INDEX_NAME) || ' ' || TRIM(RDB$RELATION_NAME) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN "
        "('AVBRIEVEN_EABWAITING', 'AVBRIEVEN_LASTNOTE', 'AVBRIEVEN_LISTNUMBER', 'AVBRIEVEN_SUPPLIERDATE', 'EANCOMNRS_FHNR', "
        "'EANCOMNRS_PLANTIONNR', 'IMAGES_ORIGNAME', 'IMAGES_PATHNAME') ORDER BY 1;");
    const QStringList all{QStringLiteral("AVBRIEVEN_EABWAITING AVBRIEVEN"), QStringLiteral("AVBRIEVEN_LASTNOTE AVBRIEVEN"),
                          QStringLiteral("AVBRIEVEN_LISTNUMBER AVBRIEVEN"), QStringLiteral("AVBRIEVEN_SUPPLIERDATE AVBRIEVEN"),
                          QStringLiteral("EANCOMNRS_FHNR EANCOMNRS"), QStringLiteral("EANCOMNRS_PLANTIONNR EANCOMNRS"),
                          QStringLiteral("IMAGES_ORIGNAME IMAGES"), QStringLiteral("IMAGES_PATHNAME IMAGES")};
    EXPECT_EQ(isql(db, indexes), all) << "the program's own database has them";

    // All eight indexes dropped and committed, to see the upgrade make each one.
    isql(db, QStringLiteral("DROP INDEX AVBRIEVEN_EABWAITING; DROP INDEX AVBRIEVEN_LASTNOTE; DROP INDEX AVBRIEVEN_LISTNUMBER; "
                            "DROP INDEX AVBRIEVEN_SUPPLIERDATE; DROP INDEX EANCOMNRS_FHNR; "
                            "DROP INDEX EANCOMNRS_PLANTIONNR; DROP INDEX IMAGES_ORIGNAME; DROP INDEX IMAGES_PATHNAME; COMMIT;"));
    ASSERT_TRUE(isql(db, indexes).isEmpty());
    // The first run makes the indexes; the second must find them present and neither fail nor add
    // any.
    for (int run = 0; run < 2; ++run) {
        db::Connection c;
        c.open(embedded(db));
        schema::UpgradeOptions o;
        // Only the folder is set; no hooks.
        o.dbaseFolder = m_dir.path();
        schema::upgradeSchema(c, o);
        c.close();
        EXPECT_EQ(isql(db, indexes), all) << "run " << run;
    }
}

TEST_F(SchemaUpgrade, fixesTheSettingsRow)
{
    struct Case
    {
        const char* prepare;
        const char* expected; // rows "margin btw"
    };
    // A deleted row is made anew with margin 28 and 6 percent; margin 1 or NULL becomes 28 while 2
    // stays; a NULL percentage becomes 6 while 0 and 21 stay.
    const Case cases[] = {
        {"DELETE FROM SETTINGS", "28 6"},
        {"UPDATE SETTINGS SET EDALEVDATEMARGIN = 1, BTWPERC = NULL", "28 6"},
        {"UPDATE SETTINGS SET EDALEVDATEMARGIN = 2, BTWPERC = 21", "2 21"},
        {"UPDATE SETTINGS SET EDALEVDATEMARGIN = NULL, BTWPERC = 0", "28 0"},
    };
    // The first upgrade brings the schema up to date, so each case below changes only the settings
    // row.
    upgrade();
    for (const Case& k : cases) {
        {
            db::Connection c;
            c.open(embedded(m_db));
            c.execute(QString::fromLatin1(k.prepare));
            c.commit();
            c.close();
        }
        // A second upgrade on a current schema must still act on the row.
        upgrade();
        EXPECT_EQ(isql(m_db, QStringLiteral("SELECT EDALEVDATEMARGIN || ' ' || CAST(BTWPERC AS INTEGER) FROM SETTINGS;")),
                  QStringList{QString::fromLatin1(k.expected)})
            << k.prepare;
    }
}

TEST_F(SchemaUpgrade, orderLinesStoredBeforeGetNoLineNumberGuessedFromTheirPlace)
{
    {
        db::Connection c;
        c.open(embedded(m_db));
        // The second line of PO-A was refused when it came: 103 is its third line, not its second.
        c.execute(QStringLiteral("INSERT INTO ORDERLINES (ID, DOCID, DOCVERSION, ORDERDTM, BY_ON, PRODUCTCODE) "
                                 "SELECT 10, 'D1', 1, CURRENT_TIMESTAMP, 'PO-A', 101 FROM RDB$DATABASE UNION ALL "
                                 "SELECT 11, 'D1', 1, CURRENT_TIMESTAMP, 'PO-B', 201 FROM RDB$DATABASE UNION ALL "
                                 "SELECT 12, 'D1', 1, CURRENT_TIMESTAMP, 'PO-A', 103 FROM RDB$DATABASE"));
        c.commit();
        c.close();
    }
    upgrade();
    const QString rows = QStringLiteral("SELECT PRODUCTCODE || ' ' || COALESCE(LINENR, 0) FROM ORDERLINES ORDER BY ID;");
    // LINENR stays NULL, shown as 0, instead of being numbered by place within the order.
    EXPECT_EQ(isql(m_db, rows), (QStringList{QStringLiteral("101 0"), QStringLiteral("201 0"), QStringLiteral("103 0")}));
    // A number given since stays.
    isql(m_db, QStringLiteral("UPDATE ORDERLINES SET LINENR = 3 WHERE ID = 12; COMMIT;"));
    upgrade();
    // A later upgrade keeps a line number once it has been set.
    EXPECT_EQ(isql(m_db, QStringLiteral("SELECT LINENR FROM ORDERLINES WHERE ID = 12;")), QStringList{QStringLiteral("3")});
}

// A note an earlier version kept whose document left (printed, sheets counted, sent, its EKT queued) gives the
// numbers it took at the first upgrade; one that never left gives none; a later upgrade keeps what stands.
TEST_F(SchemaUpgrade, notesWhoseDocumentLeftGiveTheirNumbersAtTheFirstUpgrade)
{
    {
        db::Connection c;
        c.open(embedded(m_db));
        const struct
        {
            int id;
            const char* nr;
            int veiling;
            const char* status;
            int printed, carts;
            const char* carts2;
        } notes[] = {
            {71, "000010", 0, "1", 0, 1, ""},
            {72, "00020", 1, "", 2, 3, "00030\r\n00031"},
            {73, "000040", 4, " 2", 0, 1, ""},
            {74, "000050", 0, "", 0, 1, ""},
            {75, "a00060", 3, "      1", 0, 1, ""},
        };
        // 71 has status "1"; 72 was printed twice and has three carts with follow numbers; 73 has
        // status " 2"; 74 has no status and was never printed; 75 has a lower-case number and a
        // status padded with spaces.
        for (const auto& n : notes)
            c.execute(QStringLiteral("INSERT INTO AVBRIEVEN (ID, IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, STATUS, "
                                     "AVBSPRINTED, NWAGENS, ABVOLGNRS_VOLGWAGENS) VALUES (:I, 7, 1, :N, :V, :S, :P, :W, :C)"),
                      {{QStringLiteral("I"), n.id}, {QStringLiteral("N"), QLatin1String(n.nr)}, {QStringLiteral("V"), n.veiling},
                       {QStringLiteral("S"), QLatin1String(n.status)}, {QStringLiteral("P"), n.printed},
                       {QStringLiteral("W"), n.carts}, {QStringLiteral("C"), QLatin1String(n.carts2)}});
        c.commit();
        c.close();
    }
    upgrade();
    // Each with the note that keeps it.
    const QString issued =
        QStringLiteral("SELECT JQVEILINGNR || ' ' || ABVOLGNR || ' ' || COALESCE(IDAVB, 0) FROM UITGEGEVENAVBNRS ORDER BY 1;");
    // Sorted as text, auction number first; 74 has no row, 75's number comes back as "A00060", and
    // of 72's follow cart numbers only 00030 appears.
    const QStringList expected{QStringLiteral("0 000010 71"), QStringLiteral("1 00020 72"), QStringLiteral("1 00030 72"),
                               QStringLiteral("3 A00060 75"), QStringLiteral("4 000040 73")};
    EXPECT_EQ(isql(m_db, issued), expected);
    // Every note removed and committed, then a second upgrade: the issued rows stay, note IDs
    // included.
    isql(m_db, QStringLiteral("DELETE FROM AVBRIEVEN; COMMIT;"));
    upgrade();
    EXPECT_EQ(isql(m_db, issued), expected);
}

// The numbers an earlier version of the table kept (without their notes) stay, get the note that holds them when
// one does, and room for a number typed for a document.
TEST_F(SchemaUpgrade, theNumbersOfAnEarlierTableGetTheirNotes)
{
    // After the first upgrade the table is replaced by its earlier two-column form with two
    // numbers, one of which matches note 71.
    upgrade();
    isql(m_db, QStringLiteral("DROP TABLE UITGEGEVENAVBNRS; COMMIT;"
                              "CREATE TABLE UITGEGEVENAVBNRS (JQVEILINGNR INTEGER NOT NULL, ABVOLGNR VARCHAR(10) NOT NULL, "
                              "CONSTRAINT PK_UITGEGEVENAVBNRS PRIMARY KEY (JQVEILINGNR, ABVOLGNR)); COMMIT;"
                              "INSERT INTO UITGEGEVENAVBNRS VALUES (0, '000010'); INSERT INTO UITGEGEVENAVBNRS VALUES (0, '000005');"
                              "INSERT INTO AVBRIEVEN (ID, IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, STATUS) VALUES (71, 7, 1, '000010', 0, '1');"
                              "COMMIT;"));
    // The upgrade adds the note and amount columns: 000010 gets note 71, 000005 keeps none.
    upgrade();
    EXPECT_EQ(isql(m_db, QStringLiteral("SELECT ABVOLGNR || ' ' || COALESCE(IDAVB, 0) FROM UITGEGEVENAVBNRS ORDER BY 1;")),
              (QStringList{QStringLiteral("000005 0"), QStringLiteral("000010 71")}));
    // A twenty-character number and a negative amount must both fit; the amount comes back with
    // four decimals.
    isql(m_db, QStringLiteral("INSERT INTO UITGEGEVENAVBNRS (JQVEILINGNR, ABVOLGNR, IDAVB, BEDRAG) "
                              "VALUES (0, '12345678901234567890', 71, -50.93); COMMIT;"));
    EXPECT_EQ(isql(m_db, QStringLiteral("SELECT ABVOLGNR || ' ' || BEDRAG FROM UITGEGEVENAVBNRS WHERE IDAVB = 71 "
                                        "AND BEDRAG IS NOT NULL;")),
              QStringList{QStringLiteral("12345678901234567890 -50.9300")});
}

TEST_F(SchemaUpgrade, aFailingStepLeavesTheVersionAndTheRequest)
{
    // An index on the column the upgrade drops makes that step fail.
    db::Connection c;
    c.open(embedded(m_db));
    // The index ties NWAGENSPARTIJ, so the step dropping that column fails and upgrade() rethrows
    // its DbError.
    c.execute(QStringLiteral("CREATE INDEX IX_WAGENS ON AVPARTIJEN (NWAGENSPARTIJ)"));
    c.commit();
    c.close();

    Recorder rec;
    EXPECT_THROW(upgrade(rec.hooks()), db::DbError);
    // Even on failure the progress box is hidden last.
    EXPECT_EQ(rec.events.value(rec.events.size() - 1), QStringLiteral("hide"));
    // The upgrade request stays in the store, so it is asked for again.
    EXPECT_TRUE(rec.deleted.isEmpty());
    EXPECT_FALSE(QFile::exists(ini()));
    EXPECT_EQ(isql(m_db, QStringLiteral("SELECT DBASEVERSION FROM SETTINGS;"
                                        "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'BLOEMISTENKLOK';")),
              (QStringList{QStringLiteral("10.0.5.2"), QStringLiteral("0")}));
}

TEST_F(SchemaUpgrade, convertsAnEarlierVersionsDatabaseWhenTheUserAgrees)
{
    QTemporaryDir oldFolder;
    {
        QFile f(oldFolder.filePath(QStringLiteral("JQDBase.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The earlier version's ini holds the next image number and a prefix with characters that
        // are dropped on the way in.
        f.write("[DBase]\r\nNextImageIDnr=57\r\nImageNrPrefix=a-B_9x\r\n");
    }
    {
        db::Connection c;
        c.open(embedded(m_db));
        // Version NULL and image number 0 are the state each round starts from; when the user
        // declines, the 0 stays.
        c.execute(QStringLiteral("UPDATE SETTINGS SET DBASEVERSION = NULL, NEXTIMAGEIDNR = 0"));
        c.commit();
        c.close();
    }
    const QMap<QString, QString> store = {
        {QStringLiteral("FHlastavb"), QStringLiteral("A12345")},
        {QStringLiteral("VBAlastavb"), QStringLiteral("400001")},
        {QStringLiteral("Levvoorwaarden"), QString(300, QLatin1Char('L'))},
    };
    // Declines first, then agrees, resetting the version each round so the question is asked
    // again.
    for (const bool agree : {false, true}) {
        QStringList asked;
        bool converted = false;
        schema::UpgradeHooks h;
        h.oldDatabaseExists = [] { return true; };
        h.oldDatabaseFolder = [&] { return oldFolder.path(); };
        h.confirm = [&](const QString& q) { asked << q; return agree; };
        h.convertOldDatabase = [&] { converted = true; };
        // Names the store lacks give an empty QString.
        h.storeString = [&](const QString& name) { return store.value(name); };
        {
            db::Connection c;
            c.open(embedded(m_db));
            c.execute(QStringLiteral("UPDATE SETTINGS SET DBASEVERSION = NULL"));
            c.commit();
            c.close();
        }
        upgrade(h);
        // Exactly one question per upgrade, whichever answer is given.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Deze Kolvanta EAB versie heeft een nieuw database systeem")));
        EXPECT_EQ(converted, agree);
        // Agreed: 57 from the ini, "a-B_9x" kept as "aB9x", FHlastavb and VBAlastavb in the two FH
        // columns, an empty Plantion number from the absent key, and the 300-character terms cut
        // to 240; declined: nothing copied.
        const QString expected = agree ? QStringLiteral("57 aB9x A12345 400001  240") : QStringLiteral("0 - - - - -");
        EXPECT_EQ(isql(m_db, QStringLiteral(
                      "SELECT NEXTIMAGEIDNR || ' ' || COALESCE(IMAGENRPREFIX, '-') || ' ' || COALESCE(LASTGLOBALAVBNRFH, '-') "
                      "|| ' ' || COALESCE(LASTGLOBALAVBNRFHA, '-') || ' ' || COALESCE(LASTGLOBALAVBNRPLANTION, '-') || ' ' "
                      "|| COALESCE(CHAR_LENGTH(LEVVOORW), '-') FROM SETTINGS;")),
                  QStringList{expected});
    }
}

TEST_F(SchemaTest, versionIsWrittenIntoTheIniWithoutTouchingTheRest)
{
    const QString file = path(QStringLiteral("JQDBase.ini"));
    // The file does not exist yet, so writeIniValue must create it.
    schema::writeIniValue(file, QStringLiteral("DBase"), QStringLiteral("Version"), QStringLiteral("10.1.11.0"));
    EXPECT_EQ(schema::readIniValue(file, QStringLiteral("DBase"), QStringLiteral("Version")), QStringLiteral("10.1.11.0"));

    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The section and key are written in lower case, and one key name holds spaces and a value
        // with "=".
        f.write("[SettingsHKCU]\r\nAutoBUpath [rdString] =/home/a=b\r\n\r\n[dbase]\r\nversion=9.0\r\nImageNrPrefix=AB\r\n"
                "\r\n[Other]\r\nVersion=1\r\n");
    }
    // The existing "[dbase]" section and "version" key are matched regardless of case and updated
    // in place.
    schema::writeIniValue(file, QStringLiteral("DBase"), QStringLiteral("Version"), QStringLiteral("10.1.11.0"));
    settings::IniFile ini;
    ASSERT_TRUE(ini.load(file));
    EXPECT_EQ(ini.value(QStringLiteral("DBase"), QStringLiteral("Version")), QStringLiteral("10.1.11.0"));
    // The key keeps its spelling as found and its place before ImageNrPrefix.
    EXPECT_EQ(ini.keys(QStringLiteral("DBase")), (QStringList{QStringLiteral("version"), QStringLiteral("ImageNrPrefix")}));
    EXPECT_EQ(ini.value(QStringLiteral("DBase"), QStringLiteral("ImageNrPrefix")), QStringLiteral("AB"));
    EXPECT_EQ(ini.value(QStringLiteral("Other"), QStringLiteral("Version")), QStringLiteral("1"));
    // Only the first "=" splits key from value, so "/home/a=b" stays whole.
    EXPECT_EQ(ini.value(QStringLiteral("SettingsHKCU"), QStringLiteral("AutoBUpath [rdString] ")), QStringLiteral("/home/a=b"));

    // Comments, blank lines, lines without "=" and keys before the first section stay as they were, in
    // their place and with the file's own line ends; only the version line changes.
    struct Case
    {
        const char* what;
        QByteArray before;
        QByteArray after;
    };
    // A new key goes after the section's last key, before the blank line; a new section goes at
    // the end after a blank line; each keeps the file's own line ends.
    const Case cases[] = {
        {"odd lines", "; made by the backup\r\nLoose=1\r\n\r\n[DBase]\r\n; schema version\r\nVersion=9.0\r\nno equals sign\r\n"
                      "\r\n[Other]\r\nA=1\r\n",
         "; made by the backup\r\nLoose=1\r\n\r\n[DBase]\r\n; schema version\r\nVersion=10.1.11.0\r\nno equals sign\r\n"
         "\r\n[Other]\r\nA=1\r\n"},
        {"line feeds, new key", "# note\n[DBase]\nImageNrPrefix=AB\n\n[Other]\nA=1\n",
         "# note\n[DBase]\nImageNrPrefix=AB\nVersion=10.1.11.0\n\n[Other]\nA=1\n"},
        {"new section", "; only a comment\r\n", "; only a comment\r\n\r\n[DBase]\r\nVersion=10.1.11.0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
        }
        schema::writeIniValue(file, QStringLiteral("DBase"), QStringLiteral("Version"), QStringLiteral("10.1.11.0"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.after);
        EXPECT_EQ(schema::readIniValue(file, QStringLiteral("DBase"), QStringLiteral("Version")), QStringLiteral("10.1.11.0"));
        // "Loose" stands before any section, so it is not read as a DBase key.
        EXPECT_TRUE(schema::readIniValue(file, QStringLiteral("DBase"), QStringLiteral("Loose")).isEmpty());
    }
}

// The comparison of the schema (what every database that comes in is checked with): a table that is gone is named
// once, a column by TABLE.COLUMN; a column the upgrade adds is no loss.
TEST_F(SchemaTest, programSchemaNamesWhatADatabaseLacks)
{
    const QString file = path(QStringLiteral("JQEAB.FDB"));
    // A fresh database made by the create script, on which nothing may be named as missing.
    schema::createDatabase(embedded(file));
    const auto missing = [&] {
        db::Connection c;
        c.open(embedded(file));
        const QStringList names = schema::inspectDatabase(c).missing;
        c.close();
        return names;
    };
    EXPECT_EQ(missing(), QStringList());

    // ACTIVE is quoted so isql-fb takes it as a column name.
    isql(file, QStringLiteral("DROP TABLE INCOTERMS; ALTER TABLE EANLOCNRS DROP \"ACTIVE\"; ALTER TABLE IMAGES DROP SNELCODE; "
                              "ALTER TABLE SETTINGS DROP BTWPERC; COMMIT;"));
    // Sorted; the dropped table is named once and none of its columns, and SETTINGS.BTWPERC,
    // dropped too, is not expected in the list.
    EXPECT_EQ(missing(), (QStringList{QStringLiteral("EANLOCNRS.ACTIVE"), QStringLiteral("IMAGES.SNELCODE"),
                                      QStringLiteral("INCOTERMS")}));
}

// A database the create script made holds the program's code only. Triggers on the database's own events are
// named, whatever the event, and so is a table's trigger that the schema lacks.
TEST_F(SchemaTest, codeOfAnotherIsNamedTheSchemasOwnIsNot)
{
    const QString file = path(QStringLiteral("JQEAB.FDB"));
    schema::createDatabase(embedded(file));
    db::ConnectParams params = embedded(file);
    // The same params, with noDatabaseTriggers set, open both connections: before and after the
    // database triggers exist.
    params.noDatabaseTriggers = true;
    {
        db::Connection fresh;
        fresh.open(params);
        // A fresh database holds only the schema's own code, so nothing is named.
        EXPECT_EQ(schema::inspectDatabase(fresh).code, QStringList());
    }
    // SET TERM lets the trigger bodies hold semicolons; the final COMMIT stores the triggers.
    isql(file, QStringLiteral("SET TERM ^ ;\n"
                              "CREATE TRIGGER T_CONNECT ON CONNECT AS BEGIN END^\n"
                              "CREATE TRIGGER T_DISCONNECT ON DISCONNECT AS BEGIN END^\n"
                              "CREATE TRIGGER T_COMMIT ON TRANSACTION COMMIT AS BEGIN END^\n"
                              "CREATE TRIGGER T_DDL BEFORE ANY DDL STATEMENT AS BEGIN END^\n"
                              "CREATE TRIGGER T_TABLE FOR SETTINGS BEFORE INSERT AS BEGIN END^\n"
                              "SET TERM ; ^\nCOMMIT;\n"));
    db::Connection c;
    c.open(params);
    // Sorted; every database trigger is named whatever its event, the table trigger with its
    // table, and none of the schema's own BI_ triggers.
    EXPECT_EQ(schema::inspectDatabase(c).code,
              (QStringList{QStringLiteral("databasetrigger T_COMMIT"), QStringLiteral("databasetrigger T_CONNECT"),
                           QStringLiteral("databasetrigger T_DDL"), QStringLiteral("databasetrigger T_DISCONNECT"),
                           QStringLiteral("trigger T_TABLE op SETTINGS")}));
    c.close();
}
