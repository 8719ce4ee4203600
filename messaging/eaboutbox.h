#pragma once

#include "messaging/eabsendloop.h"

#include <QList>

namespace kv::db {
class Connection;
}

namespace kv::messaging {

// The EAB outbox: notes whose STATUS position 2 or 7 is '1' (waiting) or '3' (failed), in list,
// sale-date and note-number order.
QList<qint64> OutboxNoteIds(kv::db::Connection& conn);

// Takes a note out of the outbox (the note itself stays): positions 2 and 7 are blanked where they
// hold '1' or '3'. A note locked by another workstation is named in an error box; false then.
bool TakeOutOfOutbox(kv::db::Connection& conn, qint64 id);

// Writes the loop's outcome to AVBRIEVEN on the connection's main transaction. A note locked by
// another workstation is named in an error box (when namesLockedNotes) before the error goes on.
class SqlOutboxStore : public OutboxStore
{
public:
    explicit SqlOutboxStore(kv::db::Connection& conn, bool namesLockedNotes = false)
        : m_conn(conn), m_namesLocked(namesLockedNotes)
    {
    }
    void writeStatus(qint64 id, const QString& status, const std::optional<QString>& eabBerichtId) override;
    void writeMailText(qint64 id, const QString& stored) override;

private:
    void write(qint64 id, const QString& status, const std::optional<QString>& eabBerichtId);

    kv::db::Connection& m_conn;
    bool m_namesLocked = false;
};

} // namespace kv::messaging
