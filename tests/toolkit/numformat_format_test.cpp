/*
 * Checks number formatting and parsing under a Dutch default locale. SetUp sets that locale and
 * TearDown resets it to C, because the default locale is process-wide. currentFormatSettings reads
 * separators and the currency layout from the locale and feeds formatFloat, floatToStrF and the
 * tolerant parsers. formatNumber turns a stored value into shown text from a NumberFormat's data
 * type, parameter type, unit system, custom format and scale, and parseDisplayText converts shown
 * units back to stored ones.
 */
#include "toolkit/format/numformat.h"
#include "toolkit/format/partypes.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

using namespace kv::toolkit;

namespace {

class NumFormat : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST_F(NumFormat, DutchSettingsComeFromTheLocale)
{
    // The currency codes read here drive the Currency cases of the floatToStrF test.
    const FormatSettings fs = currentFormatSettings();
    EXPECT_EQ(fs.decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(fs.thousandSeparator, QLatin1Char('.'));
    EXPECT_EQ(fs.currencyString, QString::fromUtf8("€"));
    EXPECT_EQ(fs.currencyFormat, 2);
    EXPECT_EQ(fs.negCurrFormat, 12);
}

// Expected texts checked against Free Pascal's Delphi-compatible FormatFloat and FloatToStrF.
TEST_F(NumFormat, FormatFloatPatterns)
{
    // Worked cases: "0.0000E+00" on 999.9996 rounds the mantissa to four decimals and carries into
    // the exponent, giving 1,0000E+03. "0" rounds halves away from zero, so 2.5 gives 3 and -0.5
    // gives -1. A literal in quotes follows the minus sign.
    const struct
    {
        const char* format;
        long double value;
        const char* text;
    } cases[] = {
        {"0.0000E+00", 0.0254L, "2,5400E-02"}, {"0.0000E+00", -1234.5678L, "-1,2346E+03"},
        {"0.0000E+00", 1.5e9L, "1,5000E+09"}, {"0.0000E+00", 0, "0,0000E+00"}, {"0.0000E+00", 999.9996L, "1,0000E+03"},
        {"0.####", 0.0254L, "0,0254"}, {"0.####", 1.5e9L, "1500000000"}, {"0.####", 12345678.9L, "12345678,9"},
        {"0.000##", 1.5e9L, "1500000000,000"}, {"0.000##", 999.9996L, "999,9996"},
        {"#,##0.00", -1234.5678L, "-1.234,57"}, {"#,##0.00", 1.5e9L, "1.500.000.000,00"},
        {"#,##0.00", 0.125L, "0,13"}, {"#,##0.00", 999.9996L, "1.000,00"},
        {"0.00;(0.00)", -1234.5678L, "(1234,57)"}, {"\"EUR \"0.00", -1234.5678L, "-EUR 1234,57"},
        {"0", 2.5L, "3"}, {"0", -0.5L, "-1"}, {"#0.###", 12.5L, "12,5"}, {"#0.0", 0.04L, "0,0"},
        {"0.00;-0.00;\"nul\"", 0, "nul"}, {"00000", 42, "00042"}, {"", 1.5L, "1,5"},
        // a value that rounds to zero shows no minus sign
        {"0.00", -0.001L, "0,00"},
    };
    FormatSettings fs = currentFormatSettings();
    for (const auto& c : cases)
        EXPECT_EQ(formatFloat(QString::fromLatin1(c.format), c.value, fs), QString::fromUtf8(c.text)) << c.format;
}

TEST_F(NumFormat, FloatToStrFFamilies)
{
    const struct
    {
        FloatFormat format;
        long double value;
        const char* text;
    } cases[] = {
        {FloatFormat::General, -1234.5678L, "-1234,5678"}, {FloatFormat::General, 1.5e9L, "1500000000"},
        {FloatFormat::General, 0.1L + 0.2L, "0,3"}, {FloatFormat::General, 1e-7L, "1E-07"},
        {FloatFormat::General, 1.5e20L, "1,5E+20"}, {FloatFormat::General, 0, "0"},
        {FloatFormat::Exponent, -1234.5678L, "-1,23456780000E+03"},
        {FloatFormat::Fixed, 999.9996L, "1000,00"}, {FloatFormat::Fixed, -0.5L, "-0,50"},
        {FloatFormat::Number, 12345678.9L, "12.345.678,90"},
        {FloatFormat::Currency, -1234.5678L, "€ -1.234,57"}, {FloatFormat::Currency, 2.5L, "€ 2,50"},
    };
    // Precision 12 with 2 digits for every case. General shows up to 12 significant digits, which
    // hides the error in 0.1 + 0.2, and switches to exponent form for 1e-7 and 1.5e20. Fixed,
    // Number and Currency show 2 decimals.
    const FormatSettings fs = currentFormatSettings();
    for (const auto& c : cases)
        EXPECT_EQ(floatToStrF(c.value, c.format, 12, 2, fs), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(NumFormat, TolerantConversionAcceptsEitherSeparator)
{
    // Either separator counts as the decimal point, and surrounding blanks and a plus sign are
    // allowed. Grouping, repeated separators, INF, NAN, hex and the out-of-range 1E5000 are
    // refused.
    const struct
    {
        const char* text;
        bool ok;
        long double value;
    } cases[] = {
        {"3,5", true, 3.5L}, {"3.5", true, 3.5L}, {" -2,5E2 ", true, -250}, {"+7", true, 7}, {",5", true, 0.5L},
        {"1.234,5", false, 0}, {"1,2,3", false, 0}, {"abc", false, 0}, {"", false, 0}, {"1E", false, 0},
        {"INF", false, 0}, {"NAN", false, 0}, {"0x10", false, 0}, {"1E5000", false, 0},
    };
    for (const auto& c : cases) {
        // -99 marks the output; only the successful cases compare it.
        long double v = -99;
        EXPECT_EQ(flexTryStrToFloat(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(static_cast<double>(v), static_cast<double>(c.value), 1e-12) << c.text;
        }
    }
    EXPECT_EQ(normalizeFloatStr(QStringLiteral("3.5"), currentFormatSettings()), QStringLiteral("3,5"));
    // The Def variant returns the given default for unreadable text instead of throwing.
    EXPECT_EQ(flexStrToFloatDef(QStringLiteral("x"), 7), 7);
    EXPECT_THROW(flexStrToFloat(QStringLiteral("x"), currentFormatSettings()), ConvertError);
    double d;
    EXPECT_FALSE(flexTryStrToFloatDouble(QStringLiteral("1E400"), d)); // fits an extended, not a double
}

TEST_F(NumFormat, TrimTrailingZeros)
{
    // With ',' as separator: zeros after the separator go, and the separator too when nothing
    // follows it. Mantissa zeros before an exponent go while the exponent stays, and integers such
    // as 100 are left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"1,2500", "1,25"}, {"3,000", "3"}, {"1,50E+03", "1,5E+03"}, {"0,0", "0"}, {"100", "100"}, {"10,0", "10"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(trimTrailingZeros(QString::fromLatin1(in), QLatin1Char(',')), QString::fromLatin1(out)) << in;
}

TEST_F(NumFormat, UnitTablesAndDisplayOfFieldValues)
{
    NumberFormat f;
    f.numericType = TNumericType::ntParType;
    f.parType = TParType::ptLength;
    f.unitSystem = TUnitSystem::usImperial;
    // Imperial length: the stored 0,0254 m shows as 1 inch, and parsing "2" in inches gives 0,0508
    // m.
    EXPECT_EQ(formatNumber(f, true, 0.0254L), QStringLiteral("1"));
    EXPECT_EQ(parTypeUnit(TParType::ptLength, TUnitSystem::usImperial), QStringLiteral("[in]"));
    EXPECT_NEAR(static_cast<double>(parseDisplayText(QStringLiteral("2"), f.numericType, f.parType, f.unitSystem,
                                                     currentFormatSettings())),
                0.0508, 1e-15);

    f.unitSystem = TUnitSystem::usSI;
    f.parType = TParType::ptCount;
    // ptCount shows whole numbers plainly and keeps the fraction of 2,5.
    EXPECT_EQ(formatNumber(f, true, 40000), QStringLiteral("40000"));
    EXPECT_EQ(formatNumber(f, true, 2.5L), QStringLiteral("2,5"));
    f.parType = TParType::ptPercent;
    f.customFormat = QStringLiteral("#0.###");
    // The custom format replaces the parameter type's pattern: 12,3456 is rounded to three
    // decimals.
    EXPECT_EQ(formatNumber(f, true, 12.3456L), QStringLiteral("12,346"));
    f.customFormat.clear();
    f.parType = TParType::ptNone;
    // ptNone without a custom format gives the four-decimal exponent form; trimZeroes then strips
    // the mantissa's trailing zeros.
    EXPECT_EQ(formatNumber(f, true, 0.0254L), QStringLiteral("2,5400E-02"));
    f.trimZeroes = true;
    EXPECT_EQ(formatNumber(f, true, 0.0254L), QStringLiteral("2,54E-02"));

    NumberFormat i;
    i.dataType = TDataType::dtInteger;
    EXPECT_EQ(formatNumber(i, true, 2.5L), QStringLiteral("2")); // halves to even
    EXPECT_EQ(formatNumber(i, true, 3.5L), QStringLiteral("4"));

    NumberFormat scaled;
    scaled.customScale = 1000; // stored in grams, shown in kilograms
    scaled.scaleOffset = 0;
    EXPECT_EQ(formatNumber(scaled, true, 2500), QStringLiteral("2,5"));

    // The stored-unit pattern shifts the decimals by the factor.
    EXPECT_EQ(scaledParTypeFormat(QStringLiteral("0.00"), 1000), QStringLiteral("0"));
    // Worked shifts: 1/3600000 adds six decimals to the pattern's five, giving eleven; 1000
    // removes three from two, leaving none; 0.01 adds two to none.
    EXPECT_EQ(scaledParTypeFormat(QStringLiteral("0.00000"), 1.0L / 3600000), QStringLiteral("0.00000000000"));
    EXPECT_EQ(scaledParTypeFormat(QStringLiteral("0"), 0.01L), QStringLiteral("0.00"));
    // Surrounding blanks are ignored and optional '#' places count as decimals: three zeros plus
    // two hashes give 5.
    EXPECT_EQ(formatDecimals(QStringLiteral(" 0.000## ")), 5);
    EXPECT_EQ(formatDecimals(QStringLiteral("0")), 0);
    EXPECT_EQ(exponentWidth(QStringLiteral("0.0000E+00")), 4);
    EXPECT_EQ(exponentWidth(QStringLiteral("0.00")), 0);
}
