// Supplier-number rows: the main company row, the next own-company number, duplicates, the refused
// delete and the company data lookup, on a real database with the program's schema.

#include "core/services/bedrijfsgegeven.h"
#include "core/settings/companyrows.h"
#include "platform/db/connection.h"
#include "platform/settings/yqregistry.h"
#include "tests/core/fullschema.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cr = kv::core::companyrows;

namespace {

class CompanyRowsTest : public ::testing::Test
{
protected:
    // Each test runs on a fresh copy of the full-schema database in its own temporary directory.
    // The copy is made writable and AANVOERDERNRS is emptied, so no test starts with supplier
    // rows.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        params.database = dir.filePath(QStringLiteral("test.fdb"));
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.open(params);
        conn.execute(QStringLiteral("DELETE FROM AANVOERDERNRS"));
    }

    // An empty name is stored as NULL, not as an empty string.
    void addRow(int veiling, int nr, const QString& naam = {})
    {
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM) VALUES (:V, :N, :NAAM)"),
                     {{QStringLiteral("V"), veiling}, {QStringLiteral("N"), nr},
                      {QStringLiteral("NAAM"), naam.isEmpty() ? QVariant() : QVariant(naam)}});
    }
    // The condition is appended as it stands, and only the literal conditions of these tests are
    // passed in.
    int count(const QString& where)
    {
        return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS WHERE ") + where).toInt();
    }

    QTemporaryDir dir;
    kv::db::ConnectParams params;
    kv::db::Connection conn;
    // Settings roots sit inside the temporary directory, so values a test writes go with that
    // test.
    kv::settings::TYqRegistry reg{kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")),
                                                              dir.filePath(QStringLiteral("machine"))}};
};

TEST_F(CompanyRowsTest, NextOwnNumberIsTheLowestFreeOverAllAuctions)
{
    // With no rows the first number is 0. With 0, 1, 2 and 5 taken the lowest free one is 3, and
    // once auction 3 also takes 3, the next is 4, whatever the auction.
    EXPECT_EQ(cr::NextOwnCompanyNumber(conn), 0);
    for (int nr : {0, 1, 2, 5})
        addRow(0, nr);
    EXPECT_EQ(cr::NextOwnCompanyNumber(conn), 3);
    addRow(3, 3);
    EXPECT_EQ(cr::NextOwnCompanyNumber(conn), 4);
}

TEST_F(CompanyRowsTest, LegacyKeysMakeTheMainRowOnce)
{
    reg.writeString(QStringLiteral("BedrNaam"), QStringLiteral("Kwekerij de Tulp"));
    reg.writeString(QStringLiteral("BedrAdres"), QStringLiteral("Dorpsstraat 1"));
    reg.writeString(QStringLiteral("BedrPCPlaats"), QStringLiteral("1234 AB Lisse"));
    reg.writeString(QStringLiteral("Bedrtel"), QStringLiteral("0252-123456"));
    reg.writeString(QStringLiteral("BedrEAN"), QStringLiteral("8712345678906"));
    // The legacy BedrPCPlaats value is stored whole in BEDRPLAATS, with BEDRPC left NULL, and the
    // EAN text becomes a number.
    EXPECT_TRUE(cr::EnsureMainCompanyRow(conn, reg));
    EXPECT_EQ(count(QStringLiteral("JQVEILINGNR = 0 AND AANVOERDERNR = 0 AND BEDRNAAM = 'Kwekerij de Tulp' AND "
                                   "BEDRADRES = 'Dorpsstraat 1' AND BEDRPLAATS = '1234 AB Lisse' AND BEDRPC IS NULL "
                                   "AND BEDRTEL = '0252-123456' AND BEDREAN = 8712345678906")),
              1);

    conn.execute(QStringLiteral("UPDATE AANVOERDERNRS SET BEDRNAAM = 'Nieuw' WHERE AANVOERDERNR = 0"));
    // A second call finds row 0 and returns false, without overwriting the changed name or adding
    // a row.
    EXPECT_FALSE(cr::EnsureMainCompanyRow(conn, reg));
    EXPECT_EQ(count(QStringLiteral("1 = 1")), 1);
    EXPECT_EQ(count(QStringLiteral("BEDRNAAM = 'Nieuw'")), 1);
}

