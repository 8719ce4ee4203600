/*
 * Tests the code-list importer against a real database file. Each test copies a schema database
 * into a temporary folder, writes code-list text files next to it and runs the importer through
 * scripted dialogs, a headless progress box and a registry kept under the same folder. It then
 * reads the resulting rows back with the isql-fb tool. The fixture's importer() wires the shared
 * objects into a new CodeListImporter on every call, so dialog texts and changed tables pile up
 * within a test until cleared. rows() closes and reopens the connection around the external tool,
 * so work on conn must be committed before rows are read back.
 */
#include "core/codelists/codelistimport.h"

#include "core/settings/codelistkeys.h"
#include "core/util/progresslog.h"
#include "tests/core/fullschema.h"
#include "platform/db/connection.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/text/cp1252.h"
#include "tests/support/scripteddialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Lets gtest print QString values in failure messages as quoted UTF-8 text instead of raw bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

#include <sys/stat.h>

using kv::core::CodeListImporter;
using kv::core::CodeListLayout;
namespace codelists = kv::core::codelists;

namespace {

// The addendum's synthetic lines.
const QByteArray kContainers = "901;212;1;1;Emmer 212;3800;3800;2800;20\r\n"
                               "901;575;3;2;Doos 575;5900;3900;2500;10\r\n"
                               "901;999;;;Leeg fust;;;;\r\n";
// Of these three lines the companies case expects only the first to go in, as an update of an
// existing row. The second carries role S in its eighth field, and the third has an end date
// (20231231) in its tenth field.
const QByteArray kCompanies =
    "1;8712345000004;Kwekerij De Tulp;1234;;5678;1;B;;;;8712345000004;;De Tulp B.V.;Dorpsstraat;12;a;1234 AB;Aalsmeer;NL\r\n"
    "1;8712345000011;Handel Zuid;2345;;;1;S;;;;;;Handel Zuid B.V.;Weg;1;;1000 AA;Amsterdam;NL\r\n"
    "1;8712345000028;Oud Bedrijf;3456;;;1;B;;20231231;;;;Oud B.V.;Laan;5;;2000 BB;Haarlem;NL\r\n";
// The first location carries GPS coordinates in its last two fields. The second has an end date
// (20220101) in its fourteenth field, and the locations case expects it to be left out.
const QByteArray kLocations =
    "4;8712345000035;8712345000004;Legmeerdijk;313;;1431 GB;Aalsmeer;NL;1;Hal A;Aanvoerhal A;;;;;4.7612;52.2701\r\n"
    "4;8712345000042;8712345000004;Oude weg;1;;1431 GB;Aalsmeer;NL;1;Hal B;Gesloten;;20220101;;;;\r\n";

// Every test gets a fresh temporary folder, database copy, dialog recorder, progress box and
// registry. Nothing is shared between tests.
class CodeListImportTest : public ::testing::Test
{
protected:
    // An ASSERT here ends the test before its body runs, so a missing temporary folder never
    // reaches the importer.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        params.database = dir.filePath(QStringLiteral("test.fdb"));
        folder = dir.filePath(QStringLiteral("codelijsten"));
        // write() puts the code-list files in this folder, and importer() points codeListFolder at
        // it, so the set imports find them.
        QDir().mkpath(folder);
        freshDatabase();
    }

    // A new copy of the database with the full schema, opened.
    void freshDatabase()
    {
        // The open connection holds the database file, so it is closed before the file is deleted
        // and replaced.
        if (conn.isOpen())
            conn.close();
        QFile::remove(params.database);
        // Copying the prepared schema database gives every case the same empty tables without
        // creating the schema each time.
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
        // QFile::copy keeps the source's permission bits, so a read-only template would give a
        // read-only copy. The owner is given read and write so the engine can change the file.
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.open(params);
    }

    // A progress box whose user presses Cancel once the box has moved.
    void cancelOnceMoved()
    {
        // Assigning a new box drops the position, cancel state and hook of any earlier import, so
        // each import gets a fresh box.
        progress = kv::HeadlessProgress();
        // The hook runs whenever the importer polls the box. Once the position reaches 20 it
        // presses Cancel, which is why the cancel test expects at least 20 rows to have gone in.
        progress.setPollHook([](kv::HeadlessProgress& p) {
            if (p.position() >= 20)
                p.cancel();
        });
    }

    // Each call builds a new importer over the fixture's own objects. The environment holds only
    // their addresses, so the importer must not outlive the fixture.
    CodeListImporter importer()
    {
        kv::core::CodeListEnvironment env;
        env.connection = &conn;
        env.dialogs = &dialogs;
        env.progress = &progress;
        env.registry = &reg;
        env.codeListFolder = folder;
        // Records every table the importer reports as changed, so a test can check, for example,
        // that SKVALUES was touched.
        env.tableChanged = [this](const QString& table) { changedTables << table; };
        return CodeListImporter(env);
    }

