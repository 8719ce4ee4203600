#include "core/services/pictureservices.h"

#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::core::pictures {

namespace {

PictureServicesFactory& factoryInstance()
{
    static PictureServicesFactory factory;
    return factory;
}

constexpr int kMaxTries = 100000;

} // namespace

int ImageIDNumber(const QString& imageId)
{
    QString digits;
    for (QChar c : imageId) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : 0;
}

bool FitImageSize(int w, int h, int maxW, int maxH, int& newW, int& newH)
{
    newW = w;
    newH = h;
    // A picture without size, or a cell too small for anything, gets nothing to draw.
    if (w < 1 || h < 1 || maxW < 1 || maxH < 1)
        return false;
    if (w <= maxW && h <= maxH)
        return false;
    qint64 nw = w;
    qint64 nh = h;
    if (w > maxW) {
        nw = maxW;
        nh = qint64(h) * maxW / w;
    }
    if (nh > maxH) {
        nw = qint64(maxH) * nw / nh;
        nh = maxH;
    }
    // A very narrow or very low picture keeps at least one pixel in each direction.
    newW = int(qMax<qint64>(1, nw));
    newH = int(qMax<qint64>(1, nh));
    return true;
}

QString ResolvePicturePath(const QString& folder, const QString& imagePath)
{
    QString relative = imagePath.trimmed();
    relative.replace(u'\\', u'/');
    if (relative.isEmpty() || folder.isEmpty())
        return {};
    const QString base = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(base + u'/' + relative);
    if (!path.startsWith(base + u'/'))
        return {};
    if (QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString lower = info.dir().filePath(info.fileName().toLower());
    if (QFileInfo::exists(lower))
        return lower;
    QDirIterator it(info.absolutePath(), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return it.filePath();
    }
    return path;
}

bool FolderEntryExists(const QString& path)
{
    // Names differing only in case are other files here; a folder on a file system that ignores case answers
    // for every case of the name.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool ImageRowNamesFile(db::Connection& connection, const QString& name, const QString& exceptImageId)
{
    const QString bare = QFileInfo(name).fileName().toLower();
    return !connection
                .scalar(QStringLiteral("SELECT FIRST 1 1 FROM IMAGES WHERE (LOWER(TRIM(IMAGEPATH)) = :N "
                                       "OR LOWER(TRIM(IMAGEPATHORIG)) = :N) AND IMAGEID <> :X"),
                        {{QStringLiteral("N"), bare}, {QStringLiteral("X"), exceptImageId}})
                .isNull();
}

bool PictureFileNameTaken(db::Connection* connection, const QString& path)
{
    return FolderEntryExists(path) || (connection && ImageRowNamesFile(*connection, path));
}

int MoveFileNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without that rename: a second name that cannot replace anything, then the first one goes.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

QString ImageCategoryName(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral("Standard");
    case 1:
        return QStringLiteral("Commercieel");
    case 2:
        return QStringLiteral("Batch");
    case 3:
        return QStringLiteral("Manufacturer");
    case 4:
        return QStringLiteral("Aanvoerder");
    default:
        return {};
    }
}

QString ImageSubjectName(int index)
{
    static const char* const names[] = {"Plant", "Tray", "Kar", "Tak", "Bloem", "Doos", "Bos", "Container"};
    if (index < 0 || index >= int(std::size(names)))
        return {};
    return QString::fromLatin1(names[index]);
}

ImageIdSource::~ImageIdSource() = default;

ImageIdError::ImageIdError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

void NewUniqueImageID(const QString& context, int usageIndex, int& counter, QString& imageId, QString& fileName,
                      const ImageIdSource& source)
{
    QString prefix;
    if (usageIndex == LogoImage) {
        prefix = QStringLiteral("logo_");
        counter = 0;
    } else if (usageIndex == CloseUpImage) {
        prefix = QStringLiteral("closeup_");
        counter = 0;
    } else {
        // The prefix becomes part of a file name: letters and digits only.
        for (QChar c : source.imageNrPrefix()) {
            if (c.unicode() < 128 && c.isLetterOrNumber())
                prefix += c;
        }
        counter = source.nextImageIdNr() - 1;
    }
    const bool wantFile = fileName.isEmpty();
    const QDir folder(source.picturesFolder());
    for (int tries = 0; tries < kMaxTries && counter < std::numeric_limits<int>::max(); ++tries) {
        ++counter;
        const QString id = prefix + QString::number(counter);
        // Picture files are stored under lower-case names.
        const QString candidate = wantFile ? folder.filePath(id.toLower() + QStringLiteral(".jpg")) : QString();
        if ((candidate.isEmpty() || !source.fileNameTaken(candidate)) && !source.imageRowExists(id)) {
            imageId = id;
            if (wantFile)
                fileName = candidate;
            return;
        }
    }
    throw ImageIdError(QStringLiteral("Kan geen unieke foto bestandsnaam bepalen\r\nin ") + context);
}

DbImageIdSource::DbImageIdSource(db::Connection& connection, QString picturesFolder)
    : m_connection(connection)
    , m_folder(std::move(picturesFolder))
{
}

QVariant DbImageIdSource::settingsValue(const QString& column) const
{
    // column is one of the two fixed names below, never outside text.
    db::Statement st(m_connection, QStringLiteral("SELECT FIRST 1 %1 FROM SETTINGS").arg(column));
    st.execute();
    const QVariant v = st.next() ? st.value(0).variant() : QVariant();
    st.close();
    return v;
}

QString DbImageIdSource::imageNrPrefix() const
{
    return settingsValue(QStringLiteral("IMAGENRPREFIX")).toString().trimmed();
}

int DbImageIdSource::nextImageIdNr() const
{
    return settingsValue(QStringLiteral("NEXTIMAGEIDNR")).toInt();
}

bool DbImageIdSource::fileNameTaken(const QString& path) const
{
    return PictureFileNameTaken(&m_connection, path);
}

bool DbImageIdSource::imageRowExists(const QString& imageId) const
{
    db::Statement st(m_connection, QStringLiteral("SELECT 1 FROM IMAGES WHERE IMAGEID = :ID"));
    st.bind(QStringLiteral("ID"), imageId);
    st.execute();
    const bool found = st.next();
    st.close();
    return found;
}

BeeldSendWindow::~BeeldSendWindow() = default;
CaptureWindow::~CaptureWindow() = default;
BeeldenWindow::~BeeldenWindow() = default;
ImagesTransitWindow::~ImagesTransitWindow() = default;
ImagesSettingsWindow::~ImagesSettingsWindow() = default;
BeeldInfoWindow::~BeeldInfoWindow() = default;
PictureOperations::~PictureOperations() = default;

const PictureServicesFactory& pictureServices()
{
    return factoryInstance();
}

void setPictureServices(PictureServicesFactory factory)
{
    factoryInstance() = std::move(factory);
}

} // namespace kv::core::pictures
