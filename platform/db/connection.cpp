/*
 * Manages a Firebird attachment behind `Connection`. Opening can run directly or on a worker
 * thread watched through a progress box, with cancelling and a time limit. The class also provides
 * closing, the main and extra transactions, statements, scripts and cancelling. `Private` records
 * the transactions and statements made on it so that close and the destructor can roll back or
 * invalidate them. Every open attachment sits in a process-wide set under a mutex, so cancels
 * never race a detach. While a connection is lent to a thread, `checkThread` rejects use from any
 * other thread. Engine errors pass through `error`, which signals a lost connection or adds
 * captions and lock holders.
 */
#include "platform/db/connection.h"

#include "platform/text/cp1252.h"
#include "platform/db/fbinternal.h"
#include "platform/db/sqlscript.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

#include "platform/progress.h"
#include "platform/termination.h"

#include <QFile>
#include <QRegularExpression>

#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace kv::db {

using namespace Firebird;

namespace {

// The open attachments of the process, so that a termination signal can stop their statements.
// Held while cancelling, so an attachment is not detached under the cancel.
struct OpenAttachments
{
    std::mutex mutex;
    std::set<Connection::Private*> set;
};

OpenAttachments& openAttachments()
{
    // A function-local static is built on first use, independent of the order of static
    // initialisation.
    static OpenAttachments open; // also for connections made during static initialisation
    return open;
}

void cancelAttachment(IAttachment* att, int option)
{
    CheckStatusWrapper st(fb::master()->getStatus());
    att->cancelOperation(&st, option); // "nothing to cancel" is no failure here
    st.dispose();
}

} // namespace

void Connection::Private::checkThread() const
{
    // The default thread id means the connection is not lent, so any thread may use it. Once it is
    // lent, even the lending thread is refused.
    const std::thread::id owner = lentTo.load();
    if (owner != std::thread::id() && owner != std::this_thread::get_id())
        fb::fail(QStringLiteral("De database is bezig met een andere bewerking."));
}

void Connection::Private::ensureOpen() const
{
    if (!att)
        fb::fail(QStringLiteral("Geen verbinding met de database."));
    checkThread();
}

QByteArray Connection::Private::encode(const QString& text) const
{
    // The choice between UTF-8 and cp1252 is fixed by the charset given to adopt.
    return utf8 ? text.toUtf8() : toCp1252(text);
}

QString Connection::Private::decode(QByteArrayView bytes) const
{
    return utf8 ? QString::fromUtf8(bytes) : fromCp1252(bytes);
}

// A lost connection is signalled and not annotated. Any other error gets captions and, for lock
// conflicts, the holders.
DbError Connection::Private::error(const FbException& e)
{
    DbError err = fb::toError(e, embedded);
    if (err.isConnectionLost())
        emit q->connectionLost();
    else
        q->annotate(err);
    return err;
}

// The raw pointer stays in transactions so that close and the destructor can reach every
// transaction made here.
std::unique_ptr<Transaction> Connection::Private::makeTransaction(bool readOnly, bool isMain)
{
    auto p = std::make_unique<Transaction::Private>();
    p->conn = this;
    p->owner = q;
    p->readOnly = readOnly;
    p->isMain = isMain;
    transactions.push_back(p.get());
    return std::unique_ptr<Transaction>(new Transaction(std::move(p)));
}

namespace {

QString describeAttachment(const Statement& s)
{
    const QString user = s.value(0).asString().trimmed();
    const QString host = s.value(1).asString().trimmed();
    QString process = s.value(2).asString().trimmed();
    // Only the part after the last slash is kept. Without a slash, lastIndexOf gives -1 and the
    // whole text remains.
    process = process.mid(process.lastIndexOf(u'/') + 1);
    // Host is preferred, then process name, then the bare user.
    if (!host.isEmpty())
        return QStringLiteral("%1 (%2)").arg(user, host);
    if (!process.isEmpty())
        return QStringLiteral("%1 (%2)").arg(user, process);
    return user;
}

} // namespace