    // Writes the bytes exactly as given, with no encoding, so tests control UTF-8, byte-order
    // marks and Windows-1252 themselves. Returns the full path.
    QString write(const QString& name, const QByteArray& bytes, const QDateTime& modified = {})
    {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // setFileTime works only on an open file, so the file is reopened. ReadWrite is used
        // because it does not truncate what was just written. The QFile destructor closes the file
        // on return.
        if (modified.isValid()) {
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            EXPECT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        return path;
    }

    // Rows read back by isql-fb, the text columns as Windows-1252 turned into UTF-8. The connection is
    // closed meanwhile (the embedded engine holds the file).
    QStringList isql(const QString& select)
    {
        // The close happens before isql-fb starts and the reopen only after its output is read.
        // Any uncommitted work on conn is therefore lost here.
        conn.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With -ch UTF8 the server converts text to UTF-8. The C.UTF-8 locale keeps the tool from
        // recoding its output, so it can be decoded with fromUtf8.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                            QStringLiteral("-user"), QStringLiteral("SYSDBA"), params.database});
        // SET HEADING OFF leaves only data rows in the output, and QUIT ends the session so
        // waitForFinished returns.
        p.write(("SET HEADING OFF;\n" + select + ";\nQUIT;\n").toUtf8());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        // Any text on standard error, such as an SQL error from a bad column name, fails the test
        // and is printed with it.
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        QStringList rows;
        // Blank lines are dropped and each row is trimmed at both ends. Padding inside a row
        // stays, which is why a country code in the middle of a row reads "NL |".
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
            if (!line.trimmed().isEmpty())
                rows << line.trimmed();
        conn.open(params);
        return rows;
    }

    // One text per row: the columns joined with '|', null as '<null>', sorted by the first column.
    QStringList rows(const QString& table, const QStringList& columns, const QString& where = {})
    {
        // Each column is cast to Windows-1252 text, with null shown as '<null>'. For {"EAN",
        // "COMPANY_NAME"} the select list becomes COALESCE(CAST(EAN ...), '<null>') || '|' ||
        // COALESCE(CAST(COMPANY_NAME ...), '<null>'), a single expression.
        QStringList parts;
        for (const QString& c : columns)
            parts << QStringLiteral("COALESCE(CAST(%1 AS VARCHAR(100) CHARACTER SET WIN1252), '<null>')").arg(c);
        // ORDER BY 1 sorts on that single joined text, so rows are ordered by their first column
        // and ties by the rest. The WHERE clause is added only when one is given.
        return isql(QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY 1")
                        .arg(parts.join(QStringLiteral(" || '|' || ")), table,
                             where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where));
    }

    // Runs on the open connection, with no reopen. The table text may carry its own WHERE, as in
    // "PRODUCTCODES WHERE PRODUCTCODE >= 20000".
    int count(const QString& table)
    {
        return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    // dir must stay the first member, because members are built in declaration order and reg's
    // constructor below already calls dir.filePath.
    QTemporaryDir dir;
    QString folder;
    kv::db::ConnectParams params;
    kv::db::Connection conn;
    // Records each box the importer shows, by icon. Tests read the boxes with texts(), shown() and
    // allTexts() and empty them with clear() between imports.
    kv::test::ScriptedDialogs dialogs{false};
    kv::HeadlessProgress progress;
    // The user and machine settings roots both lie inside the temporary folder, so registry writes
    // such as stored file times vanish with the test.
    kv::settings::TYqRegistry reg{
        kv::settings::SettingsRoots{dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("machine"))}};
    QStringList changedTables;
};

// One scenario of ImportCodeListFile for a single layout: the state before, the file, the expected
// outcome and the rows expected afterwards.
struct LayoutCase
{
    const char* what;
    const CodeListLayout* layout;
    const char* before; // SQL run first ("" for none)
    QByteArray file;
    bool ok;
    const char* message; // the summary, or the error box when the import stops
    // The columns read back from the layout's table after the import, whether it succeeded or not.
    // The rows are expected in rows()'s sorted order.
    QStringList columns;
    QStringList rows;
};

TEST_F(CodeListImportTest, EachLayoutFeedsItsColumnsWithItsFiltersAndCounts)
{
    const QString n = QStringLiteral("<null>");
    // In the first case row 212 already exists with stock 50 and active 1. Of the three lines, 575
    // and 999 are new (2 added) and 212 is updated (1), and 212 keeps its stock and flag because
    // the file has no such fields. The fourth case keeps kContainers up to its last "901", its
    // first two lines, then adds a line of list 9 and one more that is never read. The failing
    // sort-value cases expect the emptied table back as it was.
    const QList<LayoutCase> cases = {
        {"containers: insert, update keeping the stock and the active flag, empty fields null", &codelists::Containers,
         "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD, \"ACTIVE\") VALUES (212, 'Oud', 50, 1)", kContainers,
         true, "Fust codelijst update:\r\n2 records toegevoegd\r\n1 records aangepast (of dubbel in lijst)",
         {"FUSTCODE", "VEILINGNR", "SOORTCODE", "FUSTNAAM", "L", "B", "H", "MATERIAALCODE", "VOORRAAD", "\"ACTIVE\""},
         {"212|1|1|Emmer 212|3800|3800|2800|20|50|1", "575|3|2|Doos 575|5900|3900|2500|10|<null>|<null>",
          "999|<null>|<null>|Leeg fust|<null>|<null>|<null>|<null>|<null>|<null>"}},
        {"containers: a line longer than the first has its extra fields ignored, a short one nulls",
         &codelists::Containers, "",
         "901;212;1;1;Emmer;1;2;3;10;x\r\n901;575;3;2;Doos\r\n", true,
         "Fust codelijst update:\r\n2 records toegevoegd\r\n0 records aangepast (of dubbel in lijst)",
         {"FUSTCODE", "MATERIAALCODE", "L"}, {"212|10|1", "575|<null>|<null>"}},
        {"containers: a file of list 900 stops at line 1, the table as it was", &codelists::Containers,
         "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (1, 'Oud')", "900;212;1;1;Emmer 212;3800;3800;2800;20\r\n",
         false, "Fout bij inlezen Fust codes,\r\nCode list id = 900, moet zijn 901", {"FUSTCODE", "FUSTNAAM"},
         {"1|Oud"}},
        {"containers: another list number on line 3 keeps lines 1 and 2", &codelists::Containers, "",
         kContainers.left(kContainers.lastIndexOf("901")) + "9;1;x;x\r\n901;998;;;Na de fout;;;;\r\n", false,
         "Fout bij inlezen Fust codes,\r\nCode list id = 9, moet zijn 901", {"FUSTCODE"}, {"212", "575"}},
        {"companies: suppliers and companies with an end date left out, own fields kept", &codelists::Companies,
         "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, EMAIL, \"ACTIVE\") VALUES (8712345000004, 'Oud', 'a@b.nl', 1)",
         kCompanies, true,
         "Floricode Bedrijfs codelijst update:\r\n0 records toegevoegd\r\n1 records aangepast (of dubbel in lijst)",
         {"EAN", "COMPANY_NAME", "FHNR", "PLANTIONNR", "LEVEL_CODE", "ROLE_CODE", "ORGCODE", "LEGAL_NAME", "STREET_NAME",
          "STREET_NUMBER", "STREET_NUMBER_SUFFIX", "POSTCODE", "CITY_NAME", "COUNTRY_CODE", "EMAIL", "\"ACTIVE\""},
         {"8712345000004|Kwekerij De Tulp|1234|5678|1|B|8712345000004|De Tulp B.V.|Dorpsstraat|12|a|1234 AB|Aalsmeer|NL "
          "|a@b.nl|1"}},
        {"companies: a line shorter than the map has nulls for the fields it lacks", &codelists::Companies, "",
         "1;8712345000035;Kort Bedrijf;77\r\n", true,
         "Floricode Bedrijfs codelijst update:\r\n1 records toegevoegd\r\n0 records aangepast (of dubbel in lijst)",
         {"EAN", "COMPANY_NAME", "FHNR", "ROLE_CODE", "CITY_NAME", "COUNTRY_CODE"},
         {"8712345000035|Kort Bedrijf|77|<null>|<null>|<null>"}},
        {"locations: a location with an end date left out", &codelists::Locations, "", kLocations, true,
         "Floricode Locatie codelijst update:\r\n1 records toegevoegd\r\n0 records aangepast (of dubbel in lijst)",
         {"EANLOC", "EANCOM", "STREET", "STREETNO", "STREETNOSUFFIX", "POSTALCODE", "CITY", "COUNTRYCODE", "LOCTYPE",
          "LOCNAME", "LOCDESCR", "GPSLONG", "GPSLAT", "\"ACTIVE\""},
         {"8712345000035|8712345000004|Legmeerdijk|313|<null>|1431 GB|Aalsmeer|NL |1|Hal A|Aanvoerhal A|4.7612|52.2701|"
          "<null>"}},
        {"sort characteristics: the table emptied and filled anew", &codelists::SortCodes,
         "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('X01', 'Weg')", "8;S20;1;Minimum steellengte\r\n", true,
         "Sorteerkenmerken codelijst update:\r\nalle oude 1 records verwijderd\r\n1 records toegevoegd",
         {"CODE", "OMSCHRIJVING"}, {"S20|Minimum steellengte"}},
        {"sort values: leading zeros removed; \"000\" fails alone", &codelists::SortValues, "",
         "9;S20;060;60 cm\r\n9;S20;000;geen\r\n9;S21;7;zeven\r\n", true,
         "Sorteerkenmerk waarden codelijst update:\r\nalle oude 0 records verwijderd\r\n2 records toegevoegd\r\n"
         "Sorteerkenmerk waarden: 1 regel niet ingelezen.\r\nRegel niet ingelezen: 9;S20;000;geen (Een verplicht veld is "
         "niet ingevuld; de gegevens zijn niet opgeslagen.)",
         {"SKCODE", "SKVALUE", "SKVALUEDESCR"}, {"S20|60|60 cm", "S21|7|zeven"}},
        {"sort values: another list number on line 3 leaves the emptied table as it was", &codelists::SortValues,
         "INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S01', '1', 'Oud')",
         "9;S20;060;60 cm\r\n9;S20;070;70 cm\r\n8;S20;1;Fout\r\n", false,
         "Fout bij inlezen Sorteerkenmerk waarden codes,\r\nCode list id = 8, moet zijn 9", {"SKCODE", "SKVALUE"},
         {"S01|1"}},
        {"sort values: a file without a line changes nothing", &codelists::SortValues,
         "INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S01', '1', 'Oud')", "\r\n", false,
         "Fout bij inlezen Sorteerkenmerk waarden codes,\r\nCode list id = , moet zijn 9", {"SKCODE", "SKVALUE"},
         {"S01|1"}},
        {"sort values: a file of another list changes nothing", &codelists::SortValues,
         "INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S01', '1', 'Oud')",
         "8;S20;1;Minimum steellengte\r\n", false,
         "Fout bij inlezen Sorteerkenmerk waarden codes,\r\nCode list id = 8, moet zijn 9", {"SKCODE", "SKVALUE"},
         {"S01|1"}},
    };
    // Each case starts from a fresh database so rows from an earlier case cannot change the counts
    // in the summary.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        freshDatabase();
        // An empty before string means there is no SQL to run. It is committed so the importer's
        // work and isql-fb both see it.
        if (*c.before) {
            conn.execute(QString::fromUtf8(c.before));
            conn.commit();
        }
        // Emptied so the error-box lookup below sees only the boxes of this case.
        dialogs.clear();
        const QString file = write(QStringLiteral("list.txt"), c.file);
        QString message;
        // With false, the summary is not shown but returned in message. The true calls in later
        // tests show it as an Information box instead. The name given is the layout's own, which
        // is where the summaries' "Fust" and "Sorteerkenmerken" come from.
        const bool ok = importer().ImportCodeListFile(file, *c.layout, QString::fromLatin1(c.layout->name), false, &message);
        EXPECT_EQ(ok, c.ok);
        // A success is checked against the exact summary. A stop shows its message in an error box
        // whatever the flag, so the failing cases look there.
        if (c.ok) {
            EXPECT_EQ(message, QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).contains(QString::fromUtf8(c.message)))
                << dialogs.allTexts().join(u'\n').toStdString();
        }
        // The table is checked in both outcomes: a stop must leave either the table as before or
        // the rows of the lines before the stop.
        EXPECT_EQ(rows(QString::fromLatin1(c.layout->table), c.columns), c.rows);
        // The progress box must be hidden again after every import, including the ones that stop.
        EXPECT_FALSE(progress.isVisible());
    }
}

