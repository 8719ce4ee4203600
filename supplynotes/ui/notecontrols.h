#pragma once

#include "platform/ui/lookupcombo.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kv::db {
class Connection;
class Record;
}

namespace kv::supplynotes {

using kv::ui::LookupCombo;

// The countries (UDBCODE, LAND) in code order.
QList<QStringList> LoadCountries(kv::db::Connection& connection);
// The supplier numbers of an auction (AANVOERDERNR, BEDRNAAM, BEDRPLAATS) in number order.
QList<QStringList> LoadSuppliers(kv::db::Connection& connection, int veilingnr);
// The row predicate of the lookups that keep only active rows.
bool IsActiveRow(const kv::db::Record& record);

} // namespace kv::supplynotes
