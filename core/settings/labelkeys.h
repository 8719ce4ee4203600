#pragma once

#include "platform/settings/settingkey.h"

// Settings of the container labels: the dialog's "show before printing" tick, the last layout chosen and the
// printer and tray the labels last went to.
// To add one: declare its constant here with its stored name, kind and default (see settingkey.h).
namespace kv::keys {

inline constexpr BoolKey ShowWindowOnPrintLEVlabels{"ShowWindowOnPrintLEVlabels", true};
// The ID of the last layout chosen, as text.
inline constexpr StringKey LastLEVFUstLabelID{"LastLEVFUstLabelID", "0"};
// Empty: the default printer.
inline constexpr StringKey AVBFustLabelPrinterName{"AVBFustLabelPrinterName", ""};
// Index of the report paper bins (paperBinNames()).
inline constexpr IntKey AVBFustLabelOutputBin{"AVBFustLabelOutputBin", 7};

} // namespace kv::keys
