/*
 * Pure helpers behind the preview's controls: zoom stepping through kZoomSteps, reading a
 * go-to-page entry, the last page to show while a report is still being prepared, and the export
 * dialog's types with the mapping from a chosen file name to the extension that picks a writer.
 * None of them keeps state; each result follows from its arguments and the constant tables alone.
 */
#include "platform/report/previewlogic.h"

#include <QFileInfo>

namespace kv::report {

int zoomInStep(int zoom)
{
    // The first step strictly above zoom: 80 gives 100, 100 gives 150; 200 or more falls through
    // to 200.
    for (int step : kZoomSteps) {
        if (zoom < step) {
            return step;
        }
    }
    return 200;
}

int zoomOutStep(int zoom)
{
    if (zoom > 200) {
        return 200;
    }
    int below = 25;
    // Keeps the last, so largest, step strictly below zoom: 80 gives 75, 100 gives 75; 25 or less
    // keeps 25.
    for (int step : kZoomSteps) {
        if (step < zoom) {
            below = step;
        }
    }
    return below;
}

int pageFromEntry(const QString& entry, int pageCount)
{
    bool ok = false;
    const int page = entry.trimmed().toInt(&ok);
    return ok && page >= 1 && page <= pageCount ? page : 1;
}

int lastPage(int pageCount, bool complete) { return complete ? pageCount : qMax(1, pageCount - 1); }

const QList<ExportType>& exportTypes()
{
    static const QList<ExportType> types{
        {QStringLiteral("Adobe PDF"), QStringLiteral("PDF")},
        {QStringLiteral("Kolvanta rapport"), QStringLiteral("QRP")},
        {QStringLiteral("HTML document"), QStringLiteral("HTML")},
        {QStringLiteral("Tekstbestand"), QStringLiteral("TXT")},
        {QStringLiteral("Excel werkmap"), QStringLiteral("XLSX")},
        {QStringLiteral("RTF document"), QStringLiteral("RTF")},
        {QStringLiteral("SVG tekening"), QStringLiteral("SVG")},
    };
    return types;
}

QStringList exportFilters()
{
    QStringList filters;
    for (const ExportType& t : exportTypes()) {
        filters.append(QStringLiteral("%1 (*.%2)").arg(t.description, t.extension.toLower()));
    }
    return filters;
}

ExportTarget exportTarget(const QString& chosenName, int typeIndex)
{
    const QList<ExportType>& types = exportTypes();
    const QString suffix = QFileInfo(chosenName).suffix();
    if (suffix.isEmpty()) {
        // The stored extension is appended in upper case: "rapport" with index 4 gives
        // "rapport.XLSX"; an index out of range takes the first type.
        const ExportType& type = types.at(typeIndex >= 0 && typeIndex < types.size() ? typeIndex : 0);
        return {chosenName + QLatin1Char('.') + type.extension, type.extension};
    }
    QString upper = suffix.toUpper();
    // An .htm name keeps its own name but is written by the HTML writer.
    if (upper == QStringLiteral("HTM")) {
        upper = QStringLiteral("HTML");
    }
    for (const ExportType& t : types) {
        if (t.extension == upper) {
            return {chosenName, upper};
        }
    }
    return {chosenName, QString()};
}

} // namespace kv::report
