#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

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
ListCopyCounts CopyListToArchive(db::Connection& main, db::Connection& archive, qint64 listId);

// Copies the notes, partijen and purchases of archive list archiveListId into list newListId of main,
// with new IDs and the links set to the new rows. Runs in main's main transaction (not committed).
ListCopyCounts CopyArchiveToList(db::Connection& archive, qint64 archiveListId, db::Connection& main, qint64 newListId);

} // namespace kv::core
