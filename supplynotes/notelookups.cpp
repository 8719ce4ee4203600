/*
 * Reads the lists the note editor's choice boxes show and finds a chosen row in a loaded list.
 * Each loader runs one ordered query and returns every row as strings in the selected column
 * order. A closed connection gives an empty list without querying.
 */
#include "supplynotes/notelookups.h"

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"

namespace kv::supplynotes {

QList<QStringList> LoadCountries(kv::db::Connection& connection)
{
    QList<QStringList> rows;
    if (!connection.isOpen())
        return rows;
    kv::db::Statement st(connection, QStringLiteral("SELECT UDBCODE, LAND FROM UBDLANDCODES ORDER BY UDBCODE"));
    st.execute();
    while (st.next())
        rows << QStringList{st.value(0).asString(), st.value(1).asString()};
    st.close();
    return rows;
}

QList<QStringList> LoadSuppliers(kv::db::Connection& connection, int veilingnr)
{
    QList<QStringList> rows;
    if (!connection.isOpen())
        return rows;
    kv::db::Statement st(connection, QStringLiteral("SELECT AANVOERDERNR, BEDRNAAM, BEDRPLAATS FROM AANVOERDERNRS "
                                                    "WHERE JQVEILINGNR = :V ORDER BY AANVOERDERNR"));
    // Only the suppliers of the given auction are returned.
    st.bind(QStringLiteral("V"), veilingnr);
    st.execute();
    while (st.next())
        rows << QStringList{st.value(0).asString(), st.value(1).asString(), st.value(2).asString()};
    st.close();
    return rows;
}

bool IsActiveRow(const kv::db::Record& record)
{
    return record.value(QStringLiteral("ACTIVE")).asBool();
}

QList<QStringList> ChosenRow(const kv::db::Dataset& list, const QString& keyField, const QString& key,
                             const QStringList& fields)
{
    // Both the key and each stored key are trimmed before comparing, so padded column values still
    // match; a blank key returns no row.
    const QString wanted = key.trimmed();
    if (wanted.isEmpty() || !list.isActive() || list.fieldIndex(keyField) < 0)
        return {};
    const int keyIndex = list.fieldIndex(keyField);
    const std::optional<kv::db::Record> found = list.findAmongAll(
        [&](const kv::db::Record& r) { return r.value(keyIndex).asString().trimmed() == wanted; });
    if (!found)
        return {};
    QStringList row;
    for (const QString& f : fields) {
        const int i = list.fieldIndex(f);
        // A requested field the list lacks gives an empty string in its place, so the returned row
        // always has one entry per requested field.
        row << (i < 0 ? QString() : found->value(i).asString());
    }
    return {row};
}

} // namespace kv::supplynotes
