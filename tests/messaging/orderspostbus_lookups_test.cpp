// The orders mailbox names each line's buyer and delivery place, and each shown party, by the GLN's key: among
// the auction's companies and locations it reads the rows it names, not the lists.
#include "messaging/orderspostbus.h"
#include "platform/db/dataset.h"
#include "tests/core/aflevdmod_fixture.h"

using namespace kv;
using kv::messaging::OrdersPostbus;

namespace {

// Large enough that reading the company or location list once per line would pass the read limits
// checked below.
constexpr int kCompanies = 20000;

class OrdersLookupsTest : public kv::test::AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // After a fatal failure or skip in the base setup there is no database to fill.
        if (HasFatalFailure() || IsSkipped())
            return;
        // One Firebird EXECUTE BLOCK inserts kCompanies companies and as many locations, each
        // location tied to the company at the same offset; SET TERM changes the statement
        // terminator so the semicolons inside the block stay part of it.
        conn.executeScript(QStringLiteral(
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
            "WHILE (I < %1) DO BEGIN "
            "  INSERT INTO EANCOMNRS (EAN, COMPANY_NAME) VALUES (8710000000000 + :I, 'Handel ' || :I); "
            "  INSERT INTO EANLOCNRS (EANLOC, EANCOM, POSTALCODE, CITY, COUNTRYCODE, LOCNAME) "
            "  VALUES (8719000000000 + :I, 8710000000000 + :I, '1431', 'Aalsmeer', 'NL', 'Dock ' || :I); "
            "  I = I + 1; "
            "END END^\n"
            "SET TERM ; ^\n")
                               .arg(kCompanies));
        conn.commitRetaining();
        // Built after the rows are committed; its settings are empty, as nothing is mailed here.
        postbus = std::make_unique<OrdersPostbus>(conn, [] { return messaging::MailboxSettings{}; },
                                                  m_dir.filePath(QStringLiteral("dbase")));
    }
    void TearDown() override
    {
        // Reset before the base tear-down, so the postbus goes while the connection it was given
        // still exists.
        postbus.reset();
        AflevDModTest::TearDown();
    }

    void addLine(int id, const QVariant& buyer, const QVariant& place)
    {
        // Only ORDERDTM, BY_ON and PRODUCTCODE besides the two GLNs; a null QVariant stores NULL
        // in EAN_BY or EAN_DP.
        conn.execute(QStringLiteral("INSERT INTO ORDERLINES (ID, ORDERDTM, BY_ON, PRODUCTCODE, EAN_BY, EAN_DP) "
                                    "VALUES (:ID, CURRENT_TIMESTAMP, 'PO', 1, :B, :D)"),
                     {{QStringLiteral("ID"), id}, {QStringLiteral("B"), buyer}, {QStringLiteral("D"), place}});
        conn.commitRetaining();
    }

    std::unique_ptr<OrdersPostbus> postbus;
};

TEST_F(OrdersLookupsTest, eachLineNamesItsBuyerAndPlaceByKeyAndATextThatIsNoNumberNamesNone)
{
    struct Case
    {
        const char* name;
        QVariant buyer;
        QVariant place;
        const char* company;
        const char* location;
    };
    // Keys at the far end and near the start of the lists, a leading zero that makes another
    // number, a letter O in place of a zero, GLNs beyond the lists and NULLs; only the first two
    // find names.
    const Case cases[] = {
        {"the last of the lists", QStringLiteral("8710000019999"), QStringLiteral("8719000019999"), "Handel 19999", "Dock 19999"},
        {"another one", QStringLiteral("8710000000007"), QStringLiteral("8719000000007"), "Handel 7", "Dock 7"},
        {"a leading zero", QStringLiteral("0871000000007"), QStringLiteral("0871900000007"), "", ""},
        {"no number", QStringLiteral("871O000000007"), QStringLiteral("Aalsmeer"), "", ""},
        {"not in the lists", QStringLiteral("8720000000000"), QStringLiteral("8729000000000"), "", ""},
        {"none", QVariant(), QVariant(), "", ""},
    };
    int id = 0;
    for (const Case& c : cases)
        addLine(++id, c.buyer, c.place);

    const qint64 before = recordsRead();
    postbus->OpenOrderLines();
    db::Dataset& lines = postbus->orderLines();
    ASSERT_EQ(lines.recordCount(), int(std::size(cases)));
    // Opening six lines may read fewer than 2000 rows in all, so it cannot scan the 20000
    // companies or locations for them.
    EXPECT_LT(recordsRead() - before, kCompanies / 10) << "the lists are not read per line";
    for (int row = 0; row < lines.recordCount(); ++row) {
        // Rows may come back in any order; the ID, counted from 1 in addLine, picks the case.
        const Case& c = cases[lines.rowValue(row, lines.fieldIndex(QStringLiteral("ID"))).toInt() - 1];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines.rowValue(row, lines.fieldIndex(QStringLiteral("COMPANY_NAME"))).toString().trimmed(),
                  QLatin1String(c.company));
        EXPECT_EQ(lines.rowValue(row, lines.fieldIndex(QStringLiteral("LOCNAME"))).toString().trimmed(),
                  QLatin1String(c.location));
        // A shown party's name, looked up the same way.
        const qint64 shown = recordsRead();
        EXPECT_EQ(postbus->partyName(c.buyer.toString(), false), QLatin1String(c.company));
        EXPECT_EQ(postbus->partyName(c.place.toString(), true), QLatin1String(c.location));
        // Fewer than 10 rows read for the two names means each is found by its key too.
        EXPECT_LT(recordsRead() - shown, 10);
    }
}

} // namespace