// With the show flag set, an unread line gives a warning box and the summary an information box.
// The line "000" loses its zeros, leaves the required value empty and is reported, while the other
// two lines go in.
TEST_F(CodeListImportTest, AFailingLineIsReportedAndTheRestGoesIn)
{
    const QString file = write(QStringLiteral("CV.txt"), "9;S20;060;60 cm\r\n9;S20;000;geen\r\n9;S21;7;zeven\r\n");
    ASSERT_TRUE(importer().ImportCodeListFile(file, codelists::SortValues, QStringLiteral("Sorteerkenmerk waarden"), true));
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty());
    // Exactly one warning is expected. Its text has a blank line after the header, unlike the
    // summary returned through message in the table-driven cases.
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Warning).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Warning).constFirst().startsWith(
        QStringLiteral("Sorteerkenmerk waarden: 1 regel niet ingelezen.\r\n\r\nRegel niet ingelezen: 9;S20;000;geen (")))
        << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Information),
              QStringList{QStringLiteral("Sorteerkenmerk waarden codelijst update:\r\nalle oude 0 records verwijderd\r\n"
                                         "2 records toegevoegd")});
    // The caption carries the number of lines in the file, three here.
    EXPECT_EQ(progress.caption(), QStringLiteral("Updaten Sorteerkenmerk waarden codes....(3)"));
    EXPECT_TRUE(changedTables.contains(QStringLiteral("SKVALUES")));
}

