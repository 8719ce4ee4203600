/*
 * Reads the facts and pixels of picture files and writes JPEGs with their EXIF data. readParams
 * answers from a JPEG's own headers through readJpegHeader and the EXIF resolution and
 * orientation. It decodes the whole picture through the platform reader only for other types or
 * unreadable headers. Both load overloads end in readAt, which asks the JPEG decoder for a reduced
 * size when a target is given. encodeJpeg flattens transparency, sets the density, encodes, then
 * adds a taken date or carries EXIF over from a source file. readWhole accepts a file's bytes only
 * when its stamp holds steady and, for JPEG and PNG, the data is complete.
 */
#include "pictures/imageio.h"

#include "pictures/exifblock.h"
#include "platform/filefailure.h"
#include "platform/imageread.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kv::pictures {

QString ImageFileParams::typeName() const
{
    // "jpeg" and "jpg" both give "JPEG"; any other type is upper-cased, so "png" gives "PNG".
    if (fileType == u"jpeg" || fileType == u"jpg")
        return QStringLiteral("JPEG");
    return fileType.toUpper();
}

namespace imageio {

namespace {

QString pictureName(const QString& fileName)
{
    return QStringLiteral("Het beeld ") + QDir::toNativeSeparators(fileName);
}

int dpiFromDotsPerMeter(int dpm)
{
    // 2835 dots per metre gives 72.009, rounded to 72; zero or a negative value means unknown and
    // gives 0.
    return dpm > 0 ? int(std::lround(dpm * 0.0254)) : 0;
}

int dotsPerMeterFromDpi(int dpi)
{
    // The reverse: 300 dpi gives 11811 dots per metre.
    return dpi > 0 ? int(std::lround(dpi / 0.0254)) : 0;
}

// The facts a JPEG's headers give: frame size, precision, components and the JFIF density.
struct JpegHeader
{
    bool ok = false;
    int width = 0;
    int height = 0;
    int precision = 0;
    int components = 0;
    int dpiX = 0;
    int dpiY = 0;
};

JpegHeader readJpegHeader(const QString& fileName)
{
    JpegHeader h;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    // Gives -1 at the end of the file or on a read error, which ends every loop below.
    auto byte = [&f]() -> int {
        char c;
        return f.getChar(&c) ? int(uchar(c)) : -1;
    };
    auto word = [&byte]() -> int {
        const int a = byte();
        const int b = byte();
        return a < 0 || b < 0 ? -1 : (a << 8) | b;
    };
    if (byte() != 0xFF || byte() != 0xD8)
        return h;
    for (;;) {
        // Skips to the next 0xFF, then over any 0xFF fill bytes, leaving c as the marker code.
        int c = byte();
        while (c >= 0 && c != 0xFF)
            c = byte();
        while (c == 0xFF)
            c = byte();
        // Stops at end of image, at start of scan (the frame header comes before the scan data),
        // or at end of file.
        if (c < 0 || c == 0xD9 || c == 0xDA)
            break;
        // These markers stand alone, with no length to skip.
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7))
            continue;
        const int length = word();
        if (length < 2)
            break;
        // The next segment's position is fixed before the payload is read, so reading less of it
        // does no harm.
        const qint64 next = f.pos() + length - 2;
        if (c == 0xE0 && length >= 16) {
            const QByteArray id = f.read(5);
            if (id == QByteArray("JFIF", 5)) {
                byte();
                byte(); // version
                const int units = byte();
                const int dx = word();
                const int dy = word();
                // Units 1 is dots per inch and 2 is dots per centimetre, so 118 becomes 300. Units
                // 0 gives only an aspect ratio and leaves the resolution at 0.
                if (units == 1) {
                    h.dpiX = dx;
                    h.dpiY = dy;
                } else if (units == 2) {
                    h.dpiX = int(std::lround(dx * 2.54));
                    h.dpiY = int(std::lround(dy * 2.54));
                }
            }
        } else if (c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC) {
            h.precision = byte();
            // The frame header stores height before width.
            h.height = word();
            h.width = word();
            h.components = byte();
            h.ok = h.width > 0 && h.height > 0 && h.components > 0;
            break;
        }
        if (!f.seek(next))
            break;
    }
    return h;
}

