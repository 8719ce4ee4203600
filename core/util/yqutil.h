#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

class QDate;
class QLocale;

// General utility functions: decimal separators and flexible float parsing, trailing zeros,
// weekday codes, version strings, the administrator test and reverse host lookup.
namespace kv::util {

// The number format the program works with ("current format settings").
struct FloatFormat
{
    QChar decimalSeparator = QLatin1Char(',');
};

// The program's current format; starts as the user locale's. Set once at start-up.
FloatFormat CurrentFloatFormat();
void SetCurrentFloatFormat(const FloatFormat& format);
// The format of the user's locale.
FloatFormat UserLocaleFloatFormat();

// Copy of text with its last ',' or '.' replaced by the current decimal separator.
QString LocalDecimalStr(const QString& text);
void FixDecimalSeparator(QString& text);

// Text with its decimal separator made the current one, when it parses with one of: the current
// format, the user locale's, '.', ','. Unchanged when none parses.
QString NormalizeFloatStr(const QString& text);

// Parses text after NormalizeFloatStr with the current format. FlexStrToFloat throws
// std::invalid_argument on bad input; the other forms never throw for that.
long double FlexStrToFloat(const QString& text);
long double FlexStrToFloatDef(const QString& text, long double fallback);
bool FlexTryStrToFloat(const QString& text, long double& value);
// As FlexTryStrToFloat for a double; false when the number lies outside the double range.
bool FlexTryStrToFloatDouble(const QString& text, double& value);

// Parses a float written with the given decimal separator: blanks around, sign, digits,
// separator, exponent. No thousands separators.
bool TryParseFloat(const QString& text, QChar decimalSeparator, long double& value);

// Drops trailing zeros of the fraction (and a separator left last), keeping an exponent part.
QString TrimTrailingZeros(const QString& text);

// Two upper-case letters of the short day name of the date's weekday ("MA" ... "ZO" in Dutch).
QString WeekdayCode(const QDate& date);
QString WeekdayCode(const QDate& date, const QLocale& locale);

// Version strings of a program file: index 0 "CompanyName", 1 "FileDescription", 2 "FileVersion",
// 3 "InternalName", 4 "LegalCopyright", 5 "LegalTradeMarks", 6 "OriginalFilename", 7 "ProductName",
// 8 "ProductVersion", 9 "Comments". Only this program's own executable carries them; other files give "".
QString GetFileVersionString(const QString& fileName, int index);

// True for root and for members of adminGroup (Debian's administrators are in "sudo").
// A convenience check only: it protects nothing.
bool IsUserAdmin(const QString& adminGroup = QStringLiteral("sudo"));

// The whole UTF-8 encoding of text (zero-terminated, as every QByteArray).
QByteArray Utf8Text(const QString& text);

// Host name of a dotted IPv4 address by reverse lookup; without fullName only the part before the
// first '.'. "Invalid RemoteName" when the address is not valid or has no name.
QString HostNameOfAddress(const QString& address, bool fullName);

} // namespace kv::util
