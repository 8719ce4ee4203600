#include "platform/settings/inifile.h"

#include "platform/text/cp1252.h"
#include "platform/settings/yqregistry.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace kv::settings {

namespace {

bool sameKey(const QString& a, const QString& b)
{
    return QStringView(a).trimmed().compare(QStringView(b).trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

bool IniFile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    parse(file.readAll());
    return true;
}

void IniFile::parse(const QByteArray& input)
{
    m_sections.clear();
    QByteArray bytes = input;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromCp1252(bytes);

    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            const QString name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
            current = find(name);
            if (!current) {
                m_sections.append(Section{name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue;
        current->entries.append(Entry{line.left(eq).toString(), line.mid(eq + 1).toString()});
    }
}

QByteArray IniFile::toBytes(Encoding encoding) const
{
    QString out;
    for (const Section& s : m_sections) {
        if (!out.isEmpty())
            out += QStringLiteral("\r\n");
        out += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries)
            out += e.key + QLatin1Char('=') + e.value + QStringLiteral("\r\n");
    }
    return encoding == Encoding::Utf8 ? out.toUtf8() : toCp1252(out);
}

void IniFile::save(const QString& path, Encoding encoding) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(toBytes(encoding)) < 0 || !file.commit())
        throw SettingsError(QStringLiteral("Het bestand %1 kon niet worden geschreven: %2").arg(path, file.errorString()));
}

IniFile::Section* IniFile::find(const QString& section)
{
    for (Section& s : m_sections) {
        if (sameKey(s.name, section))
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
    for (const Section& s : m_sections)
        out.append(s.name);
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries)
            out.append(e.key);
    }
    return out;
}

QStringList IniFile::sectionValues(const QString& section) const
{
    QStringList out;
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries)
            out.append(e.key + QLatin1Char('=') + e.value);
    }
    return out;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries) {
            if (sameKey(e.key, key))
                return true;
        }
    }
    return false;
}

QString IniFile::value(const QString& section, const QString& key, const QString& def) const
{
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries) {
            if (sameKey(e.key, key))
                return e.value;
        }
    }
    return def;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString cleanKey = key;
    cleanKey.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section* s = find(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    for (Entry& e : s->entries) {
        if (sameKey(e.key, cleanKey)) {
            e.value = clean;
            return;
        }
    }
    s->entries.append(Entry{cleanKey, clean});
}

void IniFile::eraseSection(const QString& section)
{
    m_sections.removeIf([&](const Section& s) { return sameKey(s.name, section); });
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    if (Section* s = find(section))
        s->entries.removeIf([&](const Entry& e) { return sameKey(e.key, key); });
}

} // namespace kv::settings
