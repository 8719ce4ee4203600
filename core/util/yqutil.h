#pragma once

#include <QByteArray>
#include <QString>

class QDate;
class QLocale;

// General utility functions (the decimal-separator and float helpers are in toolkit/format/numformat.h):
// weekday codes, version strings, the administrator test and reverse host lookup.
namespace kv::util {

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
