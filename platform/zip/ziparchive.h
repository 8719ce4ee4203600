#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kv {
class Progress;
}

// Zip archives (backups, list archives, code lists) over libzip.
namespace kv::zip {

// How an archive operation ended. Warning: the archive was written or the chosen entries extracted,
// but something was left out (reported in ZipResult::details). Fatal: nothing usable came of it.
enum class Outcome { Ok, Warning, Fatal };

struct ZipResult
{
    Outcome outcome = Outcome::Ok;
    // Dutch text for the user: empty when Ok.
    QString message;
    // One line per file or entry left out, with its reason.
    QStringList details;
    // Extraction: the files written (absolute paths), in archive order.
    QStringList written;

    bool succeeded() const { return outcome != Outcome::Fatal; }
};

// Raised where no outcome can be returned: an archive that cannot be opened, an entry that cannot be read.
class ZipError : public std::runtime_error
{
public:
    explicit ZipError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Windows-style file mask ("*.txt", "Backup.*", "*.edi*", "JQEAB.FDB") matched without regard to case.
// "*.*" and "*" match every name. A mask without '/' is matched against the bare file name, one with '/'
// against the whole relative path.
bool matchesMask(const QString& relativePath, const QString& mask);
bool matchesAnyMask(const QString& relativePath, const QStringList& masks);

// The entry name as a safe relative path ('/'-separated, "." and empty parts dropped, '\' read as a
// separator), or empty when it must not be written: absolute, "..", a drive letter, a NUL, nothing left.
// reason (optional) receives the Dutch reason of a refusal.
QString safeRelativePath(const QString& entryName, QString* reason = nullptr);

// Writes a new archive. Nothing touches the target file until commit(): the archive is built in a
// temporary file in the target's folder and renamed over the target only when everything succeeded.
// Failures while adding are collected and make commit() fatal, so a caller checks one result.
class ZipWriter
{
public:
    explicit ZipWriter(const QString& archivePath);
    ~ZipWriter(); // discards an uncommitted archive
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds every file under baseFolder (and its subfolders) whose name matches one of masks and none
    // of excludes, named by its path relative to baseFolder, with prefix (e.g. "beelden/") before it.
    // Symbolic links to folders are not followed. Returns the number of files added.
    int addFiles(const QString& baseFolder, const QStringList& masks, const QStringList& excludes = {},
                 const QString& prefix = {});
    // Adds one file under entryName; false (and the failure recorded) when it cannot be read.
    bool addFile(const QString& sourcePath, const QString& entryName);
    // Adds bytes under entryName.
    bool addData(const QString& entryName, const QByteArray& data, const QDateTime& modified = QDateTime::currentDateTime());

    // Entry names added so far.
    QStringList entryNames() const;
    // The collected state before commit (Fatal once an add failed).
    const ZipResult& result() const;

    // Writes the archive (deflate) and replaces the target. With progress: its position runs 0..100 and
    // its cancel stops the write (fatal; the target stays as it was).
    ZipResult commit(kv::Progress* progress = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

struct ZipEntry
{
    int index = -1;
    QString name; // as stored (decoded: UTF-8 when flagged or valid, else CP437; libzip turns a NUL into a space)
    qint64 size = 0;
    qint64 compressedSize = 0;
    QDateTime modified;
    bool isDir = false;
    bool isSymlink = false; // or another special file (device, pipe)
};

struct ExtractOptions
{
    // Which entries to extract; all when not set.
    std::function<bool(const ZipEntry&)> select;
    // true: keep the entries' (validated) folder names; false: write each file under its bare name.
    bool keepFolders = true;
    bool overwrite = true;
    // Give each file the modification time stored in the archive (unless that lies after now).
    bool keepTimes = true;
    kv::Progress* progress = nullptr;
    // Most bytes the extraction may write in all; 0 for no limit of its own.
    qint64 maxTotalSize = 0;
};

// Reads an existing archive. The constructor raises ZipError for a missing file or a file that is not
// a zip archive.
class ZipReader
{
public:
    explicit ZipReader(const QString& archivePath);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const QList<ZipEntry>& entries() const;
    // Index of the entry with this name ('\' and '/' alike), -1 when absent.
    int indexOf(const QString& name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // The contents of one entry; raises ZipError when absent, damaged or larger than maxSize.
    QByteArray read(const QString& name, qint64 maxSize = 256 * 1024 * 1024) const;

    // Extracts the selected entries into targetFolder (created when missing). Entries with unsafe
    // names, links and names that would lead outside the folder (also through links already in it) are
    // refused before anything is written and reported as a warning. A file that cannot be written
    // makes the outcome fatal; each file is written to a temporary name and renamed, so a failure
    // never leaves a half-written file in place of an existing one.
    // The sizes the archive declares are checked before anything is written: more than
    // options.maxTotalSize or than the free space of the target is fatal. An entry whose data runs
    // past its declared size is damaged (or hostile): writing stops there and the outcome is fatal.
    ZipResult extract(const QString& targetFolder, const ExtractOptions& options = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kv::zip
