// The notes table of 21,500 notes in 26 columns printed from the grid: the time from "Printvoorbeeld" to
// the preview's first progress on the screen, the whole preparation, and the exports of the pages.

#include "platform/report/qrpfile.h"
#include "platform/report/reportexport.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/gridtablereport.h"
#include "platform/ui/reportpreview.h"

#include "benchmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kNotes = 21500;

// These captions serve both as the model's header labels and as the grid's column fields, so the
// two must stay in the same order.
const char* const kCaptions[] = {"Aanvoerbriefnr", "Datum",    "Veiling",   "Koper",     "Vestiging", "Veilgroep", "Status",
                                 "Fusten",         "AANVOERDERNR", "ProductType", "Karren", "Stuks",     "Bedrag",    "Kwaliteit",
                                 "Fustcode",       "Product",  "Opmerking", "Legborden", "Kopernr",   "Locatie",   "Transport",
                                 "Verzonden",      "Bericht",  "Lijst",     "Gebruiker", "Regels"};
constexpr int kColumns = int(std::size(kCaptions));

QStandardItemModel* notesModel()
{
    // Built once and kept by the static for all grids. A grid only points at the model.
    static std::unique_ptr<QStandardItemModel> model = [] {
        auto m = std::make_unique<QStandardItemModel>(kNotes, kColumns);
        QStringList headers;
        for (const char* c : kCaptions)
            headers << QLatin1String(c);
        m->setHorizontalHeaderLabels(headers);
        const QStringList buyers{QStringLiteral("Bloemen & Tulpen Groothandel Noord BV"), QStringLiteral("Flora"),
                                 QStringLiteral("Kwekerij De Zonnige Kas")};
        const QLocale dutch(QLocale::Dutch);
        // Values vary with the row through modulo: buyer r % 3, remark only when r % 5 == 0 (one
        // row in five), amount formatted by the Dutch locale. Row 0 gives note 100149 and
        // "1.234,50".
        for (int r = 0; r < kNotes; ++r) {
            const QStringList row{QString::number(100149 + r), QStringLiteral("07-01-2026"), QStringLiteral("FloraHolland"),
                                  buyers.at(r % 3), QStringLiteral("Aalsmeer"), QString::number(r % 40),
                                  QStringLiteral("Verzonden"), QString::number(r % 17 + 1), QStringLiteral("8712345"),
                                  QStringLiteral("Snijbloemen"), QString::number(r % 3 + 1), QString::number(50 * (r % 90 + 1)),
                                  dutch.toString(1234.5 + r, 'f', 2), QStringLiteral("A1"), QStringLiteral("575"),
                                  QStringLiteral("Rosa Avalanche+ 60 cm"), r % 5 ? QString() : QStringLiteral("Pas na 10:00 uur laden"),
                                  QString::number(r % 4), QString::number(4000 + r % 700), QStringLiteral("Naaldwijk"),
                                  QStringLiteral("Eigen vervoer"), QStringLiteral("07-01-2026 06:12"), QStringLiteral("Origineel"),
                                  QStringLiteral("Week 2"), QStringLiteral("kweker"), QString::number(r % 6 + 1)};
            // Each row must hold exactly kColumns entries, or at() goes past the end.
            for (int c = 0; c < kColumns; ++c)
                m->setData(m->index(r, c), row.at(c), Qt::EditRole);
        }
        return m;
    }();
    return model.get();
}

std::unique_ptr<kv::ui::DataGrid> notesGrid()
{
    auto grid = std::make_unique<kv::ui::DataGrid>();
    std::vector<kv::ui::GridColumn> columns;
    for (int c = 0; c < kColumns; ++c) {
        kv::ui::GridColumn column;
        column.field = QLatin1String(kCaptions[c]);
        column.width = 60;
        // Right-aligns the columns Fusten, Karren, Stuks and Bedrag (indices 7, 10, 11, 12).
        if (c == 7 || c == 10 || c == 11 || c == 12)
            column.alignment = Qt::AlignRight | Qt::AlignVCenter;
        columns.push_back(column);
    }
    grid->setColumns(columns);
    grid->setSourceModel(notesModel());
    return grid;
}

kv::report::TablePrintSettings notesSettings()
{
    // A landscape page with the title printed on the report.
    kv::report::TablePrintSettings s;
    s.title = QStringLiteral("Aanvoerbrieven");
    s.orientation = QPageLayout::Landscape;
    return s;
}

