#pragma once

#include <QVariant>

namespace kv {

// True when the variant holds one of the integer types (not bool).
bool isIntegralVariant(const QVariant& v);
// True for the integer types, double and float (not bool).
bool isNumericVariant(const QVariant& v);

} // namespace kv
