// Plantion notes printed by the note window to the private CUPS scheduler: one job per sheet, read back.
#include "tests/supplynotes/avbriefform_fixture.h"
#include "tests/support/pdfcheck.h"

#include "platform/print/printsession.h"
#include "supplynotes/auctionprinter.h"
#include "toolkit/print/printset.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kv;
using kv::test::AVBriefFormTest;
using kv::ui::Button;

namespace {


class VONPrintTest : public AVBriefFormTest
{
protected:
    void SetUp() override
    {
        server = qEnvironmentVariable("KV_TEST_CUPS_SERVER");
        spool = qEnvironmentVariable("KV_TEST_CUPS_SPOOL");
        queue = qEnvironmentVariable("KV_TEST_CUPS_PRINTER");
        if (server.isEmpty() || spool.isEmpty() || queue.isEmpty())
            GTEST_SKIP() << "no test print scheduler (scripts/test-servers.sh)";
        for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm", "zbarimg"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " missing";
        }
        // The variable is set before the fixture's own set-up, so that the CUPS client library
        // sends every job of this process to the test scheduler and not to the machine's default
        // one.
        qputenv("CUPS_SERVER", server.toUtf8());
        print::registerPrintFontSubstitutes();
        AVBriefFormTest::SetUp();
        // The fixture's set-up may itself skip or fail; the delivery options and the spool watch
        // are then left untouched.
        if (HasFatalFailure() || IsSkipped())
            return;
        // These are the options that ReadOptions takes into the window: the test queue, bin 1, no
        // print dialog, a confirmation before printing the rest, and no copies.
        delivery.setValue(QStringLiteral("VONprinter"), queue);
        delivery.setValue(QStringLiteral("VONbin"), 1);
        delivery.setValue(QStringLiteral("VONPrintDlg"), false);
        delivery.setValue(QStringLiteral("ConfimPrintVolgwgns"), true);
        delivery.setValue(QStringLiteral("VONkarnrscontrole"), false);
        delivery.setValue(QStringLiteral("PrintBBCopyVON"), false);
        delivery.setValue(QStringLiteral("PrintCopyVON"), false);
        // Watching starts only after the options are set, so the jobs counted are just those the
        // test itself prints.
        spoolWatch.start(spool);
    }

    // A stored Plantion note of supplier 123, number 456, in a window printing to the test queue.
    void openStored(int partijen)
    {
        const qint64 id = addNote(4, QStringLiteral("456"), partijen, kFust, 4);
        // Supplier 123 and number 456 give the barcode text the tests expect: five digits of
        // supplier (00123) followed by six of note (000456).
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 123, QCODE = 'A1' WHERE ID = :ID"),
                     {{QStringLiteral("ID"), id}});
        // The update is committed so the window's datasets, opened after it, read the new
        // supplier.
        conn.commitRetaining();
        supplynotes::NoteEditorEnvironment env = environment();
        env.printer = &printer;
        // Each call builds a fresh print set on the fixture's printer, so the window's printer
        // setup goes through the same object the spool watch sees jobs from.
        env.setupAVBPrinter = [this](int veilingnr, bool& showDialog) {
            toolkit::TPrintSet ps(printer);
            supplynotes::SetupAVBPrinter(delivery, printer, ps, dialogs, veilingnr, showDialog);
        };
        // The auction number is set before the window is made and its options are read; then the
        // list is refreshed so it holds the new note. If the note is not found, the ASSERT leaves
        // this method and the test goes no further.
        mod->setCurrentVeilingNr(4);
        auto* f = new supplynotes::TVONabform(std::move(env));
        form.reset(f);
        mod->setNoteWindow(f);
        f->ReadOptions();
        mod->tbListAVbrieven().refresh();
        ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->BeginEditSession(true);
        f->show();
        // Dialogs raised while opening are dropped, so each test's expectations cover only the
        // printing.
        dialogs.clear();
    }

    QStringList newJobs() { return spoolWatch.newJobs().values(); }

    static QPointF wordAt(const QString& pdf, const QString& word)
    {
        const auto w = kv::test::findWord(kv::test::pdfWords(pdf), word);
        // A word that is not on the page comes back as (-1, -1), so an x below 0 means it is
        // absent.
        return w ? QPointF(w->x0, w->y0) : QPointF(-1, -1);
    }

    QString server, spool, queue;
    kv::test::SpoolWatch spoolWatch;
    QTemporaryDir dir;
    toolkit::CupsPrintSystem cups;
    toolkit::PrinterObject printer{cups};
};

