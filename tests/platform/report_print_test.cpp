// Printing a prepared report: the chosen pages as one job, options on the job, nothing sent when stopped.
#include "platform/print/printsession.h"
#include "platform/report/bandreport.h"
#include "platform/report/reportprint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::report;

namespace {

// Starts the program, waits up to 30 seconds and returns only its standard output decoded as
// UTF-8. Standard error and the exit code are dropped, so a tool that fails or runs too long
// yields whatever it printed, often nothing.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the count from the "Pages:" line of pdfinfo. It returns -1 when no such line is found, for
// example when the PDF was never written, so a missing file fails the size check below instead of
// passing.
int pdfPages(const QString& pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Passes the same 1-based page as both first and last page, so pdftotext extracts that page alone.
// The final "-" sends the text to standard output, where run captures it.
QString pageText(const QString& pdf, int page)
{
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                QStringLiteral("-")});
}

// Three pages, each with its number in the footer.
PreparedReport threePages()
{
    BandReport r;
    r.reportTitle = QStringLiteral("Afdruktest");
    // Each detail row prints its own row index, and prepare below supplies 60 rows.
    r.detail = {10, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    c.text(mm, QStringLiteral("Regel %1").arg(ctx.row));
                }};
    // The footer "Blad N" carries the report's own page number. This lets the checks tell which
    // report page ended up at which position of the printed file.
    r.pageFooter = {8, [](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                        c.text(mm, QStringLiteral("Blad %1").arg(ctx.page), Qt::AlignRight | Qt::AlignBottom);
                    }};
    // SetUp asserts that these 60 rows come out as exactly three pages. Every page range in the
    // tests depends on that split.
    return r.prepare(60);
}

// Fixture shared by the printing tests. It skips when the PDF tools are absent, builds the
// three-page report, and sends temporary files to a private directory so a test can check that
// none are left behind.
class ReportPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, and gtest then skips the test body as well.
        for (const char* tool : {"pdfinfo", "pdftotext"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " missing";
        }
        report = threePages();
        ASSERT_EQ(report.pageCount(), 3);
        // With TMPDIR pointing at temp, files the print code puts in the system temporary
        // directory land there. StoppedOrEmptyRangeSendsNothing expects that directory to be empty
        // at its end.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }

    // Lists only plain files in dir, which is where the print-to-file tests write their output.
    QStringList written() const { return QDir(dir.path()).entryList(QDir::Files); }

    QTemporaryDir dir;
    QTemporaryDir temp;
    PreparedReport report;
};

TEST_F(ReportPrintTest, TheChosenPagesGoOutAsOneDocument)
{
    // from and to are the requested range, where 0 leaves that end open. pages holds the 1-based
    // report pages expected, in the order they should be drawn.
    struct Case
    {
        int from, to;
        QList<int> pages;
    };
    // {0,0} prints all pages and {3,3} prints a single page. {2,9} shows that an end past the last
    // page is cut to page 3 rather than rejected.
    for (const Case& c : {Case{0, 0, {1, 2, 3}}, Case{2, 3, {2, 3}}, Case{2, 9, {2, 3}}, Case{3, 3, {3}}}) {
        SCOPED_TRACE(testing::Message() << c.from << "-" << c.to);
        ReportPrintOptions options;
        // Each case gets its own file, so one case's output can never satisfy another case's
        // checks.
        options.outputFile = dir.filePath(QStringLiteral("afdruk-%1-%2.pdf").arg(c.from).arg(c.to));
        options.fromPage = c.from;
        options.toPage = c.to;
        print::PrinterSession session;
        QList<int> asked;
        // The callback is called once per page drawn, with the 1-based report page; returning true
        // lets the job go on. The result is expected to be 0 when output goes to a file, whereas
        // the scheduler test expects a positive job id.
        EXPECT_EQ(printReport(report, options, session, [&](int page) {
                      asked.append(page);
                      return true;
                  }),
                  0);
        EXPECT_EQ(asked, c.pages);
        // The chosen pages must form one PDF: the full range gives a single 3-page file, not three
        // separate files.
        ASSERT_EQ(pdfPages(options.outputFile), c.pages.size());
        // Output page i+1 must carry the footer of the i-th chosen page. For example, case 2-3
        // puts "Blad 2" on output page 1 and "Blad 3" on output page 2.
        for (int i = 0; i < c.pages.size(); ++i)
            EXPECT_TRUE(pageText(options.outputFile, i + 1).contains(QStringLiteral("Blad %1").arg(c.pages[i])));
    }
}

TEST_F(ReportPrintTest, StoppedOrEmptyRangeSendsNothing)
{
    ReportPrintOptions options;
    options.outputFile = dir.filePath(QStringLiteral("afdruk.pdf"));
    {
        print::PrinterSession session;
        // The callback returns true for page 1 and false for page 2, which stops the job. The
        // result is still 0, yet the session never starts printing and holds no files.
        EXPECT_EQ(printReport(report, options, session, [](int page) { return page < 2; }), 0);
        EXPECT_FALSE(session.printing());
        EXPECT_TRUE(session.files().isEmpty());
    }
    // Page 4 lies beyond the three pages, so the range is empty. printReport reports this by
    // throwing PrintError instead of returning a value.
    options.fromPage = 4;
    {
        print::PrinterSession session;
        try {
            printReport(report, options, session);
            ADD_FAILURE() << "no error";
        } catch (const print::PrintError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Er zijn geen pagina's om af te drukken."));
        }
    }
    // A page that fails to draw drops the job.
    options.fromPage = 0;
    {
        print::PrinterSession session;
        // The exception thrown while drawing page 3 comes out of printReport unchanged, even
        // though pages 1 and 2 were already drawn.
        EXPECT_THROW(printReport(report, options, session,
                                 [](int page) -> bool {
                                     if (page == 3)
                                         throw print::PrintError(QStringLiteral("papier op"));
                                     return true;
                                 }),
                     print::PrintError);
        EXPECT_FALSE(session.printing());
    }
    // None of the three attempts left a file, either in the output folder or in the redirected
    // temporary folder.
    EXPECT_TRUE(written().isEmpty());
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty());
}

