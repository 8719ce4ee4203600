#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace kv::report {

class PreparedReport;

// A report file that could not be written.
class ExportError : public std::runtime_error
{
public:
    explicit ExportError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// An export its progress stopped: nothing of it was written.
class ExportStopped : public ExportError
{
public:
    ExportStopped();
};

// Gets the pages done and the pages to do as an export goes; returning false stops it.
using ExportProgress = std::function<bool(int done, int total)>;

// Every export below reports its pages to `progress`; stopped, it throws ExportStopped and leaves no file.

// Vector PDF of every page, fonts embedded. Throws ExportError.
void exportPdf(const PreparedReport& report, const QString& path, int resolution = 1200,
               const ExportProgress& progress = {});
// The pages as lines of text, columns of 2 mm; a gap of 4.5 mm between texts is a blank line; pages
// separated by a form feed.
QString pagesAsText(const PreparedReport& report, const ExportProgress& progress = {});
// pagesAsText() as UTF-8. Throws ExportError.
void exportText(const PreparedReport& report, const QString& path, const ExportProgress& progress = {});
// One HTML page: each page a box of the paper's size with its texts placed in mm, pictures as data: URIs.
QString pagesAsHtml(const PreparedReport& report, const ExportProgress& progress = {});
// pagesAsHtml() as UTF-8. Throws ExportError.
void exportHtml(const PreparedReport& report, const QString& path, const ExportProgress& progress = {});
// One HTML page for a mail: each page the text export as it stands, in a fixed-width font, its pictures
// (data: URIs) above it. Mail programs and rich-text editors keep this layout, where they drop placed boxes.
QString pagesAsTextHtml(const PreparedReport& report, const ExportProgress& progress = {});
// pagesAsTextHtml() as UTF-8. Throws ExportError.
void exportTextHtml(const PreparedReport& report, const QString& path, const ExportProgress& progress = {});

// The pages as RTF: paper of the report, each line a paragraph with its texts on tab stops at their
// places, pages separated by page breaks.
QString pagesAsRtf(const PreparedReport& report, const ExportProgress& progress = {});
// pagesAsRtf() written out. Throws ExportError.
void exportRtf(const PreparedReport& report, const QString& path, const ExportProgress& progress = {});
// The files of an SVG export: the first page under `path`, later pages with "-2", "-3", ... before the
// extension.
QStringList svgFileNames(const PreparedReport& report, const QString& path);
// Each page as an SVG drawing of the paper's size, clipped as the pages are, under svgFileNames(). The
// files replace those of the names only once every page is drawn. Returns the files written. Throws
// ExportError.
QStringList exportSvg(const PreparedReport& report, const QString& path, const ExportProgress& progress = {});
// One sheet: each line of a page a row, its texts from left to right in the cells; a text the producer
// typed keeps its type (numbers numeric, dates as dates). Throws ExportError.
void exportXlsx(const PreparedReport& report, const QString& path, const ExportProgress& progress = {});

} // namespace kv::report
