#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kv::db {
class Connection;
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

} // namespace kv::supplynotes
