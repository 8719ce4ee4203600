#pragma once

#include <QString>

namespace kv::core::schema {

// JQDBase.ini, the small ini file next to the database: section "DBase" holds the schema version.
inline constexpr char kDbaseIniName[] = "JQDBase.ini";

// Value of key in section of an ini file; names compare without regard to case, as Windows does.
// def when the file, the section or the key is missing.
QString readIniValue(const QString& path, const QString& section, const QString& key, const QString& def = {});

// Sets key in section, keeping every other line of the file as it was; makes the file or the
// section when missing. Throws DatabaseFileError when the file cannot be written.
void writeIniValue(const QString& path, const QString& section, const QString& key, const QString& value);

} // namespace kv::core::schema
