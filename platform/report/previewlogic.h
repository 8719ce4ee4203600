#pragma once

#include <QList>
#include <QString>

namespace kv::report {

// Zoom steps of the preview's list, in percent.
inline constexpr int kZoomSteps[] = {25, 50, 75, 100, 150, 200};

// The next step above `zoom` (zoom in; 200 stays 200).
int zoomInStep(int zoom);
// The next step below `zoom` (zoom out; 25 stays 25, above 200 gives 200).
int zoomOutStep(int zoom);
inline bool zoomInEnabled(int zoom) { return zoom < 200; }
inline bool zoomOutEnabled(int zoom) { return zoom >= 26; }

// The page an entry of the go-to-page question names: a number from 1 to `pageCount`, else 1.
int pageFromEntry(const QString& entry, int pageCount);
// The last page to show: the page count when the report is complete, else the one before it.
int lastPage(int pageCount, bool complete);

// A file type the preview exports to.
struct ExportType
{
    QString description;
    QString extension; // upper case, no dot
};

// The export types in dialog order: PDF (the default), our prepared report, then the other formats.
const QList<ExportType>& exportTypes();
// The dialog filter text of the types.
QStringList exportFilters();

// Where an export goes: the file name (with the type's extension added when it had none) and the
// extension that chooses the writer; an extension no type has leaves `extension` empty.
struct ExportTarget
{
    QString fileName;
    QString extension;
};
ExportTarget exportTarget(const QString& chosenName, int typeIndex);

} // namespace kv::report
