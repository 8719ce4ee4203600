/*
 * Builds one list database in a temporary folder whose name holds a quote, a space and a non-ASCII
 * letter, then reads its catalogue through isql-fb to check the exact set of tables, column
 * counts, triggers, generators, procedures, keys, checks, domains and privileges. The SchemaCreate
 * tests all share that database, and keysCascadesAndChecksWork commits and deletes rows in it, so
 * its expectations rely on the rows it finds there. Two tests on the plain SchemaTest fixture
 * cover how a list name becomes a file name and what createListDatabase refuses.
 */
#include "core/schema/schema.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"

#include "schema_testutil.h"

using namespace kv;
namespace schema = kv::core::schema;
using namespace kv::schematest;

namespace {

// Columns the create script makes, per table (the upgrade adds a few more).
const QMap<QString, int> kScriptColumns = {
    {QStringLiteral("AANKOPEN"), 16},     {QStringLiteral("AANVOERDERNRS"), 18}, {QStringLiteral("AFLEVFUST"), 10},
    {QStringLiteral("AVBLISTMASTER"), 2}, {QStringLiteral("AVBRIEVEN"), 72},     {QStringLiteral("AVBSNELCODES"), 94},
    {QStringLiteral("AVPARTIJEN"), 69},   {QStringLiteral("EANCOMNRS"), 29},     {QStringLiteral("EANLOCNRS"), 14},
    {QStringLiteral("FHBRIEFNRS"), 10},   {QStringLiteral("IMAGES"), 39},        {QStringLiteral("INCOTERMS"), 2},
    {QStringLiteral("LEVFUSTLABELS"), 21}, {QStringLiteral("ORDERLINES"), 161},  {QStringLiteral("PRODUCTCODES"), 10},
    {QStringLiteral("SETTINGS"), 15},     {QStringLiteral("SKVALUES"), 3},       {QStringLiteral("SORTCODES"), 2},
    {QStringLiteral("UBDLANDCODES"), 2},  {QStringLiteral("VEILGROEPNRS"), 7},   {QStringLiteral("VEILINGNRS"), 5},
};

// One database for the suite: making one takes seconds.
class SchemaCreate : public ::testing::Test
{
protected:
    // Runs once before the first SchemaCreate test; the folder lives on the heap so
    // TearDownTestSuite decides when it and the database in it go away.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // A folder name with a quote, a space and a non-ASCII letter: the path must never reach SQL text.
        s_folder = s_dir->filePath(QStringLiteral("O'Brien ë"));
        // The folder must exist before createListDatabase runs: a missing folder is refused, as
        // the last test here expects.
        QDir().mkpath(s_folder);
        // Keeps the returned path; the first test expects the canonical folder joined with the
        // list name plus ".FDB".
        s_db = schema::createListDatabase(s_folder, QStringLiteral("Week 12"));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder together with the database file in it.
        delete s_dir;
        s_dir = nullptr;
    }
    // Only the file is set; every other connection field keeps its ConnectParams default.
    static db::ConnectParams embedded(const QString& file)
    {
        db::ConnectParams p;
        p.database = file;
        return p;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_folder;
    static inline QString s_db;
    // References to the suite-wide statics, so each test reads the shared folder and database like
    // members.
    const QString& m_folder = s_folder;
    const QString& m_db = s_db;
};

} // namespace

