// Bringing a 4000 x 3000 camera JPEG into the archive (640 x 640 box, Lanczos 3, quality 90), per picture,
// against vipsthumbnail doing the same over 20 copies in one run on one thread.
#include "pictures/picturestore.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"

#include "benchmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The number of input files. Each one is a byte-for-byte copy of the first.
constexpr int kCopies = 20;

// A photo-like picture: gradients, shapes and fine noise, so that the JPEG is as large as a camera's.
QImage cameraPicture()
{
    // Plain RGB32, so each pixel can be read and written as one QRgb below.
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(40, 110, 30));
    g.setColorAt(0.6, QColor(230, 60, 90));
    g.setColorAt(1, QColor(250, 240, 200));
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    // A fixed seed draws the same picture, and so the same JPEG size, on every run.
    QRandomGenerator random(7);
    // 400 semi-transparent ellipses (alpha 160) with radii from 20 to 199 by 20 to 139 pixels.
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromHsv(random.bounded(360), 200, 220, 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(random.bounded(4000), random.bounded(3000)), 20 + random.bounded(180), 20 + random.bounded(120));
    }
    p.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(16) gives 0 to 15, so n runs from -8 to 7. A red value of 3 with n = -8 is
            // clamped to 0.
            const int n = int(random.bounded(16)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

struct Pictures
{
    QTemporaryDir dir;
    QStringList files;

    // Writes the source JPEG once at quality 90 and creates the folder for each tool's output.
    Pictures()
    {
        const QImage picture = cameraPicture();
        const QString first = dir.filePath(QStringLiteral("in/camera_00.jpg"));
        QDir().mkpath(dir.filePath(QStringLiteral("in")));
        QDir().mkpath(dir.filePath(QStringLiteral("beelden")));
        QDir().mkpath(dir.filePath(QStringLiteral("vips")));
        picture.save(first, "JPG", 90);
        files << first;
        for (int i = 1; i < kCopies; ++i) {
            // Two-digit numbers with a leading zero: i = 5 gives camera_05.jpg, which continues
            // after camera_00.
            const QString copy = dir.filePath(QStringLiteral("in/camera_%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
            QFile::copy(first, copy);
            files << copy;
        }
    }
};

// Built on first use by either benchmark and shared by both, so the costly picture is encoded only
// once.
Pictures& pictures()
{
    static Pictures p;
    return p;
}

void BM_ConvertImageFile(benchmark::State& state)
{
    Pictures& p = pictures();
    kv::settings::TYqRegistry reg({p.dir.filePath(QStringLiteral("config")), p.dir.filePath(QStringLiteral("machine"))});
    kv::ui::UnattendedDialogs dialogs;
    kv::pictures::PictureStoreEnvironment env;
    env.reg = &reg;
    env.dialogs = &dialogs;
    const QString folder = p.dir.filePath(QStringLiteral("beelden/"));
    env.picturesFolder = [folder] { return folder; };
    // The environment has no connection set, so the store works without a database.
    kv::pictures::PictureStore store(env);
    int i = 0;
    for (auto _ : state) {
        QString orig;
        QString made;
        // Goes round the 20 files: iteration 21 uses camera_00 again. One failure marks the whole
        // benchmark as errored.
        if (!store.ConvertImageFile(true, p.files.at(i++ % kCopies), nullptr, 0, 0, 0, orig, made))
            state.SkipWithError("conversion failed");
    }
    state.SetItemsProcessed(state.iterations());
    // Reads the converted first file to report its size. If the file is absent, the null image
    // reports 0 x 0.
    const QImage result(p.dir.filePath(QStringLiteral("beelden/camera_00.jpg")));
    state.counters["width"] = result.width();
    state.counters["height"] = result.height();
}
// Runs for at least 5 seconds of real time.
BENCHMARK(BM_ConvertImageFile)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

void BM_Vipsthumbnail20(benchmark::State& state)
{
    Pictures& p = pictures();
    // vipsthumbnail fits each image into a 640 x 640 box, replaces %s with the input's base name,
    // and saves at quality 90.
    QStringList args{QStringLiteral("--size"), QStringLiteral("640x640"), QStringLiteral("-o"),
                     p.dir.filePath(QStringLiteral("vips/%s.jpg[Q=90]"))};
    args << p.files;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Limits libvips to one worker thread, to match the single conversion path.
    env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    for (auto _ : state) {
        QProcess vips;
        vips.setProcessEnvironment(env);
        vips.start(QStringLiteral("vipsthumbnail"), args);
        // Waits up to 120 seconds per run. A timeout or a non-zero exit stops the benchmark.
        if (!vips.waitForFinished(120000) || vips.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            break;
        }
    }
    // Per picture: 20 pictures a run.
    state.SetItemsProcessed(state.iterations() * kCopies);
}
BENCHMARK(BM_Vipsthumbnail20)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return kv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
