/*
 * Gathers the facts the system-information window shows and lays them out as its lines.
 * ReadSystemFacts fills SystemFacts from /etc/os-release, uname, /proc/cpuinfo, sysinfo and
 * statvfs, and leaves a field empty where its call fails. SizeText turns byte counts into GB or MB
 * text, and SystemInfoLines joins those facts with the program's version and database names.
 */
#include "core/util/sysinfo.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace kv::util {

namespace {

QString osReleaseName()
{
    QFile file(QStringLiteral("/etc/os-release"));
    if (file.open(QIODevice::ReadOnly)) {
        // Takes PRETTY_NAME's value with or without quotes; a missing file or line falls back to
        // Qt's product name.
        static const QRegularExpression pretty(QStringLiteral("^PRETTY_NAME=\"?([^\"\\n]*)\"?$"),
                                               QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = pretty.match(QString::fromUtf8(file.readAll()));
        if (m.hasMatch())
            return m.captured(1);
    }
    return QSysInfo::prettyProductName();
}

QString cpuName()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return QSysInfo::currentCpuArchitecture();
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression model(QStringLiteral("^model name\\s*:\\s*(.*)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression processor(QStringLiteral("^processor\\s*:"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = model.match(text);
    const QString name = m.hasMatch() ? m.captured(1).trimmed() : QSysInfo::currentCpuArchitecture();
    // Each "processor" line is one logical CPU: eight give "<model> (8 kernen)", while one gives
    // the model alone.
    const auto count = text.count(processor);
    return count > 1 ? QStringLiteral("%1 (%2 kernen)").arg(name).arg(count) : name;
}

} // namespace

QString SizeText(quint64 bytes)
{
    // Binary units: 1610612736 bytes is 1.5 GB and 524288000 bytes is 500 MB; the decimal
    // separator follows the default locale.
    const double gb = double(bytes) / (1024.0 * 1024.0 * 1024.0);
    if (gb >= 1.0)
        return QStringLiteral("%1 GB").arg(QLocale().toString(gb, 'f', 1));
    return QStringLiteral("%1 MB").arg(QLocale().toString(double(bytes) / (1024.0 * 1024.0), 'f', 0));
}

SystemFacts ReadSystemFacts(const QString& dataFolder)
{
    SystemFacts facts;
    facts.distribution = osReleaseName();
    utsname u{};
    if (uname(&u) == 0)
        facts.kernel = QStringLiteral("%1 %2").arg(QString::fromLocal8Bit(u.sysname), QString::fromLocal8Bit(u.release));
    facts.cpu = cpuName();
    struct sysinfo si{};
    if (sysinfo(&si) == 0)
        facts.ram = SizeText(quint64(si.totalram) * si.mem_unit);
    struct statvfs vfs{};
    // An empty data folder measures the root file system.
    const QByteArray folder = QFile::encodeName(dataFolder.isEmpty() ? QStringLiteral("/") : dataFolder);
    if (statvfs(folder.constData(), &vfs) == 0)
        facts.disk = QStringLiteral("%1 (%2 vrij)").arg(SizeText(quint64(vfs.f_blocks) * vfs.f_frsize),
                                                      SizeText(quint64(vfs.f_bavail) * vfs.f_frsize));
    facts.host = QSysInfo::machineHostName();
    return facts;
}

QStringList SystemInfoLines(const SystemInfoInput& input, const SystemFacts& facts)
{
    return {input.applicName + QLatin1Char(' ') + input.fileVersion,
            QStringLiteral("Database version : ") + input.dbaseVersion,
            QStringLiteral("Database : ") + input.mainDatabase,
            QStringLiteral("  locaal : ") + input.localDatabase,
            QString(),
            facts.distribution,
            QStringLiteral("Build        : ") + facts.kernel,
            QStringLiteral("CPU          : ") + facts.cpu,
            QStringLiteral("RAM          : ") + facts.ram,
            QStringLiteral("DriveC       : ") + facts.disk,
            QStringLiteral("Computername : ") + facts.host};
}

} // namespace kv::util
