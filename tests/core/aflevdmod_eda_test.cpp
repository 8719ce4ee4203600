/*
 * Tests the EDA check of AflevDMod. LocateEDAcheckAVB finds one note from a message's supplier,
 * note number, partij letter, auction and date, and fills out-parameters with the normalised
 * number, cart index, partij number, auction and main note number. OpenEDAcheck,
 * ClearEDAcheckErrorMessages, SetEDAcheckAVBStatusCode and CloseEDAcheck are run in order over the
 * check datasets. The buyer and purchase queries are checked for their totals and filters, along
 * with the static column lookup per auction. Each test writes its notes, partijen and purchases
 * straight into the database through the fixture's connection before calling the module.
 */
#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/aflevdmod.h"
#include "platform/db/dberror.h"

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// With EDALEVDATEMARGIN 5, notes sold from 6 to 16 March count: day(16) and day(6) are found,
// while day(17) and day(5) fall outside.
const QDate kMessageDate(2026, 3, 10); // the window is 2026-03-11 +/- 5 days

// Adds the date margin, a second list and a note builder on top of the shared fixture.
class EDAcheckTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // GTEST_SKIP or a fatal assertion in the base SetUp only returns from that function, so
        // the derived SetUp must check before touching the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        conn.execute(QStringLiteral("UPDATE SETTINGS SET EDALEVDATEMARGIN = 5"));
        // A second list, so a note can be placed outside the fixture's "Week 1" list.
        list2 = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 2') RETURNING ID"))
                    .toLongLong();
        conn.commitRetaining();
    }

    // Inserts a note of the given auction, supplier and number sold on the given date, plus
    // partijen numbered 1 to partijen, each holding 2 containers of 50. A list of 0 means the
    // fixture's list, and an empty GP code or cart list is stored as NULL, not as an empty string.
    qint64 note(int veiling, int supplier, const QString& nr, const QDate& sold, int partijen = 1,
                const QString& gpcode = {}, const QString& carts = {}, qint64 list = 0)
    {
        const qint64 id =
            conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, "
                                       "ABTYPE, GPCODE, ABVOLGNRS_VOLGWAGENS) VALUES (:L, :S, :N, :V, :D, 0, :G, :C) "
                                       "RETURNING ID"),
                        {{QStringLiteral("L"), list ? list : listId}, {QStringLiteral("S"), supplier},
                         {QStringLiteral("N"), nr}, {QStringLiteral("V"), veiling}, {QStringLiteral("D"), sold},
                         {QStringLiteral("G"), gpcode.isEmpty() ? QVariant() : QVariant(gpcode)},
                         {QStringLiteral("C"), carts.isEmpty() ? QVariant() : QVariant(carts)}})
                .toLongLong();
        for (int n = 1; n <= partijen; ++n)
            conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, "
                                        "AANTALPERFUST) VALUES (:A, :P, 100, 2, 50)"),
                         {{QStringLiteral("A"), id}, {QStringLiteral("P"), n}});
        // Commits so that the module's queries see the new rows.
        conn.commitRetaining();
        return id;
    }

    // All test sale dates fall in March 2026, next to kMessageDate.
    static QDate day(int d) { return QDate(2026, 3, d); }

    qint64 list2 = 0;
};

} // namespace

