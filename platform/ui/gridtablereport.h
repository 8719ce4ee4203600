#pragma once

#include "platform/report/preparedreport.h"
#include "platform/report/tableprintsettings.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/printtarget.h"

#include <QDateTime>

#include <functional>

namespace kv::ui {

// The table of a grid as report pages: title on the first page, the captions on every page, group rows
// in bold, the summaries after the last row, and "Afgedrukt op:" and "Pagina " at the foot.
// Fitted to the width, the columns take the width of what they hold as far as the page allows; the font
// becomes smaller when not even the longest words fit. A cell wider than its column is wrapped at its
// words, and only a word wider than the column is shortened, ending in "…": no value is cut silently.
// Captions, cells and summaries are kept as cells of their column; right-aligned cells and summaries
// that read as Dutch numbers are kept as numbers for the sheet exports.
class GridTableReport
{
public:
    using Progress = std::function<bool(int done, int total)>;

    GridTableReport(GridTable table, report::TablePrintSettings settings,
                    QDateTime printedAt = QDateTime::currentDateTime());

    // An empty report with the table's paper and title, to prepare into.
    report::PreparedReport emptyReport() const;
    // Measures the table and adds its pages to `report`. `progress` gets the work done and may stop it by
    // returning false; the pages made so far are kept.
    void prepareInto(report::PreparedReport& report, const Progress& progress = {}) const;

private:
    GridTable m_table;
    report::TablePrintSettings m_settings;
    QDateTime m_printedAt;
};

report::PreparedReport gridTableReport(const GridTable& table, const report::TablePrintSettings& settings,
                                       const QDateTime& printedAt = QDateTime::currentDateTime());

// Fills a report with pages; calls `step` as it goes, which returns false when the user stopped it.
using ReportPreparer = std::function<void(report::PreparedReport& into, const std::function<bool(int done, int total)>& step)>;

// Opens a report's preview modally; tests replace it to look at the report instead.
// printTo: where the preview's Print sends the pages until its printer set-up says otherwise (a window's own
// printer choice); empty: the default queue.
using PreviewShower = std::function<void(const report::PreparedReport& report, QWidget* parent)>;
void showPreviewModal(const report::PreparedReport& report, QWidget* parent, const PrintTarget& printTo = {});
// Opens the preview at once and prepares the pages in it, with its progress and Stop; a test's shower gets
// the report prepared whole.
void showPreviewModal(report::PreparedReport empty, ReportPreparer preparer, QWidget* parent,
                      const PrintTarget& printTo = {});
// Replaces how previews are shown; an empty one restores the window. Returns the one in place.
PreviewShower setPreviewShower(PreviewShower shower);

// The print preview of a grid's table.
void PreviewGridReport(const DataGrid& grid, const report::TablePrintSettings& settings, QWidget* parent,
                       const PrintTarget& printTo = {});

} // namespace kv::ui