// A file of which no line can be read: one box, the lines in the log, the list's rows and date as they
// were, and the rest of the set goes on.
TEST_F(CodeListImportTest, UnreadableLinesAreCollectedAndAFileWithoutAReadLineIsNoImport)
{
    // This row must survive, because the values file below yields no row and so must not empty the
    // table.
    conn.execute(QStringLiteral("INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S20', '1', 'Oud')"));
    conn.commit();
    QByteArray bad;
    for (int i = 0; i < 2000; ++i)
        bad += "9;S20;000;waarde " + QByteArray::number(i) + "\r\n";
    const QDateTime day(QDate(2024, 3, 1), QTime(9, 0));
    write(QStringLiteral("CV010324.txt"), bad, day);
    // CE holds one good sort code and one line without a code, which fails alone. CV holds 2000
    // lines that all fail, so that list is not imported at all.
    write(QStringLiteral("CE010324.txt"), "8;S20;1;Minimum steellengte\r\n8;;;\r\n", day);
    QStringList lines;
    // Only the sort codes list counts as updated, so the set returns 1.
    EXPECT_EQ(importer().ImportCodeListSet(lines), 1);
    // Only two boxes are expected, one warning per list. With unread lines, each warning points to
    // the log window instead of listing them, and no summary box is shown.
    EXPECT_EQ(dialogs.shown().size(), 2) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Warning),
              (QStringList{QStringLiteral("Sorteerkenmerken: 1 regel niet ingelezen.\r\nDe regels staan in het logvenster."),
                           QStringLiteral("Sorteerkenmerk waarden: 2000 regels niet ingelezen.\r\nDe regels staan in het logvenster.")}));
    const QString log = lines.join(QStringLiteral("\r\n"));
    // Every one of the 2000 unread lines must still appear in the log, not just a first few.
    EXPECT_EQ(log.count(QStringLiteral("Regel niet ingelezen: 9;S20;000;waarde ")), 2000);
    EXPECT_TRUE(lines.contains(QStringLiteral("Sorteerkenmerken-codelijst succesvol geupdate van file CE010324.txt.")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Sorteerkenmerk waarden-codelijst niet geupdate: geen regel van file CV010324.txt ingelezen.")));
    EXPECT_FALSE(log.contains(QStringLiteral("Sorteerkenmerk waarden-codelijst succesvol")));
    EXPECT_EQ(rows(QStringLiteral("SKVALUES"), {QStringLiteral("SKCODE"), QStringLiteral("SKVALUE"), QStringLiteral("SKVALUEDESCR")}),
              QStringList{QStringLiteral("S20|1|Oud")});
    // The sort codes take the file's date, 2024-03-01, while the values list keeps no date because
    // nothing went in.
    EXPECT_EQ(rows(QStringLiteral("SETTINGS"), {QStringLiteral("LASTUPDATE_SKCODES"), QStringLiteral("LASTUPDATE_SKVALUECODES")}),
              QStringList{QStringLiteral("2024-03-01|<null>")});

    // Product codes likewise.
    dialogs.clear();
    lines.clear();
    // A product line with a 300-character name fails on its own, leaving the product file without
    // a read line. The earlier CE and CV files still lie in the folder.
    write(QStringLiteral("CP010324.txt"), "1;1;x;x;" + QByteArray(300, 'n') + ";x;x;x;x;x;\r\n", day);
    EXPECT_EQ(importer().ImportCodeListSet(lines), 0);
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Warning).size(), 2);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Warning).constFirst().startsWith(QStringLiteral("Productcodelijst: 1 regel niet ingelezen.")));
    // A product file from which nothing was read leaves the product date unset.
    EXPECT_EQ(rows(QStringLiteral("SETTINGS"), {QStringLiteral("LASTUPDATE_PRODUCTCODES")}), QStringList{QStringLiteral("<null>")});
}

// A file dated after now is dated now: a later file of the list still goes in.
TEST_F(CodeListImportTest, AFileTimeAfterNowCountsAsNow)
{
    // now is captured by reference in env.now, so moving it later moves the clock of every
    // importer that at() builds afterwards.
    QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
    // This importer has no registry and no tableChanged callback, only what the set import needs
    // here.
    auto at = [this, &now] {
        kv::core::CodeListEnvironment env;
        env.connection = &conn;
        env.dialogs = &dialogs;
        env.progress = &progress;
        env.codeListFolder = folder;
        env.now = [&now] { return now; };
        return CodeListImporter(env);
    };
    // A file dated 2099 goes in with today's date, 2024-06-01, as its stored date. Had 2099 been
    // stored, the file of 2024-06-02 below would count as older and be skipped.
    const QString future = write(QStringLiteral("CK010199.txt"), kContainers, QDateTime(QDate(2099, 1, 1), QTime(0, 0)));
    QStringList lines;
    EXPECT_EQ(at().ImportCodeListSet(lines), 1);
    EXPECT_EQ(rows(QStringLiteral("SETTINGS"), {QStringLiteral("LASTUPDATE_FUSTCODES")}), QStringList{QStringLiteral("2024-06-01")});

    // The future file is removed so the new file is the newest of the container list.
    QFile::remove(future);
    now = now.addDays(1);
    // Dated one hour before the new now, 2024-06-02 11:00, which is still later than the stored
    // 2024-06-01 12:00, so it must go in.
    write(QStringLiteral("CK020624.txt"), kContainers, now.addSecs(-3600));
    lines.clear();
    EXPECT_EQ(at().ImportCodeListSet(lines), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Fust-codelijst succesvol geupdate van file CK020624.txt.")));
    EXPECT_EQ(rows(QStringLiteral("SETTINGS"), {QStringLiteral("LASTUPDATE_FUSTCODES")}), QStringList{QStringLiteral("2024-06-02")});
}

// A file picked in a master-data window goes in under the window's name for the list, whatever its
// date; only a file that went in stores its time.
TEST_F(CodeListImportTest, APickedFileStoresItsTimeOnlyWhenItWentIn)
{
    // The file's modification time has seconds, so the registry check proves the exact time is
    // stored, not just the date.
    const QDateTime modified(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString file = write(QStringLiteral("CC0001.txt"), kCompanies, modified);
    ASSERT_TRUE(importer().ImportPickedCodeListFile(file, codelists::Companies, QStringLiteral("Floricode bedrijf"),
                                                    kv::keys::EANcomcodeListDateTime));
    EXPECT_EQ(reg.read(kv::keys::EANcomcodeListDateTime), modified);
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Information).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Information).constFirst().startsWith(QStringLiteral("Floricode bedrijf codelijst update:")));

    const QDateTime before = reg.read(kv::keys::FustcodeListDateTime);
    // List number 902 does not match the container layout (901), so the import fails. The key must
    // then hold the same value as before, even if that value was never set.
    const QString other = write(QStringLiteral("CK0001.txt"), "902;212;1;1;Emmer;1;1;1;1\r\n", modified.addDays(1));
    EXPECT_FALSE(importer().ImportPickedCodeListFile(other, codelists::Containers, QStringLiteral("Fust"),
                                                     kv::keys::FustcodeListDateTime));
    EXPECT_EQ(reg.read(kv::keys::FustcodeListDateTime), before);
}

