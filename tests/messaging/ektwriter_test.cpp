/*
 * Tests the EDIFACT writing helpers. They check the LevelA conversion of free text, the stepping
 * of control references within a run, and AddEKTmessage, which appends one CLOCKT interchange to a
 * list of segment lines for a note and its lots. auctionNote, lot and context build fixed inputs.
 * context carries a fixed timestamp and a pointer to the run's last control reference, so
 * consecutive calls share that reference. Failure cases are read from the message of the EEABError
 * thrown.
 */
#include "messaging/edifactsegments.h"
#include "messaging/edifactwriter.h"
#include "messaging/ektwriter.h"

#include <gtest/gtest.h>

using namespace kv::messaging;

namespace {

TEST(LevelA, ValuesGoOutInLevelAWithReleasedSeparators)
{
    // Each case pairs input text with its LevelA form. Text is uppercased and accents are dropped.
    // Separators are released with '?', line breaks become spaces, and signs outside level A
    // become spaces.
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("Rosa 'Avalanche'"), QStringLiteral("ROSA ?'AVALANCHE?'")},
        {QStringLiteral("a+b:c?d"), QStringLiteral("A?+B?:C??D")},
        {QStringLiteral("Crème brûlée ß"), QStringLiteral("CREME BRULEE SS")},
        {QStringLiteral("5 € / stuk"), QStringLiteral("5 EUR / STUK")},
        {QStringLiteral("regel 1\r\nregel 2\nregel 3"), QStringLiteral("REGEL 1 REGEL 2 REGEL 3")},
        // Level A's own signs stay; "_", "#" and "@" are not in it.
        {QStringLiteral("a_b#c@d;e\"f%g"), QStringLiteral("A B C D;E\"F%G")},
        {QStringLiteral("A&B 50% *!<>"), QStringLiteral("A&B 50% *!<>")},
        {QStringLiteral("Øresund æble Œuvre Łódź"), QStringLiteral("ORESUND AEBLE OEUVRE LODZ")},
        {QStringLiteral("\u2018x\u2019 \u201cy\u201d \u2013"), QStringLiteral("?'X?' \"Y\" -")},
        {QStringLiteral("(10-12) .,="), QStringLiteral("(10-12) .,=")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        const QString written = LevelA(c.in);
        EXPECT_EQ(written, c.out);
        // Read back by the segment helpers, a value is the stored one in level A.
        QString plain;
        // Undoes the release marks: on a '?' the index is stepped past it and the next character
        // is taken, so "?'" reads as "'".
        for (qsizetype i = 0; i < written.size(); ++i)
            plain += written.at(written.at(i) == QLatin1Char('?') ? ++i : i);
        // Wrapping the value as element 1 of an FTX segment shows that the segment reader gets
        // back the unreleased value.
        EXPECT_EQ(GetSegmentElement(QStringLiteral("FTX+") + written + QLatin1Char('\''), 1), plain);
    }
    // "it's a+b" is written as "IT?'S A?+B", which is 10 characters. The data length counts only
    // the 8 characters of the value, not the release marks.
    EXPECT_EQ(LevelADataLength(LevelA(QStringLiteral("it's a+b"))), 8);
}

TEST(LevelA, PlainTextGoesOutAsItDoesBesideOtherLetters)
{
    // Text of ASCII alone takes a short way; beside an accented letter it takes the full one.
    for (char16_t c = 1; c < 0x80; ++c) {
        // Each ASCII code is tried alone, between text and a CRLF, and before a line break.
        for (const QString& text : {QString(QChar(c)), QStringLiteral("a") + QChar(c) + QStringLiteral("\r\n"),
                                    QString(QChar(c)) + QStringLiteral("\nz")}) {
            SCOPED_TRACE(int(c));
            // Appending é makes the text take the full conversion. Its result must equal the
            // ASCII-only result plus the "E" that é becomes.
            EXPECT_EQ(LevelA(text) + QStringLiteral("E"), LevelA(text + QStringLiteral("\u00e9")));
        }
    }
    // A lone CR and a CRLF pair each become one space: "\r", "\r\n", "x", "\r" gives "  X ".
    EXPECT_EQ(LevelA(QStringLiteral("\r\r\nx\r")), QStringLiteral("  X "));
}

TEST(ControlReference, StepsPastTheLastOneOfTheRun)
{
    const QDateTime now(QDate(2026, 5, 4), QTime(10, 0, 0));
    QString last;
    // The reference is the time as yyyyMMddhhmmss, and it is stored in last. A second call in the
    // same second steps to one past last. Five seconds on, the clock value is already later and is
    // used as it is.
    EXPECT_EQ(NextControlReference(now, last), QStringLiteral("20260504100000"));
    EXPECT_EQ(NextControlReference(now, last), QStringLiteral("20260504100001"));
    EXPECT_EQ(last, QStringLiteral("20260504100001"));
    EXPECT_EQ(NextControlReference(now.addSecs(5), last), QStringLiteral("20260504100005"));
    // A run of many messages in one second steps on from the last one.
    last = QStringLiteral("20260504100500");
    EXPECT_EQ(NextControlReference(now, last), QStringLiteral("20260504100501"));
    // A 13-digit last gives the 14-digit value shown, which is later than the clock.
    last = QStringLiteral("2026050410050");
    EXPECT_EQ(NextControlReference(now, last), QStringLiteral("20260504100500"));
}

