#pragma once

#include "pictures/picturefiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Reading and writing picture files: formats known by their extension, JPEG with quality and resolution,
// the facts of a file, and its EXIF date and thumbnail.
namespace kv::pictures {

// What a picture file holds.
struct ImageFileParams
{
    bool valid = false;
    QString error;         // why not valid, in Dutch (empty: no picture of a known type)
    QString fileType;      // "jpeg", "png", "bmp", ... (by content)
    int width = 0;
    int height = 0;
    int dpiX = 0;          // 0: the file does not say
    int dpiY = 0;
    int bitsPerSample = 0;
    int samplesPerPixel = 0;
    int colorMapCount = 0;

    // The name the conversion report gives the type ("JPEG", "PNG", ...).
    QString typeName() const;
};

namespace imageio {

// Whether the extension of fileName is one of a picture format that can be read.
bool isReadableExtension(const QString& fileName);
// The type of the file by its content ("jpeg", "png", ...), empty when it is no readable picture.
QString fileType(const QString& fileName);
// Reads the facts; for a JPEG from its headers only.
ImageFileParams readParams(const QString& fileName);
// The facts of a picture in memory (size, resolution, samples).
ImageFileParams describe(const QImage& picture);

// The picture, or a null image with error set. With a target size, a large JPEG is decoded at 1/2, 1/4
// or 1/8 of its size when that leaves at least twice the target in both directions.
QImage load(const QString& fileName, QString* error = nullptr, QSize target = {});
struct WholePicture;
// The same for the picture of fileName as it was read whole (readWhole).
QImage load(const WholePicture& whole, const QString& fileName, QString* error = nullptr, QSize target = {});

// Encodes image as JPEG with quality (0..100) and resolution. The EXIF block of exifSource (a JPEG file,
// may be empty) travels along with the new size and resolution and a thumbnail of the new picture.
QByteArray encodeJpeg(const QImage& image, int quality, int dpiX, int dpiY, const QString& exifSource = {});
// encodeJpeg written to fileName in one step (a reader never sees half a file, PutPictureFile); false with error
// set.
bool saveJpeg(const QImage& image, const QString& fileName, int quality, int dpiX, int dpiY,
              const QString& exifSource = {}, QString* error = nullptr, PictureWrite how = PictureWrite::Replace);

// The EXIF DateTimeOriginal text of a file, empty when it has none.
QString exifDateTimeOriginal(const QString& fileName);
// The text key under which a picture in memory keeps the DateTimeOriginal of the file it was read from (a camera's
// download); encodeJpeg writes it into the new file's EXIF block.
inline constexpr const char* DateTakenText = "DateTimeOriginal";
// Writes DateTimeOriginal ("yyyy:MM:dd hh:mm:ss"); false when the file cannot be changed.
bool writeExifDateTimeOriginal(const QString& fileName, const QDateTime& dateTime);
// The EXIF thumbnail, null when there is none.
QImage exifThumbnail(const QString& fileName);
// Puts a thumbnail of picture (at most maxSide pixels wide and high) into the file's EXIF block.
bool writeExifThumbnail(const QString& fileName, const QImage& picture, int maxSide = 160);

// A picture file as it was read whole, to be taken: its bytes, its type by content ("jpeg", "png", ...) and its
// stamp when it was read.
struct WholePicture
{
    QByteArray bytes;
    QString type;
    kv::core::pictures::FileStamp stamp;
};
// The bytes of file when they are a whole picture that did not change while they were read; nullopt with why (a
// Dutch sentence naming shown, file when empty) when the file cannot be read, is empty, holds no picture, holds a
// picture cut short (a JPEG without its end-of-image marker, a PNG without its last chunk) or changed while it was
// read: a picture still being written is not taken.
std::optional<WholePicture> readWhole(const QString& file, QString* why, const QString& shown = {});

// True when the bytes are a JPEG that ends as one: after its last scan the end-of-image marker. A JPEG cut
// short lacks it (the reader would fill in the missing part); the end of an embedded thumbnail does not
// count.
bool isWholeJpeg(QByteArrayView data);
// True when the bytes are a PNG that ends with its end chunk.
bool isWholePng(QByteArrayView data);

} // namespace imageio
} // namespace kv::pictures
