#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kv::db {
class Connection;
class DbError;
}

namespace kv::core {

// What the user reads when a note cannot be written because another workstation, or another window of this
// one, holds it: the note by its number and, when known, who holds it (as every lock conflict is told).
QString NoteInUseText(const QString& avbnr, const QStringList& holders = {});
QString NoteInUseText(const QString& avbnr, const db::DbError& lockConflict);

// A note another workstation deleted after this one read it.
QString NoteGoneText(const QString& avbnr);

// The connection's row names (db::Connection::setRowNames): a note, a partij or a purchase by what the user knows
// it as, so that a lock conflict on one names it; empty for the rows of other tables.
QString NoteRowName(db::Connection& connection, const QString& table, const QVariantMap& key);

} // namespace kv::core
