#pragma once

#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QPainter;
class QPdfWriter;
class QTemporaryFile;

namespace kv::print {

// A sheet that could not be printed.
class PrintError : public std::runtime_error
{
public:
    explicit PrintError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Where and how the sheets of a session go.
struct SheetSettings
{
    QString printer;    // CUPS queue; ignored when outputFile is set
    QString outputFile; // print to file: the first sheet's PDF; later sheets get "-2", "-3", ... before the suffix
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // The printable area's corner on the paper: the canvas origin (mm).
    double offsetXMm = 0;
    double offsetYMm = 0;
    int dpiX = 600;
    int dpiY = 600;
    // CUPS job options (InputSlot, media, ...); copies and the job name are added by the session.
    QList<QPair<QString, QString>> options;
    int copies = 1;
};

// Prints sheets one job each. A sheet is drawn at printer resolution into a PDF of the paper and handed
// to the print system only when it is complete, so a sheet that fails half-way sends nothing.
class PrinterSession
{
public:
    explicit PrinterSession(SheetSettings settings = {});
    ~PrinterSession(); // an open sheet is dropped
    PrinterSession(const PrinterSession&) = delete;
    PrinterSession& operator=(const PrinterSession&) = delete;

    const SheetSettings& settings() const { return m_settings; }
    void setSettings(const SheetSettings& settings);

    // Starts a sheet; the canvas is in printer pixels from the printable corner. Throws PrintError when a
    // sheet is already open, neither a printer nor a file is chosen, or no place for it can be made.
    void beginDoc(const QString& jobName);
    // Starts the next page of the open sheet (one job of several pages). Throws PrintError when no sheet
    // is open or the page cannot be made.
    void newPage();
    // Ends the sheet and submits it; the CUPS job id (0 for a file). Throws PrintError when it was not taken.
    int endDoc();
    // Ends the sheet and drops it: nothing is submitted.
    void abort();

    bool printing() const { return m_painter != nullptr; }
    QPainter* canvas() const { return m_painter.get(); }
    // Ids of the jobs submitted by this session, in order.
    const QList<int>& jobIds() const { return m_jobs; }
    // Files written by this session, in order (print to file).
    const QStringList& files() const { return m_files; }

private:
    void close();

    SheetSettings m_settings;
    QString m_jobName;
    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    QList<int> m_jobs;
    QStringList m_files;
    int m_fileSheets = 0;
};

// The paper of a paper code (9 A4, 40 fanfold 8.5 x 12 in, ...); A4 for an unknown code.
QPageSize pageSizeForCode(int paperCode);

// The Windows fonts the paper layouts name, mapped to the metric-compatible fonts of this system;
// a font of the program that is not installed is named in the log.
void registerPrintFontSubstitutes();

// A font family and the Debian package that installs it.
struct FontPackage
{
    QString family;
    QString package;
};

// The families of the list that are not installed, each named in the log with its package.
QStringList reportMissingFonts(const QList<FontPackage>& fonts);

} // namespace kv::print
