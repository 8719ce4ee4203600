/*
 * Table-driven tests of the partij rules. They cover per-auction limits, partij letters as
 * numbers, the two buyer-bound tests, containers per cart and in total, stems and bunches per
 * container, and CheckPartij. CheckPartij checks one partij and returns the first error message
 * with the field it points to. Each row gives inputs and the expected result, so the tables can be
 * read as the rules themselves. The CheckPartij cases all start from one partij that passes, and
 * change only what the case is about.
 */
#include "core/notes/partijrules.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace kv::core;

namespace {

TEST(PartijRules, LimitsPerAuction)
{
    // Auctions 0 and 33 get kMax for both limits, while auctions 1 to 4 have fixed numbers.
    constexpr int kMax = std::numeric_limits<int>::max();
    const std::tuple<int, int, int> cases[] = {
        {1, 4, 999}, {2, 5, 999}, {3, 5, 999}, {4, 6, 24}, {0, kMax, kMax}, {33, kMax, kMax},
    };
    for (const auto& [veilingnr, perKar, perEab] : cases) {
        EXPECT_EQ(PartijenPerKar(veilingnr), perKar) << veilingnr;
        EXPECT_EQ(MaxPartijenPerEAB(veilingnr), perEab) << veilingnr;
    }
}

TEST(PartijRules, LetterToNumber)
{
    // Letters give their place in the alphabet in either case, 'c' and 'C' both 3. Digits give
    // their own value, except '0', which gives 1. Anything else, accented letters included, gives
    // 0.
    const std::pair<char16_t, int> cases[] = {
        {u'c', 3}, {u'C', 3}, {u'0', 1}, {u'1', 1}, {u'9', 9}, {u'A', 1}, {u'z', 26}, {u'-', 0}, {u' ', 0}, {u'\u00e9', 0},
    };
    for (const auto& [letter, nr] : cases)
        EXPECT_EQ(PartijLetterToNr(QChar(letter)), nr) << char(letter);
}

TEST(PartijRules, BuyerBoundTests)
{
    struct Case
    {
        int veilingnr;
        int abtype;
        bool bbavb;
        bool bbabtype;
    };
    // At auctions 1 to 4 both tests agree. Type 1 is buyer-bound at auctions 1, 2 and 4, and type
    // 2 at auction 3 but not at auction 1. At auctions 0 and 33, IsBBAVB is false while IsBBABtype
    // still holds for type 1.
    const Case cases[] = {
        {1, 1, true, true},   {1, 2, false, false}, {1, 0, false, false}, {3, 2, true, true}, {2, 1, true, true},
        {4, 1, true, true},   {4, 0, false, false}, {0, 1, false, true},  {0, 0, false, false}, {33, 1, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBBAVB(c.veilingnr, c.abtype), c.bbavb) << c.veilingnr << "/" << c.abtype;
        EXPECT_EQ(IsBBABtype(c.veilingnr, c.abtype), c.bbabtype) << c.veilingnr << "/" << c.abtype;
    }
}

TEST(PartijRules, ContainersPerCart)
{
    struct Case
    {
        int perKar;
        std::optional<int> rest;
        int karIndex;
        int karCount;
        int partijFusten;
        int expected;
    };
    // With 10 per cart and a rest of 4, the last of several carts holds 4 and any other holds 10.
    // With a single cart a non-zero partij count wins (7), else 10. For cart 2 of 2 the rest wins
    // over the partij count.
    const Case cases[] = {
        {10, 4, 3, 3, 0, 4},            // last of several carts: the rest cart
        {10, std::nullopt, 3, 3, 0, 10},
        {10, 4, 2, 3, 0, 10},           // not the last cart
        {10, 4, 1, 1, 7, 7},            // one cart: the partij's own count wins
        {10, 4, 1, 1, 0, 10},
        {10, 4, 2, 2, 7, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FustenOpKar(c.perKar, c.rest, c.karIndex, c.karCount, c.partijFusten), c.expected)
            << c.karIndex << "/" << c.karCount;
}

TEST(PartijRules, TotalsOverCarts)
{
    struct Case
    {
        int perKar;
        std::optional<int> rest;
        int karren;
        int total;
    };
    // With no rest, the total is 10 per cart for at least one cart: 0 or 1 carts give 10, 5 give
    // 50. With a rest of 3, from two carts up the last cart holds the rest: 2 carts give 10 + 3 =
    // 13, and 5 give 4 × 10 + 3 = 43.
    const Case cases[] = {
        {10, std::nullopt, 0, 10}, {10, std::nullopt, 1, 10}, {10, std::nullopt, 5, 50},
        {10, 3, 0, 10},            {10, 3, 1, 10},            {10, 3, 2, 13},          {10, 3, 5, 43},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TotalFusten(c.perKar, c.rest, c.karren), c.total) << c.karren;
        // KarrenTotal differs only for one cart with a rest cart: it always uses the rest cart.
        const int expected = (c.rest && c.karren <= 1) ? *c.rest : c.total;
        EXPECT_EQ(KarrenTotal(c.karren, c.perKar, c.rest), expected) << c.karren;
    }
}

TEST(PartijRules, StemsAndBunchesPerContainer)
{
    struct Case
    {
        int veilingnr;
        int aantal;
        int perBos;
        int eenheid;
        int bloemen;
        int bossen;
    };
    // Only auction 0 with unit 1 multiplies stems by stems per bunch (10 × 5 = 50) and takes the
    // count itself as bunches. Otherwise stems are the count, and bunches are the count divided by
    // stems per bunch, rounded up (11 / 5 gives 3). A stems-per-bunch value of zero or below gives
    // 0 bunches.
    const Case cases[] = {
        {0, 10, 5, 1, 50, 10},  // direct delivery counted in bunches
        {0, 10, 5, 0, 10, 2},
        {1, 10, 5, 1, 10, 2},
        {1, 11, 5, 0, 11, 3},   // rounded up
        {3, 10, 0, 0, 10, 0},   // no stems per bunch
        {3, 10, -2, 0, 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BloemenPerFust(c.veilingnr, c.aantal, c.perBos, c.eenheid), c.bloemen);
        EXPECT_EQ(BossenPerFust(c.veilingnr, c.aantal, c.perBos, c.eenheid), c.bossen);
    }
}

// A clock partij of FH Aalsmeer that passes every rule with the input check on.
PartijCheckInput goodPartij()
{
    // Every CheckPartij case starts from this partij with the input check and the picture check
    // on, and changes only what the case is about.
    PartijCheckInput p;
    p.veilingnr = 1;
    p.abtype = 0;
    p.veilvestnr = 1;
    p.qcode = QStringLiteral("A1");
    p.partijnr = 1;
    p.fustcount = 3;
    p.aantalPerFust = 50;
    p.fustcode = 575;
    p.productcode = QStringLiteral("10234");
    p.invulcheck = true;
    p.beeldCheck = true;
    p.beeldIrns = QStringLiteral("8712345678901X");
    return p;
}

TEST(PartijRules, CheckPartij)
{
    using Focus = PartijCheckResult::Focus;
    using Change = std::function<void(PartijCheckInput&)>;
    // change edits the good partij. error is the expected message, empty when the partij passes,
    // and focus is the field the result points to, None unless a price or picture rule fails.
    struct Case
    {
        const char* name;
        Change change;
        QString error;
        Focus focus = Focus::None;
    };
    // "no partijnr" also zeroes the count but expects the partijnr message, so that check comes
    // first. "first error wins" breaks three rules and gets only the fustcode message. With the
    // input check off, a missing fustcode and product and a count over 9999 pass. A servicecode
    // must be digits up to 9999. The BB price may run from 0 to 9999.999. Auction 0 uses its own
    // price and unit checks.
    const Case cases[] = {
        {"good", [](auto&) {}, {}},
        {"no partijnr", [](auto& p) { p.partijnr.reset(); p.aantalPerFust = 0; }, QStringLiteral("Partijnr. niet ingevuld")},
        {"bb without containers", [](auto& p) { p.abtype = 1; p.fustcount = 0; },
         QStringLiteral("\"Fusten\" (\"Fstn/code\" kolom) moet 1 of hoger zijn")},
        {"no count", [](auto& p) { p.aantalPerFust = 0; }, QStringLiteral("Aantal per fust moet ingevuld en groter dan 0 zijn")},
        {"negative count", [](auto& p) { p.aantalPerFust = -5; },
         QStringLiteral("Aantal per fust moet ingevuld en groter dan 0 zijn")},
        {"no container code", [](auto& p) { p.fustcode = 0; }, QStringLiteral("Fustcode niet ingevuld")},
        {"no product", [](auto& p) { p.productcode = QStringLiteral("  "); }, QStringLiteral("Productcode niet ingevuld")},
        {"bad product", [](auto& p) { p.productcode = QStringLiteral("12a"); }, QStringLiteral("Productcode (ongeldig)")},
        {"service too long", [](auto& p) { p.servicecode = QStringLiteral("12345"); },
         QStringLiteral("Ongeldige servicecode (=12345), moet numeriek en max 9999 zijn")},
        {"service letters", [](auto& p) { p.servicecode = QStringLiteral("A1"); },
         QStringLiteral("Ongeldige servicecode (=A1), moet numeriek en max 9999 zijn")},
        {"service -1", [](auto& p) { p.servicecode = QStringLiteral("-1"); },
         QStringLiteral("Ongeldige servicecode (=-1), moet numeriek en max 9999 zijn")},
        {"service ok", [](auto& p) { p.servicecode = QStringLiteral("9999"); }, {}},
        {"count too big", [](auto& p) { p.aantalPerFust = 10000; }, QStringLiteral("Inh.Fust mag niet groter dan 9999 zijn")},
        {"no quality group", [](auto& p) { p.qcode.clear(); }, QStringLiteral("Kwaliteitsgroep niet ingevuld")},
        {"quality group only at FH Aalsmeer", [](auto& p) { p.qcode.clear(); p.veilingnr = 3; }, {}},
        {"Rhein-Maas origin", [](auto& p) { p.veilingnr = 3; p.veilvestnr = 24; },
         QStringLiteral("Voor veiling Rhein-Maas moet u Land van herkomst invullen")},
        {"Rhein-Maas with origin", [](auto& p) { p.veilingnr = 3; p.veilvestnr = 24; p.countryOfOriginCode = QStringLiteral("DE"); }, {}},
        {"input check off", [](auto& p) { p.invulcheck = false; p.fustcode = 0; p.productcode.clear(); p.aantalPerFust = 12000; }, {}},
        {"bb without price", [](auto& p) { p.abtype = 1; },
         QStringLiteral("Error AVB 11\r\nBij BB,IB,MVA moet Prijs ingevuld zijn"), Focus::BBPrijs},
        {"bb price too high", [](auto& p) { p.abtype = 1; p.bbprijs = 10000.0; },
         QStringLiteral("Prijs veld (BB, per verk eenh)\r\nmag niet groter dan eur 9999.999\r\nen niet kleiner dan 0 zijn"),
         Focus::BBPrijs},
        {"bb price below 0", [](auto& p) { p.abtype = 1; p.bbprijs = -0.01; },
         QStringLiteral("Prijs veld (BB, per verk eenh)\r\nmag niet groter dan eur 9999.999\r\nen niet kleiner dan 0 zijn"),
         Focus::BBPrijs},
        {"bb price at the limits", [](auto& p) { p.abtype = 1; p.bbprijs = 9999.999; }, {}},
        {"bb price 0", [](auto& p) { p.abtype = 1; p.bbprijs = 0.0; }, {}},
        {"FHC at FH Aalsmeer is not buyer-bound", [](auto& p) { p.abtype = 2; }, {}},
        {"no picture", [](auto& p) { p.beeldIrns = QStringLiteral(" "); p.partijnr = 7; },
         QStringLiteral("Geen beeld in partij 7 (beeld verplicht ingesteld)"), Focus::Beelden},
        {"no picture, check off", [](auto& p) { p.beeldIrns.clear(); p.beeldCheck = false; }, {}},
        {"first error wins", [](auto& p) { p.fustcode = 0; p.abtype = 1; p.beeldIrns.clear(); },
         QStringLiteral("Fustcode niet ingevuld")},
        // Direct delivery has rules of its own; the buyer-bound price rule does not apply to it.
        {"direct without price", [](auto& p) { p.veilingnr = 0; p.partijnr.reset(); }, QStringLiteral("Prijs niet ingevuld")},
        {"direct sale type 1", [](auto& p) { p.veilingnr = 0; p.abtype = 1; p.bbprijs = 20000.0; },
         QStringLiteral("Aantal verk. eenh. niet ingevuld")},
        {"direct sale type 1 complete", [](auto& p) { p.veilingnr = 0; p.abtype = 1; p.bbprijs = 20000.0; p.fustenPerKar = 2; }, {}},
    };
    // Each row starts from a fresh good partij, so no change carries over to the next row.
    for (const Case& c : cases) {
        PartijCheckInput p = goodPartij();
        c.change(p);
        const PartijCheckResult r = CheckPartij(p);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.focus, c.focus) << c.name;
    }
}

} // namespace
