#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::db {
class Connection;
}

namespace kv::core {

// Counts of one list copy.
struct ListCopyCounts
{
    int notes = 0;
    int partijen = 0;
    int purchases = 0;
};

// Columns of table that both databases hold (stored columns only), in the source's order.
QStringList CommonColumns(db::Connection& source, db::Connection& target, const QString& table);

// Copies the list row, its notes, partijen and purchases from main into the (empty) archive,
// keeping IDs and every column both databases hold. Runs in the archive's main transaction (not committed).
// afterRow is called after each note, partij and purchase copied with the rows copied so far and the rows to copy.
ListCopyCounts CopyListToArchive(db::Connection& main, db::Connection& archive, qint64 listId,
                                 const std::function<void(int rows, int total)>& afterRow = {});

// Copies the notes, partijen and purchases of archive list archiveListId into list newListId of main,
// with new IDs and the links set to the new rows, in a time that grows with the rows. Runs in main's main
// transaction (not committed). afterRow is called after each row copied with the rows copied so far and the
// rows to copy. An archive whose IDs repeat is refused before by RefuseRepeatedIds.
ListCopyCounts CopyArchiveToList(db::Connection& archive, qint64 archiveListId, db::Connection& main, qint64 newListId,
                                 const std::function<void(int rows, int total)>& afterRow = {});

// Throws schema::DatabaseFileError when a note, partij or purchase of archive list listId has an ID another has too:
// the program writes no such archive, and its rows would be copied twice. Reads the archive only.
void RefuseRepeatedIds(db::Connection& archive, qint64 listId);

// The tables of a list archive that are copied, by their fixed names.
const QStringList& ArchiveTables();

// What in an archive database could run when it is read: the kinds found ("views", "procedures",
// "functions", "external functions", "packages", "computed columns", "triggers", "blob filters"), and
// "table X" for a copied table that is missing or no plain table. Empty for a database of data only.
// Reads the system tables only; no user table is touched.
QStringList ArchiveCodeObjects(db::Connection& archive);

// Drops the triggers, procedures and other code of a new list database (the create script makes
// ID triggers and helper procedures), leaving tables, domains and generators; commits.
void StripArchiveCode(db::Connection& archive);

} // namespace kv::core
