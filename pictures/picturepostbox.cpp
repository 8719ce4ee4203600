/*
 * Manages a postbox folder of incoming pictures that may be listed, kept and cleared. listPictures
 * records a stamp for each regular picture file, and deleteListed and clearAll only remove a file
 * that still matches its stamp. So a file that changed since it was shown, or was replaced by a
 * link, stays; noteWritten updates the stamp after the program's own writes. Keep marks live both
 * in a record file inside each folder and in a per-process table, so a mark holds for this run
 * even when the record cannot be written. mayClear refuses to clear a box that is, or contains,
 * the home folder, the root or a standard user folder.
 */
#include "pictures/picturepostbox.h"

#include "pictures/imageio.h"
#include "platform/filefailure.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace kv::pictures {

namespace cp = kv::core::pictures;

namespace {

// The folder's own path, links resolved where it exists; cleaned otherwise.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so such a path is only cleaned
    // and its links are left as they are.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isSameOrBelow(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    // The separator is added before the prefix test, so "/a/bc" does not count as below "/a/b".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

bool isRegularFileNoLink(const QString& path)
{
    struct stat st{};
    // lstat does not follow links, so a link is never a regular file here, even one that leads to
    // a file.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The marks of each folder in this run, also when its record could not be written.
QHash<QString, QSet<QString>>& keptInRun()
{
    // Function-local static that lives for the whole process, keyed by cleaned absolute folder
    // path as byFolder makes it.
    static QHash<QString, QSet<QString>> marks;
    return marks;
}

QString recordOf(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(PicturePostbox::KeptRecordName));
}

// The names the folder's record holds: bare file names only.
QSet<QString> readRecord(const QString& folder)
{
    QSet<QString> names;
    QFile record(recordOf(folder));
    // A missing record, or one that is a link, counts as empty.
    if (!isRegularFileNoLink(record.fileName()) || !record.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray& line : record.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        // Names holding a slash, "." and ".." are dropped, so a record can only mark entries of
        // its own folder.
        if (!name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String(".."))
            names.insert(name);
    }
    return names;
}

// Writes the record anew (removes it when nothing is marked); false when it could not be written.
bool writeRecord(const QString& folder, const QSet<QString>& names)
{
    const QString path = recordOf(folder);
    if (names.isEmpty()) {
        // An empty mark set leaves no record behind; success means the record is gone afterwards.
        QFile::remove(path);
        return !QFileInfo::exists(path);
    }
    QStringList sorted(names.cbegin(), names.cend());
    // Sorted, so the same marks always give the same record.
    sorted.sort();
    kv::SaveFile record(path);
    if (!record.open(QIODevice::WriteOnly))
        return false;
    record.write((sorted.join(u'\n') + u'\n').toUtf8());
    return kv::commitSaveFile(record);
}

// files by their folders, as bare names.
QHash<QString, QSet<QString>> byFolder(const QStringList& files)
{
    QHash<QString, QSet<QString>> folders;
    for (const QString& file : files) {
        const QFileInfo info(file);
        // Keys are cleaned absolute folder paths, to match m_folder and the keys of keptInRun.
        folders[QDir::cleanPath(info.absolutePath())].insert(info.fileName());
    }
    return folders;
}

QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

PicturePostbox::PicturePostbox(QString folder, QStringList keep)
    : m_folder(folder.trimmed().isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder.trimmed()).absoluteFilePath()))
    , m_keep(std::move(keep))
{
    // The protected folders are added to the caller's list in every case.
    m_keep << QDir::homePath() << QDir::rootPath();
    for (auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation,
                          QStandardPaths::PicturesLocation, QStandardPaths::DownloadLocation,
                          QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation})
        m_keep << QStandardPaths::standardLocations(location);
}

bool PicturePostbox::mayClear(QString* reason) const
{
    if (!isUsable()) {
        if (reason)
            *reason = QStringLiteral("Er is geen map voor de beelden postbus ingesteld.");
        return false;
    }
    const QString box = resolved(m_folder);
    for (const QString& kept : m_keep) {
        if (kept.trimmed().isEmpty())
            continue;
        const QString other = resolved(kept);
        // Refused when a protected folder is the box or lies inside it; for the root that only
        // happens when the box is the root itself.
        if (isSameOrBelow(other, box)) {
            if (reason)
                *reason = QStringLiteral("De beelden postbus %1 wordt niet leeggemaakt: deze map is of bevat %2.")
                              .arg(QDir::toNativeSeparators(m_folder), QDir::toNativeSeparators(kept));
            return false;
        }
    }
    return true;
}

QStringList PicturePostbox::listPictures()
{
    // Emptied first, so a file from an earlier listing can no longer be deleted.
    m_listed.clear();
    QStringList pictures;
    if (!isUsable())
        return pictures;
    const QDir dir(m_folder);
    // Links are not listed, only regular files, sorted by name ignoring case.
    const QStringList names = dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        const QString path = dir.absoluteFilePath(name);
        if (!imageio::isReadableExtension(name))
            continue;
        const cp::FileStamp stamp = cp::FileStampOf(path);
        // A file whose stamp cannot be taken is left out, since it could never be checked before
        // deletion.
        if (!stamp.isValid())
            continue;
        pictures << path;
        m_listed.insert(path, stamp);
    }
    return pictures;
}

