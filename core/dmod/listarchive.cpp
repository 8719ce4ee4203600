/*
 * Copies one list (its AVBLISTMASTER row, its notes in AVBRIEVEN, their partijen in AVPARTIJEN and
 * their purchases in AANKOPEN) between the main database and a separate archive database, and
 * checks an archive before its rows are read. The export path keeps every ID and copies whole
 * tables through copyKeepingIds. The import path gives every row a new ID through TableCopier and
 * sets each link to the parent's new ID, passing each level's old-to-new ID map to the next level.
 * Both paths copy only the columns the two databases have in common and report progress through an
 * afterRow callback. The remaining functions inspect the archive's system tables for views,
 * procedures, triggers and similar code, and remove such code from a database the program has just
 * made.
 */
#include "core/dmod/listarchive.h"

#include "core/schema/schema.h"
#include "core/schema/upgrade.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/text/cp1252.h"

#include <QHash>
#include <QSet>

namespace kv::core {

namespace {

// Names the stored columns of table in their defined order; computed columns are excluded, so they
// are never selected from or inserted into.
QStringList storedColumns(db::Connection& connection, const QString& table)
{
    // Firebird pads system names to their CHAR length, hence TRIM: without it the names would not
    // match the unpadded names used elsewhere. The :T value must be the table name exactly as
    // stored, normally in upper case.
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

// Makes a delimited SQL identifier by doubling every embedded double quote. For example, A"B
// becomes "A""B", and NAAM becomes "NAAM".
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

// Builds named parameter placeholders C<first>...; for example, count 3 with first 0 gives ":C0,
// :C1, :C2". The insert statements then bind these by the same names.
QString paramList(int count, int first = 0)
{
    QStringList p;
    for (int i = 0; i < count; ++i)
        p << QStringLiteral(":C%1").arg(first + i);
    return p.join(QStringLiteral(", "));
}

// Copies the rows of table that the select's condition chooses, all common columns, IDs kept.
int copyKeepingIds(db::Connection& source, db::Connection& target, const QString& table, const QString& where,
                   qint64 listId, const std::function<void()>& afterRow)
{
    // Only columns both databases hold are copied, so an archive of an older or newer schema still
    // loads. The where condition may reference :L, which is bound to listId.
    const QStringList columns = CommonColumns(source, target, table);
    db::Statement select(
        source, QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY ID").arg(columnList(columns), table, where));
    select.bind(QStringLiteral("L"), listId);
    select.execute();
    // The placeholders follow the column order, so select column i is bound to :Ci below.
    db::Statement insert(target,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columnList(columns), paramList(int(columns.size()))));
    int rows = 0;
    while (select.next()) {
        // Values are copied as raw variants, with no text conversion, so IDs and links keep their
        // values in the target.
        for (int i = 0; i < columns.size(); ++i)
            insert.bind(QStringLiteral("C%1").arg(i), select.value(i).variant());
        insert.execute();
        ++rows;
        // afterRow is called once per inserted row, after that row's execute.
        if (afterRow)
            afterRow();
    }
    return rows;
}

} // namespace

// Builds a set of the target's column names and keeps the source's columns that appear in it, in
// the source's order. For example, source (ID, NR, OLD) and target (NR, ID, NEW) give (ID, NR). A
// table that is missing on either side gives an empty list.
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

// Each level's condition reaches its rows through the parent tables in main, not in the archive,
// so every level selects the same set of rows whatever has been inserted so far.
ListCopyCounts CopyListToArchive(db::Connection& main, db::Connection& archive, qint64 listId,
                                 const std::function<void(int rows, int total)>& afterRow)
{
    const QString notes = QStringLiteral("IDSCHED = :L");
    const QString partijen = QStringLiteral("IDAVB IN (SELECT ID FROM AVBRIEVEN WHERE IDSCHED = :L)");
    const QString purchases = QStringLiteral("IDPARTIJ IN (SELECT P.ID FROM AVPARTIJEN P JOIN AVBRIEVEN B ON B.ID = P.IDAVB "
                                             "WHERE B.IDSCHED = :L)");
    // The total is counted only when someone listens. With 3 notes, 5 partijen and 8 purchases,
    // total is 16, and afterRow receives (1,16) through (16,16).
    int total = 0;
    if (afterRow)
        for (const auto& [table, where] : {std::pair{QStringLiteral("AVBRIEVEN"), notes},
                                           std::pair{QStringLiteral("AVPARTIJEN"), partijen},
                                           std::pair{QStringLiteral("AANKOPEN"), purchases}})
            total += main.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where),
                                 {{QStringLiteral("L"), listId}})
                         .toInt();
    int done = 0;
    // Shared by the three levels so that done keeps counting across tables and is not restarted
    // per table.
    const auto step = [&] {
        ++done;
        if (afterRow)
            afterRow(done, total);
    };
    ListCopyCounts counts;
    // The list row itself is copied without a step, so it is left out of both done and total.
    copyKeepingIds(main, archive, QStringLiteral("AVBLISTMASTER"), QStringLiteral("ID = :L"), listId, {});
    counts.notes = copyKeepingIds(main, archive, QStringLiteral("AVBRIEVEN"), notes, listId, step);
    counts.partijen = copyKeepingIds(main, archive, QStringLiteral("AVPARTIJEN"), partijen, listId, step);
    counts.purchases = copyKeepingIds(main, archive, QStringLiteral("AANKOPEN"), purchases, listId, step);
    return counts;
}

