// Rendering EAN-13 codes with TAsBarcode: 10,000 codes per iteration onto one image.
#include "toolkit/barcode/barcode.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void BM_RenderEan13(benchmark::State& state)
{
    const int modul = static_cast<int>(state.range(0));
    const int height = 40 * modul;
    QImage image(95 * modul + 40, height + 20, QImage::Format_RGB32);
    kv::toolkit::TAsBarcode bc;
    bc.setTyp(kv::toolkit::bcCodeEAN13);
    bc.setChecksum(true);
    bc.setModul(modul);
    bc.setHeight(height);
    bc.setLeft(20);
    bc.setTop(10);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int i = 0; i < 10000; ++i) {
            // "2" + supplier (6 digits) + note number (5 digits), as on the FH Aalsmeer note.
            bc.setText(QStringLiteral("2%1%2").arg(1234 + i % 997, 6, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0')));
            bc.drawOnCanvas(painter);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
// Modul 2 (screen), 6 (0.5 mm at 300 dpi), 24 (0.5 mm at 1200 dpi).
BENCHMARK(BM_RenderEan13)->Arg(2)->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
