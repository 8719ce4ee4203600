// FH Aalsmeer notes printed from the window to the private CUPS scheduler: one job per sheet, each read
// back with pdfinfo, pdftotext -bbox and zbarimg.
#include "tests/supplynotes/avbriefform_fixture.h"
#include "tests/support/pdfcheck.h"

#include "platform/print/printsession.h"
#include "supplynotes/aabnoterules.h"
#include "supplynotes/auctionprinter.h"
#include "toolkit/print/printset.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kv;
using kv::test::AVBriefFormTest;
using kv::ui::Button;

namespace {

constexpr double kMmPerPt = 25.4 / 72.0;
// The queue's printable corner: 12 pt in.
constexpr double kOffset = 12 * kMmPerPt;

class AabPrintTest : public AVBriefFormTest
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
        qputenv("CUPS_SERVER", server.toUtf8());
        print::registerPrintFontSubstitutes();
        AVBriefFormTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        delivery.setValue(QStringLiteral("VBAprinter"), queue);
        delivery.setValue(QStringLiteral("VBAPrintDlg"), false);
        delivery.setValue(QStringLiteral("ConfimPrintVolgwgns"), true);
        delivery.setValue(QStringLiteral("PrintBBCopyVBA"), false);
        delivery.setValue(QStringLiteral("PrintCopyVBA"), false);
        delivery.setValue(QStringLiteral("PrintAanvnrVBA"), true);
        spoolWatch.start(spool);
    }

    // A stored FH Aalsmeer note of supplier 1234 and number 00567 in the window, ready to print.
    void open(int partijen, int abtype, int productType, const QString& followNumbers = {})
    {
        const qint64 id = addNote(1, QStringLiteral("00567"), partijen, kFust, 4);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 1234, VEILVESTNR = 1, VEILGROEPNR = '12', "
                                    "QCODE = 'A1', ABTYPE = :T, PRODUCTTYPE = :P, NWAGENS = 1, ABVOLGNRS_VOLGWAGENS = :F, "
                                    "SELLDATE = '2026-03-07' WHERE ID = :ID"),
                     {{QStringLiteral("T"), abtype}, {QStringLiteral("P"), productType},
                      {QStringLiteral("F"), followNumbers.isEmpty() ? QVariant() : QVariant(followNumbers)},
                      {QStringLiteral("ID"), id}});
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET FUSTCODE = 575 WHERE IDAVB = :ID"), {{QStringLiteral("ID"), id}});
        conn.commitRetaining();
        supplynotes::NoteEditorEnvironment env = environment();
        env.printer = &printer;
        env.setupAVBPrinter = [this](int veilingnr, bool& showDialog) {
            toolkit::TPrintSet ps(printer);
            supplynotes::SetupAVBPrinter(delivery, printer, ps, dialogs, veilingnr, showDialog);
        };
        mod->setCurrentVeilingNr(1);
        auto* f = new supplynotes::TVBAabform(std::move(env));
        form.reset(f);
        mod->setNoteWindow(f);
        f->ReadOptions();
        mod->tbListAVbrieven().refresh();
        ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->BeginEditSession(true);
        f->show();
        dialogs.clear();
    }

    QStringList newJobs() { return spoolWatch.newJobs().values(); }

    // The top left (mm) of every word with this text.
    static QList<QPointF> wordsAt(const QString& pdf, const QString& word)
    {
        QList<QPointF> out;
        for (const kv::test::PdfWord& w : kv::test::pdfWords(pdf)) {
            if (w.text == word)
                out << QPointF(w.x0, w.y0);
        }
        return out;
    }

    static bool hasWordAt(const QString& pdf, const QString& word, double x, double y)
    {
        return kv::test::wordAt(kv::test::pdfWords(pdf), word, x, y).has_value();
    }

    // What zbarimg reads in a band of the paper from Y top (mm), 28 mm high, at the barcodes' X.
    QStringList barcodes(const QString& pdf, int top = 55)
    {
        const QString base = dir.filePath(QStringLiteral("sheet%1").arg(++m_rasters));
        kv::test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), QStringLiteral("-x"), QStringLiteral("1450"),
                                         QStringLiteral("-y"), QString::number(top * 10), QStringLiteral("-W"),
                                         QStringLiteral("640"), QStringLiteral("-H"), QStringLiteral("280"), pdf, base});
        return kv::test::runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--nodbus"), base + QStringLiteral(".png")})
            .split(u'\n', Qt::SkipEmptyParts);
    }

    bool printed() { return mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString().left(1) == QStringLiteral("1"); }

    QString server, spool, queue;
    kv::test::SpoolWatch spoolWatch;
    QTemporaryDir dir;
    toolkit::CupsPrintSystem cups;
    toolkit::PrinterObject printer{cups};
    int m_rasters = 0;
};

