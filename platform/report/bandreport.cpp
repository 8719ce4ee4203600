/*
 * Lays report bands out over the pages of a PreparedReport. prepareInto walks the data rows and,
 * for each printed row, emits a group footer and header when the key changes and then the detail
 * band, placing each at a running y on the current page. A band that does not fit above the page
 * footer starts a new page: the old page gets its footer and its canvas is dropped, then the title
 * (first page only), page header and column header are placed. After the rows come the last group
 * footer and the summary, and the last page is closed with its footer.
 */
#include "platform/report/bandreport.h"

#include <memory>

namespace kv::report {

BandReport::BandReport(QPageSize pageSize, QPageLayout::Orientation orientation, double marginMm)
    : m_pageSize(std::move(pageSize)), m_orientation(orientation), m_marginMm(marginMm)
{
}

double BandReport::bandWidthMm() const
{
    const QSizeF size = m_pageSize.size(QPageSize::Millimeter);
    // Landscape swaps the paper's sides: A4 landscape is 297 mm wide, less 2 × 12.7 mm of margin
    // gives 271.6 mm.
    const double width = m_orientation == QPageLayout::Landscape ? size.height() : size.width();
    return width - 2 * m_marginMm;
}

PreparedReport BandReport::emptyReport() const
{
    PreparedReport report(m_pageSize, m_orientation);
    report.setTitle(reportTitle);
    return report;
}

PreparedReport BandReport::prepare(int rows, const std::function<bool(int, int)>& progress) const
{
    PreparedReport report = emptyReport();
    prepareInto(report, rows, progress);
    return report;
}

void BandReport::prepareInto(PreparedReport& report, int rows, const std::function<bool(int, int)>& progress) const
{
    // The paper comes from the target report, so the bands are laid out for the pages actually
    // being added.
    const QSizeF paper = report.paperMm();
    const double width = paper.width() - 2 * m_marginMm;
    // Room for the footer is kept on every page; A4 portrait 297 mm, margin 12.7 and a 10 mm
    // footer leave bands ending at 274.3 mm.
    const double bottom = paper.height() - m_marginMm - (pageFooter.used() ? pageFooter.heightMm : 0);

    std::unique_ptr<PageCanvas> canvas;
    int pageNo = 0;
    double y = 0;

    // place draws at the current y without a fit check; row bands go through put, which checks.
    auto place = [&](const Band& band, const BandContext& context) {
        QRectF rect(m_marginMm, y, width, band.heightMm);
        BandContext c = context;
        c.page = pageNo;
        band.draw(*canvas, rect, c);
        y += band.heightMm;
    };
    auto endPage = [&]() {
        if (!canvas) {
            return;
        }
        if (pageFooter.used()) {
            BandContext c;
            c.page = pageNo;
            pageFooter.draw(*canvas, QRectF(m_marginMm, bottom, width, pageFooter.heightMm), c);
        }
        // Dropping the canvas destroys it, which finishes the page.
        canvas.reset();
    };
    auto newPage = [&]() {
        endPage();
        ++pageNo;
        // y restarts at the top margin, and the headers are placed without a fit check.
        canvas = std::make_unique<PageCanvas>(report, report.addPage());
        y = m_marginMm;
        if (pageNo == 1 && title.used()) {
            place(title, {});
        }
        if (pageHeader.used()) {
            place(pageHeader, {});
        }
        if (columnHeader.used()) {
            place(columnHeader, {});
        }
    };
    // A band that does not fit goes to a new page; on an empty page it stands anyway.
    const auto fits = [&](double height) { return y + height <= bottom + 1e-6; };
    auto put = [&](const Band& band, const BandContext& context) {
        if (!band.used()) {
            return;
        }
        // After newPage the band is placed even if it still does not fit, so a band taller than a
        // page gets a page of its own rather than starting page after page.
        if (!fits(band.heightMm)) {
            newPage();
        }
        place(band, context);
    };

    newPage();
    int groupFirst = -1;
    int lastPrinted = -1;
    QString currentKey;
    for (int row = 0; row < rows; ++row) {
        // A false from progress ends the rows early; the group footer and summary below still
        // follow.
        if (progress && !progress(row, rows)) {
            break;
        }
        if (printRow && !printRow(row)) {
            continue;
        }
        if (groupKey) {
            const QString key = groupKey(row);
            // groupFirst below 0 marks the first printed row; skipped rows never reach here. Keys
            // A, A, B give a header {0,0,0,0} at row 0, then at row 2 a footer {1,0,0,1} and a
            // header {2,0,2,2}.
            if (groupFirst < 0 || key != currentKey) {
                if (groupFirst >= 0) {
                    put(groupFooter, {lastPrinted, 0, groupFirst, lastPrinted});
                }
                groupFirst = row;
                currentKey = key;
                put(groupHeader, {row, 0, row, row});
            }
        }
        if (detailHeight) {
            Band sized = detail;
            // The copy keeps the drawing; a height of 0 makes used() false, so put skips the row.
            sized.heightMm = detailHeight(row);
            put(sized, {row, 0, groupFirst, row});
        } else {
            put(detail, {row, 0, groupFirst, row});
        }
        lastPrinted = row;
    }
    if (groupKey && groupFirst >= 0) {
        put(groupFooter, {lastPrinted, 0, groupFirst, lastPrinted});
    }
    // With no printed row the summary gets row -1.
    put(summary, {lastPrinted, 0, -1, -1});
    if (progress) {
        // The final call reports every row done, even after an early stop; its answer is ignored.
        progress(rows, rows);
    }
    endPage();
}

} // namespace kv::report