TEST_F(CompanyRowsTest, IncompleteAuctionTableMakesNoRow)
{
    // VEILGROEPNRS is emptied and VEILINGNRS is cut to three auctions. Making the main row is then
    // refused with this error, and nothing is inserted.
    conn.execute(QStringLiteral("DELETE FROM VEILGROEPNRS"));
    conn.execute(QStringLiteral("DELETE FROM VEILINGNRS WHERE JQVEILINGNR NOT IN (0, 1, 3)"));
    ASSERT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM VEILINGNRS")).toInt(), 3);
    try {
        cr::EnsureMainCompanyRow(conn, reg);
        FAIL() << "no error";
    } catch (const kv::core::CompanyRowError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Veiling nummertabel leeg/incompleet"));
    }
    EXPECT_EQ(count(QStringLiteral("1 = 1")), 0);
}

TEST_F(CompanyRowsTest, DuplicatesAndMainCompanyDelete)
{
    addRow(0, 0);
    addRow(3, 12345);
    // A number exists per auction: 12345 is taken under auction 3 and free under auction 4.
    EXPECT_TRUE(cr::SupplierNumberExists(conn, 3, 12345));
    EXPECT_FALSE(cr::SupplierNumberExists(conn, 4, 12345));

    // Deleting number 0 is refused whether or not another own number exists, while number 1 may
    // go.
    EXPECT_THROW(cr::CheckOwnCompanyDelete(conn, 0), kv::core::CompanyRowError);
    addRow(0, 1);
    EXPECT_THROW(cr::CheckOwnCompanyDelete(conn, 0), kv::core::CompanyRowError);
    EXPECT_NO_THROW(cr::CheckOwnCompanyDelete(conn, 1));
}

TEST_F(CompanyRowsTest, CompanyDataFallsBackToTheMainCompany)
{
    // Main row 0 has a name, 12345 has none and 777 has its own. The updates give the main row a
    // postcode, place, e-mail and EAN, and give 777 only a place and a blank e-mail.
    addRow(0, 0, QStringLiteral("Hoofdbedrijf"));
    addRow(3, 12345);
    addRow(4, 777, QStringLiteral("Dochter"));
    conn.execute(QStringLiteral("UPDATE AANVOERDERNRS SET BEDRPC = '2161 AA', BEDRPLAATS = 'Lisse' WHERE AANVOERDERNR = 0"));
    conn.execute(QStringLiteral("UPDATE AANVOERDERNRS SET BEDRPLAATS = 'Aalsmeer' WHERE AANVOERDERNR = 777"));
    conn.execute(QStringLiteral("UPDATE AANVOERDERNRS SET BEDREMAIL = 'info@hoofd.nl', BEDREAN = 8712345678906 "
                                "WHERE AANVOERDERNR = 0"));
    conn.execute(QStringLiteral("UPDATE AANVOERDERNRS SET BEDREMAIL = '  ' WHERE AANVOERDERNR = 777"));

    struct Case
    {
        int veiling, nr;
        const char* field;
        const char* expected;
    };
    const Case cases[] = {
        {3, 12345, "BEDRNAAM", "Hoofdbedrijf"},   // no own name: the main company's
        {4, 777, "bedrnaam", "Dochter"},          // field names in any case
        {4, 0, "BEDRNAAM", "Hoofdbedrijf"},       // number 0 whatever the auction
        {3, 999, "BEDRNAAM", "Hoofdbedrijf"},     // unknown supplier number
        {3, 12345, "BEDRPCPLAATS", "2161 AA Lisse"},
        {4, 777, "BEDRPCPLAATS", "Aalsmeer"},     // no postcode: the place alone
        {4, 777, "BEDREMAIL", "info@hoofd.nl"},   // a blank own value: the main company's
        {4, 777, "BEDREAN", "8712345678906"},     // 64-bit numbers as text
        {0, 0, "BedrPCPlaats", "2161 AA Lisse"},
        {3, 12345, "BEDRNAAM FROM RDB$DATABASE --", ""}, // only known columns reach the SQL
        {0, 0, "LOGO", ""},
        {0, 0, "", ""},
    };
    // Each failure reports its auction, number and field.
    for (const Case& c : cases)
        EXPECT_EQ(kv::core::GetBedrijfsgegeven(conn, c.veiling, c.nr, QString::fromLatin1(c.field)),
                  QString::fromLatin1(c.expected))
            << c.veiling << "/" << c.nr << " " << c.field;
}

} // namespace
