#pragma once

#include <QString>
#include <QStringList>

// What the system-information window shows of this computer.
namespace kv::util {

struct SystemFacts
{
    QString distribution; // "Debian GNU/Linux 12 (bookworm)"
    QString kernel;       // "Linux 6.1.0-18-amd64"
    QString cpu;
    QString ram;          // "15.6 GB"
    QString disk;         // size of the disk holding the data folder
    QString host;
};

// Reads the facts from /etc/os-release, uname, /proc/cpuinfo, sysinfo, statvfs on dataFolder and the host name.
SystemFacts ReadSystemFacts(const QString& dataFolder);

struct SystemInfoInput
{
    QString applicName;
    QString fileVersion;
    QString dbaseVersion;
    QString mainDatabase;
    QString localDatabase;
};

// The lines of the window, label by label.
QStringList SystemInfoLines(const SystemInfoInput& input, const SystemFacts& facts);

// A size in bytes as "12.3 GB" (or MB below a gigabyte).
QString SizeText(quint64 bytes);

} // namespace kv::util
