#pragma once

// Run-time binding of the three Canon SDK libraries. The vendor files lie in one SDK folder (a setting); each
// file keeps its vendor name, is found there ignoring case, and may be renamed by a setting of its own, so that a
// grower's own Linux build of an SDK can be used. A "versions" manifest in that folder lists, per file, its
// version a.b.c.d and SHA-256: a file has the version of its row only when its digest matches.

#include "camera/sdkentrypoints.h"
#include "camera/sdkerrors.h"

#include <QHash>
#include <QString>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace camera {

enum class CdEntry {
#define KV_ENTRY(name) name,
    KV_CDSDK_ENTRY_POINTS(KV_ENTRY)
#undef KV_ENTRY
    Count
};
enum class PrEntry {
#define KV_ENTRY(name) name,
    KV_PRSDK_ENTRY_POINTS(KV_ENTRY)
#undef KV_ENTRY
    Count
};
enum class EdsEntry {
#define KV_ENTRY(name) name,
    KV_EDSDK_ENTRY_POINTS(KV_ENTRY)
#undef KV_ENTRY
    Count
};

struct SdkVendorFile
{
    const char* name;
    std::array<int, 4> version;
};

// The vendor files of an SDK in checking order, and which of them is the library itself.
const std::vector<SdkVendorFile>& SdkVendorFiles(CamSdk sdk);
QString SdkLibraryVendorName(CamSdk sdk);
// The exported names, in binding order.
const std::vector<const char*>& SdkEntryNames(CamSdk sdk);

struct SdkLocation
{
    QString folder;                    // empty: no SDK installed
    QHash<QString, QString> fileNames; // vendor name (any case) -> the name of the file in the folder
};

// Absolute path of `name` in `folder`, matched ignoring case (an exact match wins); empty when absent.
QString FindFileIgnoringCase(const QString& folder, const QString& name);
// The version the manifest in `folder` gives the file `fileName` whose SHA-256 (hex) is `digest`.
std::optional<std::array<int, 4>> ManifestFileVersion(const QString& folder, const QString& fileName,
                                                      const QByteArray& digest);
// Opens a vendor file for reading as it will be used: never through a symbolic link, a regular file that no
// other user can change. Raises EInOutError naming `fileName` otherwise. The caller closes the descriptor.
int OpenTrustedFile(const QString& fileName, const QString& path);
// Raises EInOutError unless the file is trusted and has exactly this version; returns its open descriptor,
// which the caller closes. `fileName` names it in the message.
int CheckFileVersion(const QString& fileName, const QString& path, const std::array<int, 4>& version);

class SdkLibrary
{
public:
    explicit SdkLibrary(CamSdk sdk);
    SdkLibrary(const SdkLibrary&) = delete;
    SdkLibrary& operator=(const SdkLibrary&) = delete;
    // The library stays loaded for the life of the process.
    ~SdkLibrary() = default;

    CamSdk sdk() const { return m_sdk; }
    void setLocation(const SdkLocation& location);
    SdkLocation location() const { return m_location; }

    // Checks the vendor files, loads the library and binds every entry point; a no-op once loaded.
    void load();
    bool isLoaded() const { return m_loaded.load(); }
    // Loaded, or at least one of its vendor files lies in the folder.
    bool isInstalled() const;
    QString loadedPath() const { return m_path; }
    void* entry(int index) const { return m_entries.at(std::size_t(index)); }
    template <typename Fn, typename E>
    Fn function(E index) const
    {
        return reinterpret_cast<Fn>(entry(int(index)));
    }

private:
    QString fileNameFor(const QString& vendorName) const;

    CamSdk m_sdk;
    SdkLocation m_location;
    std::atomic<bool> m_loaded{false};
    void* m_handle = nullptr;
    int m_libraryFd = -1;
    QString m_path;
    std::vector<void*> m_entries;
};

// The process-wide libraries the adapters use.
SdkLibrary& CDSDKLibrary();
SdkLibrary& PRSDKLibrary();
SdkLibrary& EDSDKLibrary();
void LoadCDSDK();
void LoadPRSDK();
void LoadEDSDK();

} // namespace camera
