// The money of a direct delivery: exact amounts, halves to even, the totals of a note and the purchase rows
// that book it, on the program's own database.

#include "tests/core/aflevdmod_fixture.h"

#include "platform/db/statement.h"
#include "supplynotes/directnote.h"

#include <QProcess>
#include <QStandardPaths>

using namespace kv;
using kv::supplynotes::DirectNoteValues;
using kv::supplynotes::DirectPartijValues;

namespace {

// An unparseable text fails the current test and returns a default Money, so the case still runs
// on to its comparison.
Money m(const char* text)
{
    Money out;
    EXPECT_TRUE(Money::parse(QString::fromLatin1(text), out)) << text;
    return out;
}

// Leaves pFustPrijs at its default, so the partij uses the note's container price unless a case
// sets its own. perBos only matters when the note counts in bunches.
DirectPartijValues partij(qint64 fustCount, qint64 perFust, const char* price, qint64 perBos = 0)
{
    DirectPartijValues p;
    p.fustCount = fustCount;
    p.aantalPerFust = perFust;
    p.perBos = perBos;
    p.bbPrijs = m(price);
    return p;
}

TEST(MoneyTest, ArithmeticRoundsHalfToEvenAndStopsAtFifteenDigits)
{
    struct Case
    {
        const char* name;
        Money got;
        const char* want;
    };
    // Each product is rounded half to even at four decimals. For example, 0.025 × 1.21 = 0.03025
    // ends on an even 2 and stays 0.0302, while 0.035 × 1.21 = 0.04235 goes up to 0.0424. Levies
    // work the same way: 0.01 × 2.5% = 0.00025 becomes 0.0002, and 0.03 × 2.5% = 0.00075 becomes
    // 0.0008.
    const Case cases[] = {
        {"plain VAT", m("24.7").withPercentAdded(m("21")), "29.8870"},
        {"tie, even before", m("0.025").withPercentAdded(m("21")), "0.0302"},
        {"tie, odd before", m("0.035").withPercentAdded(m("21")), "0.0424"},
        {"double would round up", m("0.005").withPercentAdded(m("9")), "0.0054"},
        {"tie up", m("0.015").withPercentAdded(m("9")), "0.0164"},
        {"not away from zero", m("0.0025").withPercentAdded(m("6")), "0.0026"},
        {"negative symmetric", m("-0.025").withPercentAdded(m("21")), "-0.0302"},
        {"levy tie down", m("0.01").percent(m("2.5")), "0.0002"},
        {"levy tie up", m("0.03").percent(m("2.5")), "0.0008"},
        {"levy", m("24.7").percent(m("1.5")), "0.3705"},
        {"float rate snapped", m("1000000").withPercentAdded(Money::fromFloat(double(7.7f))), "1077000.0000"},
        {"text past 4 decimals", m("0.00005"), "0.0000"},
        {"text past 4 decimals odd", m("0.00015"), "0.0002"},
        {"quotient", m("15").dividedBy(10), "1.5000"},
        {"product", m("0.1235") * m("200"), "24.7000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got.toString(), QString::fromLatin1(c.want)) << c.name;
    // 99999999999.9999 is the largest amount, fifteen digits with four of them decimals. One more
    // ten-thousandth, or a product of 10^12, throws MoneyOverflow.
    EXPECT_EQ(Money::fromDouble(99999999999.9999).toString(), QStringLiteral("99999999999.9999"));
    EXPECT_THROW(Money::fromDouble(99999999999.9999) + m("0.0001"), MoneyOverflow);
    EXPECT_THROW(m("1000000") * m("1000000"), MoneyOverflow);
    // roundedTo(2) returns whole cents as an integer and also ties to even: 2.345 gives 234 and
    // 2.355 gives 236.
    EXPECT_EQ(m("2.345").roundedTo(2), 234);
    EXPECT_EQ(m("2.355").roundedTo(2), 236);
}

TEST(DirectTotalsTest, PartijPricesCostsVatAndLevyOfNotes)
{
    DirectNoteValues stems;
    // Per stem: 4 x 50 at 0.1235.
    EXPECT_EQ(supplynotes::DirectPartijPrijs(stems, partij(4, 50, "0.1235")).toString(), QStringLiteral("24.7000"));
    EXPECT_EQ(supplynotes::DirectBloemCount(stems, partij(4, 50, "0.1235")), 200);
    // Per bunch: 5 bunches of 10 at 0.30 a bunch.
    DirectNoteValues bunches;
    bunches.rekenEenheid = 1;
    // With rekenEenheid 1 the price is per bunch. The flower count is 1 × 5 × 10 = 50 and the
    // price is 5 bunches × 0.30 = 1.50. A perBos of 0 prices the partij at zero.
    EXPECT_EQ(supplynotes::DirectBloemCount(bunches, partij(1, 5, "0.3", 10)), 50);
    EXPECT_EQ(supplynotes::DirectPartijPrijs(bunches, partij(1, 5, "0.3", 10)).toString(), QStringLiteral("1.5000"));
    EXPECT_EQ(supplynotes::DirectPartijPrijs(bunches, partij(1, 5, "0.3", 0)).toString(), QStringLiteral("0.0000"));

    // A whole note: two partijen, one with its own container price.
    DirectNoteValues n;
    n.fustPrijs = m("8.5");
    n.arbeidsPrijs = m("0.015");
    n.overigPrijs = m("10");
    n.btwPerc = m("9");
    n.fustBtwPerc = m("21");
    n.arbeidBtwPerc = m("21");
    n.overigBtwPerc = m("21");
    n.vakhefPerc = m("0.5");
    DirectPartijValues second = partij(3, 40, "0.2175");
    second.pFustPrijs = m("1.25");
    // Traced: goods are 24.70 + 26.10 = 50.80. Containers are 4 × 8.50 + 3 × 1.25 = 37.75, the
    // second partij using its own price. Labour is 320 units × 0.015 = 4.80, and the levy is 0.5%
    // of 50.80 = 0.254. VAT is then added per amount. The total is 55.372 + 45.6775 + 5.808 +
    // 12.10 + 0.254 = 119.2115, with the levy added without VAT.
    const supplynotes::DirectTotals t = supplynotes::CalculateDirectTotals(n, {partij(4, 50, "0.1235"), second});
    const QStringList got{t.partijPrijzen[0].toString(), t.partijPrijzen[1].toString(), t.goods.toString(),
                          t.fust.toString(),           t.arbeid.toString(),         t.levy.toString(),
                          t.goodsIncl.toString(),      t.fustIncl.toString(),       t.arbeidIncl.toString(),
                          t.overigIncl.toString(),     t.total.toString()};
    EXPECT_EQ(got, (QStringList{"24.7000", "26.1000", "50.8000", "37.7500", "4.8000", "0.2540", "55.3720", "45.6775",
                                "5.8080", "12.1000", "119.2115"}));
    EXPECT_EQ(t.units, 320);
    EXPECT_EQ(t.total.roundedTo(2), 11921);

    // One sales unit composition: the containers are the units x the note's price, whatever the partijen say.
    n.abType = 1;
    n.fustenPerKar = 3;
    n.fustPrijs = m("1.25");
    const supplynotes::DirectTotals kind1 = supplynotes::CalculateDirectTotals(n, {partij(3, 40, "0.2175"), second});
    // 3.75 is three times the note's 1.25, although the two partijen carry six containers and one
    // names its own price.
    EXPECT_EQ(kind1.fust.toString(), QStringLiteral("3.7500"));
    EXPECT_EQ(kind1.fustIncl.toString(), QStringLiteral("4.5375"));
    // No levy: the total is the four amounts with VAT.
    n.vakhefPerc = Money();
    // A zero levy rate leaves the total at exactly the sum of the four amounts with VAT, with
    // nothing extra added.
    const supplynotes::DirectTotals noLevy = supplynotes::CalculateDirectTotals(n, {partij(4, 50, "0.1235")});
    EXPECT_TRUE(noLevy.levy.isZero());
    EXPECT_EQ(noLevy.total, noLevy.goodsIncl + noLevy.fustIncl + noLevy.arbeidIncl + noLevy.overigIncl);
}

// What a document shows of a note: whole cents that add up line by line (the levy of the goods as shown,
// the total of the lines), and a container line that multiplies the prices it names.
TEST(DirectDocumentAmountsTest, ShownAmountsAddUpAndTheContainerLineNamesItsPrices)
{
    DirectNoteValues n;
    n.fustPrijs = m("8.5");
    n.arbeidsPrijs = m("0.015");
    n.btwPerc = m("9");
    n.fustBtwPerc = m("21");
    n.arbeidBtwPerc = m("21");
    n.overigBtwPerc = m("21");
    n.vakhefPerc = m("0.5");
    DirectPartijValues own = partij(4, 50, "0.1235");
    own.pFustPrijs = m("2.5");
    DirectNoteValues units = n;
    units.abType = 1;
    units.fustenPerKar = 6;
    units.fustPrijs = m("1.25");
    struct Case
    {
        const char* name;
        DirectNoteValues note;
        QList<DirectPartijValues> partijen;
        QString total;    // exact total, 4 decimals
        qint64 shown;     // the total the document shows, in cents
        QString fustLine;
    };
    const Case cases[] = {
        // 24.70 + 2.22; 10.00 + 2.10; 3.00 + 0.63; levy 0.12: 42.77 (the exact 42.7765 rounds to 42.78).
        {"own container price", n, {own}, QStringLiteral("42.7765"), 4277, QStringLiteral("4 x \u20ac 2,50 = \u20ac 10,00")},
        {"two container prices", n, {own, partij(2, 10, "0.5")}, QStringLiteral("74.6595"), 7465,
         QStringLiteral("4 x \u20ac 2,50 + 2 x \u20ac 8,50 = \u20ac 27,00")},
        {"a price of four decimals", n, {[] { auto p = partij(3, 10, "1"); p.pFustPrijs = m("0.1235"); return p; }()},
         QStringLiteral("33.8428"), 3384, QStringLiteral("3 x \u20ac 0,1235 = \u20ac 0,37")},
        {"sales units", units, {partij(6, 10, "0.45")}, QStringLiteral("39.7290"), 3974,
         QStringLiteral("6 x \u20ac 1,25 = \u20ac 7,50")},
        {"no containers", [n] { auto z = n; z.fustPrijs = Money(); return z; }(), {partij(1, 1, "42.6545")},
         QStringLiteral("46.7249"), 4672, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const supplynotes::DirectTotals t = supplynotes::CalculateDirectTotals(c.note, c.partijen);
        const supplynotes::DirectDocumentAmounts d = supplynotes::DirectDocumentAmountsOf(c.note, t);
        EXPECT_EQ(t.total.toString(), c.total);
        EXPECT_EQ(d.total.roundedTo(2), c.shown);
        EXPECT_EQ(supplynotes::DirectFustLine(d), c.fustLine);
        // Every shown amount is whole cents, and the sums are the sums of what is shown.
        Money goods;
        for (const Money& p : d.partijPrijzen) {
            // raw() holds ten-thousandths, matching the four decimals of toString, so raw % 100 ==
            // 0 means a whole number of cents.
            EXPECT_EQ(p.raw() % 100, 0);
            goods += p;
        }
        EXPECT_EQ(d.goods, goods);
        for (const Money& a : {d.goodsBtw, d.fust, d.fustBtw, d.arbeid, d.arbeidBtw, d.overigBtw, d.levy})
            EXPECT_EQ(a.raw() % 100, 0);
        EXPECT_EQ(d.goodsIncl, d.goods + d.goodsBtw);
        EXPECT_EQ(d.fustIncl, d.fust + d.fustBtw);
        EXPECT_EQ(d.subtotalIncl, d.goodsIncl + d.fustIncl + d.arbeidIncl + d.overigIncl);
        EXPECT_EQ(d.total, d.subtotalIncl + d.levy);
    }
    // Prices show a dot for thousands and a comma for decimals, with two decimals at least. More
    // are kept when the value has them, as 0.125 shows.
    EXPECT_EQ(supplynotes::DirectPriceText(m("1234.5")), QStringLiteral("\u20ac 1.234,50"));
    EXPECT_EQ(supplynotes::DirectPriceText(m("0.125")), QStringLiteral("\u20ac 0,125"));
}

class DirectNoteDbTest : public test::AflevDModTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp so the database it prepares is the one a separate isql-fb
        // process can open.
        m_onServer = true; // isql-fb reads the database beside the program
        AflevDModTest::SetUp();
    }

    qint64 addDirectNote()
    {
        // BTWPERC 7.7 goes in as a FLOAT, which the test below expects to be snapped when read.
        const qint64 id = conn.scalar(QStringLiteral(
                                          "INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE, "
                                          "REKENEENHEID, FUSTPRIJS, ARBEIDSPRIJS, OVERIGPRIJS, BTWPERC, FUSTBTWPERC, ARBEIDBTWPERC, "
                                          "OVERIGBTWPERC, VAKHEFPERC) VALUES (:L, 1, '013428', 0, '2026-03-02', 0, 0, 8.5, 0.015, "
                                          "10, 7.7, 21, 21, 21, 0.5) RETURNING ID"),
                                      {{QStringLiteral("L"), listId}})
                              .toLongLong();
        // Three partijen where only the second has its own container price. NULL is pasted into
        // the SQL text as is, so those rows keep no partij price of their own.
        const char* rows[][4] = {{"4", "50", "0.1235", "NULL"}, {"3", "40", "0.2175", "1.25"}, {"2", "25", "0.0625", "NULL"}};
        int nr = 0;
        for (const auto& r : rows)
            conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST, "
                                        "BBPRIJS, PFUSTPRIJS) VALUES (:A, %1, 100, %2, %3, %4, %5)")
                             .arg(++nr)
                             .arg(QLatin1String(r[0]), QLatin1String(r[1]), QLatin1String(r[2]), QLatin1String(r[3])),
                         {{QStringLiteral("A"), id}});
        // Committed so the separate isql-fb process and later statements see the note and its
        // partijen.
        conn.commitRetaining();
        return id;
    }

