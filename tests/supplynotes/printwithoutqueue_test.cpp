// Printing on a machine without a print queue (CUPS answers nobody): every print path offers the print to a
// PDF file in the print dialog and writes it, read back with pdftotext.
#include "tests/supplynotes/avbriefform_fixture.h"
#include "tests/support/pdfcheck.h"

#include "core/settings/labelkeys.h"
#include "core/ui/aflevanalyseform.h"
#include "core/ui/labelprintdlg.h"
#include "core/ui/toptienchart.h"
#include "platform/print/printsession.h"
#include "platform/ui/reportpreview.h"
#include "supplynotes/auctionprinter.h"
#include "supplynotes/ui/dirlevprintdlg.h"
#include "toolkit/print/printset.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

// A loopback port that nothing listens on.
int closedPort()
{
    // Asks the kernel for a free loopback port by binding to port 0, reads back the number it
    // picked with getsockname, then closes the socket so nothing listens there. If socket, bind or
    // getsockname fails, the result stays 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port is read only when both bind and getsockname succeed. For example, if the kernel
    // picked 41234, sin_port holds it in network order and ntohs turns it back into 41234.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // Closing frees the port, so a connection to it is refused instead of reaching a print
    // scheduler.
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Points CUPS at a closed loopback port so the printer list is empty, then answers each print
// dialog with a PDF file path by polling from a timer.
class PrintWithoutQueueTest : public AVBriefFormTest
{
protected:
    void SetUp() override
    {
        // Each test reads its PDFs back with these tools, so the test is skipped where either one
        // is missing.
        for (const char* tool : {"pdftotext", "pdfinfo"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " missing";
        }
        // No scheduler to ask: the machine has no queue.
        qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(closedPort()));
        // Runs before the base fixture's SetUp, as CUPS_SERVER is set just above.
        print::registerPrintFontSubstitutes();
        AVBriefFormTest::SetUp();
        // If the base fixture skipped or failed fatally, the printer check below does not run.
        if (HasFatalFailure() || IsSkipped())
            return;
        // With the scheduler unreachable, no queue may be listed; otherwise the tests would print
        // to a real queue instead of the no-queue path.
        ASSERT_TRUE(printer.printers().isEmpty());
    }

    void TearDown() override
    {
        // The answering timers go first, so none fires into a dialog while the fixture is being
        // torn down. Both label runners are reset to empty.
        stopAnswering();
        core::setLabelDialogRunner({});
        core::setLabelPreviewRunner({});
        AVBriefFormTest::TearDown();
    }

    // Answers the next print dialogs with their print to a file: the PDF pdf; count is how many were asked.
    void answerPrintDialogs(const QString& pdf)
    {
        // A modal print dialog blocks the test in its own event loop, so a timer owned by qApp
        // polls every 20 ms from inside that loop. It keeps running until stopAnswering, so it
        // answers every dialog opened in between.
        auto* timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [this, pdf] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Once a dialog is accepted or rejected it is no longer visible, so each dialog is
            // counted once.
            ++asked;
            auto* queues = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            if (queues)
                offered = queues->currentText();
            // A dialog without a file name field is rejected, so the test does not wait forever on
            // it.
            if (!file) {
                dialog->reject();
                return;
            }
            file->setText(pdf);
            dialog->accept();
        });
        timer->start();
        // Kept here so stopAnswering can delete it; the lambda captures this, so the timer must
        // not outlive the fixture.
        answerTimers << timer;
    }

    void stopAnswering()
    {
        // The timers belong to qApp, which would keep them running after the test without this
        // explicit delete.
        for (QTimer* t : std::as_const(answerTimers))
            delete t;
        answerTimers.clear();
    }

    // A stored note of the auction with one partij, in its window printing through the program's set-up.
    void openNote(int veiling)
    {
        // The UPDATE maps the auction to VEILVESTNR: veiling 3 gives 2, veiling 4 gives 6, any
        // other gives 1. Supplier 1234 and note number 00567 are what the PDF text is later
        // checked for.
        const qint64 id = addNote(veiling, QStringLiteral("00567"), 1, kFust, 4);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 1234, VEILVESTNR = :V, VEILGROEPNR = '7', "
                                    "QCODE = 'A1', NWAGENS = 1, KARNRS = '12345', SELLDATE = '2026-03-07' WHERE ID = :ID"),
                     {{QStringLiteral("V"), veiling == 3 ? 2 : veiling == 4 ? 6 : 1}, {QStringLiteral("ID"), id}});
        conn.commitRetaining();
        supplynotes::NoteEditorEnvironment env = environment();
        env.printer = &printer;
        // Printing goes through SetupAVBPrinter on a TPrintSet over the shared printer, so the
        // test covers the program's own printer set-up.
        env.setupAVBPrinter = [this](int veilingnr, bool& showDialog) {
            toolkit::TPrintSet ps(printer);
            supplynotes::SetupAVBPrinter(delivery, printer, ps, dialogs, veilingnr, showDialog);
        };
        mod->setCurrentVeilingNr(veiling);
        supplynotes::AVBriefFormFactory factory(std::move(env));
        std::unique_ptr<core::NoteWindow> made =
            factory.create(veiling == 1 ? core::NoteWindowKind::VBA : veiling == 3 ? core::NoteWindowKind::BVF
                                                                                   : core::NoteWindowKind::VON);
        // Ownership moves into form; the assertion below catches a window of another type.
        form.reset(dynamic_cast<supplynotes::TAVBriefForm*>(made.release()));
        ASSERT_TRUE(form);
        mod->setNoteWindow(form.get());
        form->ReadOptions();
        mod->tbListAVbrieven().refresh();
        // The list's current record is moved to the new note before the edit session begins.
        ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->BeginEditSession(true);
        form->show();
        // Messages from opening the window are dropped, so later checks see only those raised
        // while printing.
        dialogs.clear();
    }

    // In an open report preview: "Printer" (the dialog chooses the file), then "Print", then the preview closes.
    static void printFromPreview(ui::TJQPreviewForm& preview)
    {
        // The print dialog opened here is answered with the file, so the file is chosen before
        // Print runs.
        preview.findChild<QToolButton*>(QStringLiteral("PrintSetup"))->click();
        preview.findChild<QToolButton*>(QStringLiteral("Print"))->click();
        preview.close();
    }

    // With "-" as its output file, pdftotext writes the text to standard output.
    QString pdfText(const QString& pdf) { return kv::test::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}); }

    QTemporaryDir out;
    toolkit::CupsPrintSystem cups;
    toolkit::PrinterObject printer{cups};
    // The answer lambda sets these: asked counts the dialogs answered, and offered holds the
    // printer list's text from the last one.
    int asked = 0;
    QString offered;
    QList<QTimer*> answerTimers;
};

