#pragma once

#include <QList>
#include <QPageLayout>
#include <QPair>
#include <QString>

#include <functional>

class QTextDocument;

namespace kv::print {
class PrinterSession;
}

namespace kv::report {

class PreparedReport;

// How a prepared report goes to the printer.
struct ReportPrintOptions
{
    enum class Duplex { Simplex, LongEdge, ShortEdge };

    QString printer;    // CUPS queue
    QString outputFile; // print to file in place of a queue
    int copies = 1;
    bool collate = true;
    Duplex duplex = Duplex::Simplex;
    int fromPage = 0; // 0: from the first page
    int toPage = 0;   // 0: to the last page
    QString tray;     // InputSlot of the queue; empty: the queue's default
};

// The CUPS job options of `options` (copies are set by the session).
QList<QPair<QString, QString>> jobOptions(const ReportPrintOptions& options);

// The pages `options` chooses, clipped to the report: first and last, 1-based; first > last when none.
QPair<int, int> printRange(const PreparedReport& report, const ReportPrintOptions& options);

// Prints the chosen pages as one job through `session`, whose settings are set from the report and
// `options`. `progress` gets each page before it is drawn and stops the job by returning false: then
// nothing is sent and 0 is returned. Returns the job id (0 for a file); throws print::PrintError when the
// job cannot be made or is refused, with nothing sent.
int printReport(const PreparedReport& report, const ReportPrintOptions& options, print::PrinterSession& session,
                const std::function<bool(int page)>& progress = {});

// Prints a text document (a mail text) whole on the paper of `paper`, within margins of 15 mm: laid out at the
// page's width with the document's own wrapping, lines that do not wrap and stand out (a table of fixed-width text)
// are fitted to the width by making the text smaller, down to a little over half its size; what would need smaller
// type is wrapped, anywhere when it must. As many pages as the text needs, of which `options` chooses.
// Returns the job id (0 for a file); throws print::PrintError as printReport does.
int printDocument(const QTextDocument& document, const QString& title, const QPageLayout& paper,
                  const ReportPrintOptions& options, print::PrinterSession& session);

} // namespace kv::report