// Users of the other attachments; those holding the given transaction when it can be found.
QStringList Connection::Private::attachmentUsers(qint64 transactionId)
{
    ensureOpen();
    auto tx = makeTransaction(true, false);
    QStringList users;
    // The holders of the given transaction are tried first. If none are found, or the id is 0, all
    // other user attachments are listed in attachment order.
    if (transactionId > 0) {
        Statement s(*q,
                    QStringLiteral("SELECT A.MON$USER, A.MON$REMOTE_HOST, A.MON$REMOTE_PROCESS FROM MON$TRANSACTIONS T "
                                   "JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = T.MON$ATTACHMENT_ID "
                                   "WHERE T.MON$TRANSACTION_ID = :ID AND A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
                    tx.get());
        s.bind(QStringLiteral("ID"), transactionId);
        s.execute();
        while (s.next())
            users << describeAttachment(s);
    }
    if (users.isEmpty()) {
        Statement s(*q,
                    QStringLiteral("SELECT MON$USER, MON$REMOTE_HOST, MON$REMOTE_PROCESS FROM MON$ATTACHMENTS "
                                   "WHERE MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                   "ORDER BY MON$ATTACHMENT_ID"),
                    tx.get());
        s.execute();
        while (s.next())
            users << describeAttachment(s);
    }
    // The monitoring reads use their own read-only transaction, so the main transaction is left
    // alone.
    tx->commit();
    return users;
}

Connection::Connection(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    // The main transaction exists from construction onward, before any attachment.
    d->main = d->makeTransaction(false, true);
}

Connection::~Connection()
{
    close();
    // Close has already rolled back, so the main transaction can be destroyed. Surviving
    // Transaction objects are then cut off and statements invalidated so none reaches the freed
    // Private.
    d->main.reset();
    for (auto* t : d->transactions)
        t->conn = nullptr;
    for (auto* s : d->statements)
        invalidateStatement(s, true);
}

namespace {

IAttachment* attach(const ConnectParams& params)
{
    // Embedded versus server is decided by the form of the database path alone.
    const bool embedded = !fb::isServerPath(params.database);
    fb::Status st;
    try {
        fb::Xpb dpb(st, IXpbBuilder::DPB);
        fb::fillConnectParams(st, dpb, params, embedded);
        return fb::provider()->attachDatabase(&st, QFile::encodeName(params.database).constData(), dpb.length(),
                                              dpb.buffer());
    } catch (const FbException& e) {
        throw fb::toError(e, embedded);
    }
}

void detachQuietly(IAttachment* att)
{
    CheckStatusWrapper st(fb::master()->getStatus());
    att->detach(&st);
    // If detach fails, release still drops the interface.
    if (st.getState() & IStatus::STATE_ERRORS)
        att->release();
    st.dispose();
}

// Ends the attachments of this process to the database that are still running (an attach busy in its
// ON CONNECT triggers), through an attachment of its own without database triggers. False when that
// attachment is not allowed (only the owner and SYSDBA may skip the triggers) or fails.
bool endRunningAttach(const ConnectParams& params)
{
    ConnectParams own = params;
    // Skipping database triggers lets this attachment avoid waiting in the same ON CONNECT
    // triggers.
    own.noDatabaseTriggers = true;
    IAttachment* att = nullptr;
    try {
        att = attach(own);
    } catch (const DbError&) {
        return false;
    }
    fb::Status st;
    bool ended = false;
    try {
        ITransaction* tra = att->startTransaction(&st, 0, nullptr);
        // The same process (pid, host and program as this attachment; for the embedded engine, which names
        // none of them, the same engine process), busy right now: never another program's attachment.
        static const char* const sql =
            "DELETE FROM MON$ATTACHMENTS A WHERE A.MON$SYSTEM_FLAG = 0 AND A.MON$STATE = 1 "
            "AND A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND EXISTS (SELECT 1 FROM MON$ATTACHMENTS M "
            "WHERE M.MON$ATTACHMENT_ID = CURRENT_CONNECTION "
            "AND M.MON$REMOTE_PID IS NOT DISTINCT FROM A.MON$REMOTE_PID "
            "AND M.MON$REMOTE_HOST IS NOT DISTINCT FROM A.MON$REMOTE_HOST "
            "AND M.MON$REMOTE_PROCESS IS NOT DISTINCT FROM A.MON$REMOTE_PROCESS "
            "AND (M.MON$REMOTE_PID IS NOT NULL OR M.MON$SERVER_PID = A.MON$SERVER_PID))";
        att->execute(&st, tra, 0, sql, 3, nullptr, nullptr, nullptr, nullptr);
        tra->commit(&st);
        ended = true;
    } catch (const FbException&) {
        // Not allowed or not possible: the attach is left to end by itself.
    }
    // The helper attachment is detached whether or not the delete worked.
    detachQuietly(att);
    return ended;
}

} // namespace

void Connection::open(const ConnectParams& params)
{
    if (isOpen())
        close();
    adopt(attach(params), params);
}

void Connection::adopt(Firebird::IAttachment* att, const ConnectParams& params)
{
    d->params = params;
    d->embedded = !fb::isServerPath(params.database);
    const QString cs = params.charset.toUpper();
    // The charset is uppercased first, so "utf8" and "unicode_fss" also select UTF-8.
    d->utf8 = cs == QStringLiteral("UTF8") || cs == QStringLiteral("UNICODE_FSS");
    {
        OpenAttachments& open = openAttachments();
        // The attachment and its registration change under one lock, so cancelAll never sees one
        // without the other.
        std::lock_guard lock(open.mutex);
        d->att = att;
        open.set.insert(d.get());
    }
    fb::claimTerminationSignals();
    emit connected();
}

void Connection::open(const ConnectParams& params, kv::Progress* progress, std::chrono::milliseconds limit)
{
    if (!progress) {
        open(params);
        return;
    }
    if (isOpen())
        close();
    // Shared with the worker, which may outlive this call when its attach cannot be ended.
    struct Attempt
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;
        IAttachment* att = nullptr;
        std::exception_ptr error;
    };
    // Attempt is shared with the worker so it stays alive after this call returns, even if the
    // worker is abandoned.
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, params] {
        IAttachment* att = nullptr;
        std::exception_ptr error;
        try {
            att = attach(params);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(attempt->mutex);
        // Nobody will adopt an attachment that arrives after the caller gave up, so the worker
        // detaches it itself.
        if (attempt->abandoned && att) {
            detachQuietly(att);
            att = nullptr;
        }
        attempt->att = att;
        attempt->error = error;
        attempt->done = true;
        attempt->finished.notify_all();
    }).detach();

    using Clock = std::chrono::steady_clock;
    // The progress box is polled and the cancel checked about every 40 ms.
    const auto slice = std::chrono::milliseconds(40);
    // After a cancel: how long the attach may take to see that it was ended.
    const auto grace = std::chrono::seconds(5);
    const Clock::time_point started = Clock::now();
    bool cancelled = false;
    bool timedOut = false;
    Clock::time_point cancelledAt;
    for (;;) {
        {
            std::unique_lock lock(attempt->mutex);
            // Returns true as soon as the worker has finished, either with an attachment or with
            // an error.
            if (attempt->finished.wait_for(lock, slice, [&] { return attempt->done; }))
                break;
            // Five seconds after a cancel, the caller stops waiting. The flag is set under the
            // lock, so the worker either sees it or has already stored its result.
            if (cancelled && Clock::now() - cancelledAt >= grace) {
                attempt->abandoned = true;
                break;
            }
        }
        // After a cancel the box is not polled again; the loop only waits for the worker or the
        // grace period.
        if (cancelled)
            continue;
        progress->poll();
        // A limit of zero or less means no limit. With 3000 ms, a check at about 3040 ms cancels
        // the attach.
        timedOut = limit.count() > 0 && Clock::now() - started >= limit;
        if (progress->cancelled() || kv::terminationRequested() || timedOut) {
            cancelled = true;
            cancelledAt = Clock::now();
            // Away from the attach's thread, and never waited on: it attaches too.
            std::thread([params] { endRunningAttach(params); }).detach();
        }
    }
    std::lock_guard lock(attempt->mutex);
    // A cancelled open fails even if the attach then succeeded; that attachment is detached.
    if (cancelled || attempt->abandoned) {
        if (attempt->att)
            detachQuietly(std::exchange(attempt->att, nullptr));
        // The time-limit case carries both codes that isTimeLimitError looks for.
        if (timedOut)
            throw DbError(QStringLiteral("Het openen van de database duurde te lang en is afgebroken."),
                          {isc_cancelled, isc_net_event_connect_timeout});
        throw DbError(QStringLiteral("Het openen van de database is afgebroken."), {isc_cancelled});
    }
    if (attempt->error)
        std::rethrow_exception(attempt->error);
    adopt(std::exchange(attempt->att, nullptr), params);
}