TEST(ReportPrintOptions, JobOptions)
{
    ReportPrintOptions options;
    using Opts = QList<QPair<QString, QString>>;
    // The whole ordered list is compared, so both the order and the number of pairs matter. The
    // defaults give exactly two pairs, collated and one-sided, with no InputSlot.
    EXPECT_EQ(jobOptions(options),
              (Opts{{QStringLiteral("multiple-document-handling"), QStringLiteral("separate-documents-collated-copies")},
                    {QStringLiteral("sides"), QStringLiteral("one-sided")}}));
    // Turning collate off and choosing short-edge duplex change both keywords. Naming a tray
    // appends InputSlot as a third pair, carrying the name unchanged.
    options.collate = false;
    options.duplex = ReportPrintOptions::Duplex::ShortEdge;
    options.tray = QStringLiteral("Tractor");
    EXPECT_EQ(jobOptions(options),
              (Opts{{QStringLiteral("multiple-document-handling"), QStringLiteral("separate-documents-uncollated-copies")},
                    {QStringLiteral("sides"), QStringLiteral("two-sided-short-edge")},
                    {QStringLiteral("InputSlot"), QStringLiteral("Tractor")}}));
}

// The job on the private scheduler of scripts/test-servers.sh.
TEST_F(ReportPrintTest, AJobOnTheSchedulerCarriesItsOptions)
{
    const QString server = qEnvironmentVariable("KV_TEST_CUPS_SERVER");
    const QString spool = qEnvironmentVariable("KV_TEST_CUPS_SPOOL");
    const QString queue = qEnvironmentVariable("KV_TEST_CUPS_PRINTER");
    // All three settings come from the scheduler script; if any one is missing, the test is
    // skipped.
    if (server.isEmpty() || spool.isEmpty() || queue.isEmpty())
        GTEST_SKIP() << "no test print scheduler (scripts/test-servers.sh)";
    if (QStandardPaths::findExecutable(QStringLiteral("ipptool")).isEmpty())
        GTEST_SKIP() << "ipptool missing";
    // CUPS_SERVER directs the CUPS client calls made inside printReport to the test scheduler.
    qputenv("CUPS_SERVER", server.toUtf8());

    ReportPrintOptions options;
    options.printer = queue;
    options.copies = 2;
    options.collate = false;
    options.duplex = ReportPrintOptions::Duplex::LongEdge;
    options.tray = QStringLiteral("Tractor");
    // With toPage left at 0, the job runs from page 2 to the end, so the spool check expects a
    // two-page PDF.
    options.fromPage = 2;
    print::PrinterSession session;
    // When a printer is named, printReport returns the scheduler's job id, which must be above
    // zero.
    const int job = printReport(report, options, session);
    ASSERT_GT(job, 0);

    // The spool name is "d", then the job id padded with zeros to five digits, then "-001": job 42
    // gives d00042-001.
    const QString pdf = QDir(spool).filePath(QStringLiteral("d%1-001").arg(job, 5, 10, QLatin1Char('0')));
    ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
    EXPECT_EQ(pdfPages(pdf), 2);
    // The first page of the spooled document must be report page 2, the first page chosen.
    EXPECT_TRUE(pageText(pdf, 1).contains(QStringLiteral("Blad 2")));

    const QString file = dir.filePath(QStringLiteral("job.test"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The ipptool script asks Get-Job-Attributes for all attributes of the job and displays only
    // the four options set above. ipptool fills in $uri and $user itself, and takes $job-id from
    // the -d define below.
    f.write("{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
            " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
            " ATTR uri printer-uri $uri\n ATTR integer job-id $job-id\n ATTR name requesting-user-name $user\n"
            " ATTR keyword requested-attributes all\n STATUS successful-ok\n"
            " DISPLAY copies\n DISPLAY sides\n DISPLAY multiple-document-handling\n DISPLAY InputSlot\n}\n");
    f.close();
    const QString out = run(QStringLiteral("ipptool"), {QStringLiteral("-t"), QStringLiteral("-d"),
                                                        QStringLiteral("job-id=%1").arg(job),
                                                        QStringLiteral("ipp://%1/printers/%2").arg(server, queue), file});
    // Each option must come back with its IPP value type. The checks cover two copies, long-edge
    // duplex, uncollated copies and the tray as InputSlot.
    EXPECT_TRUE(out.contains(QStringLiteral("copies (integer) = 2"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("sides (keyword) = two-sided-long-edge"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("multiple-document-handling (keyword) = separate-documents-uncollated-copies")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("InputSlot (nameWithoutLanguage) = Tractor"))) << out.toStdString();
}

} // namespace
