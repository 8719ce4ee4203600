// A picture may claim no more than the largest picture a camera or the picture bank gives, and no more than its
// bytes can hold: a small file whose header claims a huge picture is refused in Dutch at once, by every reader.

#include "pictures/imageio.h"
#include "platform/imageread.h"
#include "supplynotes/ui/dirlevemailform.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

// A GIF of some hundred bytes whose screen and frame claim width x height: decoded, a picture of 4 bytes a pixel.
QByteArray claimingGif(int width, int height)
{
    QByteArray gif = "GIF89a" + le16(width) + le16(height) + QByteArray("\x80\x00\x00", 3)
        + QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    // A comment, as any file may carry.
    gif += QByteArray("\x21\xfe", 2) + char(64) + QByteArray(64, 'x') + '\0';
    gif += '\x2c' + le16(0) + le16(0) + le16(width) + le16(height) + '\0';
    gif += QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
    return gif;
}

QByteArray pngOf(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

struct Reader
{
    const char* what;
    std::function<QImage(const QString& file, const QByteArray& bytes, QString* error)> read;
};

// Every reader of a picture from outside, on a crafted file and on a real picture.
TEST(ImageBound, EveryReaderRefusesAPictureThatClaimsTooMuchAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const Reader readers[] = {
        {"the pictures' load", [](const QString& f, const QByteArray&, QString* e) { return kv::pictures::imageio::load(f, e); }},
        {"the pictures' load at a size",
         [](const QString& f, const QByteArray&, QString* e) { return kv::pictures::imageio::load(f, e, QSize(160, 120)); }},
        {"a file", [](const QString& f, const QByteArray&, QString* e) { return kv::images::fromFile(f, e); }},
        {"bytes", [](const QString&, const QByteArray& b, QString* e) { return kv::images::fromData(b, QStringLiteral("Het logo"), nullptr, e); }},
        {"a mail text's picture",
         [](const QString&, const QByteArray& b, QString*) {
             return kv::supplynotes::DataUriResource(QTextDocument::ImageResource,
                                                     QUrl(QStringLiteral("data:image/gif;base64,") + QString::fromLatin1(b.toBase64())))
                 .value<QImage>();
         }},
    };
    // 8000 x 8000 at 4 bytes a pixel: 256 MB from a file of some hundred bytes.
    const QByteArray crafted = claimingGif(8000, 8000);
    const QString craftedFile = write(QStringLiteral("klein.gif"), crafted);
    // 11000 x 11780: the 518 MB of the file that took 8.8 s, beyond any camera's picture however large its file.
    const QByteArray tooLarge = claimingGif(11000, 11780);
    const QString tooLargeFile = write(QStringLiteral("groot.gif"), tooLarge + QByteArray(1 << 20, '\0'));
    const QByteArray real = pngOf(QSize(1200, 800));
    const QString realFile = write(QStringLiteral("echt.png"), real);
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.what);
        for (const auto& [file, bytes, reason] : {std::tuple{craftedFile, crafted, QStringLiteral("kan bevatten")},
                                                  std::tuple{tooLargeFile, tooLarge + QByteArray(1 << 20, '\0'),
                                                             QStringLiteral("groter dan een camera of de beeldbank levert")}}) {
            QString error;
            QElapsedTimer timer;
            timer.start();
            EXPECT_TRUE(r.read(file, bytes, &error).isNull());
            // Refused from its header, long before a decoder could fill half a gigabyte.
            EXPECT_LT(timer.elapsed(), 2000);
            if (QString(r.what) != QLatin1String("a mail text's picture"))
                EXPECT_TRUE(error.contains(reason)) << error.toStdString();
        }
        QString error;
        EXPECT_EQ(r.read(realFile, real, &error).width() > 0, true) << error.toStdString();
    }
    EXPECT_FALSE(kv::pictures::imageio::readParams(craftedFile).valid);
    EXPECT_TRUE(kv::pictures::imageio::readParams(realFile).valid);
}

} // namespace
