/*
 * Converts long double values to and from text under a FormatSettings layout. Formatting turns a
 * finite value into a rounded Decimal (digit string plus decimal exponent) via toDecimal, then
 * lays those digits out: floatToStrF for the general, exponent, fixed, grouped and currency
 * styles, and formatFloat for ';'-separated picture patterns through splitSections, scanSection
 * and renderSection. Parsing runs the other way: textToFloat accepts one strict syntax for a given
 * decimal separator, and the flex functions first rewrite the separator by trying the user's
 * system layout, '.' and ',' in turn. Settings come from a locale, either rebuilt per call or
 * cached once per process.
 */
#include "toolkit/format/numformat.h"

#include <QByteArray>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <string>

namespace kv::toolkit {

namespace {

// Decimal digits of a value: value = 0.d1d2d3... x 10^exponent, no trailing zeros; empty digits mean zero.
struct Decimal
{
    bool negative = false;
    QByteArray digits;
    // For 123.46 the digits are "12346" and the exponent 3; for 0.05 they are "5" and the exponent
    // -1.
    int exponent = 0;
};

// Rounds to at most `precision` significant digits and at most `decimals` digits after the point,
// halves away from zero on the 18-digit expansion.
Decimal toDecimal(long double v, int precision, int decimals)
{
    Decimal d;
    // Zero, NaN and infinities all come back as the empty Decimal, that is zero; the formatters
    // below test NaN and infinity before calling.
    if (v == 0 || !std::isfinite(v))
        return d;
    d.negative = v < 0;
    char buf[64];
    // Seventeen digits after the point give 18 significant digits, the most that precision may ask
    // for below.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
    // "d.ddddddddddddddddde+XX": the digits without the point, then the exponent
    const char* e = std::find(buf, res.ptr, 'e');
    d.digits.reserve(18);
    for (const char* p = buf; p < e; ++p)
        if (*p != '.')
            d.digits.push_back(*p);
    int exp10 = 0;
    // from_chars does not accept a leading '+', so it is stepped over; the exponent is raised by
    // one because Decimal puts the point before the first digit: 123.456 gives e+02 and exponent
    // 3.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exp10);
    d.exponent = exp10 + 1;

    precision = std::clamp(precision, 1, 18);
    // keep counts the significant digits that survive both limits; with decimals 2, 123.456 keeps
    // min(18, 3 + 2) = 5 digits "12345", and the sixth digit '6' rounds that up to "12346".
    int keep = std::min<long long>(precision, static_cast<long long>(d.exponent) + decimals);
    // A value too small to reach the last kept decimal rounds to zero outright: 0.0004 with two
    // decimals has exponent -3, so keep is -1.
    if (keep < 0) {
        d.digits.clear();
    } else {
        const bool up = keep < static_cast<int>(d.digits.size()) && d.digits[keep] >= '5';
        d.digits.truncate(keep);
        if (up) {
            int i = keep - 1;
            // The carry turns trailing nines into zeros; when it runs off the front, the digits
            // become '1' and zeros and the exponent grows: 9.96 to one decimal keeps "99", carries
            // to "100", chopped to "10" with exponent 2, that is 10.
            while (i >= 0 && d.digits[i] == '9') {
                d.digits[i] = '0';
                --i;
            }
            if (i >= 0) {
                ++d.digits[i];
            } else {
                d.digits.prepend('1');
                d.digits.chop(1);
                ++d.exponent;
                // With keep 0 no digits are left at all, so the lone '1' is restored: 0.6 with no
                // decimals becomes "1" with exponent 1.
                if (d.digits.isEmpty())
                    d.digits = "1";
            }
        }
    }
    while (!d.digits.isEmpty() && d.digits.endsWith('0'))
        d.digits.chop(1);
    // A result that rounded to zero also loses its sign, so -0.001 at two decimals prints as 0,
    // not -0.
    if (d.digits.isEmpty()) {
        d.negative = false;
        d.exponent = 0;
    }
    return d;
}

char digitAt(const Decimal& d, int index) // index 0 = first significant digit
{
    // Positions outside the stored digits read as '0'; this supplies both the zeros between the
    // point and the first digit (negative index) and the zeros past the last stored digit.
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0';
}

QString exponentText(int e, int minDigits, bool alwaysSign)
{
    // e = -3 with minDigits 2 gives "-03"; e = 5 with alwaysSign gives "+5".
    QString t = QString::number(std::abs(e));
    while (t.size() < minDigits)
        t.prepend(QLatin1Char('0'));
    if (e < 0)
        t.prepend(QLatin1Char('-'));
    else if (alwaysSign)
        t.prepend(QLatin1Char('+'));
    return t;
}

QString groupDigits(const QString& intDigits, QChar sep)
{
    if (sep.isNull())
        return intDigits;
    QString out;
    const int n = intDigits.size();
    // A separator follows each digit whose count of remaining digits is a positive multiple of
    // three: "1234567" becomes "1,234,567".
    for (int i = 0; i < n; ++i) {
        out += intDigits.at(i);
        const int left = n - i - 1;
        if (left > 0 && left % 3 == 0)
            out += sep;
    }
    return out;
}

// Integer digits and the fraction of a fixed-point decimal, the fraction padded to `decimals`.
void fixedParts(const Decimal& d, int decimals, QString& intPart, QString& fracPart)
{
    intPart.clear();
    fracPart.clear();
    // 0.05 (digits "5", exponent -1) with three decimals gives intPart "0" and fracPart "050", the
    // first '0' read at index -1.
    for (int i = 0; i < d.exponent; ++i)
        intPart += QLatin1Char(digitAt(d, i));
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    for (int i = 0; i < decimals; ++i)
        fracPart += QLatin1Char(digitAt(d, d.exponent + i));
}

QString scientific(const Decimal& d, int precision, int minExpDigits, bool trim, const FormatSettings& fs)
{
    QString out;
    if (d.negative)
        out += QLatin1Char('-');
    out += QLatin1Char(digitAt(d, 0));
    QString frac;
    // With trim, only the stored significant digits follow the point; otherwise exactly precision
    // - 1 are written, padded with zeros, so 12345 at precision 3 gives "1.23E+4" when no minimum
    // exponent width is asked.
    const int fracCount = trim ? std::max<int>(0, static_cast<int>(d.digits.size()) - 1) : precision - 1;
    for (int i = 1; i <= fracCount; ++i)
        frac += QLatin1Char(digitAt(d, i));
    if (!frac.isEmpty())
        out += fs.decimalSeparator + frac;
    out += QLatin1Char('E');
    // Decimal's exponent is one above the scientific one, since one digit stands before the point.
    out += exponentText(d.digits.isEmpty() ? 0 : d.exponent - 1, minExpDigits, true);
    return out;
}

QString applyCurrency(const QString& number, bool negative, const FormatSettings& fs)
{
    // currencyFormat 0 to 3 and negCurrFormat 0 to 15 select layouts that match the negLayouts
    // table in fromLocale, where '$' is the symbol and '1' the number; other values fall to the
    // default cases.
    const QString& c = fs.currencyString;
    const QString n = number;
    if (!negative) {
        switch (fs.currencyFormat) {
        case 1: return n + c;
        case 2: return c + QLatin1Char(' ') + n;
        case 3: return n + QLatin1Char(' ') + c;
        default: return c + n;
        }
    }
    const QString m = QStringLiteral("-");
    switch (fs.negCurrFormat) {
    case 0: return QLatin1Char('(') + c + n + QLatin1Char(')');
    case 1: return m + c + n;
    case 2: return c + m + n;
    case 3: return c + n + m;
    case 4: return QLatin1Char('(') + n + c + QLatin1Char(')');
    case 5: return m + n + c;
    case 6: return n + m + c;
    case 7: return n + c + m;
    case 8: return m + n + QLatin1Char(' ') + c;
    case 9: return m + c + QLatin1Char(' ') + n;
    case 10: return n + QLatin1Char(' ') + c + m;
    case 11: return c + QLatin1Char(' ') + n + m;
    case 12: return c + QLatin1Char(' ') + m + n;
    case 13: return n + m + QLatin1Char(' ') + c;
    case 14: return QStringLiteral("(") + c + QLatin1Char(' ') + n + QLatin1Char(')');
    default: return QLatin1Char('(') + n + QLatin1Char(' ') + c + QLatin1Char(')');
    }
}

// The layout of one ';' section of a pattern.
struct Section
{
    QStringView text;
    int intCount = 0;       // placeholders before the decimal point
    int decCount = 0;       // placeholders after it
    int firstIntZero = -1;  // index of the first '0' among the integer placeholders
    // "0.0#0#" gives decCount 4 and lastDecZero 3.
    int lastDecZero = 0;    // 1-based index of the last '0' among the decimal placeholders
    bool thousands = false;
    bool scientific = false;
};

Section scanSection(QStringView text)
{
    Section s;
    s.text = text;
    bool inDecimals = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype close = text.indexOf(c, i + 1);
            // An unclosed quote runs to the end of the section, so placeholders inside quotes are
            // never counted.
            i = close < 0 ? text.size() : close;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (inDecimals) {
                ++s.decCount;
                if (c == QLatin1Char('0'))
                    s.lastDecZero = s.decCount;
            } else {
                if (c == QLatin1Char('0') && s.firstIntZero < 0)
                    s.firstIntZero = s.intCount;
                ++s.intCount;
            }
        } else if (c == QLatin1Char('.')) {
            inDecimals = true;
        } else if (c == QLatin1Char(',')) {
            s.thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < text.size()
                   && (text.at(i + 1) == QLatin1Char('+') || text.at(i + 1) == QLatin1Char('-'))) {
            // Scanning stops at the exponent, so the '0's after E+ set the exponent width and are
            // not counted as digit placeholders: "0.00E+00" gives intCount 1 and decCount 2.
            s.scientific = true;
            break;
        }
    }
    return s;
}

