/*
 * Tests the code-value lookups: text by code with a per-list fallback, code by text, location and
 * auction tables, sale types and delivery kinds per auction, EDI codes of load carriers, roles,
 * and the rounding of container dimensions. Each test loops over its own table of cases. Failure
 * messages print the inputs, so one table row can be traced.
 */
#include "core/codes/codevalues.h"

#include <gtest/gtest.h>

using namespace kv::core;

namespace {

// One row for CodeListText: the list, the code to look up and the text expected. An empty text
// means the code has no row and the list has no fallback.
struct ListCase
{
    CodeList list;
    int code;
    const char* text;
};

// Listed codes, the odd ones, and codes without a row (which give the list's fallback).
const ListCase kListCases[] = {
    {CodeList::Veiling, 0, "Directe levering"},
    {CodeList::Veiling, 3, "FloraHolland"},
    {CodeList::Veiling, 33, "FH Concern"},
    {CodeList::Veiling, 5, ""},
    {CodeList::Veiling, -1, ""},
    {CodeList::ProductType, 0, "algemeen"},
    {CodeList::ProductType, 5, "Lelies"},
    {CodeList::ProductType, 6, "onbekend"},
    {CodeList::Ladingdrager, 3, "Geen (losse levering)"},
    {CodeList::Ladingdrager, 4, ""},
    {CodeList::Eenheid, 5, "Kar/pallet"},
    {CodeList::Eenheid, 0, ""},
    {CodeList::BeeldUsage, 0, "Beeldveilbeeld"},
    {CodeList::BeeldUsage, 2, "Close-up"},
    {CodeList::BeeldUsage, 7, "Beeldveilbeeld"},
    {CodeList::Rol, 'S', "Verkoper"},
    {CodeList::Rol, 's', ""},
    {CodeList::LocType, 19, "Invoer-/uitvoerstation"},
    {CodeList::LocType, 999, "Vervallen"},
    {CodeList::LocType, 7, "Onbekend"},
    {CodeList::Materiaal, 20, "Kunststof"},
    {CodeList::Materiaal, 15, ""},
    {CodeList::LabelStatus, 1, "Standaard - maak copie voor wijziging"},
    {CodeList::LabelStatus, 0, ""},
    {CodeList::PaperSize, 3, "Fanfold 12\" (304.8mm)"},
    {CodeList::PaperSize, 5, ""},
};

TEST(CodeValues, TextsOfCodes)
{
    for (const ListCase& c : kListCases) {
        const QString expected = QString::fromLatin1(c.text);
        // The list is streamed as an int, so the failure message shows the enum's number.
        EXPECT_EQ(CodeListText(c.list, c.code), expected) << "list " << int(c.list) << " code " << c.code;
    }
    // Code 6 gives "onbekend" only as the fallback, not from a row, so the reverse lookup does not
    // find it.
    EXPECT_EQ(CodeListCode(CodeList::ProductType, QStringLiteral("onbekend")), std::nullopt);
    // The reverse lookup matches text exactly, so a lowercase spelling of a listed text finds
    // nothing.
    EXPECT_EQ(CodeListCode(CodeList::Veiling, QStringLiteral("floraholland")), std::nullopt);
    // For BeeldUsage the fallback text is also the text of row 0. That is why code 7 above gives
    // it, and why the reverse lookup still finds 0.
    EXPECT_EQ(CodeListCode(CodeList::BeeldUsage, QStringLiteral("Beeldveilbeeld")), 0);

    // The named functions read their own lists.
    EXPECT_EQ(VeilingName(4), QStringLiteral("Plantion"));
    EXPECT_EQ(VeilingnrOfName(QStringLiteral("BV Holland")), 2);
    EXPECT_EQ(ProductTypeText(6), QStringLiteral("onbekend"));
    EXPECT_EQ(LadingdragerText(1), QStringLiteral("Deense Containers"));
    EXPECT_EQ(EenheidText(2), QStringLiteral("Bos"));
    EXPECT_EQ(BeeldUsageText(0), QStringLiteral("Beeldveilbeeld"));
    EXPECT_EQ(LocTypeDescr(0), QStringLiteral("Onbekend"));
    EXPECT_EQ(MateriaalcodeText(10), QStringLiteral("Karton"));
    EXPECT_EQ(LabelStatusText(1), QStringLiteral("Standaard - maak copie voor wijziging"));
    EXPECT_EQ(PaperSizeText(4), QStringLiteral("Zelf instellen"));
}

TEST(CodeValues, EveryListHasDistinctCodesAndTexts)
{
    // Only the lists named here are checked. A list added to CodeList is not covered until it is
    // added to this loop.
    for (CodeList list : {CodeList::Veiling, CodeList::ProductType, CodeList::Ladingdrager, CodeList::Eenheid,
                          CodeList::BeeldUsage, CodeList::Rol, CodeList::LocType, CodeList::Materiaal,
                          CodeList::LabelStatus, CodeList::PaperSize}) {
        // The round trip in both directions also proves that texts are distinct: if two rows
        // shared a text, CodeListCode would return one code for both, and the other row would
        // fail.
        for (const CodeText& e : CodeListEntries(list)) {
            EXPECT_EQ(CodeListText(list, e.code), e.text);
            EXPECT_EQ(CodeListCode(list, e.text), e.code) << qPrintable(e.text);
        }
    }
    // LocType has 18 rows, code 999 among them. Code 7, which has no row, gives the "Onbekend"
    // fallback.
    EXPECT_EQ(CodeListEntries(CodeList::LocType).size(), 18);
}

TEST(CodeValues, Locations)
{
    struct Case
    {
        int vestnr;
        const char* code;
        const char* name;
        const char* fullName;
        int veilingnr;
    };
    // Location 0 has only a full name. Location 10 has a code but no short name. Location 9 gives
    // empty strings everywhere. Locations without an auction give veilingnr -1.
    const Case cases[] = {
        {0, "", "", "Directe levering", -1},       {1, "FHA", "Aalsmeer", "FH Aalsmeer", 1},
        {5, "ZON", "Venlo", "FH Venlo", 3},        {6, "VON", "Ede", "Plantion", 4},
        {8, "BVV", "Vleuten", "Plantion Vleuten", 1}, {10, "NLD", "", "FH Naaldwijk", -1},
        {24, "VRM", "Rhein-Maas", "FH Rhein-Maas", -1}, {33, "", "", "FH Concern", -1},
        {9, "", "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vestnr);
        EXPECT_EQ(VestigingCode(c.vestnr), QLatin1String(c.code));
        EXPECT_EQ(VestigingName(c.vestnr), QLatin1String(c.name));
        EXPECT_EQ(VestigingFullName(c.vestnr), QLatin1String(c.fullName));
        EXPECT_EQ(VeilingnrOfVestiging(c.vestnr), c.veilingnr);
    }
    // Code "NLD" maps back to 2, not to 10, even though VestigingCode(10) also gives "NLD".
    EXPECT_EQ(VestigingnrOfCode(QStringLiteral("NLD")), 2);
    EXPECT_EQ(VestigingnrOfCode(QStringLiteral("VRM")), 24);
    // Locations with an empty code (0, 33 and 9 above) cannot be found by code.
    EXPECT_EQ(VestigingnrOfCode(QString()), std::nullopt);
    EXPECT_EQ(VestigingnrOfCode(QStringLiteral("XYZ")), std::nullopt);
}

TEST(CodeValues, AuctionAndLocationName)
{
    struct Case
    {
        int veilingnr;
        int vestnr;
        const char* text;
    };
    // Auction 0 gives the direct-delivery text whatever the location. A location outside the
    // auction, or an unknown auction, gives an empty string. Some pairs give the full name, others
    // the short name only, and others code plus name.
    const Case cases[] = {
        {0, 5, "Directe levering"}, {1, 1, "FH Aalsmeer"}, {1, 8, "Vleuten"},       {1, 2, ""},
        {3, 24, "VRM Rhein-Maas"},  {3, 3, "FH Rijnsburg"}, {3, 10, "FH "},          {4, 0, "Plantion"},
        {2, 1, ""},                 {33, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VeilingVestigingName(c.veilingnr, c.vestnr), QLatin1String(c.text)) << c.veilingnr << "/" << c.vestnr;
}

TEST(CodeValues, AuctionCorrectedByNoteNumber)
{
    struct Case
    {
        const char* nr;
        int veilingnr;
        int expected;
    };
    // The rule shown by the cases: for auctions 1 and 3, a note number made only of digits and
    // above zero sets the auction to 1 (for example "00123"). Anything else, including "0", "-1"
    // and "", sets it to 3. Auctions 0 and 4 are left as given.
    const Case cases[] = {
        {"123456", 3, 1}, {"00123", 3, 1}, {"AB123C", 1, 3}, {"0", 3, 3},  {"-1", 1, 3},
        {"12345", 1, 1},  {"AB123C", 3, 3}, {"", 1, 3},      {"12345", 4, 4}, {"ABC", 0, 0},
    };
    for (const Case& c : cases) {
        int veilingnr = c.veilingnr;
        // The auction number is passed by reference and corrected in place, so each case starts
        // from a fresh copy.
        CheckVeilingnrByAVBnr(QString::fromLatin1(c.nr), veilingnr);
        EXPECT_EQ(veilingnr, c.expected) << c.nr << " with " << c.veilingnr;
    }
}

TEST(CodeValues, SaleTypesPerAuction)
{
    struct Case
    {
        int veilingnr;
        int abtype;
        const char* text;
    };
    // Unknown sale types, negative types and unknown auctions all give an empty string.
    const Case cases[] = {
        {0, 0, "DirLev.P"}, {0, 1, "DirLev.S"}, {0, 2, ""},  {1, 2, "MV"},  {1, 4, "CC"}, {2, 3, "FHCM"},
        {3, 4, "KS"},       {4, 1, "BB"},       {4, 3, ""},  {4, 5, ""},    {1, -1, ""}, {33, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ABtypeText(c.veilingnr, c.abtype), QLatin1String(c.text)) << c.veilingnr << "/" << c.abtype;
        // The reverse lookup is tried only for non-empty texts, since an empty text has no type to
        // return.
        if (*c.text) {
            EXPECT_EQ(ABtypeOfText(c.veilingnr, QLatin1String(c.text)), c.abtype);
        }
    }
    // A text is looked up only among the given auction's own sale types.
    EXPECT_EQ(ABtypeOfText(4, QStringLiteral("FHC")), std::nullopt);
}

TEST(CodeValues, DeliveryKindOnlyForBuyerBoundNotes)
{
    struct Case
    {
        int veilingnr;
        int abtype;
        int aanvoertype;
        const char* text;
    };
    // At auction 1 only sale type 1 has delivery kinds, so (1, 2, 1) gives nothing. At auction 4,
    // kinds 2 and 5 both give "BBDIS". Auctions 2, 0 and 33 give nothing.
    const Case cases[] = {
        {1, 1, 1, "BLO"},   {1, 1, 2, "LOG+"}, {1, 1, 0, "LOG"},   {1, 2, 1, ""},      // FH Aalsmeer: only type 1
        {3, 2, 7, "LOG"},   {4, 1, 1, "BDO"},  {4, 1, 2, "BBDIS"}, {4, 2, 5, "BBDIS"},
        {2, 1, 1, ""},      {0, 1, 1, ""},     {33, 1, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AanvoertypeText(c.veilingnr, c.abtype, c.aanvoertype), QLatin1String(c.text))
            << c.veilingnr << "/" << c.abtype << "/" << c.aanvoertype;
    // Sale type 0 has no delivery kind at any auction from 0 to 4.
    for (int veilingnr = 0; veilingnr <= 4; ++veilingnr)
        EXPECT_EQ(AanvoertypeText(veilingnr, 0, 1), QString()) << "clock note of auction " << veilingnr;

    EXPECT_EQ(AanvoertypeOfText(3, QStringLiteral("LOG+")), 2);
    // "LOG" gives 0 at auction 1 even though (3, 2, 7) also produces "LOG", so the reverse lookup
    // depends on the auction.
    EXPECT_EQ(AanvoertypeOfText(1, QStringLiteral("LOG")), 0);
    EXPECT_EQ(AanvoertypeOfText(4, QStringLiteral("BBDIS")), 2);
    EXPECT_EQ(AanvoertypeOfText(4, QStringLiteral("BLO")), std::nullopt);
}

TEST(CodeValues, LoadCarrierEdiCodes)
{
    // Indexed by carrier code 0 to 3. EDI character '3' belongs to no carrier.
    const char kEdi[] = {'1', '2', '4', '0'};
    for (int code = 0; code <= 3; ++code) {
        EXPECT_EQ(LadingdragerEDIcode(code), QString(QLatin1Char(kEdi[code])));
        EXPECT_EQ(LadingdragerOfEDIcode(QLatin1Char(kEdi[code])), code);
    }
    EXPECT_EQ(LadingdragerEDIcode(4), QString());
    EXPECT_EQ(LadingdragerEDIcode(-1), QString());
    EXPECT_EQ(LadingdragerOfEDIcode(QLatin1Char('3')), std::nullopt);
}

TEST(CodeValues, RoleNeedsOneKnownCharacter)
{
    // A role must be exactly one known character. Empty, unknown and two-character inputs all give
    // an empty string, and 's' above shows that case counts.
    EXPECT_EQ(RolText(QStringLiteral("B")), QStringLiteral("Koper"));
    EXPECT_EQ(RolText(QString()), QString());
    EXPECT_EQ(RolText(QStringLiteral("X")), QString());
    EXPECT_EQ(RolText(QStringLiteral("BS")), QString());
}

TEST(CodeValues, ContainerDimensionRoundsHalfToEven)
{
    // Tenths are divided by ten, with halves rounded to the even neighbour: 125 gives 12, 135
    // gives 14, 5 gives 0, and -15 gives -2. A missing value gives an empty string.
    const std::pair<std::optional<int>, const char*> cases[] = {
        {125, "12"}, {135, "14"}, {5, "0"}, {15, "2"}, {124, "12"}, {126, "13"}, {0, "0"}, {-15, "-2"}, {std::nullopt, ""},
    };
    for (const auto& [tenths, text] : cases)
        EXPECT_EQ(FustMaatText(tenths), QLatin1String(text)) << tenths.value_or(-999);
}

} // namespace
