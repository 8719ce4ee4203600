#pragma once

// Builds an SDK folder for the loader: the simulated library under its vendor name, placeholder files for the
// other vendor files, and the "versions" manifest listing each file with its digest.

#include "camera/sdkloader.h"
#include "kv_simdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

#include <dlfcn.h>

namespace camtest {

inline QString simLibraryPath(const QString& output)
{
    return QStringLiteral(KV_SIM_DIR "/") + output + QStringLiteral(".so");
}

inline QString simOutputFor(camera::CamSdk sdk)
{
    switch (sdk) {
    case camera::CamSdk::CD:
        return QStringLiteral("cdsdk_sim");
    case camera::CamSdk::PR:
        return QStringLiteral("prsdk_sim");
    case camera::CamSdk::EDS:
        break;
    }
    return QStringLiteral("edsdk_sim");
}

inline QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Fills `folder` for `sdk`; the library is a copy of the named simulator (lower-case vendor name, so lookups
// must ignore case). Returns the location to hand to the loader.
inline camera::SdkLocation makeSdkFolder(const QString& folder, camera::CamSdk sdk, QString simOutput = {})
{
    if (simOutput.isEmpty())
        simOutput = simOutputFor(sdk);
    QDir().mkpath(folder);
    const QString library = camera::SdkLibraryVendorName(sdk);
    QByteArray manifest("# file version sha256\n");
    for (const camera::SdkVendorFile& f : camera::SdkVendorFiles(sdk)) {
        const QString name = QString::fromLatin1(f.name);
        const bool isLibrary = name.compare(library, Qt::CaseInsensitive) == 0;
        const QString path = QDir(folder).filePath(isLibrary ? name.toLower() : name);
        QFile::remove(path);
        if (isLibrary) {
            QFile::copy(simLibraryPath(simOutput), path);
        } else {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("placeholder of " + name.toLatin1());
        }
        manifest += QStringLiteral("%1 %2.%3.%4.%5 %6\n")
                        .arg(name)
                        .arg(f.version[0])
                        .arg(f.version[1])
                        .arg(f.version[2])
                        .arg(f.version[3])
                        .arg(QString::fromLatin1(fileDigest(path)))
                        .toLatin1();
    }
    QFile file(QDir(folder).filePath(QStringLiteral("versions")));
    file.open(QIODevice::WriteOnly);
    file.write(manifest);
    camera::SdkLocation location;
    location.folder = folder;
    return location;
}

// The control API of a loaded simulator.
template <typename Fn>
Fn simControl(const camera::SdkLibrary& library, const char* name)
{
    void* handle = dlopen(QFile::encodeName(library.loadedPath()).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    void* address = dlsym(handle, name);
    dlclose(handle);
    return reinterpret_cast<Fn>(address);
}

inline QString simCallLog(const camera::SdkLibrary& library)
{
    auto log = simControl<const char* (*)()>(library, "sim_call_log");
    return log ? QString::fromLatin1(log()) : QString();
}

inline void simReset(const camera::SdkLibrary& library)
{
    if (auto reset = simControl<void (*)()>(library, "sim_reset"))
        reset();
}

} // namespace camtest