EktNote auctionNote()
{
    EktNote n;
    n.aanvoerdernr = QStringLiteral("123456");
    n.veilingnr = 3;
    n.abvolgnr = QStringLiteral("AB1234");
    n.status = QStringLiteral(" 1        ");
    n.sellDate = QDate(2026, 5, 4);
    n.deliveryDateTime = QDateTime(QDate(2026, 5, 4), QTime(6, 30, 15));
    n.eanBuyer = QStringLiteral("8712345678901");
    n.ladingdrager = 0;
    n.koperNrFH = QStringLiteral("4321");
    n.companyGln = QStringLiteral("8719876543210");
    return n;
}

EktLot lot(int partijnr)
{
    EktLot l;
    l.partijnr = partijnr;
    l.productCode = QStringLiteral("1234");
    l.aantalPerFust = QStringLiteral("10");
    l.fustCount = QStringLiteral("30");
    l.fustcode = 575;
    l.bbPrijs = 0.25;
    return l;
}

// The timestamp, the string written into UNB, and the run's last reference, shared through the
// pointer.
EktContext context(QString* last)
{
    return {QDateTime(QDate(2026, 5, 4), QTime(10, 0, 0)), QStringLiteral("OVK1.2.3"), last};
}

TEST(EktWriter, WritesOneCLOCKTInterchangeWithCountsAndReferences)
{
    QString last;
    EktLot first = lot(1);
    first.beeldIrns = QStringLiteral("1234567890123\r\n\r\n12345678901234567890\n");
    first.opm = QStringLiteral("Let's go:\r\nmorgen");
    first.piaCC = QStringLiteral(" 12 ");
    first.piaUA = QStringLiteral("ua");
    first.sk[0] = QStringLiteral("S20");
    first.skValue[0] = QStringLiteral("5");
    first.keurcode1 = QStringLiteral("7");
    EktLot second = lot(2);
    second.bbKoperOrdNr = QStringLiteral("ord+1");
    second.aanbodRegelId = QStringLiteral(" 99 ");
    QStringList lines;
    AddEKTmessage(auctionNote(), {first, second}, context(&last), lines);

    ASSERT_GE(lines.size(), 10);
    // The UNB control reference is the first one of the run, and UNZ repeats it at the end.
    EXPECT_EQ(lines.first(), QStringLiteral("UNB+UNOA:2+8719876543210:14+8712345678901:ZZ+260504:1000+20260504100000++OVK1.2.3++++0'"));
    const QStringList head = lines.mid(1, 7);
    // The seven segments after UNB; the UNH reference is the note's abvolgnr.
    EXPECT_EQ(head, (QStringList{QStringLiteral("UNH+AB1234+CLOCKT:003:007:EF'"), QStringLiteral("BGM+231'"),
                                 QStringLiteral("DTM+97:20260504:102'"), QStringLiteral("NAD+BY+4321'"),
                                 QStringLiteral("NAD+FLA+10'"), QStringLiteral("NAD+SE+8713783439043:160:9'"),
                                 QStringLiteral("LIN+++1234:VBN'")}));
    // Empty lines in beeldIrns are skipped, and the two entries are numbered 1 and 2. The 13-digit
    // entry is prefixed with the company GLN, while the 20-digit entry stays as it is.
    EXPECT_TRUE(lines.contains(QStringLiteral("RFF+IRN:87198765432101234567890123::1'")));
    EXPECT_TRUE(lines.contains(QStringLiteral("RFF+IRN:12345678901234567890::2'")));
    // The remark goes through LevelA: the quote and the colon are released, and CRLF becomes a
    // space.
    EXPECT_TRUE(lines.contains(QStringLiteral("FTX+ACB+++LET?'S GO?: MORGEN'")));
    // PIA values are trimmed and uppercased.
    EXPECT_TRUE(lines.contains(QStringLiteral("PIA+5+12:CC:57:9+UA:UA:57:9'")));
    // Both the sorting value and keurcode1 are padded to three digits.
    EXPECT_TRUE(lines.contains(QStringLiteral("IMD++S20+005'")));
    EXPECT_TRUE(lines.contains(QStringLiteral("IMD++K01+007'")));
    // The order number is released and uppercased, and the offer line id is trimmed.
    EXPECT_TRUE(lines.contains(QStringLiteral("RFF+ON:ORD?+1'")));
    EXPECT_TRUE(lines.contains(QStringLiteral("RFF+AAG:99'")));
    EXPECT_TRUE(lines.contains(QStringLiteral("RFF+AGJ:AB1234B'")));
    EXPECT_TRUE(lines.contains(QStringLiteral("RFF+ACE:AB1234:B'")));
    // These three segments appear once for each of the two lots.
    EXPECT_EQ(lines.count(QStringLiteral("EQD+BX++1'")), 2);
    EXPECT_EQ(lines.count(QStringLiteral("PRI+INV:0.250'")), 2);
    EXPECT_EQ(lines.count(QStringLiteral("DTM+9:063015:402'")), 2);
    // The UNT count covers every line except UNB and UNZ, so it is lines.size() - 2.
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("UNT+%1+AB1234'").arg(lines.size() - 2));
    EXPECT_EQ(lines.last(), QStringLiteral("UNZ+1+20260504100000'"));
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QLatin1Char('\''))) << line.toStdString();
}