QList<QStringView> splitSections(QStringView format)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype close = format.indexOf(c, i + 1);
            // A ';' inside quotes does not split; the last part is always appended, so the list
            // has at least one entry even for an empty format.
            i = close < 0 ? format.size() : close;
        } else if (c == QLatin1Char(';')) {
            parts.append(format.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(format.mid(start));
    return parts;
}

QString renderSection(const Section& s, const Decimal& d, bool withSign, const FormatSettings& fs)
{
    QString out;
    if (withSign)
        out += QLatin1Char('-');

    // Digits the placeholders receive.
    QString intDigits;      // integer digits, most significant first
    QString fracDigits;     // available fraction digits (no trailing zeros)
    int sciExponent = 0;
    if (s.scientific) {
        for (int i = 0; i < s.intCount; ++i)
            intDigits += QLatin1Char(digitAt(d, i));
        for (int i = s.intCount; i < static_cast<int>(d.digits.size()); ++i)
            fracDigits += QLatin1Char(d.digits[i]);
        // Every integer placeholder takes a significant digit and the exponent shifts to match:
        // "0.00E+00" with 12345 rounds to "123", exponent 5, giving intDigits "1", fracDigits "23"
        // and exponent 4, so "1.23E+04".
        sciExponent = d.digits.isEmpty() ? 0 : d.exponent - s.intCount;
        // Leading zeros of the integer part only show where a '0' placeholder asks for them.
        const int minInt = s.firstIntZero < 0 ? 0 : s.intCount - s.firstIntZero;
        // Only a zero value can have leading zeros here, as a nonzero value starts with a
        // significant digit; they are cut back to the count the '0' placeholders ask for.
        while (intDigits.size() > minInt && intDigits.startsWith(QLatin1Char('0')) && d.digits.isEmpty())
            intDigits.remove(0, 1);
    } else {
        for (int i = 0; i < d.exponent; ++i)
            intDigits += QLatin1Char(digitAt(d, i));
        for (int i = std::max(0, d.exponent); i < static_cast<int>(d.digits.size()); ++i)
            fracDigits += QLatin1Char(d.digits[i]);
        if (d.exponent < 0)
            fracDigits.prepend(QString(-d.exponent, QLatin1Char('0')));
        const int minInt = s.firstIntZero < 0 ? 0 : s.intCount - s.firstIntZero;
        // "#,##0.00" has firstIntZero 3 of intCount 4, so 0.5 is padded to intDigits "0".
        while (intDigits.size() < minInt)
            intDigits.prepend(QLatin1Char('0'));
    }
    // Optional '#' decimals show only digits that exist, while '0' decimals force zeros up to the
    // last of them: "0.0#" gives 1.5 as "1.5" and 2 as "2.0"; a fracShown of 0 also drops the
    // separator.
    const int fracShown = std::max<int>(static_cast<int>(fracDigits.size()), s.lastDecZero);
    const int nInt = static_cast<int>(intDigits.size());

    // Group separators follow from the digit's place in the whole number, not from where ','
    // stands in the pattern.
    auto putIntDigit = [&](int pos) { // pos counts from the right, 1 = units
        out += intDigits.at(nInt - pos);
        if (s.thousands && pos > 1 && (pos - 1) % 3 == 0)
            out += fs.thousandSeparator;
    };

    int intIndex = 0;
    int decIndex = 0;
    bool inDecimals = false;
    bool pointDone = false;
    auto putPoint = [&]() {
        if (!pointDone && fracShown > 0)
            out += fs.decimalSeparator;
        pointDone = true;
    };
    auto flushIntegers = [&]() { // integer digits not yet written when the integer placeholders end
        // Only a section without integer placeholders needs this: ".00" with 12.5 writes "12"
        // before the point, giving "12.50".
        if (intIndex == 0 && s.intCount == 0)
            for (int p = nInt; p >= 1; --p)
                putIntDigit(p);
    };

    const QStringView t = s.text;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype close = t.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? t.size() : close;
            out += t.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!inDecimals) {
                const int pos = s.intCount - intIndex; // place of this placeholder, from the right
                // The first integer placeholder also writes every digit that has no placeholder of
                // its own, so large numbers are never cut: "#,##0" with 1234567 writes "1,234," at
                // its first '#' and "567" at the other three.
                if (intIndex == 0)
                    for (int p = nInt; p > pos; --p)
                        putIntDigit(p);
                // A placeholder left of the available digits writes nothing, which is how unused
                // leading '#' stay empty.
                if (pos <= nInt)
                    putIntDigit(pos);
                ++intIndex;
            } else {
                ++decIndex;
                if (decIndex <= fracShown)
                    out += decIndex <= fracDigits.size() ? fracDigits.at(decIndex - 1) : QLatin1Char('0');
            }
        } else if (c == QLatin1Char('.')) {
            if (!inDecimals) {
                flushIntegers();
                inDecimals = true;
                putPoint();
            }
        } else if (c == QLatin1Char(',')) {
            // only switches grouping on
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < t.size()
                   && (t.at(i + 1) == QLatin1Char('+') || t.at(i + 1) == QLatin1Char('-'))) {
            if (!inDecimals)
                flushIntegers();
            const bool alwaysSign = t.at(i + 1) == QLatin1Char('+');
            int zeros = 0;
            qsizetype j = i + 2;
            while (j < t.size() && t.at(j) == QLatin1Char('0')) {
                ++zeros;
                ++j;
            }
            out += c;
            // The exponent width is the count of '0's after the sign, at most 4; '+' forces a sign
            // on positive exponents, while '-' shows only negative ones.
            out += exponentText(sciExponent, std::min(zeros, 4), alwaysSign);
            i = j - 1;
            // After the exponent no decimal separator is written, and any further placeholders are
            // handled as decimals.
            inDecimals = true;
            pointDone = true;
        } else {
            out += c;
        }
    }
    // A section with neither '.' nor an exponent and no integer placeholders, such as one of only
    // quoted text, gets its integer digits appended at the end.
    if (!inDecimals)
        flushIntegers();
    return out;
}

