/*
 * Checks core::ensureDatabase on a data folder: where no database exists it makes JQEAB.FDB with
 * the upgraded schema, the auction rows and a settings row, writes the program version into
 * JQDBase.ini and returns true, and a second call returns false without touching the file. A text
 * file, an empty file or a real database patched to an older on-disk structure makes it throw
 * DatabaseFileError with a fixed Dutch message that names the cause. In each refused case the file
 * keeps its bytes and the folder holds nothing new.
 */
#include "core/schema/dbaseini.h"
#include "core/schema/firstrun.h"
#include "core/schema/schema.h"

#include "schema_testutil.h"

using namespace kv;
using namespace kv::schematest;
namespace schema = kv::core::schema;

TEST_F(SchemaTest, firstRunMakesTheMainDatabaseOnce)
{
    const QString folder = path(QStringLiteral("data/dbase"));
    // "data/dbase" is not made beforehand, so ensureDatabase must create the missing folders
    // itself.
    ASSERT_TRUE(core::ensureDatabase(folder));
    const QString db = QDir(folder).filePath(QStringLiteral("JQEAB.FDB"));
    ASSERT_TRUE(QFile::exists(db));
    // QDir::Hidden also lists dot files, so any leftover lock or temporary file would make this
    // fail.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("JQDBase.ini"), QStringLiteral("JQEAB.FDB")}));

    // Against the create script's counts, AFLEVFUST, AVBRIEVEN, AVBSNELCODES, AVPARTIJEN and
    // SETTINGS have gained columns and UITGEGEVENAVBNRS and VERWERKTEEDADELEN are new.
    const QMap<QString, int> expected = {
        {QStringLiteral("AANKOPEN"), 16},     {QStringLiteral("AANVOERDERNRS"), 18}, {QStringLiteral("AFLEVFUST"), 11},
        {QStringLiteral("AVBLISTMASTER"), 2}, {QStringLiteral("AVBRIEVEN"), 73},     {QStringLiteral("AVBSNELCODES"), 96},
        {QStringLiteral("AVPARTIJEN"), 71},   {QStringLiteral("EANCOMNRS"), 29},     {QStringLiteral("EANLOCNRS"), 14},
        {QStringLiteral("FHBRIEFNRS"), 10},   {QStringLiteral("IMAGES"), 39},        {QStringLiteral("INCOTERMS"), 2},
        {QStringLiteral("LEVFUSTLABELS"), 21}, {QStringLiteral("ORDERLINES"), 161},  {QStringLiteral("PRODUCTCODES"), 10},
        {QStringLiteral("SETTINGS"), 22},     {QStringLiteral("SKVALUES"), 3},       {QStringLiteral("SORTCODES"), 2},
        {QStringLiteral("UBDLANDCODES"), 2},  {QStringLiteral("UITGEGEVENAVBNRS"), 5}, {QStringLiteral("VEILGROEPNRS"), 7},
        {QStringLiteral("VEILINGNRS"), 5},    {QStringLiteral("VERWERKTEEDADELEN"), 3},
    };
    EXPECT_EQ(columnCounts(db), expected);
    // 9 generators against the create script's eight, with the same 8 triggers and 4 procedures;
    // then the six auction rows and one settings row stamped with the program version.
    EXPECT_EQ(isql(db, QStringLiteral(
                  "SELECT (SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0) || ' ' "
                  "|| (SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0) || ' ' "
                  "|| (SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0) FROM RDB$DATABASE;"
                  "SELECT JQVEILINGNR || ' ' || VEILINGNAME FROM VEILINGNRS ORDER BY JQVEILINGNR;"
                  "SELECT COUNT(*) || ' ' || MAX(EDALEVDATEMARGIN) || ' ' || CAST(MAX(BTWPERC) AS INTEGER) || ' ' || MAX(DBASEVERSION) "
                  "FROM SETTINGS;")),
              (QStringList{QStringLiteral("9 8 4"), QStringLiteral("0 Directe levering"), QStringLiteral("1 FH Aalsmeer"),
                           QStringLiteral("2 BV Holland"), QStringLiteral("3 FloraHolland"), QStringLiteral("4 Plantion"),
                           QStringLiteral("33 FH Concern"),
                           QStringLiteral("1 28 6 ") + QStringLiteral(KV_PROGRAM_VERSION)}));
    EXPECT_EQ(schema::readIniValue(QDir(folder).filePath(QStringLiteral("JQDBase.ini")), QStringLiteral("DBase"),
                                   QStringLiteral("Version")),
              QStringLiteral(KV_PROGRAM_VERSION));

    // An existing database is left alone.
    const QByteArray before = fileHash(db);
    // false says nothing was made; the hash shows the file was not rewritten either.
    EXPECT_FALSE(core::ensureDatabase(folder));
    EXPECT_EQ(fileHash(db), before);
}

TEST_F(SchemaTest, aFileThatIsNoUsableDatabaseIsReportedAndLeftAsItWas)
{
    // A real database of an on-disk structure this engine does not open: the version word patched to ODS 11.
    const QString real = path(QStringLiteral("real.fdb"));
    // With an empty database argument isql-fb only runs the script, which creates the file itself.
    isql(QString(), QStringLiteral("CREATE DATABASE '%1' PAGE_SIZE 4096;").arg(real));
    QByteArray ods11;
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ods11 = f.readAll();
    }
    // Longer than one 4096-byte page, so the file is a whole database and not a bare header.
    ASSERT_GT(ods11.size(), 4096);
    // Guards that the version word sits where the patch below expects it, so a changed layout
    // fails here instead of yielding some other kind of file.
    ASSERT_EQ(ods11.mid(18, 2), QByteArray("\x0c\x80", 2));
    ods11[18] = 0x0b;

    struct Case
    {
        const char* name;
        QByteArray content;
        const char* cause;
    };
    // The text is repeated so the file is larger than a page; each cause is the substring the
    // error text must contain.
    const Case cases[] = {
        {"text", QByteArray("Dit is geen database\n").repeated(400), "geen Firebird database"},
        {"empty", QByteArray(), "geen Firebird database"},
        {"ods11", ods11, "(ODS) 11"},
    };
    for (const Case& k : cases) {
        const QString folder = path(QString::fromLatin1(k.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString db = QDir(folder).filePath(QStringLiteral("JQEAB.FDB"));
        {
            QFile f(db);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.content);
        }
        // Only the patched real database is first tried directly, to show the engine itself
        // refuses it.
        if (qstrcmp(k.name, "ods11") == 0) {
            // The engine itself refuses the file.
            bool ok = true;
            isql(db, QStringLiteral("SELECT 1 FROM RDB$DATABASE;"), &ok);
            EXPECT_FALSE(ok);
        }
        try {
            core::ensureDatabase(folder);
            ADD_FAILURE() << k.name << ": accepted";
        } catch (const schema::DatabaseFileError& e) {
            // The text starts with the fixed error heading, its two lines split by CRLF.
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Error DB 1\r\nDe Kolvanta EAB database of een tabel kan niet geopend worden.")))
                << k.name;
            EXPECT_TRUE(e.text().contains(QString::fromLatin1(k.cause))) << k.name << ": " << e.text().toStdString();
        }
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file keeps its exact contents, an empty one included.
        EXPECT_EQ(f.readAll(), k.content) << k.name;
        // Only the database remains: no ini and no other file is written for a refused file.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("JQEAB.FDB")}) << k.name;
    }
}
