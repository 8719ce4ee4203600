/*
 * Tests the FH note number helpers: NextVnr steps a number forward or back, CompareVnr orders two
 * numbers, and FHvnrsLeft counts what remains up to an end number. Two-character numbers use a
 * digit or letter followed by a letter, and three-character ones are plain digits. A format error
 * either throws FHvnrFormatError or is shown as an error dialog, depending on the call, and
 * ScriptedDialogs records those dialogs so the tests can check them.
 */
#include "supplynotes/fhvnr.h"

#include "tests/support/scripteddialogs.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace kv::supplynotes;

TEST(FHvnr, NextVnrSteps)
{
    // The letters I, O and U are skipped (0H goes to 0J, and nz goes to PA once upper-cased). A
    // first digit rolls over into letters after 9, and ZZ wraps to 0A. Digit strings add the step,
    // trimmed and zero-padded: " 41 " plus 5 gives 046, and 000 minus 1 gives -01.
    const struct { const char* in; int step; const char* out; } rows[] = {
        {"0@", 1, "0A"}, {"0H", 1, "0J"}, {"0Z", 1, "1A"}, {"9Z", 1, "AA"}, {"HZ", 1, "JA"}, {"ZZ", 1, "0A"},
        {"nz", 1, "PA"}, {"AB", -1, "A@"}, {"ABC", 1, "ABC"}, {"007", 1, "008"}, {"000", -1, "-01"}, {" 41 ", 5, "046"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(NextVnr(QString::fromLatin1(r.in), r.step), QString::fromLatin1(r.out)) << r.in;
}

TEST(FHvnr, FullSeriesRunsWithoutIOU)
{
    kv::test::ScriptedDialogs dialogs;
    // 0@ is the value one step before 0A, as AB minus 1 giving A@ shows, so the first step lands
    // on the first number of the series.
    QString v = QStringLiteral("0@");
    QSet<QString> seen;
    for (int i = 0; i < kFHSeriesSize; ++i) {
        // Before step i, the count to ZZ still includes every number not yet reached: the whole
        // series at the start and 0 once ZZ is reached.
        EXPECT_EQ(FHvnrsLeft(QStringLiteral("ZZ"), v, true), kFHSeriesSize - i) << v.toStdString();
        const QString n = NextVnr(v, 1);
        EXPECT_EQ(CompareVnr(v, n), -1) << v.toStdString() << n.toStdString();
        EXPECT_FALSE(n.contains(u'I') || n.contains(u'O') || n.contains(u'U')) << n.toStdString();
        seen.insert(n);
        v = n;
    }
    EXPECT_EQ(v, QStringLiteral("ZZ"));
    EXPECT_EQ(seen.size(), kFHSeriesSize);
    EXPECT_EQ(FHvnrsLeft(QStringLiteral("ZZ"), v, true), 0);
    // Walking the whole series never shows a dialog.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST(FHvnr, CompareAndLeftErrors)
{
    kv::test::ScriptedDialogs dialogs;
    // The letter form and the three-digit form cannot be compared. Both calls throw rather than
    // show a dialog; FHvnrsLeft does so here because its last argument is false.
    EXPECT_THROW(CompareVnr(QStringLiteral("0A"), QStringLiteral("001")), FHvnrFormatError);
    EXPECT_THROW(FHvnrsLeft(QStringLiteral("ZZ"), QStringLiteral("001"), false), FHvnrFormatError);
    // Order follows the value, not the text: 10 is after 9, and AA is after 9Z.
    EXPECT_EQ(CompareVnr(QStringLiteral("10"), QStringLiteral("9")), 1);
    EXPECT_EQ(CompareVnr(QStringLiteral("AA"), QStringLiteral("9Z")), 1);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // Two letter-form numbers of different lengths give 0 and an error dialog instead of an
    // exception.
    EXPECT_EQ(CompareVnr(QStringLiteral("0A"), QStringLiteral("0AB")), 0);
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{QStringLiteral("Aanvoerbrief nummers hebben verschillend formaat")});
    dialogs.clear();

    EXPECT_EQ(FHvnrsLeft(QStringLiteral("100"), QStringLiteral("095"), true), 5);
    // An end number of another length gives -1 without any dialog.
    EXPECT_EQ(FHvnrsLeft(QStringLiteral("ZZZ"), QStringLiteral("0@"), true), -1);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // With the last argument true, a number with a character outside the series gives 0 and names
    // itself in an error dialog.
    EXPECT_EQ(FHvnrsLeft(QStringLiteral("100"), QStringLiteral("1x5"), true), 0);
    EXPECT_EQ(FHvnrsLeft(QStringLiteral("ZZ"), QStringLiteral("#A"), true), 0);
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
              (QStringList{QStringLiteral("1x5 is ongeldig FH volgnummer"), QStringLiteral("#A is ongeldig FH volgnummer")}));
}
