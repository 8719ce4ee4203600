/*
 * Reads and writes the EXIF block of JPEG files through Exiv2. Each file call opens the image with
 * openFile, which mutes the library's log once and reads the metadata, then looks up or sets keys;
 * each in-memory call opens the JPEG bytes, edits or replaces the block, writes it back into the
 * memory I/O and reads the whole buffer out. Every function catches std::exception and returns a
 * neutral value instead: empty text or picture, false, orientation 1, or the JPEG bytes unchanged.
 */
#include "pictures/exifblock.h"

#include "platform/imageread.h"

#include <QFile>

#include <exiv2/exiv2.hpp>
// Exiv2 0.27 hands out its images only through its deprecated AutoPtr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <cmath>
#include <cstdint>

namespace kv::pictures::exif {

namespace {

// The library reports through its own log: the callers say what a failure means.
void quiet()
{
    // A function-local static runs the lambda only on the first call, so the mute level is set
    // once however many calls open files.
    static const bool done = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    Q_UNUSED(done)
}

std::string pathOf(const QString& fileName)
{
    // QFile::encodeName gives the local 8-bit file-system form of the name.
    return QFile::encodeName(fileName).toStdString();
}

Exiv2::Image::AutoPtr openFile(const QString& fileName)
{
    quiet();
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(pathOf(fileName), false);
    // Metadata is read here so every caller finds exifData filled; a writing caller edits this
    // copy and writeMetadata puts it back in the file.
    image->readMetadata();
    return image;
}

QString datumText(const Exiv2::ExifData& data, const char* key)
{
    // A missing key gives an empty string, a present one its text with surrounding spaces trimmed.
    const auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end())
        return {};
    return QString::fromStdString(it->toString()).trimmed();
}

} // namespace

QString dateTimeOriginal(const QString& fileName)
{
    try {
        const Exiv2::Image::AutoPtr image = openFile(fileName);
        return datumText(image->exifData(), "Exif.Photo.DateTimeOriginal");
    } catch (const std::exception&) {
        return {};
    }
}

