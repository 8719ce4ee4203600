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

// Qt's own limit would refuse a 16-bit 6000 x 4000 TIFF of a camera or scanner (192 MB); the picture's claim is
// bounded by the checks below, the decoder's allocation by this.
void allowLargePictures()
{
    static const bool raised = [] {
        if (QImageReader::allocationLimit() < 1024)
            QImageReader::setAllocationLimit(1024);
        return true;
    }();
    Q_UNUSED(raised)
}

QString megapixels(qint64 pixels)
{
    return QLocale(QLocale::Dutch).toString(double(pixels) / 1e6, 'f', 0);
}

} // namespace

QString refusal(QImageReader& reader, qint64 bytes, const QString& name)
{
    const QSize size = reader.size();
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
    allowLargePictures();
    if (const QString refused = refusal(reader, bytes, name); !refused.isEmpty()) {
        if (error)
            *error = refused;
        return {};
    }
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