TEST_F(PrintWithoutQueueTest, theNoteOfEveryAuctionPrintsToAPdfFile)
{
    const struct
    {
        int veiling;
        const char* name;
        const char* a4Key; // the setting that prints on blank A4, else on the preprinted fanfold form
        bool a4;
    } auctions[] = {{1, "FH Aalsmeer", "PrintA4VBA", false}, {3, "FloraHolland", "PrintA4FH", false},
                    {4, "Plantion", "PrintA4VON", true}};
    for (const auto& a : auctions) {
        SCOPED_TRACE(a.name);
        delivery.setValue(QLatin1String(a.a4Key), a.a4);
        openNote(a.veiling);
        if (HasFatalFailure())
            return;
        // For example, veiling 4 writes aanvoerbrief-4.pdf in the temporary directory.
        const QString pdf = out.filePath(QStringLiteral("aanvoerbrief-%1.pdf").arg(a.veiling));
        asked = 0;
        // Answering starts before the click, because PrintBtnClick blocks in the modal print
        // dialog.
        answerPrintDialogs(pdf);
        form->PrintBtnClick();
        stopAnswering();
        // Exactly one print dialog per note, and no message dialogs at all.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(dialogs.allTexts(), QStringList{});
        ASSERT_TRUE(QFileInfo::exists(pdf));
        // The paper of the form, not of some queue.
        const QSizeF paper = kv::test::pdfPageSize(pdf);
        // In points, A4 is 595.3 by 841.9 and the fanfold form is 612 by 864, which is 8.5 by 12
        // inches at 72 points per inch.
        EXPECT_NEAR(paper.width(), a.a4 ? 595.3 : 612, 0.5);
        EXPECT_NEAR(paper.height(), a.a4 ? 841.9 : 864, 0.5);
        // The note's number and the supplier's (Plantion's form spaces the digits out).
        const QString text = pdfText(pdf).remove(u' ');
        EXPECT_TRUE(text.contains(QStringLiteral("00567"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("1234"))) << text.toStdString();
        // The first STATUS character turns to "1" once the note has printed.
        EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString().left(1), QStringLiteral("1"));
        // The shared printer object prints to its printer again.
        EXPECT_FALSE(printer.printsToFile());
        // The window is closed and dropped, so the next auction opens a fresh one.
        form->CancelBtnClick();
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

TEST_F(PrintWithoutQueueTest, containerLabelsPrintFromThePreviewToAPdfFile)
{
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM) VALUES (3, 12, 'Kwekerij Jansen')"));
    // A label layout of 2 columns by 4 rows; the registry entry below makes it the last one used.
    const QVariant label = conn.scalar(QStringLiteral("INSERT INTO LEVFUSTLABELS (FLABELNAME, PAPERSIZE, COLCOUNT, ROWCOUNT, "
                                                      "HORPITCH, VERTPITCH) VALUES ('A4 2 x 4', 1, 2, 4, 95, 70) RETURNING ID"));
    conn.commitRetaining();
    reg->write(keys::LastLEVFUstLabelID, label.toString());
    openNew(3);
    fillValid(3);
    const QString pdf = out.filePath(QStringLiteral("labels.pdf"));
    answerPrintDialogs(pdf);
    int previews = 0;
    // The label dialog is shown and reported as accepted without running it modally, so the click
    // below is not blocked.
    core::setLabelDialogRunner([](core::TLevFustLabelPrintDlgForm& dialog) {
        dialog.show();
        return int(QDialog::Accepted);
    });
    // The preview is prepared and then printed through its own buttons, like a user would.
    core::setLabelPreviewRunner([&](ui::TJQPreviewForm& preview) {
        ++previews;
        preview.prepare();
        printFromPreview(preview);
    });
    form->findChild<QPushButton*>(QStringLiteral("PrintFustLabelsButton"))->click();
    stopAnswering();
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{});
    ASSERT_TRUE(QFileInfo::exists(pdf));
    // The name must occur exactly ten times in the labels' text.
    EXPECT_EQ(pdfText(pdf).count(QStringLiteral("Kwekerij Jansen")), 10) << pdfText(pdf).toStdString();
    form->CancelBtnClick();
    endEdit();
}

