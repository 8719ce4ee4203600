/*
 * Keeps a settings file that mirrors registry keys: bracketed key paths, each followed by
 * name=type:data lines, held as a list of RegKey objects indexed by case-folded path. refresh
 * reloads the file only when its stat stamp changed and m_unsaved is not set. parse reads the file
 * line by line, keeping what it can and flagging anything else as damage. save writes serialize's
 * output to a temporary file beside the target and renames it over, first copying a damaged
 * original aside. Notices from that copy go to a handler or wait for takeNotices.
 */
#include "platform/settings/registryfile.h"

#include "platform/filefailure.h"
#include "platform/termination.h"

#include "platform/settings/filereading.h"
#include "platform/text/cp1252.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kv::settings {

namespace {

std::function<void(const QString&)>& replaceHook()
{
    // One hook for the whole process, run with the temporary file's path just before that file
    // replaces the settings file.
    static std::function<void(const QString&)> hook;
    return hook;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString folded(const QString& name)
{
    return name.toCaseFolded();
}

QString escape(const QString& text, const QString& special)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // A backslash is doubled, and control characters and any character in special become \x
        // followed by two lowercase hex digits. With special "=[;#", "a=b" becomes "a\x3db".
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
        // A lone trailing backslash is kept as it stands.
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar n = text[i + 1];
        // "\x" needs two more characters. If they are not hex, the x is taken literally, like any
        // other escaped character.
        if (n == QLatin1Char('x') && i + 3 < text.size()) {
            bool ok = false;
            const uint code = text.mid(i + 2, 2).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 3;
                continue;
            }
        }
        // Any other escaped character stands for itself, so a doubled backslash reads back as one.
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
        // "A]B" becomes "A%5dB", so a path cannot end its own header early. '%' itself is escaped
        // too, so the escape round-trips.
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
        // A '%' without two following hex digits is kept literally.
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

// Raw control characters never come from this program's writer (it escapes them): damage.
bool hasControl(QStringView text)
{
    for (QChar c : text) {
        // Tab is the one control character allowed.
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// Position of the first '=' that is not escaped.
qsizetype separatorOf(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        // A backslash hides the character after it. In a doubled backslash before '=', the second
        // backslash is the hidden one, so the '=' still separates.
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
    // The prefix picks the type: "sz:" for text, "dword:" for a signed 32-bit decimal and "hex:"
    // for bytes.
    if (data.startsWith(u"sz:")) {
        v.type = TRegDataType::rdString;
        v.text = unescape(data.mid(3));
        return v;
    }
    bool ok = false;
    if (data.startsWith(u"dword:")) {
        // A number outside int range, or no number at all, fails and falls through to rdUnknown.
        const int n = data.mid(6).toInt(&ok);
        if (ok) {
            v.type = TRegDataType::rdInteger;
            v.integer = n;
            return v;
        }
    } else if (data.startsWith(u"hex:")) {
        const QByteArray hex = data.mid(4).toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex skips characters it cannot read, so the bytes are re-encoded and compared. "0G"
        // or an odd count of digits does not match and stays unknown, while "hex:" alone gives
        // empty bytes.
        if (bytes.toHex() == hex.toLower()) {
            v.type = TRegDataType::rdBinary;
            v.binary = bytes;
            return v;
        }
    }
    // Unknown or damaged: kept as written, read as no value of any kind.
    v.type = TRegDataType::rdUnknown;
    // The whole data, prefix included, is kept, so serialize writes the line back unchanged.
    v.text = data.toString();
    return v;
}

QByteArray stampOf(const QString& path)
{
    struct stat st {};
    // An empty stamp means stat failed, for instance because there is no file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Device, inode, size, modification time to the nanosecond and status-change nanoseconds,
    // joined into one string that refresh and save compare.
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
           + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + ':'
           + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}

[[noreturn]] void fail(const QString& path, int err)
{
    throw SettingsError(QStringLiteral("De instellingen konden niet worden opgeslagen in %1: %2")
                            .arg(QDir::toNativeSeparators(path), kv::fileWriteFailure(path, err)));
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than asked, so the loop continues from where it stopped.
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
    const auto it = m_index.constFind(folded(name));
    // m_index maps a folded name to that value's position in m_values.
    return it == m_index.cend() ? nullptr : &m_values[*it];
}

const RegValue* RegKey::find(const QString& name) const
{
    return const_cast<RegKey*>(this)->find(name);
}

void RegKey::set(const RegValue& value)
{
    if (RegValue* old = find(value.name)) {
        // A replaced value keeps the stored spelling of its name, so setting "path" over "Path"
        // keeps "Path".
        const QString kept = old->name;
        *old = value;
        old->name = kept;
    } else {
        m_index.insert(folded(value.name), m_values.size());
        m_values.append(value);
    }
}

bool RegKey::remove(const QString& name)
{
    const auto it = m_index.constFind(folded(name));
    if (it == m_index.cend())
        return false;
    m_values.removeAt(*it);
    // Removing a value shifts every later value down one place, so the whole index is rebuilt.
    m_index.clear();
    for (qsizetype i = 0; i < m_values.size(); ++i)
        m_index.insert(folded(m_values[i].name), i);
    return true;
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
    // Empty parts are dropped, so "\A\\B\" becomes "A\B".
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

bool RegistryFile::isAtOrBelow(const QString& path, const QString& parent)
{
    // The empty path is the root, which lies above every key.
    if (parent.isEmpty())
        return true;
    if (path.size() == parent.size())
        return sameName(path, parent);
    // The character after the parent must be a backslash, so "Soft\App" is below "Soft" but
    // "Software" is not. Both paths are compared in normalized form.
    return path.size() > parent.size() && path[parent.size()] == QLatin1Char('\\')
           && sameName(path.left(parent.size()), parent);
}

void RegistryFile::refresh()
{
    // In-memory changes not yet saved are never replaced by the file.
    if (m_unsaved)
        return;
    const QByteArray stamp = stampOf(m_path);
    // An empty stamp never counts as unchanged, so a missing or unreadable file is checked again
    // on every refresh.
    if (!stamp.isEmpty() && stamp == m_stamp)
        return;
    m_keys.clear();
    m_keyIndex.clear();
    m_stamp.clear();
    m_readError.clear();
    m_damaged = false;
    m_original.clear();
    m_readStamp.clear();
    FileRead read = readWholeFile(m_path);
    switch (read.status) {
    case ReadStatus::Missing:
        // A missing file is treated as an empty store.
        m_stamp = stamp;
        return;
    case ReadStatus::Failed:
        // Tried again at the next read; never taken for an empty file.
        m_readError = read.error;
        return;
    case ReadStatus::Read:
        break;
    }
    m_stamp = stamp;
    // m_readStamp identifies this read for keepDamagedOriginal, which copies each damaged read
    // once.
    m_readStamp = stamp;
    if (!parse(read.bytes)) {
        m_damaged = true;
        // The raw bytes are kept only for a damaged file, so the next save can copy them aside.
        m_original = std::move(read.bytes);
    }
}

bool RegistryFile::parse(const QByteArray& bytes)
{
    m_keys.clear();
    m_keyIndex.clear();
    bool whole = true;
    qsizetype current = -1;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    // A UTF-8 byte order mark is skipped; no other mark is recognised.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        p += 3;
    while (p < end) {
        const char* eol = p;
        while (eol < end && *eol != '\n' && *eol != '\r')
            ++eol;
        const QByteArrayView raw(p, eol - p);
        p = eol;
        if (p < end)
            p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1; // "\r\n", "\n" or a lone "\r"
        // Empty lines are skipped and do not count as damage.
        if (raw.isEmpty())
            continue;

        // Each line is decoded on its own, so one 8-bit line does not spoil the others.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(raw);
        if (utf8.hasError()) {
            // Text typed in an 8-bit editor; kept, but the file is not what this program wrote.
            text = fromCp1252(raw);
            whole = false;
        }
        QStringView line(text);
        // A line is a comment only when ';' or '#' is its very first character, with no blanks
        // before it.
        if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // A header that lost its "]" or has junk after it still names its key, so the values below stay there.
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // Without ']', the rest of the line is trimmed; with one, the text in between is taken
            // as it is. Either way, anything other than ']' as the last character marks the file
            // as not whole.
            const QStringView path = close < 0 ? line.mid(1).trimmed() : line.mid(1, close - 1);
            if (close != line.size() - 1)
                whole = false;
            if (hasControl(path)) {
                whole = false;
                // With a damaged header, current is -1, so the value lines below it are dropped
                // until the next good header.
                current = -1;
                continue;
            }
            // createKey may return an existing key, so a repeated header adds its values to the
            // first one. The position is stored as an index because m_keys can move as keys are
            // added.
            current = &createKey(unescapePath(path)) - m_keys.constData();
            continue;
        }
        if (hasControl(line)) {
            whole = false;
            continue;
        }
        const qsizetype eq = separatorOf(line);
        // A value line before any key, without '=', or starting with '=' is dropped.
        if (current < 0 || eq <= 0) {
            whole = false;
            continue;
        }
        const QString name = unescape(line.left(eq));
        // A name written twice: the last one wins.
        m_keys[current].set(parseValue(name, line.mid(eq + 1)));
    }
    return whole;
}

QByteArray RegistryFile::serialize() const
{
    QString out = QStringLiteral("; Kolvanta EAB settings\n");
    for (const RegKey& key : m_keys) {
        // Each key is preceded by a blank line, and keys and values follow list order, so the file
        // keeps the order they were read or created in.
        out += QStringLiteral("\n[") + escapePath(key.path) + QStringLiteral("]\n");
        for (const RegValue& v : key.values()) {
            // Names also escape '=', '[', ';' and '#', so a name can neither split at the wrong
            // '=' nor read back as a header or a comment.
            out += escape(v.name, QStringLiteral("=[;#")) + QLatin1Char('=');
            switch (v.type) {
            case TRegDataType::rdString:
                // Text values leave '=' unescaped, since only the first unescaped '=' on a line
                // separates name from data.
                out += QStringLiteral("sz:") + escape(v.text, {});
                break;
            case TRegDataType::rdInteger:
                out += QStringLiteral("dword:") + QString::number(v.integer);
                break;
            case TRegDataType::rdBinary:
                // Written in uppercase hex; parseValue compares in lowercase, so either case reads
                // back.
                out += QStringLiteral("hex:") + QString::fromLatin1(v.binary.toHex().toUpper());
                break;
            case TRegDataType::rdUnknown:
                out += v.text;
                break;
            }
            out += QLatin1Char('\n');
        }
    }
    // The output is UTF-8 with LF line ends and no byte order mark.
    return out.toUtf8();
}

void RegistryFile::save()
{
    // Until the new file is in place, the next read goes back to the disk.
    m_stamp.clear();
    m_unsaved = false;
    // A file that could not be read is never replaced, because its contents are unknown.
    if (!m_readError.isEmpty()) {
        throw SettingsError(QStringLiteral("De instellingen konden niet worden opgeslagen in %1: het bestand kon niet worden "
                                           "gelezen (%2). Het wordt niet overschreven, zodat er niets verloren gaat.")
                                .arg(QDir::toNativeSeparators(m_path), m_readError));
    }
    const QFileInfo info(m_path);
    const QString dir = info.absolutePath();
    if (!QDir().exists(dir)) {
        // mkpath creates every missing parent. A failure with no errno set is reported as EACCES,
        // and the new folder is then restricted to its owner.
        if (!QDir().mkpath(dir))
            fail(m_path, errno ? errno : EACCES);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    // A damaged file is copied aside once per read. If the copy fails, keepDamagedOriginal throws
    // and the file stays untouched.
    if (m_damaged && m_readStamp != m_keptStamp)
        keepDamagedOriginal();

    QByteArray tmpl = QFile::encodeName(m_path) + ".XXXXXX";
    // mkstemp fills in XXXXXX with a unique suffix and creates the file beside the target, so the
    // rename stays within one folder.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        fail(m_path, errno);
    const QString tmpPath = QFile::decodeName(tmpl);
    // A termination cut short by the watchdog leaves no half-written file beside the settings.
    const kv::TerminationCleanup cleanup(tmpl.toStdString());
    const QByteArray data = serialize();
    // The owner-only mode and fsync come before the rename, so the new file is complete on disk
    // before it takes the old one's name.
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
    // rename replaces the old file in one step, so a reader sees either the old file or the new
    // one.
    if (::rename(tmpl.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        fail(m_path, err);
    }
    // Syncing the folder makes the rename itself durable; if the folder cannot be opened, this
    // step is skipped.
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    // The new stamp makes the next refresh treat the file just written as already loaded.
    m_stamp = stampOf(m_path);
    m_damaged = false;
}

void RegistryFile::keepDamagedOriginal()
{
    // The copy is named after the file with ".damaged-" and the date in yyyy-MM-dd. When that name
    // exists, "-2" up to "-999" is appended.
    const QString base = m_path + QStringLiteral(".damaged-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QString copy = base;
    int fd = -1;
    for (int n = 2; n < 1000; ++n) {
        fd = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // O_EXCL makes an existing name fail with EEXIST instead of being overwritten; any other
        // error ends the search.
        if (fd >= 0 || errno != EEXIST)
            break;
        copy = base + QLatin1Char('-') + QString::number(n);
    }
    const auto refuse = [this, &copy](int err) {
        throw SettingsError(QStringLiteral("Het instellingenbestand %1 is beschadigd en er kon geen kopie van worden gemaakt (%2). "
                                           "Het wordt niet overschreven, zodat er niets verloren gaat.")
                                .arg(QDir::toNativeSeparators(m_path), kv::fileWriteFailure(copy, err)));
    };
    // fd is still negative when every name was taken or the open failed, and errno holds that
    // failure.
    if (fd < 0)
        refuse(errno);
    if (!writeAll(fd, m_original) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(copy).constData());
        refuse(err);
    }
    ::close(fd);
    // Marks this read as copied, so saving the same damaged read again makes no second copy.
    m_keptStamp = m_readStamp;
    m_original.clear();
    notify(QStringLiteral("Het instellingenbestand %1 was beschadigd. Wat nog leesbaar was, is bewaard; "
                          "het oorspronkelijke bestand staat ernaast als %2.")
               .arg(QDir::toNativeSeparators(m_path), QFileInfo(copy).fileName()));
}

void RegistryFile::notify(const QString& text)
{
    // With a handler set, a notice goes straight to it; otherwise it waits for takeNotices.
    if (m_noticeHandler)
        m_noticeHandler(text);
    else
        m_notices.append(text);
}

QStringList RegistryFile::takeNotices()
{
    // Returns the queued notices and leaves the queue empty.
    return std::exchange(m_notices, {});
}

RegKey* RegistryFile::key(const QString& path)
{
    // Paths are normalized and folded, so "A\b" and "\a\B\" find the same key.
    const auto it = m_keyIndex.constFind(folded(normalizePath(path)));
    return it == m_keyIndex.cend() ? nullptr : &m_keys[*it];
}

const RegKey* RegistryFile::key(const QString& path) const
{
    return const_cast<RegistryFile*>(this)->key(path);
}

RegKey& RegistryFile::createKey(const QString& path)
{
    // An existing key is returned as it is, keeping its spelling.
    if (RegKey* k = key(path))
        return *k;
    const QString p = normalizePath(path);
    m_keyIndex.insert(folded(p), m_keys.size());
    m_keys.append(RegKey(p));
    // The reference points into m_keys and stays valid only until m_keys changes.
    return m_keys.last();
}

bool RegistryFile::keyOpens(const QString& path) const
{
    const QString p = normalizePath(path);
    for (const RegKey& k : m_keys) {
        // True when the key itself, or any key below it, exists. A parent of stored keys counts
        // even without an entry of its own.
        if (isAtOrBelow(k.path, p))
            return true;
    }
    return false;
}

bool RegistryFile::removeTree(const QString& path)
{
    const QString p = normalizePath(path);
    // Removes the key and every key below it. The index is rebuilt because the positions shift.
    if (m_keys.removeIf([&](const RegKey& k) { return isAtOrBelow(k.path, p); }) == 0)
        return false;
    m_keyIndex.clear();
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        m_keyIndex.insert(folded(m_keys[i].path), i);
    return true;
}

QList<RegKey*> RegistryFile::tree(const QString& path)
{
    const QString p = normalizePath(path);
    QList<RegKey*> out;
    for (RegKey& k : m_keys) {
        // The pointers refer into m_keys and stay valid only until keys are added or removed.
        if (isAtOrBelow(k.path, p))
            out.append(&k);
    }
    return out;
}

} // namespace kv::settings
