#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Small helpers shared by every subsystem: string lists, cart and letter arithmetic,
// zero padding and e-mail address checks.
namespace kv::util {

// Inserts src's lines into dest at index, index+1, ...; appends them when index is past the end.
void InsertStrings(QStringList& dest, const QStringList& src, int index);

// Number of carts or pages for a items with b per unit: (a - 1) / b + 1, truncating toward zero.
// b == 0 gives 0 (nothing fits per unit; there is no meaningful count).
int CeilDiv(int a, int b);

// Letter of item n (counting from 1) within groups of perGroup: 'A' + ((n - 1) % perGroup), capped at 'Z'.
// perGroup <= 0 means one endless group.
QChar SeqLetter(int n, int perGroup);

// Last len characters when longer, left-padded with '0' when shorter.
QString ZeroPad(const QString& text, int len);

// True when text holds a character other than A-Z, a-z, 0-9, '-', '.' or '_'.
bool HasInvalidEmailChars(const QString& text);

// True when every address of a ';' or ',' separated list is acceptable; an empty list is valid.
bool IsValidEmailList(const QString& text);

// Trims characters up to and including the blank from both ends (control characters too).
QString TrimBlanks(const QString& text);

} // namespace kv::util
