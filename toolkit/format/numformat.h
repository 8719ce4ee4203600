#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <stdexcept>

class QLocale;

namespace kv::toolkit {

// Number format settings in the shape the display functions need: separators and currency layout.
struct FormatSettings
{
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(',');
    QString currencyString;
    int currencyFormat = 0;    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int negCurrFormat = 1;     // 0 "($1)" ... 15 "(1 $)", see currency layout in numformat.cpp
    int currencyDecimals = 2;

    static FormatSettings fromLocale(const QLocale& locale);
    // Digits with '.' and no thousands separator, for files and messages.
    static FormatSettings invariant();
};

// The process's current settings, taken from the default QLocale on every call.
FormatSettings currentFormatSettings();
// The user's own locale (the system locale), the second try of the tolerant conversion.
FormatSettings userLocaleFormatSettings();

class ConvertError : public std::runtime_error
{
public:
    explicit ConvertError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

enum class FloatFormat { General, Exponent, Fixed, Number, Currency };

// Pattern formatting: '0', '#', '.', ',', "E+00", quoted literals and ';' sections.
QString formatFloat(QStringView format, long double value, const FormatSettings& fs);
QString formatFloat(QStringView format, long double value);
// Precision is the number of significant digits, digits the decimals (or the minimum exponent digits).
QString floatToStrF(long double value, FloatFormat format, int precision, int digits, const FormatSettings& fs);

// Strict conversion: blanks around, sign, digits with the given decimal separator, optional exponent.
bool textToFloat(QStringView text, long double& value, const FormatSettings& fs);

// Copy of text whose last ',' or '.' is replaced by the current decimal separator.
QString localDecimalStr(const QString& text, const FormatSettings& current);
QString localDecimalStr(const QString& text);

// Tolerant conversion: the decimal separator is normalised (current settings, the user's locale, '.', ',').
QString normalizeFloatStr(QStringView text, const FormatSettings& current);
bool flexTryStrToFloat(QStringView text, long double& value, const FormatSettings& current);
bool flexTryStrToFloat(QStringView text, long double& value);
bool flexTryStrToFloatDouble(QStringView text, double& value, const FormatSettings& current);
bool flexTryStrToFloatDouble(QStringView text, double& value);
long double flexStrToFloatDef(QStringView text, long double defaultValue, const FormatSettings& current);
long double flexStrToFloatDef(QStringView text, long double defaultValue);
// Throws ConvertError on text that is no number.
long double flexStrToFloat(QStringView text, const FormatSettings& current);

QString trimTrailingZeros(const QString& text, QChar decimalSeparator);
QString trimTrailingZeros(const QString& text);

// Nearest integer, halves to even.
long long roundHalfEven(long double value);

} // namespace kv::toolkit
