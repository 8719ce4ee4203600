#pragma once

#include "platform/settings/settingkey.h"

// The store's own values, kept by AppSettings.
// To add a key of another settings area, declare it in that area's header (see settingkey.h).
namespace kv::keys {

// The version key the values were last copied into ("10.1").
inline constexpr StringKey Version{"Version", ""};
// The program's file version at the last start.
inline constexpr StringKey FileVersionString{"FileVersionString", ""};
// The text the passwords are enciphered with; empty: the built-in one.
inline constexpr StringKey CipherKey{"CipherKey", ""};

} // namespace kv::keys