void describeFormat(const QImage& image, ImageFileParams& p)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        p.bitsPerSample = 1;
        p.samplesPerPixel = 1;
        // A colour-map count is given only for the palette formats.
        p.colorMapCount = int(image.colorCount());
        break;
    case QImage::Format_Indexed8:
        p.bitsPerSample = 8;
        p.samplesPerPixel = 1;
        p.colorMapCount = int(image.colorCount());
        break;
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        p.bitsPerSample = 8;
        p.samplesPerPixel = 1;
        break;
    case QImage::Format_Grayscale16:
        p.bitsPerSample = 16;
        p.samplesPerPixel = 1;
        break;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        p.bitsPerSample = 16;
        p.samplesPerPixel = image.hasAlphaChannel() ? 4 : 3;
        break;
    default:
        p.bitsPerSample = 8;
        p.samplesPerPixel = image.hasAlphaChannel() ? 4 : 3;
        break;
    }
}

} // namespace

bool isReadableExtension(const QString& fileName)
{
    // Built once; names are lower-cased so the check on the extension ignores case.
    static const QSet<QString> known = [] {
        QSet<QString> s;
        for (const QByteArray& f : QImageReader::supportedImageFormats())
            s.insert(QString::fromLatin1(f).toLower());
        // Other names of the JPEG and TIFF formats.
        s.insert(QStringLiteral("jpe"));
        s.insert(QStringLiteral("jfif"));
        if (s.contains(QStringLiteral("tiff")))
            s.insert(QStringLiteral("tif"));
        // Qt can read SVG and icon files, but they are no photographs.
        s.remove(QStringLiteral("svg"));
        s.remove(QStringLiteral("svgz"));
        return s;
    }();
    // "photo.JPG" has the suffix "JPG", which is compared as "jpg".
    return known.contains(QFileInfo(fileName).suffix().toLower());
}

QString fileType(const QString& fileName)
{
    // Taken from the file's content, not its name; empty when no reader recognises it.
    return QString::fromLatin1(QImageReader::imageFormat(fileName)).toLower();
}

ImageFileParams readParams(const QString& fileName)
{
    ImageFileParams p;
    p.fileType = fileType(fileName);
    if (p.fileType.isEmpty())
        return p;
    // For JPEG the headers suffice, so no pixels are decoded.
    if (p.fileType == u"jpeg") {
        const JpegHeader h = readJpegHeader(fileName);
        if (h.ok) {
            p.valid = true;
            p.width = h.width;
            p.height = h.height;
            p.bitsPerSample = h.precision;
            p.samplesPerPixel = h.components;
            p.dpiX = h.dpiX;
            p.dpiY = h.dpiY;
            // Without a usable JFIF density, the EXIF resolution is tried instead.
            if (p.dpiX <= 0 || p.dpiY <= 0)
                exif::resolution(fileName, p.dpiX, p.dpiY);
            // Turned a quarter by its orientation: the size as the picture is shown.
            if (exif::orientation(fileName) >= 5) {
                std::swap(p.width, p.height);
                std::swap(p.dpiX, p.dpiY);
            }
            return p;
        }
    }
    // Other types, and JPEGs whose headers could not be read, are fully decoded, upright as the
    // orientation says.
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QImage image = kv::images::read(reader, QFileInfo(fileName).size(), pictureName(fileName), &p.error);
    if (image.isNull())
        return p;
    ImageFileParams described = describe(image);
    // Only the file type carries over from p; describe built the rest.
    described.fileType = p.fileType;
    return described;
}

ImageFileParams describe(const QImage& picture)
{
    ImageFileParams p;
    if (picture.isNull())
        return p;
    p.valid = true;
    p.width = picture.width();
    p.height = picture.height();
    p.dpiX = dpiFromDotsPerMeter(picture.dotsPerMeterX());
    p.dpiY = dpiFromDotsPerMeter(picture.dotsPerMeterY());
    describeFormat(picture, p);
    return p;
}

namespace {

QImage readAt(QImageReader& reader, qint64 bytes, const QString& fileName, QString* error, QSize target)
{
    // Upright as the file's orientation says; a reduced size is one of the stored pixels.
    reader.setAutoTransform(true);
    if (target.isValid() && !target.isEmpty() && reader.format() == "jpeg") {
        const QSize full = reader.size();
        // target is turned with the picture, since reader.size() and the scaled size are in stored
        // pixels.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            target.transpose();
        // The decoder's own reduction is fast; the filter then makes the final size from at least twice it.
        for (int d = 8; d >= 2; d /= 2) {
            const QSize reduced(full.width() / d, full.height() / d);
            if (reduced.width() >= 2 * target.width() && reduced.height() >= 2 * target.height()) {
                reader.setScaledSize(reduced);
                break;
            }
        }
    }
    return kv::images::read(reader, bytes, pictureName(fileName), error);
}

} // namespace