bool isDigit(QChar c)
{
    // Only ASCII digits count, so digits from other scripts make textToFloat fail.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

ConvertError::ConvertError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

FormatSettings FormatSettings::fromLocale(const QLocale& locale)
{
    FormatSettings fs;
    const QString dp = locale.decimalPoint();
    const QString gs = locale.groupSeparator();
    // Only the first character of each separator is kept; a locale without a group separator gets
    // none.
    fs.decimalSeparator = dp.isEmpty() ? QLatin1Char('.') : dp.at(0);
    fs.thousandSeparator = gs.isEmpty() ? QChar() : gs.at(0);
    // Both no-break spaces become a plain space, so formatted groups are split by an ordinary
    // space.
    if (fs.thousandSeparator == QChar(0x202F) || fs.thousandSeparator == QChar(0x00A0))
        fs.thousandSeparator = QLatin1Char(' ');
    fs.currencyString = locale.currencySymbol(QLocale::CurrencySymbol);
    fs.currencyDecimals = 2;

    // Derive the currency layouts from the locale's own rendering of 1 and -1.
    const QString pos = locale.toCurrencyString(1.0, fs.currencyString, 0);
    const QString neg = locale.toCurrencyString(-1.0, fs.currencyString, 0);
    // The layout code is read from how the locale renders 1 with no decimals: symbol first or
    // last, with or without a space, gives 0, 2, 1 or 3, as applyCurrency expects.
    const bool before = pos.startsWith(fs.currencyString);
    const bool space = pos.contains(QLatin1Char(' ')) || pos.contains(QChar(0x00A0)) || pos.contains(QChar(0x202F));
    fs.currencyFormat = before ? (space ? 2 : 0) : (space ? 3 : 1);
    QString n = neg;
    n.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    // Normalising spaces, the symbol to '$' and U+2212 to '-' turns the negative rendering into
    // one of the sixteen layout strings, whose index is the negCurrFormat value; with no match,
    // "-$1" or "-1$" is assumed according to the symbol's side.
    n.replace(fs.currencyString, QStringLiteral("$"));
    n.replace(QChar(0x2212), QLatin1Char('-'));
    static const char* const negLayouts[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                             "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    fs.negCurrFormat = before ? 1 : 5;
    for (int i = 0; i < 16; ++i)
        if (n == QLatin1String(negLayouts[i]))
            fs.negCurrFormat = i;
    if (locale.language() == QLocale::Dutch) {
        // The Dutch regional layout the program's users know: "€ 1,00" and "€ -1,00".
        fs.currencyFormat = 2;
        fs.negCurrFormat = 12;
    }
    return fs;
}

FormatSettings FormatSettings::invariant()
{
    FormatSettings fs;
    fs.decimalSeparator = QLatin1Char('.');
    fs.thousandSeparator = QChar();
    fs.currencyString = QStringLiteral("\u00A4");
    return fs;
}

FormatSettings currentFormatSettings()
{
    // Built anew on each call, so it follows the current default QLocale.
    return FormatSettings::fromLocale(QLocale());
}

FormatSettings userLocaleFormatSettings()
{
    static const FormatSettings user = FormatSettings::fromLocale(QLocale::system()); // fixed for the process
    return user;
}

QString formatFloat(QStringView format, long double value, const FormatSettings& fs)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const QList<QStringView> sections = splitSections(format);
    // An empty first section, including an empty format, falls back to general formatting with 15
    // significant digits.
    if (sections.first().isEmpty())
        return floatToStrF(value, FloatFormat::General, 15, 0, fs);

    auto pick = [&](int index) -> int {
        return index < sections.size() && !sections.at(index).isEmpty() ? index : 0;
    };
    // Positive values use the first section, negative ones the second and zero the third, each
    // falling back to the first when absent or empty.
    int index = value > 0 ? 0 : value < 0 ? pick(1) : pick(2);
    Section s = scanSection(sections.at(index));
    auto round = [&](const Section& sec) {
        // Scientific sections round to as many significant digits as they have placeholders; the
        // others round to their count of decimal placeholders.
        return sec.scientific ? toDecimal(value, std::max(1, sec.intCount + sec.decCount), 9999)
                              : toDecimal(value, 18, sec.decCount);
    };
    Decimal d = round(s);
    // Only re-rounded when a separate zero section exists: with "0.0;-0.0;zero", 0.01 rounds to
    // zero and prints "zero".
    if (d.digits.isEmpty() && index != 2 && value != 0 && sections.size() > 2 && !sections.at(2).isEmpty()) {
        index = 2; // rounds to zero: the zero section applies
        s = scanSection(sections.at(index));
        d = round(s);
    }
    // Only the first section gets a '-' added; a negative section writes its own sign text, so
    // "#,##0;(#,##0)" shows -1234 as "(1,234)".
    const bool sign = d.negative && index == 0;
    return renderSection(s, d, sign, fs);
}

QString formatFloat(QStringView format, long double value)
{
    return formatFloat(format, value, currentFormatSettings());
}

QString floatToStrF(long double value, FloatFormat format, int precision, int digits, const FormatSettings& fs)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    precision = std::clamp(precision, 1, 18);

    switch (format) {
    case FloatFormat::General: {
        const Decimal d = toDecimal(value, precision, 9999);
        if (d.digits.isEmpty())
            return QStringLiteral("0");
        // Switches to scientific when the integer part has more digits than the precision or the
        // value is below 0.0001: at precision 15, 0.00001 stays "0.00001" but 0.000001 gives
        // "1E-6".
        if (d.exponent > precision || d.exponent < -4)
            return scientific(d, precision, std::clamp(digits, 0, 4), true, fs);
        QString intPart, frac;
        // The decimals are exactly the stored digits past the point, so no trailing zeros appear.
        fixedParts(d, std::max<int>(0, static_cast<int>(d.digits.size()) - d.exponent), intPart, frac);
        QString out = d.negative ? QStringLiteral("-") : QString();
        out += intPart;
        if (!frac.isEmpty())
            out += fs.decimalSeparator + frac;
        return out;
    }
    case FloatFormat::Exponent:
        return scientific(toDecimal(value, precision, 9999), precision, std::clamp(digits, 0, 4), false, fs);
    case FloatFormat::Fixed:
    case FloatFormat::Number:
    case FloatFormat::Currency: {
        digits = std::clamp(digits, 0, 18);
        const Decimal d = toDecimal(value, 18, digits);
        // When the integer part needs more digits than the precision allows, trimmed scientific
        // form is returned, without grouping or currency.
        if (d.exponent > precision) // too many integer digits for the precision
            return scientific(toDecimal(value, precision, 9999), precision, 0, true, fs);
        QString intPart, frac;
        fixedParts(d, digits, intPart, frac);
        // Number and Currency group the integer digits; Fixed never does.
        if (format != FloatFormat::Fixed)
            intPart = groupDigits(intPart, fs.thousandSeparator);
        QString number = intPart;
        if (digits > 0)
            number += fs.decimalSeparator + frac;
        if (format == FloatFormat::Currency)
            return applyCurrency(number, d.negative, fs);
        return d.negative ? QLatin1Char('-') + number : number;
    }
    }
    return QString();
}

