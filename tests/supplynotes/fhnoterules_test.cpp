/*
 * Unit tests for the supply-note rules. A table runs each auction-rule case against one set of
 * facts that passes, changed in a single way, and checks the first failure's message prefix and
 * tab. Further tests pin the note count, the missing-cart-field text, the automatic GP code, the
 * forbidden-letters text, and the checks on the note's own and follow-cart numbers.
 */
#include "supplynotes/fhnoterules.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kv::supplynotes;

namespace {

// The baseline every table row starts from: two cart-number lines for two carts, with location 2
// and one partij. The padded " 7 " shows that surrounding spaces do not make a cart number
// invalid.
FHNoteFacts passing()
{
    FHNoteFacts n;
    n.karnrsControl = true;
    n.cartNumberLines = {QStringLiteral("123456"), QStringLiteral(" 7 ")};
    n.nwagensCount = 2;
    n.vestnr = 2;
    n.vestigingText = QStringLiteral("Naaldwijk");
    n.partijCount = 1;
    return n;
}

} // namespace

TEST(FHNoteRules, AuctionRulesTable)
{
    const struct {
        const char* name;
        std::function<void(FHNoteFacts&)> change;
        // A null prefix means CheckFHAuctionRules must return no failure; otherwise the message
        // must start with this text.
        const char* startsWith; // nullptr: passes
        NoteTab tab;
    } rows[] = {
        {"passes", [](FHNoteFacts&) {}, nullptr, NoteTab::None},
        {"blank line", [](FHNoteFacts& n) { n.cartNumberLines << QString(); }, "Ongeldig karnummer \"\"", NoteTab::Fust},
        {"minus one", [](FHNoteFacts& n) { n.cartNumberLines[1] = QStringLiteral("-1"); }, "Ongeldig karnummer \"-1\"", NoteTab::Fust},
        {"seven digits", [](FHNoteFacts& n) { n.cartNumberLines[0] = QStringLiteral("1234567"); }, "Ongeldig karnummer \"1234567\"", NoteTab::Fust},
        {"control off", [](FHNoteFacts& n) { n.karnrsControl = false; n.cartNumberLines = {QStringLiteral("x")}; }, nullptr, NoteTab::None},
        {"too few", [](FHNoteFacts& n) { n.nwagensCount = 3; }, "Tekort Karnummers ingevuld\r\nVul 3 karnummers in", NoteTab::Fust},
        {"too few BB", [](FHNoteFacts& n) { n.nwagensCount = 3; n.bbNote = true; }, nullptr, NoteTab::None},
        {"danish no shelves", [](FHNoteFacts& n) { n.ladingdrager = 1; }, "Bij Deense wagens moet ook Aantal platen", NoteTab::None},
        {"danish type 3", [](FHNoteFacts& n) { n.ladingdrager = 1; n.productType = 3; }, nullptr, NoteTab::None},
        {"location 1", [](FHNoteFacts& n) { n.vestnr = 1; n.vestigingText = QStringLiteral("Aalsmeer"); }, "Vestiging Aalsmeer is alleen bedoeld voor BB", NoteTab::None},
        {"location 6 BB", [](FHNoteFacts& n) { n.vestnr = 6; n.bbNote = true; }, nullptr, NoteTab::None},
        {"clock service 2", [](FHNoteFacts& n) { n.abtype = 4; }, "Klokservice kan alleen", NoteTab::None},
        {"clock service 24", [](FHNoteFacts& n) { n.abtype = 4; n.vestnr = 24; }, nullptr, NoteTab::None},
        {"sample ok", [](FHNoteFacts& n) { n.monsterbrief = true; n.gp = true; n.nwagensCount = 1; n.cartNumberLines.pop_back(); n.relatedAvbnr = QStringLiteral("AB12C"); }, nullptr, NoteTab::None},
        {"sample 2 partijen", [](FHNoteFacts& n) { n.monsterbrief = true; n.gp = true; n.nwagensCount = 1; n.partijCount = 2; n.relatedAvbnr = QStringLiteral("AB12C"); }, "Monsterpartij/kar moet altijd", NoteTab::None},
        {"sample no related", [](FHNoteFacts& n) { n.monsterbrief = true; n.gp = true; n.nwagensCount = 1; }, "Monsterpartij/kar moet altijd", NoteTab::None},
        {"related alone", [](FHNoteFacts& n) { n.relatedAvbnr = QStringLiteral("AB12C"); }, "\"Hoort bij .... aanvoerbrief\"", NoteTab::None},
        {"related danish", [](FHNoteFacts& n) { n.relatedAvbnr = QStringLiteral("AB12C"); n.ladingdrager = 1; n.legbordenPerKar = 2; }, nullptr, NoteTab::None},
    };
    for (const auto& r : rows) {
        // Each row gets a fresh copy of the baseline, so one row's change never reaches the next
        // row.
        FHNoteFacts n = passing();
        r.change(n);
        const auto failure = CheckFHAuctionRules(n);
        if (!r.startsWith) {
            // The message is printed only if a failure came back when none was expected, so the
            // log shows which rule fired.
            EXPECT_FALSE(failure) << r.name << ": " << (failure ? failure->message.toStdString() : "");
            continue;
        }
        // ASSERT ends the whole test at the first row that wrongly passes, so later rows go
        // unchecked until it is resolved.
        ASSERT_TRUE(failure) << r.name;
        // Only a prefix is compared, so text after it, such as "\r\nVul 3 karnummers in" in the
        // longer cases, may vary.
        EXPECT_TRUE(failure->message.startsWith(QString::fromUtf8(r.startsWith))) << r.name << ": " << failure->message.toStdString();
        EXPECT_EQ(failure->tab, r.tab) << r.name;
    }
}

