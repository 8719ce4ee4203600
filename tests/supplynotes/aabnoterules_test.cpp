// The FH Aalsmeer note's rules and the texts of its paper note, without a window.
#include "supplynotes/aabnoterules.h"
#include "supplynotes/aabpaperlayout.h"

#include <gtest/gtest.h>

using namespace kv::supplynotes;
namespace paper = kv::supplynotes::aabpaper;

namespace {

// This text comes back from AabGPCartsText for every failing row. Its three lines are joined with
// "\r\n".
const QString kGPCartsText = QStringLiteral("Bij GP partijen moet aantal stuwwagens ingevuld en minimaal 1 zijn,\r\n"
                                            "fusten per kar moet ingevuld en minimaal 1 zijn\r\n"
                                            "en mag er slechts een partijregel ingevuld zijn.");

TEST(AabNoteRules, SaleTypesFollowTheProductType)
{
    // Each row gives a product type, the chosen sale type, the number of types offered, and the
    // type kept. Product type 3 offers five and keeps VV and CC. The others offer two and fall
    // back to Klok unless Klok or FHC was chosen.
    const struct { int productType, chosen, items, after; } rows[] = {
        {3, AabVersVV, 5, AabVersVV}, {3, AabCC, 5, AabCC},  {0, AabVersVV, 2, AabKlok},
        {4, AabCC, 2, AabKlok},       {1, AabFHC, 2, AabFHC}, {0, AabKlok, 2, AabKlok},
    };
    for (const auto& r : rows) {
        const AabSaleTypeChoice c = AabSaleTypesFor(r.productType, r.chosen);
        EXPECT_EQ(c.itemCount, r.items) << r.productType << "/" << r.chosen;
        EXPECT_EQ(c.chosen, r.after) << r.productType << "/" << r.chosen;
    }
}

TEST(AabNoteRules, GPCodeAndGPCarts)
{
    // The GP code is trimmed: " GP " counts and "  " does not. Only a VV note refuses it.
    EXPECT_EQ(AabAuctionRulesText(AabVersVV, QStringLiteral(" GP ")), QStringLiteral("Geen GP code voor VV brief toegestaan"));
    EXPECT_TRUE(AabAuctionRulesText(AabVersVV, QStringLiteral("  ")).isEmpty());
    EXPECT_TRUE(AabAuctionRulesText(AabVersMV, QStringLiteral("GP")).isEmpty());

    // Rows give the GP flag, sale type, carts and partijen, and whether the text is expected. A
    // clock GP note fails with two partijen or with zero carts.
    const struct { bool gp; int abtype, nwagens, partijen; bool fails; } rows[] = {
        {true, AabFHC, 0, 2, false},   // FHC is exempt
        {true, AabKlok, 1, 2, true},   // a clock GP note with two partijen
        {true, AabKlok, 0, 1, true},   // no carts
        {true, AabKlok, 1, 1, false},
        {true, AabVersMV, 3, 1, false}, // no limit on ordinary carts
        {false, AabKlok, 0, 4, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AabGPCartsText(r.gp, r.abtype, r.nwagens, r.partijen), r.fails ? kGPCartsText : QString())
            << r.abtype << " " << r.nwagens << " " << r.partijen;
}

TEST(AabNoteRules, NoteNumbersAreDigitsOnly)
{
    // A leading space and leading zeros pass. Any sign, symbol or decimal point fails, and so do
    // eleven digits even though all are digits.
    const struct { const char* number; bool valid; } rows[] = {
        {"12345", true}, {" 123", true}, {"00012", true}, {"12345A", false}, {"-1", false},
        {"-5", false},   {"+5", false},  {"$12", false},  {"1.5", false},    {"99999999999", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(AabNoteNumberValid(QLatin1String(r.number)), r.valid) << r.number;
        // The error text is empty exactly when the number is valid.
        EXPECT_EQ(AabNoteNumberText(QLatin1String(r.number)).isEmpty(), r.valid) << r.number;
    }
    EXPECT_EQ(AabNoteNumberText(QStringLiteral("12345A")),
              QStringLiteral("Aanvoerbriefnr.: 12345A is ongeldig\r\n- moet geheel numeriek zijn !"));
}

TEST(AabNoteRules, CountsPromptsAndAutomaticGP)
{
    // One cart on a VV note counts two notes, and three carts on an MV note count three.
    EXPECT_EQ(AabNoteCount(1, AabVersVV), 2);
    EXPECT_EQ(AabNoteCount(3, AabVersMV), 3);
    EXPECT_EQ(AabRemainingNotesPrompt(AabVersVV),
              QStringLiteral("Print bijbehorende aanvoerbrieven voor %d LV wagens?\r(dit is aanbevolen!: de LV brieven "
                             "moeten op de VV brief volgen !"));

    // The result has three outcomes: "GP", no value (std::nullopt) when the cart count is "1" or
    // not a number, and an empty string for two partijen or a VV note. The carts " 5" with a
    // leading space still give "GP" on an FHC note.
    const struct { int partijen, abtype; const char* carts; std::optional<QString> code; } rows[] = {
        {1, AabKlok, "2", QStringLiteral("GP")}, {1, AabFHC, " 5", QStringLiteral("GP")},
        {1, AabKlok, "1", std::nullopt},         {1, AabKlok, "x", std::nullopt},
        {2, AabKlok, "3", QString()},            {1, AabVersVV, "3", QString()},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AabAutoGPCode(r.partijen, r.abtype, QLatin1String(r.carts)), r.code) << r.partijen << " " << r.carts;
}

TEST(AabNoteRules, NewNoteSaleTypeAndTheMVWarning)
{
    // After an MV note the new note is always VV, whatever the repeat flag. After a VV note only
    // repeat turns it into MV. With no previous note, or a previous CC note, the current type
    // stays.
    const struct { int current; std::optional<int> previous; bool repeat; int expected; } rows[] = {
        {AabKlok, AabVersMV, false, AabVersVV}, {AabKlok, AabVersMV, true, AabVersVV},
        {AabVersVV, AabVersVV, true, AabVersMV}, {AabVersVV, AabVersVV, false, AabVersVV},
        {AabFHC, std::nullopt, true, AabFHC},    {AabKlok, AabCC, true, AabKlok},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AabNewNoteSaleType(r.current, r.previous, r.repeat), r.expected);

    // The warning is due only when both flags are true, the previous note was MV and the new type
    // is not VV.
    EXPECT_TRUE(AabMVWarningDue(true, true, AabVersMV, AabKlok));
    EXPECT_FALSE(AabMVWarningDue(true, true, AabVersMV, AabVersVV));
    EXPECT_FALSE(AabMVWarningDue(false, true, AabVersMV, AabKlok));
    EXPECT_FALSE(AabMVWarningDue(true, false, AabVersMV, AabKlok));
    EXPECT_FALSE(AabMVWarningDue(true, true, AabVersVV, AabKlok));
    const QString text = AabMVWarningText(QStringLiteral("4711"), QStringLiteral("4712"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Kolvanta detecteerde uw vorige Aanvoerbrief (4711) als een\rVersveilen-MV "
                                               "brief. Dit betekent dat de huidige brief (4712)\r")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("om de opeenvolging\rte handhaven!")));
}

TEST(AabPaperRules, MarksOfTheSaleTypes)
{
    // Each row gives the sale type, the GP flag, the kind, the cart and the product type. It
    // expects the head and foot marks, the kind line with its font size, and the line as the trace
    // name.
    const struct { int abtype; bool gp; int kind, cart, productType; const char *head, *foot, *line; int size; } rows[] = {
        {AabKlok, false, 0, 1, 0, "", "", "SNY", 16},
        {AabKlok, true, 0, 1, 0, "GP", "GP", "SNY,GP", 16},
        {AabKlok, true, 0, 1, 3, "GP", "", "PL,GP", 16},
        {AabKlok, true, 0, 2, 0, "GP", "", "GP nr: 567", 12},
        {AabFHC, false, 0, 1, 0, "FHC", "", "SNY,FHC", 16},
        {AabFHC, true, 1, 1, 0, "GP/BLO", "", "SNY,GP/BLO", 16},
        {AabFHC, false, 2, 1, 0, "LOG", "", "SNY,LOG", 16},
        {AabVersMV, true, 0, 1, 3, "MV(GP)", "MV(GP)", "PL,MV(GP)", 16},
        {AabVersMV, false, 0, 1, 3, "MV", "MV", "PL,MV", 16},
        {AabVersVV, false, 0, 1, 3, "VV", "VV", "PL,VV", 16},
        {AabVersVV, false, 0, 2, 3, "LV", "", "VV nr: 567", 12},
        {AabCC, false, 0, 1, 3, "CC", "", "CC nr: 567", 12},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        const QString product = paper::ProductMark(r.productType);
        EXPECT_EQ(paper::SaleTypeMark(r.abtype, r.gp, r.kind, r.cart), QLatin1String(r.head));
        EXPECT_EQ(paper::FooterKindMark(r.abtype, r.gp, r.cart, r.productType), QLatin1String(r.foot));
        // The mark passed in is always the one for cart 1. From cart 2 on, the line becomes
        // "<type> nr: 567" in size 12, and CC gets that form even on cart 1. Otherwise the product
        // mark and the head mark are joined with a comma in size 16.
        const auto line = paper::KindLine(r.abtype, r.cart, product, paper::SaleTypeMark(r.abtype, r.gp, r.kind, 1),
                                          QStringLiteral("567"));
        EXPECT_EQ(line.first, QLatin1String(r.line));
        EXPECT_EQ(line.second, r.size);
    }
    // Only a later cart gets a first-note text: "VV:567" for a VV note and "GP:567" for a GP note.
    // Cart 1, or a Klok note without GP, gets none.
    EXPECT_EQ(paper::FirstNoteText(AabVersVV, false, 2, QStringLiteral("567")), QStringLiteral("VV:567"));
    EXPECT_EQ(paper::FirstNoteText(AabKlok, true, 2, QStringLiteral("567")), QStringLiteral("GP:567"));
    EXPECT_TRUE(paper::FirstNoteText(AabKlok, true, 1, QStringLiteral("567")).isEmpty());
    EXPECT_TRUE(paper::FirstNoteText(AabKlok, false, 2, QStringLiteral("567")).isEmpty());
}

TEST(AabPaperRules, PlacesPagesAndTexts)
{
    // Origins: A4 with the printer's offsets and the 7.8 mm shift; the pre-printed form from 10 mm.
    EXPECT_EQ(paper::PrintOrigin(true, 4.23, 4.23, 0, 0), QPointF(4.23, 4.23 + 7.8));
    EXPECT_EQ(paper::PrintOrigin(true, 4, 4, 1, 2), QPointF(3, 9.8));
    EXPECT_EQ(paper::PrintOrigin(false, 4, 4, 2, 1), QPointF(8, 9));
    EXPECT_DOUBLE_EQ(paper::RowY1(3), 232);
    EXPECT_DOUBLE_EQ(paper::RowY2(1), 200.5);
    EXPECT_EQ(paper::PartijRange(1, 2), qMakePair(5, 8));
    EXPECT_EQ(paper::PartijRange(3, 3), qMakePair(1, 12));
    // With first argument 2, a Klok note shows partijen only when the second argument is non-zero.
    // FHC shows them at 0 as well, and first argument 1 shows them.
    EXPECT_FALSE(paper::ShowsPartijen(2, 0, AabKlok));
    EXPECT_TRUE(paper::ShowsPartijen(2, 3, AabKlok));
    EXPECT_TRUE(paper::ShowsPartijen(2, 0, AabFHC));
    EXPECT_TRUE(paper::ShowsPartijen(1, 0, AabKlok));

    // Fixed capitals without the locale's dot ("mrt.").
    EXPECT_EQ(paper::SaleDateText(QDate(2026, 3, 7)), QStringLiteral("07 MRT 26"));
    // The day and year are always two digits, so 1 May 2030 becomes "01 MEI 30".
    EXPECT_EQ(paper::SaleDateText(QDate(2026, 10, 31)), QStringLiteral("31 OKT 26"));
    EXPECT_EQ(paper::SaleDateText(QDate(2030, 5, 1)), QStringLiteral("01 MEI 30"));

    EXPECT_EQ(paper::BarcodeDigits(1234, QStringLiteral("567")), QStringLiteral("200123400567"));
    // The error names the sheet as "brief/kar 2". It is raised for letters, an empty number, a
    // sign, or a space inside the number.
    EXPECT_TRUE(paper::SheetNumberError(2, QStringLiteral("00568")).isEmpty());
    for (const char* bad : {"12a", "", "-5", "56 8"}) {
        const QString text = paper::SheetNumberError(2, QLatin1String(bad));
        EXPECT_TRUE(text.contains(QStringLiteral("moet geheel numeriek zijn"))) << bad;
        EXPECT_TRUE(text.contains(QStringLiteral("brief/kar 2"))) << bad;
    }
    const QChar comma(u',');
    // Prices get at least two decimals and at most four, rounded: 1.5 becomes "1,50", 0.125 stays
    // "0,125", and 2.12345 becomes "2,1235". The separator is the one passed in.
    EXPECT_EQ(paper::PriceText(1.5, comma), QStringLiteral("1,50"));
    EXPECT_EQ(paper::PriceText(0.125, comma), QStringLiteral("0,125"));
    EXPECT_EQ(paper::PriceText(2.12345, comma), QStringLiteral("2,1235"));
}

TEST(AabPaperRules, DescriptionWrapsIntoThreeLines)
{
    // Two millimetres a character: a line of fourteen (28 mm) fits, fifteen (30 mm) does not take another word.
    const auto width = [](const QString& t) { return 2.0 * t.size(); };
    const struct { const char* text; QStringList lines; } rows[] = {
        {"Rosa Avalanche", {"Rosa Avalanche"}},
        {"  Rosa   Red  ", {"Rosa Red"}},
        {"Chrysanthemum Santini Rossano", {"Chrysanthemum", "Santini", "Rossano"}},
        // The fourth line is cut.
        {"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk", {"aaaa bbbb cccc", "dddd eeee ffff", "gggg hhhh iiii"}},
        // A word wider than the line is shortened to 30 mm.
        {"Zantedeschiaelliottiana Mix", {"Zantedeschiaell", "Mix"}},
        {"", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(paper::WrapDescription(QLatin1String(r.text), 30, width), r.lines) << r.text;
}

} // namespace