TEST_F(SchemaCreate, catalogueHoldsTheWholeSchema)
{
    // canonicalFilePath resolves the temporary folder through any symlink, so this matches only if
    // createListDatabase returns the resolved folder, with ".FDB" appended to "Week 12".
    ASSERT_EQ(m_db, QDir(QFileInfo(m_folder).canonicalFilePath()).filePath(QStringLiteral("Week 12.FDB")));

    // Page size, dialect and on-disk structure major version come back joined on one line; with no
    // default character set the COALESCE gives NONE.
    EXPECT_EQ(isql(m_db, QStringLiteral("SELECT MON$PAGE_SIZE || ' ' || MON$SQL_DIALECT || ' ' || MON$ODS_MAJOR FROM MON$DATABASE;"
                                        "SELECT COALESCE(TRIM(RDB$CHARACTER_SET_NAME), 'NONE') FROM RDB$DATABASE;")),
              (QStringList{QStringLiteral("4096 3 12"), QStringLiteral("NONE")}));

    // Comparing whole maps means an extra or a missing table fails as well as a changed count.
    EXPECT_EQ(columnCounts(m_db), kScriptColumns);

    // Generators, and their triggers: before insert (type 1), position 0, active, on the right table.
    EXPECT_EQ(isql(m_db, QStringLiteral(
                  "SELECT TRIM(T.RDB$TRIGGER_NAME) || ' ' || TRIM(T.RDB$RELATION_NAME) || ' ' || T.RDB$TRIGGER_TYPE || ' ' "
                  "|| T.RDB$TRIGGER_SEQUENCE || ' ' || COALESCE(T.RDB$TRIGGER_INACTIVE, 0) FROM RDB$TRIGGERS T "
                  "WHERE T.RDB$SYSTEM_FLAG = 0 ORDER BY 1;"
                  "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;")),
              (QStringList{
                  QStringLiteral("BI_AANKOPEN_ID AANKOPEN 1 0 0"),
                  QStringLiteral("BI_AVBLISTMASTER_ID AVBLISTMASTER 1 0 0"),
                  QStringLiteral("BI_AVBRIEVEN_ID AVBRIEVEN 1 0 0"),
                  QStringLiteral("BI_AVPARTIJEN_ID AVPARTIJEN 1 0 0"),
                  QStringLiteral("BI_FHBRIEFNRS_REEKSID FHBRIEFNRS 1 0 0"),
                  QStringLiteral("BI_LEVFUSTLABELS_ID LEVFUSTLABELS 1 0 0"),
                  QStringLiteral("BI_ORDERLINES_ID ORDERLINES 1 0 0"),
                  QStringLiteral("BI_VEILGROEPNRS_VEILGROEPNRID VEILGROEPNRS 1 0 0"),
                  QStringLiteral("AANKOPEN_ID_GEN"),
                  QStringLiteral("AVBLISTMASTER_ID_GEN"),
                  QStringLiteral("AVBRIEVEN_ID_GEN"),
                  QStringLiteral("AVPARTIJEN_ID_GEN"),
                  QStringLiteral("FHBRIEFNRS_REEKSID_GEN"),
                  QStringLiteral("LEVFUSTLABELS_ID_GEN"),
                  QStringLiteral("ORDERLINES_ID_GEN"),
                  QStringLiteral("VEILGROEPNRS_VEILGROEPNRID_GEN"),
              }));

    // Only user procedures (system flag 0), sorted, so one added or dropped fails.
    EXPECT_EQ(isql(m_db, QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0 "
                                        "ORDER BY 1;")),
              (QStringList{QStringLiteral("ADD_COLUMN"), QStringLiteral("ALTER_COLUMN"), QStringLiteral("DROP_COLUMN"),
                           QStringLiteral("INT_FROM_CHAR10")}));

    // Named keys with their table, kind, columns and (for foreign keys) the referenced key and rules.
    const QStringList keys = isql(m_db, QStringLiteral(
        "SELECT CAST(TRIM(C.RDB$CONSTRAINT_NAME) || ' ' || TRIM(C.RDB$RELATION_NAME) || ' ' || TRIM(C.RDB$CONSTRAINT_TYPE) || ' ' "
        "|| CAST((SELECT LIST(TRIM(S.RDB$FIELD_NAME), ',') FROM (SELECT S2.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS S2 "
        "     WHERE S2.RDB$INDEX_NAME = C.RDB$INDEX_NAME ORDER BY S2.RDB$FIELD_POSITION) S) AS VARCHAR(200)) "
        "|| COALESCE(' -> ' || TRIM(R.RDB$CONST_NAME_UQ) || ' ' || TRIM(R.RDB$DELETE_RULE) || '/' || TRIM(R.RDB$UPDATE_RULE), '') "
        "AS VARCHAR(300)) "
        "FROM RDB$RELATION_CONSTRAINTS C LEFT JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
        "JOIN RDB$RELATIONS T ON T.RDB$RELATION_NAME = C.RDB$RELATION_NAME "
        "WHERE T.RDB$SYSTEM_FLAG = 0 AND C.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY') ORDER BY 1;"));
    // Sorted by constraint name as ORDER BY 1 gives it; foreign keys end in "-> referenced key
    // delete/update rule", and composite keys list their columns in index segment order.
    const QStringList expectedKeys = {
        QStringLiteral("FK_AANKOPEN AANKOPEN FOREIGN KEY IDPARTIJ -> PK_AVPARTIJEN CASCADE/CASCADE"),
        QStringLiteral("FK_AANVOERDERNRS AANVOERDERNRS FOREIGN KEY JQVEILINGNR -> PK_VEILINGNRS RESTRICT/RESTRICT"),
        QStringLiteral("FK_AVBRIEVEN AVBRIEVEN FOREIGN KEY IDSCHED -> PK_AVBLISTMASTER CASCADE/CASCADE"),
        QStringLiteral("FK_AVPARTIJEN AVPARTIJEN FOREIGN KEY IDAVB -> PK_AVBRIEVEN CASCADE/CASCADE"),
        QStringLiteral("FK_VEILGROEPNRS VEILGROEPNRS FOREIGN KEY JQVEILINGNR -> PK_VEILINGNRS RESTRICT/RESTRICT"),
        QStringLiteral("PK_AANKOPEN AANKOPEN PRIMARY KEY ID"),
        QStringLiteral("PK_AANVOERDERNRS AANVOERDERNRS PRIMARY KEY JQVEILINGNR,AANVOERDERNR"),
        QStringLiteral("PK_AFLEVFUST AFLEVFUST PRIMARY KEY FUSTCODE"),
        QStringLiteral("PK_AVBLISTMASTER AVBLISTMASTER PRIMARY KEY ID"),
        QStringLiteral("PK_AVBRIEVEN AVBRIEVEN PRIMARY KEY ID"),
        QStringLiteral("PK_AVBSNELCODES AVBSNELCODES PRIMARY KEY SNELCODE"),
        QStringLiteral("PK_AVPARTIJEN AVPARTIJEN PRIMARY KEY ID"),
        QStringLiteral("PK_EANCOMNRS EANCOMNRS PRIMARY KEY EAN"),
        QStringLiteral("PK_EANLOCNRS EANLOCNRS PRIMARY KEY EANLOC,EANCOM"),
        QStringLiteral("PK_FHBRIEFNRS FHBRIEFNRS PRIMARY KEY REEKSID"),
        QStringLiteral("PK_IMAGES IMAGES PRIMARY KEY IMAGEID"),
        QStringLiteral("PK_INCOTERMS INCOTERMS PRIMARY KEY CODE"),
        QStringLiteral("PK_LEVFUSTLABELS LEVFUSTLABELS PRIMARY KEY ID"),
        QStringLiteral("PK_ORDERLINES ORDERLINES PRIMARY KEY ID"),
        QStringLiteral("PK_PRODUCTCODES PRODUCTCODES PRIMARY KEY PRODUCTCODE"),
        QStringLiteral("PK_SORTCODES SORTCODES PRIMARY KEY CODE"),
        QStringLiteral("PK_UBDLANDCODES UBDLANDCODES PRIMARY KEY UDBCODE"),
        QStringLiteral("PK_VEILGROEPNRS VEILGROEPNRS PRIMARY KEY VEILGROEPNRID"),
        QStringLiteral("PK_VEILINGNRS VEILINGNRS PRIMARY KEY JQVEILINGNR"),
        QStringLiteral("UQ_AVBLISTMASTER AVBLISTMASTER UNIQUE LISTDESCR"),
        QStringLiteral("UQ_AVBRIEVEN AVBRIEVEN UNIQUE IDSCHED,AANVOERDERNR,ABVOLGNR,JQVEILINGNR"),
        QStringLiteral("UQ_AVPARTIJEN AVPARTIJEN UNIQUE IDAVB,PARTIJNR"),
        QStringLiteral("UQ_VEILGROEPNRS VEILGROEPNRS UNIQUE JQVEILINGNR,VEILVESTNR,PRODUCTTYPE,VEILGROEPNR"),
    };
    // Any key added, dropped, renamed or reordered in its columns makes the lists differ.
    EXPECT_EQ(keys, expectedKeys);

    // Exactly one grouped row, LEVFUSTLABELS with seven CHECK constraints, so no other user table
    // may carry one; unique flag 1 makes IMAGEIDINDEX a unique index.
    EXPECT_EQ(isql(m_db, QStringLiteral(
                  "SELECT TRIM(C.RDB$RELATION_NAME) || ' ' || COUNT(*) FROM RDB$RELATION_CONSTRAINTS C "
                  "WHERE C.RDB$CONSTRAINT_TYPE = 'CHECK' AND C.RDB$RELATION_NAME NOT STARTING WITH 'RDB$' "
                  "AND C.RDB$RELATION_NAME NOT STARTING WITH 'MON$' AND C.RDB$RELATION_NAME NOT STARTING WITH 'SEC$' "
                  "GROUP BY C.RDB$RELATION_NAME;"
                  "SELECT TRIM(RDB$INDEX_NAME) || ' ' || TRIM(RDB$RELATION_NAME) || ' ' || RDB$UNIQUE_FLAG FROM RDB$INDICES "
                  "WHERE RDB$INDEX_NAME = 'IMAGEIDINDEX';")),
              (QStringList{QStringLiteral("LEVFUSTLABELS 7"), QStringLiteral("IMAGEIDINDEX IMAGES 1")}));

    // Yes/no columns are the SMALLINT domain, never the engine's own BOOLEAN type (23).
    EXPECT_EQ(isql(m_db, QStringLiteral(
                  "SELECT COUNT(*) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                  "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                  "WHERE F.RDB$FIELD_TYPE = 23 AND R.RDB$SYSTEM_FLAG = 0;"
                  "SELECT TRIM(RDB$FIELD_NAME) || ' ' || RDB$FIELD_TYPE FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'BOOLEAN';"
                  "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_SOURCE = 'BOOLEAN';")),
              (QStringList{QStringLiteral("0"), QStringLiteral("BOOLEAN 7"), QStringLiteral("20")}));

    // Privileges for SYSDBA: five per table with grant option, EXECUTE per procedure.
    EXPECT_EQ(isql(m_db, QStringLiteral(
                  "SELECT COUNT(*) FROM RDB$USER_PRIVILEGES P JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = P.RDB$RELATION_NAME "
                  "WHERE R.RDB$SYSTEM_FLAG = 0 AND P.RDB$USER = 'SYSDBA' AND P.RDB$GRANT_OPTION = 1 "
                  "AND P.RDB$PRIVILEGE IN ('S', 'I', 'D', 'R', 'U') AND P.RDB$OBJECT_TYPE = 0;"
                  "SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'SYSDBA' AND RDB$PRIVILEGE = 'X' "
                  "AND RDB$OBJECT_TYPE = 5;")),
              (QStringList{QStringLiteral("105"), QStringLiteral("4")}));
}

