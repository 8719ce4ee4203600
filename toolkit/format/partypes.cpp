/*
 * Maps each parameter type and unit system to a display pattern, a unit text and a factor between
 * shown and stored numbers, and turns stored values into display text. formatNumber applies a
 * column's offset and scale, then rounds integer types, formats parameter types with their table
 * pattern, or hands other numeric types to floatToStrF. parseDisplayText goes the other way. The
 * pattern helpers read or shift the decimals of '0'/'#' patterns whose decimal point is always
 * '.'.
 */
#include "toolkit/format/partypes.h"

#include <cmath>

namespace kv::toolkit {

namespace {

struct ParTypeRow
{
    const char* formatSI;
    const char* formatImp;
    const char* unitSI;
    const char* unitImp;
    long double factorSI;
    long double factorImp;
};

// One row per TParType, in the enumeration's order.
const ParTypeRow kParTypes[] = {
    {"0.0000E+00", "0.0000E+00", "", "", 1, 1},
    {"0.######", "0.######", "[°]", "[°]", 1, 1},
    {"0.0000##", "0.0000##", "[m²]", "[ft²]", 1, 0.092903L},
    {"0.0000E+00", "0.0000E+00", "[m%]", "[m%]", 1, 1},
    {"0.0000E+00", "0.0000E+00", "[v%]", "[v%]", 1, 1},
    {"0.#####", "0.#####", "", "", 1, 1},
    {"0.00", "0.00", "[J/kg K]", "[Btu/lb R]", 1, 4186.8L},
    {"0.0", "0.0", "[dB]", "[dB]", 1, 1},
    {"0.00", "0.00", "[kJ]", "[Btu]", 1000, 1055.055598655L},
    {"0.000", "0.000", "[kN]", "[lbf]", 1000, 4.4482208939L},
    {"0.0000", "0.0000", "[-]", "[-]", 1, 1},
    {"0.000", "0.000", "[kJ/kg]", "[Btu/lb]", 1000, 2325.99752906L},
    {"0.####", "0.###", "[kg m²]", "[lb ft²]", 1, 0.04214004L},
    {"0.####", "0.####", "[m]", "[in]", 1, 0.0254L},
    {"0.000#", "0.000#", "[kg]", "[lb]", 1, 0.45359237L},
    {"0.000#", "0.000#", "[kg/s]", "[lb/s]", 1, 0.45359237L},
    {"0.0000E+00", "0.0000E+00", "[Ns/m²]", "[lb/s ft]", 1, 47.88L},
    {"0", "0", "[rpm]", "[rpm]", 1, 1},
    {"0.00", "0.00", "[%]", "[%]", 1, 1},
    {"0.000##", "0.0###", "[bar]", "[psi]", 100000, 6894.76L},
    {"0.000#", "0.000#", "[-]", "[-]", 1, 1},
    {"0.00", "0.00", "[kW]", "[hp]", 1000, 745.7L},
    {"0.00", "0.00", "[kW]", "[Btu/s]", 1000, 1055.055598655L},
    {"0.000###", "0.000###", "[-]", "[-]", 1, 1},
    {"0.0000", "0.0000", "[kg/m³]", "[lb/ft³]", 1, 16.0185L},
    {"0.00000", "0.00000", "[kg/kW h]", "[lb/hp h]", 1.0L / 3600000, 1.6896666666666666E-7L},
    {"0.00", "0.00", "[K]", "[R]", 1, 5.0L / 9},
    {"0.000##", "0.000##", "[s]", "[s]", 1, 1},
    {"0.###", "0.###", "[N m]", "[lbf ft]", 1, 1.35582L},
    {"0.00000", "0.00000", "[kg/N h]", "[lb/lbf h]", 1.0L / 3600, 2.8325E-5L},
    {"0.0", "0.0", "[m/s]", "[ft/s]", 1, 0.3048L},
    {"0.00####", "0.00####", "[m³]", "[ft³]", 1, 0.028316846592L},
    {"0", "0", "[m]", "[ft]", 1, 0.3048L},
};
// Only the row count is checked, so the rows must follow the enumerators' order by hand.
static_assert(std::size(kParTypes) == static_cast<size_t>(TParType::ptZp) + 1);

// Indexes by the enumerator's value, so type must be one of the TParType enumerators.
const ParTypeRow& row(TParType type)
{
    return kParTypes[static_cast<int>(type)];
}

// ntGeneral and ntParType both fall to General; formatNumber handles ntParType on its own path.
FloatFormat floatFormatOf(TNumericType t)
{
    switch (t) {
    case TNumericType::ntExponent: return FloatFormat::Exponent;
    case TNumericType::ntFixed: return FloatFormat::Fixed;
    case TNumericType::ntNumber: return FloatFormat::Number;
    case TNumericType::ntCurrency: return FloatFormat::Currency;
    default: return FloatFormat::General;
    }
}

} // namespace

// Every type but the three floating ones counts as integer, so any enumerator added to TDataType
// is treated as integer unless it is listed here.
bool isIntegerType(TDataType type)
{
    return type != TDataType::dtDouble && type != TDataType::dtExtended && type != TDataType::dtSingle;
}

DataTypeRange dataTypeRange(TDataType type)
{
    switch (type) {
    case TDataType::dtByte: return {0, 255};
    case TDataType::dtDouble: return {-1.7E308L, 1.7E308L};
    case TDataType::dtExtended: return {-1.1E4932L, 1.1E4932L};
    case TDataType::dtInteger: return {-2147483647.0L, 2147483647.0L};
    case TDataType::dtShortint: return {-128, 127};
    case TDataType::dtSingle: return {-3.4E38L, 3.4E38L};
    case TDataType::dtSmallInt: return {-32768, 32767};
    case TDataType::dtWord: return {0, 65535};
    }
    // Reached only for a value outside the enumerators, giving an empty {0, 0} range.
    return {0, 0};
}

QString parTypeFormatEntry(TParType type, TUnitSystem system)
{
    return QString::fromLatin1(system == TUnitSystem::usSI ? row(type).formatSI : row(type).formatImp);
}

QString parTypeUnit(TParType type, TUnitSystem system)
{
    // Units are read as UTF-8 because they hold characters such as '°' and '²', while the patterns
    // are plain ASCII.
    return QString::fromUtf8(system == TUnitSystem::usSI ? row(type).unitSI : row(type).unitImp);
}

long double parTypeFactor(TParType type, TUnitSystem system)
{
    return system == TUnitSystem::usSI ? row(type).factorSI : row(type).factorImp;
}

QString parTypeFormat(const QString& customFormat, TParType type, TUnitSystem system)
{
    return customFormat.isEmpty() ? parTypeFormatEntry(type, system) : customFormat;
}

// Each decade of the factor moves the pattern by one decimal. Below 1 a '0' is added after the
// point, creating a point if needed. Above 1 the character after the point is removed and a bare
// trailing point dropped. The tolerances stop a factor of 1 from looping on rounding. Example:
// "0.000" with 1000 becomes "0.00", "0.0", then "0." and "0". "0.####" with 0.0254 gains two zeros
// (k 0.254, then 2.54) and loses one (k 0.254), ending as "0.0####".
QString scaledParTypeFormat(const QString& format, long double factor)
{
    // The pattern's decimal point is always '.', whatever the locale's separator.
    const QChar point = QLatin1Char('.');
    QString f = format;
    long double k = factor;
    while (std::fabs(k) < 0.99999999999999L) {
        if (!f.contains(point))
            f += point;
        f.insert(f.indexOf(point) + 1, QLatin1Char('0'));
        k *= 10;
    }
    while (std::fabs(k) > 1.00000000000001L) {
        const qsizetype p = f.indexOf(point);
        if (p >= 0) {
            if (p + 1 < f.size())
                f.remove(p + 1, 1);
            if (f.endsWith(point))
                f.chop(1);
        }
        k /= 10;
    }
    return f;
}

// Counts the '0' and '#' placeholders right after the first '.', stopping at any other character:
// "0.0000E+00" gives 4 and "0" gives 0.
int formatDecimals(const QString& format)
{
    const QString f = format.trimmed();
    const qsizetype p = f.indexOf(QLatin1Char('.'));
    if (p < 0)
        return 0;
    int n = 0;
    for (qsizetype i = p + 1; i < f.size() && (f.at(i) == QLatin1Char('0') || f.at(i) == QLatin1Char('#')); ++i)
        ++n;
    return n;
}

// The width runs from the first 'E' or 'e' to the end of the trimmed pattern, sign and exponent
// digits included: "0.0000E+00" gives 4.
int exponentWidth(const QString& format)
{
    const QString f = format.trimmed();
    const qsizetype p = f.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive);
    return p < 0 ? 0 : static_cast<int>(f.size() - p);
}