TEST_F(EDAcheckTest, locatesTheNoteAMessageNames)
{
    // Auctions 1 and 3 are searched together, and the sale date nearest the window's centre wins.
    // This note, on day 12 (one day off), beats the auction 1 note on day 15 (four days off).
    // Supplier 501's note on day 11 is ignored.
    const qint64 flNear = note(3, 500, QStringLiteral("12345"), day(12));
    note(1, 500, QStringLiteral("123450"), day(14));
    note(1, 500, QStringLiteral("12345"), day(15), 1, {}, {}, list2);
    note(1, 501, QStringLiteral("12345"), day(11));
    note(1, 500, QStringLiteral("77777"), day(17));
    const qint64 upper = note(1, 500, QStringLiteral("88888"), day(16));
    const qint64 lower = note(1, 500, QStringLiteral("99999"), day(6));
    note(1, 500, QStringLiteral("66666"), day(5));
    const qint64 letters = note(3, 500, QStringLiteral("AB123"), day(11));
    const qint64 sevenDigits = note(1, 500, QStringLiteral("45678"), day(11));
    const qint64 plantion = note(4, 500, QStringLiteral("004567"), day(11));
    // Twelve partijen, with three follow carts listed one per line after the main number 55500.
    const qint64 carts = note(1, 500, QStringLiteral("55500"), day(11), 12, {},
                              QStringLiteral("55501\r\n55502\r\n55503"));
    const qint64 gp = note(1, 500, QStringLiteral("66600"), day(11), 1, QStringLiteral("gp1"), QStringLiteral("66601"));

    const struct
    {
        const char* supplier;
        const char* nr;
        const char* partij;
        int veiling;
        bool found;
        qint64 id;
        const char* nr6;
        int kar;
        int partijnr;
        int veilingOut;
        const char* main;
    } cases[] = {
        // Auctions 1 and 3 together, right supplier, nearest sale date.
        {"500", "12345", "A", 1, true, flNear, "12345", -1, 1, 1, ""},
        {" 500", "012345", "c", 3, true, flNear, "12345", -1, 3, 1, ""},
        // The window's edges.
        {"500", "88888", "A", 1, true, upper, "88888", -1, 1, 1, ""},
        {"500", "99999", "A", 1, true, lower, "99999", -1, 1, 1, ""},
        {"500", "77777", "A", 1, false, 0, "77777", -1, 1, 1, ""},
        {"500", "66666", "A", 1, false, 0, "66666", -1, 1, 1, ""},
        // Auction 2 is matched as 3; letters keep FloraHolland.
        {"500", "AB123", "B", 2, true, letters, "AB123", -1, 2, 3, ""},
        // The right-most six characters, one leading '0' removed for auctions 1 and 3 only.
        {"500", "0045678", "A", 1, true, sevenDigits, "45678", -1, 1, 1, ""},
        {"500", "4567", "A", 4, true, plantion, "004567", -1, 1, 4, ""},
        // A follow cart: the letters restart on every cart.
        {"500", "55502", "B", 1, true, carts, "55502", 1, 10, 1, "55500"},
        {"500", "55501", "D", 1, true, carts, "55501", 0, 8, 1, "55500"},
        // A GP note with one partij.
        {"500", "66601", "C", 1, true, gp, "66601", 0, 1, 1, "66600"},
        // Wildcards in the number are plain characters.
        {"500", "5550_", "A", 1, false, 0, "5550_", -1, 1, 3, ""},
        {"500", "55%02", "A", 1, false, 0, "55%02", -1, 1, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nr) + " from " + c.supplier);
        // Sentinel values show that every out-parameter but main is written even when nothing is
        // found, since those are checked in every case.
        QString nr6 = QStringLiteral("x"), main = QStringLiteral("x");
        int kar = 99, partijnr = 99, veiling = 99;
        const bool found = mod->LocateEDAcheckAVB(QLatin1String(c.supplier), QLatin1String(c.nr),
                                                  QLatin1String(c.partij), c.veiling, kMessageDate, nr6, kar, partijnr,
                                                  veiling, main);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_EQ(mod->tbEDAcheckAVbrieven().value(QStringLiteral("ID")).toLongLong(), c.id);
        }
        EXPECT_EQ(nr6, QLatin1String(c.nr6));
        EXPECT_EQ(kar, c.kar);
        EXPECT_EQ(partijnr, c.partijnr);
        EXPECT_EQ(veiling, c.veilingOut);
        if (c.found) {
            EXPECT_EQ(main, QLatin1String(c.main));
        }
    }

    // The matched note shows its partijen (the cart note its twelve).
    QString nr6, main;
    int kar = 0, partijnr = 0, veiling = 0;
    // The expected partij numbers fit four letters per unit, starting after the main note: 55501
    // (kar 0) with D gives 4 + 4 = 8, 55502 (kar 1) with B gives 8 + 2 = 10, and 55503 (kar 2)
    // with A gives 12 + 1 = 13. This is beyond the note's twelve partijen, yet still returned.
    ASSERT_TRUE(mod->LocateEDAcheckAVB(QStringLiteral("500"), QStringLiteral("55503"), QStringLiteral("A"), 1,
                                       kMessageDate, nr6, kar, partijnr, veiling, main));
    // The partijen dataset follows the matched note and holds all twelve of its rows, not just the
    // cart's share.
    EXPECT_EQ(mod->tbEDAcheckAVpartijen().recordCount(), 12);
    EXPECT_EQ(partijnr, 13);
    // The lookup field gives the description of the note's list.
    EXPECT_EQ(mod->tbEDAcheckAVbrieven().value(QStringLiteral("Schedule_LU")).toString(), QStringLiteral("Week 1"));

    // A supplier text that is no number is an error for the caller.
    EXPECT_THROW(mod->LocateEDAcheckAVB(QStringLiteral("50a"), QStringLiteral("12345"), QStringLiteral("A"), 1,
                                        kMessageDate, nr6, kar, partijnr, veiling, main),
                 db::DbError);
}

