/*
 * Mutated response texts go through the line splitter and ReadEABResponse, and every fifth round
 * through BookEABResponse as well, against a database seeded with three notes. After each read the
 * test checks the invariants that must hold for any input. mutate applies one to six random edits
 * with a single mt19937 seeded through fuzzSeed, so the same seed repeats the same sequence of
 * inputs. The loop is bounded by a round count and a time budget. The final checks prove that
 * enough rounds and bookings ran and that at least one note's status changed.
 */
#include "messaging/eabreceiving.h"
#include "messaging/eabresponse.h"

#include "platform/db/dataset.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/support/fuzzing.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <random>

// Mutated responses through the reader and the booking: every input gives a result or a clear
// message, never a crash or a hang.
namespace {

using namespace kv::messaging;

// The three starting texts are a variant B response with RFF+ACL lot references, a variant A
// response with RFF+18 references and a second UNH, and a single-line text whose segments are
// separated only by apostrophes and which has a '?' inside its text. Their note numbers 12345,
// 12346 and 54321 match the notes inserted by the test, so mutated copies can still reach a real
// booking.
const char* const kSeeds[] = {
    "UNB+UNOA:2+8:ZZ+8712345000009:14+260310:1200+R1'\n"
    "UNH+1+APERAK:D:96A:UN:EAB001'\nBGM+313+RSP1+9'\nDTM+137:202603101200:203'\nRFF+ACL:12345'\n"
    "NAD+MF+500:::91'\nERC+E12'\nRFF+ACL:12345:2'\nFTX+AAO+2+E12+Productcode onbekend:regel 2'\n"
    "ERC+E13'\nRFF+ACL:12345:3'\nFTX+AAO+3+E13+Fustcode\n fout:x'\nERC+000'\nUNT+12+1'\nUNZ+1+R1'\n",
    "UNB+UNOA:2+FLO:ZZ+8712345000009:14+260310:1200+R3'\nUNH+1+APERAK:10:96A:UN'\nBGM+313+RSP3+9'\n"
    "DTM+137:20260310:102'\nRFF+ACL:MSG77'\nNAD+MF+500:::91'\nERC+X'\nRFF+18:054321:B'\n"
    "FTX+AAO+1+K7+Lengte:kort'\nERC+X'\nRFF+18:12345'\nERC+X'\nFTX+AOO+2+K9+Zonder'\nUNT+16+1'\nUNZ+1+R3'\n"
    "UNH+2+APERAK:10:96A:UN'\nRFF+ACL:MSG78'\nNAD+MF+500:::91'\nERC+X'\nRFF+18:12346'\nUNT+5+2'\n",
    "UNB+UNOA:2+6:ZZ+X:14+260310:1200+R4'UNH+1+EABRSP'DTM+137:202603101200:203'RFF+ACL:12346'"
    "NAD+MF+500:::91'ERC+E1'FTX+AAO+1+E1+a?'b:c'UNT+5+1'",
};

QString mutate(QString text, std::mt19937& rng)
{
    // Insertion tokens are separators, the '?' character, segment heads and a twenty-digit number,
    // so that edits produce segments that look plausible but are broken.
    static const char* const kTokens[] = {"\n", "'", "?", "+", ":", "ERC+X'\n", "RFF+ACL:", "RFF+18:", "FTX+AAO+",
                                          "UNT+1+1'\n", "UNH+1+APERAK:10'\n", "UNB+UNOA:2+8:ZZ'\n", "DTM+137:",
                                          "NAD+MF+", ":203'", "+PLE", "::::", "99999999999999999999"};
    // Each input gets between 1 and 6 edits.
    const int steps = 1 + int(rng() % 6);
    for (int i = 0; i < steps; ++i) {
        // pos lies in [0, size). The empty guard matters because rng() % 0 is undefined.
        const qsizetype pos = text.isEmpty() ? 0 : qsizetype(rng() % quint32(text.size()));
        switch (rng() % 6) {
        case 0:
            // Replaces one character with printable ASCII 32..126. On empty text pos 0 is no valid
            // index, so the step is skipped.
            if (!text.isEmpty())
                text[pos] = QChar(char16_t(32 + rng() % 95));
            break;
        case 1:
            // Removes 0 to 39 characters. A count that runs past the end only removes up to the
            // end.
            text.remove(pos, qsizetype(rng() % 40));
            break;
        case 2:
            text.insert(pos, QLatin1String(kTokens[rng() % std::size(kTokens)]));
            break;
        case 3:
            // Copies a slice of the text into itself. size() + 1 keeps the modulus nonzero on
            // empty text, and a start at size() gives an empty slice.
            text.insert(pos, text.mid(qsizetype(rng() % quint32(text.size() + 1)), qsizetype(rng() % 120)));
            break;
        case 4:
            // Cutting at pos drops trailing segments such as UNT and UNZ.
            text.truncate(pos);
            break;
        default:
            // Inserts a run of 0 to 149 copies of one printable character.
            text.insert(pos, QString(int(rng() % 150), QChar(char16_t(32 + rng() % 95))));
            break;
        }
    }
    return text;
}

// The fixture supplies conn, listId, mod, scalar and the dialogs used below.
class ResponseFuzz : public kv::test::AflevDModTest
{
};

} // namespace

