#pragma once

#include "platform/settings/settingkey.h"

// Settings of the information windows.
namespace kv::keys {

// The maker's web site the version window links to; the release's settings supply it.
inline constexpr StringKey MakerWebsite{"MakerWebsite", ""};

} // namespace kv::keys
