/*
 * These tests check how ReadEABResponse fills the Response globals and EABResponses from APERAK
 * texts, and how BookEABResponse then changes the STATUS of AVBRIEVEN rows and the ERRORMESSAGES
 * of AVPARTIJEN rows. Helpers build variant B texts with errors or a confirmation, plus timed
 * answers. Reading tests run with ScriptedDialogs only. Booking tests use the ResponseBooking
 * fixture, whose book helper always reads before booking, because booking works on the globals the
 * read filled in. Most booking checks look at the second character of STATUS.
 */
#include "messaging/eabresponse.h"

#include "core/codes/codevalues.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

using namespace kv::messaging;
using kv::test::ScriptedDialogs;
namespace ui = kv::ui;

namespace {

// Drops only the empty element left by a final newline. Inner lines stay as they are, including
// continuation lines that start with a space.
QStringList linesOf(const char* text)
{
    QStringList lines = QString::fromLatin1(text).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Variant B: references and codes from RFF+ACL and the ERC.
const char* const kErrorsOnLots2And3 = "UNB+UNOA:2+8:ZZ+8712345000009:14+260310:1200+R1'\n"
                                       "UNH+1+APERAK:D:96A:UN:EAB001'\n"
                                       "BGM+313+RSP1+9'\n"
                                       "DTM+137:202603101200:203'\n"
                                       "RFF+ACL:12345'\n"
                                       "NAD+MF+500:::91'\n"
                                       "ERC+E12'\n"
                                       "RFF+ACL:12345:2'\n"
                                       "FTX+AAO+2+E12+Productcode onbekend:regel 2'\n"
                                       "ERC+E13'\n"
                                       "RFF+ACL:12345:3'\n"
                                       "FTX+AAO+3+E13+%1:x'\n"
                                       "UNT+12+1'\n"
                                       "UNZ+1+R1'\n";

// lot3Text replaces %1 in the second FTX. After the split, index 5 is the NAD line and index 10 is
// the RFF of the second error, and later tests rely on both.
QStringList errorsOnLots2And3(const QString& lot3Text = QStringLiteral("Fustcode fout"))
{
    return QString::fromLatin1(kErrorsOnLots2And3).arg(lot3Text).split(u'\n', Qt::SkipEmptyParts);
}

// ERC+000 with no lot reference confirms the whole note nr. Index 5 is again the NAD line.
QStringList confirmation(const char* nr)
{
    return QString::fromLatin1("UNB+UNOA:2+8:ZZ+8712345000009:14+260310:1200+R2'\n"
                               "UNH+1+APERAK:D:96A:UN:EAB001'\n"
                               "BGM+313+RSP2+9'\n"
                               "DTM+137:202603101300:203'\n"
                               "RFF+ACL:%1'\n"
                               "NAD+MF+500:::91'\n"
                               "ERC+000'\n"
                               "UNT+7+1'\n"
                               "UNZ+1+R2'\n")
        .arg(QLatin1String(nr))
        .split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// ---- Reading

TEST(ReadEABResponse, senderDecidesTheAuctionAndLocation)
{
    // Each row gives the expected mapping from the UNB sender, or from the recipient when the
    // sender is unknown, to auction and location. A numeric sender also sets the location, and a
    // named one leaves it 0. Sender 99 is unknown, yet its location is still 99. vba01 and VBA01
    // both give auction 1.
    const struct
    {
        const char* unb;
        int veiling;
        int vestnr;
    } cases[] = {
        {"UNB+UNOA:2+1:ZZ+X:14+260310:1200+R'", 1, 1},
        {"UNB+UNOA:2+8:ZZ+X:14+260310:1200+R'", 1, 8},
        {"UNB+UNOA:2+2:ZZ+X:14+260310:1200+R'", 3, 2},
        {"UNB+UNOA:2+24:ZZ+X:14+260310:1200+R'", 3, 24},
        {"UNB+UNOA:2+10:ZZ+X:14+260310:1200+R'", 3, 10},
        {"UNB+UNOA:2+6:ZZ+X:14+260310:1200+R'", 4, 6},
        {"UNB+UNOA:2+vba01:ZZ+X:14+260310:1200+R'", 1, 0},
        {"UNB+UNOA:2+FLORA:ZZ+X:14+260310:1200+R'", 3, 0},
        {"UNB+UNOA:2+EEL1:ZZ+X:14+260310:1200+R'", 3, 0},
        {"UNB+UNOA:2+XYZ:ZZ+FH01:14+260310:1200+R'", 3, 0},
        {"UNB+UNOA:2+XYZ:ZZ+VBA01:14+260310:1200+R'", 1, 0},
        {"UNB+UNOA:2+XYZ:ZZ+PLE01:14+260310:1200+R'", 4, 6},
        {"UNB+UNOA:2+99:ZZ+X:14+260310:1200+R'", -1, 99},
    };
    for (const auto& c : cases) {
        // Each case gets fresh dialogs, so the error box check below sees only that case.
        ScriptedDialogs dialogs;
        QString error;
        ReadEABResponse({QLatin1String(c.unb), QStringLiteral("UNH+1+APERAK'"), QStringLiteral("UNZ+1+R'")}, error);
        EXPECT_EQ(ResponseVeilingNr, c.veiling) << c.unb;
        EXPECT_EQ(ResponseVestNr, c.vestnr) << c.unb;
        EXPECT_EQ(error.isEmpty(), c.veiling > 0) << c.unb;
        if (c.veiling < 0) {
            EXPECT_EQ(error, QStringLiteral("Cannot determine VeilingNr in APERAK"));
            // A failed read also shows the same text once as an error box.
            EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{error});
        }
    }
    // A UNB after the first UNH does not count.
    ScriptedDialogs dialogs;
    QString error;
    // With no UNB before the UNH, the location also stays -1, unlike the sender-99 case, and no
    // responses are collected.
    ReadEABResponse({QStringLiteral("UNH+1+APERAK'"), QStringLiteral("UNB+UNOA:2+8:ZZ'")}, error);
    EXPECT_EQ(ResponseVeilingNr, -1);
    EXPECT_EQ(ResponseVestNr, -1);
    EXPECT_EQ(error, QStringLiteral("Cannot determine VeilingNr in APERAK"));
    EXPECT_TRUE(EABResponses.isEmpty());
}

TEST(ReadEABResponse, variantBTakesReferencesAndCodesFromRffAclAndErc)
{
    ScriptedDialogs dialogs;
    QString error;
    ReadEABResponse(errorsOnLots2And3(), error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(ResponseAVBnr, QStringLiteral("12345"));
    // The message ID and the note number both come from the first RFF+ACL.
    EXPECT_EQ(ResponseBerichtID, QStringLiteral("12345"));
    EXPECT_EQ(ResponseAanvoerdernr, QStringLiteral("500"));
    // The :203 DTM value carries both date and time, here 12:00.
    EXPECT_EQ(ResponseDate, QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    ASSERT_EQ(EABResponses.size(), 2);
    const TEABResponse& a = EABResponses.at(0);
    EXPECT_EQ(a.AVBnr, QStringLiteral("12345"));
    // The lot comes from the third component of the RFF+ACL following the ERC. The FTX gives the
    // severity in its third element and the code in its fourth, and its text is split at ':' into
    // two parts.
    EXPECT_EQ(a.PartijCode, QStringLiteral("2"));
    EXPECT_EQ(a.ErrorCode, QStringLiteral("E12"));
    EXPECT_EQ(a.Severity, QStringLiteral("2"));
    EXPECT_EQ(a.ErrorText1, QStringLiteral("Productcode onbekend"));
    EXPECT_EQ(a.ErrorText2, QStringLiteral("regel 2"));
    EXPECT_TRUE(a.HasText);
    EXPECT_EQ(EABResponses.at(1).PartijCode, QStringLiteral("3"));
    EXPECT_EQ(EABResponses.at(1).Severity, QStringLiteral("3"));
    // A successful read shows no dialog.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST(ReadEABResponse, variantATakesLotsFromRff18AndCodesFromTheText)
{
    ScriptedDialogs dialogs;
    QString error;
    // The text of the first error runs over three lines; the second has one component and a
    // reference without partij; the third line has no text, the fourth no reference.
    ReadEABResponse(linesOf("UNB+UNOA:2+FLO:ZZ+8712345000009:14+260310:1200+R3'\n"
                            "UNH+1+APERAK:10:96A:UN'\n"
                            "BGM+313+RSP3+9'\n"
                            "DTM+137:20260310:102'\n"
                            "RFF+ACL:MSG77'\n"
                            "NAD+MF+500:::91'\n"
                            "ERC+X'\n"
                            "RFF+18:054321:B'\n"
                            "FTX+AAO+1+K7+Lengte te\n"
                            " kort voor deze\n"
                            " soort:sorteer opnieuw'\n"
                            "ERC+X'\n"
                            "RFF+18:054321'\n"
                            "FTX+AOO+2+K8+Een deel'\n"
                            "ERC+X'\n"
                            "RFF+18:054321:C'\n"
                            "ERC+X'\n"
                            "FTX+AAO+2+K9+Zonder referentie'\n"
                            "UNT+16+1'\n"
                            "UNZ+1+R3'\n"),
                    error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(ResponseVeilingNr, 3);
    // Sender FLO is not numeric, so the auction is 3 and the location 0.
    EXPECT_EQ(ResponseVestNr, 0);
    EXPECT_EQ(ResponseBerichtID, QStringLiteral("MSG77"));
    EXPECT_EQ(ResponseAVBnr, QStringLiteral("054321")); // from the first reference: variant A has no RFF+ACL note
    // A :102 DTM value carries only a date.
    EXPECT_EQ(ResponseDate.date(), QDate(2026, 3, 10));
    ASSERT_EQ(EABResponses.size(), 4);
    const TEABResponse& a = EABResponses.at(0);
    // In variant A the lot comes from the third component of RFF+18 and the code from the FTX,
    // since ERC+X has none. The three lines starting at the FTX join into one text, and ':' splits
    // it into ErrorText1 and ErrorText2.
    EXPECT_EQ(a.PartijCode, QStringLiteral("B"));
    EXPECT_EQ(a.ErrorCode, QStringLiteral("K7"));
    EXPECT_EQ(a.Severity, QStringLiteral("1"));
    EXPECT_EQ(a.ErrorText1, QStringLiteral("Lengte te kort voor deze soort"));
    EXPECT_EQ(a.ErrorText2, QStringLiteral("sorteer opnieuw"));
    const TEABResponse& b = EABResponses.at(1);
    // An RFF+18 with no lot component gives lot "1". An FTX text with one component gives "-" as
    // ErrorText2. The AOO qualifier is still read.
    EXPECT_EQ(b.PartijCode, QStringLiteral("1"));
    EXPECT_EQ(b.ErrorCode, QStringLiteral("K8"));
    EXPECT_EQ(b.ErrorText2, QStringLiteral("-"));
    // An ERC without text does not take the next ERC's text, and that ERC is read as well.
    const TEABResponse& c = EABResponses.at(2);
    EXPECT_EQ(c.PartijCode, QStringLiteral("C"));
    // The third ERC has a reference but no FTX of its own, so HasText is false.
    EXPECT_FALSE(c.HasText);
    const TEABResponse& d = EABResponses.at(3);
    // The fourth ERC has no reference, so its lot is empty, while AVBnr keeps 054321 from the
    // earlier references.
    EXPECT_TRUE(d.PartijCode.isEmpty());
    EXPECT_EQ(d.AVBnr, QStringLiteral("054321"));
    EXPECT_TRUE(d.HasText);
    EXPECT_EQ(d.ErrorCode, QStringLiteral("K9"));
}

// ---- Booking

namespace {

class ResponseBooking : public kv::test::AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // Skips further setup when the fixture skipped the test or already failed fatally.
        if (IsSkipped() || HasFatalFailure())
            return;
        conn.execute(QStringLiteral("UPDATE SETTINGS SET EDALEVDATEMARGIN = 5"));
        conn.commitRetaining();
    }

    // Inserts a note with the given status, supplier and optional follow-cart number, which is
    // stored as NULL when empty. Each lot 1..partijen gets the error "oude fout n". The rows are
    // committed so booking can see them, and the note ID is returned.
    qint64 note(const QString& nr, int partijen, const QString& status = QStringLiteral(" 2"),
                const QString& carts = {}, int supplier = 500)
    {
        const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, "
                                                     "JQVEILINGNR, SELLDATE, ABTYPE, STATUS, ABVOLGNRS_VOLGWAGENS) "
                                                     "VALUES (:L, :S, :N, 1, :D, 0, :T, :C) RETURNING ID"),
                                      {{QStringLiteral("L"), listId},
                                       {QStringLiteral("S"), supplier},
                                       {QStringLiteral("N"), nr},
                                       {QStringLiteral("D"), QDate(2026, 3, 11)},
                                       {QStringLiteral("T"), status},
                                       {QStringLiteral("C"), carts.isEmpty() ? QVariant() : QVariant(carts)}})
                              .toLongLong();
        for (int n = 1; n <= partijen; ++n)
            conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, "
                                        "AANTALPERFUST, ERRORMESSAGES) VALUES (:A, :P, 100, 2, 50, :E)"),
                         {{QStringLiteral("A"), id}, {QStringLiteral("P"), n},
                          {QStringLiteral("E"), QStringLiteral("oude fout %1").arg(n)}});
        conn.commitRetaining();
        return id;
    }

    QString status(qint64 id)
    {
        return scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = %1").arg(id)).toString();
    }
    // Returns ERRORMESSAGES for lots 1..count in lot order. A NULL message comes back as an empty
    // QString.
    QStringList errors(qint64 id)
    {
        QStringList out;
        const int n = scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE IDAVB = %1").arg(id)).toInt();
        for (int p = 1; p <= n; ++p)
            out << scalar(QStringLiteral("SELECT ERRORMESSAGES FROM AVPARTIJEN WHERE IDAVB = %1 AND PARTIJNR = %2")
                              .arg(id)
                              .arg(p))
                       .toString();
        return out;
    }

    // A failed read fails the test but the booking still runs, using whatever globals the read
    // left. Log text is gathered in logText, and the result of BookEABResponse is returned.
    bool book(const QStringList& lines, bool manual = false)
    {
        QString error;
        ReadEABResponse(lines, error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return BookEABResponse(*mod, manual, [this](const QString& t) { logText += t; });
    }

    QString logText;
};

} // namespace

TEST_F(ResponseBooking, errorsGoOnTheirLotsAndAConfirmationClearsThem)
{
    const qint64 id = note(QStringLiteral("12345"), 3);
    // 120 characters push the stored message past its 100-character limit.
    const QString longText(120, u'x');
    EXPECT_TRUE(book(errorsOnLots2And3(longText)));
    // '5' at position 2 marks the note as having errors.
    EXPECT_EQ(status(id).at(1), u'5');
    const QStringList e = errors(id);
    // Lot 1 is not named in the response, so it keeps its old error.
    EXPECT_EQ(e.at(0), QStringLiteral("oude fout 1"));
    // Severity 2 gives the prefix "Fout", severity 3 gives "Fatale fout", and the two text parts
    // are joined with a space. Lot 3's message is cut to 100 characters.
    EXPECT_EQ(e.at(1), QStringLiteral("Fout E12: Productcode onbekend regel 2"));
    EXPECT_EQ(e.at(2), (QStringLiteral("Fatale fout E13: ") + longText + QStringLiteral(" x")).left(100));
    // The log names the location of sender 8 and separates its lines with CRLF.
    EXPECT_TRUE(logText.contains(QStringLiteral("Warning EDI 10\r\nEAB response bericht bevat de volgende foutmelding\r\n"
                                                "voor aanvoerbrief nummer 12345 en partijnummer 2 (van ")
                                 + kv::core::VestigingFullName(8) + QStringLiteral("):\r\nFout E12: Productcode onbekend regel 2\r\n")))
        << logText.toStdString();
    EXPECT_TRUE(dialogs.shown().isEmpty()); // not shown without manual handling
    // The booking closes the dataset once it is done.
    EXPECT_FALSE(mod->tbEDAcheckAVbrieven().isActive());

    logText.clear();
    EXPECT_TRUE(book(confirmation("12345")));
    // A confirmation sets position 2 to '4' and empties the errors of every lot of the note.
    EXPECT_EQ(status(id).at(1), u'4');
    EXPECT_EQ(errors(id), QStringList({QString(), QString(), QString()}));
    // The log gives the note's lot range, here 1 - 3.
    EXPECT_EQ(logText, QStringLiteral("Ontvangst EAB nummer 12345 (partij 1 - 3) is bevestigd door %1.\r\n")
                           .arg(kv::core::VestigingFullName(8)));
}

TEST_F(ResponseBooking, cancellationOutboxNotesAndFollowCarts)
{
    // Confirming a note with status ' 2 3' books a confirmed removal order, and the status then
    // starts with ' 6 1'.
    const qint64 cancelled = note(QStringLiteral("11111"), 1, QStringLiteral(" 2 3"));
    EXPECT_TRUE(book(confirmation("11111")));
    EXPECT_EQ(status(cancelled).left(4), QStringLiteral(" 6 1"));
    EXPECT_TRUE(logText.contains(QStringLiteral("Ontvangst verwijderopdracht van EAB nummer 11111 is bevestigd door")));

    // In the outbox again, or its sending failed: nothing changes.
    for (const char* s : {" 1", " 3"}) {
        // Builds note numbers 22221 and 22223 from the status digit. Booking returns false and
        // leaves both status and old errors as they were.
        const QString nr = QStringLiteral("2222%1").arg(QLatin1Char(s[1]));
        const qint64 id = note(nr, 2, QLatin1String(s));
        EXPECT_FALSE(book(confirmation(nr.toLatin1().constData()))) << s;
        EXPECT_EQ(status(id).trimmed(), QString::fromLatin1(s).trimmed());
        EXPECT_EQ(errors(id).at(0), QStringLiteral("oude fout 1"));
    }

    // A one-partij note spread over carts: the response for its second cart is skipped, its own books it.
    const qint64 spread = note(QStringLiteral("55500"), 1, QStringLiteral(" 2"), QStringLiteral("55501"));
    logText.clear();
    EXPECT_FALSE(book(confirmation("55501")));
    EXPECT_TRUE(logText.isEmpty()) << logText.toStdString(); // found, then skipped
    EXPECT_EQ(status(spread).at(1), u'2');
    EXPECT_TRUE(book(confirmation("55500")));
    EXPECT_EQ(status(spread).at(1), u'4');
}

TEST_F(ResponseBooking, missingNotesAndLotsAreWarnedAndAnErrorStopsTheBooking)
{
    const qint64 id = note(QStringLiteral("12345"), 1);
    // With manual handling, an unknown note number returns false and shows exactly one EDI 6
    // warning, which is also logged.
    EXPECT_FALSE(book(confirmation("99999"), true));
    ASSERT_EQ(dialogs.texts(ui::Icon::Warning).size(), 1); // shown with manual handling
    EXPECT_TRUE(dialogs.texts(ui::Icon::Warning).at(0).startsWith(QStringLiteral("Warning EDI 6\r\n")));
    EXPECT_TRUE(logText.contains(QStringLiteral("Warning EDI 6\r\nGeen aanvoerbrief gevonden voor EAB response bericht\r\n"
                                                "met Aanvoerbriefnummer 99999 , ")));
    EXPECT_TRUE(logText.contains(QStringLiteral("(BerichtID=\"99999\")\r\ngeen EAB response gegevens verwerkt.")));

    // Lot 2 does not exist, and an error without reference names no lot: both warned, the note is in error.
    logText.clear();
    // The note has one lot, so lot 2 is missing. Removing index 10 leaves the second error without
    // a reference, and the log then names it as lot 0. The booking still returns true and marks
    // the note '5'.
    QStringList lines = errorsOnLots2And3();
    lines.removeAt(10); // the reference of the second error
    EXPECT_TRUE(book(lines));
    EXPECT_EQ(status(id).at(1), u'5');
    EXPECT_TRUE(logText.contains(QStringLiteral("Partij 2 in aanvoerbriefnummer 12345")));
    EXPECT_TRUE(logText.contains(QStringLiteral("Partij 0 in aanvoerbriefnummer 12345")));
    EXPECT_EQ(errors(id).at(0), QStringLiteral("oude fout 1"));

    // A supplier number that is no number: the error box, nothing booked, datasets closed.
    lines = confirmation("12345");
    // Index 5 is the NAD line. Supplier "50a" is not a number.
    lines[5] = QStringLiteral("NAD+MF+50a:::91'");
    EXPECT_FALSE(book(lines));
    const QStringList shown = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(shown.size(), 1);
    // The EDI 11 error box ends with two bare CRs before its closing line. The status keeps the
    // '5' from the previous booking, and the dataset is closed.
    EXPECT_TRUE(shown.at(0).startsWith(QStringLiteral("Error EDI 11\r\nFout tijdens verwerken EAB response bericht 12345,")));
    EXPECT_TRUE(shown.at(0).endsWith(QStringLiteral("\r\rMeld deze foutmelding bij Ostrevan SVP")));
    EXPECT_EQ(status(id).at(1), u'5');
    EXPECT_FALSE(mod->tbEDAcheckAVbrieven().isActive());
}

namespace {

// An answer to note nr sent at dtm (a DTM+137 value with its format) that confirms the note or refuses one lot.
QStringList answer(const char* nr, const char* dtm, const char* lot = nullptr)
{
    // %1 is the note number in RFF+ACL and %2 the DTM+137 value. A lot adds an E12 refusal whose
    // text names that lot; without one, ERC+000 confirms the note.
    QString text = QStringLiteral("UNB+UNOA:2+8:ZZ+8712345000009:14+260310:1200+R5'\n"
                                  "UNH+1+APERAK:D:96A:UN:EAB001'\nBGM+313+RSP5+9'\nDTM+137:%2'\nRFF+ACL:%1'\nNAD+MF+500:::91'\n")
                       .arg(QLatin1String(nr), QLatin1String(dtm));
    if (lot)
        text += QStringLiteral("ERC+E12'\nRFF+ACL:%1:%2'\nFTX+AAO+2+E12+Productcode onbekend:lot %2'\n")
                    .arg(QLatin1String(nr), QLatin1String(lot));
    else
        text += QStringLiteral("ERC+000'\nRFF+ACL:%1'\n").arg(QLatin1String(nr));
    // There is no trailing newline, so the split leaves no empty last line.
    text += QStringLiteral("UNT+9+1'\nUNZ+1+R5'");
    return text.split(u'\n');
}

} // namespace

// Answers read in another order than the auction sent them: one older than the answer booked last on the note is
// logged, not booked over it; answers of the same moment, or whose moment is not known to be earlier, are booked.
TEST_F(ResponseBooking, anOlderAnswerIsLoggedNotBookedOverANewerOne)
{
    const QString lotAError = QStringLiteral("Fout E12: Productcode onbekend lot A");
    const QString lotBError = QStringLiteral("Fout E12: Productcode onbekend lot B");
    // The rule under test is that the second answer is booked unless its moment is earlier than
    // the first one's. The same moment, or a date-only value on the same day, counts as not
    // earlier. A date-only value on the day before counts as earlier. The expectations put lot A's
    // error on the first lot and lot B's on the second.
    const struct
    {
        const char* what;
        const char* status;   // of the note before the answers
        const char* first[2]; // DTM+137 value, lot refused (null: the note confirmed)
        const char* second[2];
        bool secondBooked;
        char state; // position 2 at the end
        QStringList errors;
    } cases[] = {
        {"confirmed 16:00, then lot A refused 09:00 read", " 2", {"202603101600:203", nullptr}, {"202603100900:203", "A"},
         false, '4', {QString(), QString()}},
        {"lot A refused 09:00, then confirmed 16:00", " 2", {"202603100900:203", "A"}, {"202603101600:203", nullptr},
         true, '4', {QString(), QString()}},
        {"lot A refused 16:00, then confirmed 09:00 read", " 2", {"202603101600:203", "A"}, {"202603100900:203", nullptr},
         false, '5', {lotAError, QStringLiteral("oude fout 2")}},
        {"lots A and B refused in answers of one moment", " 2", {"202603101200:203", "A"}, {"202603101200:203", "B"},
         true, '5', {lotAError, lotBError}},
        {"confirmed 16:00, then a refusal of that day without its time", " 2", {"202603101600:203", nullptr},
         {"20260310:102", "A"}, true, '5', {lotAError, QStringLiteral("")}},
        {"confirmed 09:00, then a refusal of the day before without its time", " 2", {"202603100900:203", nullptr},
         {"20260309:102", "A"}, false, '4', {QString(), QString()}},
        {"its cancellation confirmed 16:00, then lot A refused 09:00 read", " 2 3", {"202603101600:203", nullptr},
         {"202603100900:203", "A"}, false, '6', {QStringLiteral("oude fout 1"), QStringLiteral("oude fout 2")}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses its own note number, 66601 upward, so the cases do not share a note.
        const QByteArray nr = QByteArray::number(66600 + ++n);
        const qint64 id = note(QString::fromLatin1(nr), 2, QLatin1String(c.status));
        // The first answer is booked without manual handling, so it shows no dialog.
        EXPECT_TRUE(book(answer(nr.constData(), c.first[0], c.first[1])));
        logText.clear();
        // Read, it counts as handled either way: its mail leaves the server without a question.
        EXPECT_TRUE(book(answer(nr.constData(), c.second[0], c.second[1]), true));
        EXPECT_EQ(status(id).at(1), QLatin1Char(c.state));
        EXPECT_EQ(errors(id), c.errors);
        // A skipped older answer logs "is niet verwerkt" and, with manual handling, shows one
        // warning box. A booked one does neither.
        const bool logged = logText.contains(QStringLiteral("is niet verwerkt"));
        EXPECT_EQ(logged, !c.secondBooked) << logText.toStdString();
        EXPECT_EQ(dialogs.texts(ui::Icon::Warning).size(), c.secondBooked ? 0 : 1);
        // Clears the dialogs so that each case's warning count starts at zero.
        dialogs.clear();
    }
}

