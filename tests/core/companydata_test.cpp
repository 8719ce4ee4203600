/*
 * Tests reading company details per auction and supplier number. The fixture creates the
 * supplier-number table in an embedded database and stores two rows: a complete one under (0, 0),
 * and one under (3, 1234) with no postcode, a blank email and no EAN. GetBedrijfsgegeven returns
 * the row's own value, or the (0, 0) row's value when its own is blank or missing. It also builds
 * a combined postcode-and-place field and gives an empty string for names that are not company
 * columns.
 */
#include "core/dmod/companydata.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include "tests/support/fbtest.h"

#include <gtest/gtest.h>

namespace {

class CompanyData : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        // The table must exist before row() runs, so a failed script stops the test here.
        ASSERT_TRUE(setUpWithScript(QStringLiteral(
            "CREATE TABLE AANVOERDERNRS (JQVEILINGNR SMALLINT NOT NULL, AANVOERDERNR INTEGER NOT NULL, "
            "DESCRIPTION VARCHAR(30), BEDRNAAM VARCHAR(50), BEDRADRES VARCHAR(50), BEDRPC VARCHAR(10), "
            "BEDRPLAATS VARCHAR(50), BEDRLANDCODE CHAR(2), BEDRTEL VARCHAR(16), BEDRFAX VARCHAR(16), "
            "BEDRKVK VARCHAR(10), BEDRBTW VARCHAR(20), BEDRBANKREK VARCHAR(34), BEDREMAIL VARCHAR(50), "
            "BEDRWWW VARCHAR(50), BEDREAN BIGINT, BEDRGGN BIGINT, LOGO BLOB SUB_TYPE 0, "
            "PRIMARY KEY (JQVEILINGNR, AANVOERDERNR));\nCOMMIT;")));
        row(0, 0, QStringLiteral("Kwekerij De Hoek"), QStringLiteral("1431 AB"), QStringLiteral("Aalsmeer"),
            QStringLiteral("info@dehoek.nl"));
        // The email of only spaces counts as blank, so reading it falls back to the (0, 0) row.
        row(3, 1234, QStringLiteral("De Hoek Naaldwijk"), QString(), QStringLiteral("Naaldwijk"), QStringLiteral("  "));
    }
    void row(int veiling, int nr, const QString& naam, const QString& pc, const QString& plaats, const QString& email)
    {
        // UPDATE OR INSERT matching on the key means a second call for the same pair overwrites
        // that row instead of failing.
        kv::db::Statement st(*conn, QStringLiteral("UPDATE OR INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, "
                                                  "BEDRNAAM, BEDRPC, BEDRPLAATS, BEDREMAIL, BEDREAN) "
                                                  "VALUES (:V, :A, :N, :P, :PL, :E, :EAN) MATCHING (JQVEILINGNR, AANVOERDERNR)"));
        st.bind(QStringLiteral("V"), veiling);
        st.bind(QStringLiteral("A"), nr);
        st.bind(QStringLiteral("N"), naam);
        // An empty postcode is stored as NULL rather than as an empty string.
        st.bind(QStringLiteral("P"), pc.isEmpty() ? QVariant() : QVariant(pc));
        st.bind(QStringLiteral("PL"), plaats);
        st.bind(QStringLiteral("E"), email);
        // Only supplier 0 gets an EAN. Every other row has NULL, which the test expects to be
        // filled from supplier 0.
        st.bind(QStringLiteral("EAN"), nr == 0 ? QVariant(qint64(8712345678906)) : QVariant());
        st.execute();
    }
    QString get(int veiling, int nr, const char* field)
    {
        return kv::core::GetBedrijfsgegeven(*conn, veiling, nr, QLatin1String(field));
    }
};

TEST_F(CompanyData, OwnValueElseTheMainCompanys)
{
    EXPECT_EQ(get(3, 1234, "BEDRNAAM"), QStringLiteral("De Hoek Naaldwijk"));
    // Field names match regardless of case.
    EXPECT_EQ(get(3, 1234, "bedrnaam"), QStringLiteral("De Hoek Naaldwijk"));
    // Blank or missing: the main company's value.
    EXPECT_EQ(get(3, 1234, "BEDREMAIL"), QStringLiteral("info@dehoek.nl"));
    EXPECT_EQ(get(3, 1234, "BEDREAN"), QStringLiteral("8712345678906"));
    // A pair with no row at all gives the main company's value.
    EXPECT_EQ(get(4, 999, "BEDRNAAM"), QStringLiteral("Kwekerij De Hoek"));
    // Supplier number 0 is the main company whatever the auction.
    EXPECT_EQ(get(3, 0, "BEDRNAAM"), QStringLiteral("Kwekerij De Hoek"));
    // Postcode and place; without a postcode only the place.
    EXPECT_EQ(get(0, 0, "BedrPCPlaats"), QStringLiteral("1431 AB Aalsmeer"));
    // With a NULL postcode, the combined field is just the place, with no leading space.
    EXPECT_EQ(get(3, 1234, "BEDRPCPLAATS"), QStringLiteral("Naaldwijk"));
}

TEST_F(CompanyData, OnlyCompanyColumnsAreRead)
{
    // LOGO is a column of the table, yet it gives an empty string, as do a name with extra SQL
    // text and an empty name.
    EXPECT_EQ(get(0, 0, "LOGO"), QString());
    EXPECT_EQ(get(0, 0, "BEDRNAAM FROM RDB$DATABASE --"), QString());
    EXPECT_EQ(get(0, 0, ""), QString());
}

} // namespace
