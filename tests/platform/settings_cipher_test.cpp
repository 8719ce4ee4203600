/*
 * Tests the string cipher and the Windows-1252 conversion it relies on. Known plain and hex pairs
 * under the default key must match in both directions. Random Windows-1252 text of every length up
 * to the limit must round-trip, with hex exactly twice as long as the text. Text that is too long
 * or cannot be encoded must be refused, and malformed hex must read back as empty.
 */
#include "platform/text/cp1252.h"
#include "platform/settings/stringcipher.h"
#include "platform/settings/yqregistry.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kv::settings;

namespace {

// Every vector below holds only for this default key, as the last test shows by getting other
// cipher text from another key.
const QString kKey = QString::fromLatin1(kDefaultCipherKey);

// One known pair: plain text and its upper-case hex cipher text, two hex digits for each plain
// character.
struct Vector
{
    const char* plain;
    const char* hex;
};

// Cross-checked against three independent Blowfish implementations.
const Vector kVectors[] = {
    {"", ""},
    {"a", "2E"},
    {"secret", "3C7A978401A7"},
    {"password", "320E10B17E204666"},
    {"geheim123", "1A1C5AC72C4944C96F"},
    {"Wachtwoord!2024", "895F2E0E85D790371A9F161EC01FD6"},
};

} // namespace

TEST(StringCipher, MatchesKnownVectorsBothWays)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.plain);
        EXPECT_EQ(encryptString(QString::fromLatin1(v.plain), kKey), QString::fromLatin1(v.hex));
        EXPECT_EQ(decryptString(QString::fromLatin1(v.hex), kKey), QString::fromLatin1(v.plain));
    }
    // Lower-case hex is read as well.
    EXPECT_EQ(decryptString(QStringLiteral("3c7a978401a7"), kKey), QStringLiteral("secret"));
}

TEST(StringCipher, RoundTripsEveryWindows1252TextUpTo64Characters)
{
    // The fixed seed gives the same texts on every run, so a failure at some length repeats.
    QRandomGenerator rng(1252);
    for (int len = 0; len <= kMaxCipherTextLength; ++len) {
        QByteArray bytes(len, '\0');
        for (char& b : bytes)
            b = char(rng.bounded(1, 256));
        const QString text = kv::fromCp1252(bytes);
        const QString hex = encryptString(text, kKey);
        // No padding to a block: a text of len characters gives exactly 2*len hex digits, and the
        // empty text gives empty hex.
        ASSERT_EQ(hex.size(), 2 * len);
        ASSERT_EQ(decryptString(hex, kKey), text) << len;
    }
    // These six characters include some outside Latin-1 that Windows-1252 has, and they still give
    // 12 digits, because the length counts Windows-1252 bytes.
    EXPECT_EQ(encryptString(QStringLiteral("€uro—ÿ"), kKey).size(), 12);
}

TEST(StringCipher, RefusesWhatItCannotStoreAndIgnoresDamagedHex)
{
    EXPECT_THROW(encryptString(QString(kMaxCipherTextLength + 1, QLatin1Char('x')), kKey), SettingsError);
    EXPECT_THROW(encryptString(QStringLiteral("snowman \u2603"), kKey), SettingsError);
    // Odd length, non-hex letters, an embedded space and a non-ASCII letter each decrypt to an
    // empty string instead of throwing.
    for (const char* bad : {"ABC", "ZZ", "3C7A97840 A7", "3C7A9784\xc3\xa9"})
        EXPECT_EQ(decryptString(QString::fromUtf8(bad), kKey), QString()) << bad;
    // Another key gives other cipher text.
    EXPECT_NE(encryptString(QStringLiteral("secret"), QStringLiteral("00000000")), QStringLiteral("3C7A978401A7"));
}

TEST(Windows1252, MapsTheHighRangeBothWays)
{
    // The first three bytes become Windows-1252's special letters and 0xE9 becomes é. 0x81, which
    // the code page leaves unassigned, must come back as U+0081 so that it survives the round
    // trip.
    const QByteArray bytes("\x80\x8a\x9f\xe9\x81", 5);
    const QString text = kv::fromCp1252(bytes);
    EXPECT_EQ(text, QString::fromUtf8("€ŠŸé") + QChar(0x81));
    bool ok = false;
    EXPECT_EQ(kv::toCp1252(text, &ok), bytes);
    EXPECT_TRUE(ok);
    // U+0100 has no Windows-1252 byte, so ok is cleared.
    kv::toCp1252(QStringLiteral("\u0100"), &ok);
    EXPECT_FALSE(ok);
}
