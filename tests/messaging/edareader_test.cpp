/*
 * Tests EDAReader on settlements built with the fixture. ParsePGI and SortEDALots are tested on
 * raw lines. Other tests cover reading the header, lots and purchases into EDAState, release
 * characters and the UNB sender table for auction and branch numbers. They also cover error boxes
 * for unreadable input, header values that must not outlive a read, prices under both number
 * formats, units and corrections that vary in a lot, the no-progress guard, follow-cart lots and
 * the stop flag. ScriptedDialogs scripts each expected box with its buttons and answer, and
 * records the texts shown.
 */
#include "messaging/edareader.h"
#include "tests/messaging/edafixture.h"
#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::messaging;
using kv::test::EdaLot;
using kv::test::buy;
using kv::test::ScriptedDialogs;
using ui::Button;

namespace {

inline std::string s(const QString& q)
{
    return q.toStdString();
}

// The same reader serves every read() in a test, so tests can check what one read leaves for the
// next.
class EdaReaderTest : public ::testing::Test
{
protected:
    ScriptedDialogs dialogs;
    EDAReader reader{dialogs};

    // Takes the lines by value because ReadEDA may reorder them in place.
    bool read(QStringList lines) { return reader.ReadEDA(lines); }
};

} // namespace

TEST(EdaPgi, parseAndOrder)
{
    QString p, n;
    // With an empty lot part and a numeric note, the note is zero-padded to six digits, so 123
    // becomes 000123.
    ParsePGI(QStringLiteral("PGI+1+:::123'"), p, n);
    EXPECT_EQ(s(p), "1");
    EXPECT_EQ(s(n), "000123");
    // A note with letters is kept as it is, without padding.
    ParsePGI(QStringLiteral("PGI+1+B:::A12345'"), p, n);
    EXPECT_EQ(s(p), "B");
    EXPECT_EQ(s(n), "A12345");
    // Truncated or empty segments must not crash, and their outputs are not checked.
    for (const char* bad : {"", "PGI", "PGI+", "PGI+1+", "'"})
        ParsePGI(QLatin1String(bad), p, n); // no crash

    QStringList lines{QStringLiteral("UNH+1+PTYVWD'"), QStringLiteral("PGI+1+A:::124'"), QStringLiteral("QTY+66:1:1'"),
                      QStringLiteral("PGI+1+C:::123'"), QStringLiteral("QTY+66:2:1'"), QStringLiteral("PGI+1+B:::123'"),
                      QStringLiteral("QTY+66:3:1'"), QStringLiteral("UNT+8+1'")};
    // Lots are ordered by note number and then by lot part, each PGI moving with its lines up to
    // the next one. UNH and UNT stay in place, so 123 B comes before 123 C, which comes before 124
    // A.
    SortEDALots(lines);
    EXPECT_EQ(s(lines.join(u' ')), "UNH+1+PTYVWD' PGI+1+B:::123' QTY+66:3:1' PGI+1+C:::123' QTY+66:2:1' "
                                   "PGI+1+A:::124' QTY+66:1:1' UNT+8+1'");

    // Each message of an interchange is sorted on its own; a message without lots stays as it is.
    QStringList two{QStringLiteral("UNH+1+PTYVWD'"), QStringLiteral("PGI+1+B:::2'"), QStringLiteral("PGI+1+A:::2'"),
                    QStringLiteral("UNT+3+1'"), QStringLiteral("UNH+2+PTYVWD'"), QStringLiteral("BGM+492'"),
                    QStringLiteral("UNT+2+2'"), QStringLiteral("UNH+3+PTYVWD'"), QStringLiteral("PGI+1+B:::1'"),
                    QStringLiteral("PGI+1+A:::1'"), QStringLiteral("UNT+3+3'"), QStringLiteral("UNZ+3+1'")};
    SortEDALots(two);
    EXPECT_EQ(s(two.join(u' ')), "UNH+1+PTYVWD' PGI+1+A:::2' PGI+1+B:::2' UNT+3+1' UNH+2+PTYVWD' BGM+492' UNT+2+2' "
                                 "UNH+3+PTYVWD' PGI+1+A:::1' PGI+1+B:::1' UNT+3+3' UNZ+3+1'");
}

