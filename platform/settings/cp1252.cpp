/*
 * Converts between Windows-1252 bytes and QString one character at a time. Bytes 0x80 to 0x9F go
 * through the kHigh table, and every other byte uses its own value as its code point.
 */
#include "platform/settings/cp1252.h"

namespace kv::settings {

namespace {

// Code points of bytes 0x80..0x9F; the five bytes Windows leaves undefined keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString fromWindows1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Each byte gives exactly one QChar; 0xE9 gives U+00E9, and only 0x80..0x9F are looked up.
        out.append(QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b)));
    }
    return out;
}

QByteArray toWindows1252(const QString& text, bool* ok)
{
    QByteArray out;
    out.reserve(text.size());
    bool good = true;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        // Linear search of the 32 table entries. Entry i stands for byte 0x80 + i, so entry 3
        // gives byte 0x83.
        int found = -1;
        for (int i = 0; i < 32; ++i) {
            if (kHigh[i] == u) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            // Each unmatched UTF-16 unit gives one '?', so a character outside the BMP gives two.
            good = false;
            out.append('?');
        } else {
            out.append(static_cast<char>(0x80 + found));
        }
    }
    if (ok)
        *ok = good;
    return out;
}

} // namespace kv::settings
