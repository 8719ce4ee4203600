/*
 * Tests the builders of the analysis queries for buyers, purchases, partijen and price history
 * against a seeded database. The fixture fills two lists with notes, partijen and purchases. Each
 * test builds an AnalysisQuery from options, opens it in a Dataset with openAnalysisQuery, and
 * checks the rows, the computed fields and the generated SQL. Sort fields that are not plain query
 * columns must leave no order clause, or fall back to the sale date, and must leave the tables
 * unchanged. Further tests cover the dotted version comparison, company name lookups, and that
 * reading one list's rows needs few sequential reads.
 */
#include "tests/core/aflevdmod_fixture.h"

#include "core/analysis/analysisqueries.h"
#include "platform/db/transaction.h"

#include <set>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// Two lists; notes of auctions 0, 1, 3 and 4; purchases in units 1, 2 and 3.
class AnalysisQueriesTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // When the base fixture skipped or failed there is no usable connection, so the seeding is
        // not attempted.
        if (IsSkipped() || HasFatalFailure())
            return;
        // listId from the base fixture is list 1; this second list holds the rows that the list
        // filter must exclude.
        list2 = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 2') RETURNING ID"))
                    .toLongLong();
        // Jansen: roses of FH Aalsmeer in list 1, two notes of different note types: 100 at 0.20, 300 at 0.40.
        const qint64 j1 = partij(note(listId, 1, 4, QStringLiteral("101"), 0), 1, 2);
        // Same auction and product type as j1 but ABTYPE 1, so the typeApart option can split
        // Jansen into two rows.
        const qint64 j2 = partij(note(listId, 1, 4, QStringLiteral("102"), 1), 1, 3);
        // 20.0 for 100 stems is 0.20 per stem; j2 gives 120.0 for 300, 0.40. Jansen totals 140 for
        // 400 stems.
        buy(j1, 10, "Jansen", 100, 1, 100, 20.0);
        buy(j2, 10, "Jansen", 300, 1, 300, 120.0);
        // Pietersen: tulips of FloraHolland in list 1, by bunches and by containers.
        const qint64 p = partij(note(listId, 3, 1, QStringLiteral("103"), 0), 1, 4);
        // The same partij is bought twice, in unit 2 and unit 3: 500 and 200 stems for 90.0 in
        // all. Pietersen has 700 stems and two purchases.
        buy(p, 20, "Pietersen", 5, 2, 500, 50.0);
        buy(p, 20, "Pietersen", 2, 3, 200, 40.0);
        // List 2: roses of Plantion and a direct delivery.
        buy(partij(note(list2, 4, 4, QStringLiteral("201"), 0), 1, 1), 30, "Plantkoper", 3, 3, 150, 90.0);
        // Auction 0 with product type 0 is the direct delivery: 10 stems for 1.0, 0.10 per stem.
        // Plantkoper's 150 for 90.0 gives 0.60.
        buy(partij(note(list2, 0, 0, QStringLiteral("202"), 0), 1, 1), 40, "Direct", 10, 1, 10, 1.0);
        // Commits the seeded rows while keeping the transaction context, so the datasets opened in
        // the tests can read them.
        conn.commitRetaining();
    }

    // Inserts a note with supplier 1 and today's sale date and returns its generated ID.
    qint64 note(qint64 list, int veiling, int productType, const QString& nr, int abtype)
    {
        return conn
            .scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, PRODUCTTYPE, "
                                   "ABTYPE, SELLDATE) VALUES (:L, 1, :N, :V, :T, :A, CURRENT_DATE) RETURNING ID"),
                    {{QStringLiteral("L"), list}, {QStringLiteral("N"), nr}, {QStringLiteral("V"), veiling},
                     {QStringLiteral("T"), productType}, {QStringLiteral("A"), abtype}})
            .toLongLong();
    }

    // Inserts a partij with product code 100 and 50 per container, returning its ID.
    qint64 partij(qint64 noteId, int nr, int fustcount)
    {
        return conn
            .scalar(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                   "VALUES (:A, :P, 100, :F, 50) RETURNING ID"),
                    {{QStringLiteral("A"), noteId}, {QStringLiteral("P"), nr}, {QStringLiteral("F"), fustcount}})
            .toLongLong();
    }

    void buy(qint64 partijId, int koper, const char* naam, int aantal, int eenheid, int totAantal, double totPrijs)
    {
        conn.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, KOPERNAAM, AANTAL, AANTALEENHEID, "
                                    "TOTAANTAL, TOTPRIJS) VALUES (:I, :K, :N, :A, :E, :T, :P)"),
                     {{QStringLiteral("I"), partijId}, {QStringLiteral("K"), koper},
                      {QStringLiteral("N"), QLatin1String(naam)}, {QStringLiteral("A"), aantal},
                      {QStringLiteral("E"), eenheid}, {QStringLiteral("T"), totAantal}, {QStringLiteral("P"), totPrijs}});
    }

    // A multiset keeps the comparison free of row order yet still counts duplicates, so a buyer
    // listed twice fails the compare.
    std::multiset<QString> names(db::Dataset& ds, const char* field)
    {
        std::multiset<QString> out;
        for (int row = 0; row < ds.recordCount(); ++row)
            out.insert(ds.rowValue(row, ds.fieldIndex(QLatin1String(field))).toString());
        return out;
    }

    qint64 list2 = 0;
};

} // namespace

