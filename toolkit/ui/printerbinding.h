#pragma once

class QPrinter;

namespace kv::toolkit {

class PrinterObject;

// Prepares a QPrinter for a document on the printer object's selected printer: printer name, resolution,
// orientation, and the paper size and tray of its DeviceMode. A PDF printer keeps its file and gets size and
// orientation only.
void applyToPrinter(const PrinterObject& printer, QPrinter& target);

} // namespace kv::toolkit
