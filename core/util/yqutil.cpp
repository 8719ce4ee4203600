#include "core/util/yqutil.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <arpa/inet.h>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cfloat>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kv::util {

namespace {

std::optional<FloatFormat>& currentFormat()
{
    static std::optional<FloatFormat> format;
    return format;
}

QChar firstChar(const QString& s, QChar fallback)
{
    return s.isEmpty() ? fallback : s.at(0);
}

} // namespace

FloatFormat CurrentFloatFormat()
{
    auto& f = currentFormat();
    if (!f)
        f = UserLocaleFloatFormat();
    return *f;
}

void SetCurrentFloatFormat(const FloatFormat& format)
{
    currentFormat() = format;
}

FloatFormat UserLocaleFloatFormat()
{
    return FloatFormat{firstChar(QLocale::system().decimalPoint(), QLatin1Char('.'))};
}

QString LocalDecimalStr(const QString& text)
{
    QString result = text;
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (result.at(i) == QLatin1Char(',') || result.at(i) == QLatin1Char('.')) {
            result[i] = CurrentFloatFormat().decimalSeparator;
            break;
        }
    }
    return result;
}

void FixDecimalSeparator(QString& text)
{
    text = LocalDecimalStr(text);
}

bool TryParseFloat(const QString& text, QChar decimalSeparator, long double& value)
{
    // Rewrite into the plain form from_chars reads: [-]digits[.digits][e[sign]digits].
    const QString s = text.trimmed();
    std::string plain;
    plain.reserve(size_t(s.size()));
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        negative = s.at(i++) == QLatin1Char('-');
    int digits = 0;
    while (i < s.size() && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9') {
        plain += char(s.at(i++).unicode());
        ++digits;
    }
    if (i < s.size() && s.at(i) == decimalSeparator) {
        ++i;
        plain += '.';
        while (i < s.size() && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9') {
            plain += char(s.at(i++).unicode());
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        plain += 'e';
        ++i;
        if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            plain += char(s.at(i++).unicode());
        int expDigits = 0;
        while (i < s.size() && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9') {
            plain += char(s.at(i++).unicode());
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != s.size())
        return false;
    if (plain.front() == '.')
        plain.insert(plain.begin(), '0');
    long double v = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (ec != std::errc() || end != plain.data() + plain.size())
        return false;
    value = negative ? -v : v;
    return true;
}

QString NormalizeFloatStr(const QString& text)
{
    const QChar current = CurrentFloatFormat().decimalSeparator;
    long double dummy = 0;
    if (TryParseFloat(text, current, dummy))
        return text;
    const QChar candidates[] = {UserLocaleFloatFormat().decimalSeparator, QLatin1Char('.'), QLatin1Char(',')};
    for (const QChar sep : candidates) {
        if (TryParseFloat(text, sep, dummy)) {
            QString result = text;
            const qsizetype at = result.indexOf(sep);
            if (at >= 0)
                result[at] = current;
            return result;
        }
    }
    return text;
}

bool FlexTryStrToFloat(const QString& text, long double& value)
{
    return TryParseFloat(NormalizeFloatStr(text), CurrentFloatFormat().decimalSeparator, value);
}

long double FlexStrToFloat(const QString& text)
{
    long double value = 0;
    if (!FlexTryStrToFloat(text, value))
        throw std::invalid_argument(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return value;
}

long double FlexStrToFloatDef(const QString& text, long double fallback)
{
    long double value = 0;
    return FlexTryStrToFloat(text, value) ? value : fallback;
}

bool FlexTryStrToFloatDouble(const QString& text, double& value)
{
    long double v = 0;
    if (!FlexTryStrToFloat(text, v))
        return false;
    if (v > DBL_MAX || v < -DBL_MAX)
        return false;
    value = double(v);
    return true;
}

QString TrimTrailingZeros(const QString& text)
{
    const QChar sep = CurrentFloatFormat().decimalSeparator;
    if (!text.contains(sep))
        return text;
    qsizetype expAt = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('E') || text.at(i) == QLatin1Char('e')) {
            expAt = i;
            break;
        }
    }
    QString mantissa = expAt >= 0 ? text.left(expAt) : text;
    const QString exponent = expAt >= 0 ? text.mid(expAt) : QString();
    while (mantissa.size() >= 2 && mantissa.endsWith(QLatin1Char('0')))
        mantissa.chop(1);
    if (mantissa.endsWith(sep))
        mantissa.chop(1);
    return mantissa + exponent;
}

QString WeekdayCode(const QDate& date)
{
    return WeekdayCode(date, QLocale());
}

QString WeekdayCode(const QDate& date, const QLocale& locale)
{
    if (!date.isValid())
        return {};
    return locale.dayName(date.dayOfWeek(), QLocale::ShortFormat).left(2).toUpper();
}

QString GetFileVersionString(const QString& fileName, int index)
{
    if (index < 0 || index > 9 || fileName.isEmpty())
        return {};
    const QString self = QCoreApplication::applicationFilePath();
    if (self.isEmpty() || QFileInfo(fileName).canonicalFilePath() != QFileInfo(self).canonicalFilePath())
        return {};
    switch (index) {
    case 0: return QStringLiteral("Ostrevan");
    case 1: return QStringLiteral("Kolvanta EAB");
    case 2: return QStringLiteral(KV_PROGRAM_VERSION);
    case 3: return QStringLiteral("Kolvanta EAB");
    case 6: return QFileInfo(self).fileName();
    case 7: return QStringLiteral("Kolvanta EAB");
    case 8: return QStringLiteral(KV_PROGRAM_VERSION);
    default: return {};
    }
}

bool IsUserAdmin(const QString& adminGroup)
{
    if (geteuid() == 0)
        return true;
    const QByteArray name = adminGroup.toLocal8Bit();
    const group* g = name.isEmpty() ? nullptr : getgrnam(name.constData());
    if (!g)
        return false;
    if (getegid() == g->gr_gid)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int n = getgroups(count, groups.data());
    for (int i = 0; i < n; ++i) {
        if (groups[size_t(i)] == g->gr_gid)
            return true;
    }
    return false;
}

QByteArray Utf8Text(const QString& text)
{
    return text.toUtf8();
}

QString HostNameOfAddress(const QString& address, bool fullName)
{
    const QString invalid = QStringLiteral("Invalid RemoteName");
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &sa.sin_addr) != 1)
        return invalid;
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        return invalid;
    QString name = QString::fromLocal8Bit(host);
    if (!fullName) {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
    }
    return name;
}

} // namespace kv::util