namespace {

// Reports the first repeated ID of one level as a DatabaseFileError, whose message also tells the
// user that nothing was imported.
[[noreturn]] void refuseRepeated(const char* what, qint64 id)
{
    throw schema::DatabaseFileError(
        QStringLiteral("Het archief bevat %1 met ID %2 meer dan eens: zo'n archief maakt het programma niet. "
                       "Er is niets geimporteerd.")
            .arg(QLatin1String(what))
            .arg(id));
}

} // namespace

// The levels are checked parents first, and the first repetition found stops the check. This
// matters because TableCopier stores old-to-new IDs in a QHash with one entry per old ID; the
// counts taken from its size, and the parents each child finds, hold only while IDs are unique.
void RefuseRepeatedIds(db::Connection& archive, qint64 listId)
{
    static const struct
    {
        const char* what;
        const char* sql;
    } levels[] = {
        {"de aanvoerbrief", "SELECT FIRST 1 ID FROM AVBRIEVEN WHERE IDSCHED = :L GROUP BY ID HAVING COUNT(*) > 1"},
        {"de partij", "SELECT FIRST 1 P.ID FROM AVPARTIJEN P WHERE P.IDAVB IN (SELECT B.ID FROM AVBRIEVEN B "
                      "WHERE B.IDSCHED = :L) GROUP BY P.ID HAVING COUNT(*) > 1"},
        {"de aankoop", "SELECT FIRST 1 A.ID FROM AANKOPEN A WHERE A.IDPARTIJ IN (SELECT P.ID FROM AVPARTIJEN P "
                       "JOIN AVBRIEVEN B ON B.ID = P.IDAVB WHERE B.IDSCHED = :L) GROUP BY A.ID HAVING COUNT(*) > 1"},
    };
    // Each query returns at most one row (FIRST 1): an ID that occurs more than once among that
    // level's rows of the list.
    for (const auto& level : levels) {
        const QVariant id = archive.scalar(QString::fromLatin1(level.sql), {{QStringLiteral("L"), listId}});
        // A null answer means the query found no row, so that level has no repeated ID.
        if (!id.isNull())
            refuseRepeated(level.what, id.toLongLong());
    }
}