// Works on the shared database, so the IDs it expects assume no other test put rows into these
// tables first.
TEST_F(SchemaCreate, keysCascadesAndChecksWork)
{
    db::Connection c;
    c.open(embedded(m_db));
    c.execute(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Lijst 1')"));
    // ID 1 only holds when this is the first row the generator has numbered in this database.
    const qint64 list = c.scalar(QStringLiteral("SELECT ID FROM AVBLISTMASTER")).toLongLong();
    EXPECT_EQ(list, 1);
    // Two notes with note numbers 1 and 2 keep UQ_AVBRIEVEN satisfied; each gets a partij and a
    // purchase, building the chain list, note, partij, purchase that the cascade delete below must
    // clear.
    for (int note = 1; note <= 2; ++note) {
        c.execute(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, EAB) "
                                 "VALUES (:L, 100, :NR, 3, :EAB)"),
                  {{QStringLiteral("L"), list}, {QStringLiteral("NR"), QString::number(note)}, {QStringLiteral("EAB"), true}});
        // MAX(ID) finds the note just inserted, as its ID came from the generator after the
        // earlier ones.
        const qint64 avb = c.scalar(QStringLiteral("SELECT MAX(ID) FROM AVBRIEVEN")).toLongLong();
        c.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                 "VALUES (:A, 1, 123, 10, 50)"),
                  {{QStringLiteral("A"), avb}});
        const qint64 partij = c.scalar(QStringLiteral("SELECT MAX(ID) FROM AVPARTIJEN")).toLongLong();
        c.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, AANTAL) VALUES (:P, 500)"), {{QStringLiteral("P"), partij}});
    }
    // Commits the chain so the rollback further down leaves it in place.
    c.commit();
    // Keys come from the generators; a given key is kept.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT LIST(ID, ',') FROM (SELECT ID FROM AVBRIEVEN ORDER BY ID)")).toString(),
              QStringLiteral("1,2"));
    // An explicit ID is kept instead of being replaced by the generator; this row is undone by the
    // rollback below.
    c.execute(QStringLiteral("INSERT INTO AVBLISTMASTER (ID, LISTDESCR) VALUES (50, 'Lijst 2')"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER WHERE ID = 50")).toInt(), 1);

    // The same note number twice in a list breaks UQ_AVBRIEVEN.
    try {
        // Same list, supplier 100, note "1" and auction 3 as the first note of the loop.
        c.execute(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR) VALUES (1, 100, '1', 3)"));
        ADD_FAILURE() << "duplicate note number accepted";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.isUniqueViolation());
        // The error must name the violated constraint, not only its kind.
        EXPECT_EQ(e.constraintName(), QStringLiteral("UQ_AVBRIEVEN"));
    }
    // A label sheet needs at least one column.
    EXPECT_THROW(c.execute(QStringLiteral("INSERT INTO LEVFUSTLABELS (FLABELNAME, COLCOUNT) VALUES ('A4', 0)")), db::DbError);
    // Undoes the list with ID 50; the rows committed above stay.
    c.rollback();

    // Deleting list 1 must cascade through FK_AVBRIEVEN, FK_AVPARTIJEN and FK_AANKOPEN, all
    // CASCADE, so the three counts end at 0.
    c.execute(QStringLiteral("DELETE FROM AVBLISTMASTER WHERE ID = 1"));
    c.commit();
    // RDB$DATABASE has one row, so the three subquery counts come back as a single text value.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM AVBRIEVEN) || ' ' || (SELECT COUNT(*) FROM AVPARTIJEN) "
                                      "|| ' ' || (SELECT COUNT(*) FROM AANKOPEN) FROM RDB$DATABASE"))
                  .toString(),
              QStringLiteral("0 0 0"));
    c.close();
}

