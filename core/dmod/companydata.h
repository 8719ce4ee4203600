#pragma once

#include <QString>

namespace kv::db {
class Connection;
}

namespace kv::core {

// Company data of a supplier number (TAflOptForm.GetBedrijfsgegeven): the column fieldName of the
// AANVOERDERNRS row (veilingNr, aanvoerdernr), the main company's row (0, 0) when aanvoerdernr is 0,
// and the main company's value when the supplier number's own is blank. "BEDRPCPLAATS" gives postcode
// and place. A name that is not a company column gives an empty text.
QString GetBedrijfsgegeven(kv::db::Connection& connection, int veilingNr, int aanvoerdernr, const QString& fieldName);

} // namespace kv::core