bool PicturePostbox::isListedPicture(const QString& path) const
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const auto listed = m_listed.constFind(absolute);
    // As it was when listed: a file written to since is no longer the picture that was shown.
    return listed != m_listed.constEnd() && QFileInfo(absolute).absolutePath() == m_folder
           && isRegularFileNoLink(absolute) && cp::FileStampOf(absolute) == *listed;
}

void PicturePostbox::noteWritten(const QString& file)
{
    const QString path = absolute(file);
    // Only files listed earlier are updated; noteWritten never adds a new one.
    if (!m_listed.contains(path))
        return;
    m_listed.insert(path, cp::FileStampOf(path));
}

int PicturePostbox::deleteListed(const QStringList& files)
{
    int deleted = 0;
    for (const QString& file : files) {
        if (!isListedPicture(file))
            continue;
        if (QFile::remove(file)) {
            m_listed.remove(absolute(file));
            // The keep mark of a deleted file goes too.
            forget({file});
            ++deleted;
        }
    }
    return deleted;
}

int PicturePostbox::clearAll(const QStringList& keep)
{
    if (!mayClear())
        return 0;
    // The folder is listed anew, so the stamps checked are the ones taken now.
    QStringList files = listPictures();
    for (const QString& file : keep)
        files.removeAll(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
    // A file written to a moment ago (or with a time ahead of this clock) may still be being written: it stays.
    const qint64 stillBefore = QDateTime::currentMSecsSinceEpoch() - ChangingMilliseconds;
    // modifiedNs is in nanoseconds; dividing by a million compares it in milliseconds with the
    // clock.
    files.removeIf([&](const QString& file) { return m_listed.value(file).modifiedNs / 1'000'000 > stillBefore; });
    return deleteListed(files);
}

int PicturePostbox::clearAllButKept(const QStringList& also)
{
    // The marked files of this folder and the caller's extra files all stay.
    return clearAll(keptHere() + also);
}

void PicturePostbox::keep(const QStringList& files)
{
    const auto folders = byFolder(files);
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        // The run's marks are updated before the record, so they hold even when writing the record
        // fails.
        keptInRun()[it.key()].unite(it.value());
        QSet<QString> names = readRecord(it.key());
        const qsizetype before = names.size();
        names.unite(it.value());
        // Kept for this run when the record cannot be written.
        if (names.size() != before)
            writeRecord(it.key(), names);
    }
}

void PicturePostbox::forget(const QStringList& files)
{
    const auto folders = byFolder(files);
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        // contains() first, so forgetting creates no empty entry for an unknown folder.
        if (keptInRun().contains(it.key()))
            keptInRun()[it.key()].subtract(it.value());
        QSet<QString> names = readRecord(it.key());
        const qsizetype before = names.size();
        names.subtract(it.value());
        if (names.size() != before)
            writeRecord(it.key(), names);
    }
}

QStringList PicturePostbox::keptHere() const
{
    QStringList here;
    if (!isUsable())
        return here;
    // The record is read once and used both for the union and to decide on the rewrite below.
    const QSet<QString> recorded = readRecord(m_folder);
    QSet<QString> names = recorded;
    names.unite(keptInRun().value(m_folder));
    QSet<QString> gone;
    const QDir dir(m_folder);
    for (const QString& name : std::as_const(names)) {
        const QString path = dir.absoluteFilePath(name);
        if (isRegularFileNoLink(path))
            here << path;
        else
            gone.insert(name);
    }
    // A mark of a picture that is gone is dropped.
    if (!gone.isEmpty()) {
        if (keptInRun().contains(m_folder))
            keptInRun()[m_folder].subtract(gone);
        // The record is only rewritten when it held one of the gone names, not when they were only
        // marked for this run.
        if (recorded.intersects(gone))
            writeRecord(m_folder, QSet<QString>(recorded).subtract(gone));
    }
    here.sort();
    return here;
}

// The checks run in order, so the first failing one decides: a count of 0 gives Nothing even
// without a category, and a negative category is reported before a negative subject or too many
// pictures.
PicturePostbox::TakeCheck PicturePostbox::checkTake(int count, int category, int subject)
{
    if (count <= 0)
        return TakeCheck::Nothing;
    if (category < 0)
        return TakeCheck::NoCategory;
    if (subject < 0)
        return TakeCheck::NoSubject;
    if (count > MaxPicturesPerPartij)
        return TakeCheck::TooMany;
    return TakeCheck::Take;
}

QString PicturePostbox::takeCheckText(TakeCheck check)
{
    switch (check) {
    case TakeCheck::NoCategory:
        return QStringLiteral("Selecteer eerst Categorie");
    case TakeCheck::NoSubject:
        return QStringLiteral("Selecteer eerst Onderwerp");
    case TakeCheck::TooMany:
        return QStringLiteral("Maximum van %1 beelden per partij overschreden").arg(MaxPicturesPerPartij);
    case TakeCheck::Take:
    case TakeCheck::Nothing:
        break;
    }
    // Take and Nothing give an empty text: there is nothing to tell the user.
    return {};
}

} // namespace kv::pictures
