#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

// Windows-1252, the encoding of the text the database holds. Characters that the code page
// cannot hold become '?'; the five unassigned bytes map to the C1 controls of the same value.
// *ok (when given) is cleared when a character had no byte.
QByteArray toCp1252(QStringView text, bool* ok = nullptr);
QString fromCp1252(QByteArrayView bytes);

// The text of a binary column (a BLOB without a character set): Windows-1252, as the data layer writes
// every text. Every reader of such a column reads through here.
QString fromBinaryColumnText(QByteArrayView bytes);

// The characters of text that Windows-1252 has no byte for, each once, in the order they first appear;
// a character beyond the basic plane (an emoji) is one entry.
QStringList charactersWithoutByte(QStringView text);

// Those characters as a message names them: each in quotes, one that cannot be seen as its code
// ("U+200B"), separated by commas.
QString listedCharacters(const QStringList& characters);

// What a memo or the log keeps of text read from outside that is stored with '?' for the characters the database
// lacks: place (the line it came from) and those characters. Empty when texts hold none.
QString replacedTextNote(const QString& place, const QStringList& texts);

// The text of bytes that are valid UTF-8 and hold at least one character beyond ASCII; none otherwise
// (ASCII reads the same in both encodings). Only for text that an earlier version wrote as UTF-8. None too
// when that reading holds characters Windows-1252 lacks: such bytes are Windows-1252 text that happens to be
// valid UTF-8 ("\u00c9\u2019" is C9 92, "\u0252" in UTF-8); *lacking (when given) then names those characters.
std::optional<QString> utf8TextOf(QByteArrayView bytes, QStringList* lacking = nullptr);

} // namespace kv
