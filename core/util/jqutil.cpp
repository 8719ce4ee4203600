/*
 * String helpers for inserting lists, counting carts, lettering items, zero padding, trimming and
 * checking e-mail lists. IsValidEmailList cuts the trimmed text at ';' or ',' and passes each
 * entry to isValidAddress, which splits it at its last '.' and first '@' and tests each part with
 * HasInvalidEmailChars.
 */
#include "core/util/jqutil.h"

namespace kv::util {

void InsertStrings(QStringList& dest, const QStringList& src, int index)
{
    if (index < 0)
        index = 0;
    for (const QString& line : src) {
        // index++ keeps src's order: {x, y} at 1 in {a, b} gives {a, x, y, b}.
        if (index < dest.size())
            dest.insert(index++, line);
        else
            dest.append(line);
    }
}

int CeilDiv(int a, int b)
{
    if (b == 0)
        return 0;
    // CeilDiv(7, 3) = 6 / 3 + 1 = 3; CeilDiv(6, 3) = 5 / 3 + 1 = 2.
    return (a - 1) / b + 1;
}

QChar SeqLetter(int n, int perGroup)
{
    // Item 5 in groups of 3: (5 - 1) % 3 = 1, so 'B'.
    const int offset = perGroup > 0 ? (n - 1) % perGroup : n - 1;
    const int code = qMin(int('A') + offset, int('Z'));
    return QChar(ushort(qMax(code, 0)));
}

QString ZeroPad(const QString& text, int len)
{
    if (len <= 0)
        return {};
    // "12345" to length 3 gives "345"; "7" to length 3 gives "007".
    if (text.size() > len)
        return text.right(len);
    if (text.size() < len)
        return QString(len - text.size(), QLatin1Char('0')) + text;
    return text;
}

bool HasInvalidEmailChars(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-'
            || u == '.' || u == '_';
        if (!ok)
            return true;
    }
    return false;
}

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

namespace {

bool isValidAddress(const QString& address)
{
    const qsizetype dot = address.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? address.mid(dot) : QString();
    const QString rest = dot >= 0 ? address.left(dot) : address;
    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    if (at < 0)
        return false;
    const QString local = rest.left(at);
    const QString domain = rest.mid(at + 1);
    return !HasInvalidEmailChars(local) && !HasInvalidEmailChars(domain) && !HasInvalidEmailChars(ext)
        && ext.size() >= 3;
}

} // namespace

bool IsValidEmailList(const QString& text)
{
    // Stricter in its characters than kv::mail::isPlainAddress, which every address passes again where it is
    // handed on.
    QString rest = TrimBlanks(text);
    rest.replace(QLatin1Char(','), QLatin1Char(';'));
    // A trailing ';' leaves an empty rest and ends the loop, but an empty entry between two
    // separators has no '@' and fails the list.
    while (!TrimBlanks(rest).isEmpty()) {
        const qsizetype semi = rest.indexOf(QLatin1Char(';'));
        const QString address = TrimBlanks(semi >= 0 ? rest.left(semi) : rest);
        rest = semi >= 0 ? rest.mid(semi + 1) : QString();
        if (!isValidAddress(address))
            return false;
    }
    return true;
}

} // namespace kv::util
