/*
 * Tests of the FLOWAV EDIFACT writer. Each test builds a FlowavNote with note() and lots with
 * lot(), then runs them through write(), which calls MakeUNB, AddEDImessage and MakeUNZ in that
 * order on one shared FlowavInterchange. The tests compare the produced segment lines, or the
 * subset that tagged() picks out by prefix. failure() runs AddEDImessage alone and returns the
 * EEABError text, so error cases check how that message starts. The last test checks that a
 * failing note leaves the lines and the interchange as they were before the call.
 */
#include "messaging/edifactsegments.h"
#include "messaging/edifactwriter.h"
#include "messaging/flowavwriter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kv::messaging;

namespace {

// A fixed moment keeps the expected headers constant: it shows up as "260504:1000" and
// "20260504100000" in the UNB, and as the reference in the UNZ.
const QDateTime kNow(QDate(2026, 5, 4), QTime(10, 0, 0));

// Auction 3 gets a letter-prefixed note number and two follow-on carts, separated by CRLF; the
// cart test expects these as UNH references AB1234, AB1235 and AB1236. Any other auction gets
// "123456" and no follow-on carts.
FlowavNote note(int veilingnr, int abtype = 0)
{
    FlowavNote n;
    n.aanvoerdernr = QStringLiteral("1234");
    n.veilingnr = veilingnr;
    n.abtype = abtype;
    n.abvolgnr = veilingnr == 3 ? QStringLiteral("AB1234") : QStringLiteral("123456");
    n.volgwagens = veilingnr == 3 ? QStringLiteral("AB1235\r\nAB1236") : QString();
    // Fixed-width status; the function-code test changes its third character to '2' to get
    // "BGM+104++5'".
    n.status = QStringLiteral(" 1        ");
    n.sellDate = QDate(2026, 5, 4);
    n.deliveryDateTime = QDateTime(QDate(2026, 5, 4), QTime(6, 30));
    n.nwagens = 1;
    // Picture numbers of 13 digits are prefixed with this GLN, as the RFF+IRN expectation shows.
    n.companyGln = QStringLiteral("8719876543210");
    return n;
}

FlowavLot lot()
{
    FlowavLot l;
    l.aantalPerFust = QStringLiteral("10");
    l.productCode = QStringLiteral("1234");
    l.fustcode = 575;
    l.fustCount = 30;
    return l;
}

struct Written
{
    QStringList lines;
    FlowavInterchange interchange;
};

// The UNB's last-reference output is discarded. Because the interchange is shared, the count in
// UNZ reflects every message that AddEDImessage added.
Written write(const FlowavNote& n, const QList<FlowavLot>& lots, int version = 212)
{
    Written w;
    QString last;
    w.lines << MakeUNB(n, version, kNow, QStringLiteral("OVK1.2.3"), last, w.interchange);
    AddEDImessage(n, lots, w.interchange, w.lines);
    w.lines << MakeUNZ(w.interchange);
    return w;
}

// Keeps the matching lines in their original order, so the tests compare both the order and the
// count of segments.
QStringList tagged(const QStringList& lines, const QString& prefix)
{
    QStringList found;
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

// When the caller passes x, no UNB is written and the caller's lines and interchange are used.
// This lets a test continue an interchange that already holds a message. Returns an empty string
// if nothing is thrown.
QString failure(const FlowavNote& n, const QList<FlowavLot>& lots, QStringList* lines = nullptr,
                FlowavInterchange* x = nullptr)
{
    QStringList own;
    FlowavInterchange ownX;
    QString last;
    QStringList& out = lines ? *lines : own;
    FlowavInterchange& ix = x ? *x : ownX;
    if (!x)
        out << MakeUNB(n, 212, kNow, QStringLiteral("OVK"), last, ix);
    try {
        AddEDImessage(n, lots, ix, out);
    } catch (const EEABError& e) {
        return e.message();
    }
    return {};
}

TEST(FlowavWriter, HeaderVersionsAndRecipients)
{
    const struct
    {
        int veilingnr;
        int abtype;
        int vest;
        int version;
        QString unb;
        QString unh;
    } cases[] = {
        {1, 0, 0, 27, QStringLiteral("UNB+UNOA:2+1234:ZZ+01:ZZ+260504:1000+20260504100000++OVK1.2.3++1++0'"),
         QStringLiteral("UNH+123456+FLOWAV:002:007:EF'")},
        {3, 0, 0, 28, QStringLiteral("UNB+UNOA:2+1234:ZZ+03:ZZ+260504:1000+20260504100000++OVK1.2.3++1++0'"),
         QStringLiteral("UNH+AB1234+FLOWAV:002:008:EF'")},
        {3, 2, 7, 212, QStringLiteral("UNB+UNOA:2+1234:ZZ+10:ZZ+260504:1000+20260504100000++OVK1.2.3++1++0'"),
         QStringLiteral("UNH+AB1234+FLOWAV:002:012:EF'")},
        {4, 0, 0, 212, QStringLiteral("UNB+UNOA:2+1234:ZZ+06:ZZ+260504:1000+20260504100000++OVK1.2.3++1++0'"),
         QStringLiteral("UNH+123456+FLOWAV:002:012:EF'")},
    };
    // UNT is the second-last line, and its count equals its index. For example, with 10 lines
    // (UNB, eight message segments from UNH to UNT, UNZ), UNT sits at index 8 and reads "UNT+8+…".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        FlowavNote n = note(c.veilingnr, c.abtype);
        n.veilvestnr = c.vest;
        const Written w = write(n, {lot()}, c.version);
        EXPECT_EQ(w.lines.first(), c.unb);
        EXPECT_EQ(w.lines.at(1), c.unh);
        EXPECT_EQ(w.lines.last(), QStringLiteral("UNZ+1+20260504100000'"));
        const qsizetype unt = w.lines.size() - 2;
        EXPECT_EQ(w.lines.at(unt), QStringLiteral("UNT+%1+%2'").arg(unt).arg(n.abvolgnr));
    }
    FlowavInterchange x;
    QString last;
    // Version 29 is refused with EEABError, and the last reference stays empty.
    EXPECT_THROW(MakeUNB(note(1), 29, kNow, QString(), last, x), EEABError);
    EXPECT_TRUE(last.isEmpty());
    // Auction 2 is expected to throw std::runtime_error from MakeUNB itself.
    EXPECT_THROW(MakeUNB(note(2), 212, kNow, QString(), last, x), std::runtime_error);
}

TEST(FlowavWriter, QualityGroupAndFunctionCodeByVersionAndAuction)
{
    FlowavNote fha = note(1);
    fha.qcode = QStringLiteral("A1");
    // Version 28 carries the quality code in FTX+KWA. Version 212 carries it in IMD++S98 instead,
    // and only 212 accepts a three-character code.
    EXPECT_EQ(tagged(write(fha, {lot()}, 28).lines, QStringLiteral("FTX+KWA")), QStringList{QStringLiteral("FTX+KWA++A1'")});
    Written v212 = write(fha, {lot()}, 212);
    EXPECT_TRUE(tagged(v212.lines, QStringLiteral("FTX+KWA")).isEmpty());
    EXPECT_TRUE(v212.lines.contains(QStringLiteral("IMD++S98+A1'")));
    fha.qcode = QStringLiteral("A12");
    EXPECT_NO_THROW(write(fha, {lot()}, 212));
    EXPECT_THROW(write(fha, {lot()}, 28), EEABError);

    // Auction 4 expects a space before the BGM terminator, and auction 3 expects none.
    EXPECT_TRUE(write(note(4), {lot()}).lines.contains(QStringLiteral("BGM+102++9 '")));
    EXPECT_TRUE(write(note(3), {lot()}).lines.contains(QStringLiteral("BGM+102++9'")));
    FlowavNote vervang = note(1, 3);
    vervang.status = QStringLiteral(" 1 2      ");
    EXPECT_TRUE(write(vervang, {lot()}).lines.contains(QStringLiteral("BGM+104++5'")));
    FlowavNote badType = note(1, 5);
    // Abtype 5 gives no message type; the error text starts with the reason, followed by "Error
    // EDI 3".
    EXPECT_TRUE(failure(badType, {lot()}).startsWith(QStringLiteral("Geen bericht type gespecificeerd.\r\nError EDI 3")));
}

TEST(FlowavWriter, LotLimits)
{
    const struct
    {
        int veilingnr;
        int max;
    } cases[] = {{1, 999}, {3, 999}, {4, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.veilingnr);
        const QList<FlowavLot> full(c.max, lot());
        const Written w = write(note(c.veilingnr), full);
        EXPECT_EQ(tagged(w.lines, QStringLiteral("GDS+")).size(), c.max);
        EXPECT_EQ(w.interchange.messageCount, 1);
        const QList<FlowavLot> over(c.max + 1, lot());
        EXPECT_TRUE(failure(note(c.veilingnr), over).startsWith(QStringLiteral("Meer dan %1 partijen in EAB.").arg(c.max)));
    }
}

TEST(FlowavWriter, CartRulesOfFloraHolland)
{
    // One lot on three carts: a message per cart, each with its own cart number.
    FlowavNote cartNote = note(3);
    cartNote.nwagens = 3;
    cartNote.fustenPerKar = 10;
    // One lot on three carts gives three messages, so UNZ counts 3.
    const Written perCart = write(cartNote, {lot()});
    EXPECT_EQ(perCart.interchange.messageCount, 3);
    EXPECT_EQ(tagged(perCart.lines, QStringLiteral("UNH+")),
              (QStringList{QStringLiteral("UNH+AB1234+FLOWAV:002:012:EF'"), QStringLiteral("UNH+AB1235+FLOWAV:002:012:EF'"),
                           QStringLiteral("UNH+AB1236+FLOWAV:002:012:EF'")}));
    EXPECT_EQ(tagged(perCart.lines, QStringLiteral("PTY+")),
              (QStringList{QStringLiteral("PTY+AB1234+A'"), QStringLiteral("PTY+AB1235+A'"), QStringLiteral("PTY+AB1236+A'")}));
    EXPECT_EQ(tagged(perCart.lines, QStringLiteral("EQD+")),
              (QStringList{QStringLiteral("EQD+BX+AB1234+1'"), QStringLiteral("EQD+BX+AB1235+1'"),
                           QStringLiteral("EQD+BX+AB1236+1'")}));
    EXPECT_EQ(perCart.lines.last(), QStringLiteral("UNZ+3+20260504100000'"));

    // Several lots on several carts: one message with every lot.
    FlowavLot second = lot();
    second.productCode = QStringLiteral("5678");
    const Written several = write(cartNote, {lot(), second});
    EXPECT_EQ(several.interchange.messageCount, 1);
    EXPECT_EQ(tagged(several.lines, QStringLiteral("GDS+")),
              (QStringList{QStringLiteral("GDS+1234'"), QStringLiteral("GDS+5678'")}));

    // A buyer-bound BLO single note on three carts: one message, all carts under the note number.
    FlowavNote blo = note(3, 2);
    blo.nwagens = 3;
    blo.aanvoertype = 1;
    blo.singleAvb = true;
    blo.rfidWagenNrs = QStringLiteral("R1\r\nR2\r\nR3");
    // singleAvb keeps all three carts in one message as three EQD+BX segments.
    const Written single = write(blo, {lot()});
    EXPECT_EQ(single.interchange.messageCount, 1);
    EXPECT_EQ(tagged(single.lines, QStringLiteral("EQD+BX")).size(), 3);
    blo.noFustCharge = true;
    // With noFustCharge the EQD set becomes one BX with count 0 plus an EQD+999. Each of the three
    // RFID cart numbers still gives its own RFF+AAQ.
    const Written noCharge = write(blo, {lot()});
    EXPECT_EQ(tagged(noCharge.lines, QStringLiteral("EQD+")),
              (QStringList{QStringLiteral("EQD+BX+AB1234+0'"), QStringLiteral("EQD+999++1'")}));
    EXPECT_EQ(tagged(noCharge.lines, QStringLiteral("RFF+AAQ:")).size(), 3);

    // GP+ at location 5: one message, EQD without identification.
    FlowavNote gp = note(3);
    // Location 5 with gpcode "GP+ " writes one EQD per cart, each without an identification.
    gp.veilvestnr = 5;
    gp.gpcode = QStringLiteral("GP+ ");
    gp.nwagens = 2;
    const Written gpPlus = write(gp, {lot()});
    EXPECT_EQ(gpPlus.interchange.messageCount, 1);
    EXPECT_EQ(tagged(gpPlus.lines, QStringLiteral("EQD+")),
              (QStringList{QStringLiteral("EQD+BX++1'"), QStringLiteral("EQD+BX++1'")}));
}

TEST(FlowavWriter, CartNumbersOfFhAalsmeer)
{
    const struct
    {
        int abtype;
        QString karnrs;
        QString sgp;
    } cases[] = {
        {0, QString(), QStringLiteral("SGP+00123423456+30'")},
        {0, QStringLiteral("7"), QStringLiteral("SGP+00123400007+30'")},
        {3, QStringLiteral("7"), QStringLiteral("SGP+00123400008+30'")},
        {0, QStringLiteral("1234567"), QStringLiteral("SGP+00123423456+30'")},
    };
    // In the expected SGP values, a one-digit karnrs replaces the default tail. Abtype 3 raises
    // that tail by one (00007 becomes 00008), and a seven-digit karnrs falls back to the default.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.karnrs.toStdString());
        FlowavNote n = note(1, c.abtype);
        n.karnrs = c.karnrs;
        const Written w = write(n, {lot()});
        EXPECT_EQ(tagged(w.lines, QStringLiteral("SGP+")), QStringList{c.sgp});
    }
}

