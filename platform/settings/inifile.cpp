/*
 * Holds an ini file as a list of sections, each a list of entries in file order, so that a load,
 * some edits and a save change only the edited lines. parse decodes the bytes, notes the line end
 * and sorts each line into a header, a key=value entry or a kept line. toBytes writes the same
 * list back. Lookups go through find, which returns the first section whose name matches by
 * sameKey.
 */
#include "platform/settings/inifile.h"

#include "platform/filefailure.h"
#include "platform/settings/filereading.h"
#include "platform/settings/yqregistry.h"
#include "platform/text/cp1252.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace kv::settings {

namespace {

bool sameKey(const QString& a, const QString& b)
{
    // Blanks around either name are ignored along with case, so " Name " matches "name".
    return QStringView(a).trimmed().compare(QStringView(b).trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

bool IniFile::load(const QString& path)
{
    m_path = path;
    // m_path is set first, so errorString can name the file when reading fails.
    const FileRead read = readWholeFile(path);
    if (read.status != ReadStatus::Read) {
        m_sections.clear();
        // A failed read leaves an empty section list, whether the file is missing or unreadable.
        m_error = read.status == ReadStatus::Missing ? QStringLiteral("het bestand bestaat niet") : read.error;
        return false;
    }
    const bool ok = parse(read.bytes);
    // parse clears m_path, so it is set again here.
    m_path = path;
    return ok;
}

QString IniFile::errorString() const
{
    if (m_error.isEmpty())
        return {};
    // When parse is called directly there is no path, so the message names no file.
    if (m_path.isEmpty())
        return QStringLiteral("Het ini-bestand kan niet worden gelezen: %1.").arg(m_error);
    return QStringLiteral("Het bestand %1 kan niet worden gelezen: %2.").arg(QDir::toNativeSeparators(m_path), m_error);
}

namespace {

// Every surrogate in a pair: the UTF-16 decoder passes lone ones through.
bool wellFormed(const QString& text)
{
    // A high surrogate followed by a low one is skipped as a pair. Any other surrogate, including
    // a high one at the very end, fails the check.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

bool decodeStrict(QStringDecoder::Encoding encoding, QByteArrayView bytes, QString* text)
{
    // Bytes per code unit are 2 for UTF-16, 4 for UTF-32 and 1 for UTF-8. A 7-byte UTF-16 body
    // therefore fails before decoding.
    const qsizetype unit = encoding == QStringDecoder::Utf16LE || encoding == QStringDecoder::Utf16BE ? 2
                           : encoding == QStringDecoder::Utf32LE || encoding == QStringDecoder::Utf32BE ? 4
                                                                                                        : 1;
    if (bytes.size() % unit != 0)
        return false;
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(bytes);
    // The surrogate check runs only for UTF-16 and UTF-32 bodies.
    return !decoder.hasError() && (unit == 1 || wellFormed(*text));
}

// UTF-8 line by line; a line that is not valid UTF-8 was written by an 8-bit Windows program.
QString decodeUtf8OrCp1252(QByteArrayView bytes)
{
    QString text;
    if (decodeStrict(QStringDecoder::Utf8, bytes, &text))
        return text;
    text.clear();
    text.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        // Scans to the first line break, then also takes the break characters. Each line carries
        // its own CR, LF or CR LF, so the text keeps its line ends.
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        while (end < bytes.size() && (bytes[end] == '\n' || bytes[end] == '\r'))
            ++end;
        const QByteArrayView line = bytes.sliced(start, end - start);
        QString part;
        // A line holding é as the single byte E9 is not valid UTF-8 and goes to fromCp1252, while
        // its neighbouring lines stay UTF-8.
        text += decodeStrict(QStringDecoder::Utf8, line, &part) ? part : fromCp1252(line);
        start = end;
    }
    return text;
}

} // namespace

bool IniFile::parse(const QByteArray& bytes)
{
    // Every parse starts from nothing, which also clears the path and error that load set.
    m_sections.clear();
    m_path.clear();
    m_error.clear();
    const QByteArrayView all(bytes);
    struct Mark
    {
        const char* bytes;
        qsizetype size;
        QStringDecoder::Encoding encoding;
        const char* name;
    };
    // UTF-32 LE before UTF-16 LE: its mark begins with the same two bytes.
    static const Mark marks[] = {
        {"\xFF\xFE\x00\x00", 4, QStringDecoder::Utf32LE, "UTF-32"},
        {"\x00\x00\xFE\xFF", 4, QStringDecoder::Utf32BE, "UTF-32"},
        {"\xEF\xBB\xBF", 3, QStringDecoder::Utf8, "UTF-8"},
        {"\xFF\xFE", 2, QStringDecoder::Utf16LE, "UTF-16"},
        {"\xFE\xFF", 2, QStringDecoder::Utf16BE, "UTF-16"},
    };
    QString text;
    bool marked = false;
    // The first matching mark wins; if none matches, the text is treated as unmarked.
    for (const Mark& mark : marks) {
        if (!all.startsWith(QByteArrayView(mark.bytes, mark.size)))
            continue;
        marked = true;
        const QByteArrayView body = all.sliced(mark.size);
        // A UTF-8 mark still allows Windows-1252 lines, just as an unmarked file does.
        if (mark.encoding == QStringDecoder::Utf8) {
            text = decodeUtf8OrCp1252(body);
        } else if (!decodeStrict(mark.encoding, body, &text)) {
            m_error = QStringLiteral("de tekst is geen geldige %1").arg(QLatin1String(mark.name));
            return false;
        }
        break;
    }
    if (!marked) {
        // NUL bytes without a mark point to binary data or unmarked UTF-16, which the UTF-8 path
        // cannot read.
        if (all.contains('\0')) {
            m_error = QStringLiteral("de tekenset is onbekend (geen tekstbestand, of UTF-16 zonder kenmerk aan het begin)");
            return false;
        }
        text = decodeUtf8OrCp1252(all);
    } else if (text.contains(QChar(u'\0'))) {
        // Written back, it would make the file unreadable.
        m_error = QStringLiteral("de tekst bevat een NUL-teken (geen tekstbestand)");
        return false;
    }

    // CR LF is the default, so an empty file, or one with only lone CRs, is written back with CR
    // LF.
    m_lineEnd = QStringLiteral("\r\n");
    const QStringView view(text);
    // The first LF decides: "a=1\nb=2\r\n" gives "\n" because its first LF has no CR before it.
    if (const qsizetype lf = view.indexOf(QLatin1Char('\n')); lf >= 0 && (lf == 0 || view[lf - 1] != QLatin1Char('\r')))
        m_lineEnd = QStringLiteral("\n");
    Section* current = nullptr;
    // Lines that are not entries go to the current section as kept entries. Before any header,
    // they open a nameless preamble section.
    auto keep = [&](QStringView line) {
        if (!current) {
            m_sections.append(Section{QString(), QString(), true, {}});
            current = &m_sections.last();
        }
        current->entries.append(Entry{QString(), line.toString(), true});
    };
    qsizetype start = 0;
    while (start < view.size()) {
        qsizetype end = start;
        while (end < view.size() && view[end] != QLatin1Char('\n') && view[end] != QLatin1Char('\r'))
            ++end;
        const QStringView line = view.sliced(start, end - start);
        start = end;
        // Steps over the break: two characters for CR LF and one otherwise. "\r\n" ends one line,
        // while "\r\r" ends two, the second of them empty.
        if (start < view.size())
            start += (view[start] == QLatin1Char('\r') && start + 1 < view.size() && view[start + 1] == QLatin1Char('\n')) ? 2 : 1;

        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            // The name is the text between '[' and the first ']', or everything after '[' when
            // there is no ']', trimmed. "[ Main ] x" gives "Main", and the raw line is kept as the
            // header.
            const QString name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
            // A section that comes again is read as one, as Windows reads the first; its lines stay in place.
            m_sections.append(Section{name, line.toString(), false, {}});
            current = &m_sections.last();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Blank lines, ';' lines, lines without '=' or starting with it, and lines in the preamble
        // are all kept. "=x" is kept as a line, not read as a key with an empty name.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || eq <= 0 || !current || current->preamble) {
            keep(line);
            continue;
        }
        // The key and value are taken as written, blanks included; sameKey trims only when
        // comparing.
        current->entries.append(Entry{line.left(eq).toString(), line.mid(eq + 1).toString(), false});
    }
    return true;
}

QByteArray IniFile::toBytes(Encoding encoding) const
{
    QString out;
    // Starts as true, so a new section at the very top gets no blank line before it.
    bool lastBlank = true;
    auto line = [&](const QString& text) {
        out += text + m_lineEnd;
        lastBlank = text.trimmed().isEmpty();
    };
    for (const Section& s : m_sections) {
        if (!s.preamble) {
            // A section made here gets a blank line before it, as the ones read have theirs.
            if (s.header.isEmpty() && !lastBlank)
                line(QString());
            // A preamble section writes no header, and a section read from the file writes its
            // original line back unchanged.
            line(s.header.isEmpty() ? QLatin1Char('[') + s.name + QLatin1Char(']') : s.header);
        }
        for (const Entry& e : s.entries)
            line(e.kept ? e.value : e.key + QLatin1Char('=') + e.value);
    }
    // UTF-8 output gets no byte order mark, even when the file was read with one.
    return encoding == Encoding::Utf8 ? out.toUtf8() : toCp1252(out);
}

void IniFile::save(const QString& path, Encoding encoding) const
{
    const QByteArray bytes = toBytes(encoding);
    kv::SaveFile file(path);
    // A failed open, a short write or a failed commit throws, with the reason taken from
    // kv::fileWriteFailure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !kv::commitSaveFile(file))
        throw SettingsError(QStringLiteral("Het bestand %1 kon niet worden geschreven: %2").arg(path, kv::fileWriteFailure(path, file)));
}

IniFile::Section* IniFile::find(const QString& section)
{
    for (Section& s : m_sections) {
        // The preamble never matches by name, not even an empty one; a "[]" header does.
        if (!s.preamble && sameKey(s.name, section))
            return &s;
    }
    return nullptr;
}

const IniFile::Section* IniFile::find(const QString& section) const
{
    return const_cast<IniFile*>(this)->find(section);
}

bool IniFile::sectionExists(const QString& section) const
{
    return find(section) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section& s : m_sections) {
        // A name that repeats in differing case appears once, in the spelling met first.
        if (!s.preamble && !out.contains(s.name, Qt::CaseInsensitive))
            out.append(s.name);
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    // Only the first section of that name is listed, and its kept lines are skipped.
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries) {
            if (!e.kept)
                out.append(e.key);
        }
    }
    return out;
}

