/*
 * Turns a failed file write or read into a Dutch reason for the user and logs the system's own
 * text. It also saves files through a QSaveFile subclass that never commits a write cut short.
 * Every write reason rests on diskFailure, which looks at the target's disk and folder after the
 * fact, in this order: read-only, full (by the error or by free space under kNearlyFull), a
 * missing folder, no write rights. The errno and file-device overloads both lead into the
 * FileError overload. saveCopy ties the parts together: it streams the source into a SaveFile,
 * commits it through commitSaveFile and, on failure, picks the read or the write reason.
 */
#include "platform/filefailure.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

namespace kv {

Q_LOGGING_CATEGORY(lcFiles, "kv.files")

namespace {

// The folder of path, or the nearest folder above it that exists.
QString existingFolder(const QString& path)
{
    // Starts at the folder of path and climbs one parent at a time: for /a/b/c.txt with only /a
    // present it tries /a/b, then /a. It stops at the root even when that does not exist.
    QDir dir = QFileInfo(path).absoluteDir();
    while (!dir.exists() && !dir.isRoot())
        dir.setPath(QFileInfo(dir.absolutePath()).absolutePath());
    return dir.absolutePath();
}

// Less than this left on a disk counts as full: no picture or document fits in it.
constexpr qint64 kNearlyFull = 64 * 1024;

} // namespace

namespace {

QString diskFailure(const QString& path, bool full)
{
    // dir is the folder the file would be in, existing or not; folder is the existing folder the
    // disk is measured on, and the two differ only when part of the path is missing.
    const QString dir = QFileInfo(path).absolutePath();
    const QString folder = existingFolder(path);
    const QString shown = QDir::toNativeSeparators(dir);
    // The disk is asked about the existing folder. isValid() guards each test, so a volume that
    // cannot be read counts as neither read-only nor full.
    const QStorageInfo storage(folder);
    // Read-only is tested first, so a read-only disk with little room left gets the read-only
    // reason.
    if (storage.isValid() && storage.isReadOnly())
        return QStringLiteral("De map %1 staat op een schijf die alleen gelezen kan worden.").arg(shown);
    // Full when the caller says so (a resource error, ENOSPC or EDQUOT) or when less than 64 KiB
    // is left, even if the error itself named no full disk.
    if (full || (storage.isValid() && storage.bytesAvailable() < kNearlyFull))
        return QStringLiteral("De schijf waarop de map %1 staat is vol.").arg(shown);
    // A nearest existing folder other than dir means some folder on the way to path is missing.
    if (folder != QDir(dir).absolutePath())
        return QStringLiteral("De map %1 bestaat niet.").arg(shown);
    // Here folder is dir itself, so the rights tested are those of the target folder.
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("U hebt geen rechten om in de map %1 te schrijven.").arg(shown);
    // Empty when the disk gives no reason; callers then fall back to a general sentence.
    return {};
}

} // namespace

QString fileWriteFailure(const QString& path, QFileDevice::FileError error, const QString& systemText)
{
    qCWarning(lcFiles).noquote() << "writing" << path << "failed:" << systemText;
    // Only ResourceError is passed as full; any other error can still be judged full by free
    // space.
    const QString known = diskFailure(path, error == QFileDevice::ResourceError);
    return known.isEmpty() ? QStringLiteral("Het besturingssysteem weigerde het schrijven.") : known;
}

QString fileWriteFailure(const QString& path, int systemError)
{
    // ENOSPC and EDQUOT become ResourceError so that diskFailure calls the disk full; every other
    // errno becomes WriteError.
    const bool full = systemError == ENOSPC || systemError == EDQUOT;
    return fileWriteFailure(path, full ? QFileDevice::ResourceError : QFileDevice::WriteError,
                            QString::fromLocal8Bit(std::strerror(systemError)));
}

QString fileReadFailure(const QString& path, const QFileDevice& file)
{
    qCWarning(lcFiles).noquote() << "reading" << path << "failed:" << file.errorString();
    // Tests go from the path to the device: missing, a folder, no rights (by the file's info or
    // the device's PermissionsError), then a read error.
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("het bestand bestaat niet");
    if (info.isDir())
        return QStringLiteral("het is een map");
    if (!info.isReadable() || file.error() == QFileDevice::PermissionsError)
        return QStringLiteral("u hebt geen rechten om het te lezen");
    if (file.error() == QFileDevice::ReadError)
        return QStringLiteral("de schijf gaf een leesfout");
    return QStringLiteral("het besturingssysteem weigerde het lezen");
}

QString knownFileWriteFailure(const QString& path)
{
    // Passes false for full, so only the free-space test can call the disk full.
    return diskFailure(path, false);
}

QString fileWriteFailure(const QString& path, const QFileDevice& file)
{
    return fileWriteFailure(path, file.error(), file.errorString());
}

SaveFile::SaveFile(const QString& name) : QSaveFile(name)
{
}

qint64 SaveFile::writeData(const char* data, qint64 length)
{
    // Loops because QSaveFile::writeData may take only part of the data; a return of zero or less
    // ends the loop.
    qint64 written = 0;
    while (written < length) {
        const qint64 n = QSaveFile::writeData(data + written, length - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written == length)
        return written;
    // Given up: the file is discarded rather than committed cut short. A failed write has said why already.
    qCWarning(lcFiles).noquote() << "writing" << fileName() << "stopped after" << written << "of" << length << "bytes";
    // When the failure set no error of its own, cancelWriting marks the file as failed so that
    // commitSaveFile refuses it; an error already set is kept so its reason stays.
    if (error() == QFileDevice::NoError)
        cancelWriting();
    // -1 makes QIODevice::write report failure instead of a short count.
    return -1;
}

bool commitSaveFile(SaveFile& file)
{
    // Not committed, the file is discarded when it goes out of scope; its error stays as the failed write or the
    // flush left it (a commit would clear it).
    if (file.error() != QFileDevice::NoError)
        return false;
    // flush pushes buffered bytes through writeData first; a short final write sets an error and
    // returns false, so commit is never reached.
    return file.flush() && file.commit();
}

bool saveCopy(const QString& from, const QString& to, QString* error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Het bestand %1 kan niet worden gelezen.").arg(QDir::toNativeSeparators(from));
        return false;
    }
    SaveFile target(to);
    // A failed open leaves ok false, so the loop is skipped and the reason comes from
    // fileWriteFailure on the target.
    bool ok = target.open(QIODevice::WriteOnly);
    // 1 MiB chunks keep memory bounded whatever the size of from.
    constexpr qint64 kChunk = 1 << 20;
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        // An empty chunk before atEnd means the read failed; a write that takes less than the
        // whole chunk fails the copy.
        ok = !chunk.isEmpty() && target.write(chunk) == chunk.size();
    }
    // The source error is tested before the commit, so a copy cut short by a read error is never
    // committed; the target is discarded when it leaves scope.
    ok = ok && source.error() == QFileDevice::NoError && commitSaveFile(target);
    // The read reason is given whenever the source has an error, the write reason otherwise.
    if (!ok && error)
        *error = source.error() != QFileDevice::NoError
            ? QStringLiteral("Het bestand %1 kan niet worden gelezen.").arg(QDir::toNativeSeparators(from))
            : fileWriteFailure(to, target);
    return ok;
}

} // namespace kv