TEST_F(EdaReaderTest, readsHeaderLotsAndPurchases)
{
    EdaLot a;
    a.avbnr = QStringLiteral("124");
    a.partij = QStringLiteral("A");
    EdaLot b;
    b.partij = QStringLiteral("B");
    b.purchases = {buy(10, QStringLiteral("1.00")),
                   buy(30, QStringLiteral("2.00"), QStringLiteral("1"), QStringLiteral("1"), 1002, QStringLiteral("  Plant BV  "))};
    // Lot a has note 124 and b the default 123, so sorting puts b first.
    ASSERT_TRUE(read(kv::test::edaMessage({a, b})));
    const EDAState& st = reader.state();
    ASSERT_EQ(st.EDAs.size(), 2);
    EXPECT_EQ(s(st.EDAs[0].AVBnr), "000123");
    EXPECT_EQ(s(st.EDAs[0].Partijnr), "B");
    EXPECT_EQ(s(st.EDAs[1].AVBnr), "000124");
    EXPECT_EQ(st.EDAVeilingNr, 1);
    EXPECT_EQ(st.EDAVestigingNr, 1);
    EXPECT_EQ(s(st.EDAAanvoerdernr), "001234");
    // BGM+492+77+9 reads as Definitief; with 46 as the last element, headerValuesBelongToOneRead
    // gets Voorlopig.
    EXPECT_EQ(s(st.EDAStatus), "Definitief");
    EXPECT_EQ(st.EDADatum, QDate(2026, 12, 12));
    EXPECT_EQ(st.EDATijd, QTime(15, 30));

    const TEDA& lot = st.EDAs[0];
    // TotAantal is 10 + 30 = 40 and GemPrijs is (10 × 1.00 + 30 × 2.00) / 40 = 1.75.
    // GemVeilingPrijs and TotVeilQty come from the fixture's PRI+AAD:1.50:::40.
    EXPECT_EQ(lot.TotAantal, 40);
    EXPECT_DOUBLE_EQ(lot.GemPrijs, 1.75);
    EXPECT_DOUBLE_EQ(lot.GemVeilingPrijs, 1.5);
    EXPECT_DOUBLE_EQ(lot.TotVeilQty, 40);
    EXPECT_EQ(lot.LeverDatum, QDate(2026, 12, 12));
    EXPECT_EQ(s(lot.BTW), "9%");
    EXPECT_EQ(s(lot.VeilingCode), "8714231140214");
    EXPECT_EQ(s(lot.RefIL), "REF1");
    EXPECT_EQ(s(lot.RefACL), "SVC");
    EXPECT_EQ(lot.TransactieType, 1);
    EXPECT_EQ(s(lot.ProductCode), "12345");
    EXPECT_EQ(s(lot.K01), "  C");
    // No sort-code text is set on this reader, so only the code stands before the padded "=".
    EXPECT_EQ(s(lot.SortCodes), "K01                     =  C\r\n");
    EXPECT_EQ(s(lot.AantalEenheid), "1");
    // The correction code is 0 when no purchase has FTX+CHG.
    EXPECT_EQ(s(lot.CorrectieCode), "0");
    ASSERT_EQ(lot.Kopers.size(), 2);
    EXPECT_EQ(lot.Kopers[1].Kopernr, 1002);
    // The buyer name "  Plant BV  " is trimmed.
    EXPECT_EQ(s(lot.Kopers[1].Kopernaam), "Plant BV");
    // 2.00 is stored as 20000, so prices are scaled by 10000.
    EXPECT_EQ(lot.Kopers[1].Prijs, 20000);
    EXPECT_EQ(lot.Kopers[1].VeilDatum, QDate(2026, 12, 12));
    // The time comes from DTM+7, which the fixture always sets to 0815.
    EXPECT_EQ(lot.Kopers[1].VeilTijd, QTime(8, 15));
    // A clean message shows no box at all.
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << s(dialogs.allTexts().join(u'|'));
}

TEST_F(EdaReaderTest, releaseCharactersLeaveTheBuyerNameAndCorrectionText)
{
    EdaLot a;
    // "?" releases the next character: "?+" gives "+", "?'" gives an apostrophe and "?:" gives
    // ":".
    a.purchases = {buy(10, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001, QStringLiteral("Fleur ?+ Co?'s"),
                       QStringLiteral("1"), QStringLiteral("Prijs?: aangepast"))};
    ASSERT_TRUE(read(kv::test::edaMessage({a})));
    const TEDA& lot = reader.state().EDAs.at(0);
    ASSERT_EQ(lot.Kopers.size(), 1);
    EXPECT_EQ(s(lot.Kopers[0].Kopernaam), "Fleur + Co's");
    EXPECT_EQ(s(lot.CorrectieText), "Prijs: aangepast");
}

