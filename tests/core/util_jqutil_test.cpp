/*
 * Table-driven checks of small numeric and text helpers: division rounded up, letters within a
 * group, fixed-width padding, e-mail list validation, numbering of copy names and wildcard mask
 * matching. Each case pairs an input with its expected output, and the failure message names the
 * input, so a broken row is found directly.
 */
#include "core/util/jqglobal.h"
#include "core/util/jqutil.h"

#include <gtest/gtest.h>

using namespace kv::util;

// CeilDiv gives the units of size b needed for a items, but an empty count still takes one unit
// when b is above 1: 0/5 gives 1 while 0/1 gives 0, and 37/36 needs 2.
TEST(JqUtil, CeilDivCountsUnits)
{
    struct Case { int a, b, expected; };
    const Case cases[] = {
        {0, 5, 1}, {5, 5, 1}, {6, 5, 2}, {0, 1, 0}, {1, 1, 1}, {36, 36, 1}, {37, 36, 2},
        {10, 0, 0}, // nothing per unit: no division by zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(CeilDiv(c.a, c.b), c.expected) << c.a << "/" << c.b;
}

// SeqLetter cycles through letters every perGroup numbers, so 5 of 4 wraps back to A. Number 0 in
// a group of 4 gives the character before A, while in a group of 1 it gives A. A group of 0 counts
// without wrapping, and both 27 of 0 and 30 of 40 stop at Z.
TEST(JqUtil, SeqLetterWithinGroup)
{
    struct Case { int n, perGroup; char expected; };
    const Case cases[] = {
        {1, 4, 'A'}, {4, 4, 'D'}, {5, 4, 'A'}, {30, 40, 'Z'}, {0, 4, '@'}, {0, 1, 'A'}, {27, 0, 'Z'}, {3, 0, 'C'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeqLetter(c.n, c.perGroup), QLatin1Char(c.expected)) << c.n << " of " << c.perGroup;
}

// ZeroPad keeps the rightmost width characters, so a longer value loses its leading digits:
// 1234567 becomes 234567. PosIntToStr gives empty text for zero and negatives, StripLeadingZeros
// turns all zeros into empty text, and NameInList compares whole names without regard to case.
TEST(JqUtil, ZeroPadAndSmallTextHelpers)
{
    EXPECT_EQ(ZeroPad(QStringLiteral("123"), 6), QStringLiteral("000123"));
    EXPECT_EQ(ZeroPad(QStringLiteral("1234567"), 6), QStringLiteral("234567"));
    EXPECT_EQ(ZeroPad(QStringLiteral("123456"), 6), QStringLiteral("123456"));
    EXPECT_EQ(ZeroPad(QString(), 3), QStringLiteral("000"));

    EXPECT_EQ(PosIntToStr(12), QStringLiteral("12"));
    EXPECT_EQ(PosIntToStr(0), QString());
    EXPECT_EQ(PosIntToStr(-3), QString());
    EXPECT_EQ(StripLeadingZeros(QStringLiteral("000120")), QStringLiteral("120"));
    EXPECT_EQ(StripLeadingZeros(QStringLiteral("000")), QString());
    EXPECT_TRUE(ContainsAnyChar(QStringLiteral(";,"), QStringLiteral("a,b")));
    EXPECT_FALSE(ContainsAnyChar(QStringLiteral(";,"), QStringLiteral("ab")));
    EXPECT_TRUE(NameInList(QStringLiteral("status"), {QStringLiteral("ID"), QStringLiteral("Status")}));
    EXPECT_FALSE(NameInList(QStringLiteral("Stat"), {QStringLiteral("Status")}));
}

TEST(JqUtil, InsertStringsInsertsOrAppends)
{
    QStringList dest{QStringLiteral("a"), QStringLiteral("d")};
    InsertStrings(dest, {QStringLiteral("b"), QStringLiteral("c")}, 1);
    EXPECT_EQ(dest, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    // An index past the end appends the strings instead of failing.
    InsertStrings(dest, {QStringLiteral("x"), QStringLiteral("y")}, 10);
    EXPECT_EQ(dest.mid(4), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

// Addresses may be separated by ; or , with an optional blank after it, and one trailing separator
// is allowed. The domain needs a dot with at least two characters after it, and characters outside
// a restricted ASCII set, such as + or an accented letter, are rejected.
TEST(JqUtil, EmailListChecks)
{
    struct Case { const char* text; bool valid; };
    const Case cases[] = {
        {"", true},
        {"jan@kwekerij.nl", true},
        {"jan@kwekerij.nl;", true},
        {"jan@kwekerij.nl;;", false},        // the empty second address has no '@'
        {"jan@kwekerij.nl,piet@bloem.com", true},
        {"jan@kwekerij.nl; piet@bloem.com", true},
        {"jan@kwekerij", false},             // no dot after '@'
        {"jan@kwekerij.n", false},           // one character after the last dot
        {"jan de vries@kwekerij.nl", false}, // blank
        {"jan+x@kwekerij.nl", false},
        {"j\u00e9@kwekerij.nl", false},      // accented letter
        {"jan@kwe@kerij.nl", false},
        {"@kwekerij.nl", true},              // empty local part passes
        {"kwekerij.nl", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidEmailList(QString::fromUtf8(c.text)), c.valid) << c.text;
    EXPECT_TRUE(HasInvalidEmailChars(QStringLiteral("a b")));
    EXPECT_FALSE(HasInvalidEmailChars(QStringLiteral("a-b.c_D9")));
}

// The trailing number goes up by one, and the separator is added when it is missing. Etiket_99
// with a limit of 9 would become Etiket_100, which is 10 characters, so the result is Etiket100,
// exactly 9. A number too large for any integer still goes up as text.
TEST(JqGlobal, NextCopyName)
{
    struct Case { const char* name; int maxLen; const char* expected; };
    const Case cases[] = {
        {"Etiket", 50, "Etiket_1"},
        {"Etiket_1", 50, "Etiket_2"},
        {"Etiket_9", 50, "Etiket_10"},
        {"Etiket1", 50, "Etiket_2"},
        {"7", 50, "8"},
        {"Veiling 2015", 50, "Veiling _2015_1"},
        {"Veiling_2015", 50, "Veiling_2015_1"},
        {"Veiling 2050", 50, "Veiling _2051"},
        {"Etiketten", 8, "Etiket_1"},              // base cut to fit
        {"Etiket_99", 9, "Etiket100"},             // base ending in the separator is cut for the suffix only
        {"A99999999999999999999", 50, "A_100000000000000000000"}, // longer than any integer
    };
    for (const Case& c : cases) {
        QString name = QString::fromLatin1(c.name);
        NextCopyName(name, QStringLiteral("_"), c.maxLen);
        EXPECT_EQ(name, QString::fromLatin1(c.expected)) << c.name;
    }
}

// The predicate reports names that are taken; Etiket_1 and Etiket_2 are taken, so Etiket_3 comes
// back.
TEST(JqGlobal, UniqueCopyNameSkipsTakenNames)
{
    const QStringList taken{QStringLiteral("Etiket_1"), QStringLiteral("Etiket_2")};
    const QString name = UniqueCopyName(QStringLiteral("Etiket"), QStringLiteral("_"), 30,
                                        [&](const QString& n) { return taken.contains(n); });
    EXPECT_EQ(name, QStringLiteral("Etiket_3"));
}

// Masks work like file wildcards without regard to case: *.* matches a name with no dot, ? stands
// for exactly one character, the whole name must match, and brackets are literal characters, not a
// character class.
TEST(JqGlobal, MasksMatchWithoutRegardToCase)
{
    EXPECT_TRUE(MatchesMask(QStringLiteral("resp.TXT"), QStringLiteral("*.txt")));
    EXPECT_TRUE(MatchesMask(QStringLiteral("noext"), QStringLiteral("*.*")));
    EXPECT_TRUE(MatchesMask(QStringLiteral("CC2024.txt"), QStringLiteral("cc????.txt")));
    EXPECT_FALSE(MatchesMask(QStringLiteral("a.txt.bak"), QStringLiteral("*.txt")));
    EXPECT_FALSE(MatchesMask(QStringLiteral("a(1).txt"), QStringLiteral("a[1].txt")));
    EXPECT_TRUE(MatchesMask(QStringLiteral("a[1].txt"), QStringLiteral("a[1].txt")));
}