QString formatNumber(const NumberFormat& f, bool applyScale, long double x, const FormatSettings& fs)
{
    // Undoes the stored conversion (v - scaleOffset) * customScale that TNumColumn::parseCell
    // applies.
    if (applyScale)
        x = f.scaleOffset + x / f.customScale;
    QString text;
    if (isIntegerType(f.dataType)) {
        // Integer types round halves to even and return at once, so trimZeroes never applies to
        // them; an infinite or NaN value gives an empty string.
        return std::isfinite(x) ? QString::number(roundHalfEven(x)) : QString();
    } else if (f.numericType == TNumericType::ntParType) {
        const QString pattern = parTypeFormat(f.customFormat, f.parType, f.unitSystem);
        const long double factor = parTypeFactor(f.parType, f.unitSystem);
        // With applyScale the value is divided by the factor and shown in the table pattern.
        // Without it the stored number is shown as it is, in a pattern shifted by
        // scaledParTypeFormat. Example for SI pressure (pattern "0.000##", factor 100000): stored
        // 150000 shows "1.500" with applyScale. Without applyScale the pattern loses five decimals
        // down to "0", giving "150000".
        text = applyScale ? formatFloat(pattern, x / factor, fs) : formatFloat(scaledParTypeFormat(pattern, factor), x, fs);
    } else {
        text = floatToStrF(x, floatFormatOf(f.numericType), f.digits, f.decimals, fs);
    }
    if (f.trimZeroes)
        text = trimTrailingZeros(text, fs.decimalSeparator);
    return text;
}

QString formatNumber(const NumberFormat& f, bool applyScale, long double x)
{
    return formatNumber(f, applyScale, x, currentFormatSettings());
}

long double parseDisplayText(const QString& text, TNumericType numericType, TParType parType, TUnitSystem system,
                             const FormatSettings& fs)
{
    // Unreadable text gives 0 rather than an error; only parameter types are multiplied by the
    // factor, giving the stored unit.
    long double v = flexStrToFloatDef(text, 0, fs);
    if (numericType == TNumericType::ntParType)
        v *= parTypeFactor(parType, system);
    return v;
}

} // namespace kv::toolkit
