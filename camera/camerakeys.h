#pragma once

#include "platform/settings/settingkey.h"

// Where the camera SDKs' Linux builds are found.
// To add one: declare its constant here with its stored name, kind and default (see settingkey.h).
namespace kv::keys {

inline constexpr StringKey CameraSdkFolder{"CameraSdkFolder", ""};
// The file name of one vendor file of an SDK: CameraSdkFile_<vendor file>; empty: the file's own name.
inline constexpr StringKeyFamily CameraSdkFile{"CameraSdkFile_", ""};

} // namespace kv::keys
