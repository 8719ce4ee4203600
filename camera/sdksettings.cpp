/*
 * Reads from the settings where each SDK lies and hands that location to every process-wide SDK
 * library that is not loaded yet.
 */
#include "camera/sdksettings.h"

#include "camera/camerakeys.h"
#include "platform/settings/yqregistry.h"

namespace camera {

SdkLocation SdkLocationFromSettings(const kv::settings::TYqRegistry& registry, CamSdk sdk)
{
    SdkLocation location;
    location.folder = registry.read(kv::keys::CameraSdkFolder);
    for (const SdkVendorFile& file : SdkVendorFiles(sdk)) {
        const QString vendorName = QString::fromLatin1(file.name);
        // An override that is empty after trimming is not stored, so that vendor file keeps its
        // vendor name.
        const QString name = registry.read(kv::keys::CameraSdkFile, vendorName).trimmed();
        if (!name.isEmpty())
            location.fileNames.insert(vendorName, name);
    }
    return location;
}

void ConfigureSdkLibraries(const kv::settings::TYqRegistry& registry)
{
    for (SdkLibrary* library : {&CDSDKLibrary(), &PRSDKLibrary(), &EDSDKLibrary()})
        if (!library->isLoaded())
            library->setLocation(SdkLocationFromSettings(registry, library->sdk()));
}

} // namespace camera
