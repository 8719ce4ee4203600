/*
 * Wraps the one TYqRegistry store. setUp names the store, carries older settings forward and
 * records whether this program file version runs for the first time. The secret accessors pass
 * text through encryptString and decryptString, using the key from cipherKey. Every accessor reads
 * under the root, company, application and version that setUp set.
 */
#include "platform/settings/appsettings.h"

#include "platform/settings/storekeys.h"
#include "platform/settings/stringcipher.h"

namespace kv::settings {

AppSettings::AppSettings(const SettingsRoots& roots)
    : m_reg(roots)
{
}

void AppSettings::setUp(const QString& programFileVersion)
{
    m_reg.setAppRootKey(TRegistryHive::rhCurrentUser);
    m_reg.setCompany(QStringLiteral("Ostrevan"));
    m_reg.setApplicName(QStringLiteral("Kolvanta EAB"));
    m_reg.setVersion(currentVersionKey());
    m_reg.setRevertHKCUtoHKLMifnotfound(true);

    const QString storedVersion = m_reg.read(keys::Version);
    // With no stored version and no "9.0" key, nothing of this program's own is stored yet, so the
    // settings kept under the former company name are moved over.
    if (storedVersion.isEmpty() && !m_reg.keyExists(QStringLiteral("9.0")))
        m_reg.moveCompanyKey(QStringLiteral("Kolvanta EAB"), QStringLiteral("Brandel Services"), false);

    if (storedVersion != currentVersionKey()) {
        // Tried newest first, and the loop stops at the first version that copies. A 9.0 key is
        // used only when no 10.0 key could be copied.
        static const char* const earlier[] = {"10.0", "9.0", "8.0", "7.0", "6.0"};
        for (const char* version : earlier) {
            if (m_reg.copyFromVersion(QString::fromLatin1(version)))
                break;
        }
        m_reg.write(keys::Version, currentVersionKey());
    }

    // Compared before the new file version is written, so only the first start with a different
    // program file version sees true.
    m_firstRunOfNewVersion = m_reg.read(keys::FileVersionString) != programFileVersion;
    m_reg.write(keys::FileVersionString, programFileVersion);
}

QString AppSettings::cipherKey() const
{
    const QString key = m_reg.read(keys::CipherKey);
    return key.isEmpty() ? QString::fromLatin1(kDefaultCipherKey) : key;
}

QString AppSettings::read(const SecretKey& key) const
{
    // A missing value gives the key's default without deciphering. An existing but blank value
    // gives an empty string through readEncryptedSetting.
    if (!m_reg.valueExists(key.name()))
        return key.defaultValue();
    return readEncryptedSetting(key.name());
}

void AppSettings::write(const SecretKey& key, const QString& text)
{
    writeEncryptedSetting(text, key.name());
}

QString AppSettings::readEncryptedSetting(const QString& name) const
{
    const QString stored = m_reg.readString(name, QString()).trimmed();
    // Text that is blank after trimming is returned empty without being deciphered.
    return stored.isEmpty() ? QString() : decryptString(stored, cipherKey());
}

void AppSettings::writeEncryptedSetting(const QString& text, const QString& name)
{
    // The text is trimmed before it is enciphered, so surrounding blanks never reach the store.
    m_reg.writeString(name, encryptString(text.trimmed(), cipherKey()));
}

void AppSettings::refuseUnencipherable(const QString& text) const
{
    // Runs the same trimming and encryption as writeEncryptedSetting and discards the result, so
    // only a refusal from encryptString reaches the caller.
    encryptString(text.trimmed(), cipherKey());
}

} // namespace kv::settings
