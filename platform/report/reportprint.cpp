/*
 * Sends a prepared report or a text document to a printer session as one job. Both print functions
 * fill the session's settings from the paper and the options, then call beginDoc, draw each chosen
 * page on the session's canvas with newPage between pages, and finish with endDoc. If anything
 * throws along the way, the session is aborted and the exception rethrown. printReport plays
 * report pages into a rectangle the size of the paper. printDocument lays a clone of the text
 * document out within 15 mm margins and slices it into pages.
 */
#include "platform/report/reportprint.h"

#include "platform/print/printsession.h"
#include "platform/report/preparedreport.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

namespace kv::report {

QList<QPair<QString, QString>> jobOptions(const ReportPrintOptions& options)
{
    QList<QPair<QString, QString>> result;
    // Collation is chosen through CUPS's multiple-document-handling option, collated or uncollated
    // copies.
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
    // Example with a 5-page report: fromPage 0 and toPage 0 give 1..5, and toPage 9 is clipped to
    // 5. fromPage 7 gives 7..5, which callers treat as no pages.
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
    // The offsets are zeroed and dpiY is made equal to dpiX because the target rectangle below
    // converts both axes with the single dpiX.
    settings.offsetXMm = 0;
    settings.offsetYMm = 0;
    settings.dpiY = settings.dpiX;
    settings.copies = qMax(1, options.copies);
    settings.options = jobOptions(options);
    session.setSettings(settings);

    // Falls back to 600 dpi when the session has no resolution; at 600 dpi, A4's 210 mm width
    // becomes 210/25.4*600 ≈ 4961 pixels.
    const int dpi = settings.dpiX > 0 ? settings.dpiX : 600;
    const QSizeF paper = report.paperMm();
    const QRectF target(0, 0, paper.width() / 25.4 * dpi, paper.height() / 25.4 * dpi);
    session.beginDoc(report.title());
    try {
        for (int page = first; page <= last; ++page) {
            // Progress is asked before newPage, so a stop leaves no blank trailing page; the job
            // is aborted and 0 returned.
            if (progress && !progress(page)) {
                session.abort();
                return 0;
            }
            if (page > first) {
                session.newPage();
            }
            QPainter* canvas = session.canvas();
            // Save and restore keep painter state set by one page's play from reaching the next
            // page.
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

namespace {

constexpr double kTextMarginMm = 15;
// Below this the text would be hard to read: it wraps instead.
constexpr double kSmallestTextScale = 0.55;

// The width the laid-out document takes, lines that stand out past its text width included.
double usedWidth(QTextDocument& document)
{
    // idealWidth misses lines that cannot wrap, so each line's right end (block left, plus line x,
    // plus natural width) is also measured.
    double widest = document.idealWidth();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF box = document.documentLayout()->blockBoundingRect(block);
        if (QTextLayout* layout = block.layout())
            for (int i = 0; i < layout->lineCount(); ++i)
                widest = qMax(widest, box.left() + layout->lineAt(i).x() + layout->lineAt(i).naturalTextWidth());
    }
    return widest + 2 * document.documentMargin();
}

// Every line may break, anywhere when it must.
void wrapEverywhere(QTextDocument& document)
{
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().nonBreakableLines()) {
            QTextCursor cursor(block);
            QTextBlockFormat format = block.blockFormat();
            format.setNonBreakableLines(false);
            cursor.setBlockFormat(format);
        }
    }
    // Marking the contents dirty makes the layout redo the lines under the new wrap mode.
    document.markContentsDirty(0, document.characterCount());
}

} // namespace

int printDocument(const QTextDocument& document, const QString& title, const QPageLayout& paper,
                  const ReportPrintOptions& options, print::PrinterSession& session)
{
    print::SheetSettings settings = session.settings();
    settings.printer = options.printer;
    settings.outputFile = options.outputFile;
    settings.pageSize = paper.pageSize();
    settings.orientation = paper.orientation();
    settings.offsetXMm = 0;
    settings.offsetYMm = 0;
    settings.dpiY = settings.dpiX;
    settings.copies = qMax(1, options.copies);
    settings.options = jobOptions(options);
    session.setSettings(settings);

    const int dpi = settings.dpiX > 0 ? settings.dpiX : 600;
    // The page size is given in portrait, so landscape swaps width and height.
    QSizeF paperMm = paper.pageSize().size(QPageSize::Millimeter);
    if (paper.orientation() == QPageLayout::Landscape)
        paperMm.transpose();
    // Example for A4 portrait at 600 dpi: the margin is about 354 pixels, the width (210 − 30) mm
    // about 4252 pixels and the height about 6142 pixels.
    const double margin = kTextMarginMm / 25.4 * dpi;
    const double width = (paperMm.width() - 2 * kTextMarginMm) / 25.4 * dpi;
    const double height = (paperMm.height() - 2 * kTextMarginMm) / 25.4 * dpi;

    session.beginDoc(title);
    try {
        QPainter* canvas = session.canvas();
        // Laid out for the printer's resolution, at the page's width.
        std::unique_ptr<QTextDocument> text(document.clone());
        // Laying out on the printer's device makes the font metrics match what is drawn.
        text->documentLayout()->setPaintDevice(canvas->device());
        text->setTextWidth(width);
        double scale = 1;
        // Example with width 4252: a used width of 6000 gives scale ≈ 0.71. A used width of 10000
        // gives 0.43, which is raised to 0.55, and the text then wraps instead.
        if (const double used = usedWidth(*text); used > width) {
            scale = width / used;
            if (scale < kSmallestTextScale) {
                scale = kSmallestTextScale;
                wrapEverywhere(*text);
            }
        }
        // The page is made larger by 1/scale so that, once drawn scaled, each page fills the
        // printable area; at scale 0.5 a page holds twice the height of text.
        text->setPageSize(QSizeF(width / scale, height / scale));
        const int pages = text->pageCount();
        const int first = qMax(1, options.fromPage);
        const int last = options.toPage > 0 ? qMin(options.toPage, pages) : pages;
        if (first > last)
            throw print::PrintError(QStringLiteral("Er zijn geen pagina's om af te drukken."));
        for (int page = first; page <= last; ++page) {
            if (page > first)
                session.newPage();
            canvas->save();
            canvas->translate(margin, margin);
            canvas->scale(scale, scale);
            // shown is this page's slice of the unscaled document; translating by its top moves
            // that slice to the margin corner.
            const QRectF shown(0, (page - 1) * height / scale, width / scale, height / scale);
            canvas->translate(0, -shown.top());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = shown;
            // The text colour is forced to black so the printout does not take the screen palette.
            context.palette.setColor(QPalette::Text, Qt::black);
            canvas->setClipRect(shown);
            text->documentLayout()->draw(canvas, context);
            canvas->restore();
        }
    } catch (...) {
        session.abort();
        throw;
    }
    return session.endDoc();
}

} // namespace kv::report
