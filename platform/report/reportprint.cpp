#include "platform/report/reportprint.h"

#include "platform/print/printsession.h"
#include "platform/report/preparedreport.h"

#include <QPainter>

namespace kv::report {

QList<QPair<QString, QString>> jobOptions(const ReportPrintOptions& options)
{
    QList<QPair<QString, QString>> result;
    result.append({QStringLiteral("multiple-document-handling"),
                   options.collate ? QStringLiteral("separate-documents-collated-copies")
                                   : QStringLiteral("separate-documents-uncollated-copies")});
    QString sides = QStringLiteral("one-sided");
    if (options.duplex == ReportPrintOptions::Duplex::LongEdge) {
        sides = QStringLiteral("two-sided-long-edge");
    } else if (options.duplex == ReportPrintOptions::Duplex::ShortEdge) {
        sides = QStringLiteral("two-sided-short-edge");
    }
    result.append({QStringLiteral("sides"), sides});
    if (!options.tray.isEmpty()) {
        result.append({QStringLiteral("InputSlot"), options.tray});
    }
    return result;
}

QPair<int, int> printRange(const PreparedReport& report, const ReportPrintOptions& options)
{
    const int first = qMax(1, options.fromPage);
    const int last = options.toPage > 0 ? qMin(options.toPage, report.pageCount()) : report.pageCount();
    return {first, last};
}

int printReport(const PreparedReport& report, const ReportPrintOptions& options, print::PrinterSession& session,
                const std::function<bool(int page)>& progress)
{
    const auto [first, last] = printRange(report, options);
    if (first > last) {
        throw print::PrintError(QStringLiteral("Er zijn geen pagina's om af te drukken."));
    }
    const QPageLayout layout = report.pageLayout();
    print::SheetSettings settings = session.settings();
    settings.printer = options.printer;
    settings.outputFile = options.outputFile;
    settings.pageSize = layout.pageSize();
    settings.orientation = layout.orientation();
    settings.offsetXMm = 0;
    settings.offsetYMm = 0;
    settings.dpiY = settings.dpiX;
    settings.copies = qMax(1, options.copies);
    settings.options = jobOptions(options);
    session.setSettings(settings);

    const int dpi = settings.dpiX > 0 ? settings.dpiX : 600;
    const QSizeF paper = report.paperMm();
    const QRectF target(0, 0, paper.width() / 25.4 * dpi, paper.height() / 25.4 * dpi);
    session.beginDoc(report.title());
    try {
        for (int page = first; page <= last; ++page) {
            if (progress && !progress(page)) {
                session.abort();
                return 0;
            }
            if (page > first) {
                session.newPage();
            }
            QPainter* canvas = session.canvas();
            canvas->save();
            report.play(page - 1, *canvas, target);
            canvas->restore();
        }
    } catch (...) {
        session.abort();
        throw;
    }
    return session.endDoc();
}

} // namespace kv::report
