#include "core/services/pictureservices.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1252.h"

#include <QDir>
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
    return path;
}

namespace {

// Room a name leaves for what the free-name rule and a kept original add: "_orig" and "_" + a counter.
constexpr int kNameRoom = 16;
// The longest extension kept apart when a name is shortened.
constexpr int kLongestExtension = 10;

// The characters a Windows folder (a share, a copy to a Windows computer) cannot hold in a name.
bool windowsForbids(QChar c)
{
    return c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

bool storableAsIs(QStringView text)
{
    for (const QChar c : text) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control || windowsForbids(c))
            return false;
    }
    return kv::charactersWithoutByte(text).isEmpty();
}

// A name Windows keeps for a device (con, prn, aux, nul, com1..com9, lpt1..lpt9), also with an extension.
bool isWindowsDeviceName(const QString& name)
{
    const QString stem = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.')).trimmed().toLower();
    static const QStringList devices = {QStringLiteral("con"), QStringLiteral("prn"), QStringLiteral("aux"),
                                        QStringLiteral("nul")};
    if (devices.contains(stem))
        return true;
    return stem.size() == 4 && (stem.startsWith(QLatin1String("com")) || stem.startsWith(QLatin1String("lpt")))
           && stem.at(3) >= u'1' && stem.at(3) <= u'9';
}

// A whole name Windows can hold: no device name, not ending in a dot.
bool windowsHolds(const QString& name)
{
    return !isWindowsDeviceName(name) && !name.endsWith(u'.');
}

// Letters with a stroke, which have no decomposition: the letter without it.
QString strokeless(char32_t c)
{
    switch (c) {
    case U'ł': return QStringLiteral("l");
    case U'đ': return QStringLiteral("d");
    case U'ħ': return QStringLiteral("h");
    case U'ŧ': return QStringLiteral("t");
    case U'ı': return QStringLiteral("i");
    default: return {};
    }
}

QString storableCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString one = text.mid(i, width);
        i += width - 1;
        if (storableAsIs(one)) {
            out += one;
            continue;
        }
        QString plain = strokeless(one.toUcs4().value(0));
        if (plain.isEmpty()) {
            for (const QChar c : one.normalized(QString::NormalizationForm_KD)) {
                if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining
                    && c.category() != QChar::Mark_Enclosing)
                    plain += c;
            }
        }
        out += !plain.isEmpty() && storableAsIs(plain) ? plain : QStringLiteral("_");
    }
    return out;
}

bool fitsColumn(const QString& name, int limit)
{
    return name.size() <= limit && QFile::encodeName(name).size() <= limit;
}

QString withSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

// The extension with its dot ("" when none).
QString extensionOf(const QString& name)
{
    const QString file = QFileInfo(name).fileName();
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot > 0 ? file.mid(dot) : QString();
}

QString stemOf(const QString& name)
{
    const QString file = QFileInfo(name).fileName();
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot > 0 ? file.left(dot) : file;
}

bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

bool PictureFileNameStorable(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && name == name.trimmed()
           && name == name.normalized(QString::NormalizationForm_C) && storableAsIs(name) && windowsHolds(name)
           && fitsColumn(name, PictureFileNameMaxLength);
}

QString StorablePictureFileName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    // Composed first: a letter and its accent written apart are the one letter.
    QString name = storableCharacters(path.mid(slash + 1).normalized(QString::NormalizationForm_C).toLower()).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return folder + QStringLiteral("_");
    // What Windows keeps for itself: a device's name gets "_" after its stem, a dot at the end becomes "_".
    if (isWindowsDeviceName(name)) {
        const qsizetype dot = name.indexOf(u'.');
        name.insert(dot < 0 ? name.size() : dot, u'_');
    }
    while (name.endsWith(u'.'))
        name.replace(name.size() - 1, 1, u'_');
    if (fitsColumn(name, PictureFileNameMaxLength))
        return folder + name;
    // Too long: shortened before its extension, with room for what the free-name rule adds.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 && name.size() - dot <= kLongestExtension ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    while (!stem.isEmpty() && !fitsColumn(stem + extension, PictureFileNameMaxLength - kNameRoom))
        stem.chop(1);
    name = extension.isEmpty() ? stem.trimmed() : stem + extension;
    return folder + (name.isEmpty() ? QStringLiteral("_") : name);
}

