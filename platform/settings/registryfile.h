#pragma once

#include "platform/settings/yqregistry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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

class RegKey
{
public:
    RegKey() = default;
    explicit RegKey(const QString& path)
        : path(path)
    {
    }

    QString path; // "Software\Ostrevan\Kolvanta EAB\10.1"

    // In the order first written.
    const QList<RegValue>& values() const { return m_values; }
    RegValue* find(const QString& name);
    const RegValue* find(const QString& name) const;
    // Replaces a value of the same name (keeping its written case) or appends it.
    void set(const RegValue& value);
    bool remove(const QString& name);

private:
    QList<RegValue> m_values;
    QHash<QString, qsizetype> m_index; // case-folded name -> position in m_values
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
    // A missing file reads as empty; so does one that cannot be read, but save() then refuses to
    // write over it. Lines that cannot be understood are skipped and the rest is kept.
    void refresh();
    // Marks changes that a later save() writes; until then refresh() keeps them.
    void setUnsaved() { m_unsaved = true; }
    // Writes the whole file atomically (temporary file, fsync, rename), mode 0600. Throws SettingsError,
    // also when the file exists but could not be read. A file that was read only in part is first
    // kept beside it as "<name>.damaged-<date>" and a notice says so.
    void save();

    // Why the file could not be read at the last refresh; empty when it was read or is missing.
    const QString& readError() const { return m_readError; }
    // The last refresh skipped lines or bytes it could not understand.
    bool damaged() const { return m_damaged; }

    // Notices for the user (Dutch). Given to the handler when one is set, else kept until taken.
    void setNoticeHandler(std::function<void(const QString&)> handler) { m_noticeHandler = std::move(handler); }
    QStringList takeNotices();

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
    // Replaces the contents; false when something had to be skipped or guessed.
    bool parse(const QByteArray& bytes);

    // Test seam: called with the temporary file's path just before it replaces the file;
    // throwing from it leaves the old file in place.
    static void setBeforeReplaceHook(std::function<void(const QString&)> hook);

private:
    void keepDamagedOriginal();
    void notify(const QString& text);

    QString m_path;
    QList<RegKey> m_keys;
    QHash<QString, qsizetype> m_keyIndex; // case-folded path -> position in m_keys
    QByteArray m_stamp; // identity of the file last read or written
    bool m_unsaved = false;
    QString m_readError;
    bool m_damaged = false;
    QByteArray m_original;    // the damaged file as read, until a copy of it is kept
    QByteArray m_readStamp;   // identity of the file last read
    QByteArray m_keptStamp;   // identity of the damaged file already copied aside
    std::function<void(const QString&)> m_noticeHandler;
    QStringList m_notices;
};

} // namespace kv::settings