bool writeDateTimeOriginal(const QString& fileName, const QString& text)
{
    try {
        Exiv2::Image::AutoPtr image = openFile(fileName);
        // operator[] adds the key when it is absent, so a file without the tag gets one.
        image->exifData()["Exif.Photo.DateTimeOriginal"] = text.toStdString();
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QByteArray withDateTimeOriginal(const QByteArray& jpeg, const QString& text)
{
    try {
        // Opening from memory makes the library's I/O a memory buffer, so writeMetadata rewrites
        // the bytes there and touches no file.
        Exiv2::Image::AutoPtr target =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
        target->readMetadata();
        Exiv2::ExifData data = target->exifData();
        data["Exif.Photo.DateTimeOriginal"] = text.toStdString();
        target->setExifData(data);
        target->writeMetadata();
        Exiv2::BasicIo& io = target->io();
        // Seeking to 0 and reading io.size() bytes takes the whole rewritten JPEG, wherever the
        // write left the position.
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf out = io.read(long(io.size()));
        // An empty read keeps the original bytes.
        if (out.size_ <= 0)
            return jpeg;
        return QByteArray(reinterpret_cast<const char*>(out.pData_), qsizetype(out.size_));
    } catch (const std::exception&) {
        return jpeg;
    }
}

QImage thumbnail(const QString& fileName)
{
    try {
        const Exiv2::Image::AutoPtr image = openFile(fileName);
        const Exiv2::ExifThumbC thumb(image->exifData());
        // An empty buffer, when the block holds no thumbnail, gives a null picture.
        const Exiv2::DataBuf buf = thumb.copy();
        if (buf.size_ <= 0)
            return {};
        return kv::images::fromData(QByteArray(reinterpret_cast<const char*>(buf.pData_), qsizetype(buf.size_)),
                                    QStringLiteral("De miniatuur"));
    } catch (const std::exception&) {
        return {};
    }
}

bool writeThumbnail(const QString& fileName, const QByteArray& thumbJpeg)
{
    try {
        Exiv2::Image::AutoPtr image = openFile(fileName);
        Exiv2::ExifThumb thumb(image->exifData());
        // The old thumbnail is erased before the new JPEG is set.
        thumb.erase();
        thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbJpeg.constData()), long(thumbJpeg.size()));
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool resolution(const QString& fileName, int& dpiX, int& dpiY)
{
    try {
        const Exiv2::Image::AutoPtr image = openFile(fileName);
        const Exiv2::ExifData& data = image->exifData();
        const auto x = data.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
        const auto y = data.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
        if (x == data.end() || y == data.end())
            return false;
        const auto unit = data.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        // ResolutionUnit 3 means centimetres in EXIF, so the values are converted to inches; any
        // other unit, or none, is taken as inches: 118 per centimetre gives lround(299.72) = 300
        // dpi.
        const double perInch = unit != data.end() && unit->toLong() == 3 ? 2.54 : 1.0;
        const float rx = x->toFloat();
        const float ry = y->toFloat();
        // Written as !(r > 0) so a NaN, as well as zero or a negative value, gives false.
        if (!(rx > 0) || !(ry > 0))
            return false;
        dpiX = int(std::lround(rx * perInch));
        dpiY = int(std::lround(ry * perInch));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int orientation(const QString& fileName)
{
    try {
        const Exiv2::Image::AutoPtr image = openFile(fileName);
        const Exiv2::ExifData& data = image->exifData();
        const auto it = data.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it == data.end())
            return 1;
        const long value = it->toLong();
        // Only the eight EXIF orientations are returned; anything else counts as upright.
        return value >= 1 && value <= 8 ? int(value) : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

QByteArray carryOver(const QByteArray& jpeg, const QString& sourceFile, QSize size, int dpiX, int dpiY,
                     const QByteArray& thumbJpeg)
{
    if (sourceFile.isEmpty())
        return jpeg;
    try {
        const Exiv2::Image::AutoPtr source = openFile(sourceFile);
        Exiv2::ExifData data = source->exifData();
        // A source without EXIF leaves the JPEG as it is.
        if (data.empty())
            return jpeg;
        {
            // The thumbnail is erased even when thumbJpeg is empty, so the block never carries the
            // source's old thumbnail.
            Exiv2::ExifThumb thumb(data);
            thumb.erase();
            if (!thumbJpeg.isEmpty())
                thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbJpeg.constData()),
                                       long(thumbJpeg.size()));
        }
        // The pixels are written as they are shown: upright.
        for (const char* key : {"Exif.Image.Orientation", "Exif.Thumbnail.Orientation"}) {
            // Orientation tags are set to 1 only where they already exist, so none is added.
            if (data.findKey(Exiv2::ExifKey(key)) != data.end())
                data[key] = uint16_t(1);
        }
        data["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
        data["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
        // Resolution is written as whole dots per inch, matching ResolutionUnit 2 (inches).
        data["Exif.Image.XResolution"] = Exiv2::URational(uint32_t(dpiX), 1);
        data["Exif.Image.YResolution"] = Exiv2::URational(uint32_t(dpiY), 1);
        data["Exif.Image.ResolutionUnit"] = uint16_t(2);

        Exiv2::Image::AutoPtr target =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
        target->readMetadata();
        // The target's own EXIF block is replaced by the edited source block, not merged with it.
        target->setExifData(data);
        target->writeMetadata();
        Exiv2::BasicIo& io = target->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf out = io.read(long(io.size()));
        if (out.size_ <= 0)
            return jpeg;
        return QByteArray(reinterpret_cast<const char*>(out.pData_), qsizetype(out.size_));
    } catch (const std::exception&) {
        return jpeg;
    }
}

} // namespace kv::pictures::exif
