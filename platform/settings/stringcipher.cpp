/*
 * Turns short texts, such as the stored passwords, into upper-case hexadecimal Blowfish ciphertext
 * and back. Cipher hashes the key text's Windows-1252 bytes with SHA-1 and uses the digest as the
 * Blowfish key. It then encrypts a zero block to get the IV. encryptString and decryptString each
 * build a fresh Cipher and run the same CBC routine in one direction. The ciphertext is exactly as
 * long as the plaintext, because a short tail is XORed rather than padded.
 */
#include "platform/settings/stringcipher.h"

#include "platform/text/cp1252.h"
#include "platform/settings/yqregistry.h"

#include <QByteArray>

#include <nettle/blowfish.h>
#include <nettle/sha1.h>

#include <cctype>
#include <cstring>

namespace kv::settings {

namespace {

class Cipher
{
public:
    explicit Cipher(const QString& keyText)
    {
        const QByteArray keyBytes = toCp1252(keyText);
        sha1_ctx sha;
        sha1_init(&sha);
        sha1_update(&sha, size_t(keyBytes.size()), reinterpret_cast<const uint8_t*>(keyBytes.constData()));
        uint8_t digest[SHA1_DIGEST_SIZE];
        sha1_digest(&sha, sizeof digest, digest);
        // The 20-byte digest is the Blowfish key, so a key text of any length gives a key of the
        // same size.
        blowfish_set_key(&m_ctx, sizeof digest, digest);
        std::memset(m_iv, 0, sizeof m_iv);
        // The IV is derived from the key alone, so it never needs to be stored beside the
        // ciphertext.
        blowfish_encrypt(&m_ctx, BLOWFISH_BLOCK_SIZE, m_iv, m_iv);
    }

    QByteArray encrypt(const QByteArray& plain) const { return run(plain, true); }
    QByteArray decrypt(const QByteArray& cipher) const { return run(cipher, false); }

private:
    QByteArray run(const QByteArray& in, bool encrypting) const
    {
        uint8_t chain[BLOWFISH_BLOCK_SIZE];
        std::memcpy(chain, m_iv, sizeof chain);
        QByteArray out(in.size(), '\0');
        const auto* src = reinterpret_cast<const uint8_t*>(in.constData());
        auto* dst = reinterpret_cast<uint8_t*>(out.data());
        // The length rounded down to whole 8-byte blocks. For example, 19 bytes give 16, which
        // leaves a 3-byte tail.
        const qsizetype full = in.size() / BLOWFISH_BLOCK_SIZE * BLOWFISH_BLOCK_SIZE;
        for (qsizetype i = 0; i < full; i += BLOWFISH_BLOCK_SIZE) {
            uint8_t block[BLOWFISH_BLOCK_SIZE];
            if (encrypting) {
                for (int k = 0; k < BLOWFISH_BLOCK_SIZE; ++k)
                    block[k] = src[i + k] ^ chain[k];
                blowfish_encrypt(&m_ctx, BLOWFISH_BLOCK_SIZE, dst + i, block);
                // In both directions, chain ends up holding the last ciphertext block: the output
                // when encrypting and the input when decrypting.
                std::memcpy(chain, dst + i, sizeof chain);
            } else {
                blowfish_decrypt(&m_ctx, BLOWFISH_BLOCK_SIZE, block, src + i);
                for (int k = 0; k < BLOWFISH_BLOCK_SIZE; ++k)
                    dst[i + k] = block[k] ^ chain[k];
                std::memcpy(chain, src + i, sizeof chain);
            }
        }
        if (full < in.size()) {
            // The short tail is XORed with the encrypted chaining value, in both directions.
            uint8_t pad[BLOWFISH_BLOCK_SIZE];
            // Input shorter than one block never enters the loop, so chain is still the IV. For
            // example, a 5-byte text is XORed with the encrypted IV.
            blowfish_encrypt(&m_ctx, BLOWFISH_BLOCK_SIZE, pad, chain);
            for (qsizetype k = 0; full + k < in.size(); ++k)
                dst[full + k] = src[full + k] ^ pad[k];
        }
        return out;
    }

    blowfish_ctx m_ctx;
    uint8_t m_iv[BLOWFISH_BLOCK_SIZE];
};

} // namespace

QString encryptString(const QString& text, const QString& key)
{
    if (text.isEmpty())
        return {};
    // The limit counts QString characters and is checked before conversion. Each accepted
    // character becomes one byte, so 64 characters give at most 128 hex digits.
    if (text.size() > kMaxCipherTextLength)
        throw SettingsError(QStringLiteral("De tekst is te lang om versleuteld te bewaren (maximaal %1 tekens).")
                                .arg(kMaxCipherTextLength));
    bool ok = true;
    const QByteArray plain = toCp1252(text, &ok);
    if (!ok)
        throw SettingsError(QStringLiteral("De tekst bevat tekens die niet versleuteld bewaard kunnen worden."));
    return QString::fromLatin1(Cipher(key).encrypt(plain).toHex().toUpper());
}

QString decryptString(const QString& hexText, const QString& key)
{
    if (hexText.isEmpty() || hexText.size() % 2 != 0)
        return {};
    for (QChar c : hexText) {
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return {};
    }
    const QByteArray bytes = QByteArray::fromHex(hexText.toLatin1());
    // A wrong key is not detected: the result is simply the Windows-1252 reading of whatever bytes
    // decryption produced.
    return fromCp1252(Cipher(key).decrypt(bytes));
}

} // namespace kv::settings
