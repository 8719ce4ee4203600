#pragma once

#include <QString>

#include <optional>

namespace kv::core {

// The 32-bit integer a text reads as: optional blanks around, an optional sign and decimal digits only.
// Anything else (letters, a decimal point, an empty text, a value out of range) reads as no integer.
inline std::optional<int> TextToInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace kv::core
