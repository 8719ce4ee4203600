#pragma once

#include "platform/db/dberror.h"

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
// Refuses texts among values that the row cannot hold: throws kv::db::UnstorableTextError naming each by the caption
// the window shows it under (captions by column; a column without one by its name). For a window that stores other
// things before the row and must store none of them then.
void refuseUnstorableText(const QVariantMap& values, const QHash<QString, QString>& captions);
// The texts among values by those captions, for a window that checks them with others in one refusal.
QList<kv::db::TypedText> typedTexts(const QVariantMap& values, const QHash<QString, QString>& captions);
// Writes the given columns of the list (others in values are ignored; columns as for read) in a transaction of its own
// and commits it, so that no edit open in the main transaction is stored with it. Empty texts
// are stored as null. Makes the row when the table has none. A text the row cannot hold is refused first
// (refuseUnstorableText): nothing is written then.
void write(kv::db::Connection& connection, const QVariantMap& values, const QHash<QString, QString>& captions,
           const QStringList& columns = deliveryColumns());

} // namespace kv::core::settingsrow