bool textToFloat(QStringView text, long double& value, const FormatSettings& fs)
{
    qsizetype i = 0;
    qsizetype n = text.size();
    // Only ASCII spaces are trimmed from both ends.
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    while (n > i && text.at(n - 1) == QLatin1Char(' '))
        --n;
    QByteArray ascii;
    // A leading '+' is accepted and dropped; '-' is kept for from_chars.
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        if (text.at(i) == QLatin1Char('-'))
            ascii.append('-');
        ++i;
    }
    int mantissaDigits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (isDigit(c)) {
            ascii.append(static_cast<char>(c.unicode()));
            ++mantissaDigits;
        } else if (c == fs.decimalSeparator && !point) {
            ascii.append('.');
            point = true;
        } else {
            break;
        }
    }
    // At least one digit is needed before any exponent, so ".5" parses but "." or "-" do not.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text.at(i) == QLatin1Char('E') || text.at(i) == QLatin1Char('e'))) {
        ascii.append('e');
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
            ascii.append(static_cast<char>(text.at(i).unicode()));
            ++i;
        }
        int expDigits = 0;
        for (; i < n && isDigit(text.at(i)); ++i) {
            ascii.append(static_cast<char>(text.at(i).unicode()));
            ++expDigits;
        }
        // "1e" or "1e+" is rejected.
        if (expDigits == 0)
            return false;
    }
    // Any leftover character rejects the text, so "12abc" fails instead of giving 12.
    if (i != n)
        return false;
    long double v = 0;
    const char* begin = ascii.constData();
    const auto res = std::from_chars(begin, begin + ascii.size(), v);
    if (res.ec != std::errc() || res.ptr != begin + ascii.size())
        return false;
    // Out-of-range input fails in from_chars or here, and value is left untouched on every
    // failure.
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString localDecimalStr(const QString& text, const FormatSettings& current)
{
    QString result = text;
    // Whichever of ',' and '.' comes last is taken as the decimal point and replaced: "1,5"
    // becomes "1.5" when the current separator is '.'.
    const qsizetype at = std::max(result.lastIndexOf(QLatin1Char(',')), result.lastIndexOf(QLatin1Char('.')));
    if (at >= 0)
        result[at] = current.decimalSeparator;
    return result;
}