TEST(EktWriter, PartiesByAuctionAndBuyerCodes)
{
    const struct
    {
        int veilingnr;
        int nadFla;
        QString locatie;
        QStringList expected;
    } cases[] = {
        {1, 0, QString(), {QStringLiteral("NAD+FLA+1'"), QStringLiteral("NAD+SE+8713783439043:160:9'")}},
        {3, 7, QString(), {QStringLiteral("NAD+FLA+7'"), QStringLiteral("NAD+SE+8713783439043:160:9'")}},
        {0, 0, QStringLiteral(" NL "), {QStringLiteral("NAD+DP+NL:160:9'"), QStringLiteral("NAD+FLA+99'"),
                                         QStringLiteral("NAD+SE+8719876543210:160:9'")}},
        {4, 0, QString(), {QStringLiteral("NAD+BY+77'"), QStringLiteral("NAD+FLA+10'")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.veilingnr);
        EktNote note = auctionNote();
        note.veilingnr = c.veilingnr;
        note.ektNadFla = c.nadFla;
        note.locatie = c.locatie;
        note.koperNrPlantion = QStringLiteral("77");
        QString last;
        QStringList lines;
        AddEKTmessage(note, {lot(1)}, context(&last), lines);
        for (const QString& e : c.expected)
            EXPECT_TRUE(lines.contains(e)) << e.toStdString();
        // The FAN reference is 0 only for veilingnr 0 and 3 in every other case.
        EXPECT_TRUE(lines.contains(c.veilingnr == 0 ? QStringLiteral("RFF+FAN:0'") : QStringLiteral("RFF+FAN:3'")));
    }
}

TEST(EktWriter, FailuresCarryTheErrorEdi3LinesAndKeepTheControlReferenceOfTheRun)
{
    // Returns the message of the thrown EEABError, or an empty string when nothing is thrown.
    const auto failure = [](EktNote note, QList<EktLot> lots, QString* last) {
        QStringList lines;
        try {
            AddEKTmessage(note, lots, context(last), lines);
        } catch (const EEABError& e) {
            return e.message();
        }
        return QString();
    };
    QString last = QStringLiteral("20260504100000");
    EktNote shortGln = auctionNote();
    shortGln.companyGln = QStringLiteral("871987654321");
    // A 12-digit GLN fails before any control reference is drawn, so last is unchanged. The
    // message is followed by the "Error EDI 3" block with the note's details.
    const QString glnText = failure(shortGln, {lot(1)}, &last);
    EXPECT_TRUE(glnText.startsWith(QStringLiteral("Bedrijfs EAN moet uit 13 cijfers bestaan.")));
    EXPECT_TRUE(glnText.contains(QStringLiteral("\r\nError EDI 3\r\nEAB bericht opstellen mislukt\r\nAanvoerbrief "
                                                "volgnummer: AB1234\r\nAanvoerdersnummer: 123456\r\nVeiling: ")));
    EXPECT_EQ(last, QStringLiteral("20260504100000"));

    EktLot noProduct = lot(2);
    // A code of only spaces counts as not filled in. The reference for this message is drawn
    // before lot 2 is checked, which is why last moves to the next second.
    noProduct.productCode = QStringLiteral("  ");
    EXPECT_TRUE(failure(auctionNote(), {lot(1), noProduct}, &last)
                    .startsWith(QStringLiteral("Productcode niet ingevuld in nota AB1234 partij 2.\r\nProductcode moet "
                                               "zijn ingevuld voor EKT\r\nError EDI 3\r\n")));
    EXPECT_EQ(last, QStringLiteral("20260504100001"));
    // An empty lot list is rejected with its own message.
    EXPECT_TRUE(failure(auctionNote(), {}, &last).startsWith(QStringLiteral("Onverwachte fout: geen partijen")));

    EktLot noCode = lot(1);
    // A value in the fourth sorting slot with no code beside it raises the error shown.
    noCode.skValue[3] = QStringLiteral("2");
    EXPECT_TRUE(failure(auctionNote(), {noCode}, &last).startsWith(QStringLiteral("Sorteerkenmerk code nr. 1 (=) ongeldig")));
}

} // namespace
