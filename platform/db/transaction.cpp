/*
 * Starts, ends and forgets Firebird transactions on behalf of a Transaction. Private keeps the
 * engine handle tra; handle() and start() create it on first use as read committed, record version
 * and no wait, reading or writing as readOnly says. Commit and rollback go through finish, which
 * clears tra after an ending call, keeps it after a retaining one, and drops it when the
 * connection is lost or a rollback fails. The destructor rolls back whatever is still open and
 * takes its Private out of the connection's transaction list.
 */
#include "platform/db/fbinternal.h"

#include <algorithm>

namespace kv::db {

using namespace Firebird;

// Callers get a live handle or the exception from start(), never a null pointer.
Firebird::ITransaction* Transaction::Private::handle()
{
    if (!tra)
        start();
    return tra;
}

void Transaction::Private::start()
{
    // Already started: nothing to do, so repeated calls are harmless.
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
        // Engine errors leave as the connection's DbError, not as FbException.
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
        // A destructor must not throw, so the status is read here with a non-throwing wrapper
        // instead of the throwing fb::Status.
        Firebird::CheckStatusWrapper st(fb::master()->getStatus());
        d->tra->rollback(&st);
        // A failed rollback still releases the handle; tra is cleared either way.
        if (st.getState() & IStatus::STATE_ERRORS)
            d->tra->release();
        st.dispose();
        d->tra = nullptr;
    }
    if (d->conn) {
        auto& list = d->conn->transactions;
        // Erase-remove of this Private, so the connection no longer lists a destroyed transaction.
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

namespace {

// Ends the transaction (ends) or keeps it open after op. A transaction whose connection is lost is
// forgotten; one that cannot roll back (forgetOnAnyError) is gone with its connection too.
template <typename P, typename Op>
void finish(P& d, Op op, bool ends, bool forgetOnAnyError)
{
    // A transaction never started, or already ended, is left as it is.
    if (!d.tra)
        return;
    if (d.conn)
        d.conn->checkThread();
    // A retaining end keeps the transaction's cursors open: the datasets go on reading them when needed.
    if (ends && d.isMain && d.owner)
        d.owner->announceMainEnding();
    fb::Status st;
    try {
        op(d.tra, st);
        // Only an ending call clears tra; a retaining one keeps the same handle open.
        if (ends)
            d.tra = nullptr;
    } catch (const FbException& e) {
        DbError error = d.conn->error(e);
        // Only rollback passes true, so a failed rollback always drops the handle; a failed commit
        // keeps it unless the connection was lost.
        if (forgetOnAnyError || error.isConnectionLost())
            d.drop();
        throw error;
    }
}

} // namespace

void Transaction::commit()
{
    finish(*d, [](ITransaction* t, fb::Status& st) { t->commit(&st); }, true, false);
}

void Transaction::commitRetaining()
{
    finish(*d, [](ITransaction* t, fb::Status& st) { t->commitRetaining(&st); }, false, false);
}

void Transaction::rollback()
{
    finish(*d, [](ITransaction* t, fb::Status& st) { t->rollback(&st); }, true, true);
}

void Transaction::rollbackRetaining()
{
    finish(*d, [](ITransaction* t, fb::Status& st) { t->rollbackRetaining(&st); }, false, false);
}

Connection& Transaction::connection() const
{
    return *d->owner;
}

} // namespace kv::db