TEST_F(ResponseFuzz, mutatedResponsesAreReadAndBookedWithoutHarm)
{
    // Sets the same date margin setting that the booking tests use.
    conn.execute(QStringLiteral("UPDATE SETTINGS SET EDALEVDATEMARGIN = 5"));
    // Each note gets status ' 2 3', follow cart 12347 and three lots, so a mutated confirmation
    // can book a cancellation.
    for (const char* nr : {"12345", "12346", "54321"}) {
        const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                     "SELLDATE, ABTYPE, STATUS, ABVOLGNRS_VOLGWAGENS) VALUES (:L, 500, "
                                                     ":N, 1, :D, 0, ' 2 3', '12347') RETURNING ID"),
                                      {{QStringLiteral("L"), listId},
                                       {QStringLiteral("N"), QLatin1String(nr)},
                                       {QStringLiteral("D"), QDate(2026, 3, 11)}})
                              .toLongLong();
        for (int p = 1; p <= 3; ++p)
            conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                        "VALUES (:A, :P, 100, 2, 50)"),
                         {{QStringLiteral("A"), id}, {QStringLiteral("P"), p}});
    }
    // Commits so that BookEABResponse sees the inserted rows.
    conn.commitRetaining();

    // Questions (the date box has OK and Abort) are answered as in an unattended run.
    kv::ui::UnattendedDialogs unattended;
    // While scoped is alive, dialog questions go to the unattended answers instead of blocking the
    // run.
    kv::ui::ScopedDialogs scoped(&unattended);
    std::mt19937 rng(kv::test::fuzzSeed("ResponseFuzz", 20260310));
    const qint64 budget = kv::test::fuzzBudgetMs(20000);
    QElapsedTimer timer;
    timer.start();
    int rounds = 0;
    int booked = 0;
    // Bounded: a fixed number of rounds, or twenty seconds on a slow machine.
    for (; rounds < 1000 && timer.elapsed() < budget; ++rounds) {
        QStringList lines =
            mutate(QString::fromLatin1(kSeeds[rng() % std::size(kSeeds)]), rng).split(u'\n');
        // Runs on the list before reading, so the ERC count below is taken from the same lines the
        // reader receives.
        EABReceiving::SplitOneLineText(lines);
        QString error;
        ReadEABResponse(lines, error);
        // The reader leaves -1 when it cannot determine the auction, and otherwise one of the
        // values 1, 3 or 4.
        EXPECT_TRUE(ResponseVeilingNr == -1 || ResponseVeilingNr == 1 || ResponseVeilingNr == 3
                    || ResponseVeilingNr == 4);
        // An error text is set exactly when reading fails.
        EXPECT_EQ(error.isEmpty(), ResponseVeilingNr > 0) << error.toStdString();
        int ercs = 0;
        for (const QString& l : std::as_const(lines))
            ercs += l.startsWith(QStringLiteral("ERC")) ? 1 : 0;
        // Each response entry comes from an ERC line, so there can be no more entries than ERC
        // lines.
        EXPECT_LE(EABResponses.size(), ercs);
        if (rounds % 5 == 0) {
            // Books whatever the last read left behind, with manual handling chosen at random, and
            // discards the log text.
            BookEABResponse(*mod, rng() % 2 == 0, [](const QString&) {});
            ++booked;
            // Booking must close its dataset even when the input was bad.
            EXPECT_FALSE(mod->tbEDAcheckAVbrieven().isActive());
        }
    }
    // Guards against a budget so small that the fuzz tested almost nothing.
    EXPECT_GT(rounds, 50);
    EXPECT_GT(booked, 10);
    // Something was booked: the fuzz reaches the booking, not only the reader's refusals.
    EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE STATUS <> ' 2 3'")).toInt(), 0);
}