TEST_F(AabPrintTest, SixPartijenOnA4GiveTwoSheetsWithTheirOwnNumbersAndBarcodes)
{
    delivery.setValue(QStringLiteral("PrintA4VBA"), true);
    open(6, supplynotes::AabKlok, 0, QStringLiteral("00568"));
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok,
                   QStringLiteral("Print resterende 1 aanvoerbrieven (volgbrieven/volgwagens)?"));
    form->PrintBtnClick();
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(printed());

    const QStringList jobs = newJobs();
    ASSERT_EQ(jobs.size(), 2);
    const char* const numbers[] = {"00567", "00568"};
    for (int sheet = 0; sheet < 2; ++sheet) {
        SCOPED_TRACE(sheet);
        const QString pdf = jobs.at(sheet);
        const QSizeF size = kv::test::pdfPageSize(pdf);
        EXPECT_NEAR(size.width(), 595.3, 0.5);
        EXPECT_NEAR(size.height(), 841.9, 0.5);
        // Offsets 0: X on the paper, Y - 7.8; the large number from the sheet's own number.
        EXPECT_TRUE(hasWordAt(pdf, QLatin1String(numbers[sheet]), 90, 70 - 7.8));
        EXPECT_TRUE(hasWordAt(pdf, QStringLiteral("001234"), 8, 70 - 7.8));
        EXPECT_TRUE(hasWordAt(pdf, QStringLiteral("AANVOERBRIEF"), 87, kOffset));
        // The footer carries the note's own number on both pages.
        EXPECT_TRUE(hasWordAt(pdf, QStringLiteral("00567"), 86, 260 - 7.8));
        const QString ean = QStringLiteral("EAN-13:2001234%1").arg(QLatin1String(numbers[sheet]));
        // Both barcodes (Top 70 and 101), zbar checking the check digit.
        for (int top : {58, 89}) {
            const QStringList codes = barcodes(pdf, top);
            ASSERT_EQ(codes.size(), 1) << top;
            EXPECT_TRUE(codes[0].startsWith(ean) && codes[0].size() == ean.size() + 1) << codes[0].toStdString();
        }
    }
    // Rows a-d then a-b: the containers (4 each) at X 17 + 3 x 3.
    for (int sheet = 0; sheet < 2; ++sheet) {
        int rows = 0;
        for (const QPointF& p : wordsAt(jobs.at(sheet), QStringLiteral("4")))
            rows += std::abs(p.x() - 26) <= 0.5;
        EXPECT_EQ(rows, sheet == 0 ? 4 : 2) << sheet;
    }
    form->CancelBtnClick();
    endEdit();
}

TEST_F(AabPrintTest, AVersVVNoteOnThePreprintedFormPrintsItsLVNote)
{
    delivery.setValue(QStringLiteral("PrintA4VBA"), false);
    open(1, supplynotes::AabVersVV, 3, QStringLiteral("00568"));
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok,
                   QStringLiteral("Print bijbehorende aanvoerbrieven voor 1 LV wagens?"));
    form->PrintBtnClick();
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    const QStringList jobs = newJobs();
    ASSERT_EQ(jobs.size(), 2);
    for (const QString& pdf : jobs) {
        const QSizeF size = kv::test::pdfPageSize(pdf);
        EXPECT_NEAR(size.width(), 612, 0.5);
        EXPECT_NEAR(size.height(), 864, 0.5);
        EXPECT_TRUE(barcodes(pdf, 55).isEmpty());
        EXPECT_TRUE(barcodes(pdf, 85).isEmpty());
    }
    // Offsets 2 and 1: X - 8, Y - 9 from the printable corner. The VV sheet, then its LV sheet with the
    // VV note's number and the follow number in the footer.
    EXPECT_TRUE(hasWordAt(jobs.at(0), QStringLiteral("PL,VV"), kOffset, kOffset + 273 - 9));
    EXPECT_TRUE(hasWordAt(jobs.at(0), QStringLiteral("00567"), kOffset + 86 - 8, kOffset + 260 - 9));
    EXPECT_TRUE(hasWordAt(jobs.at(1), QStringLiteral("VV:00567"), kOffset + 25 - 8, kOffset + 59 - 9));
    EXPECT_TRUE(hasWordAt(jobs.at(1), QStringLiteral("00568"), kOffset + 86 - 8, kOffset + 260 - 9));
    form->CancelBtnClick();
    endEdit();
}

TEST_F(AabPrintTest, AFollowNumberWithALetterStopsItsSheetBeforeDrawing)
{
    // Without the fill check the numbers are first seen when the sheet is printed.
    delivery.setValue(QStringLiteral("VBAinvulcheck"), false);
    delivery.setValue(QStringLiteral("PrintA4VBA"), true);
    open(6, supplynotes::AabKlok, 0, QStringLiteral("0056a"));
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Print resterende 1"));
    form->PrintBtnClick();
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1);
    // The number as the sheet would carry it: upper-cased.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Aanvoerbriefnr. \"0056A\" van brief/kar 2 is ongeldig: het moet "
                                                    "geheel numeriek zijn.")))
        << errors[0].toStdString();
    // The first sheet went out; nothing of the second, and the note is not marked printed.
    EXPECT_EQ(newJobs().size(), 1);
    EXPECT_FALSE(printed());
    EXPECT_FALSE(form->isPrinting());
    form->CancelBtnClick();
    endEdit();
}

} // namespace