QImage load(const QString& fileName, QString* error, QSize target)
{
    QImageReader reader(fileName);
    return readAt(reader, QFileInfo(fileName).size(), fileName, error, target);
}

QImage load(const WholePicture& whole, const QString& fileName, QString* error, QSize target)
{
    // QBuffer needs a modifiable QByteArray, so the bytes are taken into a local one.
    QByteArray bytes = whole.bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readAt(reader, bytes.size(), fileName, error, target);
}

QByteArray encodeJpeg(const QImage& source, int quality, int dpiX, int dpiY, const QString& exifSource)
{
    QImage image;
    if (source.hasAlphaChannel()) {
        // JPEG has no transparency: transparent parts become white.
        image = QImage(source.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.drawImage(0, 0, source);
        p.end();
    } else if (source.format() == QImage::Format_Grayscale8 || source.format() == QImage::Format_RGB32) {
        image = source;
    } else {
        image = source.convertToFormat(QImage::Format_RGB32);
    }
    // A dpi of 0 gives 0 dots per metre.
    image.setDotsPerMeterX(dotsPerMeterFromDpi(dpiX));
    image.setDotsPerMeterY(dotsPerMeterFromDpi(dpiY));

    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(std::clamp(quality, 0, 100));
        // An empty result signals an encoding failure, which saveJpeg turns into its message.
        if (!writer.write(image))
            return {};
    }
    // The date a camera took it, kept with the picture in memory.
    if (const QString taken = source.text(QLatin1String(DateTakenText)); !taken.isEmpty() && exifSource.isEmpty())
        data = exif::withDateTimeOriginal(data, taken);
    if (exifSource.isEmpty())
        return data;
    // The EXIF thumbnail shows the picture as it now is.
    QImage small = image;
    // Capped at 160 x 120 with the aspect ratio kept; a smaller picture is used as it is.
    if (small.width() > 160 || small.height() > 120)
        small = image.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray thumb;
    {
        QBuffer buffer(&thumb);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(75);
        writer.write(small);
    }
    // carryOver is given the new size, resolution and thumbnail together with the freshly encoded
    // data.
    return exif::carryOver(data, exifSource, image.size(), dpiX, dpiY, thumb);
}

bool saveJpeg(const QImage& image, const QString& fileName, int quality, int dpiX, int dpiY, const QString& exifSource,
              QString* error, PictureWrite how)
{
    const QByteArray data = encodeJpeg(image, quality, dpiX, dpiY, exifSource);
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("het beeld kon niet als JPEG gecodeerd worden");
        return false;
    }
    return PutPictureFile(data, fileName, how, error);
}

QString exifDateTimeOriginal(const QString& fileName)
{
    return exif::dateTimeOriginal(fileName);
}