TEST_F(PrintWithoutQueueTest, directDeliveryInvoicePrintsFromThePreviewToAPdfFile)
{
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, DESCRIPTION, BEDRNAAM) "
                                "VALUES (0, 12, 'Eigen', 'Kwekerij De Tulp')"));
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE) VALUES "
                                "(8712345678906, 'Bloemenhandel', 'B', 1)"));
    conn.commitRetaining();
    // The lookup is refreshed if it is already open and opened otherwise, so the new buyer can be
    // found.
    mod->tbEANkopersLU().isActive() ? mod->tbEANkopersLU().refresh() : mod->tbEANkopersLU().open();
    openDirectWindow();
    setNote("ABVOLGNR", QStringLiteral("000101"));
    fillValid(0);
    // The partij is posted before the buyer's EAN is set on the note.
    mod->tbEditAVpartijen().post();
    setNote("EANBUYER", Q_INT64_C(8712345678906));

    QPointer<ui::TJQPreviewForm> preview;
    // The print dialog leaves the invoice preview open, so the handler finds it among the visible
    // top-level windows, keeps it in a QPointer and closes the dialog.
    whenModalShows<supplynotes::TDirLevPrintDlgForm>([&](supplynotes::TDirLevPrintDlgForm* dialog) {
        dialog->findChild<QAbstractButton*>(QStringLiteral("PrintFactuurBtn"))->click();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ui::TJQPreviewForm*>(w); p && p->isVisible())
                preview = p;
        dialog->reject();
    });
    click("PrintBtn");
    // The QPointer turns null if the preview was deleted; the message texts show why it did not
    // appear.
    ASSERT_TRUE(preview) << dialogs.allTexts().join(u'|').toStdString();
    const QString pdf = out.filePath(QStringLiteral("factuur.pdf"));
    // Answering starts only now, because the print dialog opens from the preview.
    answerPrintDialogs(pdf);
    printFromPreview(*preview);
    stopAnswering();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{});
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Bloemenhandel"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("000101"))) << text.toStdString();
    form->CancelBtnClick();
    endEdit();
}

