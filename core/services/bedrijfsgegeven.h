#pragma once

#include <QString>

namespace kv::db {
class Connection;
}

namespace kv::core {

// Company data of a supplier number: the AANVOERDERNRS column fieldName of (veilingNr, aanvoerdernr),
// or of the main company row (0, 0) when aanvoerdernr is 0 or the supplier's own value is blank.
// "BEDRPCPLAATS" gives postcode and place joined by a blank. An unknown field name gives empty text.
QString GetBedrijfsgegeven(kv::db::Connection& connection, int veilingNr, int aanvoerdernr, const QString& fieldName);

} // namespace kv::core
