#pragma once

#include <QString>
#include <QtGlobal>

// A named value of the settings store: its stored name, its kind and its built-in default. Every key the
// program reads or writes is one such constant, declared once in the header of its settings area
// (platform/settings/storekeys.h, core/settings/deliverykeys.h, core/settings/generalkeys.h, ...), in
// namespace kv::keys. Code reads and writes through the constant (TYqRegistry::read and write, the typed
// accessors of DeliverySettings), never through a name typed at the call.
namespace kv::settings {

struct BoolKey
{
    const char* key;
    bool def;
    QString name() const { return QString::fromLatin1(key); }
};

struct IntKey
{
    const char* key;
    qint32 def;
    QString name() const { return QString::fromLatin1(key); }
};

struct FloatKey
{
    const char* key;
    double def;
    QString name() const { return QString::fromLatin1(key); }
};

// Amounts x 10000.
struct CurrencyKey
{
    const char* key;
    qint64 def;
    QString name() const { return QString::fromLatin1(key); }
};

// The default as an OLE date (days since 30 December 1899, the fraction the time of day).
struct DateTimeKey
{
    const char* key;
    double def;
    QString name() const { return QString::fromLatin1(key); }
};

struct StringKey
{
    const char* key;
    const char* def;
    QString name() const { return QString::fromLatin1(key); }
    QString defaultValue() const { return *def ? QString::fromUtf8(def) : QString(); }
};

// String values named by a prefix and a member, one per member of a list the program knows
// (CameraSdkFile_<vendor file>).
struct StringKeyFamily
{
    const char* prefix;
    const char* def;
    QString name(const QString& member) const { return QString::fromLatin1(prefix) + member; }
    QString defaultValue() const { return *def ? QString::fromUtf8(def) : QString(); }
};

// Text stored enciphered (the passwords), read and written through AppSettings. The default (empty unless
// given) is what a read gives while nothing is stored.
struct SecretKey
{
    const char* key;
    const char* def = "";
    QString name() const { return QString::fromLatin1(key); }
    QString defaultValue() const { return *def ? QString::fromUtf8(def) : QString(); }
};

} // namespace kv::settings

namespace kv::keys {
using settings::BoolKey;
using settings::CurrencyKey;
using settings::DateTimeKey;
using settings::FloatKey;
using settings::IntKey;
using settings::SecretKey;
using settings::StringKey;
using settings::StringKeyFamily;
} // namespace kv::keys
