#pragma once

#include "platform/settings/yqregistry.h"

namespace kv::settings {

// The program's settings object: owns the one store and prepares it at start-up.
class AppSettings
{
public:
    explicit AppSettings(const SettingsRoots& roots = SettingsRoots::fromEnvironment());

    TYqRegistry& Reg() { return m_reg; }
    const TYqRegistry& Reg() const { return m_reg; }

    // Configures the store (Ostrevan / Kolvanta EAB / 10.1, machine fallback on), takes over the
    // former company's settings once, copies the newest earlier version key on a version change
    // and sets FirstRunOfNewVersion from the stored file version.
    void setUp(const QString& programFileVersion = QStringLiteral(KV_PROGRAM_VERSION));
    bool FirstRunOfNewVersion() const { return m_firstRunOfNewVersion; }

    // Enciphered string values (the stored passwords).
    QString read(const SecretKey& key) const;
    void write(const SecretKey& key, const QString& text);
    // By name, for code that handles every setting alike.
    QString readEncryptedSetting(const QString& name) const;
    void writeEncryptedSetting(const QString& text, const QString& name);
    // Throws SettingsError when writeEncryptedSetting would refuse text: for a writer of several keys that
    // must write none of them then.
    void refuseUnencipherable(const QString& text) const;
    // The cipher key text: setting "CipherKey", default kDefaultCipherKey.
    QString cipherKey() const;

    static QString currentVersionKey() { return QStringLiteral("10.1"); }

private:
    TYqRegistry m_reg;
    bool m_firstRunOfNewVersion = false;
};

} // namespace kv::settings