bool writeExifDateTimeOriginal(const QString& fileName, const QDateTime& dateTime)
{
    // EXIF writes the date with colons between year, month and day, and a space before the time.
    return exif::writeDateTimeOriginal(fileName, dateTime.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
}

QImage exifThumbnail(const QString& fileName)
{
    return exif::thumbnail(fileName);
}

bool writeExifThumbnail(const QString& fileName, const QImage& picture, int maxSide)
{
    if (picture.isNull())
        return false;
    QImage small = picture;
    // Both sides stay within maxSide: 800 x 600 with a maxSide of 160 becomes 160 x 120.
    if (small.width() > maxSide || small.height() > maxSide)
        small = picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray thumb;
    QBuffer buffer(&thumb);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    // Converted to RGB32 so the thumbnail reaches the JPEG writer without alpha.
    if (!writer.write(small.convertToFormat(QImage::Format_RGB32)))
        return false;
    return exif::writeThumbnail(fileName, thumb);
}

std::optional<WholePicture> readWhole(const QString& file, QString* why, const QString& shown)
{
    const QString name = QDir::toNativeSeparators(shown.isEmpty() ? file : shown);
    const auto refuse = [why](const QString& text) -> std::optional<WholePicture> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    WholePicture whole;
    // The stamp is taken before reading so it can be compared afterwards.
    whole.stamp = kv::core::pictures::FileStampOf(file);
    if (!whole.stamp.isValid())
        return refuse(QStringLiteral("Het bestand %1 bestaat niet of is geen gewoon bestand.").arg(name));
    if (whole.stamp.size == 0)
        return refuse(QStringLiteral("Het bestand %1 is leeg (0 bytes): het is geen beeld.").arg(name));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("Het bestand %1 kan niet gelezen worden: %2.").arg(name, kv::fileReadFailure(file, f)));
    whole.bytes = f.readAll();
    // readAll can stop early on an error, so the device's error is checked.
    if (f.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("Het bestand %1 kan niet gelezen worden: %2.").arg(name, kv::fileReadFailure(file, f)));
    f.close();
    // A different stamp after closing, or a byte count that does not match the first stamp's size,
    // means the file changed during the read.
    if (kv::core::pictures::FileStampOf(file) != whole.stamp || whole.bytes.size() != whole.stamp.size)
        return refuse(QStringLiteral("Het bestand %1 veranderde terwijl het gelezen werd: het wordt nog geschreven. Het "
                                     "blijft staan; probeer het opnieuw als het af is.")
                          .arg(name));
    QBuffer buffer(&whole.bytes);
    buffer.open(QIODevice::ReadOnly);
    // The type comes from the bytes, not the extension.
    whole.type = QString::fromLatin1(QImageReader(&buffer).format()).toLower();
    if (whole.type.isEmpty())
        return refuse(QStringLiteral("Het bestand %1 is geen beeld: de inhoud is van geen beeldsoort die het programma kent.")
                          .arg(name));
    // Only JPEG and PNG are checked for completeness; other types pass as read.
    if ((whole.type == u"jpeg" && !isWholeJpeg(whole.bytes)) || (whole.type == u"png" && !isWholePng(whole.bytes)))
        return refuse(QStringLiteral("Het bestand %1 is een onvolledig %2-beeld: het houdt op voordat het beeld af is. "
                                     "Wordt het nog geschreven, dan blijft het staan tot het af is.")
                          .arg(name, whole.type == u"jpeg" ? QStringLiteral("JPEG") : QStringLiteral("PNG")));
    return whole;
}

bool isWholePng(QByteArrayView data)
{
    // The end chunk: no data, its type and its CRC.
    static const QByteArray end("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
    // Needs the 8-byte signature and the 12-byte end chunk after it; bytes that follow that chunk
    // do not fail the check.
    return data.size() >= 8 + 12 && data.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8))
           && data.lastIndexOf(QByteArrayView(end)) >= 8;
}

bool isWholeJpeg(QByteArrayView data)
{
    const auto at = [&data](qsizetype i) { return static_cast<unsigned char>(data[i]); };
    const qsizetype n = data.size();
    if (n < 4 || at(0) != 0xFF || at(1) != 0xD8)
        return false;
    qsizetype pos = 2;
    for (;;) {
        // Each segment must begin right at 0xFF; any other byte there fails the check.
        if (pos >= n || at(pos) != 0xFF)
            return false;
        while (pos < n && at(pos) == 0xFF)
            ++pos;
        if (pos >= n)
            return false;
        const unsigned marker = at(pos++);
        // End of image: the data is whole.
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // A segment with its length (which counts the two length bytes).
        if (pos + 2 > n)
            return false;
        const qsizetype length = (qsizetype(at(pos)) << 8) | at(pos + 1);
        if (length < 2)
            return false;
        // pos points at the length bytes, which the length includes, so this lands on the next
        // marker: a length of 16 at position 4 gives 20.
        pos += length;
        // Only a start of scan is followed by entropy-coded data.
        if (marker != 0xDA)
            continue;
        // The scan's coded data runs to the next marker; FF 00 and the restart markers belong to it.
        for (;;) {
            // Two bytes are needed to read a marker, so data that ends inside the scan is
            // incomplete.
            if (pos + 1 >= n)
                return false;
            if (at(pos) == 0xFF) {
                const unsigned next = at(pos + 1);
                // A stuffed 0xFF 0x00, a restart marker or a fill 0xFF stays inside the scan;
                // anything else is a real marker, left at pos for the outer loop.
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                    // A fill byte advances by one so the next 0xFF is looked at again.
                    pos += next == 0xFF ? 1 : 2;
                    continue;
                }
                break;
            }
            ++pos;
        }
    }
}

} // namespace imageio
} // namespace kv::pictures
