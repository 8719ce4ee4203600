#include "core/dmod/listarchive.h"

#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QSet>

namespace kv::core {

namespace {

QStringList storedColumns(db::Connection& connection, const QString& table)
{
    db::Statement st(connection,
        QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                       "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                       "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL "
                       "ORDER BY RF.RDB$FIELD_POSITION"));
    st.bind(QStringLiteral("T"), table);
    st.execute();
    QStringList columns;
    while (st.next())
        columns << st.value(0).asString();
    return columns;
}

QString quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString columnList(const QStringList& columns)
{
    QStringList q;
    for (const QString& c : columns)
        q << quoted(c);
    return q.join(QStringLiteral(", "));
}

QString paramList(int count, int first = 0)
{
    QStringList p;
    for (int i = 0; i < count; ++i)
        p << QStringLiteral(":C%1").arg(first + i);
    return p.join(QStringLiteral(", "));
}

// Copies the rows of table that the select's condition chooses, all common columns, IDs kept.
int copyKeepingIds(
    db::Connection& source, db::Connection& target, const QString& table, const QString& where, qint64 listId)
{
    const QStringList columns = CommonColumns(source, target, table);
    db::Statement select(
        source, QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY ID").arg(columnList(columns), table, where));
    select.bind(QStringLiteral("L"), listId);
    select.execute();
    db::Statement insert(target,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columnList(columns), paramList(int(columns.size()))));
    int rows = 0;
    while (select.next()) {
        for (int i = 0; i < columns.size(); ++i)
            insert.bind(QStringLiteral("C%1").arg(i), select.value(i).variant());
        insert.execute();
        ++rows;
    }
    return rows;
}

} // namespace

QStringList CommonColumns(db::Connection& source, db::Connection& target, const QString& table)
{
    const QStringList targetColumns = storedColumns(target, table);
    const QSet<QString> inTarget(targetColumns.begin(), targetColumns.end());
    QStringList common;
    for (const QString& c : storedColumns(source, table))
        if (inTarget.contains(c))
            common << c;
    return common;
}

ListCopyCounts CopyListToArchive(db::Connection& main, db::Connection& archive, qint64 listId)
{
    ListCopyCounts counts;
    copyKeepingIds(main, archive, QStringLiteral("AVBLISTMASTER"), QStringLiteral("ID = :L"), listId);
    counts.notes = copyKeepingIds(main, archive, QStringLiteral("AVBRIEVEN"), QStringLiteral("IDSCHED = :L"), listId);
    counts.partijen = copyKeepingIds(main, archive, QStringLiteral("AVPARTIJEN"),
        QStringLiteral("IDAVB IN (SELECT ID FROM AVBRIEVEN WHERE IDSCHED = :L)"), listId);
    counts.purchases = copyKeepingIds(main, archive, QStringLiteral("AANKOPEN"),
        QStringLiteral("IDPARTIJ IN (SELECT P.ID FROM AVPARTIJEN P JOIN AVBRIEVEN B ON B.ID = P.IDAVB "
                       "WHERE B.IDSCHED = :L)"),
        listId);
    return counts;
}

namespace {

// Copies the children of one parent into target under newParent; returns old ID -> new ID.
class ChildCopier
{
public:
    ChildCopier(db::Connection& source, db::Connection& target, const QString& table, const QString& link)
        : m_columns(CommonColumns(source, target, table))
    {
        m_columns.removeAll(QStringLiteral("ID"));
        m_columns.removeAll(link);
        m_select = std::make_unique<db::Statement>(source,
            QStringLiteral("SELECT ID%1%2 FROM %3 WHERE %4 = :P ORDER BY ID")
                .arg(m_columns.isEmpty() ? QString() : QStringLiteral(", "), columnList(m_columns), table,
                    quoted(link)));
        m_insert = std::make_unique<db::Statement>(target,
            QStringLiteral("INSERT INTO %1 (%2%3%4) VALUES (:P%5%6) RETURNING ID")
                .arg(table, quoted(link), m_columns.isEmpty() ? QString() : QStringLiteral(", "), columnList(m_columns),
                    m_columns.isEmpty() ? QString() : QStringLiteral(", "), paramList(int(m_columns.size()))));
    }

    // Pairs (old ID, new ID) of the copied rows.
    QList<QPair<qint64, qint64>> copy(qint64 oldParent, qint64 newParent)
    {
        QList<QPair<qint64, qint64>> ids;
        m_select->close();
        m_select->bind(QStringLiteral("P"), oldParent);
        m_select->execute();
        QList<QVariantList> rows;
        while (m_select->next())
            rows << m_select->row();
        m_select->close();
        for (const QVariantList& row : rows) {
            m_insert->bind(QStringLiteral("P"), newParent);
            for (int i = 0; i < m_columns.size(); ++i)
                m_insert->bind(QStringLiteral("C%1").arg(i), row.at(i + 1));
            m_insert->execute();
            ids.append({row.at(0).toLongLong(), m_insert->value(0).asInt64()});
            m_insert->close();
        }
        return ids;
    }

private:
    QStringList m_columns;
    std::unique_ptr<db::Statement> m_select;
    std::unique_ptr<db::Statement> m_insert;
};

} // namespace

ListCopyCounts CopyArchiveToList(db::Connection& archive, qint64 archiveListId, db::Connection& main, qint64 newListId)
{
    ListCopyCounts counts;
    ChildCopier notes(archive, main, QStringLiteral("AVBRIEVEN"), QStringLiteral("IDSCHED"));
    ChildCopier partijen(archive, main, QStringLiteral("AVPARTIJEN"), QStringLiteral("IDAVB"));
    ChildCopier purchases(archive, main, QStringLiteral("AANKOPEN"), QStringLiteral("IDPARTIJ"));
    for (const auto& note : notes.copy(archiveListId, newListId)) {
        ++counts.notes;
        for (const auto& partij : partijen.copy(note.first, note.second)) {
            ++counts.partijen;
            counts.purchases += int(purchases.copy(partij.first, partij.second).size());
        }
    }
    return counts;
}

} // namespace kv::core