QStringList IniFile::sectionValues(const QString& section) const
{
    QStringList out;
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries) {
            if (!e.kept)
                out.append(e.key + QLatin1Char('=') + e.value);
        }
    }
    return out;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries) {
            // Returns at the first match, so when two lines share a key only the first counts.
            if (!e.kept && sameKey(e.key, key))
                return true;
        }
    }
    return false;
}

QString IniFile::value(const QString& section, const QString& key, const QString& def) const
{
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries) {
            if (!e.kept && sameKey(e.key, key))
                return e.value;
        }
    }
    // Reached when the section or the key is absent.
    return def;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    QString clean = value;
    // CR and LF each become one blank, so "a\r\nb" becomes "a  b".
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString cleanKey = key;
    cleanKey.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section* s = find(section);
    if (!s) {
        // A new section has no header, so toBytes writes "[name]" for it at the file's end, with a
        // blank line before it.
        m_sections.append(Section{section, QString(), false, {}});
        s = &m_sections.last();
    }
    for (Entry& e : s->entries) {
        if (!e.kept && sameKey(e.key, cleanKey)) {
            // An existing key keeps its spelling and place; only its value changes.
            e.value = clean;
            return;
        }
    }
    // After the section's last line, before the blank lines that end it.
    qsizetype at = s->entries.size();
    // Steps back over trailing blank kept lines, so entries "a=1", "", "" put the new key at
    // position 1. A trailing comment is not blank, so the key goes after it.
    while (at > 0 && s->entries[at - 1].kept && s->entries[at - 1].value.trimmed().isEmpty())
        --at;
    s->entries.insert(at, Entry{cleanKey, clean, false});
}

void IniFile::eraseSection(const QString& section)
{
    // Removes every section of that name, repeated headers included, along with their kept lines.
    // The preamble stays.
    m_sections.removeIf([&](const Section& s) { return !s.preamble && sameKey(s.name, section); });
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    if (Section* s = find(section))
        s->entries.removeIf([&](const Entry& e) { return !e.kept && sameKey(e.key, key); });
}

} // namespace kv::settings
