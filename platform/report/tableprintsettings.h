#pragma once

#include <QPageLayout>
#include <QString>

namespace kv::report {

// How a grid is printed as a table; kept with the report layouts.
struct TablePrintSettings
{
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double marginMm = 12.7;
    double fontPoints = 8;
    bool fitToWidth = true; // columns scaled to the width between the margins; else their screen widths
    bool printDate = true;  // "Afgedrukt op:" and "Pagina " in the page footer

    bool operator==(const TablePrintSettings&) const = default;

    // Writes the settings as an ini file; false when it cannot be written.
    bool save(const QString& fileName) const;
    // Reads them from an ini file (missing values keep their defaults, values out of range are refused);
    // false when the file cannot be read.
    bool load(const QString& fileName);
};

} // namespace kv::report