TEST(FlowavWriter, RemarksPicturesAndDeliveryPlace)
{
    // "it's " plus 65 characters makes exactly 70. The expectations show the text upper-cased, the
    // apostrophe escaped as "?'", a 71st character moved to a second component after ':', and CRLF
    // turned into a space.
    const QString seventy = QStringLiteral("it's ") + QString(65, QLatin1Char('x'));
    const struct
    {
        QString remark;
        QString ftx;
    } remarks[] = {
        {seventy, QStringLiteral("FTX+ACB+++IT?'S ") + QString(65, QLatin1Char('X')) + QLatin1Char('\'')},
        {seventy + QLatin1Char('y'), QStringLiteral("FTX+ACB+++IT?'S ") + QString(65, QLatin1Char('X')) + QStringLiteral(":Y'")},
        {QStringLiteral("a\r\nb's"), QStringLiteral("FTX+ACB+++A B?'S'")},
    };
    for (const auto& r : remarks) {
        FlowavLot l = lot();
        l.opm = r.remark;
        const QStringList ftx = tagged(write(note(1), {l}).lines, QStringLiteral("FTX+ACB"));
        ASSERT_EQ(ftx.size(), 1);
        EXPECT_EQ(ftx.first(), r.ftx);
        // Read back, the first component holds at most 70 characters, the release characters not counted.
        EXPECT_LE(GetSegmentElement(ftx.first(), 4, 0).size(), 70);
    }

    FlowavLot pictured = lot();
    // Empty lines and the trailing CRLF give no segment. The 13-digit number gains the 13-digit
    // GLN (26 digits), the 14-digit one is kept as is, and they are numbered 1 and 2.
    pictured.beeldIrns = QStringLiteral("1234567890123\r\n\r\n12345678901234\r\n");
    EXPECT_EQ(tagged(write(note(3), {pictured}).lines, QStringLiteral("RFF+IRN")),
              (QStringList{QStringLiteral("RFF+IRN:87198765432101234567890123::1'"),
                           QStringLiteral("RFF+IRN:12345678901234::2'")}));
    FlowavNote noGln = note(3);
    noGln.companyGln.clear();
    // Without a GLN, the 13-digit number stays 13 digits and fails the 14–26 digit rule.
    EXPECT_TRUE(failure(noGln, {pictured}).startsWith(QStringLiteral("Beeld IRN nr. moet uit 14 tot 26 cijfers bestaan")));

    FlowavNote bb = note(3, 2);
    // The expected NAD shows the location trimmed and followed by ":160:9". The next case shows
    // the place upper-cased with "ö" written as "O".
    bb.locatie = QStringLiteral(" 8712345678901 ");
    bb.locLandcode = QStringLiteral("DE");
    EXPECT_EQ(tagged(write(bb, {lot()}).lines, QStringLiteral("NAD+DP")),
              QStringList{QStringLiteral("NAD+DP+8712345678901:160:9+++++++DE'")});
    bb.locPlaats = QStringLiteral("Köln");
    EXPECT_EQ(tagged(write(bb, {lot()}).lines, QStringLiteral("NAD+DP")),
              QStringList{QStringLiteral("NAD+DP+8712345678901:160:9++++KOLN+++DE'")});
}

