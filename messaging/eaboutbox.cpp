#include "messaging/eaboutbox.h"

#include "core/notes/issuednumbers.h"
#include "core/notes/notestatus.h"
#include "core/schema/upgrade.h"
#include "messaging/edifactwriter.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/dialogs.h"

#include <QScopeGuard>

namespace kv::messaging {

QList<qint64> OutboxNoteIds(kv::db::Connection& conn)
{
    kv::db::Dataset outbox(conn);
    outbox.setSql(QStringLiteral("SELECT A.ID FROM AVBRIEVEN A WHERE %1 ORDER BY A.IDSCHED, A.SELLDATE, A.ABVOLGNR, A.ID")
                      .arg(kv::core::EABOutboxSql(u"A")));
    outbox.setReadOnly(true);
    outbox.open();
    QList<qint64> ids;
    for (outbox.first(); !outbox.eof(); outbox.next())
        ids << outbox.value(QStringLiteral("ID")).toLongLong();
    return ids;
}

namespace {

void showLocked(kv::db::Connection& conn, qint64 id, const kv::db::DbError& e)
{
    const QString avbnr =
        conn.scalar(QStringLiteral("SELECT ABVOLGNR FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString();
    const QString user =
        e.lockHolders().isEmpty() ? QStringLiteral("onbekend") : e.lockHolders().join(QStringLiteral(", "));
    kv::ui::Dialogs::current().error(
        QStringLiteral("Aanvoerbriefnr. %1\r\nis gelocked en wordt bewerkt door gebruiker: %2").arg(avbnr, user));
}

} // namespace

bool TakeOutOfOutbox(kv::db::Connection& conn, qint64 id)
{
    const kv::db::Params key{{QStringLiteral("ID"), id}};
    try {
        const QString status = conn.scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), key).toString();
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S WHERE ID = :ID"),
                     {{QStringLiteral("S"), TakeOutStatus(status)}, {QStringLiteral("ID"), id}});
    } catch (const kv::db::DbError& e) {
        if (!e.isLockConflict())
            throw;
        showLocked(conn, id, e);
        return false;
    }
    return true;
}

SqlOutboxStore::SqlOutboxStore(kv::db::Connection& conn, bool claims) : m_conn(conn), m_claims(claims) {}

SqlOutboxStore::~SqlOutboxStore() = default; // a claim left is rolled back with its transaction

kv::db::Transaction* SqlOutboxStore::claimOf(qint64 id) const
{
    const auto it = m_claimed.find(id);
    return it == m_claimed.end() ? nullptr : it->second.get();
}

OutboxClaim SqlOutboxStore::claim(qint64 id, QString& status, QString& holder)
{
    if (!m_claims)
        return OutboxClaim::Claimed;
    release(id);
    std::unique_ptr<kv::db::Transaction> tx = m_conn.newTransaction();
    QVariant stored;
    try {
        // The row as it now stands, locked: another workstation's claim (or an open edit) refuses it at once.
        stored = m_conn.scalar(QStringLiteral("SELECT COALESCE(STATUS, '') FROM AVBRIEVEN WHERE ID = :ID WITH LOCK"),
                               {{QStringLiteral("ID"), id}}, tx.get());
    } catch (const kv::db::DbError& e) {
        if (!e.isLockConflict())
            throw;
        holder = e.lockHolders().join(QStringLiteral(", "));
        return OutboxClaim::InUse;
    }
    if (stored.isNull())
        return OutboxClaim::Gone;
    status = stored.toString();
    m_claimed[id] = std::move(tx);
    return OutboxClaim::Claimed;
}

void SqlOutboxStore::release(qint64 id)
{
    const auto it = m_claimed.find(id);
    if (it == m_claimed.end())
        return;
    std::unique_ptr<kv::db::Transaction> tx = std::move(it->second);
    m_claimed.erase(it);
    tx->rollback();
}

void SqlOutboxStore::writeStatus(qint64 id, const QString& status, const std::optional<QString>& eabBerichtId)
{
    const auto remember = qScopeGuard([this, id] {
        // A note that went keeps the numbers its document took (a copy of a deleted note takes them over); in the
        // run's transaction, which the run commits when it ends.
        try {
            kv::core::RememberIssuedNumbers(m_conn, {id});
        } catch (const kv::db::DbError&) {
            // Recorded when the note is stored next, or its list deleted.
        }
    });
    kv::db::Transaction* tx = claimOf(id);
    if (eabBerichtId) {
        m_conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S, EABBERICHTID = :R WHERE ID = :ID"),
                       {{QStringLiteral("S"), status}, {QStringLiteral("R"), *eabBerichtId}, {QStringLiteral("ID"), id}}, tx);
    } else {
        m_conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S WHERE ID = :ID"),
                       {{QStringLiteral("S"), status}, {QStringLiteral("ID"), id}}, tx);
    }
    if (!tx)
        return;
    // Kept at once: a run that ends here (a crash) sends this note no second time.
    tx->commit();
    m_claimed.erase(id);
}

QString SqlOutboxStore::controlReference(const QDateTime& now, QString& last)
{
    if (!m_claims)
        return OutboxStore::controlReference(now, last);
    const QString generator = core::schema::ControlReferencesGenerator;
    const auto take = [&](qint64 step) {
        return m_conn.scalar(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generator).arg(step)).toLongLong();
    };
    // Each step of the sequence is taken once, whoever takes it: a reference is ours when the step that took it
    // ended on it; otherwise another workstation went past it meanwhile, and the next try starts after that.
    qint64 taken = take(0);
    for (;;) {
        if (taken > 0 && (last.isEmpty() || QString::number(taken) > last))
            last = QString::number(taken);
        const QString reference = NextControlReference(now, last);
        const qint64 wanted = reference.toLongLong();
        const qint64 got = take(wanted - taken);
        if (got == wanted)
            return reference;
        taken = got;
    }
}

QString SqlOutboxStore::numberRefusal(qint64 id)
{
    kv::db::Statement st(m_conn, QStringLiteral("SELECT JQVEILINGNR, ABVOLGNR, ABVOLGNRS_VOLGWAGENS FROM AVBRIEVEN WHERE ID = :ID"));
    st.bind(QStringLiteral("ID"), id);
    st.execute();
    if (!st.next())
        return {};
    const int veilingnr = st.value(0).asInt();
    const QString number = st.value(1).asString();
    const QString follow = st.value(2).asString();
    st.close();
    return kv::core::NoteNumberRefusal(m_conn, id, veilingnr, number, follow, kv::core::NumberUse::Leave);
}

void SqlOutboxStore::writeMailText(qint64 id, const QString& stored)
{
    m_conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET EMAILMEMO = :M WHERE ID = :ID"),
                   {{QStringLiteral("M"), stored}, {QStringLiteral("ID"), id}}, claimOf(id));
}

} // namespace kv::messaging
