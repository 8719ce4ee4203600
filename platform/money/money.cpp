/*
 * Amounts are kept as a signed count of 1/10000 units, and each operation widens to __int128,
 * computes there and passes its result through checked, which throws MoneyOverflow once the
 * magnitude reaches Limit. Products, quotients and percentages divide through roundedQuotient,
 * which rounds the magnitude half to even, so a negative amount rounds like its positive. Doubles
 * and texts from variants both end in parse, so they share its rounding.
 */
#include "platform/money/money.h"

#include <QRegularExpression>

#include <cmath>

namespace kv {

namespace {

Money checked(__int128 raw)
{
    if (raw >= Money::Limit || raw <= -Money::Limit)
        throw MoneyOverflow();
    return Money::fromRaw(qint64(raw));
}

} // namespace

// The magnitude is rounded and the sign restored: 7/2 is 3 rest 1, an exact half on odd 3, giving
// 4; 5/2 stays 2; -5/2 gives -2.
__int128 roundedQuotient(__int128 numerator, __int128 denominator)
{
    const bool negative = numerator < 0;
    const __int128 n = negative ? -numerator : numerator;
    __int128 q = n / denominator;
    const __int128 r = n % denominator;
    if (2 * r > denominator || (2 * r == denominator && (q & 1)))
        ++q;
    return negative ? -q : q;
}

Money Money::fromRaw(qint64 raw)
{
    if (raw >= Limit || raw <= -Limit)
        throw MoneyOverflow();
    return Money(raw, 0);
}

Money Money::fromInt(qint64 units)
{
    return checked(__int128(units) * Scale);
}

bool Money::parse(const QString& text, Money& out)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,3}))?\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    // Text with no digit on either side of the point, such as "." or "e5", is no number.
    if (!m.hasMatch() || m.capturedLength(2) + m.capturedLength(3) == 0)
        return false;
    const QString digits = m.captured(2) + m.captured(3);
    // The value is digits × 10^exponent.
    const int exponent = (m.capturedLength(4) ? m.captured(4).toInt() : 0) - int(m.capturedLength(3));
    __int128 mantissa = 0;
    int dropped = 0; // digits beyond what 128 bits need: only their being non-zero matters
    bool droppedNonZero = false;
    for (const QChar c : digits) {
        // Past 2^100 further digits are only counted, each adding one to the exponent, so mantissa
        // × 10 stays within 128 bits.
        if (mantissa > (__int128(1) << 100)) {
            ++dropped;
            droppedNonZero = droppedNonZero || c != QLatin1Char('0');
            continue;
        }
        mantissa = mantissa * 10 + (c.unicode() - '0');
    }
    // For "1.23455" the digits are 123455 and shift is -5 + 0 + 4 = -1; 123455 / 10 is 12345 rest
    // 5, an exact half on odd 12345, so 12346, i.e. 1.2346.
    int shift = exponent + dropped + 4; // to units of 1/10000
    if (shift > 0) {
        for (int i = 0; i < shift; ++i) {
            mantissa *= 10;
            // Checked on each step, so a large exponent such as "1e999" throws before the product
            // outgrows 128 bits.
            if (mantissa >= Limit && mantissa != 0)
                throw MoneyOverflow();
        }
    } else if (shift < 0) {
        if (-shift > 30) {
            mantissa = 0;
        } else {
            __int128 divisor = 1;
            for (int i = 0; i < -shift; ++i)
                divisor *= 10;
            __int128 q = mantissa / divisor;
            const __int128 r = mantissa % divisor;
            // A dropped non-zero digit means an apparent exact half lies above the half; only a
            // true half goes to the even quotient.
            const bool above = 2 * r > divisor || (2 * r == divisor && droppedNonZero);
            if (above || (2 * r == divisor && !droppedNonZero && (q & 1)))
                ++q;
            mantissa = q;
        }
    }
    if (m.captured(1) == QLatin1String("-"))
        mantissa = -mantissa;
    out = checked(mantissa);
    return true;
}

Money Money::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw MoneyOverflow();
    Money m;
    // Fifteen significant digits give back the decimal a NUMERIC column held, e.g. "0.1"; a large
    // value such as "1e+20" throws through the exponent path.
    parse(QString::number(value, 'g', 15), m);
    return m;
}

Money Money::fromFloat(double value)
{
    if (!std::isfinite(value))
        throw MoneyOverflow();
    Money m;
    parse(QString::number(value, 'g', 7), m);
    return m;
}

Money Money::fromVariant(const QVariant& value)
{
    // An unparsable string throws std::invalid_argument; any type not listed, double among them,
    // goes through fromDouble.
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        return fromInt(value.toLongLong());
    case QMetaType::Float:
        return fromFloat(value.toDouble());
    case QMetaType::QString: {
        Money m;
        if (!parse(value.toString(), m))
            throw std::invalid_argument("no amount");
        return m;
    }
    default:
        return fromDouble(value.toDouble());
    }
}

Money Money::operator+(Money other) const
{
    return checked(__int128(m_raw) + other.m_raw);
}

Money Money::operator-(Money other) const
{
    return checked(__int128(m_raw) - other.m_raw);
}

Money Money::operator*(Money other) const
{
    // Raw values multiply to units of 10^-8, so one division by Scale returns to 10^-4: 1.5 × 2.5
    // is 15000 × 25000 / 10000 = 37500, i.e. 3.75.
    return checked(roundedQuotient(__int128(m_raw) * other.m_raw, Scale));
}

Money Money::operator*(qint64 factor) const
{
    return checked(__int128(m_raw) * factor);
}

Money Money::dividedBy(qint64 divisor) const
{
    if (divisor == 0)
        throw std::domain_error("division by zero");
    // The sign moves to the numerator because roundedQuotient needs a positive denominator.
    const __int128 n = divisor < 0 ? -__int128(m_raw) : __int128(m_raw);
    const __int128 d = divisor < 0 ? -__int128(divisor) : __int128(divisor);
    return checked(roundedQuotient(n, d));
}

Money Money::percent(Money percentage) const
{
    return checked(roundedQuotient(__int128(m_raw) * percentage.m_raw, __int128(100) * Scale));
}

Money Money::withPercentAdded(Money percentage) const
{
    // 200 at 21%: 2000000 × (1000000 + 210000) / 1000000 = 2420000, i.e. 242.
    return checked(roundedQuotient(__int128(m_raw) * (__int128(100) * Scale + percentage.m_raw), __int128(100) * Scale));
}

QString Money::toString() const
{
    const qint64 a = m_raw < 0 ? -m_raw : m_raw;
    return QStringLiteral("%1%2.%3")
        .arg(m_raw < 0 ? QStringLiteral("-") : QString())
        .arg(a / Scale)
        .arg(a % Scale, 4, 10, QLatin1Char('0'));
}

qint64 Money::roundedTo(int decimals) const
{
    // More decimals only scale up; fewer divide with half-to-even rounding: raw 12345 at 2
    // decimals is 123.45, giving 123.
    if (decimals >= 4) {
        qint64 v = m_raw;
        for (int i = 4; i < decimals; ++i)
            v *= 10;
        return v;
    }
    qint64 divisor = 1;
    for (int i = decimals; i < 4; ++i)
        divisor *= 10;
    return qint64(roundedQuotient(m_raw, divisor));
}

double Money::toDouble() const
{
    return toString().toDouble();
}

} // namespace kv
