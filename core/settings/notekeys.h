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
// A direct delivery: sent through the EAB mailbox (0) or the user's mail program (1), and the export kind
// of the direct mail (0 pdf, 1 rtf, 2 html, 3 xlsx, 4 text in the mail); written when its window closes with OK.
inline constexpr IntKey EmailMethod{"EmailMethod", 0};
inline constexpr IntKey EmailFormat{"EmailFormat", 4};
// The direct delivery note prints its prices and payment terms.
inline constexpr BoolKey DirLevPrintPrijzen{"DirLevPrintPrijzen", true};
inline constexpr BoolKey PrintBetalingsvw{"PrintBetalingsvw", true};

} // namespace kv::keys