// A cart number listed by two notes is ambiguous: the lookup returns false and leaves main empty.
TEST_F(EDAcheckTest, aCartNumberListedByTwoNotesIsNotFound)
{
    note(1, 500, QStringLiteral("55500"), day(11), 4, {}, QStringLiteral("55501"));
    note(1, 500, QStringLiteral("55600"), day(11), 4, {}, QStringLiteral("55501"));
    QString nr6, main;
    int kar = 0, partijnr = 0, veiling = 0;
    EXPECT_FALSE(mod->LocateEDAcheckAVB(QStringLiteral("500"), QStringLiteral("55501"), QStringLiteral("A"), 1,
                                        kMessageDate, nr6, kar, partijnr, veiling, main));
    EXPECT_TRUE(main.isEmpty());
}

TEST_F(EDAcheckTest, openOrdersByDistanceAndClearsErrorsStayingOnThePartij)
{
    // For the open below: auction 4 notes on day 7 (four days from 11 March) and day 12 (one day
    // off). The auction 1 note must not appear.
    const qint64 far = note(4, 500, QStringLiteral("1"), day(7), 3);
    const qint64 near = note(4, 500, QStringLiteral("2"), day(12), 3);
    note(1, 500, QStringLiteral("3"), day(11), 3);
    // Opens the check for auction 4 with 5 as second argument. Notes come nearest first, so the
    // current record is the day 12 note.
    mod->OpenEDAcheck(4, 5, kMessageDate);
    db::Dataset& notes = mod->tbEDAcheckAVbrieven();
    ASSERT_EQ(notes.recordCount(), 2);
    EXPECT_EQ(notes.value(QStringLiteral("ID")).toLongLong(), near);
    // A note without follow carts counts one cart.
    EXPECT_EQ(notes.value(QStringLiteral("Nwagenscount")).toInt(), 1);

    // Moves to the far note so that the partijen dataset shows its three partijen.
    ASSERT_TRUE(notes.locate({QStringLiteral("ID")}, {far}));
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET ERRORMESSAGES = 'Fout' WHERE IDAVB = :A"),
                 {{QStringLiteral("A"), far}});
    conn.commitRetaining();
    db::Dataset& partijen = mod->tbEDAcheckAVpartijen();
    // The refresh picks up the error texts written straight through SQL.
    partijen.refresh();
    partijen.setRecNo(2);
    // Clearing must keep the cursor on the second partij and empty every ERRORMESSAGES in the
    // table.
    mod->ClearEDAcheckErrorMessages();
    EXPECT_EQ(partijen.recNo(), 2);
    EXPECT_EQ(partijen.value(QStringLiteral("PARTIJNR")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE ERRORMESSAGES IS NOT NULL")).toInt(), 0);

    // Leaves the note in edit state; the STATUS column changes only when the caller posts.
    mod->SetEDAcheckAVBStatusCode(4, true);
    EXPECT_EQ(notes.state(), db::DatasetState::Edit);
    ASSERT_TRUE(notes.post());
    EXPECT_EQ(scalar(QStringLiteral("SELECT TRIM(STATUS) FROM AVBRIEVEN WHERE ID = %1").arg(far)).toString(),
              QStringLiteral("4"));

    // Partij values come from the matched note; purchases follow the partij and get their ID from the generator.
    EXPECT_EQ(partijen.value(QStringLiteral("BloemCount")).toInt(),
              2 * partijen.value(QStringLiteral("BloemenPerFust")).toInt());
    db::Dataset& aankopen = mod->tbEDAcheckAankopen();
    // Only IDPARTIJ and AANTAL are set; the key must be filled from the generator on post.
    ASSERT_TRUE(aankopen.append());
    aankopen.fieldByName(QStringLiteral("IDPARTIJ")).setValue(partijen.value(QStringLiteral("ID")));
    aankopen.fieldByName(QStringLiteral("AANTAL")).setValue(2);
    ASSERT_TRUE(aankopen.post());
    EXPECT_GT(aankopen.value(QStringLiteral("ID")).toLongLong(), 0);

    mod->CloseEDAcheck();
    EXPECT_FALSE(notes.isActive());
    EXPECT_FALSE(partijen.isActive());
}

TEST_F(EDAcheckTest, purchaseQueriesCountOnlyContainerUnitsAsContainers)
{
    // One partij each: note a is auction 1 on day 11, and note b is auction 4 on day 12.
    const qint64 a = note(1, 500, QStringLiteral("10001"), day(11), 1);
    const qint64 b = note(4, 500, QStringLiteral("10002"), day(12), 1);
    auto buy = [&](qint64 noteId, int koper, const char* naam, int aantal, int eenheid, int tot, double prijs) {
        conn.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, KOPERNAAM, AANTAL, AANTALEENHEID, "
                                    "TOTAANTAL, TOTPRIJS) SELECT ID, :K, :N, :A, :E, :T, :P FROM AVPARTIJEN "
                                    "WHERE IDAVB = :B"),
                     {{QStringLiteral("K"), koper}, {QStringLiteral("N"), QLatin1String(naam)},
                      {QStringLiteral("A"), aantal}, {QStringLiteral("E"), eenheid}, {QStringLiteral("T"), tot},
                      {QStringLiteral("P"), prijs}, {QStringLiteral("B"), noteId}});
    };
    // Jansen buys five times: STUKS adds TOTAANTAL, 250 + 400 + 600 + 1000 + 600 = 2850, and
    // OPBRENGST adds TOTPRIJS, 50 + 80 + 90 + 100 + 60 = 380.
    buy(a, 10, "Jansen", 100, 1, 250, 50.0);
    buy(a, 10, "Jansen", 4, 3, 400, 80.0);
    buy(a, 10, "Jansen", 2, 4, 600, 90.0);
    buy(a, 10, "Jansen", 1, 5, 1000, 100.0);
    buy(a, 10, "Jansen", 6, 3, 600, 60.0);
    buy(a, 20, "Pietersen", 0, 2, 100, 10.0);
    buy(b, 30, "Plantkoper", 3, 3, 300, 30.0);
    conn.commitRetaining();

    db::Dataset& kopers = mod->KopersQuery();
    kopers.open();
    ASSERT_EQ(kopers.recordCount(), 3);
    EXPECT_EQ(kopers.value(QStringLiteral("KOPERNAAM")).toString(), QStringLiteral("Jansen"));
    EXPECT_EQ(kopers.value(QStringLiteral("STUKS")).toInt(), 2850);
    // Only rows with AANTALEENHEID 3 count as containers: 4 + 6 = 10. The rows with units 1, 4 and
    // 5 are left out.
    EXPECT_EQ(kopers.value(QStringLiteral("FUSTENEDA")).toInt(), 10);
    EXPECT_EQ(kopers.value(QStringLiteral("AANKOPEN")).toInt(), 5);
    EXPECT_DOUBLE_EQ(kopers.value(QStringLiteral("OPBRENGST")).toDouble(), 380.0);
    EXPECT_NEAR(kopers.value(QStringLiteral("AVGTOTPRIJS")).toDouble(), 380.0 / 2850, 1e-4);
    // The rank is padded to two characters before the name. Pietersen, with the smallest totals,
    // comes third.
    EXPECT_EQ(kopers.value(QStringLiteral("Kopernaam_numbered")).toString(), QStringLiteral(" 1 Jansen"));
    kopers.last();
    EXPECT_EQ(kopers.value(QStringLiteral("Kopernaam_numbered")).toString(), QStringLiteral(" 3 Pietersen"));
    // An ABTYPE of 0 is shown as "Klok".
    EXPECT_EQ(core::AflevDMod::PurchaseQueryDisplayText(kopers.record(0), QStringLiteral("ABTYPE")),
              QStringLiteral("Klok"));

    db::Dataset& aankopen = mod->AankopenQuery();
    aankopen.open();
    // One row per purchase, from both notes.
    ASSERT_EQ(aankopen.recordCount(), 7);
    EXPECT_EQ(aankopen.displayLabel(aankopen.fieldIndex(QStringLiteral("LISTDESCR"))), QStringLiteral("Lijst"));
    ASSERT_TRUE(aankopen.locate({QStringLiteral("KOPERNR"), QStringLiteral("AANTALEENHEID")}, {10, 1}));
    // PerEenh is TOTAANTAL / AANTAL rounded: 250 / 100 = 2.5 becomes 3.
    EXPECT_EQ(aankopen.value(QStringLiteral("PerEenh")).toInt(), 3); // 2.5 rounded
    ASSERT_TRUE(aankopen.locate({QStringLiteral("KOPERNR")}, {20}));
    // With AANTAL 0 the column is NULL, not a division by zero.
    EXPECT_TRUE(aankopen.value(QStringLiteral("PerEenh")).isNull());

    // Auction 1 holds the six purchases on note a and auction 4 the one on note b; -1 is expected
    // to drop the filter and show all seven.
    const struct { int veiling; int rows; } filters[] = {{1, 6}, {4, 1}, {3, 0}, {-1, 7}};
    for (const auto& f : filters) {
        mod->FilterAankopenOnVeiling(f.veiling);
        EXPECT_EQ(aankopen.recordCount(), f.rows) << f.veiling;
    }

    // FH Aalsmeer partijen without a quantity deviation.
    conn.execute(QStringLiteral("UPDATE OR INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (100, 'Roos') "
                                "MATCHING (PRODUCTCODE)"));
    const qint64 c = note(1, 500, QStringLiteral("10003"), day(13), 1);
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET EDAQTYERROR = 2 WHERE IDAVB = :C"), {{QStringLiteral("C"), c}});
    conn.commitRetaining();
    db::Dataset& overveil = mod->tbOverveilEDApartijenQuery();
    overveil.open();
    // Note b is auction 4 and note c has a quantity deviation, so only note a remains.
    ASSERT_EQ(overveil.recordCount(), 1);
    EXPECT_EQ(overveil.value(QStringLiteral("ABVOLGNR")).toString(), QStringLiteral("10001"));
}

// Auctions 1 to 3 use FHnr and auction 4 Plantionnr; 0, 5 and -1 give an empty name.
TEST(AflevDModEDA, buyerNumberColumnPerAuction)
{
    const struct { int veiling; const char* field; } cases[] = {
        {0, ""}, {1, "FHnr"}, {2, "FHnr"}, {3, "FHnr"}, {4, "Plantionnr"}, {5, ""}, {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::AflevDMod::KopernrFieldName(c.veiling), QLatin1String(c.field)) << c.veiling;
}