TEST_F(AnalysisQueriesTest, buyersFollowListAuctionAndProductType)
{
    using S = std::multiset<QString>;
    const struct
    {
        // When false the list ID is 0, which means no list condition.
        bool selected;
        bool byVeiling;
        // Only used when byVeiling is set; -1 asks for an auction filter that no note matches.
        int veilingnr;
        // 0 means no product type condition, as the parameter check below shows.
        int productType;
        S buyers;
    } cases[] = {
        {true, true, 1, 4, S{"Jansen"}},                                     // all three conditions
        {false, false, 0, 0, S{"Jansen", "Pietersen", "Plantkoper", "Direct"}}, // no where at all
        {true, false, 0, 0, S{"Jansen", "Pietersen"}},
        {false, false, 0, 4, S{"Jansen", "Plantkoper"}},
        {false, true, 0, 0, S{"Direct"}},  // "Directe levering"
        {false, true, -1, 0, S{}},         // an auction choice without a number
    };
    // One dataset from the module is reopened for every case.
    db::Dataset& kopers = mod->KopersQuery();
    for (const auto& c : cases) {
        core::KopersQueryOptions o;
        o.listId = c.selected ? listId : 0;
        o.byVeiling = c.byVeiling;
        o.veilingnr = c.veilingnr;
        o.productType = c.productType;
        const core::AnalysisQuery q = core::kopersAnalysisQuery(o);
        core::openAnalysisQuery(kopers, q);
        EXPECT_EQ(names(kopers, "KOPERNAAM"), c.buyers) << q.sql.toStdString();
        // Parameters appear exactly when a condition applies. An auction choice of -1 still binds
        // one, which is why that case gives no rows instead of all of them.
        EXPECT_EQ(!q.params.isEmpty(), c.selected || c.byVeiling || c.productType > 0);
    }

    core::KopersQueryOptions o;
    o.listId = listId;
    o.byVeiling = true;
    o.veilingnr = 1;
    o.productType = 4;
    // The three conditions are joined with AND in the order list, auction, product type.
    EXPECT_TRUE(core::kopersAnalysisQuery(o).sql.contains(
        QLatin1String("where (B.IDSCHED = :IDSCHED) AND (B.JQVeilingnr = :VEILINGNR) AND (B.ProductType = :PRODUCTTYPE)")));
    core::openAnalysisQuery(kopers, core::kopersAnalysisQuery(o));
    ASSERT_EQ(kopers.recordCount(), 1);
    EXPECT_NEAR(kopers.value(QStringLiteral("AVGTOTPRIJS")).toDouble(), 0.35, 1e-6); // 140 / 400, not 0.30
    // STUKS sums TOTAANTAL over Jansen's two purchases: 100 + 300.
    EXPECT_EQ(kopers.value(QStringLiteral("STUKS")).toInt(), 400);
    // The only row gets its position, padded with a space, in front of the name.
    EXPECT_EQ(kopers.value(QStringLiteral("Kopernaam_numbered")).toString(), QStringLiteral(" 1 Jansen"));

    // Note-type information apart splits Jansen's two note types.
    o.typeApart = true;
    // Grouping also by note type splits Jansen's ABTYPE 0 and 1 notes, giving two rows.
    core::openAnalysisQuery(kopers, core::kopersAnalysisQuery(o));
    EXPECT_EQ(kopers.recordCount(), 2);
}

