#pragma once

#include <QByteArray>
#include <QString>

namespace kv::settings {

// Windows-1252 ("ANSI") text. Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the same code points.
QString fromWindows1252(const QByteArray& bytes);
// Characters without a Windows-1252 byte become '?' and clear *ok.
QByteArray toWindows1252(const QString& text, bool* ok = nullptr);

} // namespace kv::settings
