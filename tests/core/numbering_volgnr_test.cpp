#include "core/notes/numbering.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using namespace kv::core;

namespace {

struct StepCase
{
    int veilingnr;
    const char* nr;
    int count;
    const char* expected;
};

TEST(Numbering, IncAVBvolgnr)
{
    const StepCase cases[] = {
        // FH Aalsmeer: five digits
        {1, "12345", 1, "12346"},
        {1, "99999", 1, "00000"},
        {1, "123", 1, "00124"},
        {1, " 123 ", 2, "00125"},
        {1, "", 1, "00001"},
        {1, "1234567", 1, "34568"},           // only the right-most five count
        {1, "12345", 0, "12345"},
        {1, "00098", 3, "00101"},
        // prefixes carry when the digit run overflows
        {0, "A00099", 1, "A00100"},
        {0, "A99999", 1, "B00000"},
        {0, "AZ9999", 1, "BA0000"},
        {0, "ZZ9999", 1, "ZA0000"},
        {0, "Z99999", 1, "Z00000"},
        {0, "az9999", 1, "BA0000"},
        {0, "", 1, "000001"},
        {4, "", 1, "000001"},
        {4, "A12B99", 3, "A12C02"},           // the last digit run steps and carries into the prefix
        // suffixes stay
        {4, "12A", 1, "00013A"},
        {4, "1234ab", 2, "1236AB"},
        {4, "99999A", 1, "00000A"},
        // no digit from the second character on: nothing to step
        {4, "ABCDEF", 1, "ABCDEF"},
        {0, "NOTA", 5, "05NOTA"},             // padding gives it digits
        {4, "5ABCDE", 1, "6ABCDE"},
        {4, "9ABCDE", 1, "0ABCDE"},
        {2, "000010", -20, "000010"},         // a step below zero keeps the number
        // FloraHolland: mask stepping
        {3, "AB1239", 1, "AB123A"},
        {3, "AB123H", 1, "AB123J"},
        {3, "AB12ZZ", 1, "AB130A"},
        {3, "ab1239", 1, "AB123A"},
        {3, "AB1239", 2, "AB123B"},
        {3, "AB123Y", 2, "AB124A"},
        {3, "AB1239", 0, "AB1239"},
        {3, "AB123", 1, ""},
        {3, "AB12345", 1, ""},
        {3, "", 1, ""},
    };
    for (const StepCase& c : cases)
        EXPECT_EQ(IncAVBvolgnr(QLatin1String(c.nr), c.veilingnr, c.count), QLatin1String(c.expected))
            << "auction " << c.veilingnr << " \"" << c.nr << "\" + " << c.count;
}

TEST(Numbering, IncMaskedAVBnr)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"AAAAAL", "AB1239", "AB123A"},
        {"AAAAAL", "00000N", "00000P"},  // O skipped
        {"AAAAAL", "00000T", "00000V"},  // U skipped
        {"AAAAAL", "ZZZZZZ", "00000A"},  // carry out of the first position is lost
        {"AAAAAL", "A9999Z", "A999AA"},  // '9' outside a digit position becomes 'A' and stops
        {"000000", "000999", "001000"},
        {"000000", "999999", "000000"},
        {"", "", ""},
        {"AAA", "AB", ""},
    };
    for (const auto& [mask, nr, expected] : cases)
        EXPECT_EQ(IncMaskedAVBnr(QLatin1String(mask), QLatin1String(nr)), QLatin1String(expected)) << nr;
}

TEST(Numbering, FloraHollandSeriesStaysInItsAlphabet)
{
    QString nr = QStringLiteral("00000A");
    QSet<QString> seen{nr};
    for (int i = 0; i < 20000; ++i) {
        nr = IncAVBvolgnr(nr, 3, 1);
        ASSERT_EQ(nr.size(), 6);
        ASSERT_TRUE(nr.back().isLetter()) << qPrintable(nr);
        ASSERT_FALSE(nr.contains(u'I') || nr.contains(u'O') || nr.contains(u'U')) << qPrintable(nr);
        ASSERT_FALSE(seen.contains(nr)) << qPrintable(nr);
        seen.insert(nr);
    }
}

