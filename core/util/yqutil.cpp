/*
 * Small system helpers: weekday codes, version strings of this program's own executable, the
 * root-or-group test, UTF-8 text and reverse lookup of an IPv4 address.
 */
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

#include <vector>

namespace kv::util {

QString WeekdayCode(const QDate& date)
{
    return WeekdayCode(date, QLocale());
}

QString WeekdayCode(const QDate& date, const QLocale& locale)
{
    if (!date.isValid())
        return {};
    // The locale's short day name is cut to two letters and upper-cased, so the locale decides the
    // language.
    return locale.dayName(date.dayOfWeek(), QLocale::ShortFormat).left(2).toUpper();
}

QString GetFileVersionString(const QString& fileName, int index)
{
    if (index < 0 || index > 9 || fileName.isEmpty())
        return {};
    const QString self = QCoreApplication::applicationFilePath();
    // Canonical paths compare the files behind links; a file that does not exist has an empty
    // canonical path and never matches.
    if (self.isEmpty() || QFileInfo(fileName).canonicalFilePath() != QFileInfo(self).canonicalFilePath())
        return {};
    // Indexes 4, 5 and 9 fall to the default and give an empty string.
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
    // The first call only asks how many supplementary groups there are, and the second fills them;
    // if the second call fails it returns -1 and the loop checks nothing.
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
    // Only a dotted IPv4 address parses; anything else, IPv6 included, gives the invalid text.
    if (inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &sa.sin_addr) != 1)
        return invalid;
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the lookup fail instead of returning the number, so an address without a
    // name also gives the invalid text.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        return invalid;
    QString name = QString::fromLocal8Bit(host);
    if (!fullName) {
        // Without fullName, "pc1.lan.example" becomes "pc1".
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            name.truncate(dot);
    }
    return name;
}

} // namespace kv::util
