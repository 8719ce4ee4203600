/*
 * Tests the separator-tolerant number helpers with explicit FormatSettings that start from the
 * invariant settings and change only the decimal separator, so the results do not depend on the
 * process locale. localDecimalStr rewrites a foreign separator into the chosen one, while
 * normalizeFloatStr keeps the original text whenever the rewritten one is no number.
 * flexStrToFloat throws ConvertError where the try variant returns false and leaves its output
 * untouched.
 */
#include "toolkit/format/numformat.h"

#include <gtest/gtest.h>

using namespace kv::toolkit;

namespace {

FormatSettings withSeparator(char sep)
{
    FormatSettings fs = FormatSettings::invariant();
    fs.decimalSeparator = QLatin1Char(sep);
    return fs;
}

} // namespace

TEST(NumFormatFlex, DecimalSeparatorTexts)
{
    struct Case { char sep; const char* in; const char* local; const char* normalized; };
    const Case cases[] = {
        {',', "1.234.5", "1.234,5", "1.234.5"}, // two dots: no number, normalising leaves it
        {',', "12", "12", "12"},
        {',', "3.5", "3,5", "3,5"},
        {',', "3,5", "3,5", "3,5"},
        {',', "abc", "abc", "abc"},
        {',', "-1.5e3", "-1,5e3", "-1,5e3"},
        {'.', "3,5", "3.5", "3.5"},
        {'.', "1,234.5", "1,234.5", "1,234.5"},
    };
    for (const Case& c : cases) {
        const FormatSettings fs = withSeparator(c.sep);
        EXPECT_EQ(localDecimalStr(QString::fromLatin1(c.in), fs), QString::fromLatin1(c.local)) << c.in;
        EXPECT_EQ(normalizeFloatStr(QString::fromLatin1(c.in), fs), QString::fromLatin1(c.normalized)) << c.in;
    }
}

TEST(NumFormatFlex, FlexibleFloatParsing)
{
    const FormatSettings fs = withSeparator(',');
    EXPECT_DOUBLE_EQ(double(flexStrToFloat(QStringLiteral("3.5"), fs)), 3.5);
    EXPECT_DOUBLE_EQ(double(flexStrToFloat(QStringLiteral(" 3,25 "), fs)), 3.25);
    // A leading separator with no integer digits is accepted as 0,5.
    EXPECT_DOUBLE_EQ(double(flexStrToFloat(QStringLiteral(",5"), fs)), 0.5);
    EXPECT_DOUBLE_EQ(double(flexStrToFloat(QStringLiteral("-2E2"), fs)), -200.0);
    // A trailing letter, empty text and an exponent without digits all throw.
    for (const char* bad : {"12a", "", "1e"})
        EXPECT_THROW(flexStrToFloat(QString::fromLatin1(bad), fs), ConvertError) << bad;

    double d = 42;
    // 1e400 exceeds the double range, so the call fails and d keeps 42.
    EXPECT_FALSE(flexTryStrToFloatDouble(QStringLiteral("1e400"), d, fs));
    EXPECT_EQ(d, 42);
    EXPECT_TRUE(flexTryStrToFloatDouble(QStringLiteral("1.5"), d, fs));
    EXPECT_DOUBLE_EQ(d, 1.5);
}

TEST(NumFormatFlex, TrimTrailingZerosFollowsTheSeparator)
{
    struct Case { char sep; const char* in; const char* out; };
    const Case cases[] = {
        {',', "100.00", "100.00"}, {'.', "100.00", "100"}, {',', "10,10", "10,1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimTrailingZeros(QString::fromLatin1(c.in), QLatin1Char(c.sep)), QString::fromLatin1(c.out)) << c.in;
}