QString FitPictureFileName(const QString& stem, const QString& tail)
{
    QString fitted = stem;
    while (!fitted.isEmpty() && !fitsColumn(fitted + tail, PictureFileNameMaxLength))
        fitted.chop(1);
    return fitted + tail;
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

QString MakeUniqueImageFileName(const QString& folder, const QString& fileName, bool forceJpg,
                                const std::function<bool(const QString&)>& taken)
{
    const QString first = StorablePictureFileName(fileName);
    const QString ext = forceJpg ? QStringLiteral(".jpg") : extensionOf(first);
    QString stem = stemOf(first);
    int counter = 1;
    const qsizetype underscore = stem.indexOf(u'_');
    if (underscore > 0) {
        const QString tail = stem.mid(underscore + 1);
        bool ok = false;
        const int n = tail.toInt(&ok);
        if (ok && allDigits(tail)) {
            counter = n;
            stem = stem.left(underscore);
        }
    }
    const QString base = withSeparator(folder);
    QString name = first;
    while (FolderEntryExists(name) || (taken && taken(name))) {
        name = base + FitPictureFileName(stem, u'_' + QString::number(counter) + ext);
        ++counter;
    }
    return name;
}

StoredPicture::StoredPicture(QString imageId, QStringList files)
    : m_imageId(std::move(imageId))
    , m_files(std::move(files))
{
}

namespace {

// The files of row imageId as tx reads it (the connection's own transaction when null) when each is a regular file
// of folder with content; nullopt otherwise, also when the row cannot be read.
std::optional<QStringList> standingFiles(db::Connection& connection, db::Transaction* tx, const QString& folder,
                                         const QString& imageId)
{
    if (imageId.trimmed().isEmpty())
        return std::nullopt;
    QString path;
    QString orig;
    try {
        db::Statement st(connection, QStringLiteral("SELECT IMAGEPATH, IMAGEPATHORIG FROM IMAGES WHERE IMAGEID = :ID"), tx);
        st.bind(QStringLiteral("ID"), imageId);
        st.execute();
        if (!st.next())
            return std::nullopt;
        path = st.value(0).asString().trimmed();
        orig = st.value(1).asString().trimmed();
        st.close();
    } catch (const db::DbError&) {
        // A row that cannot be read is not known to stand: its source stays.
        return std::nullopt;
    }
    QStringList files;
    for (const QString& name : {path, orig}) {
        if (name.isEmpty() && !files.isEmpty())
            continue;
        const QString file = ResolvePicturePath(folder, name);
        struct stat entry;
        if (file.isEmpty() || ::lstat(QFile::encodeName(file).constData(), &entry) != 0 || !S_ISREG(entry.st_mode)
            || entry.st_size <= 0)
            return std::nullopt;
        files << file;
    }
    return files;
}

} // namespace

std::optional<StoredPicture> StoredPictureOf(db::Connection& connection, const QString& folder, const QString& imageId)
{
    // Stored means committed: a transaction of its own reads it.
    std::unique_ptr<db::Transaction> fresh;
    try {
        fresh = connection.newTransaction(true);
    } catch (const db::DbError&) {
        return std::nullopt;
    }
    const std::optional<QStringList> files = standingFiles(connection, fresh.get(), folder, imageId);
    if (!files)
        return std::nullopt;
    return StoredPicture(imageId, *files);
}

bool PictureHeld(db::Connection& connection, const QString& folder, const QString& imageId)
{
    return standingFiles(connection, nullptr, folder, imageId).has_value();
}

FileStamp FileStampOf(const QString& path)
{
    struct stat entry;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return {};
    FileStamp stamp;
    stamp.size = qint64(entry.st_size);
    stamp.modifiedNs = qint64(entry.st_mtim.tv_sec) * 1'000'000'000 + entry.st_mtim.tv_nsec;
    stamp.device = quint64(entry.st_dev);
    stamp.inode = quint64(entry.st_ino);
    return stamp;
}

bool RemovePictureSource(const StoredPicture& picture, const QString& source, const FileStamp& read)
{
    // A file written to since it was read holds more than the picture: it stays.
    if (!read.isValid() || FileStampOf(source) != read)
        return false;
    const QFileInfo info(source);
    const QString canonical = info.canonicalFilePath();
    for (const QString& file : picture.files()) {
        if (canonical.isEmpty() || canonical == QFileInfo(file).canonicalFilePath())
            return false;
    }
    struct stat entry;
    if (::lstat(QFile::encodeName(source).constData(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return false;
    return QFile::remove(source);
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
        const QString candidate = wantFile ? StorablePictureFileName(folder.filePath(id + QStringLiteral(".jpg"))) : QString();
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
