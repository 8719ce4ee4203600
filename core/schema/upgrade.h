#pragma once

#include <QString>

#include <functional>

namespace kv::db {
class Connection;
}

namespace kv::core::schema {

// What the upgrade needs from the program around it. Every hook may be left empty.
struct UpgradeHooks
{
    // The shared progress box: shown with a caption, positioned, hidden (also when a step fails).
    std::function<void(const QString& caption)> showProgress;
    std::function<void(int percent)> setProgress;
    std::function<void()> hideProgress;

    // Conversion of an earlier version's desktop database.
    std::function<bool()> oldDatabaseExists;
    std::function<QString()> oldDatabaseFolder;            // folder of the old database, empty when unknown
    std::function<bool(const QString& question)> confirm;  // OK / Cancel
    std::function<void()> convertOldDatabase;              // may close and reopen the connection

    // The settings store.
    std::function<QString(const QString& name)> storeString;
    std::function<void(const QString& name)> deleteStoreValue;
};

struct UpgradeOptions
{
    QString dbaseFolder;                                   // folder of JQDBase.ini
    bool writeIniVersion = true;                           // off: the caller writes the version to JQDBase.ini
    QString programVersion = QStringLiteral(KV_PROGRAM_VERSION);
    QString applicationTitle = QStringLiteral("Kolvanta EAB");
    UpgradeHooks hooks;
};

// Brings the open main database to the program's version: missing columns, the settings row,
// the version in SETTINGS.DBASEVERSION and in JQDBase.ini, and removes the store's "UpdateDBase".
// Every step looks at the catalogue first, so a second run changes nothing but the version.
// The caller closes its own view of SETTINGS before and reopens it after. A failing statement
// rolls the main transaction back and passes on; the version and "UpdateDBase" then stay as they were.
void upgradeSchema(db::Connection& connection, const UpgradeOptions& options);

} // namespace kv::core::schema
