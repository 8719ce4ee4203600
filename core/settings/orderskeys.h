#pragma once

#include "platform/settings/settingkey.h"

// The orders mailbox's own settings. Its "Bij openen e-Trade" is the mailboxes' SendReceiveOnShow
// (core/settings/deliverykeys.h).
// To add one: declare its constant here with its stored name, kind and default (see settingkey.h).
namespace kv::keys {

inline constexpr BoolKey AutoEABvnr{"AutoEABvnr", true};
// Minutes between scheduled runs; -1 never.
inline constexpr IntKey OrdersAutoSendReceiveOption{"OrdersAutoSendReceiveOption", -1};

} // namespace kv::keys
