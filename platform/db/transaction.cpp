#include "platform/db/fbinternal.h"

#include <algorithm>

namespace kv::db {

using namespace Firebird;

Firebird::ITransaction* Transaction::Private::handle()
{
    if (!tra)
        start();
    return tra;
}

void Transaction::Private::start()
{
    if (tra)
        return;
    if (!conn)
        fb::fail(QStringLiteral("Geen verbinding met de database."));
    conn->ensureOpen();
    fb::Status st;
    try {
        fb::Xpb tpb(st, IXpbBuilder::TPB);
        tpb->insertTag(&st, isc_tpb_read_committed);
        tpb->insertTag(&st, isc_tpb_rec_version);
        tpb->insertTag(&st, isc_tpb_nowait);
        tpb->insertTag(&st, readOnly ? isc_tpb_read : isc_tpb_write);
        tra = conn->att->startTransaction(&st, tpb.length(), tpb.buffer());
    } catch (const FbException& e) {
        throw conn->error(e);
    }
}

void Transaction::Private::drop()
{
    if (tra) {
        tra->release();
        tra = nullptr;
    }
}

Transaction::Transaction(std::unique_ptr<Private> p)
    : d(std::move(p))
{
}

Transaction::~Transaction()
{
    if (d->tra) {
        Firebird::CheckStatusWrapper st(fb::master()->getStatus());
        d->tra->rollback(&st);
        if (st.getState() & IStatus::STATE_ERRORS)
            d->tra->release();
        st.dispose();
        d->tra = nullptr;
    }
    if (d->conn) {
        auto& list = d->conn->transactions;
        list.erase(std::remove(list.begin(), list.end(), d.get()), list.end());
    }
}

void Transaction::start()
{
    d->start();
}

bool Transaction::isActive() const
{
    return d->tra != nullptr;
}

void Transaction::commit()
{
    if (!d->tra)
        return;
    if (d->conn)
        d->conn->checkThread();
    fb::Status st;
    try {
        d->tra->commit(&st);
        d->tra = nullptr;
    } catch (const FbException& e) {
        DbError error = d->conn->error(e);
        if (error.isConnectionLost())
            d->drop();
        throw error;
    }
}

void Transaction::commitRetaining()
{
    if (!d->tra)
        return;
    if (d->conn)
        d->conn->checkThread();
    fb::Status st;
    try {
        d->tra->commitRetaining(&st);
    } catch (const FbException& e) {
        DbError error = d->conn->error(e);
        if (error.isConnectionLost())
            d->drop();
        throw error;
    }
}

void Transaction::rollback()
{
    if (!d->tra)
        return;
    if (d->conn)
        d->conn->checkThread();
    fb::Status st;
    try {
        d->tra->rollback(&st);
        d->tra = nullptr;
    } catch (const FbException& e) {
        // A transaction that cannot roll back is gone with its connection: forget it.
        d->drop();
        throw d->conn->error(e);
    }
}

void Transaction::rollbackRetaining()
{
    if (!d->tra)
        return;
    if (d->conn)
        d->conn->checkThread();
    fb::Status st;
    try {
        d->tra->rollbackRetaining(&st);
    } catch (const FbException& e) {
        DbError error = d->conn->error(e);
        if (error.isConnectionLost())
            d->drop();
        throw error;
    }
}

Connection& Transaction::connection() const
{
    return *d->owner;
}

} // namespace kv::db
