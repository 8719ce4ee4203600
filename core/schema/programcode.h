#pragma once

#include <QString>
#include <QStringList>

namespace kv::db {
class Connection;
}

namespace kv::core::schema {

// The code in the open database that is not this program's, each named in Dutch ("trigger X op SETTINGS",
// "procedure ADD_COLUMN (gewijzigd)", "berekende kolom SETTINGS.X", ...): triggers (the database's own events
// included), procedures with their parameters and sources, functions, packages, views, blob filters, computed
// columns and indexes, check constraints and domain checks; and the rules that refuse or change rows: unique
// and foreign keys with their actions, and NOT NULL columns. An object is judged by what it is, whatever
// system flag the file gives it; only the engine's own names and tables pass. The program's code is the
// create script's; a database of an earlier version holds the same, but for the column procedure that the
// upgrade writes again before it runs it. Grants, users, roles, generators, exceptions and plain indexes are
// no code. Empty for a database of ours. Reads the catalogue only: nothing of the database runs.
QStringList foreignCode(db::Connection& connection);

// The database's own triggers (on connect, on a transaction, on DDL), named as foreignCode names them: the code
// an attach runs. Read through an attachment without database triggers, before any other; catalogue only.
QStringList databaseTriggers(db::Connection& connection);

// Writes the program's procedures and triggers again as the create script has them, so that what the engine
// runs is the program's own whatever text a file stored beside it; commits. For a database whose foreignCode
// is empty.
void renewProgramCode(db::Connection& connection);

} // namespace kv::core::schema