// The file has value 070 twice. The second line wins, so "dubbel" replaces "70 cm" and two rows
// result.
TEST_F(CodeListImportTest, TheSameValueFileTwiceLeavesTheSameRows)
{
    const QString file = write(QStringLiteral("CV.txt"), "9;S20;060;60 cm\r\n9;S20;070;70 cm\r\n9;S20;070;dubbel\r\n");
    QString first;
    QString second;
    ASSERT_TRUE(importer().ImportCodeListFile(file, codelists::SortValues, QStringLiteral("SV"), false, &first));
    const QStringList once = rows(QStringLiteral("SKVALUES"), {QStringLiteral("SKCODE"), QStringLiteral("SKVALUE"),
                                                               QStringLiteral("SKVALUEDESCR")});
    // The second run empties the two rows of the first and adds two again, so a repeated import
    // gives the same table.
    ASSERT_TRUE(importer().ImportCodeListFile(file, codelists::SortValues, QStringLiteral("SV"), false, &second));
    EXPECT_EQ(rows(QStringLiteral("SKVALUES"),
                   {QStringLiteral("SKCODE"), QStringLiteral("SKVALUE"), QStringLiteral("SKVALUEDESCR")}),
              once);
    EXPECT_EQ(once, (QStringList{QStringLiteral("S20|60|60 cm"), QStringLiteral("S20|70|dubbel")}));
    EXPECT_EQ(second, QStringLiteral("SV codelijst update:\r\nalle oude 2 records verwijderd\r\n2 records toegevoegd"));
}

// The name is 70 + 1 + 39929 = 40000 characters, so cutting it at the blank would fit the column.
// The line must be refused instead, and the short line after it still goes in.
TEST_F(CodeListImportTest, ACompanyNameTooLongForItsColumnLeavesTheLineUnreadNotCut)
{
    // A blank just past the column's 70 characters, the line longer than a bound text carries.
    const QByteArray name = QByteArray(70, 'A') + ' ' + QByteArray(39929, 'B');
    const QString file = write(QStringLiteral("CC.txt"), "1;8712345000035;" + name + ";77\r\n1;8712345000042;Kort;78\r\n");
    QString message;
    ASSERT_TRUE(importer().ImportCodeListFile(file, codelists::Companies, QStringLiteral("CC"), false, &message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("CC codelijst update:\r\n1 records toegevoegd\r\n")))
        << message.left(300).toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("1 regel niet ingelezen."))) << message.left(300).toStdString();
    EXPECT_EQ(rows(QStringLiteral("EANCOMNRS"), {QStringLiteral("EAN"), QStringLiteral("COMPANY_NAME")}),
              QStringList{QStringLiteral("8712345000042|Kort")});
}

// The same UTF-8 line with and without a byte-order mark, and a Windows-1252 product line, must
// all give the same text in the database.
TEST_F(CodeListImportTest, TextArrivesUnchangedFromUtf8WithAndWithoutMarkAndFromWindows1252)
{
    const QString name = QStringLiteral("Café € Ñandú");
    const QByteArray line = "1;8712345000004;" + name.toUtf8() + ";1;;;1;B;;;;;;;;;;;;NL\r\n";
    // Both passes write the same file name and the same EAN, so the second pass updates the row
    // the first added, and one row is expected each time.
    for (const QByteArray& bytes : {line, QByteArray("\xEF\xBB\xBF") + line}) {
        SCOPED_TRACE(bytes.startsWith('\xEF') ? "with mark" : "without mark");
        const QString file = write(QStringLiteral("CC.txt"), bytes);
        ASSERT_TRUE(importer().ImportCodeListFile(file, codelists::Companies, QStringLiteral("CC"), false));
        EXPECT_EQ(rows(QStringLiteral("EANCOMNRS"), {QStringLiteral("EAN"), QStringLiteral("COMPANY_NAME")}),
                  QStringList{QStringLiteral("8712345000004|") + name});
    }
    // The file is encoded as Windows-1252 here, so "è" and "€" arrive as single bytes that the
    // import must decode.
    const QString products = write(QStringLiteral("CP.txt"), kv::toCp1252(QStringLiteral("1;10454;x;x;Rosa Crème €;x;x;x;x;x;\r\n")));
    ASSERT_TRUE(importer().ImportProductCodes(products));
    EXPECT_EQ(rows(QStringLiteral("PRODUCTCODES"), {QStringLiteral("PRODUCTCODE"), QStringLiteral("PRODUCTNAAM")}),
              QStringList{QStringLiteral("10454|Rosa Crème €")});
}

// A name the database cannot hold arrives with "?" for what it lacks, as before; the summary (shown, or for the
// log window) names the line it came from and the characters.
TEST_F(CodeListImportTest, CharactersTheDatabaseLacksAreReplacedAndTheirLineNamed)
{
    // The name mixes Polish, Greek and a flower emoji. Only "ó" is kept, so "Łódź" becomes "?ód?".
    // The emoji is two QString code units but a single "?".
    const QString name = QStringLiteral("Hurtownia \u0141\u00f3d\u017a \u03a9\u03bc\u03ad\u03b3\u03b1 \U0001F337");
    const QByteArray file = "1;8712345000004;Kwekerij De Tulp;1;;;1;B;;;;;;;;;;;;NL\r\n"
                            "1;8712345000011;" + name.toUtf8() + ";2;;;1;B;;;;;;;;;;;;PL\r\n";
    const QString note = QStringLiteral("Regel 2 (EAN 8712345000011): de tekens \"\u0141\", \"\u017a\", \"\u03a9\", \"\u03bc\", "
                                        "\"\u03ad\", \"\u03b3\", \"\u03b1\", \"\U0001F337\" zijn opgeslagen als \"?\".");
    QString message;
    ASSERT_TRUE(importer().ImportCodeListFile(write(QStringLiteral("CC.txt"), file), codelists::Companies,
                                              QStringLiteral("CC"), false, &message));
    EXPECT_TRUE(message.contains(note)) << message.toStdString();
    EXPECT_EQ(rows(QStringLiteral("EANCOMNRS"), {QStringLiteral("EAN"), QStringLiteral("COMPANY_NAME")}),
              (QStringList{QStringLiteral("8712345000004|Kwekerij De Tulp"),
                           QStringLiteral("8712345000011|Hurtownia ?\u00f3d? ????? ?")}));

    // With the show flag set, the same note is part of the single information box.
    ASSERT_TRUE(importer().ImportCodeListFile(write(QStringLiteral("CC.txt"), file), codelists::Companies,
                                              QStringLiteral("CC"), true));
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Information).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Information).first().contains(note))
        << dialogs.texts(kv::ui::Icon::Information).first().toStdString();
}

