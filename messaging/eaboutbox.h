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

// Writes the loop's outcome to AVBRIEVEN on the connection's main transaction.
class SqlOutboxStore : public OutboxStore
{
public:
    explicit SqlOutboxStore(kv::db::Connection& conn) : m_conn(conn) {}
    void writeStatus(qint64 id, const QString& status, const std::optional<QString>& eabBerichtId) override;

private:
    kv::db::Connection& m_conn;
};

} // namespace kv::messaging