TEST_F(EdaReaderTest, senderTable)
{
    // Each case gives a UNB with the expected auction and branch. The sender element decides, and
    // for FLO the recipient FHV matters as well.
    const struct { const char* unb; int veiling; int vest; } cases[] = {
        {"UNB+UNOA:2+8:ZZ+X'", 1, 8},
        {"UNB+UNOA:2+VBA+X'", 1, 1},
        {"UNB+UNOA:2+FHN:ZZ+X'", 3, 2},
        {"UNB+UNOA:2+8718288067623:14+X'", 3, 33},
        {"UNB+UNOA:2+FLO:ZZ+FHV'", 3, 5},
        {"UNB+UNOA:2+10:ZZ+X'", 2, 2},
        {"UNB+UNOA:2+6:ZZ+X'", 4, 6},
    };
    for (const auto& c : cases) {
        // A non-numeric note number keeps FloraHolland from becoming Aalsmeer.
        EdaLot lot;
        lot.avbnr = c.veiling == 3 ? QStringLiteral("A12345") : QStringLiteral("123");
        ASSERT_TRUE(read(kv::test::edaMessage({lot}, kv::test::edaHeader(QLatin1String(c.unb))))) << c.unb;
        EXPECT_EQ(reader.state().EDAVeilingNr, c.veiling) << c.unb;
        EXPECT_EQ(reader.state().EDAVestigingNr, c.vest) << c.unb;
    }

    // The first lot's note number corrects the auction both ways.
    EdaLot letters;
    letters.avbnr = QStringLiteral("A12345");
    ASSERT_TRUE(read(kv::test::edaMessage({letters})));
    // The default UNB gives auction 1, but letters in the note make it 3.
    EXPECT_EQ(reader.state().EDAVeilingNr, 3);
    EdaLot digits;
    digits.avbnr = QStringLiteral("123456");
    ASSERT_TRUE(read(kv::test::edaMessage({digits}, kv::test::edaHeader(QStringLiteral("UNB+UNOA:2+FHN:ZZ+X'")))));
    // By the table, FHN gives 3, but an all-digit six-character note makes it 1.
    EXPECT_EQ(reader.state().EDAVeilingNr, 1);
}

TEST_F(EdaReaderTest, unreadableMessagesGiveErrorEdi8)
{
    // The cases are no lines, an unknown sender, a message without UNB, and a message whose UNH
    // type is not PTYVWD.
    const struct { QStringList lines; const char* quoted; } cases[] = {
        {{}, "Cannot determine VeilingNr in PTYVWD/PVWEDI/PRICAT from"},
        {kv::test::edaMessage({EdaLot{}}, kv::test::edaHeader(QStringLiteral("UNB+UNOA:2+XYZ:ZZ+X'"))),
         "Cannot determine VeilingNr in PTYVWD/PVWEDI/PRICAT from\r\nUNB+UNOA:2+XYZ:ZZ+X'"},
        {kv::test::edaMessage({EdaLot{}}).mid(1), "Cannot determine VeilingNr"},
        {{QStringLiteral("UNB+UNOA:2+VBA+X'"), QStringLiteral("UNH+1+APERAK:D:96A'"), QStringLiteral("UNT+2+1'")},
         "Not an EDA message."},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        // Each case expects one Ok/Abort error box titled Error EDI 8, answered Ok; the read still
        // returns false.
        dialogs.expect(Button::Ok | Button::Abort, Button::Ok, QStringLiteral("Error EDI 8"));
        EXPECT_FALSE(read(c.lines)) << c.quoted;
        const QStringList errors = dialogs.texts(ui::Icon::Error);
        ASSERT_EQ(errors.size(), 1);
        // The box quotes the failure reason, followed by the UNB line when the sender is unknown.
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error EDI 8\r\nFout tijdens lezen EDA bericht,\r\n\r\nFoutmelding: \"")
                                         + QLatin1String(c.quoted)))
            << s(errors[0]);
        EXPECT_TRUE(errors[0].endsWith(QStringLiteral("Klik Ok om door te gaan met verwerken dagafschriften\r\nop Abort om af te breken.")));
        dialogs.verifyDone();
    }

    // A buyer number that is no integer fails the read; lots read so far stay.
    EdaLot bad;
    QStringList lines = kv::test::edaMessage({bad});
    // Buyer number 12x replaces 1001, and the box is answered with Abort.
    lines.replaceInStrings(QStringLiteral("NAD+BY+1001"), QStringLiteral("NAD+BY+12x"));
    dialogs.expect(Button::Ok | Button::Abort, Button::Abort, QStringLiteral("geen geldig geheel getal"));
    EXPECT_FALSE(read(lines));
    EXPECT_EQ(reader.state().EDAs.size(), 1);
}

