/*
 * Checks the generated pick lists: the inspection and information code lists, the three position
 * lists, and the combo items for locations and load carriers. One shared helper, expectCodeList,
 * checks each code list's display strings against the parallel list of codes: it matches every
 * item with one pattern, compares the leading number with the code at the same index, and checks
 * where trailing tabs appear. The other tests pin sizes, order and a few exact texts.
 */
#include "core/codes/codevalues.h"
#include "core/codes/picklists.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kv::core;

namespace {

// Items are "code" or "code description", codes strictly ascending.
void expectCodeList(const QStringList& items, const QList<int>& codes, qsizetype count, bool tabs)
{
    // These are fatal assertions, so the loop below never indexes past the end of either list when
    // a size is wrong.
    ASSERT_EQ(codes.size(), count);
    ASSERT_EQ(items.size(), count);
    // Group 1 is the code, group 2 an optional space plus a description with no tab, and group 3
    // an optional single trailing tab. For example, "504 richtprijs 25 eurocent\t" gives "504", "
    // richtprijs 25 eurocent" and "\t". The pattern is static, so it is compiled once for all
    // calls.
    static const QRegularExpression item(QStringLiteral("^(\\d+)( [^\\t]+)?(\\t?)$"));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QRegularExpressionMatch m = item.match(items.at(i));
        ASSERT_TRUE(m.hasMatch()) << qPrintable(items.at(i));
        EXPECT_EQ(m.captured(1).toInt(), codes.at(i));
        if (i > 0) {
            // Requiring strictly ascending codes also rules out duplicates.
            EXPECT_LT(codes.at(i - 1), codes.at(i));
        }
        const bool lastItem = i == items.size() - 1;
        // With tabs set, every item except the last must end in a tab. Without it, no item may end
        // in one.
        EXPECT_EQ(!m.captured(3).isEmpty(), tabs && !lastItem) << qPrintable(items.at(i));
    }
}

TEST(PickLists, InspectionCodes)
{
    const QStringList items = KeurcodeItems();
    expectCodeList(items, KeurcodeCodes(), 425, false);
    EXPECT_EQ(items.first(), QStringLiteral("106 enkel afwijkend bloemhart"));
    EXPECT_EQ(items.last(), QStringLiteral("999 zonder actie"));
    EXPECT_TRUE(items.contains(QStringLiteral("507 beschadigd blad")));
    // Gaps of the published list stay gaps.
    EXPECT_FALSE(KeurcodeCodes().contains(146));
    EXPECT_TRUE(KeurcodeCodes().contains(629));
}

TEST(PickLists, InformationCodesEndInTabsButTheLast)
{
    const QStringList items = InfocodeItems();
    expectCodeList(items, InfocodeCodes(), 574, true);
    EXPECT_EQ(items.first(), QStringLiteral("50 Vendela\t"));
    EXPECT_EQ(items.last(), QStringLiteral("999 Meerkleurig"));
    EXPECT_TRUE(items.contains(QStringLiteral("504 richtprijs 25 eurocent\t")));
}

TEST(PickLists, Positions)
{
    const QStringList a = PositieAItems();
    const QStringList b = PositieBItems();
    const QStringList c = PositieCItems();
    ASSERT_EQ(a.size(), 9);
    ASSERT_EQ(b.size(), 9);
    ASSERT_EQ(c.size(), 9);
    for (int i = 0; i < 9; ++i) {
        const QString digit = QString::number(i + 1);
        // Lists A and B start each entry with the digit followed by two spaces. List C below holds
        // only the bare digit.
        EXPECT_TRUE(a.at(i).startsWith(digit + QStringLiteral("  "))) << qPrintable(a.at(i));
        EXPECT_TRUE(b.at(i).startsWith(digit + QStringLiteral("  "))) << qPrintable(b.at(i));
        EXPECT_EQ(c.at(i), digit);
    }
    EXPECT_EQ(a.at(4), QStringLiteral("5  VIRUSVRIJ "));
    EXPECT_EQ(b.at(6), QStringLiteral("7  (gereserveerd)"));
}

TEST(PickLists, LocationAndLoadCarrierCombos)
{
    const QList<PickItem> locations = VestigingPickItems();
    // The combo order is not numeric. This array pins both the order and the value behind each
    // row.
    const int values[] = {2, 3, 4, 5, 7, 6, 1, 8, 24};
    ASSERT_EQ(locations.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(locations.at(i).value, values[i]);
        // The three letters name the location, except where the combo uses the auction's own names.
        const int v = values[i];
        if (v != 1 && v != 6) {
            EXPECT_TRUE(locations.at(i).text.startsWith(VestigingCode(v))) << qPrintable(locations.at(i).text);
        }
    }
    EXPECT_EQ(locations.at(3).text, QStringLiteral("ZON Grubbgenvorst"));
    EXPECT_EQ(locations.at(6).text, QStringLiteral("VBA Aalsmeer"));

    const QList<PickItem> carriers = LadingdragerPickItems();
    ASSERT_EQ(carriers.size(), 4);
    EXPECT_EQ(carriers.at(0).text, QStringLiteral("Stapelwagen"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(carriers.at(i).value, i);
    // The last carrier's combo text comes from the same lookup as LadingdragerText, so the two
    // cannot drift apart.
    EXPECT_EQ(carriers.at(3).text, LadingdragerText(3));
}

} // namespace