// The existing row 10453 has a colour and the active flag, which the file does not carry. Its
// update must keep both.
TEST_F(CodeListImportTest, ProductCodes)
{
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, KLEUR, \"ACTIVE\") "
                                "VALUES (10453, 'Oud', 'wit', 1)"));
    conn.commit();
    // The lines test, in order: a quoted name that loses its quotes, a line with an end date that
    // is left out, a non-numeric code that is skipped, and a blank end date that counts as none.
    // The result is 1 added and 1 updated.
    const QString file = write(QStringLiteral("CP010124.txt"),
                               "1;10453;x;x;'Rosa Avalanche+';x;x;x;x;x;\r\n"
                               "1;10454;x;x;Rosa Creme;x;x;x;x;x;20230101\r\n"
                               "1;ABC;x;x;Geen nummer;x;x;x;x;x;\r\n"
                               "1;10455;x;x;Tulipa;x;x;x;x;x;  \r\n");
    QStringList lines;
    ASSERT_TRUE(importer().ImportProductCodes(file, &lines));
    // Given a lines list, the importer appends an empty line and then the summary to it instead of
    // showing boxes.
    EXPECT_EQ(lines, (QStringList{QString(), QStringLiteral("Productcodelijst update:\r\n1 productcode records toegevoegd\r\n"
                                                             "1 productcode records aangepast (of dubbel in lijst)")}));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("PRODUCTCODES"),
                   {QStringLiteral("PRODUCTCODE"), QStringLiteral("PRODUCTNAAM"), QStringLiteral("KLEUR"),
                    QStringLiteral("\"ACTIVE\"")}),
              (QStringList{QStringLiteral("10453|Rosa Avalanche+|wit|1"), QStringLiteral("10455|Tulipa|<null>|<null>")}));

    // A list that stops at an empty line: the lines before it stay, and its one box says where it stopped, what
    // went in before and which lines were refused.
    const QString wrong = write(QStringLiteral("CP2.txt"), "1;20000;x;x;Eerst;x;x;x;x;x;\r\n1;10453;x;x;Weer;x;x;x;x;x;\r\n"
                                                           "1;20002;x;x;" + QByteArray(300, 'n') + ";x;x;x;x;x;\r\n"
                                                           "\r\n1;20001;x;x;Na;x;x;x;x;x;\r\n");
    EXPECT_FALSE(importer().ImportProductCodes(wrong));
    ASSERT_EQ(dialogs.shown().size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    const QString stopped = dialogs.texts(kv::ui::Icon::Error).value(0);
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("Ongeldige productcodelijst (geen \"1\" in eerste kolom) op regel 4; "
                                                  "de regels vanaf daar zijn niet ingelezen.\r\n"
                                                  "Ervoor ingelezen:\r\n1 productcode records toegevoegd\r\n"
                                                  "1 productcode records aangepast (of dubbel in lijst)\r\n"
                                                  "Productcodelijst: 1 regel niet ingelezen.\r\nRegel niet ingelezen: 1;20002;")))
        << stopped.toStdString();
    // Of codes 20000 and up, only 20000 went in: 20002 was refused and 20001 came after the stop.
    EXPECT_EQ(count(QStringLiteral("PRODUCTCODES WHERE PRODUCTCODE >= 20000")), 1);

    // Into an empty table: a code that comes twice is added once and then updated.
    conn.execute(QStringLiteral("DELETE FROM PRODUCTCODES"));
    conn.commit();
    lines.clear();
    ASSERT_TRUE(importer().ImportProductCodes(
        write(QStringLiteral("CP3.txt"), "1;30000;x;x;Eerste;x;x;x;x;x;\r\n1;30000;x;x;Tweede;x;x;x;x;x;\r\n"), &lines));
    EXPECT_EQ(lines.value(1), QStringLiteral("Productcodelijst update:\r\n1 productcode records toegevoegd\r\n"
                                             "1 productcode records aangepast (of dubbel in lijst)"));
    EXPECT_EQ(rows(QStringLiteral("PRODUCTCODES"), {QStringLiteral("PRODUCTCODE"), QStringLiteral("PRODUCTNAAM")}),
              QStringList{QStringLiteral("30000|Tweede")});
}

// 20000 lines of each list are enough for the poll hook to fire before an import can finish.
TEST_F(CodeListImportTest, CancelKeepsWhatWentInExceptInAListEmptiedFirst)
{
    QByteArray products;
    QByteArray values;
    QByteArray containers;
    // Long enough that the box is looked at during the work (it takes over every 100 ms) on a fast machine too.
    const int total = 20000;
    for (int i = 1; i <= total; ++i) {
        products += QByteArray("1;") + QByteArray::number(i) + ";x;x;Product " + QByteArray::number(i) + ";x;x;x;x;x;\r\n";
        values += QByteArray("9;S20;") + QByteArray::number(i) + ";waarde\r\n";
        containers += QByteArray("901;") + QByteArray::number(i) + ";1;1;Fust;;;;\r\n";
    }
    // A sort-values import empties the table first, so cancelling it must bring this row back.
    conn.execute(QStringLiteral("INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S01', '1', 'Oud')"));
    conn.commit();

    // A fresh box and hook for each import, so every import is cancelled once it passes position
    // 20.
    cancelOnceMoved();
    QStringList lines;
    EXPECT_FALSE(importer().ImportProductCodes(write(QStringLiteral("CP.txt"), products), &lines));
    const int productsIn = count(QStringLiteral("PRODUCTCODES"));
    // At least 20 rows show the rows before the cancel were kept, and fewer than total shows the
    // cancel stopped the work.
    EXPECT_GE(productsIn, 20);
    EXPECT_LT(productsIn, total);
    // The summary in the log must count exactly the products that are in the table after the
    // cancel.
    EXPECT_EQ(lines.value(1), QStringLiteral("Productcodelijst update:\r\n%1 productcode records toegevoegd\r\n"
                                             "0 productcode records aangepast (of dubbel in lijst)")
                                  .arg(productsIn));

    cancelOnceMoved();
    EXPECT_FALSE(importer().ImportCodeListFile(write(QStringLiteral("CK.txt"), containers), codelists::Containers,
                                               QStringLiteral("Fust"), false));
    EXPECT_GE(count(QStringLiteral("AFLEVFUST")), 20);
    EXPECT_LT(count(QStringLiteral("AFLEVFUST")), total);

    cancelOnceMoved();
    // The values list is emptied before it is filled, so its cancel must leave only the old row
    // S01.
    EXPECT_FALSE(importer().ImportCodeListFile(write(QStringLiteral("CV.txt"), values), codelists::SortValues,
                                               QStringLiteral("SV"), false));
    EXPECT_EQ(rows(QStringLiteral("SKVALUES"), {QStringLiteral("SKCODE"), QStringLiteral("SKVALUE")}),
              QStringList{QStringLiteral("S01|1")});
    // Cancelling is not an error: none of the three imports may show an error box.
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
}