    // The user comes from the environment and defaults to SYSDBA. SET HEADING OFF leaves only data
    // rows. Blank lines are dropped and inner whitespace is collapsed, so each row compares as one
    // space-separated string.
    QStringList isql(const QString& query)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_USER"), qEnvironmentVariable("KV_TEST_FB_USER", QStringLiteral("SYSDBA")));
        env.insert(QStringLiteral("ISC_PASSWORD"), qEnvironmentVariable("KV_TEST_FB_PASSWORD"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), m_params.database});
        p.write(QStringLiteral("SET HEADING OFF;\n%1;\nQUIT;\n").arg(query).toUtf8());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        QStringList rows;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
            if (!line.simplified().isEmpty())
                rows << line.simplified();
        return rows;
    }
};

TEST_F(DirectNoteDbTest, ExactAmountsFromFirebirdAndOneBookedPurchasePerPartij)
{
    if (QStandardPaths::findExecutable(QStringLiteral("isql-fb")).isEmpty())
        GTEST_SKIP() << "isql-fb missing";
    const qint64 id = addDirectNote();
    // Old purchases: none, one and five.
    const QList<qint64> partijIds = [&] {
        QList<qint64> ids;
        db::Statement s(conn, QStringLiteral("SELECT ID FROM AVPARTIJEN WHERE IDAVB = :A ORDER BY PARTIJNR"));
        s.bind(QStringLiteral("A"), id);
        s.execute();
        while (s.next())
            ids << s.value(0).asInt64();
        return ids;
    }();
    ASSERT_EQ(partijIds.size(), 3);
    // Partij 1 gets no old purchase, partij 2 gets one (i == 0) and partij 3 gets five. Booking
    // must end with exactly one row per partij in each case.
    for (int i = 0; i < 1 + 5; ++i)
        conn.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, AANTAL, PRIJS) VALUES (:P, 1, 99)"),
                     {{QStringLiteral("P"), i == 0 ? partijIds[1] : partijIds[2]}});
    conn.commitRetaining();

    db::Dataset note(conn);
    note.setTableName(QStringLiteral("AVBRIEVEN"));
    note.setServerFilter(QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), id}});
    note.open();
    db::Dataset partijen(conn);
    partijen.setTableName(QStringLiteral("AVPARTIJEN"));
    partijen.setServerFilter(QStringLiteral("IDAVB = :ID"), {{QStringLiteral("ID"), id}});
    partijen.setOrderBy(QStringLiteral("PARTIJNR"));
    partijen.open();
    // The FLOAT 7.7 arrives as 7.69999980926513671875 and is snapped.
    EXPECT_EQ(note.fieldByName(QStringLiteral("BTWPERC")).asMoney().toString(), QStringLiteral("7.7000"));
    // Moves to partij 2 before computing, so the check below can see that ApplyDirectTotals puts
    // the cursor back where it found it.
    partijen.next();
    const supplynotes::DirectTotals t = supplynotes::ApplyDirectTotals(note, partijen);
    EXPECT_EQ(partijen.fieldByName(QStringLiteral("PARTIJNR")).asInt(), 2) << "the current partij stays current";
    // 24.70 + 26.10 + 3.125 = 53.925, and with 7.7% VAT this is 58.077225, which rounds to
    // 58.0772.
    EXPECT_EQ(t.goods.toString(), QStringLiteral("53.9250"));
    EXPECT_EQ(t.goodsIncl.toString(), QStringLiteral("58.0772"));

    const supplynotes::DirectBookingResult booked =
        supplynotes::BookDirectPurchases(conn, id, QDate(2026, 3, 2), supplynotes::ReadDirectNoteValues(note));
    EXPECT_TRUE(booked.notDeleted.isEmpty());
    EXPECT_TRUE(booked.notInserted.isEmpty());
    conn.commitRetaining();

    {
        db::Statement s(conn, QStringLiteral("SELECT PARTIJPRIJS FROM AVPARTIJEN WHERE IDAVB = :A ORDER BY PARTIJNR"));
        s.bind(QStringLiteral("A"), id);
        s.execute();
        QStringList prices;
        while (s.next())
            prices << s.value(0).asMoney().toString();
        EXPECT_EQ(prices, (QStringList{"24.7000", "26.1000", "3.1250"}));
    }
    // Each booked row holds the partij's price and flower count twice, with count and price units
    // of 1, the note's date at midnight and no buyer number (-1 through COALESCE). For example,
    // partij 2 holds 26.10 and 3 × 40 = 120.
    EXPECT_EQ(isql(QStringLiteral("SELECT P.PARTIJNR, K.AANTALEENHEID, K.PRIJSEENHEID, K.VEILDATUM, K.VEILTIJD, "
                                  "COALESCE(K.KOPERNR, -1), K.PRIJS, K.TOTPRIJS, K.AANTAL, K.TOTAANTAL, K.PRODUCTTYPE "
                                  "FROM AANKOPEN K JOIN AVPARTIJEN P ON P.ID = K.IDPARTIJ WHERE P.IDAVB = %1 "
                                  "ORDER BY P.PARTIJNR")
                       .arg(id)),
              (QStringList{"1 1 1 2026-03-02 00:00:00.0000 -1 24.7000 24.7000 200 200 0",
                           "2 1 1 2026-03-02 00:00:00.0000 -1 26.1000 26.1000 120 120 0",
                           "3 1 1 2026-03-02 00:00:00.0000 -1 3.1250 3.1250 50 50 0"}));
}

