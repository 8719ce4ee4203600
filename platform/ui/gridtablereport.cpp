/*
 * Turns a grid's captions, rows, group rows and footer into a paged band report, and shows reports
 * in a modal preview. GridTableReport measures every text in the chosen font and derives column
 * widths, either fitted to the page with a possibly smaller font or taken from screen pixels. From
 * those it derives row heights for wrapped cells. It then hands BandReport closures for the title,
 * column header, detail, summary and page footer, which draw with those figures. The closures
 * capture locals by reference, so they are only valid during the prepareInto call that ends the
 * method. showPreviewModal either passes the report to an installed shower or runs the preview
 * window in its own event loop.
 */
#include "platform/ui/gridtablereport.h"

#include "platform/report/bandreport.h"
#include "platform/ui/reportpreview.h"

#include <QEventLoop>
#include <QHash>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace kv::ui {

namespace {

// A single process-wide hook, empty until setPreviewShower installs one; showPreviewModal checks
// it first.
PreviewShower& shower()
{
    static PreviewShower s;
    return s;
}

// With a 10 point font a row is 5 mm high; wrapped cells can make it taller.
constexpr double kRowMmPerPoint = 0.5; // row height: half a millimetre per point of the font
constexpr double kCellPadMm = 1.0;     // half a millimetre on either side of a cell's text
constexpr double kSlackMm = 0.3;       // a fitted column is this much wider than what it was measured to hold
constexpr double kMinFitPoints = 6.0;  // fitting makes the font no smaller than this
// Converts the grid's pixel widths to mm when the page is not fitted: an 80 pixel column becomes
// 20.8 mm.
constexpr double kScreenMmPerPixel = 0.26;

// Widths of a text and of its longest word, in mm.
struct TextWidths
{
    float whole = 0;
    float word = 0;
};

// A text without a blank is one word, so both widths are the same and only one measurement is
// made; otherwise each blank-separated word is measured, and empty pieces from repeated blanks are
// skipped.
TextWidths measureText(const report::TextMeasure& measure, const QString& text)
{
    TextWidths w;
    w.whole = float(measure.width(text));
    if (!text.contains(QLatin1Char(' '))) {
        w.word = w.whole;
        return w;
    }
    for (const QStringView word : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        w.word = std::max(w.word, float(measure.width(word.toString())));
    return w;
}

// The same texts measured once per column: grids repeat their values a lot.
class ColumnMeasure
{
public:
    explicit ColumnMeasure(const report::TextMeasure& measure) : m_measure(measure) {}
    // Looks the exact text up first; a miss measures once and stores the result, so a value
    // repeated down a column costs a single measurement.
    TextWidths operator()(const QString& text)
    {
        const auto it = m_known.constFind(text);
        if (it != m_known.cend())
            return *it;
        const TextWidths w = measureText(m_measure, text);
        m_known.insert(text, w);
        return w;
    }

private:
    const report::TextMeasure& m_measure;
    QHash<QString, TextWidths> m_known;
};

// How a text goes into a cell `availMm` wide: on one line, wrapped at its words, or, where a word does not
// fit, shortened with "…" (a value) or broken within its words (a caption).
enum class CellFit { Line, Wrap, Shorten, Break };

// Widths were measured at the chosen font and are multiplied by scale to match the font actually
// used. Example: whole 40 mm, word 12 mm, scale 0.6, availMm 20: 24 > 20 but 7.2 ≤ 20, so Wrap.
CellFit cellFit(const TextWidths& w, double scale, double availMm, bool caption = false)
{
    if (w.whole * scale <= availMm)
        return CellFit::Line;
    if (w.word * scale <= availMm)
        return CellFit::Wrap;
    return caption ? CellFit::Break : CellFit::Shorten;
}

QFont tableFont(double points, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Hands extra width to the columns that want more, the smallest wishes first, in equal shares; returns
// what is left.
double shareOut(std::vector<double>& widths, const std::vector<double>& wanted, double extra)
{
    std::vector<size_t> order(widths.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return wanted[a] - widths[a] < wanted[b] - widths[b]; });
    for (size_t n = 0; n < order.size() && extra > 0; ++n) {
        const size_t c = order[n];
        // Columns are served by how much they still lack, smallest first, and each gets at most an
        // equal share of what remains. Example: widths 10 and 10, wanted 12 and 30, extra 10: the
        // first gets min(2, 5) = 2, the second min(20, 8) = 8, and nothing is left.
        const double give = std::min(std::max(0.0, wanted[c] - widths[c]), extra / double(order.size() - n));
        widths[c] += give;
        extra -= give;
    }
    return std::max(0.0, extra);
}

// A summary or right-aligned cell that reads as a Dutch number is kept as one.
QVariant typedValue(const QString& text, bool asNumber)
{
    if (asNumber) {
        const QLocale dutch(QLocale::Dutch);
        bool ok = false;
        // The group separator is removed before parsing, so with Dutch '.' grouping and ','
        // decimals "1.234,5" becomes 1234.5; a text that does not parse stays a string.
        const double number = dutch.toDouble(QString(text).remove(dutch.groupSeparator()), &ok);
        if (ok)
            return number;
    }
    return text;
}

} // namespace

GridTableReport::GridTableReport(GridTable table, report::TablePrintSettings settings, QDateTime printedAt)
    : m_table(std::move(table)), m_settings(std::move(settings)), m_printedAt(std::move(printedAt))
{
}

report::PreparedReport GridTableReport::emptyReport() const
{
    // A page of the same size and orientation that prepareInto fills, titled but without content.
    report::PreparedReport r(QPageSize(QPageSize::A4), m_settings.orientation);
    r.setTitle(m_settings.title);
    return r;
}

void GridTableReport::prepareInto(report::PreparedReport& into, const Progress& progress) const
{
    using namespace report;
    const GridTable& table = m_table;
    const TablePrintSettings& settings = m_settings;
    BandReport r(QPageSize(QPageSize::A4), settings.orientation, settings.marginMm);
    r.reportTitle = settings.title;
    const double pageWidth = r.bandWidthMm();
    const int columns = int(table.captions.size());
    const int rows = int(table.rows.size());
    // Progress counts one step per row while measuring and one per row while preparing bands, plus
    // one; the measuring loop reports 0 to rows-1 and the band pass rows+1 onward.
    const int work = 2 * rows + 1;
    const auto isGroup = [&](int row) { return row < int(table.groupRows.size()) && table.groupRows[row]; };
    const auto alignment = [&](int c) {
        const Qt::Alignment a = c < int(table.alignments.size()) ? table.alignments[c] : Qt::AlignLeft;
        // Only the horizontal alignment is kept from the grid; every cell is top-aligned, so the
        // texts beside a wrapped cell start level.
        return int((a & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    };

    // What every column holds, measured in the chosen font.
    const TextMeasure plainMeasure(tableFont(settings.fontPoints, false));
    const TextMeasure boldMeasure(tableFont(settings.fontPoints, true));
    // Each column gets its own copy, with its own empty cache.
    std::vector<ColumnMeasure> plainColumns(static_cast<size_t>(columns), ColumnMeasure(plainMeasure));
    std::vector<double> natural(static_cast<size_t>(columns), 0);
    std::vector<double> longestWord(static_cast<size_t>(columns), 0);
    std::vector<double> captionWord(static_cast<size_t>(columns), 0);
    const auto note = [&](int c, const TextWidths& w) {
        natural[size_t(c)] = std::max(natural[size_t(c)], double(w.whole));
        longestWord[size_t(c)] = std::max(longestWord[size_t(c)], double(w.word));
    };
    std::vector<TextWidths> captionWidths(static_cast<size_t>(columns));
    std::vector<TextWidths> footerWidths(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        // A caption asks for room for its longest word, but may be broken where the values leave none.
        captionWidths[size_t(c)] = measureText(boldMeasure, table.captions.at(c));
        captionWord[size_t(c)] = captionWidths[size_t(c)].word;
        // The footer may have fewer entries than there are captions; footer texts are measured
        // bold and count toward a column's natural width.
        if (c < table.footer.size()) {
            footerWidths[size_t(c)] = measureText(boldMeasure, table.footer.at(c));
            note(c, footerWidths[size_t(c)]);
        }
    }
    std::vector<TextWidths> cellWidths(size_t(rows) * size_t(columns));
    for (int row = 0; row < rows; ++row) {
        // A false from the progress callback stops preparation here, before anything is put into
        // into.
        if (progress && !progress(row, work))
            return;
        // Group rows span the table and are measured later against its whole width, so they do not
        // widen any column.
        if (isGroup(row))
            continue;
        const QStringList& cells = table.rows[size_t(row)];
        for (int c = 0; c < columns && c < cells.size(); ++c) {
            const TextWidths w = plainColumns[size_t(c)](cells.at(c));
            cellWidths[size_t(row) * size_t(columns) + size_t(c)] = w;
            note(c, w);
        }
    }

    // Column widths, and the font when not even the longest words fit.
    double points = settings.fontPoints;
    double scale = 1; // of the measured widths at the font used
    std::vector<double> widths(static_cast<size_t>(columns), 0);
    if (settings.fitToWidth) {
        // The font gets smaller (to a point) until the longest words of the values and captions fit.
        double words = 0;
        for (int c = 0; c < columns; ++c)
            words += std::max(longestWord[size_t(c)], captionWord[size_t(c)]);
        // Each column's padding and slack do not shrink with the font, so they come off the page
        // width first.
        const double room = pageWidth - columns * (kCellPadMm + kSlackMm);
        if (words > room && points > kMinFitPoints) {
            // Example: a 10 point font, longest words summing to 300 mm and room of 150 mm give
            // room/words 0.5, but the floor 6/10 = 0.6 wins, so scale is 0.6 and points 6; words
            // that still do not fit are handled below.
            scale = std::max(kMinFitPoints / points, room / words);
            points *= scale;
        }
        // Room for the longest words first, then for the captions' words, then for whole values.
        const auto wish = [&](const std::vector<double>& mm, const std::vector<double>& floor) {
            std::vector<double> w(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c)
                w[size_t(c)] = std::max(floor[size_t(c)], mm[size_t(c)] * scale + kCellPadMm + kSlackMm);
            return w;
        };
        // The first pass gives every column its longest value word, scaled, plus padding and
        // slack; widths is still all zeros here, so it sets no floor.
        widths = wish(longestWord, widths);
        double minimum = 0;
        for (double w : widths)
            minimum += w;
        // When even those do not fit, all columns shrink in proportion to exactly the page width.
        if (minimum > pageWidth) {
            for (double& w : widths)
                w *= pageWidth / minimum; // the longest words are shortened
        } else {
            // The second and third passes use wishes raised to at least the current widths, so no
            // column shrinks; whatever neither pass takes is returned as extra.
            double extra = shareOut(widths, wish(captionWord, widths), pageWidth - minimum);
            extra = shareOut(widths, wish(natural, wish(captionWord, widths)), extra);
            // What is left widens every column alike, so that the table spans the page.
            for (double& w : widths)
                w += extra * w / (pageWidth - extra);
        }
    } else {
        // A column without a recorded width counts as 80 pixels, and a width under one pixel
        // counts as one.
        for (int c = 0; c < columns; ++c)
            widths[size_t(c)] = (c < int(table.widths.size()) ? qMax(1, table.widths[size_t(c)]) : 80) * kScreenMmPerPixel;
    }
    std::vector<double> lefts;
    int shown = 0; // columns on the paper; when not fitted, those beyond it are left out
    double x = 0;
    for (int c = 0; c < columns; ++c) {
        // A column starting at or beyond the page edge is left out, and the last column shown is
        // cut to end at the edge.
        if (x >= pageWidth)
            break;
        lefts.push_back(x);
        widths[size_t(c)] = std::min(widths[size_t(c)], pageWidth - x);
        x += widths[size_t(c)];
        ++shown;
    }
    const double tableWidth = std::min(x, pageWidth);

    const QFont font = tableFont(points, false);
    const QFont bold = tableFont(points, true);
    const TextMeasure plain(font);
    const TextMeasure strong(bold);
    // From here the body font is final and these measures are taken in it, so their widths need no
    // scale.
    const double rowMm = points * kRowMmPerPoint;
    // The spare height of a row over one text line is split, half above the text and half below.
    const double rowGap = std::max(0.0, rowMm - plain.lineHeight());
    const auto avail = [&](int c) { return widths[size_t(c)] - kCellPadMm; };

    // A line of cells: each in its column, wrapped or shortened where it does not fit; returns its height.
    const auto lineHeight = [&](const QStringList& cells, const std::vector<TextWidths>& measured, const TextMeasure& m,
                                bool captions) {
        double height = rowMm;
        for (int c = 0; c < shown && c < cells.size(); ++c) {
            // Captions may break inside words; values are only shortened, which keeps them one
            // line high.
            const CellFit fit = cellFit(measured[size_t(c)], scale, avail(c), captions);
            if (fit == CellFit::Wrap || fit == CellFit::Break)
                height = std::max(height, m.wrappedHeight(cells.at(c), avail(c), fit == CellFit::Break) + rowGap);
        }
        return height;
    };
    const auto drawCells = [&](PageCanvas& canvas, double top, double height, const QStringList& cells,
                               const TextWidths* measured, const TextMeasure& m, int row, bool summary) {
        for (int c = 0; c < shown && c < cells.size(); ++c) {
            // Every text of a line starts at its top, also beside a wrapped cell.
            const QRectF rect(settings.marginMm + lefts[size_t(c)] + kCellPadMm / 2, top + rowGap / 2, avail(c),
                              height - rowGap);
            const QString& value = cells.at(c);
            int flags = alignment(c);
            QString text = value;
            // Only captions come with row < 0 and not summary, so only they may break; this is the
            // same decision lineHeight made, which keeps the drawing in step with the heights.
            switch (cellFit(measured[c], scale, avail(c), row < 0 && !summary)) {
            case CellFit::Line:
                break;
            case CellFit::Wrap:
                flags |= Qt::TextWordWrap;
                break;
            case CellFit::Break:
                flags |= Qt::TextWrapAnywhere;
                break;
            case CellFit::Shorten:
                text = m.elided(value, avail(c));
                break;
            }
            // Summaries and right-aligned body cells go to the canvas as numbers when they parse;
            // a shortened text is passed as text.
            const bool number = summary || (row >= 0 && (alignment(c) & Qt::AlignRight));
            canvas.cell(rect, text, row, c, text == value ? typedValue(value, number) : QVariant(text), flags);
        }
    };

    // Row heights: a wrapped cell makes its row taller.
    std::vector<double> heights(static_cast<size_t>(rows), rowMm);
    std::vector<TextWidths> rowMeasured(static_cast<size_t>(columns));
    for (int row = 0; row < rows; ++row) {
        // Group rows are measured in the final bold font, hence scale 1, against the whole table
        // width; only a wrap raises their height, and a word too long for the width is shortened
        // when drawn.
        if (isGroup(row)) {
            const QString text = table.rows[size_t(row)].value(0);
            const TextWidths w = measureText(strong, text);
            if (cellFit(w, 1, tableWidth - kCellPadMm) == CellFit::Wrap)
                heights[size_t(row)] = std::max(rowMm, strong.wrappedHeight(text, tableWidth - kCellPadMm, false) + rowGap);
            continue;
        }
        // Copies this row's slice of the flat, row-major cell widths, because lineHeight indexes a
        // vector.
        std::copy_n(cellWidths.begin() + ptrdiff_t(row) * columns, columns, rowMeasured.begin());
        heights[size_t(row)] = lineHeight(table.rows[size_t(row)], rowMeasured, plain, false);
    }
    const double captionHeight = lineHeight(table.captions, captionWidths, strong, true);
    const double footerHeight = table.footer.isEmpty() ? 0 : lineHeight(table.footer, footerWidths, strong, false);

    if (!settings.title.isEmpty()) {
        // The title uses the settings' font size rather than the fitted one; the body font is set
        // back afterwards for the bands that follow.
        r.title = {settings.fontPoints * 1.2, [&](PageCanvas& c, const QRectF& mm, const BandContext&) {
                       c.setFont(tableFont(settings.fontPoints * 1.6, true));
                       c.text(mm, settings.title, Qt::AlignLeft | Qt::AlignTop);
                       c.setFont(font);
                   }};
    }
    r.columnHeader = {captionHeight + 1, [&](PageCanvas& c, const QRectF& mm, const BandContext&) {
                          c.setFont(bold);
                          drawCells(c, mm.top(), captionHeight, table.captions, captionWidths.data(), strong, -1, false);
                          // A rule half a millimetre below the captions, spanning only the columns
                          // shown.
                          c.line(QPointF(mm.left(), mm.top() + captionHeight + 0.5),
                                 QPointF(mm.left() + tableWidth, mm.top() + captionHeight + 0.5));
                          c.setFont(font);
                      }};
    // The band's base height is one row; detailHeight supplies each row's own height from heights.
    r.detail = {rowMm, [&](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    const double height = heights[size_t(ctx.row)];
                    if (isGroup(ctx.row)) {
                        c.setFont(bold);
                        // Group rows get a light grey band across the table, with the text of
                        // their first cell in bold.
                        c.fill(QRectF(mm.left(), mm.top(), tableWidth, height), QColor(230, 230, 230));
                        const QString text = table.rows[size_t(ctx.row)].value(0);
                        const double room = tableWidth - kCellPadMm;
                        const TextWidths w = measureText(strong, text);
                        const CellFit fit = cellFit(w, 1, room);
                        c.text(QRectF(mm.left() + kCellPadMm / 2, mm.top() + rowGap / 2, room, height - rowGap),
                               fit == CellFit::Shorten ? strong.elided(text, room) : text,
                               Qt::AlignLeft | Qt::AlignTop | (fit == CellFit::Wrap ? Qt::TextWordWrap : 0));
                        c.setFont(font);
                    } else {
                        c.setFont(font);
                        drawCells(c, mm.top(), height, table.rows[size_t(ctx.row)],
                                  cellWidths.data() + ptrdiff_t(ctx.row) * columns, plain, ctx.row, false);
                    }
                }};
    r.detailHeight = [&](int row) { return heights[size_t(row)]; };
    if (!table.footer.isEmpty()) {
        r.summary = {footerHeight + 1, [&](PageCanvas& c, const QRectF& mm, const BandContext&) {
                         // The footer band draws a rule first, then the summaries 0.8 below the
                         // band top.
                         c.line(QPointF(mm.left(), mm.top() + 0.3), QPointF(mm.left() + tableWidth, mm.top() + 0.3));
                         c.setFont(bold);
                         drawCells(c, mm.top() + 0.8, footerHeight, table.footer, footerWidths.data(), strong, -1, true);
                         c.setFont(font);
                     }};
    }
    if (settings.printDate) {
        const QLocale dutch(QLocale::Dutch);
        const QString printed = QStringLiteral("Afgedrukt op: ") + dutch.toString(m_printedAt, QStringLiteral("dd-MM-yyyy HH:mm"));
        const QFont footerFont = tableFont(settings.fontPoints, false);
        // The date text and its font are captured by value; the page number comes from the band
        // context.
        r.pageFooter = {6, [&, printed, footerFont](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                            c.setFont(footerFont);
                            c.text(mm, printed, Qt::AlignLeft | Qt::AlignBottom);
                            c.text(mm, QStringLiteral("Pagina %1").arg(ctx.page), Qt::AlignRight | Qt::AlignBottom);
                        }};
    }
    // Band preparation reports its progress after the measuring steps, so the count keeps rising;
    // the reference captures above stay valid because this call runs before the method returns.
    r.prepareInto(into, rows, [&](int done, int) { return !progress || progress(rows + 1 + done, work); });
}

report::PreparedReport gridTableReport(const GridTable& table, const report::TablePrintSettings& settings,
                                       const QDateTime& printedAt)
{
    // Builds the whole report in one go, without progress or a way to cancel.
    const GridTableReport job(table, settings, printedAt);
    report::PreparedReport report = job.emptyReport();
    job.prepareInto(report);
    return report;
}

namespace {

// The preview window, modal over the program, until it is closed.
void runPreview(TJQPreviewForm* form, const PrintTarget& printTo)
{
    // A file target prints to PDF; otherwise a named queue, when one is given, selects the
    // printer.
    if (printTo.toFile()) {
        form->printer().setOutputFormat(QPrinter::PdfFormat);
        form->printer().setOutputFileName(printTo.file);
    } else if (!printTo.queue.isEmpty()) {
        form->printer().setPrinterName(printTo.queue);
    }
    // Closing deletes the form, and its destroyed signal quits the local loop, so this returns
    // only once the window is gone.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowFlag(Qt::Window);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    // The pages are made once the window stands on the screen, so that its progress shows.
    QTimer::singleShot(0, form, &TJQPreviewForm::prepare);
    loop.exec();
}

} // namespace

void showPreviewModal(const report::PreparedReport& report, QWidget* parent, const PrintTarget& printTo)
{
    // With a shower installed, the report goes to it and no window or printer is used; printTo is
    // ignored.
    if (shower()) {
        shower()(report, parent);
        return;
    }
    runPreview(new TJQPreviewForm(report, parent), printTo);
}

void showPreviewModal(report::PreparedReport empty, ReportPreparer preparer, QWidget* parent, const PrintTarget& printTo)
{
    if (shower()) {
        // The report is prepared completely first, with a step that never cancels.
        preparer(empty, [](int, int) { return true; });
        shower()(empty, parent);
        return;
    }
    runPreview(new TJQPreviewForm(std::move(empty), std::move(preparer), parent), printTo);
}

// Returns the shower it replaces, so the caller can put it back.
PreviewShower setPreviewShower(PreviewShower s)
{
    PreviewShower previous = std::move(shower());
    shower() = std::move(s);
    return previous;
}

void PreviewGridReport(const DataGrid& grid, const report::TablePrintSettings& settings, QWidget* parent,
                       const PrintTarget& printTo)
{
    // The preparer holds the job through a shared pointer, so the job and its copy of the grid's
    // table live as long as any copy of the preparer, also after this function returns.
    auto job = std::make_shared<GridTableReport>(grid.table(), settings);
    showPreviewModal(job->emptyReport(),
                     [job](report::PreparedReport& into, const std::function<bool(int, int)>& step) {
                         job->prepareInto(into, step);
                     },
                     parent, printTo);
}

} // namespace kv::ui
