/*
 * Works out names for the picture files and moves their bytes on and off the disk. PutPictureFile
 * is the one write path: a scratch file beside the target, flushed and synced, then either moved
 * under a name nobody holds yet (NewName) or renamed over the existing entry (Replace).
 * WriteFileBytes and CopyPictureFile go through it, and failures come back as Dutch text or as a
 * PictureFileError. It also builds the texts of the status-bar panels, parses EXIF date texts, and
 * converts between QColor and the stored $00BBGGRR colour values.
 */
#include "pictures/picturefiles.h"

#include "core/services/pictureservices.h"
#include "pictures/imageio.h"
#include "platform/filefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::pictures {

namespace cp = kv::core::pictures;

// The Dutch text is kept as a QString as well, so message() does not need to convert back from the
// std::string that what() gives.
PictureFileError::PictureFileError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

namespace {

QString withSeparator(const QString& folder)
{
    // An empty folder stays empty, so names joined to it stay relative.
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

// The extension with its dot ("" when none).
QString extensionOf(const QString& name)
{
    const QString file = QFileInfo(name).fileName();
    const qsizetype dot = file.lastIndexOf(u'.');
    // dot > 0 means a name that only begins with a dot, such as ".hidden", has no extension.
    // "a.b.jpg" gives ".jpg".
    return dot > 0 ? file.mid(dot) : QString();
}

QString stemOf(const QString& name)
{
    const QString file = QFileInfo(name).fileName();
    const qsizetype dot = file.lastIndexOf(u'.');
    // "a.b.jpg" gives "a.b"; a name with no dot after its first character comes back whole.
    return dot > 0 ? file.left(dot) : file;
}

} // namespace

QString OrigImageFileName(const QString& folder, const QString& fileName)
{
    // The stem and the "_orig" suffix plus extension are handed over separately, so
    // FitPictureFileName can shorten the stem while keeping the suffix whole. Example: "foto.JPG"
    // gives stem "foto" and suffix "_orig.JPG".
    return withSeparator(folder) + cp::FitPictureFileName(stemOf(fileName), QStringLiteral("_orig") + extensionOf(fileName));
}

QString nameTakenText(const QString& fileName)
{
    return QStringLiteral("Een bestand of link met de naam %1 bestaat al en wordt niet overschreven.")
        .arg(QDir::toNativeSeparators(fileName));
}

bool PutPictureFile(const QByteArray& data, const QString& fileName, PictureWrite how, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // This early check only gives the clear message before anything is written; the no-replace
    // move below still catches a name taken in the meantime (EEXIST).
    if (how == PictureWrite::NewName && FolderEntryExists(fileName))
        return fail(nameTakenText(fileName));
    // The scratch file lives in the target's folder, so moving it into place stays within one file
    // system.
    QTemporaryFile scratch(QFileInfo(fileName).absolutePath() + QStringLiteral("/.kv_XXXXXX.part"));
    // A short write counts as a failure; on any return before the move succeeds, the scratch file
    // is removed when it goes out of scope.
    if (!scratch.open() || scratch.write(data) != data.size() || !scratch.flush())
        return fail(kv::fileWriteFailure(fileName, scratch));
    // On the disk before it takes the name, so a crash never leaves an empty picture under it.
    if (::fsync(scratch.handle()) != 0)
        return fail(kv::fileWriteFailure(fileName, QFileDevice::WriteError, qt_error_string(errno)));
    // Part of the archive: readable for all, changeable by its owner.
    ::fchmod(scratch.handle(), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    // failure holds an errno value: from MoveFileNoReplace for NewName, or from rename(), which
    // replaces the entry itself, including a link, for Replace.
    int failure = 0;
    if (how == PictureWrite::NewName)
        failure = cp::MoveFileNoReplace(scratch.fileName(), fileName);
    else if (::rename(QFile::encodeName(scratch.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0)
        failure = errno;
    // A taken name gets the same text as the early check above.
    if (failure == EEXIST)
        return fail(nameTakenText(fileName));
    if (failure != 0)
        return fail(kv::fileWriteFailure(fileName, QFileDevice::RenameError, qt_error_string(failure)));
    // The scratch file now carries the target's name, so it must not be removed on scope exit.
    scratch.setAutoRemove(false);
    return true;
}

QString ImageFileTypeExt(const QString& fileType)
{
    // Only "png" in any letter case gives ".png"; every other type, empty included, gives ".jpg".
    return fileType.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0 ? QStringLiteral(".png")
                                                                             : QStringLiteral(".jpg");
}

QString renameFailedText(const QString& oldName, const QString& newName, const QString& reason)
{
    return QStringLiteral("Kan beeldbestand niet hernoemen van %1 naar %2").arg(oldName, newName)
        + (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason);
}

bool RenameToFileTypeExt(const QString& folder, const QString& fileType, const QString& fileName, QString& newName,
                         QString* failed, const std::function<bool(const QString&)>& taken)
{
    const QString bare = QFileInfo(fileName).fileName();
    newName = stemOf(bare) + ImageFileTypeExt(fileType);
    // "a.JPG" with type jpg gives the same name ignoring case, so nothing is moved and the file
    // keeps its upper-case extension.
    if (newName.compare(bare, Qt::CaseInsensitive) == 0)
        return false;
    const QString base = withSeparator(folder);
    // The new name is lowered before it is made unique; only its file part is kept, for the move
    // and for the caller.
    newName = QFileInfo(MakeUniqueImageFileName(base, base + newName.toLower(), false, taken)).fileName();
    // A failed move is reported through failed and still returns true with newName set, so callers
    // must check failed to learn whether the file moved.
    const int error = cp::MoveFileNoReplace(base + bare, base + newName);
    if (error != 0 && failed)
        *failed = renameFailedText(bare, newName,
                                   kv::fileWriteFailure(base + newName, error));
    return true;
}

bool ParseExifDateTime(const QString& text, QDateTime& dateTime)
{
    if (text.trimmed().isEmpty())
        return false;
    QList<qint64> numbers;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Any run of non-digits is a separator, so "YYYY:MM:DD HH:MM:SS" and "YYYY-MM-DD" both work;
    // digits after the sixth number are ignored.
    while (numbers.size() < 6 && i < n) {
        while (i < n && !text.at(i).isDigit())
            ++i;
        if (i >= n)
            break;
        qint64 value = 0;
        while (i < n && text.at(i).isDigit()) {
            // Beyond any valid date part: keep it out of range without overflowing.
            value = std::min<qint64>(value * 10 + text.at(i).digitValue(), 100000000);
            ++i;
        }
        numbers << value;
    }
    if (numbers.size() < 3)
        return false;
    // Missing hour, minute or second count as 0, so a text with only a date gives midnight.
    while (numbers.size() < 6)
        numbers << 0;
    // The year is checked before the int casts; QDate then rejects a bad month or day, such as day
    // 31 in a 30-day month.
    if (numbers[0] < 1 || numbers[0] > 9999)
        return false;
    const QDate date{int(numbers[0]), int(numbers[1]), int(numbers[2])};
    if (!date.isValid() || numbers[3] > 23 || numbers[4] > 59 || numbers[5] > 59)
        return false;
    dateTime = QDateTime(date, QTime(int(numbers[3]), int(numbers[4]), int(numbers[5])));
    return dateTime.isValid();
}

QString ColorCountText(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: return QStringLiteral("2");
    case 2: return QStringLiteral("4");
    case 3: return QStringLiteral("8");
    case 4: return QStringLiteral("16");
    case 5: return QStringLiteral("32");
    case 6: return QStringLiteral("64");
    case 7: return QStringLiteral("128");
    case 8: return QStringLiteral("256");
    case 16: return QStringLiteral("65,536");
    case 24: return QStringLiteral("16 Million");
    case 32: return QStringLiteral("32 Million");
    default: return QStringLiteral("Unknown");
    }
}

QStringList ImageInfoPanels(int width, int height, int dpiX, int dpiY, int bitsPerSample, int samplesPerPixel)
{
    const int bpp = bitsPerSample * samplesPerPixel;
    QString count;
    // Four 8-bit samples, which is 32 bits, are reported as 16 million colours rather than 2^32.
    if (samplesPerPixel == 4 && bitsPerSample == 8)
        count = QStringLiteral("16 miljoen");
    else if (bpp >= 1 && bpp < 63)
        count = QString::number(quint64(1) << bpp);
    else
        count = QStringLiteral("?");
    return {QStringLiteral("%1x%2 pixels").arg(width).arg(height), QStringLiteral("dpix=%1 dpiy=%2").arg(dpiX).arg(dpiY),
            count + QStringLiteral(" kleuren (") + QString::number(bpp) + QStringLiteral(" bit)")};
}

QString ImageFileSizeText(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists())
        return {};
    // Whole kilobytes rounded down: 1500 bytes shows "1 Kb", and a file under 1024 bytes shows "0
    // Kb".
    return QString::number(info.size() / 1024) + QStringLiteral(" Kb");
}

QStringList ImageFileInfoPanels(const QImage& picture, const QString& fileName)
{
    // Always four entries, so the caller can index every panel; the first three stay empty for a
    // null picture.
    QStringList panels{QString(), QString(), QString(), QString()};
    if (!picture.isNull()) {
        const ImageFileParams p = imageio::describe(picture);
        const QStringList facts = ImageInfoPanels(p.width, p.height, p.dpiX, p.dpiY, p.bitsPerSample, p.samplesPerPixel);
        for (int i = 0; i < 3; ++i)
            panels[i] = facts.at(i);
    }
    panels[3] = ImageFileSizeText(fileName);
    return panels;
}

// Replace is the default for how (see the header), so an existing file is overwritten unless
// NewName is asked for.
void WriteFileBytes(const QByteArray& data, const QString& fileName, PictureWrite how)
{
    QString error;
    if (!PutPictureFile(data, fileName, how, &error))
        throw PictureFileError(QStringLiteral("Kan bestand %1 niet schrijven: %2").arg(fileName, error));
}

QByteArray ReadFileBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PictureFileError(QStringLiteral("Kan bestand %1 niet lezen: %2").arg(fileName, kv::fileReadFailure(fileName, file)));
    QByteArray data = file.readAll();
    // open() succeeding does not mean the read did, so the error is checked again after readAll.
    if (file.error() != QFileDevice::NoError)
        throw PictureFileError(QStringLiteral("Kan bestand %1 niet lezen: %2").arg(fileName, kv::fileReadFailure(fileName, file)));
    return data;
}

bool CopyPictureFile(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    QByteArray data;
    // The whole source is read into memory before it is written.
    if (in.open(QIODevice::ReadOnly))
        data = in.readAll();
    // isOpen() is false when open failed, which covers the open failure and a read error with one
    // message.
    if (!in.isOpen() || in.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Kan bestand %1 niet lezen: %2").arg(source, kv::fileReadFailure(source, in));
        return false;
    }
    return PutPictureFile(data, target, PictureWrite::NewName, error);
}

QColor colorFromStored(int value)
{
    const quint32 v = quint32(value);
    // Low byte is red, then green, then blue; the top byte is ignored. Example: 0x00FF8000 gives
    // red 0x00, green 0x80, blue 0xFF.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

int storedFromColor(const QColor& color)
{
    // The inverse of colorFromStored; alpha is not stored, so the top byte is 0.
    return int(quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16));
}

} // namespace kv::pictures
