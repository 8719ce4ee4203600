#include "camera/sdkloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <dlfcn.h>

namespace camera {

namespace {

const QString manifestName = QStringLiteral("versions");

QByteArray sha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// The one of three values that belongs to sdk.
template <class T>
const T& bySdk(CamSdk sdk, const T& cd, const T& pr, const T& eds)
{
    switch (sdk) {
    case CamSdk::CD:
        return cd;
    case CamSdk::PR:
        return pr;
    case CamSdk::EDS:
        break;
    }
    return eds;
}

} // namespace

const std::vector<SdkVendorFile>& SdkVendorFiles(CamSdk sdk)
{
    static const std::vector<SdkVendorFile> cd = {
        {"cdDcd.dll", {7, 3, 0, 2}},     {"cdDvlp.dll", {7, 3, 0, 13}},  {"cdParse.dll", {7, 3, 0, 6}},
        {"CDPROC.exe", {7, 3, 0, 4}},    {"CDPROCMN.exe", {7, 3, 0, 4}}, {"CDPTPCLS.dll", {7, 3, 0, 3}},
        {"CDPTPCLT.dll", {7, 3, 0, 4}},  {"CDRAPCLS.dll", {7, 3, 0, 6}}, {"CDSDK.dll", {7, 3, 0, 6}},
        {"EWatch.exe", {1, 1, 0, 1}},    {"IWrap.dll", {1, 3, 0, 3}},    {"psCamDat.dll", {7, 0, 0, 4}},
    };
    static const std::vector<SdkVendorFile> pr = {
        {"PRLIB.dll", {1, 1, 0, 12}},
        {"PRSDK.dll", {1, 1, 0, 20}},
    };
    static const std::vector<SdkVendorFile> eds = {
        {"EDSDK.DLL", {2, 13, 20, 6}},   {"EdsImage.dll", {2, 13, 0, 0}}, {"DPPDLL.dll", {3, 13, 20, 1}},
        {"DPPLibCom.dll", {3, 13, 0, 0}}, {"DPPRSC.dll", {3, 13, 20, 0}},  {"MLib.dll", {1, 3, 0, 6}},
        {"Ucs32P.dll", {3, 1, 5, 1}},
    };
    return bySdk(sdk, cd, pr, eds);
}

QString SdkLibraryVendorName(CamSdk sdk)
{
    static const QString cd = QStringLiteral("CDSDK.DLL");
    static const QString pr = QStringLiteral("PRSDK.DLL");
    static const QString eds = QStringLiteral("EDSDK.DLL");
    return bySdk(sdk, cd, pr, eds);
}

const std::vector<const char*>& SdkEntryNames(CamSdk sdk)
{
#define KV_ENTRY(name) #name,
    static const std::vector<const char*> cd = {KV_CDSDK_ENTRY_POINTS(KV_ENTRY)};
    static const std::vector<const char*> pr = {KV_PRSDK_ENTRY_POINTS(KV_ENTRY)};
    static const std::vector<const char*> eds = {KV_EDSDK_ENTRY_POINTS(KV_ENTRY)};
#undef KV_ENTRY
    return bySdk(sdk, cd, pr, eds);
}

QString FindFileIgnoringCase(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return {};
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QString found;
    for (const QString& entry : entries) {
        if (entry == name)
            return QFileInfo(dir.filePath(entry)).absoluteFilePath();
        if (found.isEmpty() && entry.compare(name, Qt::CaseInsensitive) == 0)
            found = entry;
    }
    return found.isEmpty() ? QString() : QFileInfo(dir.filePath(found)).absoluteFilePath();
}

std::optional<std::array<int, 4>> ManifestFileVersion(const QString& path)
{
    const QFileInfo info(path);
    const QString manifest = FindFileIgnoringCase(info.absolutePath(), manifestName);
    QFile file(manifest);
    if (manifest.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QByteArray digest;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 3 || parts[0].startsWith(QLatin1Char('#'))
            || parts[0].compare(info.fileName(), Qt::CaseInsensitive) != 0)
            continue;
        const QStringList numbers = parts[1].split(QLatin1Char('.'));
        if (numbers.size() != 4)
            continue;
        std::array<int, 4> version{};
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i)
            version[std::size_t(i)] = numbers[i].toInt(&ok);
        if (!ok)
            continue;
        if (digest.isEmpty())
            digest = sha256Hex(path);
        if (!digest.isEmpty() && parts[2].toLatin1().toLower() == digest)
            return version;
    }
    return std::nullopt;
}

void CheckFileVersion(const QString& fileName, const QString& path, int major, int minor, int release, int build)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw EInOutError(fileName + QStringLiteral(" could not be found"));
    const auto version = ManifestFileVersion(path);
    if (!version || *version != std::array<int, 4>{major, minor, release, build})
        throw EInOutError(fileName + QStringLiteral(" is of incorrect file version. ")
                          + QStringLiteral("Please update the redist files from TCamVorel ")
                          + QStringLiteral("zip-file"));
}

SdkLibrary::SdkLibrary(CamSdk sdk)
    : m_sdk(sdk)
{
}

void SdkLibrary::setLocation(const SdkLocation& location)
{
    m_location = location;
}

QString SdkLibrary::fileNameFor(const QString& vendorName) const
{
    for (auto it = m_location.fileNames.cbegin(); it != m_location.fileNames.cend(); ++it)
        if (it.key().compare(vendorName, Qt::CaseInsensitive) == 0 && !it.value().isEmpty())
            return it.value();
    return vendorName;
}

void SdkLibrary::load()
{
    if (m_loaded.load())
        return;

    const QString libraryVendorName = SdkLibraryVendorName(m_sdk);
    QString libraryPath;
    for (const SdkVendorFile& file : SdkVendorFiles(m_sdk)) {
        const QString name = fileNameFor(QString::fromLatin1(file.name));
        const QString path = FindFileIgnoringCase(m_location.folder, name);
        CheckFileVersion(name, path, file.version[0], file.version[1], file.version[2], file.version[3]);
        if (libraryVendorName.compare(QLatin1String(file.name), Qt::CaseInsensitive) == 0)
            libraryPath = QFileInfo(path).canonicalFilePath();
    }

    const QString notLoaded = libraryVendorName + QStringLiteral(" could not be loaded");
    // The file checked is the file loaded: by its absolute, resolved path, never through the search path.
    void* handle = libraryPath.isEmpty() ? nullptr : dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        qWarning("%s: %s", qPrintable(notLoaded), reason ? reason : "no file");
        throw EInOutError(notLoaded);
    }

    std::vector<void*> entries;
    for (const char* name : SdkEntryNames(m_sdk)) {
        void* address = dlsym(handle, name);
        if (!address) {
            dlclose(handle);
            throw EInOutError(libraryVendorName + QStringLiteral(": entry point ") + QLatin1String(name)
                              + QStringLiteral(" not found"));
        }
        entries.push_back(address);
    }
    m_handle = handle;
    m_path = libraryPath;
    m_entries = std::move(entries);
    m_loaded.store(true);
}

SdkLibrary& CDSDKLibrary()
{
    static SdkLibrary library(CamSdk::CD);
    return library;
}

SdkLibrary& PRSDKLibrary()
{
    static SdkLibrary library(CamSdk::PR);
    return library;
}

SdkLibrary& EDSDKLibrary()
{
    static SdkLibrary library(CamSdk::EDS);
    return library;
}

void LoadCDSDK()
{
    CDSDKLibrary().load();
}

void LoadPRSDK()
{
    PRSDKLibrary().load();
}

void LoadEDSDK()
{
    EDSDKLibrary().load();
}

} // namespace camera