// Announces the end of the main transaction first, then invalidates statements and rolls back
// every transaction that still has a handle. Only then does it unregister and detach, under the
// lock, so no cancel reaches an attachment being detached.
void Connection::close()
{
    if (!d->att)
        return;
    announceMainEnding();
    for (auto* s : d->statements)
        invalidateStatement(s);
    for (auto* t : d->transactions) {
        if (!t->tra)
            continue;
        CheckStatusWrapper st(fb::master()->getStatus());
        t->tra->rollback(&st);
        if (st.getState() & IStatus::STATE_ERRORS)
            t->tra->release();
        st.dispose();
        t->tra = nullptr;
    }
    IAttachment* att = nullptr;
    {
        OpenAttachments& open = openAttachments();
        std::lock_guard lock(open.mutex);
        open.set.erase(d.get());
        att = std::exchange(d->att, nullptr);
    }
    CheckStatusWrapper st(fb::master()->getStatus());
    att->detach(&st);
    if (st.getState() & IStatus::STATE_ERRORS)
        att->release();
    st.dispose();
    emit disconnected();
}

bool Connection::isOpen() const
{
    return d->att != nullptr;
}

bool Connection::isEmbedded() const
{
    // While closed, the answer is judged from the path of the last parameters.
    return isOpen() ? d->embedded : !fb::isServerPath(d->params.database);
}

