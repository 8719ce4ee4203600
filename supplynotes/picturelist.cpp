/*
 * Converts a partij's picture-ID text to a list and back, and edits that list by position.
 * ImageIdList splits on CRLF, CR or LF and drops blank lines, while ImageIdText rejoins with CRLF,
 * so a round trip evens out line breaks and removes blanks.
 */
#include "supplynotes/picturelist.h"

#include <QRegularExpression>

#include <algorithm>

namespace kv::supplynotes {

QStringList ImageIdList(const QString& beeldirns)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList ids;
    for (const QString& line : beeldirns.split(lineBreak)) {
        const QString id = line.trimmed();
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

QString ImageIdText(const QStringList& ids)
{
    return ids.join(QStringLiteral("\r\n"));
}

int ClampImagePosition(const QStringList& ids, int position)
{
    return std::clamp(position, 0, int(ids.size()));
}

void InsertImageIds(QStringList& list, int position, const QStringList& ids)
{
    int at = ClampImagePosition(list, position);
    // Advancing at keeps the inserted IDs in their given order.
    for (const QString& id : ids)
        list.insert(at++, id);
}

void ReplaceImageIds(QStringList& list, int position, int removeCount, const QStringList& ids)
{
    const int at = ClampImagePosition(list, position);
    // The count is limited to the entries from at to the end, so an overlong count removes only
    // what exists.
    const int n = std::clamp(removeCount, 0, int(list.size()) - at);
    list.remove(at, n);
    InsertImageIds(list, at, ids);
}

void RemoveImageIdAt(QStringList& list, int position)
{
    if (position >= 0 && position < list.size())
        list.removeAt(position);
}

} // namespace kv::supplynotes
