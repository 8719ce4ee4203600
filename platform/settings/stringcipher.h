#pragma once

#include <QString>

namespace kv::settings {

// The key text of the stored passwords, used when no other is set.
inline constexpr char kDefaultCipherKey[] = "7e30f5d2";
// Longest text the cipher accepts.
inline constexpr int kMaxCipherTextLength = 64;

// Blowfish-CBC under SHA-1(key) with the IV E(0), a short final block XORed with E(chain);
// the result is upper-case hexadecimal. Empty text gives empty text.
// Throws SettingsError for text longer than kMaxCipherTextLength or with characters outside Windows-1252.
QString encryptString(const QString& text, const QString& key);
// Empty for empty, odd-length or non-hexadecimal input.
QString decryptString(const QString& hexText, const QString& key);

} // namespace kv::settings