// From the preview's command to the first paint of its progress ("n%") on the screen.
void FirstProgressPaint(benchmark::State& state)
{
    // The grid is built once, outside the loop. The times come from the counters and not from the
    // iteration time.
    const std::unique_ptr<kv::ui::DataGrid> grid = notesGrid();
    for (auto _ : state) {
        QElapsedTimer clock;
        // A value of -1 means not seen. It is reported as -1 if the event never happens.
        double firstPaint = -1;
        double whole = -1;
        // Watches for the preview, then for the paint of its progress; closes it once it is complete.
        struct Watch : QObject
        {
            QElapsedTimer* clock;
            double* firstPaint;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                // Only the first paint counts: once firstPaint is set, the check stays false.
                if (e->type() == QEvent::Paint && *firstPaint < 0) {
                    auto* label = qobject_cast<QLabel*>(o);
                    if (label && label->text().endsWith(u'%'))
                        *firstPaint = double(clock->nsecsElapsed()) / 1e6;
                }
                // Returns false, so every event still reaches its label.
                return false;
            }
        } watch;
        watch.clock = &clock;
        watch.firstPaint = &firstPaint;
        QTimer poll;
        // A Qt timer fires only while an event loop runs, so these polls happen inside
        // PreviewGridReport. Each poll looks for previews among the top-level widgets and watches
        // their status bar labels.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* preview = qobject_cast<kv::ui::TJQPreviewForm*>(w);
                if (!preview)
                    continue;
                if (auto* bar = preview->findChild<QStatusBar*>()) {
                    for (QLabel* l : bar->findChildren<QLabel*>())
                        l->installEventFilter(&watch);
                }
                // The whole preparation is recorded once, when the preview first reports it is
                // complete.
                if (preview->complete() && whole < 0) {
                    whole = double(clock.nsecsElapsed()) / 1e6;
                    preview->close();
                }
            }
        });
        // The poll is started before the clock, so the first check can come right after the
        // command.
        poll.start(1);
        clock.start();
        kv::ui::PreviewGridReport(*grid, notesSettings(), nullptr);
        poll.stop();
        // Assigned in each iteration, so only the last iteration's figures reach the report.
        state.counters["first_progress_paint_ms"] = firstPaint;
        state.counters["preview_complete_ms"] = whole;
    }
}

// The table from the grid and its pages, without a window.
void Prepare(benchmark::State& state)
{
    const std::unique_ptr<kv::ui::DataGrid> grid = notesGrid();
    for (auto _ : state) {
        // Builds the report from the grid's table without any window, and reports its page count.
        const kv::report::PreparedReport report = kv::ui::gridTableReport(grid->table(), notesSettings());
        state.counters["pages"] = report.pageCount();
    }
}

void Export(benchmark::State& state, const char* extension)
{
    const std::unique_ptr<kv::ui::DataGrid> grid = notesGrid();
    // Prepared once, outside the loop, so only the export of each format is timed. Every iteration
    // overwrites the same file.
    const kv::report::PreparedReport report = kv::ui::gridTableReport(grid->table(), notesSettings());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("brieven.") + QLatin1String(extension));
    const QString ext = QLatin1String(extension);
    for (auto _ : state) {
        if (ext == QLatin1String("pdf"))
            kv::report::exportPdf(report, file);
        else if (ext == QLatin1String("svg"))
            kv::report::exportSvg(report, file);
        else if (ext == QLatin1String("xlsx"))
            kv::report::exportXlsx(report, file);
        else if (ext == QLatin1String("txt"))
            kv::report::exportText(report, file);
        else if (ext == QLatin1String("html"))
            kv::report::exportHtml(report, file);
        else if (ext == QLatin1String("rtf"))
            kv::report::exportRtf(report, file);
        else
            kv::report::saveQrp(report, file);
    }
    state.counters["pages"] = report.pageCount();
}

} // namespace

BENCHMARK(FirstProgressPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Prepare)->Unit(benchmark::kMillisecond)->Iterations(3);
// Each capture passes its extension, and the benchmark is named after it, such as Export/pdf.
BENCHMARK_CAPTURE(Export, pdf, "pdf")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, svg, "svg")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, xlsx, "xlsx")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, txt, "txt")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, html, "html")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, rtf, "rtf")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, qrp, "qrp")->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    // Falls back to offscreen only when no platform is set, so a run can still use a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return kv::bench::runBenchmarks<QApplication>(argc, argv);
}