TEST_F(PrintWithoutQueueTest, theAnalysisPrintsItsChartPagesStraightToPdfFiles)
{
    // 22 buyers of one note: three pages of the top ten.
    const qint64 note = addNote(3, QStringLiteral("103"), 1);
    // Buyers Koper01 to Koper22 each pay 100 - k, so Koper01 pays most at 99. Twenty-two buyers
    // fill pages of 10, 10 and 2.
    for (int k = 1; k <= 22; ++k)
        conn.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, KOPERNAAM, AANTAL, AANTALEENHEID, TOTAANTAL, "
                                    "TOTPRIJS) SELECT ID, :K, :N, 1, 1, 10, :P FROM AVPARTIJEN WHERE IDAVB = :B"),
                     {{QStringLiteral("K"), 100 + k}, {QStringLiteral("N"), QStringLiteral("Koper%1").arg(k, 2, 10, QLatin1Char('0'))},
                      {QStringLiteral("P"), double(100 - k)}, {QStringLiteral("B"), note}});
    conn.commitRetaining();
    lists->refresh();
    ASSERT_TRUE(lists->locate({QStringLiteral("ID")}, {listId}));
    core::TAflevAnalyseForm analysis(conn, *mod, *reg, dialogs);
    analysis.show();
    analysis.pages()->setCurrentIndex(core::TAflevAnalyseForm::TopTienPage);
    ASSERT_EQ(analysis.topTienChart()->pageCount(), 3);

    // "Printer instellingen": the file; then every page printed without preview.
    const QString pdf = out.filePath(QStringLiteral("toptien.pdf"));
    answerPrintDialogs(pdf);
    analysis.findChild<QAction*>(QStringLiteral("PrinterSetupAction"))->trigger();
    stopAnswering();
    EXPECT_EQ(asked, 1);
    // The expected questions are answered in this order: Yes to printing all three pages directly,
    // then YesToAll to the next-page question.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("Alle 3 Pagina's direct printen"));
    dialogs.expect(ui::Button::Yes | ui::Button::No | ui::Button::Cancel | ui::Button::YesToAll, ui::Button::YesToAll,
                   QStringLiteral("Volgende pagina (2 van 3) printen?"));
    analysis.findChild<QAction*>(QStringLiteral("StdPrintAction"))->trigger();
    dialogs.verifyDone();
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{});
    // The first page goes to the file chosen in the dialog, and pages 2 and 3 go to files with -2
    // and -3 added to its name.
    const QStringList files{pdf, out.filePath(QStringLiteral("toptien-2.pdf")), out.filePath(QStringLiteral("toptien-3.pdf"))};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(QFileInfo::exists(files.at(page - 1)));
        EXPECT_TRUE(pdfText(files.at(page - 1)).contains(QStringLiteral("Pagina %1").arg(page)));
    }
}

} // namespace
