/*
 * Checks the outbox rules against fixed tables. The tables cover how a ten-character status
 * changes when a note is taken out or after an EKT, when a FLOWAV is due, which cases hold or
 * follow an interchange, which setting gives the EDI address, and when two interchange keys
 * compare equal.
 */
#include "messaging/outboxrules.h"

#include <gtest/gtest.h>

using namespace kv::messaging;

namespace {

TEST(OutboxRules, TakeOutBlanksOnlyWaitingPositions)
{
    // In the first row both 1s, at index 1 and index 6, go blank. The 4 at index 1 and the 2 at
    // index 6 stay, and the last row shows a short status padded to ten characters.
    const struct
    {
        QString before;
        QString after;
    } cases[] = {
        {QStringLiteral(" 1    1   "), QStringLiteral("          ")},
        {QStringLiteral(" 3    3   "), QStringLiteral("          ")},
        {QStringLiteral(" 4    1   "), QStringLiteral(" 4        ")}, // confirmed stays
        {QStringLiteral(" 5    2   "), QStringLiteral(" 5    2   ")}, // error and sent EKT stay
        {QStringLiteral(" 6 1  3   "), QStringLiteral(" 6 1      ")}, // cancelled stays
        {QStringLiteral("11"), QStringLiteral("1         ")},
    };
    for (const auto& c : cases) {
        // Names the failing row's input, since all rows share one assertion.
        SCOPED_TRACE(c.before.toStdString());
        EXPECT_EQ(TakeOutStatus(c.before), c.after);
    }
}

TEST(OutboxRules, FlowavOnlyForAWaitingNoteAndEktTouchesPosition7Only)
{
    EXPECT_TRUE(FlowavDue(QStringLiteral(" 1")));
    EXPECT_TRUE(FlowavDue(QStringLiteral(" 3    1   ")));
    EXPECT_FALSE(FlowavDue(QStringLiteral(" 4    1   ")));
    EXPECT_FALSE(FlowavDue(QStringLiteral(" 2    1   ")));
    EXPECT_FALSE(FlowavDue(QString()));
    // Only index 6 changes: the 1 becomes 2 when given true and 3 when given false.
    EXPECT_EQ(StatusAfterEkt(QStringLiteral(" 4    1   "), true), QStringLiteral(" 4    2   "));
    EXPECT_EQ(StatusAfterEkt(QStringLiteral(" 6    1   "), false), QStringLiteral(" 6    3   "));
}

TEST(OutboxRules, HoldsAndRecipients)
{
    EXPECT_TRUE(HoldsInterchange(1, 2, false));
    EXPECT_TRUE(HoldsInterchange(3, 0, true));
    EXPECT_FALSE(HoldsInterchange(3, 2, false));
    EXPECT_FALSE(HoldsInterchange(4, 2, true));
    EXPECT_TRUE(IsFollowNote(1, 3, QString()));
    EXPECT_TRUE(IsFollowNote(3, 0, QStringLiteral("AB1")));
    // A single blank does not make a follow note where AB1 does.
    EXPECT_FALSE(IsFollowNote(3, 0, QStringLiteral(" ")));

    const struct
    {
        int kind;
        int vest;
        bool bb;
        int abtype;
        const char* setting;
    } cases[] = {
        {0, 0, false, 0, ""},
        {1, 3, false, 0, "EDIadresVBA"},
        {3, 24, true, 2, "EDIadresFH_VRM"},
        {3, 3, true, 2, "EDIadresFH_BB"},
        {3, 5, true, 4, "EDIadresBVF"},
        {3, 7, true, 4, "EDIadresBVF_ELD"},
        {3, 2, false, 0, "EDIadresFH_BB"},
        {3, 4, false, 0, "EDIadresFH_BB"},
        {3, 7, false, 0, "EDIadresBVF_ELD"},
        {3, 3, false, 0, "EDIadresBVF"},
        {4, 6, true, 1, "EDIadresVON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const kv::settings::StringKey* key = EdiAddressSetting(c.kind, c.vest, c.bb, c.abtype);
        // A null key compares as an empty name, so the first row expects no setting. Kind 3 with
        // vest 3 changes key with the flag and type, while vest 7 does not.
        EXPECT_EQ(key ? key->name() : QString(), QLatin1String(c.setting));
    }

    const InterchangeKey held{1, QStringLiteral("a@b.nl"), 1, QStringLiteral("0"), QStringLiteral("edi@vba.example")};
    InterchangeKey next = held;
    EXPECT_EQ(held, next);
    // Changing either field alone must break equality.
    next.recipientCode = 3;
    EXPECT_NE(held, next);
    next = held;
    next.veilingnr = 3;
    EXPECT_NE(held, next);
}

} // namespace