TEST_F(AnalysisQueriesTest, buyersSortByMeasureOrByAColumnOfTheQueryOnly)
{
    db::Dataset& kopers = mod->KopersQuery();
    const struct
    {
        core::KopersOrder order;
        // Only read for the Grid order; it must name a column of the query itself.
        const char* sortField;
        bool descending;
        const char* first; // empty: the query has no order
    } cases[] = {
        {core::KopersOrder::Opbrengst, "", false, "Jansen"},        // 140
        {core::KopersOrder::Stuks, "", false, "Pietersen"},         // 700 pieces
        {core::KopersOrder::Aankopen, "", false, "Jansen"},         // 2 purchases, then revenue
        {core::KopersOrder::AvgTotPrijs, "", false, "Plantkoper"},  // 0.60
        {core::KopersOrder::Grid, "Kopernaam", false, "Direct"},
        {core::KopersOrder::Grid, "STUKS", true, "Pietersen"},
        {core::KopersOrder::Grid, "", false, ""},
        {core::KopersOrder::Grid, "Kopernaam_numbered", false, ""}, // computed, not in the query
        {core::KopersOrder::Grid, "Kopernaam desc, (select 1 from rdb$database)", false, ""},
        {core::KopersOrder::Grid, "1; DELETE FROM AANKOPEN", false, ""},
    };
    // Without a list filter all four buyers appear. Opbrengst, Stuks and AvgTotPrijs put the
    // largest value first: 140, 700 and 0.60. Aankopen ties Jansen and Pietersen at two purchases
    // and breaks the tie by revenue, 140 against 90. Kopernaam ascending puts Direct first.
    for (const auto& c : cases) {
        core::KopersQueryOptions o;
        o.order = c.order;
        o.sortField = QLatin1String(c.sortField);
        o.sortDescending = c.descending;
        const core::AnalysisQuery q = core::kopersAnalysisQuery(o);
        core::openAnalysisQuery(kopers, q);
        EXPECT_EQ(kopers.recordCount(), 4) << c.sortField;
        // An empty name means the sort field was refused, so the SQL must carry no order clause at
        // all.
        if (*c.first)
            EXPECT_EQ(kopers.value(QStringLiteral("KOPERNAAM")).toString(), QLatin1String(c.first)) << c.sortField;
        else
            EXPECT_FALSE(q.sql.contains(QLatin1String("order by"))) << c.sortField;
    }
    // Six purchases still exist, so the text after the semicolon in the sort field never ran.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN")).toInt(), 6);
}

