#pragma once

#include <QString>

namespace kv::core {

// Name of the main database file in the database folder.
inline constexpr char kMainDatabaseName[] = "JQEAB.FDB";

// Run at start, before the database is opened. When JQEAB.FDB is missing from dbaseFolder,
// makes it: the full schema, upgraded (settings row, version in SETTINGS and JQDBase.ini),
// with the auctions filled in; returns true. When the file exists it is only checked: a file
// that is not a Firebird database, or one of an on-disk structure this engine cannot open,
// raises schema::DatabaseFileError with the "Error DB 1" text and is left untouched.
bool ensureDatabase(const QString& dbaseFolder);

// The "Error DB 1" text for a database that cannot be opened; message is the cause.
QString databaseOpenErrorText(const QString& message, const QString& title = QStringLiteral("Kolvanta EAB"),
                              const QString& applicName = QStringLiteral("Kolvanta EAB"));
// The text for a database file that another program has open (a second program on the same file): it is in use,
// not damaged. database: the file (or server path).
QString databaseInUseText(const QString& database);

} // namespace kv::core
