#pragma once

#include <QString>

namespace kv::net {

// Most bytes one file or mail fetched from a server may have: far more than any code list, order or
// settlement is, so that a server that sends without end is stopped there.
constexpr qint64 kMaxReceivedBytes = qint64(64) * 1024 * 1024;

// "groter dan de toegestane 64 MB": what a refusal of something over maxBytes says.
QString largerThanAllowed(qint64 maxBytes = kMaxReceivedBytes);

} // namespace kv::net
