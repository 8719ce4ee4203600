#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <stdexcept>

namespace kv {

// An amount beyond what a money column holds (15 digits, 4 of them decimals).
class MoneyOverflow : public std::overflow_error
{
public:
    MoneyOverflow() : std::overflow_error("money overflow") {}
};

// An exact amount in 1/10000 units, as NUMERIC(15,4) stores it. Every product and quotient is rounded to
// 4 decimals, halves to even (the same for negative amounts); intermediates are 128-bit.
class Money
{
public:
    static constexpr qint64 Scale = 10000;
    // 10^15 units of 1/10000: the first amount a NUMERIC(15,4) cannot hold.
    static constexpr qint64 Limit = 1000000000000000LL;

    constexpr Money() = default;
    static Money fromRaw(qint64 raw); // throws MoneyOverflow
    static Money fromInt(qint64 units);
    // Decimal text with '.' ("-12.3456", "7.7", "1e3"); digits past the fourth decimal round half to even.
    // False for text that is no number.
    static bool parse(const QString& text, Money& out);
    // A double that came from a NUMERIC column (at most 15 significant digits) gives back its exact amount.
    static Money fromDouble(double value);
    // A rate that came from a FLOAT column: 7.7 arrives as 7.69999980926..., snapped to 4 decimals first.
    static Money fromFloat(double value);
    // Null reads as 0; a double as fromDouble, a text as parse, an integer exactly.
    static Money fromVariant(const QVariant& value);

    qint64 raw() const { return m_raw; }
    bool isZero() const { return m_raw == 0; }

    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money operator-() const { return fromRaw(-m_raw); }
    Money& operator+=(Money other) { return *this = *this + other; }
    bool operator==(const Money&) const = default;
    auto operator<=>(const Money&) const = default;

    // Product rounded to 4 decimals.
    Money operator*(Money other) const;
    Money operator*(qint64 factor) const;
    // Quotient rounded to 4 decimals; a divisor of 0 throws std::domain_error.
    Money dividedBy(qint64 divisor) const;
    // percent / 100 × this, rounded once.
    Money percent(Money percentage) const;
    // (percent / 100 + 1) × this, rounded once.
    Money withPercentAdded(Money percentage) const;

    // "24.7000": exact, '.' as separator, for files and for binding.
    QString toString() const;
    // The amount rounded to the given decimals (halves to even), as units of 10^-decimals.
    qint64 roundedTo(int decimals) const;
    double toDouble() const;
    // For a dataset's NUMERIC field: a double, exact for amounts of 15 digits.
    QVariant toVariant() const { return toDouble(); }

private:
    explicit constexpr Money(qint64 raw, int) : m_raw(raw) {}
    qint64 m_raw = 0;
};

// numerator / denominator rounded to the nearest integer, halves to even (denominator > 0).
__int128 roundedQuotient(__int128 numerator, __int128 denominator);

} // namespace kv
