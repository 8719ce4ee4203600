#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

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

// The open database does not hold this program's schema, or holds code that is not the program's; nothing in it
// has been changed.
class ForeignDatabaseError : public std::runtime_error
{
public:
    explicit ForeignDatabaseError(const QStringList& missing, const QStringList& code = {});
    // Our tables and procedures that the database lacks.
    const QStringList& missing() const { return m_missing; }
    // Its code that is not ours (foreignCode).
    const QStringList& code() const { return m_code; }

private:
    QStringList m_missing;
    QStringList m_code;
};

// Our tables, columns and procedures that the upgrade relies on and the open database lacks
// (a column as TABLE.COLUMN); empty for a database of ours. Reads the catalogue only.
QStringList missingOwnSchema(db::Connection& connection);

// Every table and column of this program's schema (the create script's) that the open database lacks, beyond
// the columns the upgrade adds, after missingOwnSchema's findings; empty for a database of ours of any version.
// A column as TABLE.COLUMN. Reads the catalogue only.
QStringList missingProgramSchema(db::Connection& connection);

// The message for a database that is not ours: which database, what it lacks or what code of another it holds,
// that it was left unchanged, what to do.
QString foreignDatabaseText(const QString& database, const QStringList& missing, const QString& applicationTitle,
                            const QStringList& code = {});
QString foreignDatabaseText(const QString& database, const ForeignDatabaseError& error, const QString& applicationTitle);

// The database's code that is not ours, read only where it holds our schema (missingOwnSchema empty); throws
// ForeignDatabaseError when it lacks our schema or holds such code.
void refuseForeignDatabase(db::Connection& connection);

// Whether the open database keeps the numbers documents took when they left the program (its upgrade makes the
// table); a database without it is due for the upgrade.
bool holdsIssuedNumbers(db::Connection& connection);
// Whether the open database keeps the sending time of the answer booked last on each note (its upgrade adds the
// column); a database without it is due for the upgrade.
bool holdsResponseDates(db::Connection& connection);

// Whether the binary text columns of the open database hold Windows-1252 only: its upgrade wrote again what an
// earlier version wrote as UTF-8 (SETTINGS.TEXTENCODING). A list archive of an earlier version does not.
bool holdsWindows1252Texts(db::Connection& connection);

// The binary columns of table that hold text, by their fixed names; empty for a table without.
QStringList binaryTextColumns(const QString& table);

// Brings the open main database to the program's version: missing columns, the settings row,
// the version in SETTINGS.DBASEVERSION and in JQDBase.ini, and removes the store's "UpdateDBase".
// A database that is not ours (missingOwnSchema or foreignCode not empty) is refused with ForeignDatabaseError before
// anything is written. Every step looks at the catalogue first, so a second run changes nothing but the version.
// The caller closes its own view of SETTINGS before and reopens it after. A failing statement
// rolls the main transaction back and passes on; the version and "UpdateDBase" then stay as they were.
void upgradeSchema(db::Connection& connection, const UpgradeOptions& options);

} // namespace kv::core::schema