namespace {

// Copies the rows of a table that belong to the list, each under the new ID of its parent, in one pass over the
// source: a statement per table, not per parent, so that the copy grows with the rows alone.
class TableCopier
{
public:
    // rowsOfList: the condition on the table's rows (alias R) that chooses the list's rows (:L its ID).
    // Binary text columns of a source an earlier version wrote come in as this version writes them.
    TableCopier(db::Connection& source, db::Connection& target, const QString& table, const QString& link,
                const QString& rowsOfList)
        : m_columns(CommonColumns(source, target, table))
    {
        // ID is assigned by the target (RETURNING ID) and the link is bound separately as :P, so
        // neither may also appear among the copied columns.
        m_columns.removeAll(QStringLiteral("ID"));
        m_columns.removeAll(link);
        // Only when the source database is not marked as holding Windows-1252 texts are its binary
        // text columns converted. Only the columns present in m_columns are recorded, by their
        // index there.
        if (!schema::holdsWindows1252Texts(source))
            for (const QString& column : schema::binaryTextColumns(table))
                if (const qsizetype i = m_columns.indexOf(column); i >= 0)
                    m_earlierTexts << int(i);
        // Every column is qualified with the alias R, because rowsOfList may join other tables
        // with columns of the same name.
        QStringList selected;
        for (const QString& c : m_columns)
            selected << QStringLiteral("R.") + quoted(c);
        // The select lays out its columns as R.ID (value 0), the link (value 1) and then m_columns
        // (values 2 onward). When m_columns is empty the separating comma is left out, so the SQL
        // stays valid.
        m_select = std::make_unique<db::Statement>(source,
            QStringLiteral("SELECT R.ID, R.%1%2%3 FROM %4 R WHERE %5 ORDER BY R.ID")
                .arg(quoted(link), m_columns.isEmpty() ? QString() : QStringLiteral(", "), selected.join(QStringLiteral(", ")),
                    table, rowsOfList));
        // Uses the same condition as the select, so the count and the rows copied are taken over
        // the same set of rows.
        m_count = std::make_unique<db::Statement>(source,
            QStringLiteral("SELECT COUNT(*) FROM %1 R WHERE %2").arg(table, rowsOfList));
        // For example, with columns NR and NAAM this gives: INSERT INTO AVBRIEVEN ("IDSCHED",
        // "NR", "NAAM") VALUES (:P, :C0, :C1) RETURNING ID. With no columns it gives INSERT INTO
        // AVBRIEVEN ("IDSCHED") VALUES (:P) RETURNING ID.
        m_insert = std::make_unique<db::Statement>(target,
            QStringLiteral("INSERT INTO %1 (%2%3%4) VALUES (:P%5%6) RETURNING ID")
                .arg(table, quoted(link), m_columns.isEmpty() ? QString() : QStringLiteral(", "), columnList(m_columns),
                    m_columns.isEmpty() ? QString() : QStringLiteral(", "), paramList(int(m_columns.size()))));
    }

    // The statement is closed after its one row is read so that it can be executed again for
    // another call.
    int count(qint64 listId)
    {
        m_count->bind(QStringLiteral("L"), listId);
        m_count->execute();
        // If no row comes back, the answer is 0.
        const int n = m_count->next() ? m_count->value(0).asInt() : 0;
        m_count->close();
        return n;
    }

    // Copies the list's rows; parents: old parent ID -> new one (a row whose parent is not there is left out).
    // Returns old ID -> new ID of the rows copied. afterRow is called after each row.
    QHash<qint64, qint64> copy(qint64 listId, const QHash<qint64, qint64>& parents, const std::function<void()>& afterRow)
    {
        // The result holds one entry per row inserted; rows skipped for a missing parent get no
        // entry.
        QHash<qint64, qint64> ids;
        m_select->bind(QStringLiteral("L"), listId);
        m_select->execute();
        while (m_select->next()) {
            // The link value of this row (value 1) is looked up among the parents' old IDs. For
            // the notes level, parents maps the archive list ID to the new list ID.
            const auto parent = parents.constFind(m_select->value(1).asInt64());
            if (parent == parents.constEnd())
                continue;
            // The child is linked to its parent's new ID, never to the old one.
            m_insert->bind(QStringLiteral("P"), *parent);
            for (int i = 0; i < m_columns.size(); ++i) {
                const QVariant value = m_select->value(i + 2).variant();
                // For a recorded column, utf8TextOf decides the value; when it gives no text, the
                // raw value is bound unchanged.
                const std::optional<QString> text =
                    m_earlierTexts.contains(i) ? kv::utf8TextOf(value.toByteArray()) : std::nullopt;
                m_insert->bind(QStringLiteral("C%1").arg(i), text ? QVariant(*text) : value);
            }
            m_insert->execute();
            // Reads the ID returned by RETURNING before the insert is closed; closing first would
            // lose the new ID.
            ids.insert(m_select->value(0).asInt64(), m_insert->value(0).asInt64());
            // Closed so that the next execute starts afresh.
            m_insert->close();
            if (afterRow)
                afterRow();
        }
        // Closing the select leaves it ready for a later call to copy.
        m_select->close();
        return ids;
    }

private:
    QStringList m_columns;
    // Sorted ascending, since the indexes are pushed while m_columns is walked in order.
    QList<int> m_earlierTexts; // indexes into m_columns
    // Prepared once in the constructor and reused for every row, which is what makes the copy one
    // statement per table.
    std::unique_ptr<db::Statement> m_select;
    std::unique_ptr<db::Statement> m_count;
    std::unique_ptr<db::Statement> m_insert;
};

} // namespace

