#include "camera/sdksettings.h"

#include "platform/settings/yqregistry.h"

namespace camera {

SdkLocation SdkLocationFromSettings(const kv::settings::TYqRegistry& registry, CamSdk sdk)
{
    SdkLocation location;
    location.folder = registry.readString(QStringLiteral("CameraSdkFolder"), QString());
    for (const SdkVendorFile& file : SdkVendorFiles(sdk)) {
        const QString vendorName = QString::fromLatin1(file.name);
        const QString name = registry.readString(QStringLiteral("CameraSdkFile_") + vendorName, QString()).trimmed();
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
