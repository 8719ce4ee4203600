#pragma once

// Where the SDK libraries are found: the folder "CameraSdkFolder" (empty: no SDK installed) and, per vendor
// file, an optional other file name "CameraSdkFile_" + the vendor name (for a grower's own Linux build).

#include "camera/sdkloader.h"

namespace kv::settings {
class TYqRegistry;
}

namespace camera {

SdkLocation SdkLocationFromSettings(const kv::settings::TYqRegistry& registry, CamSdk sdk);
// Hands the locations to the three process-wide libraries (a library once loaded stays as it is).
void ConfigureSdkLibraries(const kv::settings::TYqRegistry& registry);

} // namespace camera