TEST_F(DirectNoteDbTest, AnAmountPastFifteenDigitsIsRefused)
{
    const qint64 id = addDirectNote();
    // 2000000 × 1000 × 99999 is about 2 × 10^14, beyond the fifteen-digit limit of
    // 99999999999.9999.
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET FUSTCOUNT = 2000000, AANTALPERFUST = 1000, BBPRIJS = 99999 "
                                "WHERE IDAVB = :A AND PARTIJNR = 1"),
                 {{QStringLiteral("A"), id}});
    db::Dataset note(conn);
    note.setTableName(QStringLiteral("AVBRIEVEN"));
    note.setServerFilter(QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), id}});
    note.open();
    db::Dataset partijen(conn);
    partijen.setTableName(QStringLiteral("AVPARTIJEN"));
    partijen.setServerFilter(QStringLiteral("IDAVB = :ID"), {{QStringLiteral("ID"), id}});
    partijen.setOrderBy(QStringLiteral("PARTIJNR"));
    partijen.open();
    // All amounts are computed before any price is stored. The overflow therefore leaves every
    // PARTIJPRIJS untouched, which the null check below confirms for partij 1.
    EXPECT_THROW(supplynotes::ApplyDirectTotals(note, partijen), MoneyOverflow);
    // Nothing was written: the first partij still has no price.
    EXPECT_TRUE(conn.scalar(QStringLiteral("SELECT PARTIJPRIJS FROM AVPARTIJEN WHERE IDAVB = :A AND PARTIJNR = 1"),
                            {{QStringLiteral("A"), id}})
                    .isNull());
}

} // namespace
