#pragma once

#include "messaging/eabsendloop.h"

#include <QList>

#include <map>
#include <memory>

namespace kv::db {
class Connection;
class Transaction;
}

namespace kv::messaging {

// The EAB outbox: notes whose STATUS position 2 or 7 is '1' (waiting) or '3' (failed), in list,
// sale-date and note-number order.
QList<qint64> OutboxNoteIds(kv::db::Connection& conn);

// Takes a note out of the outbox (the note itself stays): positions 2 and 7 are blanked where they
// hold '1' or '3'. A note locked by another workstation is named in an error box; false then.
bool TakeOutOfOutbox(kv::db::Connection& conn, qint64 id);

// Writes the loop's outcome to AVBRIEVEN. With claims, each note is claimed in a transaction of its own (its row
// locked, so that no other workstation mails it meanwhile) and its status is committed as soon as it is written;
// otherwise it is written in the connection's main transaction.
class SqlOutboxStore : public OutboxStore
{
public:
    explicit SqlOutboxStore(kv::db::Connection& conn, bool claims = false);
    ~SqlOutboxStore() override;
    OutboxClaim claim(qint64 id, QString& status, QString& holder) override;
    void writeStatus(qint64 id, const QString& status, const std::optional<QString>& eabBerichtId) override;
    void writeMailText(qint64 id, const QString& stored) override;
    void release(qint64 id) override;
    // With claims, taken from the database's sequence of references, so that no two workstations send one.
    QString controlReference(const QDateTime& now, QString& last) override;
    QString numberRefusal(qint64 id) override;

private:
    kv::db::Transaction* claimOf(qint64 id) const;

    kv::db::Connection& m_conn;
    bool m_claims = false;
    std::map<qint64, std::unique_ptr<kv::db::Transaction>> m_claimed;
};

} // namespace kv::messaging
