#pragma once

#include "platform/settings/settingkey.h"

// Settings of the note window and the partij entry that the delivery settings window does not hold: the
// lists' "Alleen actieve" ticks, the last tab, quick codes and the container stock warning.
// To add one: declare its constant here with its stored name, kind and default (see settingkey.h).
namespace kv::keys {

inline constexpr BoolKey ActiveEANcomOnly{"ActiveEANcomOnly", false};
inline constexpr BoolKey ActiveEANtransportOnly{"ActiveEANtransportOnly", false};
inline constexpr BoolKey ActiveEANlocOnly{"ActiveEANlocOnly", false};
inline constexpr BoolKey ActiveArtikelCodesOnly{"ActiveArtikelCodesOnly", false};
// The tab of the note window last used, written when the window closes.
inline constexpr IntKey LastAVBtabsheetindex{"LastAVBtabsheetindex", 0};
// A quick code's empty values are copied into the partij too.
inline constexpr BoolKey SCnullcopy{"SCnullcopy", true};
// The same setting as the quick-code window shows it: unticked while it was never stored.
inline constexpr BoolKey SCnullcopyWindow{"SCnullcopy", false};
// Container stock below this many warns; below 0 never.
inline constexpr IntKey AflevVoorraadMargin{"AflevVoorraadMargin", -1};

} // namespace kv::keys
