#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// Windows-1252, the encoding of the text the database holds. Characters that the code page
// cannot hold become '?'; the five unassigned bytes map to the C1 controls of the same value.
// *ok (when given) is cleared when a character had no byte.
QByteArray toCp1252(QStringView text, bool* ok = nullptr);
QString fromCp1252(QByteArrayView bytes);

// The text of a binary column (a BLOB without a character set). The data layer writes text into it as it
// writes every text, in Windows-1252; bytes that make valid UTF-8 (written so by other programs) are read
// as UTF-8.
QString fromBinaryColumnText(QByteArrayView bytes);

} // namespace kv
