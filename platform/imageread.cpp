#include "platform/imageread.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QLoggingCategory>

namespace kv::images {

Q_LOGGING_CATEGORY(lcImages, "kv.images")

namespace {

// Qt's own limit (128 MB) would refuse a 16-bit 6000 x 4000 TIFF of a camera or scanner (192 MB). It is raised only
// for a picture whose header passed the checks below and needs more, never before a header is asked: until then a
// decoder that fills what a header claims stays under the toolkit's own limit.
constexpr int kRaisedLimitMegabytes = 1024;

void allowLargePicture(qint64 pixels)
{
    // Four channels of 16 bits at most.
    if (pixels * 8 <= qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return;
    static const bool raised = [] {
        if (QImageReader::allocationLimit() < kRaisedLimitMegabytes)
            QImageReader::setAllocationLimit(kRaisedLimitMegabytes);
        return true;
    }();
    Q_UNUSED(raised)
}

// The picture a GIF's decoder fills: its logical screen, whatever its first frame claims (the size the toolkit
// gives); the frame's own extent when the screen gives none. Invalid when the header cannot be read.
QSize gifCanvas(QImageReader& reader)
{
    QIODevice* device = reader.device();
    if (!device || !device->isOpen())
        return {};
    const QByteArray header = device->peek(10);
    if (header.size() < 10 || !header.startsWith("GIF"))
        return {};
    const auto le16 = [&header](int at) { return int(uchar(header[at])) | (int(uchar(header[at + 1])) << 8); };
    return {le16(6), le16(8)};
}

// What decoding the picture of reader fills: the size the toolkit reads from the header, or more where its decoder
// fills more than that (a GIF's screen).
QSize claimedSize(QImageReader& reader)
{
    QSize size = reader.size();
    if (reader.format() == "gif") {
        const QSize canvas = gifCanvas(reader);
        if (canvas.width() > 0 && canvas.height() > 0)
            size = size.isValid() ? size.expandedTo(canvas) : canvas;
    }
    return size;
}

QString megapixels(qint64 pixels)
{
    return QLocale(QLocale::Dutch).toString(double(pixels) / 1e6, 'f', 0);
}

} // namespace

QString refusal(QImageReader& reader, qint64 bytes, const QString& name)
{
    const QSize size = claimedSize(reader);
    if (!size.isValid() || size.isEmpty())
        return QStringLiteral("%1 is geen leesbaar beeld.").arg(name);
    const qint64 pixels = qint64(size.width()) * qint64(size.height());
    if (pixels > kMaxPixels)
        return QStringLiteral("%1 is niet gelezen: het geeft een beeld op van %2 x %3 beeldpunten, groter dan een camera of "
                              "de beeldbank levert (ten hoogste %4 miljoen beeldpunten).")
            .arg(name)
            .arg(size.width())
            .arg(size.height())
            .arg(megapixels(kMaxPixels));
    if (bytes > 0 && pixels > kFreePixels && pixels / bytes > kPixelsPerByte)
        return QStringLiteral("%1 is niet gelezen: het geeft een beeld op van %2 x %3 beeldpunten, meer dan een bestand van "
                              "%4 bytes kan bevatten. Het bestand is beschadigd of geen echt beeld.")
            .arg(name)
            .arg(size.width())
            .arg(size.height())
            .arg(bytes);
    return {};
}

QImage read(QImageReader& reader, qint64 bytes, const QString& name, QString* error)
{
    if (const QString refused = refusal(reader, bytes, name); !refused.isEmpty()) {
        if (error)
            *error = refused;
        return {};
    }
    const QSize size = claimedSize(reader);
    allowLargePicture(qint64(size.width()) * qint64(size.height()));
    QImage image = reader.read();
    if (image.isNull() && error) {
        // Why, in Dutch; the reader's own words go to the log.
        qCWarning(lcImages).noquote() << "reading" << name << "failed:" << reader.errorString();
        QString why;
        switch (reader.error()) {
        case QImageReader::FileNotFoundError:
            why = QStringLiteral("het bestand bestaat niet");
            break;
        case QImageReader::DeviceError:
            why = QStringLiteral("het bestand kon niet worden gelezen");
            break;
        case QImageReader::UnsupportedFormatError:
            why = QStringLiteral("het is geen beeld in een vorm die het programma kent");
            break;
        default:
            why = QStringLiteral("het beeld is beschadigd of onvolledig");
            break;
        }
        *error = QStringLiteral("%1 kan niet worden gelezen: %2.").arg(name, why);
    }
    return image;
}

QImage fromFile(const QString& fileName, QString* error)
{
    QImageReader reader(fileName);
    return read(reader, QFileInfo(fileName).size(), QStringLiteral("Het beeld ") + QDir::toNativeSeparators(fileName), error);
}

QImage fromData(const QByteArray& data, const QString& name, const char* format, QString* error)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return read(reader, bytes.size(), name, error);
}

} // namespace kv::images