// Of the two product files, the newer one is taken by modification time, and its name matches
// "CP*.txt" despite its lowercase letters and ".TXT". The older one is not imported after it.
TEST_F(CodeListImportTest, TheSetTakesTheNewestFileOfEachListOnceAndStopsTheChainAtAFailure)
{
    const QDateTime older(QDate(2024, 1, 1), QTime(8, 0));
    const QDateTime newer(QDate(2024, 2, 1), QTime(8, 0));
    write(QStringLiteral("CP010124.txt"), "1;1;x;x;Oud;x;x;x;x;x;\r\n", older);
    write(QStringLiteral("cp020124.TXT"), "1;2;x;x;Nieuw;x;x;x;x;x;\r\n", newer);
    write(QStringLiteral("CK010124.txt"), kContainers, newer);
    write(QStringLiteral("CE010124.txt"), "8;S20;1;Minimum steellengte\r\n", newer);

    QString name;
    EXPECT_EQ(kv::core::NewestCodeListFile(folder, QStringLiteral("CP*.txt"), &name), newer);
    EXPECT_EQ(QFileInfo(name).fileName(), QStringLiteral("cp020124.TXT"));
    // With no match, the result is an invalid date time and the name output is cleared.
    EXPECT_FALSE(kv::core::NewestCodeListFile(folder, QStringLiteral("CX*.txt"), &name).isValid());
    EXPECT_TRUE(name.isEmpty());

    QStringList lines;
    // Products, containers and sort codes are imported, three lists. The companies list has no
    // file, so its date stays null.
    EXPECT_EQ(importer().ImportCodeListSet(lines), 3);
    EXPECT_EQ(rows(QStringLiteral("PRODUCTCODES"), {QStringLiteral("PRODUCTCODE"), QStringLiteral("PRODUCTNAAM")}),
              QStringList{QStringLiteral("2|Nieuw")});
    EXPECT_TRUE(lines.contains(QStringLiteral("Fust-codelijst succesvol geupdate van file CK010124.txt.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Sorteerkenmerken-codelijst succesvol geupdate van file CE010124.txt.")));
    EXPECT_EQ(rows(QStringLiteral("SETTINGS"), {QStringLiteral("LASTUPDATE_PRODUCTCODES"), QStringLiteral("LASTUPDATE_FUSTCODES"),
                                                QStringLiteral("LASTUPDATE_EANCOMCODES")}),
              QStringList{QStringLiteral("2024-02-01|2024-02-01|<null>")});

    // Nothing new: the log is shown only when asked for.
    {
        kv::core::RecordingLog quiet;
        // With nothing new and no log requested, the call returns false and leaves the log
        // unfinished.
        EXPECT_FALSE(importer().ImportCodeListFiles(false, quiet));
        EXPECT_FALSE(quiet.finished());
        kv::core::RecordingLog log;
        // When asked for, the log is shown and finished even with nothing new. It holds an
        // up-to-date line for the containers and the sort codes, then a count of 0.
        EXPECT_TRUE(importer().ImportCodeListFiles(true, log));
        EXPECT_EQ(log.caption(), QStringLiteral("Codelijst-tabellen geupdate"));
        EXPECT_TRUE(log.finished());
        EXPECT_FALSE(log.busy());
        EXPECT_EQ(log.lines(), (QStringList{QString(), QStringLiteral("Fust-codelijst is reeds up-to-date."), QString(),
                                            QStringLiteral("Sorteerkenmerken-codelijst is reeds up-to-date."), QString(),
                                            QStringLiteral("0 codelijsten geupdate.")}));
    }

    // A newer container file of another list stops the chain before the companies and sort codes.
    write(QStringLiteral("CK020224.txt"), "900;1;1;1;x;;;;\r\n", newer.addDays(2));
    write(QStringLiteral("CC020224.txt"), kCompanies, newer.addDays(2));
    write(QStringLiteral("CE020224.txt"), "8;S21;1;Ander\r\n", newer.addDays(2));
    lines.clear();
    // The container file of list 900 fails, so the chain stops there. The companies and the newer
    // sort codes are not tried, and the log holds only the containers line.
    EXPECT_EQ(importer().ImportCodeListSet(lines), 0);
    EXPECT_EQ(lines, (QStringList{QString(), QStringLiteral("Fust-codelijst update afgebroken door gebruiker.")}));
    EXPECT_EQ(count(QStringLiteral("EANCOMNRS")), 0);
}

// One ImportAuctionGroups scenario. auction and location select the rows read back, and
// productType and kind are passed to the import unchanged.
struct GroupCase
{
    const char* what;
    int auction;
    int location;
    int productType;
    int kind;
    const char* before;
    QByteArray file;
    QStringList rows; // VEILGROEPNR|DESCRIPTION|PRODUCTTYPE of the auction and location
    int added;
    // The counts expected in the one information box the import shows.
    int updated;
};

