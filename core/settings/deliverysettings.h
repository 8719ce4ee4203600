#pragma once

#include "core/settings/deliverykeys.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace kv::settings {
class AppSettings;
}

namespace kv::core {

// The grower's delivery settings: one named value of the settings store each (core/settings/deliverykeys.h),
// loaded, edited (by the delivery settings window) and saved as a whole.
class DeliverySettings
{
public:
    enum class Kind { Bool, Integer, Float, Currency, DateTime, String, EncryptedString };

    struct Definition
    {
        QString key;
        Kind kind = Kind::Bool;
        QVariant defaultValue;     // bool, int, double, qint64 (currency x 10000), QDateTime or QString
        bool trimmed = false;      // strings trimmed on load and save
        bool mailAccount = false;  // kept by a reset to the defaults
        bool readOnly = false;     // read from earlier versions, never written
        int maxLength = 0;         // strings: at most this many characters (0: no limit)
    };

    struct LoadOptions
    {
        bool firstLoad = false;            // the load at start-up
        bool defaults = false;             // the reset: built-in defaults, mail account kept
        bool firstRunOfNewVersion = false; // this start is the first of a new program version
    };

    // Every delivery setting with its kind and built-in default.
    static const std::vector<Definition>& definitions();
    static const Definition* definition(const QString& key);

    // The built-in mailboxes for electronic notes, per key (EDIadresVBA ... EDIadresVON).
    static QString builtInEdiAddress(const QString& key);

    // StdVeiling as the start-up auction filter shows it: stored 0 gives 5 (direct delivery),
    // 1 to 4 themselves, anything else 0 (all notes); and back.
    static int stdVeilingToFilter(int stored);
    static int stdVeilingFromFilter(int filter);

    DeliverySettings();

    // Reads every setting; see LoadOptions. The first load after a program update puts the
    // built-in FloraHolland and Plantion mailboxes and FLOWAV 2.12 into the store.
    void load(kv::settings::AppSettings& app, const LoadOptions& options);
    // The built-in defaults, keeping the mail account (see load with defaults); the store is not read.
    // A TLS switch that is on stays on with its port, so a kept login never falls back to plain text.
    void resetToDefaults();
    // Writes every setting. Throws kv::settings::SettingsError when the store cannot be written.
    void save(kv::settings::AppSettings& app);

    // The values by their keys (deliverykeys.h). A key that is no delivery setting, or of another kind,
    // fails an assertion (debug builds) and reads as empty.
    bool value(const kv::settings::BoolKey& key) const;
    qint32 value(const kv::settings::IntKey& key) const;
    double value(const kv::settings::FloatKey& key) const;
    qint64 value(const kv::settings::CurrencyKey& key) const; // amount x 10000
    QDateTime value(const kv::settings::DateTimeKey& key) const;
    QString value(const kv::settings::StringKey& key) const;
    QString value(const kv::settings::SecretKey& key) const;
    // Sets a value (strings trimmed and cut as the setting says).
    void setValue(const kv::settings::BoolKey& key, bool value);
    void setValue(const kv::settings::IntKey& key, qint32 value);
    void setValue(const kv::settings::FloatKey& key, double value);
    void setValue(const kv::settings::CurrencyKey& key, qint64 value);
    void setValue(const kv::settings::DateTimeKey& key, const QDateTime& value);
    void setValue(const kv::settings::StringKey& key, const QString& value);
    void setValue(const kv::settings::SecretKey& key, const QString& value);

    // By stored name, for code that handles every setting alike (the settings window's bindings, the
    // definitions' table); an unknown name fails an assertion (debug builds) and reads as empty.
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key) const;
    int intValue(const QString& key) const;
    double floatValue(const QString& key) const;
    qint64 currencyValue(const QString& key) const;
    QDateTime dateTimeValue(const QString& key) const;
    QString stringValue(const QString& key) const;
    // Sets a setting by name (converted to its kind; strings trimmed and cut as the setting says).
    // Currency values are qint64 amounts x 10000.
    void setValue(const QString& key, const QVariant& value);

    // Repeat option i (HH_<i>).
    bool repeatOption(int index) const;
    // Item 0 is forced on (and not to be changed) while item 7, 14 or 19 is on.
    bool repeatOptionZeroForced() const;

    static constexpr int kRepeatOptionCount = keys::kRepeatOptionCount;

private:
    const QVariant& stored(const QString& key, std::optional<Kind> kind) const;
    void store(const QString& key, std::optional<Kind> kind, const QVariant& value);
    QVariant normalised(const Definition& def, const QVariant& value) const;
    void applyRules();

    QHash<QString, QVariant> m_values; // by lower-case key
};

} // namespace kv::core