QString localDecimalStr(const QString& text)
{
    return localDecimalStr(text, currentFormatSettings());
}

QString normalizeFloatStr(QStringView text, const FormatSettings& current)
{
    long double v;
    // Text already valid under the current settings is returned unchanged.
    if (textToFloat(text, v, current))
        return text.toString();
    // Tried in order: the system user's layout, then '.' and then ',' as separator with the
    // current settings otherwise; the first that parses has its separator swapped for the current
    // one, so "2.5" becomes "2,5" under a ',' layout.
    FormatSettings tries[3] = {userLocaleFormatSettings(), current, current};
    tries[1].decimalSeparator = QLatin1Char('.');
    tries[2].decimalSeparator = QLatin1Char(',');
    for (const FormatSettings& fs : tries) {
        if (textToFloat(text, v, fs)) {
            QString out = text.toString();
            const qsizetype at = out.indexOf(fs.decimalSeparator);
            if (at >= 0)
                out[at] = current.decimalSeparator;
            return out;
        }
    }
    // Unparseable text comes back as given, so the later textToFloat call fails on it.
    return text.toString();
}

bool flexTryStrToFloat(QStringView text, long double& value, const FormatSettings& current)
{
    return textToFloat(normalizeFloatStr(text, current), value, current);
}

bool flexTryStrToFloat(QStringView text, long double& value)
{
    return flexTryStrToFloat(text, value, currentFormatSettings());
}

