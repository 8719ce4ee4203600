/*
 * Finds an SDK's vendor files in a configured folder, checks each file against a manifest, and
 * binds the library's entry points with dlopen and dlsym. Every file is opened without following a
 * final symlink. It must be a regular file that no other user can write, and the folder's
 * "versions" manifest must list it with the expected version and the SHA-256 of the opened
 * contents. load() checks all vendor files, keeps only the library's descriptor and loads through
 * it. It marks the library loaded only after every entry point resolves.
 */
#include "camera/sdkloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace camera {

namespace {

const QString manifestName = QStringLiteral("versions");

// Digest of the whole file behind an open descriptor, read from its start.
QByteArray sha256Hex(int fd)
{
    // Rewinding makes the digest cover the whole file. Any failure returns an empty digest, which
    // ManifestFileVersion never accepts, so the file is rejected.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return {};
    QFile file;
    // DontCloseHandle leaves the descriptor open for its owner, which may still load the library
    // through it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// Writable by a user other than us (or root): by group or world bits, or by another owner.
bool othersCanWrite(const struct stat& st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != 0 && st.st_uid != ::geteuid());
}

// Closes its descriptor on destruction unless fd was set to -1. Callers do that to hand an open
// descriptor out while keeping it closed on every throw before.
struct Descriptor
{
    explicit Descriptor(int f)
        : fd(f)
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

QString versionText(const std::array<int, 4>& v)
{
    return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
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

// load checks every listed file, not only the library. The vectors are static, so the returned
// reference stays valid.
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

// The one vendor file that load passes to dlopen. It is matched case-insensitively, so "PRSDK.DLL"
// selects the "PRSDK.dll" entry.
QString SdkLibraryVendorName(CamSdk sdk)
{
    static const QString cd = QStringLiteral("CDSDK.DLL");
    static const QString pr = QStringLiteral("PRSDK.DLL");
    static const QString eds = QStringLiteral("EDSDK.DLL");
    return bySdk(sdk, cd, pr, eds);
}

const std::vector<const char*>& SdkEntryNames(CamSdk sdk)
{
// Each entry point name from the SDK's list macro is stringized in the macro's order, and load
// stores the resolved addresses in that same order.
#define KV_ENTRY(name) #name,
    static const std::vector<const char*> cd = {KV_CDSDK_ENTRY_POINTS(KV_ENTRY)};
    static const std::vector<const char*> pr = {KV_PRSDK_ENTRY_POINTS(KV_ENTRY)};
    static const std::vector<const char*> eds = {KV_EDSDK_ENTRY_POINTS(KV_ENTRY)};
#undef KV_ENTRY
    return bySdk(sdk, cd, pr, eds);
}

QString FindFileIgnoringCase(const QString& folder, const QString& name)
{
    // An empty name, a name with a slash, "." or ".." is refused, so a result lies directly inside
    // folder. An empty folder also gives the empty not-found result.
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return {};
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QString found;
    // An exact match returns at once; otherwise the first case-insensitive match in the sorted
    // listing is used. Links to files may be listed here, and OpenTrustedFile refuses them later.
    for (const QString& entry : entries) {
        if (entry == name)
            return QFileInfo(dir.filePath(entry)).absoluteFilePath();
        if (found.isEmpty() && entry.compare(name, Qt::CaseInsensitive) == 0)
            found = entry;
    }
    return found.isEmpty() ? QString() : QFileInfo(dir.filePath(found)).absoluteFilePath();
}

// Each manifest line holds a name, a four-part version and a hex SHA-256. Whitespace is collapsed,
// lines starting with '#' or without exactly three fields are skipped, and the name matches
// case-insensitively. A line whose digest differs is passed over, so the first line with both this
// name and this digest supplies the version.
std::optional<std::array<int, 4>> ManifestFileVersion(const QString& folder, const QString& fileName,
                                                      const QByteArray& digest)
{
    const QString manifest = FindFileIgnoringCase(folder, manifestName);
    if (manifest.isEmpty() || digest.isEmpty())
        return std::nullopt;
    // The manifest decides what runs: it is held to the same rules as the files it lists.
    const Descriptor fd(OpenTrustedFile(manifestName, manifest));
    // OpenTrustedFile throws when it refuses the manifest, so this function can raise EInOutError
    // instead of returning nullopt.
    QFile file;
    if (!file.open(fd.fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::DontCloseHandle))
        return std::nullopt;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 3 || parts[0].startsWith(QLatin1Char('#'))
            || parts[0].compare(fileName, Qt::CaseInsensitive) != 0)
            continue;
        const QStringList numbers = parts[1].split(QLatin1Char('.'));
        if (numbers.size() != 4)
            continue;
        std::array<int, 4> version{};
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i)
            version[std::size_t(i)] = numbers[i].toInt(&ok);
        if (ok && parts[2].toLatin1().toLower() == digest)
            return version;
    }
    return std::nullopt;
}

