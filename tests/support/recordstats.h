#pragma once

// What an attachment read, by the engine's own count.

#include "platform/db/connection.h"
#include "platform/db/transaction.h"

#include <memory>

namespace kv::test {

// The records conn's attachment read from tables so far (in table order and by index), in a fresh transaction
// so that the count is the engine's current one.
inline qint64 recordsRead(db::Connection& conn)
{
    const std::unique_ptr<db::Transaction> tx = conn.newTransaction();
    return conn.scalar(QStringLiteral("SELECT R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS FROM MON$ATTACHMENTS A "
                                      "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                                      "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
                       {}, tx.get())
        .toLongLong();
}

} // namespace kv::test
