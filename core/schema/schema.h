#pragma once

#include <QString>

#include <stdexcept>

namespace kv::db {
class Connection;
struct ConnectParams;
}

namespace kv::core::schema {

// A database file that cannot be made or used; text() is the message for the user.
class DatabaseFileError : public std::runtime_error
{
public:
    explicit DatabaseFileError(const QString& text);
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The statements that give an empty database our tables, domains, generators, triggers,
// procedures and grants. The database file itself is made through the API, never by a statement.
QString createScript();

// Makes the database file params.database (page size 4096, character set NONE, dialect 3)
// and runs the create script on it. The file must not exist yet. Without forcedWrites the engine leaves the
// writing to the system: for a file thrown away after use.
void createDatabase(const db::ConnectParams& params, bool forcedWrites = true);

// File name of the list database for a list: the list name without the characters that a
// file name cannot hold, plus ".FDB". Empty when nothing usable remains.
QString listDatabaseFileName(const QString& listName);

// Creates the list database for listName inside folder (embedded) and returns its path.
// Throws DatabaseFileError when the name gives no file inside folder or the file exists already.
QString createListDatabase(const QString& folder, const QString& listName);

} // namespace kv::core::schema