TEST_F(VONPrintTest, BlankA4GivesAJobPerSheetWithItsBarcode)
{
    delivery.setValue(QStringLiteral("PrintA4VON"), true);
    // Seven partij lines fill one sheet with lines A to F and put G on a second sheet, hence two
    // jobs.
    openStored(7);
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok,
                   QStringLiteral("Print resterende 1 aanvoerbrieven (volgbrieven/volgwagens)?"));
    form->PrintBtnClick();
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    const QStringList jobs = newJobs();
    ASSERT_EQ(jobs.size(), 2);
    for (int sheet = 0; sheet < 2; ++sheet) {
        SCOPED_TRACE(sheet);
        const QString& pdf = jobs.at(sheet);
        const QSizeF size = kv::test::pdfPageSize(pdf);
        // 595.3 by 841.9 points is A4.
        EXPECT_NEAR(size.width(), 595.3, 0.5);
        EXPECT_NEAR(size.height(), 841.9, 0.5);
        const QPointF title = wordAt(pdf, QStringLiteral("AANVOERDOCUMENT"));
        EXPECT_NEAR(title.x(), 78, 0.5);
        EXPECT_NEAR(title.y(), 5, 0.5);
        // The page's first partij line.
        EXPECT_NEAR(wordAt(pdf, sheet == 0 ? QStringLiteral("A") : QStringLiteral("G")).y(), 107.4, 1.5);
        const QString png = dir.filePath(QStringLiteral("bc%1").arg(sheet));
        // At 254 dpi a pixel is 0.1 mm, so the crop starting at (50, 80) and 700 by 200 pixels
        // wide is the area from 5 mm by 8 mm, 70 mm wide and 20 mm high, where the barcode is.
        kv::test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), QStringLiteral("-x"), QStringLiteral("50"),
                                         QStringLiteral("-y"), QStringLiteral("80"), QStringLiteral("-W"),
                                         QStringLiteral("700"), QStringLiteral("-H"), QStringLiteral("200"), pdf, png});
        EXPECT_EQ(kv::test::runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--nodbus"), png + QStringLiteral(".png")})
                      .trimmed(),
                  QStringLiteral("CODE-39:00123000456"));
        // The window's Plantion logo fills its box, (176, 6)-(198, 24) of the sheet: the red plate just
        // inside its top and bottom edges (254 dpi: 10 pixels a mm).
        const QString logo = dir.filePath(QStringLiteral("logo%1").arg(sheet));
        kv::test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), QStringLiteral("-x"), QStringLiteral("1760"),
                                         QStringLiteral("-y"), QStringLiteral("60"), QStringLiteral("-W"),
                                         QStringLiteral("220"), QStringLiteral("-H"), QStringLiteral("180"), pdf, logo});
        const QImage img(logo + QStringLiteral(".png"));
        ASSERT_FALSE(img.isNull());
        // Both points lie in the crop's middle column, 0.6 mm inside its top and bottom edges.
        for (const QPoint at : {QPoint(110, 6), QPoint(110, 174)}) {
            const QRgb c = img.pixel(at);
            EXPECT_TRUE(qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90) << at.y() << " " << qRed(c) << "," << qGreen(c);
        }
    }
    // The note counts one print for each sheet sent.
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("AVBSPRINTED")).toInt(), 2);
    // Cancelling and ending the edit closes the session that openStored began.
    form->CancelBtnClick();
    endEdit();
}

TEST_F(VONPrintTest, ContinuousPaperGivesOneSheetAfterTheWarning)
{
    delivery.setValue(QStringLiteral("PrintA4VON"), false);
    delivery.setValue(QStringLiteral("PrintBBCopyVON"), true);
    delivery.setValue(QStringLiteral("PrintCopyVON"), true);
    openStored(8);
    // On continuous paper a sheet holds six partij lines, so with eight lines the window warns
    // before printing a single sheet.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("slechts 6 van de 8 partijen"));
    form->PrintBtnClick();
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    const QStringList jobs = newJobs();
    ASSERT_EQ(jobs.size(), 1);
    const QSizeF size = kv::test::pdfPageSize(jobs.first());
    // 612 by 864 points is 8.5 by 12 inches.
    EXPECT_NEAR(size.width(), 612, 0.5);
    EXPECT_NEAR(size.height(), 864, 0.5);
    // The continuous sheet carries no AANVOERDOCUMENT title.
    EXPECT_LT(wordAt(jobs.first(), QStringLiteral("AANVOERDOCUMENT")).x(), 0);
    form->CancelBtnClick();
    endEdit();
}

} // namespace