TEST_F(AnalysisQueriesTest, purchasesOfTheListWithTheirWeightedPrice)
{
    db::Dataset& aankopen = mod->AankopenQuery();
    // List 1 holds Jansen's two and Pietersen's two purchases; with 0 all six of both lists are
    // read.
    core::openAnalysisQuery(aankopen, core::aankopenAnalysisQuery(listId));
    EXPECT_EQ(aankopen.recordCount(), 4);
    core::openAnalysisQuery(aankopen, core::aankopenAnalysisQuery(0));
    EXPECT_EQ(aankopen.recordCount(), 6);
    EXPECT_EQ(aankopen.displayLabel(aankopen.fieldIndex(QStringLiteral("LISTDESCR"))), QStringLiteral("Lijst"));

    // Auction 1 leaves only Jansen's rows: 140 over 400 stems gives 0.35.
    mod->FilterAankopenOnVeiling(1);
    double prijs = 0, stuks = 0;
    for (int row = 0; row < aankopen.recordCount(); ++row) {
        prijs += aankopen.rowValue(row, aankopen.fieldIndex(QStringLiteral("TOTPRIJS"))).toDouble();
        stuks += aankopen.rowValue(row, aankopen.fieldIndex(QStringLiteral("TOTAANTAL"))).toDouble();
    }
    EXPECT_DOUBLE_EQ(core::weightedPrice(prijs, stuks), 0.35);
    // Zero stems yields 0 instead of a division by zero.
    EXPECT_EQ(core::weightedPrice(10, 0), 0.0);
    mod->FilterAankopenOnVeiling(-1);
}

TEST_F(AnalysisQueriesTest, partijenWithComputedStemsCartsAndPrices)
{
    // A direct delivery counted in bunches: 3 containers of 10 bunches of 5 stems, 30.00 for the partij.
    const qint64 direct = note(listId, 0, 0, QStringLiteral("301"), 0);
    // REKENEENHEID 1 counts in bunches: with PERBOS 5 and 10 bunches per container there are 50
    // stems per container. Three containers give 150 stems and 30 bunches, 30.00 / 150 gives 0.20
    // per stem, and 3 × 1.5 gives 4.5 for containers.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET REKENEENHEID = 1, NWAGENS = 2, FUSTPRIJS = 1.5 WHERE ID = :I"),
                 {{QStringLiteral("I"), direct}});
    conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST, "
                                "PERBOS, PARTIJPRIJS) VALUES (:A, 1, 100, 3, 10, 5, 30)"),
                 {{QStringLiteral("A"), direct}});
    // No containers and no carts.
    const qint64 empty = note(listId, 1, 0, QStringLiteral("302"), 0);
    // No containers and no carts: the stem count and stem price must both come out as 0, and the
    // cart count is shown as 1.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET NWAGENS = 0 WHERE ID = :I"), {{QStringLiteral("I"), empty}});
    conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST, "
                                "PARTIJPRIJS) VALUES (:A, 1, 100, 0, 50, 12)"),
                 {{QStringLiteral("A"), empty}});
    conn.commitRetaining();

    db::Dataset partijen(conn);
    // The computed fields are added before the dataset is opened.
    core::addPartijenAnalysisFields(partijen);
    // Descending on ABVOLGNR puts note 302 first, then 301.
    core::openAnalysisQuery(partijen, core::partijenAnalysisQuery(listId, QStringLiteral("ABVOLGNR"), true));
    // Three seeded partijen of list 1 (j1, j2, p) plus the two added here.
    ASSERT_EQ(partijen.recordCount(), 5);
    EXPECT_EQ(partijen.value(QStringLiteral("ABVOLGNR")).toString(), QStringLiteral("302"));
    EXPECT_EQ(partijen.value(QStringLiteral("BloemCount")).toInt(), 0);
    EXPECT_EQ(partijen.value(QStringLiteral("Bloemprijs")).toDouble(), 0.0);
    EXPECT_EQ(partijen.value(QStringLiteral("Nwagenscount")).toInt(), 1);

    partijen.next();
    EXPECT_EQ(partijen.value(QStringLiteral("ABVOLGNR")).toString(), QStringLiteral("301"));
    EXPECT_EQ(partijen.value(QStringLiteral("BloemenPerFust")).toInt(), 50);
    EXPECT_EQ(partijen.value(QStringLiteral("BloemCount")).toInt(), 150);
    EXPECT_NEAR(partijen.value(QStringLiteral("Bloemprijs")).toDouble(), 0.2, 1e-9);
    EXPECT_EQ(partijen.value(QStringLiteral("Boscount")).toInt(), 30);
    EXPECT_EQ(partijen.value(QStringLiteral("Nwagenscount")).toInt(), 2);
    EXPECT_DOUBLE_EQ(partijen.value(QStringLiteral("FustKosten")).toDouble(), 4.5);
    EXPECT_EQ(partijen.displayLabel(partijen.fieldIndex(QStringLiteral("BloemCount"))),
              QStringLiteral("Totaal       (aantal stelen)"));

    // The price history computes stems and stem price as the table does.
    const std::vector<core::HistoryRow> history = core::readHistoryRows(conn, listId);
    ASSERT_EQ(history.size(), 5u);
    for (const core::HistoryRow& h : history) {
        ASSERT_TRUE(partijen.locate({QStringLiteral("ID")}, {h.id}));
        EXPECT_EQ(h.stems, partijen.value(QStringLiteral("BloemCount")).toDouble()) << h.id;
        EXPECT_DOUBLE_EQ(h.stemPrice, partijen.value(QStringLiteral("Bloemprijs")).toDouble()) << h.id;
        EXPECT_EQ(h.listId, listId);
        EXPECT_EQ(h.sellDate, partijen.value(QStringLiteral("SELLDATE")).toDate());
    }

    // All lists; an order that is no plain column falls back to the sale date.
    core::openAnalysisQuery(partijen, core::partijenAnalysisQuery(0, QStringLiteral("SELLDATE; DELETE FROM AVPARTIJEN"),
                                                                  false));
    // Five partijen of list 1 plus two of list 2. The unchanged count in the table shows the
    // DELETE in the order string was not executed.
    EXPECT_EQ(partijen.recordCount(), 7);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN")).toInt(), 7);
}