bool flexTryStrToFloatDouble(QStringView text, double& value, const FormatSettings& current)
{
    long double v;
    // A value that parses but exceeds the double range, such as 1e400 where long double is wider,
    // is refused rather than turned into infinity.
    if (!flexTryStrToFloat(text, v, current) || std::fabs(v) > DBL_MAX)
        return false;
    value = static_cast<double>(v);
    return true;
}

bool flexTryStrToFloatDouble(QStringView text, double& value)
{
    return flexTryStrToFloatDouble(text, value, currentFormatSettings());
}

long double flexStrToFloatDef(QStringView text, long double defaultValue, const FormatSettings& current)
{
    long double v;
    return flexTryStrToFloat(text, v, current) ? v : defaultValue;
}

long double flexStrToFloatDef(QStringView text, long double defaultValue)
{
    return flexStrToFloatDef(text, defaultValue, currentFormatSettings());
}

long double flexStrToFloat(QStringView text, const FormatSettings& current)
{
    long double v;
    if (!flexTryStrToFloat(text, v, current))
        throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text.toString()));
    return v;
}

QString trimTrailingZeros(const QString& text, QChar decimalSeparator)
{
    if (!text.contains(decimalSeparator))
        return text;
    // Only the mantissa before the first 'E' or 'e' is trimmed: "1.500E+3" becomes "1.5E+3" and
    // "2.000" becomes "2"; text without the separator, such as "100", is left alone.
    qsizetype ePos = text.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive);
    if (ePos < 0)
        ePos = text.size();
    QString mantissa = text.left(ePos);
    const QString exponent = text.mid(ePos);
    if (mantissa.contains(decimalSeparator))
        while (mantissa.size() >= 2 && mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
    if (mantissa.endsWith(decimalSeparator))
        mantissa.chop(1);
    return mantissa + exponent;
}

QString trimTrailingZeros(const QString& text)
{
    return trimTrailingZeros(text, currentFormatSettings().decimalSeparator);
}

long long roundHalfEven(long double value)
{
    // 2.5 gives 2 and 3.5 gives 4.
    return std::llrint(value); // the default rounding mode rounds halves to even
}

} // namespace kv::toolkit
