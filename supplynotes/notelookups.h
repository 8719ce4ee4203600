#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kv::db {
class Connection;
class Dataset;
class Record;
}

// The rows of the note editor's lookup lists.
namespace kv::supplynotes {

// The countries (UDBCODE, LAND) in code order; none without an open connection.
QList<QStringList> LoadCountries(kv::db::Connection& connection);
// The supplier numbers of an auction (AANVOERDERNR, BEDRNAAM, BEDRPLAATS) in number order.
QList<QStringList> LoadSuppliers(kv::db::Connection& connection, int veilingnr);
// The row predicate of the lookups that keep only active rows.
bool IsActiveRow(const kv::db::Record& record);
// The row of a lookup list whose keyField holds key, as the texts of fields, whether the list's filter (say
// "active only") hides it or not: a drop-down shows the chosen value by name with it. Empty without such a row.
QList<QStringList> ChosenRow(const kv::db::Dataset& list, const QString& keyField, const QString& key,
                             const QStringList& fields);

} // namespace kv::supplynotes