TEST(AnalysisLayoutVersion, comparesPartByPartAsNumbers)
{
    const struct { const char* version; bool above; } cases[] = {
        {"10.1.1.10", true}, {"10.1.1.9", true}, {"11", true},   {"10.1.1.8.1", true},
        {"10.1.1.8", false}, {"10.1.1.7", false}, {"9.9.9.99", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::versionAbove(QLatin1String(c.version), QStringLiteral("10.1.1.8")), c.above) << c.version;
}

TEST_F(AnalysisQueriesTest, partijenNameTheirBuyerAndCarriersFromTheCompanies)
{
    // A buyer, a carrier, and a company that is no buyer: its number names no buyer.
    for (const char* values : {"(8710000000011, 'Bloemenkoper BV', 'B', 1)", "(8710000000028, 'Transport BV', 'C', 1)",
                               "(8710000000035, 'Vervoerder Twee', 'C', 1)"})
        conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES ")
                     + QLatin1String(values));
    const qint64 first = note(listId, 1, 0, QStringLiteral("401"), 0);
    const qint64 second = note(listId, 1, 0, QStringLiteral("402"), 0);
    // The first note points its buyer at the role B company and both carrier fields at role C
    // companies.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET EANBUYER = 8710000000011, CARRIER = 8710000000028, "
                                "CONNECTCAR = 8710000000035 WHERE ID = :I"),
                 {{QStringLiteral("I"), first}});
    // The second note's buyer number belongs to a carrier, so no buyer name is found; it has no
    // carrier set either.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET EANBUYER = 8710000000028 WHERE ID = :I"),
                 {{QStringLiteral("I"), second}});
    // Each note gets a partij so that it yields a row in the partijen query.
    partij(first, 1, 1);
    partij(second, 1, 1);
    conn.commitRetaining();

    db::Dataset partijen(conn);
    core::openAnalysisQuery(partijen, core::partijenAnalysisQuery(listId, QStringLiteral("ABVOLGNR"), true));
    ASSERT_TRUE(partijen.locate({QStringLiteral("ABVOLGNR")}, {QStringLiteral("401")}));
    EXPECT_EQ(partijen.value(QStringLiteral("KopernaamLU")).toString(), QStringLiteral("Bloemenkoper BV"));
    EXPECT_EQ(partijen.value(QStringLiteral("CarrierNameLU")).toString(), QStringLiteral("Transport BV"));
    EXPECT_EQ(partijen.value(QStringLiteral("ConnectCarNameLU")).toString(), QStringLiteral("Vervoerder Twee"));
    ASSERT_TRUE(partijen.locate({QStringLiteral("ABVOLGNR")}, {QStringLiteral("402")}));
    EXPECT_TRUE(partijen.value(QStringLiteral("KopernaamLU")).toString().isEmpty());
    EXPECT_TRUE(partijen.value(QStringLiteral("CarrierNameLU")).toString().isEmpty());
}

