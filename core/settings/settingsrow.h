#pragma once

#include <QHash>
#include <QStringList>
#include <QVariantMap>

namespace kv::db {
class Connection;
}

namespace kv::core::settingsrow {

// The columns of the single SETTINGS row that the delivery settings window edits.
const QStringList& deliveryColumns();
// Those the picture settings window edits: the picture-number prefix and the next picture number.
const QStringList& pictureColumns();

// Their values (by column name); empty when the table has no row. columns are taken from the lists above
// (all of one list, or some); a column of no list gives nothing.
QVariantMap read(kv::db::Connection& connection, const QStringList& columns = deliveryColumns());
// Characters that each of these columns holds when it is a text column (other columns are absent).
QHash<QString, int> textLengths(kv::db::Connection& connection);
// Writes the given columns of the list (others in values are ignored; columns as for read) and commits (retaining). Empty texts
// are stored as null. Makes the row when the table has none.
void write(kv::db::Connection& connection, const QVariantMap& values, const QStringList& columns = deliveryColumns());

} // namespace kv::core::settingsrow
