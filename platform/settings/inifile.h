#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kv::settings {

// A plain Windows-style ini file: [Section] headers and key=value lines, kept in file order.
// Section and key names ignore case; keys keep their blanks as written ("Name [rdString] ").
// Every other line (comments, blank lines, lines without "=", keys before the first section) is kept as it
// stands and written back in its place; the file keeps its line ends.
class IniFile
{
public:
    enum class Encoding { Utf8, Windows1252 };

    IniFile() = default;

    // Loads a file. The encoding follows a byte order mark (UTF-8, UTF-16 or UTF-32, either byte
    // order); without one the text is UTF-8, and a line that is not valid UTF-8 is read as Windows-1252.
    // Lines end in CR LF, LF or CR. False, with errorString() set and nothing loaded, when the file
    // cannot be read or its text cannot be decoded (no mark but NUL bytes, broken UTF-16).
    bool load(const QString& path);
    bool parse(const QByteArray& bytes);
    // Dutch message for the last failed load or parse; empty after a success.
    QString errorString() const;
    // Writes the file atomically. Throws SettingsError on failure.
    void save(const QString& path, Encoding encoding = Encoding::Utf8) const;
    QByteArray toBytes(Encoding encoding = Encoding::Utf8) const;

    bool sectionExists(const QString& section) const;
    QStringList sections() const;
    // Keys of a section in file order.
    QStringList keys(const QString& section) const;
    // The section's lines as "key=value".
    QStringList sectionValues(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& def = {}) const;
    // Line breaks in the value are written as blanks so the file keeps its structure.
    void setValue(const QString& section, const QString& key, const QString& value);
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

private:
    struct Entry
    {
        QString key;
        QString value;
        bool kept = false; // a line that is no key: value holds it as it stands
    };
    struct Section
    {
        QString name;
        QString header;        // the "[name]" line as read; empty for a new section
        bool preamble = false; // the lines before the first section header
        QList<Entry> entries;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;

    QList<Section> m_sections;
    QString m_lineEnd = QStringLiteral("\r\n");
    QString m_path;
    QString m_error; // reason of the last failure
};

} // namespace kv::settings
