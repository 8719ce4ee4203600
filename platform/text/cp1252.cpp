/*
 * Converts text between QString and Windows-1252 bytes, one byte for each UTF-16 unit: bytes 0x80
 * to 0x9F go through the kHigh table, and every other byte is the code point of the same value.
 * encodeOne is the one reverse lookup that toCp1252, charactersWithoutByte and utf8TextOf share,
 * so a character counts as lacking a byte in exactly the cases where toCp1252 writes it as '?'.
 * charactersWithoutByte, listedCharacters and replacedTextNote turn those characters into a Dutch
 * note for the user.
 */
#include "platform/text/cp1252.h"

#include <QStringDecoder>

#include <algorithm>

namespace kv {

namespace {

// Code points of the bytes 0x80 to 0x9F; the unassigned ones keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// 0 when the character has no byte.
int encodeOne(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

QByteArray toCp1252(QStringView text, bool* ok)
{
    if (ok)
        *ok = true;
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character beyond the basic plane and has no byte: it becomes a
        // single '?' and its low half is skipped, so an emoji costs one byte, not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append('?');
            if (ok)
                *ok = false;
            ++i;
            continue;
        }
        // A lone surrogate is not a pair: it falls through to encodeOne, finds no byte and also
        // becomes '?'.
        const int b = encodeOne(c.unicode());
        if (b < 0 && ok)
            *ok = false;
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

QString fromBinaryColumnText(QByteArrayView bytes)
{
    return fromCp1252(bytes);
}

QStringList charactersWithoutByte(QStringView text)
{
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        QString one;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            one = text.mid(i, 2).toString();
            ++i;
        } else if (encodeOne(c.unicode()) < 0) {
            one = QString(c);
        }
        if (!one.isEmpty() && !found.contains(one))
            found << one;
    }
    return found;
}

QString listedCharacters(const QStringList& characters)
{
    QStringList shown;
    for (const QString& c : characters) {
        // A two-unit entry is a surrogate pair and is joined into its code point first. A code
        // that is not printable, is a blank or is a combining mark is shown as U+ with at least
        // four upper-case hex digits, so a tab shows as U+0009.
        const char32_t code = c.size() == 2 ? QChar::surrogateToUcs4(c.at(0), c.at(1)) : c.at(0).unicode();
        if (QChar::isPrint(code) && !QChar::isSpace(code) && QChar::category(code) != QChar::Mark_NonSpacing)
            shown << u'"' + c + u'"';
        else
            shown << QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
    }
    return shown.join(QStringLiteral(", "));
}

QString replacedTextNote(const QString& place, const QStringList& texts)
{
    QStringList lost;
    for (const QString& text : texts)
        for (const QString& c : charactersWithoutByte(text))
            if (!lost.contains(c))
                lost << c;
    if (lost.isEmpty())
        return {};
    return (lost.size() == 1 ? QStringLiteral("%1: het teken %2 is opgeslagen als \"?\".")
                             : QStringLiteral("%1: de tekens %2 zijn opgeslagen als \"?\"."))
        .arg(place, listedCharacters(lost));
}

std::optional<QString> utf8TextOf(QByteArrayView bytes, QStringList* lacking)
{
    // Empty input also counts as ASCII and gives none.
    if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    if (const QStringList without = charactersWithoutByte(text); !without.isEmpty()) {
        if (lacking)
            *lacking = without;
        return std::nullopt;
    }
    return text;
}

QString fromCp1252(QByteArrayView bytes)
{
    // Every byte maps to one UTF-16 unit, so the string is sized once and filled in place.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *p++ = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

} // namespace kv