TEST_F(SchemaCreate, intFromChar10GivesZeroForWhatIsNoNumber)
{
    db::Connection c;
    c.open(embedded(m_db));
    // " -7" shows leading spaces are accepted; "9999999999" does not fit a 32-bit integer and
    // gives 0 like "abc"; the empty string gives 0 too.
    const std::pair<const char*, int> cases[] = {{"12", 12}, {" -7", -7}, {"abc", 0}, {"9999999999", 0}, {"", 0}};
    // Streaming text into the failure names the input that failed.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT INTOUT FROM INT_FROM_CHAR10(:T)"), {{QStringLiteral("T"), QString::fromLatin1(text)}})
                      .toInt(),
                  expected)
            << text;
    c.close();
}

// Separators, reserved characters and control characters are dropped, so "../../etc/passwd"
// becomes "etcpasswd.FDB"; a name left with nothing, or only dots or spaces, gives an empty string
// rather than ".FDB".
TEST(ListDatabaseName, keepsOnlyWhatAFileNameCanHold)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Week 12", "Week 12.FDB"},
        {"a/b\\c:d*e?f\"g<h>i|j", "abcdefghij.FDB"},
        {"../../etc/passwd", "etcpasswd.FDB"},
        {"..", ""},
        {"  ", ""},
        {"", ""},
        {"Lijst\n2", "Lijst2.FDB"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(schema::listDatabaseFileName(QString::fromLatin1(name)), QString::fromLatin1(expected)) << name;
}

