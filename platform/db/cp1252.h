#pragma once

#include <QByteArray>
#include <QString>

namespace kv::db {

// Windows-1252, the encoding of the text the database holds. Characters that the code page
// cannot hold become '?'; the five unassigned bytes map to the C1 controls of the same value.
QByteArray toCp1252(QStringView text);
QString fromCp1252(QByteArrayView bytes);

} // namespace kv::db
