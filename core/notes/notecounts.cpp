#include "core/notes/notecounts.h"

#include "core/notes/notestatus.h"
#include "platform/db/connection.h"

namespace kv::core {

NoteCounts CountNotes(db::Connection& connection)
{
    // The count of every note costs the engine a read of each; the outbox's notes are found by their index
    // (AVBRIEVEN_EABWAITING) without testing every note's status.
    NoteCounts counts;
    counts.total = CountAllNotes(connection);
    counts.inOutbox = CountOutboxNotes(connection);
    return counts;
}

int CountAllNotes(db::Connection& connection)
{
    return connection.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt();
}

int CountOutboxNotes(db::Connection& connection)
{
    return connection.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE %1").arg(EABOutboxCountSql())).toInt();
}

} // namespace kv::core
