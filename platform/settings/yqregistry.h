#pragma once

#include "platform/settings/settingkey.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kv::settings {

class IniFile;
class RegistryFile;
struct RegValue;

// The two scopes of the store: the user's settings and the machine-wide defaults.
enum class TRegistryHive { rhCurrentUser, rhLocalMachine };

// Stored value kinds (named as the ini export writes them: rdString, rdInteger, rdBinary).
enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

// A write that could not be stored (no rights, disk full, ...). Reads never throw.
class SettingsError : public std::runtime_error
{
public:
    explicit SettingsError(const QString& message);
    QString message() const;

private:
    QString m_message;
};

// Folders that hold the settings files: <userRoot>/Ostrevan/registry.conf for the user,
// <machineRoot>/Ostrevan/registry.conf for the machine.
struct SettingsRoots
{
    QString userRoot;    // $XDG_CONFIG_HOME, else ~/.config
    QString machineRoot; // first of $XDG_CONFIG_DIRS holding the file, else /etc/xdg

    static SettingsRoots fromEnvironment();
    QString userFile() const;
    QString machineFile() const;
};

// Currency amounts are stored as amount x 10000 in a 64-bit integer.
using Currency = qint64;

// Date-times are stored as OLE dates: days since 30 December 1899, fraction = time of day.
double toOleDate(const QDateTime& dateTime);
QDateTime fromOleDate(double oleDate);

// The settings store. Every value lives under the key path
// Software\<Company>\<ApplicName>\<Version> of the current root; names and key paths ignore case.
class TYqRegistry
{
public:
    explicit TYqRegistry(const SettingsRoots& roots = SettingsRoots::fromEnvironment());
    ~TYqRegistry();
    TYqRegistry(const TYqRegistry&) = delete;
    TYqRegistry& operator=(const TYqRegistry&) = delete;
    TYqRegistry(TYqRegistry&&) noexcept;
    TYqRegistry& operator=(TYqRegistry&&) noexcept;

    const SettingsRoots& roots() const { return m_roots; }

    // Notices for the user in Dutch (a damaged settings file was copied aside before it was
    // rewritten). Given to handler as they arise; without one they are kept until taken.
    void setNoticeHandler(const std::function<void(const QString&)>& handler);
    QStringList takeNotices();

    TRegistryHive AppRootKey() const;
    void setAppRootKey(TRegistryHive hive);
    QString Company() const { return m_company; }
    void setCompany(const QString& company) { m_company = company; }
    QString ApplicName() const { return m_applicName; }
    void setApplicName(const QString& name) { m_applicName = name; }
    QString Version() const { return m_version; }
    void setVersion(const QString& version) { m_version = version; }
    bool RevertHKCUtoHKLMifnotfound() const { return m_revert; }
    void setRevertHKCUtoHKLMifnotfound(bool on) { m_revert = on; }

    // "Software\Company\ApplicName\Version", levels left out when empty.
    QString applicationKeyPath() const;

    // Reads and writes through the keys of the settings areas (settingkey.h): a read gives the stored
    // value or the key's default. A read with a default of its own is for a reader that wants another
    // default on purpose.
    bool read(const BoolKey& key) const;
    bool read(const BoolKey& key, bool def) const;
    qint32 read(const IntKey& key) const;
    qint32 read(const IntKey& key, qint32 def) const;
    double read(const FloatKey& key) const;
    double read(const FloatKey& key, double def) const;
    Currency read(const CurrencyKey& key) const;
    QDateTime read(const DateTimeKey& key) const;
    QString read(const StringKey& key) const;
    QString read(const StringKey& key, const QString& def) const;
    QString read(const StringKeyFamily& family, const QString& member) const;
    void write(const BoolKey& key, bool value);
    void write(const IntKey& key, qint32 value);
    void write(const FloatKey& key, double value);
    void write(const CurrencyKey& key, Currency value);
    void write(const DateTimeKey& key, const QDateTime& value);
    void write(const StringKey& key, const QString& value);
    template <typename Key>
    bool exists(const Key& key) const
    {
        return valueExists(key.name());
    }
    template <typename Key>
    bool remove(const Key& key)
    {
        return deleteValue(key.name());
    }

    // By name, for what works on every value alike (copies between versions, ini sections, the settings
    // window's bindings). Reads: the stored value, or the default when missing in both scopes or of
    // another kind.
    bool readBool(const QString& name, bool def) const;
    qint32 readInteger(const QString& name, qint32 def) const;
    QString readString(const QString& name, const QString& def) const;
    double readFloat(const QString& name, double def) const;
    QDateTime readDateTime(const QString& name, const QDateTime& def) const;
    Currency readCurrency(const QString& name, Currency def) const;
    // Only the current root; no fallback to the machine scope.
    bool valueExists(const QString& name) const;

    // Writes throw SettingsError when the file cannot be written.
    void writeBool(const QString& name, bool value);
    void writeInteger(const QString& name, qint32 value);
    void writeString(const QString& name, const QString& value);
    void writeFloat(const QString& name, double value);
    void writeDateTime(const QString& name, const QDateTime& value);
    void writeCurrency(const QString& name, Currency value);
    void writeBinaryData(const QString& name, const QByteArray& data);
    // False when the value (or its key) does not exist or the file cannot be written.
    bool deleteValue(const QString& name);

    // Writes between beginUpdate and the matching endUpdate go to the file once, at the end
    // (endUpdate throws SettingsError when that fails). Use UpdateScope where you can.
    void beginUpdate();
    void endUpdate();
    class UpdateScope
    {
    public:
        explicit UpdateScope(TYqRegistry& reg);
        ~UpdateScope() noexcept(false);
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        TYqRegistry& m_reg;
        int m_uncaught;
    };

    // Replaces list with lines "Name [rdType] =value"; false when the application key does not exist.
    bool listValues(QStringList& list) const;
    bool exportIniSection(const QString& section, IniFile& ini) const;
    void importIniSection(const QString& section, const IniFile& ini, const QStringList& skipList = {});
    bool copyFromVersion(const QString& oldVersion);
    void copyFromHKLMVersion(const QString& oldVersion);
    // The machine-wide settings hold values of version key oldVersion.
    bool hasHKLMVersion(const QString& oldVersion) const;
    // Software\Company\ApplicName holds a subkey named key.
    bool keyExists(const QString& key) const;
    // Takes over Software\<oldCompanyKey>\<appKey> into Software\<Company>\<appKey> once.
    bool moveCompanyKey(const QString& appKey, const QString& oldCompanyKey, bool deleteOld);

private:
    QString fileFor(TRegistryHive hive) const;
    RegistryFile& currentFile() const;
    void store(const RegValue& value);

    SettingsRoots m_roots;
    TRegistryHive m_root = TRegistryHive::rhCurrentUser;
    QString m_company;
    QString m_applicName;
    QString m_version;
    bool m_revert = false;
    mutable std::unique_ptr<RegistryFile> m_cache[2];
    int m_updateDepth = 0;
    bool m_pendingSave = false;
};

} // namespace kv::settings
