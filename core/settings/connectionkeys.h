#pragma once

#include "platform/settings/settingkey.h"

// The mailbox's connection status window. The mailbox's own settings are delivery settings
// (core/settings/deliverykeys.h).
// To add one: declare its constant here with its stored name, kind and default (see settingkey.h).
namespace kv::keys {

inline constexpr IntKey MaxNrOfRasTrys{"MaxNrOfRasTrys", 0};
inline constexpr IntKey RasRetryIntervalIndex{"RasRetryIntervalIndex", 2};

} // namespace kv::keys