// All three copiers are built, and their SQL prepared, before any row is written, so a schema
// problem shows up before main is changed.
ListCopyCounts CopyArchiveToList(db::Connection& archive, qint64 archiveListId, db::Connection& main, qint64 newListId,
                                 const std::function<void(int rows, int total)>& afterRow)
{
    TableCopier notes(archive, main, QStringLiteral("AVBRIEVEN"), QStringLiteral("IDSCHED"),
                      QStringLiteral("R.IDSCHED = :L"));
    TableCopier partijen(archive, main, QStringLiteral("AVPARTIJEN"), QStringLiteral("IDAVB"),
                         QStringLiteral("R.IDAVB IN (SELECT B.ID FROM AVBRIEVEN B WHERE B.IDSCHED = :L)"));
    TableCopier purchases(archive, main, QStringLiteral("AANKOPEN"), QStringLiteral("IDPARTIJ"),
                          QStringLiteral("R.IDPARTIJ IN (SELECT P.ID FROM AVPARTIJEN P JOIN AVBRIEVEN B ON B.ID = P.IDAVB "
                                         "WHERE B.IDSCHED = :L)"));
    // Counted before copying, over the archive's own rows of the list. Rows later skipped for a
    // missing parent call no step, so the final done can stay below total.
    const int total = notes.count(archiveListId) + partijen.count(archiveListId) + purchases.count(archiveListId);
    int done = 0;
    const auto step = [&] {
        ++done;
        if (afterRow)
            afterRow(done, total);
    };
    ListCopyCounts counts;
    // The single parent mapping {archiveListId → newListId} makes every selected note link to the
    // new list.
    const QHash<qint64, qint64> noteIds = notes.copy(archiveListId, {{archiveListId, newListId}}, step);
    counts.notes = int(noteIds.size());
    // Each level's map of new IDs becomes the parent map of the next level, so the import runs
    // notes, then partijen, then purchases.
    const QHash<qint64, qint64> partijIds = partijen.copy(archiveListId, noteIds, step);
    counts.partijen = int(partijIds.size());
    // The purchases level's map is not needed further, so only its size is kept.
    counts.purchases = int(purchases.copy(archiveListId, partijIds, step).size());
    return counts;
}

// A function-local static, built on first use and shared by every caller.
const QStringList& ArchiveTables()
{
    static const QStringList tables {QStringLiteral("AVBLISTMASTER"), QStringLiteral("AVBRIEVEN"),
                                     QStringLiteral("AVPARTIJEN"), QStringLiteral("AANKOPEN")};
    return tables;
}

