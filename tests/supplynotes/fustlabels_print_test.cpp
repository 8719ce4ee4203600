// Container labels of a note printed from its preview to the private scheduler that scripts/test-servers.sh
// starts (KV_TEST_CUPS_*): the stored printer and tray are used and kept.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/settings/labelkeys.h"
#include "core/ui/labelprintdlg.h"
#include "platform/print/printsession.h"
#include "platform/ui/reportpreview.h"
#include "tests/support/pdfcheck.h"

#include <QPushButton>
#include <QStandardPaths>
#include <QThread>

using namespace kv;

namespace {

// The fixture skips the test unless the three KV_TEST_CUPS variables and pdftotext are available,
// and it routes CUPS to that scheduler.
class FustLabelsPrintTest : public test::AVBriefFormTest
{
protected:
    void SetUp() override
    {
        server = qEnvironmentVariable("KV_TEST_CUPS_SERVER");
        spool = qEnvironmentVariable("KV_TEST_CUPS_SPOOL");
        queue = qEnvironmentVariable("KV_TEST_CUPS_PRINTER");
        if (server.isEmpty() || spool.isEmpty() || queue.isEmpty())
            GTEST_SKIP() << "no test print scheduler (scripts/test-servers.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext missing";
        // CUPS_SERVER is set before the base SetUp and before any print call, so every later CUPS
        // client call in this process goes to the test scheduler.
        qputenv("CUPS_SERVER", server.toUtf8());
        print::registerPrintFontSubstitutes();
        AVBriefFormTest::SetUp();
    }

    void TearDown() override
    {
        // Both runners are reset because the test installs lambdas that capture locals of its body
        // by reference; they must not outlive it.
        core::setLabelDialogRunner({});
        core::setLabelPreviewRunner({});
        AVBriefFormTest::TearDown();
    }

    QString server, spool, queue;
};

TEST_F(FustLabelsPrintTest, labelsGoToTheStoredPrinterAndTray)
{
    // Supplier 12 of auction 3 gets a company name, which every label must print.
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM) VALUES (3, 12, 'Kwekerij Jansen')"));
    // The layout has 2 columns by 4 rows, so one sheet holds 8 labels and ten labels need two
    // sheets.
    const QVariant id = conn.scalar(QStringLiteral("INSERT INTO LEVFUSTLABELS (FLABELNAME, PAPERSIZE, COLCOUNT, ROWCOUNT, "
                                                   "HORPITCH, VERTPITCH, SHOWFRAMES, OPM) VALUES ('A4 2 x 4', 1, 2, 4, 95, "
                                                   "70, 1, 'Fust retour naar kwekerij') RETURNING ID"));
    conn.commitRetaining();
    // The stored layout id, printer and bin are what the print path starts from, and the test
    // later checks that they are unchanged.
    reg->write(keys::LastLEVFUstLabelID, id.toString());
    reg->write(keys::AVBFustLabelPrinterName, queue);
    reg->write(keys::AVBFustLabelOutputBin, 8); // Tractor
    openNew(3);
    fillValid(3);

    const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // The dialog runner accepts at once instead of waiting for a user, saving a screenshot only
    // when KV_SCREENSHOT_DIR is set.
    core::setLabelDialogRunner([&](core::TLevFustLabelPrintDlgForm& dlg) {
        dlg.show();
        if (!shots.isEmpty())
            dlg.grab().save(shots + QStringLiteral("/fustlabels-dialog.png"));
        return int(QDialog::Accepted);
    });
    test::SpoolWatch spoolWatch;
    spoolWatch.start(spool);
    QString printer, tray;
    // The preview runner records the printer and tray the preview received before it prints, so
    // the test checks what the print path chose rather than what the registry holds.
    core::setLabelPreviewRunner([&](ui::TJQPreviewForm& preview) {
        printer = preview.printer().printerName();
        tray = preview.tray();
        preview.resize(900, 700);
        preview.show();
        preview.prepare();
        if (!shots.isEmpty())
            preview.grab().save(shots + QStringLiteral("/fustlabels-preview.png"));
        preview.print();
        preview.close();
    });
    form->findChild<QPushButton*>(QStringLiteral("PrintFustLabelsButton"))->click();
    EXPECT_EQ(printer, queue);
    EXPECT_EQ(tray, QStringLiteral("Tractor"));
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

    // One job: the ten labels of the note's partij on two sheets.
    QMap<int, QString> jobs;
    // The job reaches the spool directory asynchronously, so the test polls up to 100 times at 100
    // ms, about ten seconds, before requiring exactly one job.
    for (int i = 0; i < 100 && jobs.isEmpty(); ++i) {
        jobs = spoolWatch.newJobs();
        if (jobs.isEmpty())
            QThread::msleep(100);
    }
    ASSERT_EQ(jobs.size(), 1);
    const QString pdf = jobs.first();
    const QString text = test::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // Each label prints the company name and the remark once, so ten labels give ten of each in
    // the extracted text.
    EXPECT_EQ(text.count(QStringLiteral("Kwekerij Jansen")), 10) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Fust retour naar kwekerij")), 10);
    // Printing leaves the stored printer and bin as they were.
    EXPECT_EQ(reg->read(keys::AVBFustLabelPrinterName), queue);
    EXPECT_EQ(reg->read(keys::AVBFustLabelOutputBin), 8);
}

} // namespace
