#pragma once

#include "platform/print/printsession.h"

namespace kv::toolkit {

class PrinterObject;

// The sheet settings of the printer object's selected printer: its queue, resolution, the paper, orientation
// and tray of its DeviceMode, and the printable corner of that paper.
kv::print::SheetSettings sheetSettingsFor(const PrinterObject& printer);

} // namespace kv::toolkit
