// A 500-page table report to PDF: played from the recorded pages against painting the same table
// straight onto the PDF writer.

#include "platform/report/bandreport.h"
#include "platform/report/reportexport.h"

#include "benchmain.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A4 is 297 mm tall with 12.7 mm margins top and bottom, which leaves 271.6 mm. That holds 54 rows
// of 5 mm.
constexpr int kRows = 500 * 54; // 54 rows of 5 mm a page

// Coordinates in hundredths of a millimetre, as the recorded pages use them.
void drawRow(QPainter& p, double top, int row)
{
    // Boxes 5 mm high and 60, 30 and 40 mm wide, the same widths as the detail band's texts.
    p.drawText(QRectF(1270, top, 6000, 500), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kweker %1").arg(row));
    p.drawText(QRectF(8000, top, 3000, 500), Qt::AlignRight | Qt::AlignVCenter, QString::number(row * 10));
    p.drawText(QRectF(12000, top, 4000, 500), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1,50").arg(row));
}

kv::report::BandReport tableReport()
{
        kv::report::BandReport r;
        // A detail band 5 mm high. Its callback draws one row from ctx.row, with positions in
        // millimetres.
        r.detail = {5, [](kv::report::PageCanvas& c, const QRectF& mm, const kv::report::BandContext& ctx) {
                        c.text(QRectF(mm.left(), mm.top(), 60, 5), QStringLiteral("Kweker %1").arg(ctx.row),
                               Qt::AlignLeft | Qt::AlignVCenter);
                        c.text(QRectF(80, mm.top(), 30, 5), QString::number(ctx.row * 10), Qt::AlignRight | Qt::AlignVCenter);
                        c.text(QRectF(120, mm.top(), 40, 5), QStringLiteral("%1,50").arg(ctx.row), Qt::AlignRight | Qt::AlignVCenter);
                    }};
        return r;
}

void Recorded(benchmark::State& state)
{
    QTemporaryDir dir;
    const kv::report::BandReport r = tableReport();
    for (auto _ : state) {
        // Records all 27,000 rows into pages, then plays them to the PDF. Both steps are inside
        // the timing.
        const kv::report::PreparedReport report = r.prepare(kRows);
        kv::report::exportPdf(report, dir.filePath(QStringLiteral("r.pdf")));
        state.counters["pages"] = report.pageCount();
    }
}

// The two halves of Recorded: recording the pages, and playing them to the PDF.
void RecordOnly(benchmark::State& state)
{
    const kv::report::BandReport r = tableReport();
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.prepare(kRows).pageCount());
    }
}

// Recording and the text index that search and the text exports read (worked out on first use).
void RecordAndIndex(benchmark::State& state)
{
    const kv::report::BandReport r = tableReport();
    for (auto _ : state) {
        const kv::report::PreparedReport report = r.prepare(kRows);
        // The rows run from 0 to 26999, so the search finds the last row's text.
        benchmark::DoNotOptimize(report.findText(QStringLiteral("Kweker 26999"), Qt::CaseSensitive).size());
    }
}

void PlayOnly(benchmark::State& state)
{
    QTemporaryDir dir;
    // Recorded once, outside the loop, so only the playback to PDF is timed.
    const kv::report::PreparedReport report = tableReport().prepare(kRows);
    for (auto _ : state) {
        kv::report::exportPdf(report, dir.filePath(QStringLiteral("p.pdf")));
    }
}

void Direct(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(QStringLiteral("d.pdf")));
        // At 1200 dots per inch, the scale below turns hundredths of a millimetre into dots: 2540
        // hundredths make one inch.
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&writer);
        p.scale(1200 / 2540.0, 1200 / 2540.0);
        QFont font(QStringLiteral("Liberation Sans"));
        // 10 pt is 10/72 inch, which is about 353 hundredths of a millimetre.
        font.setPixelSize(353); // 10 pt
        p.setFont(font);
        double top = 1270;
        for (int row = 0; row < kRows; ++row) {
            // Starts a page when the next row would pass the bottom margin, 28430. Rows start at
            // 1270 + 500k, so k runs from 0 to 53: 54 rows, as in kRows.
            if (top + 500 > 29700 - 1270) {
                writer.newPage();
                top = 1270;
            }
            drawRow(p, top, row);
            top += 500;
        }
        p.end();
    }
}

} // namespace

// Two iterations of each. Recorded is the sum that RecordOnly and PlayOnly split.
BENCHMARK(Recorded)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RecordOnly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RecordAndIndex)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(PlayOnly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Direct)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return kv::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
