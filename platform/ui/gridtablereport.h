#pragma once

#include "platform/report/preparedreport.h"
#include "platform/report/tableprintsettings.h"
#include "platform/ui/grid/datagrid.h"

#include <QDateTime>

#include <functional>

namespace kv::ui {

// The table of a grid as report pages: title on the first page, the captions on every page, group rows
// in bold, the summaries after the last row, and "Afgedrukt op:" and "Pagina " at the foot.
// Right-aligned cells that read as Dutch numbers are kept as numbers for the sheet exports.
report::PreparedReport gridTableReport(const GridTable& table, const report::TablePrintSettings& settings,
                                       const QDateTime& printedAt = QDateTime::currentDateTime());

// Opens a report's preview modally; tests replace it to look at the report instead.
using PreviewShower = std::function<void(const report::PreparedReport& report, QWidget* parent)>;
void showPreviewModal(const report::PreparedReport& report, QWidget* parent);
// Replaces how previews are shown; an empty one restores the window. Returns the one in place.
PreviewShower setPreviewShower(PreviewShower shower);

// The print preview of a grid's table.
void PreviewGridReport(const DataGrid& grid, const report::TablePrintSettings& settings, QWidget* parent);

} // namespace kv::ui
