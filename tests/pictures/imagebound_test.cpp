// A picture may claim no more than the largest picture a camera or the picture bank gives, and no more than its
// bytes can hold: a small file whose header claims a huge picture is refused in Dutch at once, by every reader.

#include "pictures/imageio.h"
#include "platform/imageread.h"
#include "supplynotes/ui/dirlevemailform.h"
#include "tests/support/childruns.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

// A GIF of some hundred bytes whose screen and frame claim width x height: decoded, a picture of 4 bytes a pixel.
// frame: a frame of another size on that screen (what the toolkit gives as the picture's size).
QByteArray claimingGif(int width, int height, QSize frame = {})
{
    if (!frame.isValid())
        frame = QSize(width, height);
    QByteArray gif = "GIF89a" + le16(width) + le16(height) + QByteArray("\x80\x00\x00", 3)
        + QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    // A comment, as any file may carry.
    gif += QByteArray("\x21\xfe", 2) + char(64) + QByteArray(64, 'x') + '\0';
    gif += '\x2c' + le16(0) + le16(0) + le16(frame.width()) + le16(frame.height()) + '\0';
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

// Every reader of a picture from outside.
const std::vector<Reader>& readers()
{
    static const std::vector<Reader> all = {
        {"the pictures' load", [](const QString& f, const QByteArray&, QString* e) { return kv::pictures::imageio::load(f, e); }},
        {"the pictures' load at a size (the thumbnails)",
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
    return all;
}

bool saysWhy(const Reader& r)
{
    const QString what = QLatin1String(r.what);
    return !what.startsWith(QLatin1String("a mail text"));
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A crafted file: what its header claims, and the refusal it gets.
struct Crafted
{
    const char* what;
    QByteArray bytes;
    const char* reason;
};

const std::vector<Crafted>& craftedFiles()
{
    static const std::vector<Crafted> all = {
        // 8000 x 8000 at 4 bytes a pixel: 256 MB from a file of some hundred bytes.
        {"klein.gif", claimingGif(8000, 8000), "kan bevatten"},
        // 11000 x 11780: the 518 MB of the file that took 8.8 s, beyond any camera's picture however large its file.
        {"groot.gif", claimingGif(11000, 11780) + QByteArray(1 << 20, '\0'), "groter dan een camera of de beeldbank levert"},
        // A frame of one pixel on a screen of 11000 x 11780: the toolkit gives the frame's size, its decoder fills
        // the screen.
        {"scherm.gif", claimingGif(11000, 11780, QSize(1, 1)), "groter dan een camera of de beeldbank levert"},
        {"kader.gif", claimingGif(8000, 8000, QSize(200, 200)), "kan bevatten"},
    };
    return all;
}

// Every reader on the crafted files and on a real picture.
TEST(ImageBound, EveryReaderRefusesAPictureThatClaimsTooMuchAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray real = pngOf(QSize(1200, 800));
    const QString realFile = writeFile(dir, QStringLiteral("echt.png"), real);
    for (const Reader& r : readers()) {
        SCOPED_TRACE(r.what);
        for (const Crafted& c : craftedFiles()) {
            SCOPED_TRACE(c.what);
            const QString file = writeFile(dir, QLatin1String(c.what), c.bytes);
            QString error;
            // Refused from its header (that nothing of its claim is filled, the peak memory test shows).
            EXPECT_TRUE(r.read(file, c.bytes, &error).isNull());
            if (saysWhy(r))
                EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        }
        QString error;
        EXPECT_EQ(r.read(realFile, real, &error).width() > 0, true) << error.toStdString();
    }
    for (const Crafted& c : craftedFiles())
        EXPECT_FALSE(kv::pictures::imageio::readParams(dir.filePath(QLatin1String(c.what))).valid) << c.what;
    EXPECT_TRUE(kv::pictures::imageio::readParams(realFile).valid);
}

// The child: reads every crafted file (written in the folder the variable names) with every reader and prints, per
// reader and file, how far the process's peak memory rose in megabytes. With "raised" in the variable a picture
// that needs more than the toolkit's own limit was read first, as in a program that has shown one.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

[[maybe_unused]] const bool childRan = kv::test::runAsChild<QApplication>("KV_IMAGE_PEAK", [] {
    const QStringList how = qEnvironmentVariable("KV_IMAGE_PEAK").split(u';');
    const QString folder = how.value(0);
    if (how.contains(QLatin1String("raised")))
        QImageReader::setAllocationLimit(1024);
    for (const Reader& r : readers()) {
        for (const Crafted& c : craftedFiles()) {
            const long before = peakMegabytes();
            QString error;
            const QImage image = r.read(QDir(folder).filePath(QLatin1String(c.what)), c.bytes, &error);
            std::printf("%s|%s|%ld|%d\n", r.what, c.what, peakMegabytes() - before, image.isNull() ? 0 : 1);
            std::fflush(stdout);
        }
    }
    return 0;
});

// A crafted file is refused before anything of its claim is filled: the peak memory of a process that reads it
// stays where it was, also once the toolkit's own limit was raised for a real picture.
TEST(ImageBound, ACraftedPictureFillsNoMemoryOfItsClaim)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Crafted& c : craftedFiles())
        writeFile(dir, QLatin1String(c.what), c.bytes);
    for (const char* mode : {"", "raised"}) {
        SCOPED_TRACE(mode);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_IMAGE_PEAK"), dir.path() + u';' + QLatin1String(mode));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        int lines = 0;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split('|');
            if (f.size() != 4)
                continue;
            ++lines;
            // A few megabytes for the reader's own tables; a decoded claim would be 64 MB at the least.
            EXPECT_LT(f[2].toLong(), 32) << f[0].toStdString() << " on " << f[1].toStdString() << " rose by "
                                          << f[2].toStdString() << " MB";
            EXPECT_EQ(f[3], "0") << f[0].toStdString() << " read " << f[1].toStdString();
        }
        EXPECT_EQ(lines, int(readers().size() * craftedFiles().size()));
    }
}

} // namespace
