/*
 * Checks the FH paper note layout helpers against fixed values. These cover the print origin, the
 * row pitch and row positions, the total and remark lines, and the partij range of each sheet.
 * They also cover the text produced for the price, GP and sort-code fields, and the cart sequence
 * number.
 */
#include "supplynotes/fhpapernote.h"

#include <gtest/gtest.h>

using namespace kv::supplynotes::fhpaper;

TEST(FHPaperNote, OriginPitchAndRows)
{
    // With the first flag true, the given point is the origin as it stands and the two offsets are
    // not used.
    EXPECT_EQ(PrintOrigin(true, 4.2, 3.1, 2, 1), QPointF(4.2, 3.1));
    // Offsets 2/1 on the pre-printed form: an element at (X, Y) lands at X - 8, Y - 9.
    EXPECT_EQ(PrintOrigin(false, 4.2, 3.1, 2, 1), QPointF(8, 9));
    // Row 0 starts at 162 whatever the pitch, so the pitch only moves the later rows.
    EXPECT_DOUBLE_EQ(RowY1(0, RowPitch(true)), 162);
    EXPECT_DOUBLE_EQ(RowY2(4, RowPitch(true)), 162 + 88 + 11);
    // With the flag false, row 1 sits exactly 25.4 below row 0.
    EXPECT_DOUBLE_EQ(RowY1(1, RowPitch(false)), 162 + 25.4);
    EXPECT_DOUBLE_EQ(TotalY(11), 272);
    EXPECT_DOUBLE_EQ(RemarkY(12.7), 285);
    // Five partijen go on each sheet: sheet 1 holds 1 to 5 and sheet 2 holds 6 to 10. A first
    // argument of 3 gives the same range as 1.
    EXPECT_EQ(PartijRange(1, 1), qMakePair(1, 5));
    EXPECT_EQ(PartijRange(1, 2), qMakePair(6, 10));
    EXPECT_EQ(PartijRange(3, 1), qMakePair(1, 5));
}

TEST(FHPaperNote, Fields)
{
    // The price is written as thousandths in seven right-aligned characters with at least four
    // digits: 0.05 becomes 50, padded to 0050; 12.5 becomes 12500.
    EXPECT_EQ(PriceDigits(0.125), QStringLiteral("   0125"));
    EXPECT_EQ(PriceDigits(0.05), QStringLiteral("   0050"));
    EXPECT_EQ(PriceDigits(12.5), QStringLiteral("  12500"));
    EXPECT_EQ(GPMark(QStringLiteral("GP"), 1, QStringLiteral("AB12C"), 1), QStringLiteral("GPD/M"));
    EXPECT_EQ(GPMark(QStringLiteral("GP+"), 0, QStringLiteral("AB12C"), 2), QStringLiteral("GP+/V"));
    // A blank third code is dropped and the later codes move left when the last argument is 1.
    // With 3, the column keeps its place as three spaces.
    EXPECT_EQ(SortColumns("S20", "S62", " ", "L01", 1), (QStringList{"S20", "S62", "L01", ""}));
    EXPECT_EQ(SortColumns("S20", "S62", "", "L01", 3), (QStringList{"S20", "S62", "   ", "L01"}));
    // Only the last argument differs between the first two cases, and it changes the result from 9
    // to 3.
    EXPECT_EQ(CartSequence(7, 3, 3), 9);
    EXPECT_EQ(CartSequence(7, 3, 2), 3);
    EXPECT_EQ(CartSequence(0, 2, 3), 2);
}
