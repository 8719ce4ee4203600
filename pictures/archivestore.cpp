/*
 * Reads and deletes rows of table IMAGES on the shared connection. The counts and the expired list
 * are single queries, while pickedImages runs one prepared query again for each id. deleteImages
 * gives each id its own transaction and removes picture files only after that id's delete is
 * committed.
 */
#include "pictures/archivestore.h"

#include "pictures/picturenames.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace kv::pictures {

namespace {

// The outbox: auction pictures to send to at least one bank.
const char* const OutboxCondition =
    "((STATUSNLD = 1) OR (STATUSPLANTION = 1)) AND ((BEELDUSAGEINDEX = 0) OR (BEELDUSAGEINDEX IS NULL))";

// Keeps a null column apart from 0, which lets the picker's check tell an empty subject from
// subject 0.
std::optional<int> optionalInt(const kv::db::Value& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.asInt();
}

} // namespace

ArchiveStore::ArchiveStore(kv::db::Connection& connection, std::function<QString()> picturesFolder)
    : m_connection(connection)
    , m_picturesFolder(std::move(picturesFolder))
{
}

int ArchiveStore::outboxCount() const
{
    return m_connection.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE ") + QLatin1String(OutboxCondition))
        .toInt();
}

// Counts by fetching the whole expired id list, so it always agrees with expiredImageIds.
int ArchiveStore::expiredCount(const QDateTime& now, int marginDays) const
{
    return int(expiredImageIds(now, marginDays).size());
}

QStringList ArchiveStore::expiredImageIds(const QDateTime& now, int marginDays) const
{
    // Applies the same rule as IsExpired: ENDDATE strictly before now minus marginDays, for
    // auction pictures only.
    kv::db::Statement q(m_connection,
                        QStringLiteral("SELECT IMAGEID FROM IMAGES WHERE ENDDATE IS NOT NULL AND ENDDATE < :LIMIT "
                                       "AND ((BEELDUSAGEINDEX = 0) OR (BEELDUSAGEINDEX IS NULL)) ORDER BY IMAGEID"));
    q.bind(QStringLiteral("LIMIT"), now.addDays(-marginDays));
    q.execute();
    QStringList ids;
    while (q.next())
        ids << q.value(0).asString().trimmed();
    return ids;
}

std::vector<PickedImage> ArchiveStore::pickedImages(const QStringList& imageIds) const
{
    std::vector<PickedImage> result;
    kv::db::Statement q(m_connection, QStringLiteral("SELECT CATEGORYINDEX, SUBJECTINDEX, BEELDUSAGEINDEX FROM IMAGES "
                                                     "WHERE IMAGEID = :ID"));
    for (const QString& id : imageIds) {
        PickedImage p;
        p.imageId = id;
        // The one statement is bound again for each id and closed after reading so that it can run
        // again. Ids are kept as given, untrimmed, and found says whether the lookup returned a
        // row.
        q.bind(QStringLiteral("ID"), id);
        q.execute();
        p.found = q.next();
        if (p.found) {
            p.category = optionalInt(q.value(0));
            p.subject = optionalInt(q.value(1));
            p.usage = optionalInt(q.value(2));
        }
        q.close();
        result.push_back(p);
    }
    return result;
}

ArchiveStore::DeleteResult ArchiveStore::deleteImages(const QStringList& imageIds) const
{
    DeleteResult result;
    const PictureNames names(m_picturesFolder(), &m_connection);
    for (const QString& id : imageIds) {
        std::unique_ptr<kv::db::Transaction> tx = m_connection.newTransaction();
        QStringList files;
        // A row's file names are read in the same transaction as its delete, and the inner scope
        // ends the select before the delete and commit. An id with no row reads no names, so no
        // file is touched.
        try {
            {
                kv::db::Statement q(m_connection,
                                    QStringLiteral("SELECT IMAGEPATH, IMAGEPATHORIG FROM IMAGES WHERE IMAGEID = :ID"),
                                    tx.get());
                q.bind(QStringLiteral("ID"), id);
                q.execute();
                if (q.next())
                    files << q.value(0).asString() << q.value(1).asString();
            }
            m_connection.execute(QStringLiteral("DELETE FROM IMAGES WHERE IMAGEID = :ID"), {{QStringLiteral("ID"), id}},
                                 tx.get());
            tx->commit();
        } catch (const kv::db::DbError& e) {
            // A database error rolls back only this id's transaction and lists the id as refused.
            // Only the first error text is kept, and the loop goes on with the next id, so earlier
            // deletes stay committed.
            if (tx->isActive())
                tx->rollback();
            result.refused << id;
            if (result.error.isEmpty())
                result.error = kv::db::userMessage(e);
            continue;
        }
        result.deleted << id;
        // Both names, from IMAGEPATH and IMAGEPATHORIG, go to removeUnnamed, and only after the
        // commit succeeded.
        for (const QString& name : std::as_const(files))
            names.removeUnnamed(name);
    }
    return result;
}

} // namespace kv::pictures