TEST(FHNoteRules, CountsAndGP)
{
    // Only the last argument differs between the first two calls, and the result goes from 1 to 3.
    EXPECT_EQ(FHNoteCount(3, true, false, 3, true, 1), 1);
    EXPECT_EQ(FHNoteCount(3, true, false, 3, true, 2), 3);
    EXPECT_EQ(FHNoteCount(3, false, true, 1, true, 1), 3);
    // An empty string means no field is missing; otherwise the text names the field, as "Fusten
    // Per Kar" below.
    EXPECT_EQ(FHMissingCartField(1, 3, true, true, 1, 0), QString());
    EXPECT_TRUE(FHMissingCartField(1, 3, false, false, 1, 0).startsWith(QStringLiteral("Fusten Per Kar")));
    EXPECT_EQ(FHMissingCartField(2, 3, false, false, 1, 0), QString());

    // An unset optional means no GP code is chosen, which is different from an empty string. At
    // location 3 with one cart, 17 containers give no code and 18 give "GP". Carts given as "x"
    // also give no code.
    const struct { int partijen, vest; const char* carts; int fust; std::optional<QString> gp; } gp[] = {
        {1, 3, "1", 17, std::nullopt}, {1, 3, "1", 18, QStringLiteral("GP")}, {1, 3, "2", 0, QStringLiteral("GP")},
        {1, 3, "3", 0, QStringLiteral("GP+")}, {1, 2, "1", 30, std::nullopt}, {1, 2, "2", 0, QStringLiteral("GP")},
        {2, 3, "3", 0, QString()}, {1, 2, "x", 0, std::nullopt},
    };
    for (const auto& g : gp)
        EXPECT_EQ(FHAutoGPCode(g.partijen, g.vest, QString::fromLatin1(g.carts), g.fust), g.gp) << g.vest << g.carts << g.fust;

    // "AB1O2" contains an O, so the text names the number; "AB1C2" uses none of I, O or U and
    // yields an empty string.
    EXPECT_EQ(FHForbiddenLettersText(QStringLiteral("AB1O2")),
              QStringLiteral("Aanvoerbriefnr.: AB1O2 is ongeldig\r\n- letters \"IOU\" niet gebruiken !"));
    EXPECT_EQ(FHForbiddenLettersText(QStringLiteral("AB1C2")), QString());
}

TEST(FHNoteRules, VerifyNumbers)
{
    // The first entry must equal the note's own number; each later entry must match the
    // follow-cart line one place before it.
    const TBriefNrDataArray nrs{{"1", "K7B30A"}, {"1", "K7B30B"}, {"1", "K7B30C"}};
    const QStringList lines{QStringLiteral("K7B30B"), QStringLiteral("K7B30C")};
    EXPECT_NO_THROW(VerifyFHNumbers(QStringLiteral("K7B30A"), lines, 3, nrs));
    const struct { QString note; QStringList lines; int count; const char* text; } bad[] = {
        {QStringLiteral("K7B30X"), lines, 3, "ABvnredit.Text (K7B30X)<>BriefNrDataArray[0].Briefnr (K7B30A)"},
        {QStringLiteral("K7B30A"), {QStringLiteral("K7B30B")}, 3, "ABnrsvolgwagensmemo.Lines.Count (1)<>Length(BriefNrDataArray)-1 (2)"},
        {QStringLiteral("K7B30A"), lines, 2, "CalcNbrieven_for_VolgABnrs (2)<>Length(BriefNrDataArray) (3)"},
        {QStringLiteral("K7B30A"), {QStringLiteral("K7B30B"), QStringLiteral("K7B30D")}, 3, "Lines[i-1] (K7B30D)<>BriefNrDataArray[i].Briefnr (K7B30C), i=2"},
    };
    for (const auto& b : bad) {
        try {
            VerifyFHNumbers(b.note, b.lines, b.count, nrs);
            // Reached only if no exception was thrown, which marks that row as failed.
            ADD_FAILURE() << b.text;
        } catch (const FHNumbersError& e) {
            // Every error text starts with the same fixed header, followed by the specific
            // mismatch.
            EXPECT_EQ(e.text(), QStringLiteral("Unexpected FHnrs error:\r\n") + QString::fromUtf8(b.text));
        }
    }
    EXPECT_EQ(ChangedFHNumbersText(nrs, nrs), QString());
    // The first number stays the same while the two follow numbers change, so the message lists
    // the old pair and then the new pair.
    const TBriefNrDataArray moved{{"1", "K7B30A"}, {"1", "K7B30D"}, {"1", "K7B30E"}};
    EXPECT_EQ(ChangedFHNumbersText(nrs, moved),
              QStringLiteral("De aanvoerbriefnummers K7B30B, K7B30C zijn inmiddels elders gebruikt.\r\n"
                             "Deze aanvoerbrief krijgt de nummers K7B30D, K7B30E."));
}