TEST_F(EdaReaderTest, headerValuesBelongToOneRead)
{
    ASSERT_TRUE(read(kv::test::edaMessage({EdaLot{}}, kv::test::edaHeader(QStringLiteral("UNB+UNOA:2+6:ZZ+X'"),
                                                                         QStringLiteral("0012345"),
                                                                         QStringLiteral("BGM+492+77+46'")))));
    // Supplier 0012345 is read as 12345.
    EXPECT_EQ(s(reader.state().EDAAanvoerdernr), "12345");
    EXPECT_EQ(s(reader.state().EDAStatus), "Voorlopig");
    // The next settlement has no NAD+MF and no BGM: nothing of the previous one remains.
    QStringList next = kv::test::edaMessage({EdaLot{}}, kv::test::edaHeader(QStringLiteral("UNB+UNOA:2+VBA+X'"), QString(),
                                                                            QStringLiteral("BGM+999'")));
    ASSERT_TRUE(read(next));
    EXPECT_TRUE(reader.state().EDAAanvoerdernr.isEmpty());
    EXPECT_TRUE(reader.state().EDAStatus.isEmpty());
}

TEST_F(EdaReaderTest, numbersInDutchAndCLocale)
{
    // The same strings must give the same values under either default locale.
    for (const QLocale& locale : {QLocale(QLocale::Dutch, QLocale::Netherlands), QLocale::c()}) {
        kv::test::ScopedLocale scoped(locale);
        EdaLot lot;
        lot.purchases = {buy(1, QStringLiteral("12,50")), buy(1, QStringLiteral("12.50")),
                         buy(1, QStringLiteral("1.234,5")), buy(1, QStringLiteral("0.12345"))};
        ASSERT_TRUE(read(kv::test::edaMessage({lot}))) << s(locale.name());
        const auto& k = reader.state().EDAs[0].Kopers;
        EXPECT_EQ(k[0].Prijs, 125000);
        EXPECT_EQ(k[1].Prijs, 125000);
        // 1.234,5 reads as 1234.5, which is stored as 12345000.
        EXPECT_EQ(k[2].Prijs, 12345000);
        // 0.12345 × 10000 = 1234.5, which is stored as 1235.
        EXPECT_EQ(k[3].Prijs, 1235); // rounded to 1/10000
        EXPECT_DOUBLE_EQ(reader.state().EDAs[0].GemVeilingPrijs, 1.5);
    }
}

TEST_F(EdaReaderTest, unitsAndCorrectionsThatVary)
{
    EdaLot lot;
    // The purchases differ in quantity unit (1 and 2), price unit (1 and 3) and correction code (1
    // and 2).
    lot.purchases = {buy(10, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("A"),
                         QStringLiteral("1"), QStringLiteral("prijs")),
                     buy(10, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), 2, QStringLiteral("B"),
                         QStringLiteral("2"), QStringLiteral("aantal"))};
    // Differing correction codes raise an Ok/Abort box, and Ok lets the read go on.
    dialogs.expect(Button::Ok | Button::Abort, Button::Ok, QStringLiteral("Correctie code niet consistent"));
    ASSERT_TRUE(read(kv::test::edaMessage({lot})));
    const TEDA& eda = reader.state().EDAs[0];
    // When purchases disagree, the lot units become "var" and the correction code "?" with text
    // "varieert".
    EXPECT_EQ(s(eda.AantalEenheid), "var");
    EXPECT_EQ(s(eda.PrijsEenheid), "var");
    EXPECT_EQ(s(eda.CorrectieCode), "?");
    EXPECT_EQ(s(eda.CorrectieText), "varieert");
    // Each purchase carries the lot's first units.
    EXPECT_EQ(s(eda.Kopers[1].AantalEenheid), "1");
    EXPECT_EQ(s(eda.Kopers[1].PrijsEenheid), "1");

    // Abort at the box ends the read.
    dialogs.expect(Button::Ok | Button::Abort, Button::Abort, QStringLiteral("Correctie code niet consistent"));
    EXPECT_FALSE(read(kv::test::edaMessage({lot})));

    // A quantity that is no number: OK goes on with 0.
    EdaLot badQty;
    QStringList lines = kv::test::edaMessage({badQty});
    lines.replaceInStrings(QStringLiteral("QTY+66:10:1"), QStringLiteral("QTY+66:1x:1"));
    // Quantity 1x raises a box, and Ok continues with quantity 0, so both the total and the
    // average are 0.
    dialogs.expect(Button::Ok | Button::Abort, Button::Ok, QStringLiteral("Exception encoding TempQty 1x"));
    ASSERT_TRUE(read(lines));
    EXPECT_EQ(reader.state().EDAs[0].TotAantal, 0);
    EXPECT_EQ(reader.state().EDAs[0].GemPrijs, 0);
}