// The checks use fstat on the opened descriptor, so they apply to the file actually opened,
// whatever the path names later. A final symlink fails the open with ELOOP. Directories, devices
// and FIFOs fail S_ISREG and are reported as not found. The caller owns the returned descriptor.
int OpenTrustedFile(const QString& fileName, const QString& path)
{
    if (path.isEmpty())
        throw EInOutError(fileName + QStringLiteral(" could not be found"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            throw EInOutError(fileName + QStringLiteral(" is a symbolic link and is not used"));
        throw EInOutError(fileName + QStringLiteral(" could not be found"));
    }
    Descriptor guard(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw EInOutError(fileName + QStringLiteral(" could not be found"));
    if (othersCanWrite(st))
        throw EInOutError(fileName + QStringLiteral(" can be changed by other users and is not used"));
    guard.fd = -1;
    return fd;
}

// The manifest is looked up in the file's own folder and must list this file's digest with exactly
// this version. On success the open descriptor goes to the caller; on a throw the guard closes it.
int CheckFileVersion(const QString& fileName, const QString& path, const std::array<int, 4>& version)
{
    Descriptor fd(OpenTrustedFile(fileName, path));
    const QString folder = QFileInfo(path).absolutePath();
    const auto listed = ManifestFileVersion(folder, fileName, sha256Hex(fd.fd));
    if (!listed || *listed != version)
        throw EInOutError(fileName + QStringLiteral(" is of incorrect file version. ")
                          + QStringLiteral("It must be listed with version %1 and its SHA-256 in the file "
                                           "\"versions\" of the camera SDK folder (CameraSdkFolder: %2)")
                                .arg(versionText(version), QDir::toNativeSeparators(folder)));
    const int open = fd.fd;
    fd.fd = -1;
    return open;
}

SdkLibrary::SdkLibrary(CamSdk sdk)
    : m_sdk(sdk)
{
}

// Once the library is loaded, load returns early and isInstalled returns true, so a location set
// afterwards changes nothing.
void SdkLibrary::setLocation(const SdkLocation& location)
{
    m_location = location;
}

// Override keys match the vendor name case-insensitively, and an empty override is ignored.
// Without an override, the vendor name itself is searched for.
QString SdkLibrary::fileNameFor(const QString& vendorName) const
{
    for (auto it = m_location.fileNames.cbegin(); it != m_location.fileNames.cend(); ++it)
        if (it.key().compare(vendorName, Qt::CaseInsensitive) == 0 && !it.value().isEmpty())
            return it.value();
    return vendorName;
}

// True as soon as any one vendor file is found by name. Nothing is verified here, so load can
// still fail.
bool SdkLibrary::isInstalled() const
{
    if (m_loaded.load())
        return true;
    for (const SdkVendorFile& file : SdkVendorFiles(m_sdk))
        if (!FindFileIgnoringCase(m_location.folder, fileNameFor(QString::fromLatin1(file.name))).isEmpty())
            return true;
    return false;
}

void SdkLibrary::load()
{
    if (m_loaded.load())
        return;

    // stat follows symlinks, so the folder a link points to is checked. A folder that cannot be
    // stat'ed passes this check and then fails when its files are not found.
    if (!m_location.folder.isEmpty()) {
        struct stat st{};
        if (::stat(QFile::encodeName(m_location.folder).constData(), &st) == 0 && othersCanWrite(st))
            throw EInOutError(QStringLiteral("The camera SDK folder %1 (CameraSdkFolder) can be changed by other "
                                             "users and is not used")
                                  .arg(QDir::toNativeSeparators(m_location.folder)));
    }

    const QString libraryVendorName = SdkLibraryVendorName(m_sdk);
    QString libraryPath;
    Descriptor library(-1);
    // Every vendor file must pass, and the first failure throws. Each checked descriptor is closed
    // at the end of its turn, except the library's, which the swap moves into library.
    for (const SdkVendorFile& file : SdkVendorFiles(m_sdk)) {
        const QString name = fileNameFor(QString::fromLatin1(file.name));
        const QString path = FindFileIgnoringCase(m_location.folder, name);
        Descriptor checked(CheckFileVersion(name, path, file.version));
        if (libraryVendorName.compare(QLatin1String(file.name), Qt::CaseInsensitive) == 0) {
            libraryPath = path;
            std::swap(library.fd, checked.fd);
        }
    }

    const QString notLoaded = libraryVendorName + QStringLiteral(" could not be loaded");
    // The file loaded is the file whose digest was checked: through the descriptor it was read by, so a name
    // changed in between loads nothing else.
    void* handle = nullptr;
    // library.fd is still -1 when no vendor file names the library. The handle then stays null,
    // and the warning reads "no file" when dlerror reports nothing.
    if (library.fd >= 0) {
        const QByteArray viaDescriptor = "/proc/self/fd/" + QByteArray::number(library.fd);
        handle = dlopen(viaDescriptor.constData(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) {
        const char* reason = dlerror();
        qWarning("%s: %s", qPrintable(notLoaded), reason ? reason : "no file");
        throw EInOutError(notLoaded);
    }

    // All addresses are collected before any member changes, so a failure leaves the object
    // unloaded and a later load starts over.
    std::vector<void*> entries;
    for (const char* name : SdkEntryNames(m_sdk)) {
        void* address = dlsym(handle, name);
        if (!address) {
            // The descriptor stays open: its number names the library to the dynamic loader, which must not
            // meet that name again for another file.
            library.fd = -1;
            dlclose(handle);
            throw EInOutError(libraryVendorName + QStringLiteral(": entry point ") + QLatin1String(name)
                              + QStringLiteral(" not found"));
        }
        entries.push_back(address);
    }
    // Kept open with the library, for the same reason.
    m_libraryFd = library.fd;
    library.fd = -1;
    m_handle = handle;
    m_path = libraryPath;
    m_entries = std::move(entries);
    // Set last, so load and isInstalled report loaded only after the handle, path and entries are
    // in place.
    m_loaded.store(true);
}

// One SdkLibrary per SDK, created on first call and shared by every caller, including the default
// argument of TPRSDK's constructor.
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

// Throws EInOutError when a check or the load fails; after a success, later calls return at once.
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