const ConnectParams& Connection::params() const
{
    return d->params;
}

void Connection::createDatabase(const ConnectParams& params, const CreateOptions& options)
{
    static const QRegularExpression charsetName(QStringLiteral("^[A-Za-z0-9_]+$"));
    // Only letters, digits and underscores are accepted; an empty charset leaves the database
    // charset unset.
    if (!options.charset.isEmpty() && !charsetName.match(options.charset).hasMatch())
        fb::fail(QStringLiteral("Ongeldige tekenset: %1").arg(options.charset));
    const bool embedded = !fb::isServerPath(params.database);
    fb::Status st;
    try {
        fb::Xpb dpb(st, IXpbBuilder::DPB);
        fb::fillConnectParams(st, dpb, params, embedded);
        dpb->insertInt(&st, isc_dpb_page_size, options.pageSize);
        dpb->insertInt(&st, isc_dpb_sql_dialect, options.dialect);
        // Forced writes enter the parameter block only when they are switched off.
        if (!options.forcedWrites)
            dpb->insertInt(&st, isc_dpb_force_write, 0);
        if (!options.charset.isEmpty())
            dpb->insertString(&st, isc_dpb_set_db_charset, options.charset.toLatin1().constData());
        IAttachment* att = fb::provider()->createDatabase(&st, QFile::encodeName(params.database).constData(),
                                                           dpb.length(), dpb.buffer());
        // The new database is detached at once; the caller opens it separately.
        att->detach(&st);
    } catch (const FbException& e) {
        throw fb::toError(e, embedded);
    }
}

Transaction& Connection::mainTransaction()
{
    return *d->main;
}

void Connection::commit()
{
    d->main->commit();
}

void Connection::commitRetaining()
{
    d->main->commitRetaining();
}

void Connection::rollback()
{
    d->main->rollback();
}

void Connection::rollbackRetaining()
{
    d->main->rollbackRetaining();
}

bool Connection::inTransaction() const
{
    return d->main->isActive();
}

std::unique_ptr<Transaction> Connection::newTransaction(bool readOnly)
{
    d->ensureOpen();
    return d->makeTransaction(readOnly, false);
}

int Connection::execute(const QString& sql, const Params& params, Transaction* tx)
{
    Statement s(*this, sql, tx);
    s.bind(params);
    s.execute();
    return s.rowsAffected();
}

QVariant Connection::scalar(const QString& sql, const Params& params, Transaction* tx)
{
    Statement s(*this, sql, tx);
    s.bind(params);
    s.execute();
    // A RETURNING row is current at once; a query's first row comes with next().
    if (s.columnCount() == 0 || (s.row().isEmpty() && !s.next()))
        return {};
    return s.value(0).variant();
}