TEST_F(EdaReaderTest, messageWithoutLotsAndNoProgressGuard)
{
    QStringList none = kv::test::edaHeader();
    none << QStringLiteral("UNT+5+1'") << QStringLiteral("UNZ+1+1'");
    // Header and trailer without any PGI read successfully with no lots.
    EXPECT_TRUE(read(none));
    EXPECT_TRUE(reader.state().EDAs.isEmpty());

    // A segment the purchase loop does not know stops it from moving on.
    EdaLot stuck;
    stuck.extra = {QStringLiteral("MOA+128:5'")};
    // MOA after the purchases is not handled by the purchase loop, so the read fails with one
    // error naming the lot.
    EXPECT_FALSE(read(kv::test::edaMessage({stuck})));
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(s(errors[0]), "Fout in EDA bericht van AVB 000123 van FH Aalsmeer,\r\nLezen gestopt");
}

TEST_F(EdaReaderTest, followCartContinuesTheLotAndStopEndsPurchases)
{
    EdaLot main;
    EdaLot cart;
    cart.avbnr = QStringLiteral("555");
    cart.partij = QStringLiteral("A");
    cart.purchases = {buy(5)};
    QStringList asked;
    // Asked for the next lot with the current lot and the padded next note; returning true merges
    // that lot into the current one.
    reader.setFollowCartCheck([&](const TEDA& current, const QString& nr, int, const QString&) {
        asked << nr;
        return current.AVBnr == u"000123" && nr == u"000555";
    });
    ASSERT_TRUE(read(kv::test::edaMessage({main, cart})));
    ASSERT_EQ(reader.state().EDAs.size(), 1);
    // 10 from the main lot's default purchase plus 5 from the cart gives 15.
    EXPECT_EQ(reader.state().EDAs[0].TotAantal, 15);
    EXPECT_EQ(reader.state().EDAs[0].Kopers.size(), 2);
    EXPECT_EQ(asked, QStringList{QStringLiteral("000555")});

    // Stop ends the reading after the purchase at hand: a settlement cut short is not a read one.
    std::atomic<bool> stop{true};
    // An empty callback removes the follow-cart check.
    reader.setFollowCartCheck({});
    // The flag is set before reading starts, yet the first purchase is still read.
    reader.setStopFlag(&stop);
    EdaLot two;
    two.purchases = {buy(10), buy(10)};
    EdaLot other;
    other.avbnr = QStringLiteral("200");
    QStringList lines = kv::test::edaMessage({two, other});
    // ReadSettlement is called directly and returns false when stopped.
    EXPECT_FALSE(reader.ReadSettlement(lines));
    ASSERT_EQ(reader.state().EDAs.size(), 1);
    // Only the first of the two purchases is kept, and the second lot is not read.
    EXPECT_EQ(reader.state().EDAs[0].Kopers.size(), 1);
}

TEST(EdaUnitText, codes)
{
    // A null code gives "onbekend", an unknown code gives it in parentheses, and "2x" gives Bos,
    // the name used for unit 2 in the report legend.
    EXPECT_EQ(s(EDAUnitText(QString())), "onbekend");
    EXPECT_EQ(s(EDAUnitText(QStringLiteral("u"))), "(onbekend)");
    EXPECT_EQ(s(EDAUnitText(QStringLiteral("2x"))), "Bos");
}
