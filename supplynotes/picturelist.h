#pragma once

#include <QString>
#include <QStringList>

// The picture IDs of a partij (BEELDIRNS: one ID per line) and the positions in that list.
namespace kv::supplynotes {

// The IDs of a BEELDIRNS text: its lines trimmed, blank lines left out.
QStringList ImageIdList(const QString& beeldirns);
// The text written back to BEELDIRNS.
QString ImageIdText(const QStringList& ids);

// A position as the list uses it: below 0 counts as 0, beyond the end as the end.
int ClampImagePosition(const QStringList& ids, int position);
// Inserts ids at position (before the entry there); beyond the end they are appended.
void InsertImageIds(QStringList& list, int position, const QStringList& ids);
// Removes removeCount entries from position on (as far as they exist), then inserts ids there.
void ReplaceImageIds(QStringList& list, int position, int removeCount, const QStringList& ids);
// Removes the entry at position; nothing when there is none.
void RemoveImageIdAt(QStringList& list, int position);

} // namespace kv::supplynotes
