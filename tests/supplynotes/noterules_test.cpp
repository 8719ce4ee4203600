/*
 * Unit tests for the supply-note rule functions. They cover field presence and validity checks,
 * the GP and cart rules, partij limits, and sort characteristic codes. They also cover the status
 * strings behind the EAB outbox and button, fust stock deltas, delivery times, auction group
 * filtering and the mapping of order lines onto a partij. Most tests are tables: each row starts
 * from okNote(), changes only the fields under test, and streams its inputs on mismatch so a
 * failing row can be named. A failed check returns either an empty string or an optional failure
 * carrying a message and the NoteTab to show.
 */
#include "supplynotes/noterules.h"

#include "core/notes/notestatus.h"

#include <gtest/gtest.h>

using namespace kv::supplynotes;

namespace {

// A complete, ordinary note of auction 1 with one partij: every check passes on it.
NoteFacts okNote()
{
    // Fields left unset keep the NoteFacts defaults. MissingFieldInOrder expects the auction group
    // to be required without setting veilgroepVisible, and AuctionGroupGP expects a GP failure
    // without clearing gp. So the defaults must mean a visible group box, a non-BB note and a
    // non-GP note.
    NoteFacts n;
    n.veilingnr = 1;
    n.vestnr = 1;
    n.nwagens = 1;
    n.aanvoerdernr = 1234;
    // Nonempty, so the note-number check passes; MissingFieldInOrder clears it to reach that
    // check.
    n.abvolgnr = QStringLiteral("123456");
    n.veilgroepnr = QStringLiteral("12");
    // A nonzero numeric buyer, so the note still passes CheckBBBuyer once bbNote is switched on.
    n.koperNrFH = QStringLiteral("4711");
    n.partijCount = 1;
    return n;
}

// Surrounding blanks are trimmed, one sign and leading zeros are allowed, and the value must fit a
// 32-bit int. 2147483647 is the largest accepted and one more is refused. Hex, decimals, inner
// blanks and a double sign all fail, as do empty and blank text.
TEST(NoteRules, WholeNumber)
{
    const struct
    {
        const char* text;
        bool whole;
    } cases[] = {
        {"7", true},       {" 7 ", true},     {"012", true},  {"-3", true},   {"+5", true},
        {"2147483647", true},
        {"", false},       {"  ", false},     {"-", false},   {"12a", false}, {"A1", false},
        {"$12", false},    {"0x1F", false},   {"1.5", false}, {"1 2", false}, {"--1", false},
        {"2147483648", false}, // beyond an integer
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWholeNumber(QString::fromLatin1(c.text)), c.whole) << c.text;
}

TEST(NoteRules, MissingFieldInOrder)
{
    // Seeded with a non-None tab, so the test proves a passing note writes None back rather than
    // leaving the tab untouched.
    NoteTab tab = NoteTab::SortKenm;
    EXPECT_EQ(MissingFieldCaption(okNote(), &tab), QString());
    EXPECT_EQ(tab, NoteTab::None);

    // Three fields are missing at once. Only the first in check order is reported: the group, then
    // the supplier number, then the note number.
    NoteFacts n = okNote();
    n.veilgroepnr = QStringLiteral("  ");
    n.aanvoerdernr = 0;
    n.abvolgnr.clear();
    EXPECT_EQ(MissingFieldCaption(n, &tab), QStringLiteral("Veilgroepnr."));
    EXPECT_EQ(tab, NoteTab::Partijen);

    // The group's tab Partijen is reported with it, while the supplier number reports no tab.
    n.bbNote = true; // BB notes need no auction group
    EXPECT_EQ(MissingFieldCaption(n, &tab), QStringLiteral("Aanvoernummer"));
    EXPECT_EQ(tab, NoteTab::None);
    n.bbNote = false;
    // Hiding the group box drops the group check just as BB does. This call also uses the overload
    // without a tab pointer.
    n.veilgroepVisible = false;
    EXPECT_EQ(MissingFieldCaption(n), QStringLiteral("Aanvoernummer"));
    // A negative number counts as missing, the same as zero.
    n.aanvoerdernr = -1;
    EXPECT_EQ(MissingFieldCaption(n), QStringLiteral("Aanvoernummer"));
    // Only once the supplier number is positive does the cleared abvolgnr surface.
    n.aanvoerdernr = 5;
    EXPECT_EQ(MissingFieldCaption(n), QStringLiteral("Aanvoerbriefnr."));

    // The message takes the error prefix and fixed text, then a blank line, then "Veld = "
    // followed by the caption, all with CRLF line ends.
    EXPECT_EQ(MissingFieldMessage(QStringLiteral("Aanvoernummer")),
              QStringLiteral("Error AVB 5\r\nAlle verplichte (witte) velden nog niet (correct) ingevuld!\r\n\r\n"
                             "Veld = Aanvoernummer"));
}

TEST(NoteRules, InvalidAuctionGroup)
{
    // The table shows where a non-numeric group is refused: auctions 1 and 4 only. Auction 1 makes
    // an exception for product type 3, and BB notes and a hidden box skip the check. Surrounding
    // blanks are trimmed first.
    const QString invalid = QStringLiteral("Ongeldige tekens in Veilgroepnr (moet numeriek zijn)");
    const struct
    {
        const char* group;
        int veilingnr;
        int productType;
        bool bb;
        bool visible;
        bool fails;
    } cases[] = {
        {"12A", 1, 0, false, true, true},
        {"12A", 1, 3, false, true, false}, // auction 1, plants
        {"12A", 3, 0, false, true, false}, // auction 3 takes any group
        {"12A", 4, 0, false, true, true},
        {"12A", 0, 0, false, true, false},
        {"12A", 1, 0, true, true, false},  // BB
        {"12A", 1, 0, false, false, false}, // box hidden
        {"12", 1, 0, false, true, false},
        {" 7 ", 1, 0, false, true, false},
        {"123AB", 4, 0, false, true, false}, // only the first three characters count
        {"A12", 4, 0, false, true, true},
    };
    // Each row overrides the five inputs on a fresh okNote(), so no row's state leaks into the
    // next.
    for (const auto& c : cases) {
        NoteFacts n = okNote();
        n.veilgroepnr = QString::fromLatin1(c.group);
        n.veilingnr = c.veilingnr;
        n.productType = c.productType;
        n.bbNote = c.bb;
        n.veilgroepVisible = c.visible;
        EXPECT_EQ(InvalidFieldText(n), c.fails ? invalid : QString()) << c.group << " auction " << c.veilingnr;
    }
}

TEST(NoteRules, CartFieldsAndGPCarts)
{
    NoteFacts n = okNote();
    // With two carts and one partij, a fusten-per-kar count becomes mandatory.
    n.nwagens = 2;
    EXPECT_EQ(MissingCartFieldCaption(n), QStringLiteral("Fusten Per Kar"));
    n.fustenPerKar = 1;
    EXPECT_EQ(MissingCartFieldCaption(n), QString());
    n.fustenPerKar = 0;
    // With a second partij the field is no longer asked for, even at zero.
    n.partijCount = 2;
    EXPECT_EQ(MissingCartFieldCaption(n), QString());

    const QString gpText = QStringLiteral(
        "Bij GP partijen moet aantal stuwwagens ingevuld en minimaal 1 zijn,\r\n"
        "fusten per kar moet ingevuld en minimaal 1 zijn\r\nen mag er slechts een partijregel ingevuld zijn.");
    const QString cartsText =
        QStringLiteral("Aantal gewone stuwwagens mag niet meer dan 1 zijn\r\nbij kleine meerpartijen aanvoerbrief");
    // The GP rule asks for at least one cart, at least one container per cart and a single partij.
    // The cart rule refuses more than one ordinary cart when there are several partijen. A single
    // cart with three partijen passes.
    const struct
    {
        bool gp;
        int nwagens, perKar, partijen, vestnr, ladingdrager;
        QString expected;
    } cases[] = {
        {true, 1, 10, 1, 1, 0, QString()},
        {true, 0, 10, 1, 1, 0, gpText},
        {true, 1, 0, 1, 1, 0, gpText},
        {true, 1, 10, 2, 1, 0, gpText},
        {true, 0, 0, 1, 5, 0, QString()},  // locations 5 and 24 are free of the GP rule
        {true, 0, 0, 1, 24, 0, QString()},
        {true, 2, 10, 2, 24, 0, cartsText}, // ... but not of the cart rule
        {false, 2, 0, 2, 1, 0, cartsText},
        {false, 2, 0, 2, 1, 1, QString()},  // Danish containers
        {false, 1, 0, 3, 1, 0, QString()},
    };
    // Only the six fields under test change. The note's other fields stay at okNote() values, so
    // any failure comes from these inputs.
    for (const auto& c : cases) {
        NoteFacts g = okNote();
        g.gp = c.gp;
        g.nwagens = c.nwagens;
        g.fustenPerKar = c.perKar;
        g.partijCount = c.partijen;
        g.vestnr = c.vestnr;
        g.ladingdrager = c.ladingdrager;
        EXPECT_EQ(CheckGPCartsText(g), c.expected) << c.gp << ' ' << c.nwagens << ' ' << c.partijen << ' ' << c.vestnr;
    }
}

TEST(NoteRules, BBBuyer)
{
    // The buyer number must be numeric and nonzero after trimming. "000" fails like "0", "12a"
    // fails, and " 12 " passes.
    const QString expected = QStringLiteral(
        "Error AVB 11\r\nBij BB,IB,MVA moet Koper/veilingklantnummer ingevuld zijn.\r\n\r\n"
        "(Koper(veilingklant)nummer ongeldig, kies\r\n koper met geldig kopernummer voor deze\r\n"
        " veiling of vul kopernummer in\r\n voor deze koper in bedrijfscodelijst)");
    const struct
    {
        const char* buyer;
        bool fails;
    } cases[] = {{"", true}, {"  ", true}, {"0", true}, {"000", true}, {"12a", true}, {"4711", false}, {" 12 ", false}};
    for (const auto& c : cases) {
        NoteFacts n = okNote();
        n.bbNote = true;
        n.koperNrFH = QString::fromLatin1(c.buyer);
        const auto failure = CheckBBBuyer(n);
        // ASSERT ends the test at the first row whose failure presence is wrong, so failure is
        // only dereferenced when it was expected.
        ASSERT_EQ(failure.has_value(), c.fails) << c.buyer;
        if (failure) {
            EXPECT_EQ(failure->message, expected);
            EXPECT_EQ(failure->tab, NoteTab::BB);
        }
    }
    // The empty buyer fails only because bbNote is set. On an ordinary note the same blank number
    // is accepted.
    NoteFacts clock = okNote();
    clock.koperNrFH.clear();
    EXPECT_FALSE(CheckBBBuyer(clock)); // only BB notes need a buyer
}

TEST(NoteRules, AuctionGroupGP)
{
    NoteFacts n = okNote();
    n.veilgroepnr = QStringLiteral("45");
    n.partijCount = 2;
    // A group counts as GP when its description holds "GP" as a separate word after a blank, in
    // either case. The description is upper-cased in the message.
    const auto many = CheckAuctionGroup(n, QStringLiteral("Rozen gp groot"));
    ASSERT_TRUE(many);
    // With two partijen the one-partij message wins, even though gp is also unset.
    EXPECT_EQ(many->message, QStringLiteral("Veilgroep 45 (ROZEN GP GROOT) kan alleen voor GP partijen\r\n"
                                            "en dus voor slechts een partij per aanvoerbrief gebruikt worden."));
    EXPECT_EQ(many->tab, NoteTab::Partijen);

    // One partij but no GP marker gives the second message. Setting gp then clears it.
    n.partijCount = 1;
    const auto notGP = CheckAuctionGroup(n, QStringLiteral("Rozen gp groot"));
    ASSERT_TRUE(notGP);
    EXPECT_EQ(notGP->message,
              QStringLiteral("Voor veilgroep 45 (ROZEN GP GROOT)\r\nmoet GP aanduiding geselecteerd zijn."));
    n.gp = true;
    EXPECT_FALSE(CheckAuctionGroup(n, QStringLiteral("Rozen gp groot")));

    // With gp off and two partijen, groups whose description lacks the word pass outright.
    n.gp = false;
    n.partijCount = 2;
    EXPECT_FALSE(CheckAuctionGroup(n, QStringLiteral("Rozen GPO")));   // " GPO" is no GP group
    EXPECT_FALSE(CheckAuctionGroup(n, QStringLiteral("GP rozen")));    // needs the blank before GP
    EXPECT_FALSE(CheckAuctionGroup(n, QStringLiteral("Rozen groot")));
    // The same GP description fails at auction 3 as at auction 1, because partijCount is still 2.
    n.veilingnr = 3;
    EXPECT_TRUE(CheckAuctionGroup(n, QStringLiteral("Rozen GP")));
    n.veilingnr = 4; // only auctions 1 and 3
    EXPECT_FALSE(CheckAuctionGroup(n, QStringLiteral("Rozen GP")));
}

TEST(NoteRules, PartijCount)
{
    // partijCount is the number of partijen already on the note, and the check guards adding one
    // more.
    const QString oneOnly =
        QStringLiteral("Aantal partijen mag niet meer dan 1 zijn\r\nvoor een GP/meerkarren brief of VRM Planten DC");
    const struct
    {
        int veilingnr, partijen, nwagens;
        bool gp;
        int vestnr, productType, ladingdrager;
        QString expected;
        NoteTab tab;
    } cases[] = {
        {4, 0, 3, true, 1, 0, 0, QString(), NoteTab::None}, // the first partij may always be added
        {4, 23, 1, false, 6, 0, 0, QString(), NoteTab::None},
        {4, 24, 1, false, 6, 0, 0,
         QStringLiteral("Error AVB 1\r\nNiet meer dan 24 partijen per EAB toegestaan.\r\n"
                        "Ga terug met Ok voor een nieuwe aanvoerbrief."),
         NoteTab::None},
        {1, 1, 2, false, 1, 0, 0, oneOnly, NoteTab::Partijen},
        {1, 1, 1, true, 1, 0, 0, oneOnly, NoteTab::Partijen},
        {1, 1, 1, true, 5, 0, 0, QString(), NoteTab::None},
        {3, 1, 0, false, 24, 3, 1, oneOnly, NoteTab::Partijen},
        {3, 1, 0, false, 24, 3, 0, QString(), NoteTab::None},
        {0, 5, 1, false, 0, 0, 0, QString(), NoteTab::None}, // direct delivery: no limit
    };
    for (const auto& c : cases) {
        NoteFacts n = okNote();
        n.veilingnr = c.veilingnr;
        n.partijCount = c.partijen;
        n.nwagens = c.nwagens;
        n.gp = c.gp;
        n.vestnr = c.vestnr;
        n.productType = c.productType;
        n.ladingdrager = c.ladingdrager;
        const auto failure = CheckPartijCount(n);
        // A missing failure is compared as an empty message, so rows with no expected failure
        // share one comparison.
        EXPECT_EQ(failure ? failure->message : QString(), c.expected) << c.veilingnr << '/' << c.partijen;
        if (failure) {
            EXPECT_EQ(failure->tab, c.tab);
        }
    }
}

TEST(NoteRules, SortCodes)
{
    const struct
    {
        const char* code;
        bool valid;
    } codes[] = {{"s20", true}, {"S62", true}, {"S2A", false}, {"SS20", false}, {"20", false}, {"S-1", false},
                 {"S 1", false}, {"120", false}, {"", false}};
    for (const auto& c : codes)
        EXPECT_EQ(IsValidSortCode(QString::fromLatin1(c.code)), c.valid) << c.code;

    const struct
    {
        int n;
        const char* code;
        const char* value;
        bool columnVisible;
        QString expected;
        NoteTab tab;
    } cases[] = {
        {2, "", "", true, QString(), NoteTab::None},
        {2, "s20", "012", true, QString(), NoteTab::None},
        {2, "", "5", true,
         QStringLiteral("Sorteerkenmerk code no. 2 moet ingevuld zijn\r\nindien de waarde hiervoor is ingevuld\r\n\r\n"
                        "in partij nr. 3."),
         NoteTab::SortKenm},
        {2, "S2A", "5", true, QStringLiteral("Sorteerkenmerk code nr. 2 (=S2A) ongeldig\r\n\r\nin partij nr. 3."),
         NoteTab::SortKenm},
        {2, "S20", "", true, QStringLiteral("Sorteerkenmerk Lengte moet ingevuld zijn\r\n\r\nin partij nr. 3."),
         NoteTab::Partijen},
        {2, "S20", "", false,
         QStringLiteral("Sorteerkenmerk waarde no. 2 moet ingevuld zijn\r\nindien een kenmerkcode (=S20) is ingevuld"
                        "\r\n\r\nin partij nr. 3."),
         NoteTab::SortKenm},
        {5, "S20", "", true, // from characteristic 5 on there is no grid column
         QStringLiteral("Sorteerkenmerk waarde no. 5 moet ingevuld zijn\r\nindien een kenmerkcode (=S20) is ingevuld"
                        "\r\n\r\nin partij nr. 3."),
         NoteTab::SortKenm},
        {2, "S20", "A1", true,
         QStringLiteral("Waarde A1 voor sorteerkenmerk nr. 2 (Lengte) is ongeldig\r\n\r\nin partij nr. 3."),
         NoteTab::Partijen},
        {7, "S20", "A1", true,
         QStringLiteral("Waarde A1 voor sorteerkenmerk nr. 7 (Lengte) is ongeldig\r\n\r\nin partij nr. 3."),
         NoteTab::SortKenm},
    };
    for (const auto& c : cases) {
        SortCharacteristic sk;
        sk.n = c.n;
        sk.code = QString::fromLatin1(c.code);
        sk.value = QString::fromLatin1(c.value);
        // Every row shares this description, so only the message wording and the tab differ
        // between branches.
        sk.description = QStringLiteral("Lengte");
        sk.columnVisible = c.columnVisible;
        sk.partijnr = 3;
        const auto failure = CheckSortCode(sk);
        EXPECT_EQ(failure ? failure->message : QString(), c.expected) << c.code << '=' << c.value;
        if (failure) {
            EXPECT_EQ(failure->tab, c.tab) << c.code << '=' << c.value;
        }
    }
}

TEST(NoteRules, DuplicateNoteNumbers)
{
    // The note's own number is checked against the list too. Both sides are trimmed and compared
    // without case.
    const QString dup =
        QStringLiteral("Er zijn dubbele aanvoerbriefnummers ingevuld in de lijst met volgwagenbriefnummers.");
    const struct
    {
        const char* number;
        const char* lines;
        bool duplicate;
    } cases[] = {
        {"AB1230", "ab1231\r\nab1232", false},
        {"AB1230", "ab1231\r\nAB1231", true},   // letter case does not count
        {"ab1230a", "AB1230A", true},           // nor with the note number
        {" AB1230 ", "AB1230", true},
        {"AB1230", "AB1231\r\n\r\n\r\n", false}, // blank lines are no numbers
        {"AB1230", "\n\nAB1231\n", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckNoteNumbersText(QString::fromLatin1(c.number), QString::fromLatin1(c.lines)),
                  c.duplicate ? dup : QString())
            << c.number << " / " << c.lines;

    // The partij suffix is appended after a blank, as " in partij N".
    EXPECT_EQ(PartijFailureText(QStringLiteral("Geen fustcode"), 4), QStringLiteral("Geen fustcode in partij 4"));
}

TEST(NoteRules, StatusReading)
{
    const struct
    {
        const char* status;
        bool sent;
        // Status strings are read in two-character fields. A first field of 2, 4, 5 or 6 counts as
        // already sent. A second field of 2, 3 or 4 maps to items 1, 2 and 3, and any other,
        // missing or non-numeric value maps to 0.
        int item;
    } cases[] = {{"", false, 0},         {" 1 1", false, 0},  {" 2 2", true, 1}, {" 3 3", false, 2},
                 {" 4 4", true, 3},      {" 5 1", true, 0},   {" 6", true, 0},   {" 7 5", false, 0},
                 {"1X X", false, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsAlreadySent(QString::fromLatin1(c.status)), c.sent) << '"' << c.status << '"';
        EXPECT_EQ(MessageCodeItem(QString::fromLatin1(c.status)), c.item) << '"' << c.status << '"';
    }
    // Items outside 0 to 3 have no text and return an empty string.
    EXPECT_EQ(MessageCodeItemText(0), QStringLiteral("Origineel"));
    EXPECT_EQ(MessageCodeItemText(1), QStringLiteral("Vervang reeds verzonden bericht"));
    EXPECT_EQ(MessageCodeItemText(2), QStringLiteral("Annuleer reeds verzonden bericht"));
    EXPECT_EQ(MessageCodeItemText(3), QStringLiteral("EAB zonder kar      ('Addition')"));
    EXPECT_EQ(MessageCodeItemText(4), QString());
}

TEST(NoteRules, SaleDatePassedAtHalfADay)
{
    // The boundary is exactly twelve hours: one second less has not passed. A sale time equal to
    // now or in the future has not passed either.
    const QDateTime now(QDate(2024, 3, 12), QTime(14, 0));
    EXPECT_FALSE(SaleDatePassed(now, now));
    EXPECT_FALSE(SaleDatePassed(now.addSecs(-11 * 3600 - 3599), now));
    EXPECT_TRUE(SaleDatePassed(now.addSecs(-12 * 3600), now));
    EXPECT_TRUE(SaleDatePassed(now.addSecs(-13 * 3600), now));
    EXPECT_FALSE(SaleDatePassed(now.addDays(1), now));
}

// Declining the outbox undoes only "in outbox": a sent, confirmed, failed or error state stays.
TEST(NoteRules, OutboxSteps)
{
    const struct
    {
        // DeclineOutbox blanks the second character only when it is '1', and then pads the result
        // to ten characters. Strings it leaves alone are returned unpadded, and an empty status
        // stays empty.
        const char* before;
        const char* declined;
    } declines[] = {
        {" 1 1", "   1      "},
        {" 2 1   1", " 2 1   1"},
        {" 3", " 3"},
        {" 4 2", " 4 2"},
        {" 5", " 5"},
        {" 6", " 6"},
        {"", ""},
    };
    for (const auto& d : declines)
        EXPECT_EQ(DeclineOutbox(QString::fromLatin1(d.before)), QString::fromLatin1(d.declined)) << d.before;

    // PutStatusInOutbox writes '1' as the second character and pads to ten. With the flag true it
    // also sets the seventh character to '1', keeping the second field.
    EXPECT_EQ(PutStatusInOutbox(QStringLiteral("1"), false), QStringLiteral("11        "));
    EXPECT_EQ(PutStatusInOutbox(QStringLiteral(" 4 2"), true), QStringLiteral(" 1 2  1   "));
    // Put in, then declined: back to the start (padded).
    EXPECT_EQ(DeclineOutbox(PutStatusInOutbox(QStringLiteral("1  1"), false)), QStringLiteral("1  1      "));
}

TEST(NoteRules, EABButton)
{
    using namespace kv::core;
    const QString sendHint = QStringLiteral(
        "Maak klaar voor verzenden / zet de aanvoerbrief in de EAB postbus\r\n"
        "Voor Connect/BB wordt automatisch ook een EKT verzonden indien\r\nEKT e-mail ingevuld voor de koper.");
    // Each of these statuses has a first field of 1 or 3, which disables the button.
    for (const char* status : {" 1", " 3", " 1 2   1"}) {
        const EABButtonState s = EABButtonStateFor(AVBStatusFlags(QString::fromLatin1(status)));
        EXPECT_EQ(s.caption, QStringLiteral("EAB in postbus")) << status;
        EXPECT_EQ(s.hint, QStringLiteral("Het EAB bericht staat reeds in de postbus"));
        EXPECT_FALSE(s.enabled);
    }
    // A '1' in the seventh character alone ("      1") leaves the button enabled, so only the
    // first field decides it. The '&' in the caption marks the keyboard accelerator in Qt.
    for (const char* status : {"", " 2", " 4", " 5", " 6", "      1"}) {
        const EABButtonState s = EABButtonStateFor(AVBStatusFlags(QString::fromLatin1(status)));
        EXPECT_EQ(s.caption, QStringLiteral("&Zend / Naar EAB Postbus")) << status;
        EXPECT_EQ(s.hint, sendHint);
        EXPECT_TRUE(s.enabled);
    }
    // Only the start and end of the warning are pinned, so the middle text may change without
    // breaking the test.
    EXPECT_TRUE(AlreadySentWarning().startsWith(
        QStringLiteral("Van deze aanvoerbrief is reeds een origineel EAB verzonden.\r\n\r\nIndien wijzigingen")));
    EXPECT_TRUE(AlreadySentWarning().endsWith(
        QStringLiteral("\r\n\r\n(klik op \"Ok\" om door te gaan en deze waarschuwing te negeren)")));
}

TEST(NoteRules, FustStockDelta)
{
    // Shown: 10 of code 5, 4 of code 7, one without container. Now: 12 of code 5, 3 of code 9, code 7 gone.
    const QMap<int, int> delta = FustStockDelta({5, 7, 0}, {10, 4, 8}, {5, 9, 0}, {12, 3, 6});
    const QMap<int, int> expected{{5, -2}, {7, 4}, {9, -3}};
    EXPECT_EQ(delta, expected);

    // Unchanged partijen net to 0; a new note gives only takes.
    EXPECT_EQ(FustStockDelta({5, 5}, {2, 3}, {5}, {5}), (QMap<int, int>{{5, 0}}));
    EXPECT_EQ(FustStockDelta({}, {}, {5, 5}, {2, 3}), (QMap<int, int>{{5, -5}}));
    // Once the current partijen are taken as the shown ones, a second pass changes nothing.
    const QMap<int, int> again = FustStockDelta({5, 9, 0}, {12, 3, 6}, {5, 9, 0}, {12, 3, 6});
    for (int d : again)
        EXPECT_EQ(d, 0);
}

TEST(NoteRules, GPFustTotal)
{
    const struct
    {
        // A zero GP total or a note without partijen passes. Equal totals pass only with one
        // partij. Every other case reports by default or when the flag is true, and asks to set
        // the count when it is false.
        int total, partijen, count;
        GPFustOutcome report, quiet;
    } cases[] = {
        {0, 2, 5, GPFustOutcome::Pass, GPFustOutcome::Pass},
        {24, 1, 24, GPFustOutcome::Pass, GPFustOutcome::Pass},
        {24, 0, 24, GPFustOutcome::Pass, GPFustOutcome::Pass},
        {24, 1, 20, GPFustOutcome::Report, GPFustOutcome::SetCount},
        {24, 2, 24, GPFustOutcome::Report, GPFustOutcome::SetCount}, // two partijen report even when equal
    };
    for (const auto& c : cases) {
        // The default argument must behave like true, so both calls share the report column.
        EXPECT_EQ(GPFustCheck(c.total, c.partijen, c.count), c.report);
        EXPECT_EQ(GPFustCheck(c.total, c.partijen, c.count, true), c.report);
        EXPECT_EQ(GPFustCheck(c.total, c.partijen, c.count, false), c.quiet);
    }
    // The total is followed by " ." with a blank, and the partij count appears in parentheses.
    EXPECT_EQ(GPFustTotalMessage(24, 20),
              QStringLiteral("Het totaal aantal GP Fusten is nu 24 .\r\nDit komt niet overeen met het totaal aantal\r\n"
                             "fusten in de partijregel (20).\r\n\r\nPas de aantallen of GP aanduiding aan."));
}

TEST(NoteRules, DeliveryDateTime)
{
    // The date part of current is ignored; only its time can carry over.
    const QDate sale(2024, 3, 1); // the day before is in another month
    const QDateTime current(QDate(2023, 1, 1), QTime(6, 30));
    // The first flag picks the sale day (true) or the day before (false). The second flag uses a
    // fixed time, 9:00 on the sale day or 21:00 the day before, instead of keeping current's time.
    EXPECT_EQ(DeliveryDateTimeFor(sale, true, current, true), QDateTime(sale, QTime(9, 0)));
    EXPECT_EQ(DeliveryDateTimeFor(sale, false, current, true), QDateTime(QDate(2024, 2, 29), QTime(21, 0)));
    EXPECT_EQ(DeliveryDateTimeFor(sale, true, current, false), QDateTime(sale, QTime(6, 30)));
    EXPECT_EQ(DeliveryDateTimeFor(sale, false, current, false), QDateTime(QDate(2024, 2, 29), QTime(6, 30)));
    // No time yet to keep: the default one.
    EXPECT_EQ(DeliveryDateTimeFor(sale, false, QDateTime(), false), QDateTime(QDate(2024, 2, 29), QTime(21, 0)));
    // An invalid sale date yields an invalid QDateTime whatever the other arguments are.
    EXPECT_FALSE(DeliveryDateTimeFor(QDate(), true, current, true).isValid());
}

TEST(NoteRules, AuctionGroupList)
{
    const struct
    {
        // The row lists its auction, location, product type and active flag, in the order the
        // stream at the loop prints them.
        VeilgroepRow row;
        int veilingnr, vestnr, productType;
        bool filter;
        bool shown;
    } cases[] = {
        {{3, 2, 0, true}, 3, 2, 0, false, true},
        {{3, 2, 0, false}, 3, 2, 0, false, false}, // inactive
        {{1, 2, 0, true}, 3, 2, 0, false, false},  // other auction
        {{3, 4, 0, true}, 3, 2, 0, false, false},  // other location
        {{3, 4, 0, true}, 3, 0, 0, false, true},   // no location: all of the auction
        {{3, 2, 1, true}, 3, 2, 4, false, true},   // product type only with the setting
        {{3, 2, 1, true}, 3, 2, 4, true, false},
        {{3, 2, 4, true}, 3, 2, 4, true, true},
        {{3, 2, 1, true}, 3, 2, 3, true, true},    // plants of auction 3 are never filtered
        {{1, 1, 1, true}, 1, 1, 3, true, false},
    };
    // A row must be active and of the same auction. A location of 0 admits every location. Product
    // types are compared only when the filter setting is on, except for product type 3 at auction
    // 3.
    for (const auto& c : cases)
        EXPECT_EQ(VeilgroepRowShown(c.row, c.veilingnr, c.vestnr, c.productType, c.filter), c.shown)
            << c.row.veilingnr << '/' << c.row.vestnr << '/' << c.row.productType;
}

TEST(NoteRules, OrderLineCartSplit)
{
    const struct
    {
        double total, perFust, perTrolley;
        bool single;
        int fustCount;
        bool split;
        int nwagens, perKar;
        std::optional<int> rest;
    } cases[] = {
        {1000, 50, 400, true, 20, true, 3, 8, 4},            // 8 per cart: 8 + 8 + 4
        {800, 50, 400, true, 16, true, 2, 8, std::nullopt},  // no remainder
        {1010, 50, 400, true, 21, true, 3, 8, 5},            // containers rounded up
        {1000, 50, 400, false, 20, false, 0, 0, std::nullopt}, // several lines: no split
        {1000, 50, 0, true, 20, false, 0, 0, std::nullopt},
        {1000, 50, 30, true, 20, false, 0, 0, std::nullopt},   // trolley smaller than a container
        {1000, 50, 420, true, 20, false, 0, 0, std::nullopt},  // not a whole number of containers
        {1000, 0, 400, true, 0, false, 0, 0, std::nullopt},    // no count per container
        {1000, 0.5, 400, true, 0, false, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        OrderLineInput line;
        line.totalUnits = c.total;
        line.unitsPerFust = c.perFust;
        line.unitsPerTrolley = c.perTrolley;
        // An empty partij is passed here, so sort-characteristic placement plays no part. Only the
        // container and cart numbers are checked.
        const OrderLineFill fill = MapOrderLine(line, {}, c.single);
        const auto where = testing::Message() << c.total << '/' << c.perFust << '/' << c.perTrolley;
        EXPECT_EQ(fill.fustCount, c.fustCount) << where;
        EXPECT_EQ(fill.cartSplit, c.split) << where;
        EXPECT_EQ(fill.nwagens, c.nwagens) << where;
        EXPECT_EQ(fill.fustenPerKar, c.perKar) << where;
        EXPECT_EQ(fill.fustenRestKar, c.rest) << where;
    }
}

TEST(NoteRules, OrderLineCodes)
{
    OrderLineInput line;
    // Ten codes fill every sk slot. S62, S98, I01, K01 and P01 go to fixed fields, the other valid
    // S codes become sort characteristics, and the malformed one is refused.
    const char* codes[10][2] = {{"S62", "NL"}, {"S20", "60"}, {"S98", "A1"}, {"S21", "5"}, {"S20", "70"},
                                {"I01", "2"},  {"K01", "507"}, {"P01", "1"}, {"X'1", "9"}, {"S30", "1"}};
    for (int i = 0; i < 10; ++i) {
        line.sk[i] = QString::fromLatin1(codes[i][0]);
        line.skValue[i] = QString::fromLatin1(codes[i][1]);
    }
    // The partij already holds codes in zero-based slots 0, 1 and 3. A line code equal to one of
    // these lands in that slot.
    PartijSortSlots partij;
    partij.code[0] = QStringLiteral("S05");
    partij.code[1] = QStringLiteral("S20");
    partij.code[3] = QStringLiteral("S30");

    const OrderLineFill fill = MapOrderLine(line, partij, true);
    const QMap<QString, QString> fixed{{QStringLiteral("COUNTRYOFORIGINCODE"), QStringLiteral("NL")},
                                       {QStringLiteral("QCODE"), QStringLiteral("A1")},
                                       {QStringLiteral("INFOCODE"), QStringLiteral("2")},
                                       {QStringLiteral("KEURCODE1"), QStringLiteral("507")},
                                       {QStringLiteral("PKA"), QStringLiteral("1")}};
    EXPECT_EQ(fill.fixedFields, fixed);
    using SK = std::pair<QString, QString>;
    // Keys are zero-based slots: 1 is characteristic 2. A code with no matching slot, or whose
    // matching slot is already taken, goes to the next free slot from 4.
    const QMap<int, SK> sks{
        {1, SK(QStringLiteral("S20"), QStringLiteral("60"))}, // matches the partij's characteristic 2
        {4, SK(QStringLiteral("S21"), QStringLiteral("5"))},  // unmatched: from 5 upward
        {5, SK(QStringLiteral("S20"), QStringLiteral("70"))}, // S20 again: characteristic 2 is taken
        {3, SK(QStringLiteral("S30"), QStringLiteral("1"))},
    };
    EXPECT_EQ(fill.sortCharacteristics, sks);
    EXPECT_EQ(fill.refusedCodes, QStringList{QStringLiteral("X'1")}); // not a letter and two digits

    // Stops at the first empty code.
    OrderLineInput gap;
    gap.sk[0] = QStringLiteral("S20");
    gap.skValue[0] = QStringLiteral("1");
    gap.sk[2] = QStringLiteral("S21");
    gap.skValue[2] = QStringLiteral("2");
    EXPECT_EQ(MapOrderLine(gap, {}, true).sortCharacteristics,
              (QMap<int, SK>{{4, SK(QStringLiteral("S20"), QStringLiteral("1"))}}));
}

TEST(NoteRules, OrderLineBeyondTenCharacteristics)
{
    // S40 to S49 match nothing in the empty partij, so all of them compete for slots 4 to 9.
    OrderLineInput line;
    for (int i = 0; i < 10; ++i) {
        line.sk[i] = QStringLiteral("S%1").arg(40 + i);
        line.skValue[i] = QString::number(i);
    }
    const OrderLineFill fill = MapOrderLine(line, {}, true);
    ASSERT_EQ(fill.sortCharacteristics.size(), 6); // characteristics 5 to 10
    EXPECT_EQ(fill.sortCharacteristics.firstKey(), 4);
    EXPECT_EQ(fill.sortCharacteristics.lastKey(), 9);
    EXPECT_EQ(fill.sortCharacteristics.value(9).first, QStringLiteral("S45"));
    // Once the six free slots are full, the remaining codes are refused in line order.
    EXPECT_EQ(fill.refusedCodes, (QStringList{QStringLiteral("S46"), QStringLiteral("S47"), QStringLiteral("S48"),
                                              QStringLiteral("S49")}));
}

} // namespace
