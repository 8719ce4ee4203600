/*
 * Tests pin down the note status text, a row of positions where each status code writes its own
 * character, and the flag word read back from it. SetStatusCode pads the text to ten blanks and
 * writes or clears a code's position, and AVBStatusFlags turns the characters at known positions
 * into bits. IsInEABOutbox and IsInEABOutboxCount accept either the text or its flag word and must
 * agree on both. MergeStatus combines a writer's read and changed text with the stored one,
 * position by position.
 */
#include "core/notes/notestatus.h"

#include <gtest/gtest.h>

using namespace kv::core;

namespace {

// Builds n spaces, the padding that expected statuses are compared against.
QString blanks(int n)
{
    return QString(n, u' ');
}

TEST(NoteStatus, SetStatusCodeCases)
{
    struct Case
    {
        const char* status;
        int code;
        bool value;
        QString expected;
    };
    // Each case is the text in, the code, set or clear, and the result. For example, "1 1" with
    // code 22 set gives "1 1   3   ", so code 22 writes '3' at position 7 and the text is padded
    // to ten.
    const Case cases[] = {
        {"", 4, true, blanks(1) + u'4' + blanks(8)},
        {"12", 4, false, u'1' + blanks(9)},                  // clearing blanks whatever the position held
        {"1", 23, true, u'1' + blanks(9)},                   // beyond the table: only padded
        {"", -1, true, blanks(10)},
        {"1234567   XY", 0, false, QStringLiteral(" 234567   XY")}, // longer texts keep their tail
        {"1 1", 22, true, QStringLiteral("1 1   3   ")},
        {"  1", 7, false, blanks(10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetStatusCode(QLatin1String(c.status), c.code, c.value), c.expected)
            << c.status << " code " << c.code << " " << c.value;
}

TEST(NoteStatus, EveryCodeRoundTripsThroughItsFlag)
{
    // Every code from 0 through StLastCode is set on an empty text, must yield exactly its own
    // flag, and clearing it must leave ten blanks.
    for (int code = 0; code <= StLastCode; ++code) {
        SCOPED_TRACE(code);
        const QString set = SetStatusCode(QString(), code, true);
        EXPECT_EQ(AVBStatusFlags(set), AVBStatusFlag(code));
        // Positions count from 1, hence the minus one to index the QString.
        EXPECT_EQ(set.at(AVBStatusPosition(code) - 1), AVBStatusChar(code));
        EXPECT_EQ(SetStatusCode(set, code, false), blanks(10));
    }
}

// InOutbox and Sent leave no flag after Confirmed is set, so each later set overwrote the
// character at the position they share.
TEST(NoteStatus, APositionHoldsOneStateAtATime)
{
    QString status = SetStatusCode(QString(), StInOutbox, true);
    status = SetStatusCode(status, StEKTQueued, true);
    status = SetStatusCode(status, StSent, true);
    status = SetStatusCode(status, StConfirmed, true);
    EXPECT_EQ(AVBStatusFlags(status), AVBStatusFlag(StConfirmed) | AVBStatusFlag(StEKTQueued));
    // Clearing a code of another state of the same position still clears the position.
    status = SetStatusCode(status, StSendFailed, false);
    EXPECT_EQ(AVBStatusFlags(status), AVBStatusFlag(StEKTQueued));
}

TEST(NoteStatus, FlagsOfStoredTexts)
{
    struct Case
    {
        const char* status;
        quint32 flags;
    };
    // Worked example: " 3    2" gives 0x8 from '3' at position 2 and 0x200000 from '2' at position
    // 7. A character a position does not know adds no bit.
    const Case cases[] = {
        {"1 1", 0x81},
        {" 3    2", 0x8 | 0x200000},
        {"", 0},
        {"          ", 0},
        {"0000000000", 0},
        {"2 2", 0},                       // positions 1 and 3 know only '1'
        {" 7", 0}, {"   5", 0}, {"    5", 0}, {"     5", 0}, {"      4", 0}, // digits without a row
        {" 6 4444 3", 0x40 | 0x800 | 0x8000 | 0x80000}, // position 8 and beyond are not read
        {"1111111", 0x1 | 0x2 | 0x80 | 0x100 | 0x1000 | 0x10000 | 0x100000},
        {" A  x  ", 0},                   // letters written from outside read as nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(AVBStatusFlags(QLatin1String(c.status)), c.flags) << '"' << c.status << '"';
}

TEST(NoteStatus, Outbox)
{
    struct Case
    {
        const char* status;
        bool outbox;
        bool counted;
    };
    // '1' or '3' at position 2 is in the outbox and counted. The '4' with '1' at position 7, or
    // '3' at position 7, is in the outbox but not counted.
    const Case cases[] = {
        {" 1", true, true},     {" 3", true, true},      {" 2", false, false},
        {" 4    1", true, false}, {"      3", true, false}, {"      2", false, false},
        {"", false, false},     {"1", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsInEABOutbox(QLatin1String(c.status)), c.outbox) << '"' << c.status << '"';
        EXPECT_EQ(IsInEABOutboxCount(QLatin1String(c.status)), c.counted) << '"' << c.status << '"';
        // The same rules on the status's flag word.
        EXPECT_EQ(IsInEABOutbox(AVBStatusFlags(QLatin1String(c.status))), c.outbox) << '"' << c.status << '"';
        EXPECT_EQ(IsInEABOutboxCount(AVBStatusFlags(QLatin1String(c.status))), c.counted) << '"' << c.status << '"';
    }
}

TEST(NoteStatus, MessageCodeTexts)
{
    EXPECT_EQ(MessageCodeText(StOrigineel), QStringLiteral("Origineel"));
    EXPECT_EQ(MessageCodeText(StAddition), QStringLiteral("EAB zonder kar      ('Addition')"));
    // A code without a text of its own gives an empty string.
    EXPECT_EQ(MessageCodeText(StSent), QString());
}

// A writer that read a status and changed some positions, while a run changed others in the database.
TEST(NoteStatus, MergeKeepsTheWritersPositionsAndTheStoredOthers)
{
    // Worked example: read " 2 1", mine "12 1", stored " 5 1" gives "15 1". Position 1 was changed
    // by the writer, so its '1' wins; position 2 was not, so the stored '5' stays. When nothing
    // changed, the stored text comes back unpadded.
    const struct
    {
        const char* what;
        const char* read;
        const char* mine;
        const char* stored;
        const char* expected;
    } cases[] = {
        {"nothing changed by the writer: the stored text as it is", " 2 1      ", " 2 1      ", " 5 1", " 5 1"},
        {"printed while the answer was booked", " 2 1      ", "12 1      ", " 5 1      ", "15 1      "},
        {"message code Vervang while it was confirmed", " 2 1      ", " 2 2      ", " 4 1      ", " 4 2      "},
        {"Testbericht while settled", " 2 1      ", " 211      ", " 2 1 2    ", " 211 2    "},
        {"put in the outbox again after the answer: the writer's", " 5 1      ", " 1 1      ", " 4 1      ", " 1 1      "},
        {"the writer's padding of a short stored status", " 2", " 2 1      ", " 5", " 5 1      "},
        {"a stored status longer than the writer's keeps its tail", "1", "1 1", " 2 1 2  1X", " 211 2  1X"},
        {"both changed one position: the writer's", " 1", " 3", " 2", " 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MergeStatus(QLatin1String(c.read), QLatin1String(c.mine), QLatin1String(c.stored)), QLatin1String(c.expected))
            << c.what;
}

} // namespace

