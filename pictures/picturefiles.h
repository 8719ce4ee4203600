#pragma once

#include "core/services/pictureservices.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// Names and small helpers of the picture files: every picture lives in one folder under a lower-case name.
namespace kv::pictures {

// A file that could not be read or written; message() is the Dutch text with the system's reason.
class PictureFileError : public std::runtime_error
{
public:
    explicit PictureFileError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// folder + the file name without folder and extension + "_orig" + the extension; the stem shortened where a
// picture row could not hold the whole.
QString OrigImageFileName(const QString& folder, const QString& fileName);

// Whether the folder of path has an entry of path's file name: a file, a folder or a link (also one that leads
// nowhere).
using kv::core::pictures::FolderEntryExists;

// A free name in folder, one a picture row holds (StorablePictureFileName).
using kv::core::pictures::MakeUniqueImageFileName;

// How a picture file is put in place.
enum class PictureWrite {
    NewName, // only where no entry of that name stands (a link counts, also one that leads nowhere)
    Replace, // in place of the entry of that name: the entry itself, never what a link points to
};

// Writes data to fileName through a scratch file beside it, moved into place once whole; the file is readable
// for all and changeable by its owner. False with the Dutch reason in error; nothing half-written stays.
bool PutPictureFile(const QByteArray& data, const QString& fileName, PictureWrite how, QString* error = nullptr);
// Why a new file was not written: an entry has its name.
QString nameTakenText(const QString& fileName);

// ".png" for a PNG file, ".jpg" for every other type (type as ImageIO::fileType gives it).
QString ImageFileTypeExt(const QString& fileType);

// Renames folder/fileName so that its extension matches its type; newName receives the name (lower case,
// without folder), free as MakeUniqueImageFileName makes it with taken. True when the names differ; a failed move is
// reported through failed (old and new name, and why in Dutch) and still gives true. The move never replaces an
// entry.
bool RenameToFileTypeExt(const QString& folder, const QString& fileType, const QString& fileName, QString& newName,
                         QString* failed = nullptr, const std::function<bool(const QString&)>& taken = {});
QString renameFailedText(const QString& oldName, const QString& newName, const QString& reason);

// The date of an EXIF date text: up to six runs of digits read as year, month, day, hour, minute,
// second; at least three are needed and they must make a valid date and time.
bool ParseExifDateTime(const QString& text, QDateTime& dateTime);

// Colour count of a pixel depth for the conversion report ("16 Million" for 24 bits).
QString ColorCountText(int bitsPerPixel);

// The status-bar panels of a picture: "WxH pixels", "dpix=.. dpiy=..", colour count text.
QStringList ImageInfoPanels(int width, int height, int dpiX, int dpiY, int bitsPerSample, int samplesPerPixel);
// Panel 3: the file size in whole kilobytes, empty when the file does not exist.
QString ImageFileSizeText(const QString& fileName);
// The four panels of a shown picture and its file: the picture's facts (none for an empty picture) and the
// file size.
QStringList ImageFileInfoPanels(const QImage& picture, const QString& fileName);

// Whole files; both throw PictureFileError.
void WriteFileBytes(const QByteArray& data, const QString& fileName, PictureWrite how = PictureWrite::Replace);
QByteArray ReadFileBytes(const QString& fileName);

// Copies source to target as a new file (PutPictureFile, NewName). False when it was not copied, with the
// reason in error (also when an entry has the target's name).
bool CopyPictureFile(const QString& source, const QString& target, QString* error = nullptr);

// Colours are stored as Windows colour values ($00BBGGRR).
QColor colorFromStored(int value);
int storedFromColor(const QColor& color);

} // namespace kv::pictures
