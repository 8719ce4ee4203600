/*
 * Writes and reads zip archives through libzip. ZipWriter opens a temporary file beside the target
 * in its constructor, and addFile, addFiles and addData add entries to it. commit then closes the
 * archive, syncs it and renames it over the target. Skipped entries and errors collect in one
 * ZipResult, and once it is Fatal every later add does nothing. ZipReader opens an archive
 * read-only and lists its entries in the constructor; it can read one entry into memory or extract
 * chosen entries into a folder. Before writing, extraction refuses unsafe names, links, and totals
 * above the limit or the free space.
 */
#include "platform/zip/ziparchive.h"
#include "platform/filefailure.h"
#include "platform/filemask.h"

#include "platform/progress.h"

#include <QDir>
#include <QDirIterator>
#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kv::zip {

namespace {

// zlib's own default: a file about 1% larger than at the best level (libzip's 0), in a third of the time.
constexpr zip_uint32_t kDeflateLevel = 6;

// Quotes a path for messages, in the platform's native separators, so that every message names
// files the same way.
QString q(const QString& s)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(s) + QLatin1Char('"');
}

// The text of a libzip error record, decoded from the local 8-bit encoding.
QString zipErrorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString zipErrorText(int code)
{
    // Wraps a bare libzip error code, as zip_open reports it, in a temporary error record to reuse
    // the text lookup, and releases the record before returning.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = zipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

// Case-insensitive wildcard match of a whole name: '*' any run, '?' one character.
void addDetail(ZipResult& result, const QString& line)
{
    // Adds a line of detail and raises Ok to Warning. A Warning or Fatal outcome is left as it is,
    // so a skipped entry never hides a failure.
    result.details << line;
    if (result.outcome == Outcome::Ok)
        result.outcome = Outcome::Warning;
}

void fail(ZipResult& result, const QString& message)
{
    // The first fatal message becomes the result's message and later ones only go to details, so
    // the message names the first cause.
    if (result.outcome != Outcome::Fatal) {
        result.outcome = Outcome::Fatal;
        result.message = message;
    } else {
        result.details << message;
    }
}

QString sizeText(qint64 bytes)
{
    // Uses one decimal, 1024-based units and Dutch separators: 1536 bytes gives "1,5 KB".
    return QLocale(QLocale::Dutch, QLocale::Netherlands).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// Bytes an unprivileged writer may still use on the file system of path; -1 when unknown.
qint64 freeSpace(const QString& path)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Multiplies the blocks available by the fragment size: 1000 blocks of 4096 bytes give 4 096
    // 000.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool fsyncPath(const QString& path, int flags)
{
    // Callers pass O_RDONLY for a file and add O_DIRECTORY for a folder. O_CLOEXEC keeps the
    // descriptor out of any child process. Returns false when open or fsync fails.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Keeps the message as a QString beside the std::string that what() returns.
ZipError::ZipError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

bool matchesMask(const QString& relativePath, const QString& mask)
{
    // A mask with a slash is matched against the whole relative path, any other mask only against
    // the last part. So "*.txt" matches "sub/a.txt" through "a.txt".
    if (mask.contains(QLatin1Char('/')))
        return matchesFileMask(relativePath, mask);
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    return matchesFileMask(slash < 0 ? relativePath : relativePath.mid(slash + 1), mask);
}

bool matchesAnyMask(const QString& relativePath, const QStringList& masks)
{
    // An empty list matches nothing. In addFiles, empty masks therefore select no file and empty
    // excludes keep every file.
    for (const QString& mask : masks) {
        if (matchesMask(relativePath, mask))
            return true;
    }
    return false;
}

QString safeRelativePath(const QString& entryName, QString* reason)
{
    // On refusal the result is empty and reason, when given, says why; on success reason is
    // cleared. For example, "a\\.\\b//c" gives "a/b/c", while "../x" and "/x" are refused.
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return QString();
    };
    if (entryName.contains(QChar(0)))
        return refuse(QStringLiteral("de naam bevat een ongeldig teken"));
    QString name = entryName;
    // Backslashes count as separators, so "\\x" is refused as absolute and "a\\..\\b" as leaving
    // the folder.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("absoluut pad"));
    QStringList parts;
    // SkipEmptyParts collapses "a//b" and drops a trailing slash, so "dir/" gives "dir".
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return refuse(QStringLiteral("verwijst naar een bovenliggende map"));
        parts << part;
    }
    // A name made only of separators and dots, such as "./", leaves nothing.
    if (parts.isEmpty())
        return refuse(QStringLiteral("lege naam"));
    const QString& first = parts.first();
    // Only the first part is checked: "C:" or "c:x" at the start is refused, but "a/c:x" is not.
    if (first.size() >= 2 && first.at(1) == QLatin1Char(':') && first.at(0).isLetter())
        return refuse(QStringLiteral("bevat een stationsletter"));
    if (reason)
        reason->clear();
    return parts.join(QLatin1Char('/'));
}

// ---------------------------------------------------------------------------------------------------
// ZipWriter

struct ZipWriter::Impl
{
    // The absolute path of the archive to replace, set in the constructor and compared in
    // addFiles.
    QString target;
    // The file libzip writes; only a successful commit renames it over the target.
    QTemporaryFile temp;
    // The libzip handle, open from the constructor until commit. It is null when opening failed or
    // after commit.
    zip_t* za = nullptr;
    ZipResult result;
    // The stored, normalised names in the order added, used for duplicate checks and by
    // entryNames.
    QStringList names;
    // A std::list never moves its elements, so the pointer given to zip_source_buffer stays valid
    // while later buffers are added.
    std::list<QByteArray> buffers; // data handed to libzip stays alive until the archive is closed
    kv::Progress* progress = nullptr;
    // Set by the libzip callbacks during commit when the progress asks to stop. It decides the
    // message of a failed close.
    bool cancelled = false;

    ~Impl()
    {
        // An archive that was never committed is discarded, so libzip writes nothing;
        // QTemporaryFile then removes its file by default.
        if (za)
            zip_discard(za);
    }

    // Each add method and the loop in addFiles check this, so after the first fatal error nothing
    // more is added.
    bool usable() const { return za && result.outcome != Outcome::Fatal; }

    // Index of the new entry, -1 with error set on failure (the source is freed then).
    zip_int64_t addSource(zip_source_t* src, const QString& entryName, QString* error)
    {
        // A null source means libzip could not make it, and its error sits on the archive.
        if (!src) {
            *error = zipErrorText(zip_get_error(za));
            return -1;
        }
        const QByteArray utf8 = entryName.toUtf8();
        const zip_int64_t index = zip_file_add(za, utf8.constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that zip_file_add refused still belongs to the caller, so it is freed here.
            zip_source_free(src);
            *error = zipErrorText(zip_get_error(za));
            return -1;
        }
        // Deflate at kDeflateLevel is chosen per entry, once the entry exists.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel);
        // The name is recorded only after the entry is in the archive.
        names << entryName;
        return index;
    }

    // Refuses duplicates and unsafe names before they reach the archive.
    bool acceptName(const QString& entryName, QString* stored)
    {
        QString reason;
        const QString safe = safeRelativePath(entryName, &reason);
        // safeRelativePath drops a trailing slash, so a folder name has to be caught on the raw
        // name.
        if (!safe.isEmpty() && entryName.endsWith(QLatin1Char('/')))
            reason = QStringLiteral("naam van een map");
        // An unsafe name is fatal and stops the writer, whereas a duplicate only warns and is
        // skipped.
        if (safe.isEmpty() || !reason.isEmpty()) {
            fail(result, QStringLiteral("Ongeldige naam %1 voor zip-archief %2: %3").arg(q(entryName), q(target), reason));
            return false;
        }
        // Duplicates are compared after normalisation and with case, so "a//b" repeats "a/b" but
        // "A/b" does not.
        if (names.contains(safe)) {
            addDetail(result, QStringLiteral("%1: dubbele naam, overgeslagen").arg(safe));
            return false;
        }
        *stored = safe;
        return true;
    }
};

ZipWriter::ZipWriter(const QString& archivePath)
    : d(std::make_unique<Impl>())
{
    // Absolute, so it can be compared with the absolute paths of the files found in addFiles.
    d->target = QFileInfo(archivePath).absoluteFilePath();
    const QFileInfo info(d->target);
    const QFileInfo folder(info.absolutePath());
    // An empty path or a folder cannot become an archive. A fatal result here turns every add into
    // a no-op, and commit reports it.
    if (archivePath.isEmpty() || info.isDir()) {
        fail(d->result, QStringLiteral("Zip-archief %1 kan niet worden geschreven: dit is een map.").arg(q(d->target)));
        return;
    }
    if (!folder.isDir()) {
        fail(d->result, QStringLiteral("Zip-archief %1 kan niet worden geschreven: de map %2 bestaat niet.")
                            .arg(q(d->target), q(folder.absoluteFilePath())));
        return;
    }
    // The temporary file lies in the target's folder, so the final rename stays within one file
    // system. QTemporaryFile replaces the X's with a unique suffix.
    d->temp.setFileTemplate(d->target + QStringLiteral(".XXXXXX"));
    if (!d->temp.open()) {
        fail(d->result, QStringLiteral("Zip-archief %1 kan niet worden geschreven: %2").arg(q(d->target), kv::fileWriteFailure(d->target, d->temp)));
        return;
    }
    // Closed so that libzip can open it by name. QTemporaryFile still owns the name and removes
    // the file unless autoRemove is turned off.
    d->temp.close();
    int err = 0;
    // ZIP_TRUNCATE makes libzip ignore whatever the existing file holds and start a new archive.
    d->za = zip_open(QFile::encodeName(d->temp.fileName()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!d->za)
        fail(d->result, QStringLiteral("Zip-archief %1 kan niet worden geschreven: %2").arg(q(d->target), zipErrorText(err)));
}

ZipWriter::~ZipWriter() = default;

int ZipWriter::addFiles(const QString& baseFolder, const QStringList& masks, const QStringList& excludes, const QString& prefix)
{
    // Returns how many files were added: 0 when the writer already failed or the folder is
    // missing.
    if (!d->usable())
        return 0;
    const QDir base(baseFolder);
    if (!base.exists()) {
        fail(d->result, QStringLiteral("Map %1 bestaat niet.").arg(q(baseFolder)));
        return 0;
    }
    // The archive's own temporary file and the target are left out, so an archive written inside
    // baseFolder never adds itself or the file it replaces.
    const QString ownTemp = QFileInfo(d->temp.fileName()).absoluteFilePath();
    QStringList found;
    // Regular files (and links to them) only: reading a pipe or a device would block or never end.
    QDirIterator it(base.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = base.relativeFilePath(path);
        // A file needs a match in masks and none in excludes; both are tried on the path relative
        // to baseFolder.
        if (!matchesAnyMask(rel, masks) || matchesAnyMask(rel, excludes))
            continue;
        const QString abs = it.fileInfo().absoluteFilePath();
        if (abs == d->target || abs == ownTemp)
            continue;
        found << rel;
    }
    found.sort(); // a stable order, whatever the file system gives
    int added = 0;
    for (const QString& rel : std::as_const(found)) {
        // prefix is put before rel as it is: "data/" and "sub/a.txt" give "data/sub/a.txt", while
        // "data" would give "datasub/a.txt".
        if (addFile(base.absoluteFilePath(rel), prefix + rel))
            ++added;
        // A duplicate only warns and the loop goes on; a fatal error ends it.
        if (!d->usable())
            break;
    }
    return added;
}

bool ZipWriter::addFile(const QString& sourcePath, const QString& entryName)
{
    if (!d->usable())
        return false;
    QString name;
    // The entry name is checked before the file, so an unsafe name fails even when the file is
    // readable.
    if (!d->acceptName(entryName, &name))
        return false;
    QFile probe(sourcePath);
    // Opening the file now reports an unreadable file, with its reason, here rather than as a
    // libzip error when commit reads it.
    if (!QFileInfo(sourcePath).isFile() || !probe.open(QIODevice::ReadOnly)) {
        fail(d->result, QStringLiteral("Bestand %1 kan niet worden gelezen: %2")
                            .arg(q(sourcePath), kv::fileReadFailure(sourcePath, probe)));
        return false;
    }
    probe.close();
    // Start 0 and length -1 take the whole file; libzip reads it when the archive is closed.
    zip_source_t* src = zip_source_file(d->za, QFile::encodeName(sourcePath).constData(), 0, -1);
    QString error;
    if (d->addSource(src, name, &error) < 0) {
        fail(d->result, QStringLiteral("Bestand %1 kan niet worden toegevoegd: %2").arg(q(sourcePath), error));
        return false;
    }
    return true;
}

bool ZipWriter::addData(const QString& entryName, const QByteArray& data, const QDateTime& modified)
{
    if (!d->usable())
        return false;
    QString name;
    if (!d->acceptName(entryName, &name))
        return false;
    // The data is kept in buffers for the archive's life. libzip gets a pointer to it and, with
    // freep 0, never frees it.
    d->buffers.push_back(data);
    const QByteArray& kept = d->buffers.back();
    zip_source_t* src = zip_source_buffer(d->za, kept.constData(), static_cast<zip_uint64_t>(kept.size()), 0);
    QString error;
    const zip_int64_t index = d->addSource(src, name, &error);
    if (index < 0) {
        fail(d->result, QStringLiteral("%1 kan niet aan het zip-archief worden toegevoegd: %2").arg(q(name), error));
        return false;
    }
    // Sets the entry's time in whole seconds since the epoch.
    zip_file_set_mtime(d->za, static_cast<zip_uint64_t>(index), static_cast<time_t>(modified.toSecsSinceEpoch()), 0);
    return true;
}

QStringList ZipWriter::entryNames() const
{
    // The names as stored after normalisation, in the order added; skipped duplicates are not
    // included.
    return d->names;
}

const ZipResult& ZipWriter::result() const
{
    return d->result;
}

ZipResult ZipWriter::commit(kv::Progress* progress)
{
    ZipResult& result = d->result;
    // There is no handle when the constructor failed (already fatal) or when commit already ran;
    // the second case is reported as already written.
    if (!d->za) {
        if (result.outcome != Outcome::Fatal)
            fail(result, QStringLiteral("Zip-archief %1 is al geschreven.").arg(q(d->target)));
        return result;
    }
    // An archive without entries is never written.
    if (result.outcome != Outcome::Fatal && d->names.isEmpty())
        fail(result, QStringLiteral("Geen bestanden gevonden om in zip-archief %1 te plaatsen.").arg(q(d->target)));
    if (result.outcome == Outcome::Fatal) {
        // On failure the target stays untouched and the temporary file is removed.
        zip_discard(d->za);
        d->za = nullptr;
        d->temp.remove();
        return result;
    }

    if (progress) {
        d->progress = progress;
        progress->setPosition(0);
        // Progress is reported in steps of 1%: a fraction of 0.37 gives position 37. A true return
        // from setPosition is taken as a request to stop.
        zip_register_progress_callback_with_state(
            d->za, 0.01,
            [](zip_t*, double done, void* ud) {
                auto* self = static_cast<Impl*>(ud);
                if (self->progress->setPosition(done * 100.0))
                    self->cancelled = true;
            },
            nullptr, d.get());
        // Returning 1 makes libzip abort the close, which then fails and is reported as cancelled.
        zip_register_cancel_callback_with_state(
            d->za,
            [](zip_t*, void* ud) {
                auto* self = static_cast<Impl*>(ud);
                if (self->progress->poll())
                    self->cancelled = true;
                return self->cancelled ? 1 : 0;
            },
            nullptr, d.get());
    }

    // zip_close writes every entry into the temporary file, reading the files and buffers only
    // now.
    const int closed = zip_close(d->za);
    if (closed != 0) {
        // The error is read before zip_discard frees the handle.
        const QString error = d->cancelled ? QStringLiteral("afgebroken") : zipErrorText(zip_get_error(d->za));
        zip_discard(d->za);
        d->za = nullptr;
        d->temp.remove();
        fail(result, QStringLiteral("Zip-archief %1 kan niet worden geschreven: %2").arg(q(d->target), error));
        return result;
    }
    // A successful zip_close has already freed the handle, so the destructor must not discard it
    // again.
    d->za = nullptr;

    // Same permissions as the archive it replaces, else the usual ones for a new file.
    const QString tempName = d->temp.fileName();
    // An existing archive keeps its mode bits, setuid, setgid and sticky included. A new one gets
    // 0666 less the umask, so umask 022 gives 0644. The umask can only be read by setting it, so
    // it is set back at once. Without the chmod the archive would keep QTemporaryFile's owner-only
    // mode.
    struct stat old;
    mode_t mode;
    if (::stat(QFile::encodeName(d->target).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(tempName).constData(), mode);

    // The data is flushed to disk before the rename, so a crash leaves either the old archive or
    // the whole new one. rename replaces the target in one step.
    if (!fsyncPath(tempName, O_RDONLY)
        || ::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(d->target).constData()) != 0) {
        // errno is saved across the remove, which may change it, so the message gives the cause
        // from fsync or rename.
        const int err = errno;
        d->temp.remove();
        errno = err;
        fail(result, QStringLiteral("Zip-archief %1 kan niet worden geschreven: %2").arg(q(d->target), kv::fileWriteFailure(d->target, errno)));
        return result;
    }
    // The temporary name now belongs to the target, so QTemporaryFile must not remove it.
    d->temp.setAutoRemove(false);
    // Syncing the folder makes the rename itself durable.
    fsyncPath(QFileInfo(d->target).absolutePath(), O_RDONLY | O_DIRECTORY);
    if (progress)
        progress->setPosition(100);
    // Skipped duplicates leave a Warning. It gets a summary message here, while the details list
    // the names.
    if (result.outcome == Outcome::Warning && result.message.isEmpty())
        result.message = QStringLiteral("Niet alle bestanden zijn in zip-archief %1 geplaatst.").arg(q(d->target));
    return result;
}

// ---------------------------------------------------------------------------------------------------
// ZipReader

struct ZipReader::Impl
{
    QString path;
    zip_t* za = nullptr;
    // One entry per libzip index, in index order, so entries.at(index) is the entry with that
    // index.
    QList<ZipEntry> entries;

    ~Impl()
    {
        if (za)
            zip_discard(za);
    }
};

ZipReader::ZipReader(const QString& archivePath)
    : d(std::make_unique<Impl>())
{
    // Unlike ZipWriter, the reader throws ZipError on any failure to open or list the archive.
    d->path = QFileInfo(archivePath).absoluteFilePath();
    const QFileInfo info(d->path);
    if (!info.exists())
        throw ZipError(QStringLiteral("Bestand %1 bestaat niet.").arg(q(d->path)));
    if (!info.isFile())
        throw ZipError(QStringLiteral("%1 is geen zip-archief.").arg(q(d->path)));
    int err = 0;
    d->za = zip_open(QFile::encodeName(d->path).constData(), ZIP_RDONLY, &err);
    if (!d->za) {
        // An archive that is not a zip, is damaged, or is split over disks gets its own message;
        // other codes use libzip's text.
        switch (err) {
        case ZIP_ER_NOZIP:
            throw ZipError(QStringLiteral("Bestand %1 is geen zip-archief.").arg(q(d->path)));
        case ZIP_ER_INCONS:
        case ZIP_ER_MULTIDISK:
            throw ZipError(QStringLiteral("Zip-archief %1 is beschadigd of onvolledig.").arg(q(d->path)));
        default:
            throw ZipError(QStringLiteral("Zip-archief %1 kan niet worden geopend: %2").arg(q(d->path), zipErrorText(err)));
        }
    }
    const zip_int64_t count = zip_get_num_entries(d->za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // One entry that cannot be read refuses the whole archive.
        if (zip_stat_index(d->za, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            throw ZipError(QStringLiteral("Zip-archief %1 is beschadigd of onvolledig.").arg(q(d->path)));
        ZipEntry e;
        e.index = static_cast<int>(i);
        e.name = QString::fromUtf8(st.name ? st.name : "");
        // A size libzip does not know counts as 0.
        e.size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<qint64>(st.comp_size) : 0;
        if (st.valid & ZIP_STAT_MTIME)
            e.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
        // A name ending in either separator is a folder.
        e.isDir = e.name.endsWith(QLatin1Char('/')) || e.name.endsWith(QLatin1Char('\\'));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // For entries made on Unix, the upper 16 bits of the external attributes hold the file
        // mode, and S_IFMT takes its type. A folder type marks a folder. Any other type except a
        // regular file (a link, pipe or device) is marked as a link and later refused. Type 0
        // leaves the entry a file.
        if (zip_file_get_external_attributes(d->za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX) {
            const mode_t type = (attributes >> 16) & S_IFMT;
            if (type == S_IFDIR)
                e.isDir = true;
            else if (type != 0 && type != S_IFREG)
                e.isSymlink = true;
        }
        d->entries << e;
    }
}

ZipReader::~ZipReader() = default;

const QList<ZipEntry>& ZipReader::entries() const
{
    return d->entries;
}

int ZipReader::indexOf(const QString& name, Qt::CaseSensitivity cs) const
{
    // Backslashes become slashes on both sides, so "a\\b" finds "a/b". The first match in archive
    // order wins, and its libzip index is returned; -1 when nothing matches.
    QString wanted = name;
    wanted.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const ZipEntry& e : d->entries) {
        QString n = e.name;
        n.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (n.compare(wanted, cs) == 0)
            return e.index;
    }
    return -1;
}

namespace {

// Streams one entry to sink; false with error set on a read or CRC failure.
bool readEntry(zip_t* za, int index, const std::function<bool(const char*, qint64)>& sink, QString* error)
{
    zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
    if (!zf) {
        *error = zipErrorText(zip_get_error(za));
        return false;
    }
    // Reads in 64 KiB pieces. A negative count is a read error and 0 the end of the entry; a sink
    // returning false stops the reading with the sink's own error. The file is closed on every
    // path.
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
        if (n < 0) {
            *error = zipErrorText(zip_file_get_error(zf));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!sink(buffer, n)) {
            ok = false;
            break;
        }
    }
    zip_fclose(zf);
    return ok;
}

} // namespace

QByteArray ZipReader::read(const QString& name, qint64 maxSize) const
{
    const int index = indexOf(name);
    if (index < 0)
        throw ZipError(QStringLiteral("%1 komt niet voor in zip-archief %2.").arg(q(name), q(d->path)));
    const ZipEntry& e = d->entries.at(index);
    // The declared size is checked first. The lambda then checks the bytes actually read, so a
    // wrong size in the archive cannot make the array outgrow maxSize.
    if (e.size > maxSize)
        throw ZipError(QStringLiteral("%1 in zip-archief %2 is te groot.").arg(q(name), q(d->path)));
    QByteArray data;
    // Reserves the declared size, which is at most maxSize at this point.
    data.reserve(e.size);
    QString error;
    const bool ok = readEntry(
        d->za, index,
        [&](const char* bytes, qint64 n) {
            if (data.size() + n > maxSize) {
                error = QStringLiteral("te groot");
                return false;
            }
            data.append(bytes, n);
            return true;
        },
        &error);
    if (!ok)
        throw ZipError(QStringLiteral("%1 in zip-archief %2 kan niet worden gelezen: %3").arg(q(name), q(d->path), error));
    return data;
}

namespace {

bool isInside(const QString& canonicalPath, const QString& canonicalRoot)
{
    // The added slash stops root "/a/b" from accepting "/a/bc".
    return canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Makes the folders of rel (relative to root) one by one. An existing part must resolve inside root, so a
// link already in the folder cannot lead a write elsewhere. Returns an empty string when it did, else the
// reason.
QString makeFolders(const QString& root, const QStringList& parts, bool* refused)
{
    // root is canonical, and so are resolved links, so they compare as plain text.
    QString path = root;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        // A dangling link (empty canonical path) or one leading outside root sets refused, so the
        // caller skips only this entry. Other failures leave refused false and are fatal.
        if (info.isSymLink()) {
            const QString resolved = info.canonicalFilePath();
            if (resolved.isEmpty() || !isInside(resolved, root)) {
                *refused = true;
                return QStringLiteral("%1 is een koppeling buiten de doelmap").arg(part);
            }
        }
        // An existing non-folder is a hard error; an existing folder is used as it is.
        if (info.exists()) {
            if (!info.isDir())
                return QStringLiteral("%1 is geen map").arg(QDir::toNativeSeparators(path));
            continue;
        }
        // The umask reduces 0777. EEXIST is accepted for a folder that appeared after the check.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST)
            return QStringLiteral("map %1 kan niet worden aangemaakt: %2").arg(QDir::toNativeSeparators(path), kv::fileWriteFailure(path + QStringLiteral("/."), errno));
    }
    return {};
}

} // namespace

ZipResult ZipReader::extract(const QString& targetFolder, const ExtractOptions& options)
{
    ZipResult result;
    if (!QDir().mkpath(targetFolder)) {
        fail(result, QStringLiteral("Map %1 kan niet worden aangemaakt.").arg(q(targetFolder)));
        return result;
    }
    // Canonical, so the checks in makeFolders compare resolved paths against it.
    const QString root = QFileInfo(targetFolder).canonicalFilePath();

    struct Planned
    {
        const ZipEntry* entry;
        QString rel;
    };
    QList<Planned> plan;
    qint64 total = 0;
    for (const ZipEntry& e : d->entries) {
        // Entries are planned in archive order. select, when set, leaves entries out; links and
        // unsafe names are skipped with a warning, not treated as fatal.
        if (options.select && !options.select(e))
            continue;
        if (e.isSymlink) {
            addDetail(result, QStringLiteral("%1: koppeling of speciaal bestand, geweigerd").arg(e.name));
            continue;
        }
        QString reason;
        QString rel = safeRelativePath(e.name, &reason);
        if (rel.isEmpty()) {
            addDetail(result, QStringLiteral("%1: %2, geweigerd").arg(e.name, reason));
            continue;
        }
        // Without keepFolders, folder entries are dropped and files keep only their last name:
        // "a/b/c.txt" becomes "c.txt". Two files with the same name then share a destination, and
        // the second is skipped or, with overwrite, replaces the first.
        if (!options.keepFolders) {
            if (e.isDir)
                continue;
            rel = rel.mid(rel.lastIndexOf(QLatin1Char('/')) + 1);
        }
        // Points into d->entries, which does not change during extraction.
        plan.append({&e, rel});
        // Only files count toward the declared total.
        if (!e.isDir)
            total += e.size;
    }

    // Refused from the declared sizes, before a single byte is written.
    if (options.maxTotalSize > 0 && total > options.maxTotalSize) {
        // A limit of 0 or less means no limit.
        fail(result, QStringLiteral("Zip-archief %1 is te groot om uit te pakken: de bestanden zouden samen %2 worden, "
                                    "meer dan de toegestane %3.")
                         .arg(q(d->path), sizeText(total), sizeText(options.maxTotalSize)));
        return result;
    }
    // A free space of -1 (unknown) skips this check. For example, 5 GB declared against 2 GB free
    // is refused before anything is written.
    if (const qint64 free = freeSpace(root); free >= 0 && total > free) {
        fail(result, QStringLiteral("Onvoldoende vrije schijfruimte in %1 om zip-archief %2 uit te pakken: %3 nodig, %4 vrij.")
                         .arg(q(root), q(d->path), sizeText(total), sizeText(free)));
        return result;
    }

    kv::Progress* progress = options.progress;
    qint64 done = 0;
    if (progress)
        progress->setPosition(0);
    for (const Planned& p : std::as_const(plan)) {
        QStringList parts = p.rel.split(QLatin1Char('/'));
        // For a folder entry every part is a folder; for a file the last part is its name.
        const QString fileName = p.entry->isDir ? QString() : parts.takeLast();
        bool refused = false;
        const QString folderError = makeFolders(root, parts, &refused);
        // A refused folder skips the entry with a warning. Any other folder error stops the
        // extraction, and the files already written stay.
        if (!folderError.isEmpty()) {
            if (refused) {
                addDetail(result, QStringLiteral("%1: %2, geweigerd").arg(p.entry->name, folderError));
                continue;
            }
            fail(result, QStringLiteral("Bestand %1 kan niet worden uitgepakt: %2").arg(q(p.entry->name), folderError));
            return result;
        }
        if (p.entry->isDir)
            continue;

        const QString dest = root + QLatin1Char('/') + p.rel;
        const QFileInfo destInfo(dest);
        // A link at the destination is never written through.
        if (destInfo.isSymLink()) {
            addDetail(result, QStringLiteral("%1: er staat een koppeling met deze naam in de doelmap, geweigerd").arg(p.entry->name));
            continue;
        }
        // An existing folder at the destination is fatal; an existing file is skipped unless
        // overwrite is set.
        if (destInfo.exists()) {
            if (destInfo.isDir()) {
                fail(result, QStringLiteral("Bestand %1 kan niet worden uitgepakt: %2 is een map.").arg(q(p.entry->name), q(dest)));
                return result;
            }
            if (!options.overwrite) {
                addDetail(result, QStringLiteral("%1: bestaat al, overgeslagen").arg(p.entry->name));
                continue;
            }
        }

        // The bytes go to a kv::SaveFile, which kv::commitSaveFile finishes only after the whole
        // entry was read.
        kv::SaveFile out(dest);
        if (!out.open(QIODevice::WriteOnly)) {
            fail(result, QStringLiteral("Bestand %1 kan niet worden uitgepakt: %2").arg(q(p.entry->name), kv::fileWriteFailure(dest, out)));
            return result;
        }
        QString error;
        // entryDone counts this entry, while done counts all files so far.
        qint64 entryDone = 0;
        const bool ok = readEntry(
            d->za, p.entry->index,
            [&](const char* bytes, qint64 n) {
                // Declared sizes were checked against the limits; data beyond them is never written.
                entryDone += n;
                if (entryDone > p.entry->size) {
                    error = QStringLiteral("het bevat meer gegevens dan het archief opgeeft; het archief is beschadigd");
                    return false;
                }
                // The total limit is checked again on the bytes actually read, across all files.
                if (options.maxTotalSize > 0 && done + n > options.maxTotalSize) {
                    error = QStringLiteral("meer dan de toegestane %1").arg(sizeText(options.maxTotalSize));
                    return false;
                }
                if (out.write(bytes, n) != n) {
                    error = kv::fileWriteFailure(dest, out);
                    return false;
                }
                done += n;
                // The position follows the bytes over all files: 30 of 120 MB gives 25. total > 0
                // avoids a division by zero when every file is empty, and a true return from
                // setPosition stops with "afgebroken".
                if (progress && total > 0 && progress->setPosition(100.0 * double(done) / double(total))) {
                    error = QStringLiteral("afgebroken");
                    return false;
                }
                return true;
            },
            &error);
        // When reading failed, the writing is cancelled; when only the commit failed, the message
        // comes from the file.
        if (!ok || !kv::commitSaveFile(out)) {
            if (ok)
                error = kv::fileWriteFailure(dest, out);
            else
                out.cancelWriting();
            fail(result, QStringLiteral("Bestand %1 kan niet worden uitgepakt: %2").arg(q(p.entry->name), error));
            return result;
        }
        // A time after now is not kept: the file then has the time it was written.
        if (options.keepTimes && p.entry->modified.isValid() && p.entry->modified <= QDateTime::currentDateTime()) {
            // UTIME_OMIT leaves the access time alone; only the modification time is set, in whole
            // seconds.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(p.entry->modified.toSecsSinceEpoch()), 0}};
            ::utimensat(AT_FDCWD, QFile::encodeName(dest).constData(), times, 0);
        }
        // The absolute paths of the files written, in order.
        result.written << dest;
    }
    if (progress)
        progress->setPosition(100);
    // A Warning result gets a summary message; the details name each entry that was skipped or
    // refused.
    if (result.outcome == Outcome::Warning)
        result.message = QStringLiteral("Niet alle bestanden uit zip-archief %1 zijn uitgepakt.").arg(q(d->path));
    return result;
}

} // namespace kv::zip
