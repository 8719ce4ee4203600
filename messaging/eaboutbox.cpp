#include "messaging/eaboutbox.h"

#include "core/notes/notestatus.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"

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

void SqlOutboxStore::writeStatus(qint64 id, const QString& status, const std::optional<QString>& eabBerichtId)
{
    try {
        write(id, status, eabBerichtId);
    } catch (const kv::db::DbError& e) {
        if (m_namesLocked && e.isLockConflict())
            showLocked(m_conn, id, e);
        throw;
    }
}

void SqlOutboxStore::writeMailText(qint64 id, const QString& stored)
{
    m_conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET EMAILMEMO = :M WHERE ID = :ID"),
                   {{QStringLiteral("M"), stored}, {QStringLiteral("ID"), id}});
}

void SqlOutboxStore::write(qint64 id, const QString& status, const std::optional<QString>& eabBerichtId)
{
    if (eabBerichtId) {
        m_conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S, EABBERICHTID = :R WHERE ID = :ID"),
                       {{QStringLiteral("S"), status}, {QStringLiteral("R"), *eabBerichtId}, {QStringLiteral("ID"), id}});
    } else {
        m_conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S WHERE ID = :ID"),
                       {{QStringLiteral("S"), status}, {QStringLiteral("ID"), id}});
    }
}

} // namespace kv::messaging