void Connection::executeScript(const QString& script)
{
    d->ensureOpen();
    // Matches a whole statement of COMMIT or ROLLBACK, optionally followed by WORK, in any case;
    // for example, "rollback work" rolls back the main transaction.
    static const QRegularExpression endWork(QStringLiteral("^(COMMIT|ROLLBACK)(\\s+WORK)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QString& sql : splitSqlScript(script)) {
        const auto m = endWork.match(sql);
        if (m.hasMatch()) {
            if (m.captured(1).compare(QStringLiteral("COMMIT"), Qt::CaseInsensitive) == 0)
                commit();
            else
                rollback();
            continue;
        }
        // The handle is fetched for each statement, after any COMMIT or ROLLBACK before it has
        // acted on the main transaction.
        ITransaction* tra = d->main->d_func()->handle();
        fb::Status st;
        try {
            ITransaction* result = d->att->execute(&st, tra, 0, d->encode(sql).constData(), 3, nullptr, nullptr,
                                                   nullptr, nullptr);
            // A transaction that execute returns, other than the one passed in, is released.
            if (result && result != tra)
                result->release();
        } catch (const FbException& e) {
            throw d->error(e);
        }
    }
}

QStringList Connection::otherUsers()
{
    return d->attachmentUsers(0);
}

bool Connection::noOtherUsers()
{
    d->ensureOpen();
    auto tx = d->makeTransaction(true, false);
    // Counts only user attachments (system flag 0) other than this one.
    const QVariant count = scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                                                 "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
                                  {}, tx.get());
    tx->commit();
    return count.toLongLong() == 0;
}

QString Connection::engineVersion()
{
    d->ensureOpen();
    auto tx = d->makeTransaction(true, false);
    const QString v = scalar(QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE"),
                             {}, tx.get())
                          .toString();
    tx->commit();
    return v;
}

QString Connection::clientVersion()
{
    const unsigned v = fb::util()->getClientVersion();
    // The major number is in the high byte and the minor in the low byte: 0x0305 gives "3.5".
    return QStringLiteral("%1.%2").arg(v >> 8).arg(v & 0xFF);
}

void Connection::cancelOperation()
{
    // The lock keeps close from detaching the attachment during the cancel.
    std::lock_guard lock(openAttachments().mutex);
    if (d->att)
        cancelAttachment(d->att, fb_cancel_raise);
}

void Connection::clearCancel()
{
    std::lock_guard lock(openAttachments().mutex);
    if (!d->att)
        return;
    // Disabling drops a pending cancel; enabling again makes the next one count.
    cancelAttachment(d->att, fb_cancel_disable);
    cancelAttachment(d->att, fb_cancel_enable);
}

void Connection::cancelAll()
{
    OpenAttachments& open = openAttachments();
    std::lock_guard lock(open.mutex);
    // Every registered attachment is cancelled under one lock, so none is detached midway.
    for (Private* p : open.set)
        if (p->att)
            cancelAttachment(p->att, fb_cancel_raise);
}

void Connection::lendTo(std::thread::id thread)
{
    // An empty id ends the loan.
    d->lentTo = thread;
}

bool Connection::isLentElsewhere() const
{
    const std::thread::id owner = d->lentTo.load();
    // False when the connection is not lent and also on the borrowing thread itself.
    return owner != std::thread::id() && owner != std::this_thread::get_id();
}

void Connection::setLenderCall(std::function<void(const std::function<void()>&)> call)
{
    d->lenderCall = std::move(call);
}

void Connection::announceMainEnding()
{
    const std::thread::id borrower = d->lentTo.load();
    // On the borrowing thread with a lender call set, the signal is emitted on the lending thread
    // through that call. Otherwise it is emitted on the current thread.
    if (d->lenderCall && borrower != std::thread::id() && borrower == std::this_thread::get_id())
        d->lenderCall([this] { emit mainTransactionEnding(); });
    else
        emit mainTransactionEnding();
}

void Connection::setColumnCaptions(ColumnCaptions captions)
{
    d->columnCaptions = std::move(captions);
}

void Connection::setRowNames(RowNames names)
{
    d->rowNames = std::move(names);
}

QString Connection::rowName(const QString& table, const QVariantMap& key)
{
    // No name without a callback or while closed.
    if (!d->rowNames || !d->att)
        return {};
    try {
        return d->rowNames(*this, table, key);
    } catch (const DbError&) {
        // The name is a courtesy; the conflict itself is what the caller must see.
        return {};
    }
}

void Connection::annotate(DbError& error)
{
    // A caption is looked up only when the error names a column, has no caption yet and a callback
    // is set.
    if (!error.column().isEmpty() && error.fieldCaption().isEmpty() && d->columnCaptions)
        error.setFieldCaption(d->columnCaptions(error.table(), error.column()));
    if (!error.isLockConflict() || !d->att)
        return;
    try {
        // The holders are looked up through the conflicting transaction's id; id 0 lists every
        // other user attachment.
        error.setLockHolders(d->attachmentUsers(error.concurrentTransaction()));
    } catch (const DbError&) {
        // The holders are a courtesy; the conflict itself is what the caller must see.
    }
}

} // namespace kv::db