TEST_F(SchemaTest, listDatabaseNeverReplacesAFileOrLeavesItsFolder)
{
    // A plain file under the very name "Lijst" maps to, so creating that list must collide with
    // it.
    const QString existing = path(QStringLiteral("Lijst.FDB"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a database");
    }
    // The hash taken before shows the failed create left the file byte for byte.
    const QByteArray before = fileHash(existing);
    EXPECT_THROW(schema::createListDatabase(m_dir.path(), QStringLiteral("Lijst")), schema::DatabaseFileError);
    EXPECT_EQ(fileHash(existing), before);

    // "../.." keeps nothing a file name can hold, so it is refused.
    EXPECT_THROW(schema::createListDatabase(m_dir.path(), QStringLiteral("../..")), schema::DatabaseFileError);
    // The folder was never made, so the create is refused.
    EXPECT_THROW(schema::createListDatabase(path(QStringLiteral("missing")), QStringLiteral("x")), schema::DatabaseFileError);

    // "../Lijst 2" loses its separators and dots and so lands as "Lijst 2.FDB" inside the folder,
    // not in its parent.
    const QString made = schema::createListDatabase(m_dir.path(), QStringLiteral("../Lijst 2"));
    // The folder is compared in canonical form, as the returned path is.
    EXPECT_EQ(QFileInfo(made).absolutePath(), QFileInfo(m_dir.path()).canonicalFilePath());
    EXPECT_EQ(QFileInfo(made).fileName(), QStringLiteral("Lijst 2.FDB"));
}
