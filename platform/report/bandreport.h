#pragma once

#include "platform/report/preparedreport.h"

#include <functional>

namespace kv::report {

// What a band draws for: the data row (or -1), the page number, and for group bands the group's rows.
struct BandContext
{
    int row = -1;
    int page = 1;
    int groupFirst = -1;
    int groupLast = -1;
};

// A horizontal strip of a report page; drawn when its height is above 0 and it has a drawing.
struct Band
{
    double heightMm = 0;
    std::function<void(PageCanvas&, const QRectF& mm, const BandContext&)> draw;
    bool used() const { return heightMm > 0 && draw != nullptr; }
};

// A report built from bands in code: title (first page), page header and column header (every page),
// detail per row with optional groups, summary at the end and a page footer at the foot of every page.
class BandReport
{
public:
    explicit BandReport(QPageSize pageSize = QPageSize(QPageSize::A4),
                        QPageLayout::Orientation orientation = QPageLayout::Portrait, double marginMm = 12.7);

    Band title;
    Band pageHeader;
    Band columnHeader;
    Band detail;
    Band groupHeader;
    Band groupFooter;
    Band summary;
    Band pageFooter;
    // Rows with the same key form a group; without it there are no groups.
    std::function<QString(int row)> groupKey;
    // Whether a row prints; without it every row does.
    std::function<bool(int row)> printRow;
    // The detail band's height for a row, where rows differ; 0 prints nothing for the row.
    std::function<double(int row)> detailHeight;

    QString reportTitle;

    double marginMm() const { return m_marginMm; }
    // The width between the margins.
    double bandWidthMm() const;

    // Lays the bands out over pages for `rows` data rows. `progress` gets the rows done and may stop
    // the work by returning false; the pages made so far are kept.
    PreparedReport prepare(int rows, const std::function<bool(int done, int total)>& progress = {}) const;
    // As prepare(), adding the pages to `report` as they are made (its paper should be this report's),
    // so that a preview can show them while the work goes on.
    void prepareInto(PreparedReport& report, int rows, const std::function<bool(int done, int total)>& progress = {}) const;
    // An empty report with this report's paper and title, to prepare into.
    PreparedReport emptyReport() const;

private:
    QPageSize m_pageSize;
    QPageLayout::Orientation m_orientation;
    double m_marginMm;
};

} // namespace kv::report