TEST_F(AnalysisQueriesTest, oneListIsReadFromItsNotesWithoutScanningEveryPartij)
{
    // A third list of 400 notes with two partijen each: many partijen that the first list's queries must not read.
    const qint64 big = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Groot') RETURNING ID"))
                           .toLongLong();
    // SET TERM lets the block's inner semicolons pass. The block adds 400 notes numbered from 5000
    // with two partijen each: 800 partijen in the big list.
    conn.executeScript(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE N BIGINT; BEGIN "
                                      "WHILE (I < 400) DO BEGIN "
                                      "INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE) "
                                      "VALUES (%1, 1, 5000 + :I, 1, CURRENT_DATE) RETURNING ID INTO :N; "
                                      "INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                      "VALUES (:N, 1, 100, 1, 50); "
                                      "INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                      "VALUES (:N, 2, 100, 1, 50); "
                                      "I = I + 1; END END^\nSET TERM ; ^")
                           .arg(big));
    conn.commitRetaining();
    // The rows this attachment has read in table order so far.
    const auto sequentialReads = [&] {
        // Firebird keeps the monitoring tables fixed for the life of a transaction, so each count
        // needs a fresh transaction to see new reads.
        std::unique_ptr<db::Transaction> tx = conn.newTransaction(true);
        const qint64 n = conn.scalar(QStringLiteral("SELECT R.MON$RECORD_SEQ_READS FROM MON$ATTACHMENTS A "
                                                    "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                                                    "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
                                     {}, tx.get())
                             .toLongLong();
        tx->commit();
        return n;
    };
    core::KopersQueryOptions kopersOfList;
    kopersOfList.listId = listId;
    const qint64 first = sequentialReads();
    // The monitoring query itself reads rows sequentially; this baseline is subtracted from every
    // measurement.
    const qint64 idle = sequentialReads() - first; // what looking costs
    // The expected row counts are those of list 1: three partijen, three history rows, four
    // purchases, and two buyers (Jansen, Pietersen).
    const struct { const char* name; core::AnalysisQuery query; int rows; } cases[] = {
        {"partijen", core::partijenAnalysisQuery(listId, QStringLiteral("SELLDATE"), true), 3},
        {"history", core::historyAnalysisQuery(listId), 3},
        {"aankopen", core::aankopenAnalysisQuery(listId), 4},
        {"kopers", core::kopersAnalysisQuery(kopersOfList), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::Dataset ds(conn);
        const qint64 before = sequentialReads();
        core::openAnalysisQuery(ds, c.query);
        EXPECT_EQ(ds.recordCount(), c.rows);
        // A full scan of the 800 big-list partijen would exceed 100 sequential reads, so staying
        // under 100 shows the list was reached through its notes.
        EXPECT_LT(sequentialReads() - before - idle, 100);
    }
    // The history's rows come in any order; the builder orders them.
    const qint64 before = sequentialReads();
    // All 800 partijen of the big list are returned, still below 100 sequential reads.
    EXPECT_EQ(core::readHistoryRows(conn, big).size(), 800u);
    EXPECT_LT(sequentialReads() - before - idle, 100);
}