TEST(Numbering, WidthsAndForbiddenLetters)
{
    const int widths[] = {6, 5, 6, 6, 6};
    for (int v = 0; v <= 4; ++v)
        EXPECT_EQ(AVBnrWidth(v), widths[v]);
    EXPECT_EQ(ForbiddenAVBnrLetters(1).size(), 26);
    EXPECT_EQ(ForbiddenAVBnrLetters(3), QStringLiteral("IOU"));
    EXPECT_EQ(ForbiddenAVBnrLetters(4), QString());
}

TEST(Numbering, FollowCarts)
{
    EXPECT_EQ(LastNonEmptyLine(QStringLiteral("00101\r\n 00102 \r\n  \r\n")), QStringLiteral("00102"));
    EXPECT_EQ(LastNonEmptyLine(QStringLiteral(" \n\r\n")), QString());

    struct Case
    {
        int kar;
        const char* memo;
        const char* expected;
    };
    const Case cases[] = {
        {1, "00201", "00100"}, {0, "", "00100"},
        {2, "00201\r\n00305\n\n\n", "00201"}, {3, "00201\r\n00305\n\n\n", "00305"},
        {4, "00201\r\n00305\n\n\n", "00103"},  // past the memo: the number stepped by kar - 1
        {3, "00201", "00102"},
        {2, " 00777 ", "00777"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KarAVBvolgnr(c.kar, QLatin1String(c.memo), 1, QStringLiteral("00100")), QLatin1String(c.expected))
            << "cart " << c.kar;
    EXPECT_EQ(KarAVBvolgnr(2, QString(), 3, QStringLiteral("AB1239")), QStringLiteral("AB123A"));
}

TEST(Numbering, PhotoServiceReference)
{
    const QString memo = QStringLiteral("00101\r\n00102");
    struct Case
    {
        int partijnr;
        const char* expected;
    };
    const Case cases[] = {
        {1, "00123400100A4"}, {4, "00123400100D4"}, {5, "00123400101A4"}, {10, "00123400102B4"}, {13, "00123400103A4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FotodienstIRN(1, c.partijnr, memo, 1234, QStringLiteral("100"), QStringLiteral("12-03-2024")),
                  QLatin1String(c.expected)) << c.partijnr;
    EXPECT_EQ(FotodienstIRN(3, 1, memo, 1234, QStringLiteral("100"), QStringLiteral("12-03-2024")), QString());
}

// Notes of one list and auction, keyed by number.
class FakeContext : public NoteNumberContext
{
public:
    std::optional<LastNoteValues> last;
    QHash<QString, TakenNote> notes;
    QString global;
    bool a4 = false;
    QStringList series;      // the number series, first number first
    QSet<QString> issued;    // numbers documents took when they left
    int seriesCalls = 0;
    int lookups = 0;

    std::optional<LastNoteValues> lastNote() override { return last; }
    std::optional<TakenNote> findNote(const QString& nr) override
    {
        ++lookups;
        const auto it = notes.constFind(nr);
        return it == notes.cend() ? std::nullopt : std::optional<TakenNote>(*it);
    }
    bool issuedNumber(const QString& nr) override { return issued.contains(nr); }
    QString globalLastNumber() override { return global; }
    bool printA4FH() override { return a4; }
    bool fhSeriesNumber(bool consume, QString& nr) override
    {
        ++seriesCalls;
        if (series.isEmpty())
            return false;
        nr = consume ? series.takeFirst() : series.first();
        return true;
    }

    void addNote(const QString& nr, int printed = 1, int wagens = 1) { notes.insert(nr, {printed, wagens}); }
};

LastNoteValues lastNote(const char* nr, int printed = 1, int wagens = 1)
{
    LastNoteValues v;
    v.abvolgnr = QLatin1String(nr);
    v.avbsPrinted = printed;
    v.nwagens = wagens;
    return v;
}

TEST(NextNumber, FirstNoteOfAList)
{
    for (const auto& [veilingnr, expected] : {std::pair{1, "00001"}, {0, "000001"}, {4, "000001"}, {3, ""}}) {
        FakeContext context;
        EXPECT_EQ(NextAVBvolgnr(veilingnr, context), QLatin1String(expected)) << veilingnr;
    }
}

TEST(NextNumber, StepsFromTheLastNote)
{
    // Printed three times: three numbers used.
    FakeContext printed;
    printed.last = lastNote("00010", 3, 1);
    printed.addNote(QStringLiteral("00010"), 3);
    EXPECT_EQ(NextAVBvolgnr(1, printed), QStringLiteral("00013"));

    // Not printed, two carts: the cart count.
    FakeContext carts;
    carts.last = lastNote("00010", 0, 2);
    EXPECT_EQ(NextAVBvolgnr(1, carts), QStringLiteral("00012"));

    // Not printed with follow carts: after the last follow-cart number.
    FakeContext follow;
    follow.last = lastNote("00010", 0, 3);
    follow.last->volgwagens = QStringLiteral("00020\r\n00021\r\n\r\n");
    EXPECT_EQ(NextAVBvolgnr(1, follow), QStringLiteral("00022"));
    follow.last->avbsPrinted = 1;       // printed: the memo no longer counts
    EXPECT_EQ(NextAVBvolgnr(1, follow), QStringLiteral("00011"));

    // Direct delivery has no follow carts.
    FakeContext direct;
    direct.last = lastNote("000010", 0, 1);
    direct.last->volgwagens = QStringLiteral("000050");
    EXPECT_EQ(NextAVBvolgnr(0, direct), QStringLiteral("000011"));
}

TEST(NextNumber, UnprintedBuyerBoundAndGpNotesStepByOne)
{
    FakeContext plantion;   // buyer-bound, delivery kind 1, outside FH: one step even with follow carts
    plantion.last = lastNote("000010", 0, 4);
    plantion.last->abtype = 1;
    plantion.last->aanvoertype = 1;
    plantion.last->volgwagens = QStringLiteral("000030");
    EXPECT_EQ(NextAVBvolgnr(4, plantion), QStringLiteral("000011"));

    FakeContext venlo;      // FloraHolland Venlo GP+
    venlo.last = lastNote("AB1239", 0, 4);
    venlo.last->veilvestnr = 5;
    venlo.last->gpcode = QStringLiteral(" GP+ ");
    EXPECT_EQ(NextAVBvolgnr(3, venlo), QStringLiteral("AB123A"));
    venlo.last->veilvestnr = 2;
    EXPECT_EQ(NextAVBvolgnr(3, venlo), QStringLiteral("AB123D"));
}

TEST(NextNumber, SkipsTakenNumbersWithTheirOwnStep)
{
    FakeContext context;
    context.last = lastNote("00010", 1, 1);
    context.addNote(QStringLiteral("00010"));
    context.addNote(QStringLiteral("00011"), 2);       // printed twice: 11 and 12
    context.addNote(QStringLiteral("00013"), 0, 3);    // three carts: 13, 14, 15
    EXPECT_EQ(NextAVBvolgnr(1, context), QStringLiteral("00016"));
}

TEST(NextNumber, GlobalLastNumberWins)
{
    FakeContext context;
    context.last = lastNote("00010");
    context.global = QStringLiteral("00500");
    context.addNote(QStringLiteral("00501"), 5);       // skipped one at a time, whatever its counts
    context.addNote(QStringLiteral("00502"));
    EXPECT_EQ(NextAVBvolgnr(1, context), QStringLiteral("00503"));
}

TEST(NextNumber, NumberWithoutDigitsStops)
{
    // Stepping leaves "ABCDEF" as it is; the note holding it would be found for ever.
    FakeContext context;
    context.last = lastNote("ABCDEF");
    context.addNote(QStringLiteral("ABCDEF"));
    EXPECT_EQ(NextAVBvolgnr(4, context), QString());
    EXPECT_LE(context.lookups, 2);

    FakeContext global;
    global.global = QStringLiteral("NOTA-X");
    global.addNote(QStringLiteral("NOTA-X"));
    EXPECT_EQ(NextAVBvolgnr(0, global), QString());

    // A FloraHolland list holding a note without a number.
    FakeContext fh;
    fh.last = lastNote("");
    fh.addNote(QString());
    EXPECT_EQ(NextAVBvolgnr(3, fh), QString());

    // A free digitless number is still handed out.
    FakeContext free;
    free.last = lastNote("ABCDEF");
    EXPECT_EQ(NextAVBvolgnr(4, free), QStringLiteral("ABCDEF"));
}

TEST(NextNumber, FloraHollandSeriesOnA4)
{
    FakeContext context;
    context.a4 = true;
    context.series = {QStringLiteral("AB1230"), QStringLiteral("AB1231"), QStringLiteral("AB1232")};
    context.addNote(QStringLiteral("AB1230"));
    context.addNote(QStringLiteral("AB1231"));
    EXPECT_EQ(NextAVBvolgnr(3, context), QStringLiteral("AB1232"));
    // Used numbers are taken from the series; the free one is only offered.
    EXPECT_EQ(context.series, QStringList{QStringLiteral("AB1232")});

    FakeContext cancelled;
    cancelled.a4 = true;
    EXPECT_EQ(NextAVBvolgnr(3, cancelled), std::nullopt);

    FakeContext runsOut;
    runsOut.a4 = true;
    runsOut.series = {QStringLiteral("AB1230")};
    runsOut.addNote(QStringLiteral("AB1230"));
    EXPECT_EQ(NextAVBvolgnr(3, runsOut), std::nullopt);

    // Other auctions ignore the A4 setting.
    FakeContext aalsmeer;
    aalsmeer.a4 = true;
    EXPECT_EQ(NextAVBvolgnr(1, aalsmeer), QStringLiteral("00001"));
    EXPECT_EQ(aalsmeer.seriesCalls, 0);
}

} // namespace

// A number a document took when it left is never offered again, on each way numbering finds a number; a number
// that never left is.
TEST(NextNumber, NumbersDocumentsTookAreNeverOffered)
{
    FakeContext newList;
    newList.issued = {QStringLiteral("000001"), QStringLiteral("000002"), QStringLiteral("000004")};
    EXPECT_EQ(NextAVBvolgnr(0, newList), QStringLiteral("000003"));

    FakeContext afterLast; // the note after the last one was deleted, its follow cart too
    afterLast.last = lastNote("00010", 1, 1);
    afterLast.issued = {QStringLiteral("00011"), QStringLiteral("00012")};
    afterLast.addNote(QStringLiteral("00013"), 0, 2);
    EXPECT_EQ(NextAVBvolgnr(1, afterLast), QStringLiteral("00015"));

    FakeContext global;
    global.global = QStringLiteral("00500");
    global.issued = {QStringLiteral("00501")};
    EXPECT_EQ(NextAVBvolgnr(1, global), QStringLiteral("00502"));

    FakeContext series;
    series.a4 = true;
    series.series = {QStringLiteral("AB1230"), QStringLiteral("AB1231")};
    series.issued = {QStringLiteral("AB1230")};
    EXPECT_EQ(NextAVBvolgnr(3, series), QStringLiteral("AB1231"));
    EXPECT_EQ(series.series, QStringList{QStringLiteral("AB1231")});
}

// The numbers a note takes are those numbering steps past: the sheets printed, else its carts, each cart's from
// the follow-cart memo or stepped.
TEST(Numbering, NumbersOfANote)
{
    const struct
    {
        int veiling;
        const char* nr;
        const char* memo;
        int printed, carts;
        QStringList numbers;
    } cases[] = {
        {1, "00010", "00020\r\n00021\r\n", 0, 3, {QStringLiteral("00010"), QStringLiteral("00020"), QStringLiteral("00021")}},
        {1, "00010", "00020\r\n00021\r\n", 2, 3, {QStringLiteral("00010"), QStringLiteral("00020")}},
        {4, "000010", "", 0, 3, {QStringLiteral("000010"), QStringLiteral("000011"), QStringLiteral("000012")}},
        {0, " 000010 ", "", 0, 0, {QStringLiteral("000010")}},
        {0, "", "", 1, 1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumbersOfNote(c.veiling, QLatin1String(c.nr), QLatin1String(c.memo), c.printed, c.carts), c.numbers)
            << c.nr << " " << c.printed << "/" << c.carts;
}
