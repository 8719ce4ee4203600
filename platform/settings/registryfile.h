#pragma once

#include "platform/settings/yqregistry.h"

#include <QList>
#include <QString>

#include <functional>

namespace kv::settings {

struct RegValue
{
    QString name;
    TRegDataType type = TRegDataType::rdUnknown;
    QString text;      // rdString; the raw "type:data" of a kind this program does not know
    qint32 integer = 0; // rdInteger
    QByteArray binary; // rdBinary
};

struct RegKey
{
    QString path; // "Software\Ostrevan\Kolvanta EAB\10.1"
    QList<RegValue> values;

    RegValue* find(const QString& name);
    const RegValue* find(const QString& name) const;
    // Replaces a value of the same name (keeping its written case) or appends it.
    void set(const RegValue& value);
    bool remove(const QString& name);
};

// One settings file: sections of key paths with typed values.
//
//   [Software\Ostrevan\Kolvanta EAB\10.1]
//   BUinterval=dword:5
//   AutoBUpath=sz:/home/kees/backups/
//   LastBUdatetime=hex:0000000000C0E640
//
// In names and texts, backslashes and control characters (in names also '=', '[', ';', '#') are
// written as \\ and \xHH; in key paths '%', ']' and control characters as %HH.
class RegistryFile
{
public:
    explicit RegistryFile(const QString& path);

    const QString& path() const { return m_path; }
    // Reads the file again when it changed on disk, unless it holds unsaved changes.
    // A missing or unreadable file reads as empty.
    void refresh();
    // Marks changes that a later save() writes; until then refresh() keeps them.
    void setUnsaved() { m_unsaved = true; }
    // Writes the whole file atomically (temporary file, fsync, rename), mode 0600. Throws SettingsError.
    void save();

    RegKey* key(const QString& path);
    const RegKey* key(const QString& path) const;
    RegKey& createKey(const QString& path);
    // The key exists when a section has this path or lies below it.
    bool keyOpens(const QString& path) const;
    // Removes the key and everything below it; true when something was removed.
    bool removeTree(const QString& path);
    // Sections at or below path, in file order.
    QList<RegKey*> tree(const QString& path);

    static QString normalizePath(const QString& path);
    static bool isAtOrBelow(const QString& path, const QString& parent);

    QByteArray serialize() const;
    void parse(const QByteArray& bytes);

    // Test seam: called with the temporary file's path just before it replaces the file;
    // throwing from it leaves the old file in place.
    static void setBeforeReplaceHook(std::function<void(const QString&)> hook);

private:
    QString m_path;
    QList<RegKey> m_keys;
    QByteArray m_stamp; // identity of the file last read or written
    bool m_unsaved = false;
};

} // namespace kv::settings
