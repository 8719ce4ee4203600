#pragma once

#include <QImage>
#include <QString>

// One picture from a device of the scanner library (scanners, and cameras through its camera backends).
namespace kv::capture {

// Opens the device by its library name, in colour where it offers colour, and reads one picture; null with
// error set when it could not.
QImage ScanPicture(const QString& deviceName, QString* error = nullptr);
// Whether the device can be opened now.
bool CanOpenScanner(const QString& deviceName, QString* error = nullptr);

} // namespace kv::capture
