/*
 * Turns lock conflicts and deletions of notes into messages the user reads, and names locked rows
 * of notes, partijen and purchases. Both NoteInUseText forms build the note's phrase from its
 * trimmed number and leave the wording with holders to db::inUseText. NoteRowName picks one of
 * three fixed queries by table and reads the name in a transaction of its own.
 */
#include "core/notes/noteinuse.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/transaction.h"

namespace kv::core {

QString NoteInUseText(const QString& avbnr, const QStringList& holders)
{
    // A blank or all-space number gives the general phrase; otherwise the trimmed number is named,
    // so " 812 " reads "Aanvoerbrief 812".
    const QString note = avbnr.trimmed().isEmpty() ? QStringLiteral("De aanvoerbrief")
                                                   : QStringLiteral("Aanvoerbrief %1").arg(avbnr.trimmed());
    return db::inUseText(note, holders);
}

QString NoteInUseText(const QString& avbnr, const db::DbError& lockConflict)
{
    return NoteInUseText(avbnr, lockConflict.lockHolders());
}

QString NoteGoneText(const QString& avbnr)
{
    const QString note = avbnr.trimmed().isEmpty() ? QStringLiteral("Deze aanvoerbrief")
                                                   : QStringLiteral("Aanvoerbrief %1").arg(avbnr.trimmed());
    return note + QStringLiteral(" bestaat niet meer: hij is op een andere werkplek verwijderd.");
}

QString NoteRowName(db::Connection& connection, const QString& table, const QVariantMap& key)
{
    const QVariant id = key.value(QStringLiteral("ID"));
    // A key without an ID gives an invalid QVariant, which counts as null, so such a row goes
    // unnamed.
    if (id.isNull())
        return {};
    // The query comes from this fixed list; the key is a bound value.
    QString sql;
    if (table == u"AVBRIEVEN")
        sql = QStringLiteral("SELECT 'Aanvoerbrief ' || TRIM(ABVOLGNR) FROM AVBRIEVEN WHERE ID = :ID");
    else if (table == u"AVPARTIJEN")
        sql = QStringLiteral("SELECT 'Partij ' || P.PARTIJNR || ' van aanvoerbrief ' || TRIM(A.ABVOLGNR) FROM AVPARTIJEN P "
                             "JOIN AVBRIEVEN A ON (A.ID = P.IDAVB) WHERE P.ID = :ID");
    else if (table == u"AANKOPEN")
        sql = QStringLiteral("SELECT 'Een aankoop van partij ' || P.PARTIJNR || ' van aanvoerbrief ' || TRIM(A.ABVOLGNR) "
                             "FROM AANKOPEN K JOIN AVPARTIJEN P ON (P.ID = K.IDPARTIJ) JOIN AVBRIEVEN A ON (A.ID = P.IDAVB) "
                             "WHERE K.ID = :ID");
    else
        return {};
    // Read beside whatever the failed write left in the main transaction.
    const std::unique_ptr<db::Transaction> tx = connection.newTransaction(true);
    const QString name = connection.scalar(sql, {{QStringLiteral("ID"), id}}, tx.get()).toString();
    // Committed before returning, so the transaction ends once the name is read.
    tx->commit();
    return name;
}

} // namespace kv::core