TEST(FlowavWriter, AFailedNoteLeavesTheInterchangeAsItWas)
{
    QStringList lines;
    FlowavInterchange x;
    QString last;
    lines << MakeUNB(note(1), 212, kNow, QStringLiteral("OVK"), last, x);
    AddEDImessage(note(1), {lot()}, x, lines);
    const QStringList before = lines;
    FlowavLot broken = lot();
    // Clearing the code while keeping a value makes the second lot fail after the first lot has
    // already been processed.
    broken.sk[2].clear();
    broken.skValue[2] = QStringLiteral("4");
    const QString text = failure(note(1), {lot(), broken}, &lines, &x);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Sorteerkenmerk code nr. 1 (=) ongeldig\r\nError EDI 3\r\n")));
    // The partial output of the failed note is not left behind: the lines and the message count
    // still match the single earlier message.
    EXPECT_EQ(lines, before);
    EXPECT_EQ(x.messageCount, 1);

    FlowavLot noQuantity = lot();
    noQuantity.aantalPerFust = QStringLiteral(" ");
    // A blank quantity per package names the note number and the lot number in the error.
    EXPECT_TRUE(failure(note(1), {noQuantity}).startsWith(QStringLiteral("Onverwachte fout: aantal per fust leeg in 123456 partij 1")));
    EXPECT_TRUE(failure(note(1), {}).startsWith(QStringLiteral("Onverwachte fout: geen partijen in aanvoerbrief")));
}

} // namespace
