#include "platform/settings/registryfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::settings {

namespace {

std::function<void(const QString&)>& replaceHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString escape(const QString& text, const QString& special)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F || special.contains(c))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar n = text[i + 1];
        if (n == QLatin1Char('x') && i + 3 < text.size()) {
            bool ok = false;
            const uint code = text.mid(i + 2, 2).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 3;
                continue;
            }
        }
        out += n;
        ++i;
    }
    return out;
}

// Key paths keep their backslashes; '%', ']' and control characters become %HH.
QString escapePath(const QString& path)
{
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (c == QLatin1Char('%') || c == QLatin1Char(']') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString unescapePath(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 2 < text.size()) {
            bool ok = false;
            const uint code = text.mid(i + 1, 2).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Position of the first '=' that is not escaped.
qsizetype separatorOf(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('\\'))
            ++i;
        else if (line[i] == QLatin1Char('='))
            return i;
    }
    return -1;
}

RegValue parseValue(const QString& name, QStringView data)
{
    RegValue v;
    v.name = name;
    if (data.startsWith(u"sz:")) {
        v.type = TRegDataType::rdString;
        v.text = unescape(data.mid(3));
        return v;
    }
    bool ok = false;
    if (data.startsWith(u"dword:")) {
        const int n = data.mid(6).toInt(&ok);
        if (ok) {
            v.type = TRegDataType::rdInteger;
            v.integer = n;
            return v;
        }
    } else if (data.startsWith(u"hex:")) {
        const QByteArray hex = data.mid(4).toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        if (bytes.toHex() == hex.toLower()) {
            v.type = TRegDataType::rdBinary;
            v.binary = bytes;
            return v;
        }
    }
    // Unknown or damaged: kept as written, read as no value of any kind.
    v.type = TRegDataType::rdUnknown;
    v.text = data.toString();
    return v;
}

QByteArray stampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
           + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + ':'
           + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}

[[noreturn]] void fail(const QString& path, int err)
{
    throw SettingsError(QStringLiteral("De instellingen konden niet worden opgeslagen in %1: %2")
                            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(err))));
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

RegValue* RegKey::find(const QString& name)
{
    for (RegValue& v : values) {
        if (sameName(v.name, name))
            return &v;
    }
    return nullptr;
}

const RegValue* RegKey::find(const QString& name) const
{
    return const_cast<RegKey*>(this)->find(name);
}

void RegKey::set(const RegValue& value)
{
    if (RegValue* old = find(value.name)) {
        const QString kept = old->name;
        *old = value;
        old->name = kept;
    } else {
        values.append(value);
    }
}

bool RegKey::remove(const QString& name)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (sameName(values[i].name, name)) {
            values.removeAt(i);
            return true;
        }
    }
    return false;
}

RegistryFile::RegistryFile(const QString& path)
    : m_path(path)
{
}

void RegistryFile::setBeforeReplaceHook(std::function<void(const QString&)> hook)
{
    replaceHook() = std::move(hook);
}

QString RegistryFile::normalizePath(const QString& path)
{
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

bool RegistryFile::isAtOrBelow(const QString& path, const QString& parent)
{
    if (parent.isEmpty())
        return true;
    if (path.size() == parent.size())
        return sameName(path, parent);
    return path.size() > parent.size() && path[parent.size()] == QLatin1Char('\\')
           && sameName(path.left(parent.size()), parent);
}

void RegistryFile::refresh()
{
    if (m_unsaved)
        return;
    const QByteArray stamp = stampOf(m_path);
    if (!stamp.isEmpty() && stamp == m_stamp)
        return;
    m_keys.clear();
    m_stamp = stamp;
    if (stamp.isEmpty())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_stamp.clear();
        return;
    }
    parse(file.readAll());
}

void RegistryFile::parse(const QByteArray& bytes)
{
    m_keys.clear();
    RegKey* current = nullptr;
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = &createKey(unescapePath(line.mid(1, line.size() - 2)));
            continue;
        }
        const qsizetype eq = separatorOf(line);
        if (!current || eq <= 0)
            continue;
        const QString name = unescape(line.left(eq));
        // A name written twice: the last one wins.
        current->set(parseValue(name, line.mid(eq + 1)));
    }
}

QByteArray RegistryFile::serialize() const
{
    QString out = QStringLiteral("; Kolvanta EAB settings\n");
    for (const RegKey& key : m_keys) {
        out += QStringLiteral("\n[") + escapePath(key.path) + QStringLiteral("]\n");
        for (const RegValue& v : key.values) {
            out += escape(v.name, QStringLiteral("=[;#")) + QLatin1Char('=');
            switch (v.type) {
            case TRegDataType::rdString:
                out += QStringLiteral("sz:") + escape(v.text, {});
                break;
            case TRegDataType::rdInteger:
                out += QStringLiteral("dword:") + QString::number(v.integer);
                break;
            case TRegDataType::rdBinary:
                out += QStringLiteral("hex:") + QString::fromLatin1(v.binary.toHex().toUpper());
                break;
            case TRegDataType::rdUnknown:
                out += v.text;
                break;
            }
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

void RegistryFile::save()
{
    // Until the new file is in place, the next read goes back to the disk.
    m_stamp.clear();
    m_unsaved = false;
    const QFileInfo info(m_path);
    const QString dir = info.absolutePath();
    if (!QDir().exists(dir)) {
        if (!QDir().mkpath(dir))
            fail(m_path, errno ? errno : EACCES);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }

    QByteArray tmpl = QFile::encodeName(m_path) + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        fail(m_path, errno);
    const QString tmpPath = QFile::decodeName(tmpl);
    const QByteArray data = serialize();
    if (!writeAll(fd, data) || ::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.constData());
        fail(m_path, err);
    }
    ::close(fd);
    try {
        if (replaceHook())
            replaceHook()(tmpPath);
    } catch (...) {
        ::unlink(tmpl.constData());
        throw;
    }
    if (::rename(tmpl.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        fail(m_path, err);
    }
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    m_stamp = stampOf(m_path);
}

RegKey* RegistryFile::key(const QString& path)
{
    const QString p = normalizePath(path);
    for (RegKey& k : m_keys) {
        if (sameName(k.path, p))
            return &k;
    }
    return nullptr;
}

const RegKey* RegistryFile::key(const QString& path) const
{
    return const_cast<RegistryFile*>(this)->key(path);
}

RegKey& RegistryFile::createKey(const QString& path)
{
    if (RegKey* k = key(path))
        return *k;
    m_keys.append(RegKey{normalizePath(path), {}});
    return m_keys.last();
}

bool RegistryFile::keyOpens(const QString& path) const
{
    const QString p = normalizePath(path);
    for (const RegKey& k : m_keys) {
        if (isAtOrBelow(k.path, p))
            return true;
    }
    return false;
}

bool RegistryFile::removeTree(const QString& path)
{
    const QString p = normalizePath(path);
    return m_keys.removeIf([&](const RegKey& k) { return isAtOrBelow(k.path, p); }) > 0;
}

QList<RegKey*> RegistryFile::tree(const QString& path)
{
    const QString p = normalizePath(path);
    QList<RegKey*> out;
    for (RegKey& k : m_keys) {
        if (isAtOrBelow(k.path, p))
            out.append(&k);
    }
    return out;
}

} // namespace kv::settings