TEST_F(CodeListImportTest, AuctionGroups)
{
    const QByteArray longText(60, 'x');
    // In the second case, " 7 " is trimmed to 7 and the quoted "Rozen, lang" stays whole. A1 is
    // skipped, "8," has an empty description, and "9;Lelies" has no comma for auction 1, so only
    // one row is added. The last two cases start with one general group and one rose group of
    // number 41.
    const QList<GroupCase> cases = {
        {"a tulip group of auction 3 as flowers of any type gets type 1", 3, 2, 0, 1, "",
         "\"12A\";\"Tulpen groot\"\r\n", {"12A|Tulpen groot|1"}, 1, 0},
        {"auction 1 splits at ',', quotes go, blanks trimmed, 'A1' and an empty description skipped", 1, 1, 0, 1, "",
         "\" 7 \",\"Rozen, lang\"\r\nA1,Tulpen\r\n8,\r\n9;Lelies\r\n",
         {"7|Rozen, lang|4"}, 1, 0},
        {"a description over 50 characters is cut", 3, 2, 0, 1, "", "5;" + longText + "\r\n",
         {"5|" + QString(50, u'x') + "|0"}, 1, 0},
        {"only tulips chosen: a line naming none is skipped", 3, 2, 1, 1, "", "1;Tulpen\r\n2;Overig\r\n",
         {"1|Tulpen|1"}, 1, 0},
        {"plants get type 3 whatever the text", 1, 1, 0, 2, "", "3,Tulpen in pot\r\n", {"3|Tulpen in pot|3"}, 1, 0},
        {"any type: an existing group of type 0 found last, described anew and typed", 3, 2, 0, 1,
         "INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, PRODUCTTYPE) "
         "VALUES (3, 2, '40', 'Oud', 0)",
         "40;Irissen\r\n", {"40|Irissen|2"}, 0, 1},
        {"any type: a rose line finds the rose group before the general one", 3, 2, 0, 1,
         "EXECUTE BLOCK AS BEGIN "
         "INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, PRODUCTTYPE) VALUES (3, 2, '41', 'Alg', 0); "
         "INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, PRODUCTTYPE) VALUES (3, 2, '41', 'Roos', 4); "
         "END",
         "41;Rozen kort\r\n", {"41|Alg|0", "41|Rozen kort|4"}, 0, 1},
        {"any type with a line of no type: the general group", 3, 2, 0, 1,
         "EXECUTE BLOCK AS BEGIN "
         "INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, PRODUCTTYPE) VALUES (3, 2, '41', 'Alg', 0); "
         "INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, PRODUCTTYPE) VALUES (3, 2, '41', 'Roos', 4); "
         "END",
         "41;Gemengd\r\n", {"41|Gemengd|0", "41|Roos|4"}, 0, 1},
    };
    // A fresh database per case, so the added and updated counts apply to this case alone.
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        freshDatabase();
        if (*c.before) {
            conn.execute(QString::fromUtf8(c.before));
            conn.commit();
        }
        dialogs.clear();
        ASSERT_TRUE(importer().ImportAuctionGroups(write(QStringLiteral("groepen.csv"), c.file), c.auction, c.location,
                                                   c.productType, c.kind));
        // The summary is compared exactly, so a skipped line must count neither as added nor as
        // updated.
        EXPECT_EQ(dialogs.texts(kv::ui::Icon::Information),
                  QStringList{QStringLiteral("Veilgroepen update:\r\n%1 records toegevoegd\r\n%2 records aangepast (of dubbel in lijst)")
                                  .arg(c.added)
                                  .arg(c.updated)});
        // Only the rows of the case's auction and location are read back.
        EXPECT_EQ(rows(QStringLiteral("VEILGROEPNRS"),
                       {QStringLiteral("VEILGROEPNR"), QStringLiteral("DESCRIPTION"), QStringLiteral("PRODUCTTYPE")},
                       QStringLiteral("JQVEILINGNR = %1 AND VEILVESTNR = %2").arg(c.auction).arg(c.location)),
                  c.rows);
    }
}

// A group number longer than its column stops the import with the Dutch explanation, naming the column.
TEST_F(CodeListImportTest, AnAuctionGroupTooLongIsExplainedInDutch)
{
    // The group number is 11 characters, longer than its column. The import stops with an error
    // box, and nothing is stored.
    EXPECT_FALSE(importer().ImportAuctionGroups(write(QStringLiteral("groepen.csv"), "12345678901;Tulpen\r\n"), 3, 2, 0, 1));
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1);
    const QString shown = dialogs.texts(kv::ui::Icon::Error).constFirst();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Fout bij inlezen Veilgroepnummers\r\nfoutmelding:\r\n"
                                                "Een ingevoerde tekst is langer dan het veld toestaat en is niet opgeslagen.")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("VEILGROEPNR"))) << shown.toStdString();
    EXPECT_EQ(count(QStringLiteral("VEILGROEPNRS")), 0);
}

// Builds a fixed-width country file from the installed iso-codes JSON. The test fails at once when
// that file is absent.
TEST_F(CodeListImportTest, CountryCodesFromTheIsoList)
{
    QFile json(QStringLiteral("/usr/share/iso-codes/json/iso_3166-1.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << "iso-codes is not installed";
    const QJsonArray countries = QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("3166-1")).toArray();
    ASSERT_GT(countries.size(), 200);
    QByteArray udb;
    for (const QJsonValue& v : countries) {
        const QJsonObject o = v.toObject();
        // Each line is the name cut or padded to 40 characters, then the two-letter code padded to
        // 3, in Windows-1252. For example, "NL" becomes "NL " after the padded name.
        udb += kv::toCp1252(o.value(QStringLiteral("name")).toString().left(40).leftJustified(40)
                            + o.value(QStringLiteral("alpha_2")).toString().leftJustified(3))
               + "\r\n";
    }
    // The file replaces the whole table, so this row must be gone afterwards and the count must
    // equal the number of countries.
    conn.execute(QStringLiteral("INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('XX', 'Weg')"));
    conn.commit();
    const QDateTime fileTime(QDate(2024, 3, 5), QTime(10, 20, 30));
    ASSERT_TRUE(importer().ImportCountryCodes(write(QStringLiteral("ec_land.udb"), udb, fileTime)));
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Information),
              QStringList{QStringLiteral("UDB landcodes codelijst update:\r\n%1 udb-code records in tabel gezet")
                              .arg(countries.size())});
    EXPECT_EQ(rows(QStringLiteral("UBDLANDCODES"), {QStringLiteral("UDBCODE"), QStringLiteral("LAND")},
                   QStringLiteral("UDBCODE IN ('NL', 'CI', 'XX')")),
              (QStringList{QStringLiteral("CI|Côte d'Ivoire"), QStringLiteral("NL|Netherlands")}));
    EXPECT_EQ(count(QStringLiteral("UBDLANDCODES")), countries.size());
    // The file time packed into one number: year 2024 as 44 from 1980, month 3, day 5, hour 10,
    // minute 20, and 30 seconds halved to 15.
    EXPECT_EQ(reg.read(kv::keys::UDBlandcodesListDate), (44 << 25) | (3 << 21) | (5 << 16) | (10 << 11) | (20 << 5) | 15);

    // A code of three characters refuses the whole file with its line; the table stays as it was.
    dialogs.clear();
    // A three-character code makes the whole file fail and names that line. The table keeps its
    // earlier rows.
    EXPECT_FALSE(importer().ImportCountryCodes(
        write(QStringLiteral("ec_land2.udb"), QByteArray("Nederland").leftJustified(40, ' ') + "NLD\r\n")));
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).value(0).contains(QStringLiteral("NLD")));
    EXPECT_EQ(count(QStringLiteral("UBDLANDCODES")), countries.size());
}

} // namespace
