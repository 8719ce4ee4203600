#pragma once

#include <QString>

namespace kv {

// Windows file-mask match: '*' any run, '?' one character, case ignored; "*" and "*.*" match every name.
bool matchesFileMask(const QString& name, const QString& mask);

} // namespace kv
