#include "pictures/picturepostbox.h"

#include "pictures/imageio.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace kv::pictures {

namespace {

// The folder's own path, links resolved where it exists; cleaned otherwise.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isSameOrBelow(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

bool isRegularFileNoLink(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// A refused picture as it was when it was kept: its size and last change.
struct KeptFile
{
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const KeptFile&) const = default;
};

KeptFile keptFileOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? KeptFile{info.size(), info.lastModified()} : KeptFile{};
}

QHash<QString, KeptFile>& refusedPictures()
{
    static QHash<QString, KeptFile> files;
    return files;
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
    m_listed.clear();
    QStringList pictures;
    if (!isUsable())
        return pictures;
    const QDir dir(m_folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        const QString path = dir.absoluteFilePath(name);
        if (!imageio::isReadableExtension(name) || !isRegularFileNoLink(path))
            continue;
        pictures << path;
        m_listed.insert(path);
    }
    return pictures;
}

bool PicturePostbox::isListedPicture(const QString& path) const
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return m_listed.contains(absolute) && QFileInfo(absolute).absolutePath() == m_folder
           && isRegularFileNoLink(absolute);
}

int PicturePostbox::deleteListed(const QStringList& files)
{
    int deleted = 0;
    for (const QString& file : files) {
        if (!isListedPicture(file))
            continue;
        if (QFile::remove(file)) {
            m_listed.remove(absolute(file));
            refusedPictures().remove(absolute(file));
            ++deleted;
        }
    }
    return deleted;
}

int PicturePostbox::clearAll(const QStringList& keep)
{
    if (!mayClear())
        return 0;
    QStringList files = listPictures();
    for (const QString& file : keep)
        files.removeAll(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
    return deleteListed(files);
}

void PicturePostbox::rememberRefused(const QStringList& files)
{
    for (const QString& file : files)
        refusedPictures().insert(absolute(file), keptFileOf(file));
}

void PicturePostbox::forgetRefused(const QStringList& files)
{
    for (const QString& file : files)
        refusedPictures().remove(absolute(file));
}

QStringList PicturePostbox::refusedHere() const
{
    QStringList here;
    for (auto it = refusedPictures().cbegin(); it != refusedPictures().cend(); ++it)
        if (QFileInfo(it.key()).absolutePath() == m_folder && keptFileOf(it.key()) == it.value())
            here << it.key();
    return here;
}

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
    return {};
}

} // namespace kv::pictures