// Each check is a COUNT over a system table, and a kind is listed when its count is above 0. For
// triggers, those on the RDB$, MON$ and SEC$ system tables, and those belonging to CHECK or
// FOREIGN KEY constraints, are not counted.
QStringList ArchiveCodeObjects(db::Connection& archive)
{
    // A fresh database holds none of these, so no system row needs to be told apart, except for
    // triggers: the engine's own (on its own tables) and those of check constraints and foreign keys,
    // told apart by what they are and not by the system flag a file can set.
    static const struct
    {
        const char* kind;
        const char* sql;
    } checks[] = {
        {"views", "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NOT NULL"},
        {"procedures", "SELECT COUNT(*) FROM RDB$PROCEDURES"},
        {"functions", "SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$MODULE_NAME IS NULL"},
        {"external functions", "SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$MODULE_NAME IS NOT NULL"},
        {"packages", "SELECT COUNT(*) FROM RDB$PACKAGES"},
        {"computed columns", "SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$COMPUTED_BLR IS NOT NULL"},
        {"triggers", "SELECT COUNT(*) FROM RDB$TRIGGERS T WHERE (T.RDB$RELATION_NAME IS NULL "
                     "OR (T.RDB$RELATION_NAME NOT STARTING 'RDB$' AND T.RDB$RELATION_NAME NOT STARTING 'MON$' "
                     "AND T.RDB$RELATION_NAME NOT STARTING 'SEC$')) AND NOT EXISTS (SELECT 1 FROM RDB$CHECK_CONSTRAINTS CC "
                     "JOIN RDB$RELATION_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = CC.RDB$CONSTRAINT_NAME "
                     "WHERE CC.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME AND RC.RDB$CONSTRAINT_TYPE IN ('CHECK', 'FOREIGN KEY'))"},
        {"blob filters", "SELECT COUNT(*) FROM RDB$FILTERS"},
    };
    // Kinds are added in the order of the checks array, followed by any non-plain tables.
    QStringList found;
    for (const auto& check : checks)
        if (archive.scalar(QString::fromLatin1(check.sql)).toLongLong() > 0)
            found << QString::fromLatin1(check.kind);

    // The copied tables must be plain stored tables: no view, no external file, no temporary table.
    db::Statement relation(archive,
                           QStringLiteral("SELECT RDB$RELATION_TYPE, RDB$VIEW_BLR IS NULL, RDB$EXTERNAL_FILE "
                                          "FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T"));
    // The same statement is rebound, executed and closed for each table in ArchiveTables.
    for (const QString& table : ArchiveTables()) {
        relation.bind(QStringLiteral("T"), table);
        relation.execute();
        // A table counts as plain only when all of these hold: it is found, its RDB$RELATION_TYPE
        // is 0 (a persistent table), it has no view BLR, and its external file name is empty or
        // blank. A missing table fails at next() and is reported as "table X".
        const bool plain = relation.next() && !relation.value(0).isNull() && relation.value(0).asInt() == 0
            && relation.value(1).asBool() && relation.value(2).asString().trimmed().isEmpty();
        relation.close();
        if (!plain)
            found << QStringLiteral("table ") + table;
    }
    return found;
}

// The drop order puts triggers and views before the packages, procedures and functions they may
// use, since an object still in use by another cannot be dropped. Procedures and functions inside
// a package are skipped because dropping the package removes them.
void StripArchiveCode(db::Connection& archive)
{
    // Names read back from a database this program has just made itself.
    static const struct
    {
        const char* drop;
        const char* names;
    } kinds[] = {
        {"DROP TRIGGER", "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"},
        {"DROP VIEW", "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NOT NULL"},
        {"DROP PACKAGE", "SELECT TRIM(RDB$PACKAGE_NAME) FROM RDB$PACKAGES"},
        {"DROP PROCEDURE", "SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE RDB$PACKAGE_NAME IS NULL"},
        {"DROP FUNCTION", "SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS WHERE RDB$PACKAGE_NAME IS NULL"},
    };
    // Each kind's names are read completely, and the reading statement is closed in the inner
    // scope, before any DROP runs against the same catalog.
    for (const auto& kind : kinds) {
        QStringList names;
        {
            db::Statement st(archive, QString::fromLatin1(kind.names));
            st.execute();
            while (st.next())
                names << st.value(0).asString();
        }
        // The name is quoted because names read back from the catalog may need delimiting.
        for (const QString& name : names)
            archive.execute(QString::fromLatin1(kind.drop) + QLatin1Char(' ') + quoted(name));
        // Commits each kind's drops before the next kind's names are read.
        archive.commit();
    }
}

} // namespace kv::core
