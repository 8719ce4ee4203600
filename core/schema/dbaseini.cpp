/*
 * Reads and writes single keys of an ini file through settings::IniFile. A failing read only
 * yields the default, while a failing load or save during a write becomes DatabaseFileError.
 */
#include "core/schema/dbaseini.h"

#include "core/schema/schema.h"
#include "platform/settings/inifile.h"
#include "platform/settings/yqregistry.h"

#include <QFileInfo>

namespace kv::core::schema {

QString readIniValue(const QString& path, const QString& section, const QString& key, const QString& def)
{
    settings::IniFile ini;
    if (!ini.load(path))
        return def;
    return ini.value(section, key, def);
}

void writeIniValue(const QString& path, const QString& section, const QString& key, const QString& value)
{
    settings::IniFile ini;
    // A file that cannot be read whole is never written over.
    if (QFileInfo::exists(path) && !ini.load(path))
        throw DatabaseFileError(ini.errorString());
    ini.setValue(section, key, value);
    try {
        // Save failures arrive as SettingsError and are rethrown as DatabaseFileError, so callers
        // catch one type.
        ini.save(path);
    } catch (const settings::SettingsError& e) {
        throw DatabaseFileError(e.message());
    }
}

} // namespace kv::core::schema
