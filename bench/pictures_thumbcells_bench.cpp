// Drawing 50 thumbnail cells of archive pictures (640 x 480 JPEGs as the archive keeps them): from the
// thumbnail embedded in each file against decoding each whole file.
#include "pictures/imagecelldrawing.h"
#include "pictures/imageio.h"

#include "benchmain.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCells = 50;

struct Archive
{
    QTemporaryDir dir;
    QStringList names;

    Archive()
    {
        // A fixed seed gives the same 50 pictures on every run.
        QRandomGenerator random(3);
        for (int i = 0; i < kCells; ++i) {
            QImage image(640, 480, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 640, 480);
            g.setColorAt(0, QColor::fromHsv(random.bounded(360), 180, 200));
            g.setColorAt(1, QColor::fromHsv(random.bounded(360), 120, 250));
            p.fillRect(image.rect(), g);
            for (int e = 0; e < 40; ++e) {
                p.setBrush(QColor::fromHsv(random.bounded(360), 200, 220));
                p.drawEllipse(QPoint(random.bounded(640), random.bounded(480)), 10 + random.bounded(60),
                              10 + random.bounded(40));
            }
            p.end();
            const QString name = QStringLiteral("nl%1.jpg").arg(i);
            // The JPEG must be on disk before the embedded thumbnail is written into it.
            kv::pictures::imageio::saveJpeg(image, dir.filePath(name), 90, 72, 72);
            kv::pictures::imageio::writeExifThumbnail(dir.filePath(name), image, 160);
            names << name;
        }
    }
};

Archive& archive()
{
    static Archive a;
    return a;
}

void drawCells(benchmark::State& state, bool embedded)
{
    Archive& a = archive();
    const QString folder = a.dir.path() + u'/';
    // One band 128 pixels high per cell: 50 cells make a canvas 6400 pixels tall, and cell i
    // starts at y = 128 * i.
    QImage canvas(168, 128 * kCells, QImage::Format_RGB32);
    for (auto _ : state) {
        // A new painter each iteration, ended when it goes out of scope.
        QPainter p(&canvas);
        for (int i = 0; i < kCells; ++i) {
            const QString file = folder + a.names.at(i);
            // Either reads only the small embedded thumbnail, or decodes the whole 640 x 480 file.
            const QImage picture = embedded ? kv::pictures::imageio::exifThumbnail(file) : QImage(file);
            kv::pictures::DrawImageCell(p, QRect(0, 128 * i, 168, 128), folder, a.names.at(i), picture, {});
        }
    }
    // Counts cells, so the rate is per cell and not per pass.
    state.SetItemsProcessed(state.iterations() * kCells);
}

void BM_ThumbCellsEmbedded(benchmark::State& state)
{
    drawCells(state, true);
}
BENCHMARK(BM_ThumbCellsEmbedded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThumbCellsDecoded(benchmark::State& state)
{
    drawCells(state, false);
}
BENCHMARK(BM_ThumbCellsDecoded)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the painting run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return kv::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
