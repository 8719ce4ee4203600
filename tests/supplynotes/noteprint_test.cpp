// The note's print run: which sheets a note gives, and the sheets as jobs on a private CUPS scheduler.
#include "tests/supplynotes/avbriefform_fixture.h"
#include "tests/support/pdfcheck.h"

#include "platform/print/printsession.h"
#include "supplynotes/auctionprinter.h"
#include "toolkit/print/printset.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kv;
using kv::test::AVBriefFormTest;
using kv::ui::Button;

namespace {


// One recorded call of PrintAVB: cart and note index, copy kind, copy flag, and the fust total as
// it stood before the sheet. Defaulted equality lets EXPECT_EQ compare whole runs.
struct Sheet
{
    int cart, note;
    quint8 kind;
    bool copy;
    int fustTotalBefore;
    bool operator==(const Sheet&) const = default;
};

// Prints only cart, note and the running total, so a failure message does not show the copy kind
// or the copy flag.
std::ostream& operator<<(std::ostream& os, const Sheet& s)
{
    return os << '(' << s.cart << ',' << s.note << " total " << s.fustTotalBefore << ')';
}

// A FloraHolland note window whose paper layout records its sheets and, when drawing, prints each sheet's
// number at the origin.
class TestLayoutForm : public supplynotes::TBVFabform
{
public:
    using TBVFabform::TBVFabform;

    // Record only notes each sheet. Draw also makes one document per sheet, with "KAR<n>" at the
    // origin and the cart's note number 20 mm below it. Real hands the sheet to the FloraHolland
    // layout itself.
    enum class Mode { Record, Draw, Real };
    Mode mode = Mode::Record;
    int throwAtNote = 0;      // the layout fails half-way through this sheet
    // Applied in SetupPrinter after the base class has chosen its paper, so the test's choice
    // wins.
    quint16 paper = toolkit::kPaperFanfold;
    QList<Sheet> sheets;

    void PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy) override
    {
        if (mode == Mode::Real) {
            TBVFabform::PrintAVB(cartIndex, noteIndex, copyKind, isCopy);
            return;
        }
        // The editor's own part first, as in the auctions' layouts.
        TAVBriefForm::PrintAVB(cartIndex, noteIndex, copyKind, isCopy);
        // The total is recorded before 10 is added. A run that carries the total between sheets
        // then reads 0, 10, 20, while one that resets it per cart reads 0, 0, 0.
        sheets.append({cartIndex, noteIndex, copyKind, isCopy, PrintedFustTotal});
        PrintedFustTotal += 10;
        if (mode == Mode::Draw) {
            // Each sheet begins its own document, which the scheduler tests expect to see as one
            // job per sheet.
            BeginDoc(QStringLiteral("Aanvoerbrief %1").arg(noteIndex));
            PrintOriginX = 0;
            PrintOriginY = 0;
            TextOutMm(QStringLiteral("KAR%1").arg(cartIndex), 0, 0);
            // The throw comes after BeginDoc and before EndDoc, so the sheet is left half drawn;
            // the tests expect none of it to reach the scheduler.
            if (noteIndex == throwAtNote)
                throw std::runtime_error("EAN-13 van een nummer met letters");
            // Cart 1 prints the note's own number and later carts print their follow-cart numbers.
            // A missing number is expected to end the run with an error message.
            TextOutMm(RequireCartNoteNumber(cartIndex), 0, 20);
            EndDoc();
        }
    }

    void SetupPrinter() override
    {
        TBVFabform::SetupPrinter();
        printSet().setPaperSize(paper);
    }
};

class NotePrintTest : public AVBriefFormTest
{
protected:
    // A stored FloraHolland note with partijen of 4 containers, in a window with the test layout.
    TestLayoutForm& open(int partijen, int carts, const QString& followNumbers = {},
                         supplynotes::NoteEditorEnvironment env = {})
    {
        // Several carts of 4 containers each carry one partij.
        const int perCart = 4;
        // Each call gets a fresh note number (ab0001, ab0002, …). A single partij carries all
        // containers of all carts (4 × carts); with several partijen, each has 4.
        const qint64 id = addNote(3, QStringLiteral("ab%1").arg(++m_notes, 4, 10, QLatin1Char('0')), partijen, kFust,
                                  partijen == 1 ? perCart * carts : 4);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET NWAGENS = :C, FUSTENPERKAR = :K, AANVOERDERNR = 12, "
                                    "VEILVESTNR = 2, VEILGROEPNR = '7', ABVOLGNRS_VOLGWAGENS = :F WHERE ID = :ID"),
                     {{QStringLiteral("C"), carts}, {QStringLiteral("K"), perCart}, {QStringLiteral("F"), followNumbers},
                      {QStringLiteral("ID"), id}});
        conn.commitRetaining();
        // A caller's environment is used only when it already has a connection; otherwise the
        // fixture's default one is taken.
        if (!env.connection)
            env = environment();
        mod->setCurrentVeilingNr(3);
        auto* f = new TestLayoutForm(std::move(env));
        // The fixture owns the window through form, and mod is told that this window is the note
        // window before any options or edit session.
        form.reset(f);
        mod->setNoteWindow(f);
        f->ReadOptions();
        mod->tbListAVbrieven().refresh();
        // The list must be positioned on the new note before BeginEditSession so that the session
        // edits this note and no other.
        EXPECT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->BeginEditSession(true);
        f->show();
        // Dialogs raised while opening are dropped, so expectations and error checks see only the
        // print run.
        dialogs.clear();
        return *f;
    }

    // A note counts as printed when its STATUS text starts with '1'.
    bool printed() { return mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString().left(1) == QStringLiteral("1"); }

    int m_notes = 0;
};

TEST_F(NotePrintTest, sheetsOfARun)
{
    const struct {
        const char* name;
        int partijen, carts;
        bool single, confirm;
        Button answer; // NoButton: no question expected
        const char* question;
        QList<Sheet> sheets;
    } cases[] = {
        {"1 cart, 11 partijen at 5 a cart: pages, total carried", 11, 1, false, true, Button::Ok,
         "Print resterende 2 aanvoerbrieven (volgbrieven/volgwagens)?",
         {{1, 1, 0, false, 0}, {1, 2, 0, false, 10}, {1, 3, 0, false, 20}}},
        {"3 carts: follow-cart notes, total reset", 3, 3, false, true, Button::Ok,
         "Print resterende 2 aanvoerbrieven (volgbrieven/volgwagens)?",
         {{1, 1, 0, false, 0}, {2, 2, 0, false, 0}, {3, 3, 0, false, 0}}},
        {"3 carts, one note for all", 3, 3, true, true, Button::NoButton, "", {{1, 1, 0, false, 0}}},
        {"3 carts, Cancel", 3, 3, false, true, Button::Cancel, "", {{1, 1, 0, false, 0}}},
        {"3 carts, no question asked", 3, 3, false, false, Button::NoButton, "",
         {{1, 1, 0, false, 0}, {2, 2, 0, false, 0}, {3, 3, 0, false, 0}}},
        {"no partijen: one page", 0, 1, false, true, Button::NoButton, "", {{1, 1, 0, false, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delivery.setValue(QStringLiteral("ConfimPrintVolgwgns"), c.confirm);
        TestLayoutForm& f = open(c.partijen, c.carts);
        setNote("SINGLE_AVB", c.single ? 1 : 0);
        if (c.answer != Button::NoButton)
            dialogs.expect(Button::Ok | Button::Cancel, c.answer, QString::fromUtf8(c.question));
        f.PrintNoteSet();
        dialogs.verifyDone();
        EXPECT_EQ(f.sheets, c.sheets);
        // Only sheets handed over to the printer count: these were recorded, never printed.
        EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("AVBSPRINTED")).toInt(), 0);
        // Pages hold 5 partijen, rounded up with at least one: 11 gives (11+4)/5 = 3, 3 gives 1,
        // and 0 gives max(1, 0) = 1.
        EXPECT_EQ(f.GetPageCount(), std::max(1, (c.partijen + 4) / 5));
        f.CancelBtnClick();
        endEdit();
    }

    TestLayoutForm& f = open(1, 3);
    try {
        // The editor's own part is called directly with cart 2 for note 3. Past the first cart,
        // cart and note index must match, as they do in the three-cart cases above.
        f.TAVBriefForm::PrintAVB(2, 3, 0, false);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "(istw>1) and (istw<>ibrief) exception in PrintAVB");
    }
}

// Sheets as jobs on the private scheduler that scripts/test-servers.sh starts.
class NotePrintCupsTest : public NotePrintTest
{
protected:
    void SetUp() override
    {
        server = qEnvironmentVariable("KV_TEST_CUPS_SERVER");
        spool = qEnvironmentVariable("KV_TEST_CUPS_SPOOL");
        queue = qEnvironmentVariable("KV_TEST_CUPS_PRINTER");
        // Without a scheduler, or without the tools that read jobs and PDFs back, the test is
        // skipped rather than failed.
        if (server.isEmpty() || spool.isEmpty() || queue.isEmpty())
            GTEST_SKIP() << "no test print scheduler (scripts/test-servers.sh)";
        for (const char* tool : {"ipptool", "pdfinfo", "pdftotext"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " missing";
        }
        // CUPS_SERVER is set before the base SetUp, so everything that prints afterwards goes to
        // the test scheduler.
        qputenv("CUPS_SERVER", server.toUtf8());
        print::registerPrintFontSubstitutes();
        NotePrintTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        delivery.setValue(QStringLiteral("FHprinter"), queue);
        delivery.setValue(QStringLiteral("FHbin"), 1); // the second tray: "Tractor"
        // With the print dialog off and the follow-cart question on, the run asks exactly one
        // question, which each test expects.
        delivery.setValue(QStringLiteral("FHPrintDlg"), false);
        delivery.setValue(QStringLiteral("ConfimPrintVolgwgns"), true);
        // Jobs that exist before this point are not counted; newJobs() returns only those spooled
        // since then.
        spoolWatch.start(spool);
    }

    supplynotes::NoteEditorEnvironment printEnvironment()
    {
        supplynotes::NoteEditorEnvironment env = environment();
        env.printer = &printer;
        // A fresh TPrintSet is built for each setup over the fixture's printer, so the settings
        // from delivery are read again every time.
        env.setupAVBPrinter = [this](int veilingnr, bool& showDialog) {
            toolkit::TPrintSet ps(printer);
            supplynotes::SetupAVBPrinter(delivery, printer, ps, dialogs, veilingnr, showDialog);
        };
        return env;
    }

    QMap<int, QString> newJobs() { return spoolWatch.newJobs(); }

    // A job attribute as the scheduler holds it.
    QString jobAttribute(int job, const QString& name)
    {
        const QString file = dir.filePath(QStringLiteral("job.test"));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // A Get-Job-Attributes request for all attributes of the job; DISPLAY makes ipptool
            // print the one attribute asked for.
            f.write("{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
                    " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
                    " ATTR uri printer-uri $uri\n ATTR integer job-id $job-id\n"
                    " ATTR name requesting-user-name $user\n"
                    " ATTR keyword requested-attributes all\n STATUS successful-ok\n DISPLAY " + name.toUtf8() + "\n}\n");
            f.close();
        }
        const QString out = kv::test::runTool(QStringLiteral("ipptool"), {QStringLiteral("-t"), QStringLiteral("-d"),
                                                            QStringLiteral("job-id=%1").arg(job),
                                                            QStringLiteral("ipp://%1/printers/%2").arg(server, queue), file});
        // The output line reads "name (type) = value", and only the value is kept. When nothing
        // matches, the whole output is returned so that the failing check shows it.
        const QRegularExpression re(QRegularExpression::escape(name) + QStringLiteral(" \\([^)]*\\) = (.*)"));
        const auto m = re.match(out);
        return m.hasMatch() ? m.captured(1).trimmed() : out;
    }

    static QPointF wordAt(const QString& pdf, const QString& word)
    {
        const auto w = kv::test::findWord(kv::test::pdfWords(pdf), word);
        // A word that is not found gives (-1, -1), which fails every position check instead of
        // crashing.
        return w ? QPointF(w->x0, w->y0) : QPointF(-1, -1);
    }

    QString server, spool, queue;
    kv::test::SpoolWatch spoolWatch;
    QTemporaryDir dir;
    toolkit::CupsPrintSystem cups;
    toolkit::PrinterObject printer{cups};
};

TEST_F(NotePrintCupsTest, eachSheetOfAThreeCartRunIsItsOwnJob)
{
    const struct {
        quint16 paper;
        const char* media;
        QSizeF size;
    } papers[] = {{toolkit::kPaperFanfold, "FanFoldGerman", {612, 864}}, {toolkit::kPaperA4, "A4", {595.3, 841.9}}};
    int run = 0;
    for (const auto& p : papers) {
        SCOPED_TRACE(p.media);
        // Each run's note has follow-cart numbers of its own: those the first run's sheets took stay that note's.
        const QString base = QStringLiteral("AB%1").arg(7 + run++);
        TestLayoutForm& f = open(1, 3, base.toLower() + QStringLiteral("002\r\n") + base.toLower() + QStringLiteral("003"), printEnvironment());
        f.mode = TestLayoutForm::Mode::Draw;
        f.paper = p.paper;
        dialogs.expect(Button::Ok | Button::Cancel, Button::Ok,
                       QStringLiteral("Print resterende 2 aanvoerbrieven (volgbrieven/volgwagens)?"));
        f.PrintBtnClick();
        dialogs.verifyDone();
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_TRUE(printed());
        EXPECT_FALSE(f.isPrinting());

        const QMap<int, QString> jobs = newJobs();
        // One job per cart: the note's own sheet and two follow-cart sheets.
        ASSERT_EQ(jobs.size(), 3);
        const QString own = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString().toUpper();
        int cart = 0;
        for (auto it = jobs.begin(); it != jobs.end(); ++it) {
            ++cart;
            SCOPED_TRACE(cart);
            EXPECT_EQ(jobAttribute(it.key(), QStringLiteral("InputSlot")), QStringLiteral("Tractor"));
            EXPECT_EQ(jobAttribute(it.key(), QStringLiteral("media")), QLatin1String(p.media));
            // The job name is the title that BeginDoc gave the sheet, so job order matches cart
            // order.
            EXPECT_EQ(jobAttribute(it.key(), QStringLiteral("job-name")), QStringLiteral("Aanvoerbrief %1").arg(cart));
            const QSizeF size = kv::test::pdfPageSize(it.value());
            EXPECT_NEAR(size.width(), p.size.width(), 0.5);
            EXPECT_NEAR(size.height(), p.size.height(), 0.5);
            // The origin is the printable corner: 12 pt (4.23 mm) in.
            const QPointF at = wordAt(it.value(), QStringLiteral("KAR%1").arg(cart));
            // KAR is drawn at (0, 0) mm and the number at (0, 20) mm, so the number is expected
            // 4.23 + 20 = 24.23 mm down.
            EXPECT_NEAR(at.x(), 4.23, 0.5);
            EXPECT_NEAR(at.y(), 4.23, 0.5);
            // Follow-cart numbers print upper-cased, as the note's own.
            EXPECT_NEAR(wordAt(it.value(), cart == 1 ? own : QStringLiteral("%1%2").arg(base).arg(cart, 3, 10, QLatin1Char('0'))).y(),
                        24.23, 0.5);
        }
        f.CancelBtnClick();
        endEdit();
    }
}

TEST_F(NotePrintCupsTest, aFailingSheetSendsNothingAndTheNoteStaysUnprinted)
{
    // The layout fails half-way through the second sheet: the first was sent, nothing of the second.
    TestLayoutForm& f = open(1, 3, QStringLiteral("ab7002\r\nab7003"), printEnvironment());
    f.mode = TestLayoutForm::Mode::Draw;
    // The second sheet throws after BeginDoc, so only the first sheet reaches the scheduler.
    f.throwAtNote = 2;
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Print resterende 2"));
    f.PrintBtnClick();
    // The exception's text is shown as the one error message, and the run stops.
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{QStringLiteral("EAN-13 van een nummer met letters")});
    EXPECT_EQ(newJobs().size(), 1);
    EXPECT_FALSE(printed());
    EXPECT_FALSE(f.isPrinting());
    // One sheet was handed to the printer and counted, even though the note as a whole stays
    // unprinted.
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("AVBSPRINTED")).toInt(), 1);
    f.CancelBtnClick();
    endEdit();

    // The third cart has no number: its sheet is not sent and the run ends after the message.
    TestLayoutForm& g = open(1, 3, QStringLiteral("ab7002"), printEnvironment());
    // Only cart 2 has a follow-cart number. Carts 1 and 2 print, and cart 3 stops the run with a
    // message.
    g.mode = TestLayoutForm::Mode::Draw;
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Print resterende 2"));
    g.PrintBtnClick();
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Geen aanvoerbriefnummer (voor printen) bekend voor brief/kar 3.")));
    EXPECT_EQ(newJobs().size(), 2);
    EXPECT_FALSE(printed());
    g.CancelBtnClick();
    endEdit();
}

} // namespace

namespace {

TEST_F(NotePrintCupsTest, aTwoCartNoteOnBlankA4PrintsTwoDrawnSheets)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "zbarimg or pdftoppm missing";
    // Every extra copy is switched off, so each cart gives exactly one sheet.
    for (const char* copy : {"PrintCopyFH", "PrintBBCopyFH", "ExtraCopyVRM"})
        delivery.setValue(QLatin1String(copy), false);
    // The follow-cart number was typed with a blank after it.
    TestLayoutForm& f = open(1, 2, QStringLiteral("AB7002 "), printEnvironment());
    // Real mode draws with the FloraHolland layout itself on A4.
    f.mode = TestLayoutForm::Mode::Real;
    f.paper = toolkit::kPaperA4;
    kv::db::Dataset& note = mod->tbEditAVbrieven();
    if (!note.isEditing())
        note.edit();
    // The paper type is posted before printing, so the run reads it from the stored note.
    note.fieldByName(QStringLiteral("AVBPAPERTYPE")).setValue(1);
    note.post();
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok,
                   QStringLiteral("Print resterende 1 aanvoerbrieven (volgbrieven/volgwagens)?"));
    f.PrintBtnClick();
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(printed());

    const QMap<int, QString> jobs = newJobs();
    ASSERT_EQ(jobs.size(), 2);
    const QString own = note.value(QStringLiteral("ABVOLGNR")).toString().toUpper();
    // The follow number is expected without its trailing blank, both as text and in the barcode.
    const QStringList numbers{own, QStringLiteral("AB7002")};
    QTemporaryDir dir;
    int sheet = 0;
    for (auto it = jobs.begin(); it != jobs.end(); ++it, ++sheet) {
        SCOPED_TRACE(sheet);
        // The number above the top barcode at (16, 5) of the sheet, and the form's own captions.
        const QPointF at = wordAt(it.value(), numbers.at(sheet));
        EXPECT_NEAR(at.x(), 16, 0.5);
        EXPECT_NEAR(at.y(), 5, 0.5);
        EXPECT_NEAR(wordAt(it.value(), QStringLiteral("Karvolgnr")).y(), 116.3, 0.5);
        const QString png = dir.filePath(QStringLiteral("top%1").arg(sheet));
        // At 254 dpi one millimetre is 10 pixels, so the crop covers 0–60 mm across and 10–30 mm
        // down, which holds the top barcode.
        kv::test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), QStringLiteral("-x"), QStringLiteral("0"),
                                         QStringLiteral("-y"), QStringLiteral("100"), QStringLiteral("-W"),
                                         QStringLiteral("600"), QStringLiteral("-H"), QStringLiteral("200"), it.value(), png});
        // The decoded Code 39 must match the trimmed number, so a blank from the stored value
        // would show up here.
        EXPECT_EQ(kv::test::runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--nodbus"), png + QStringLiteral(".png")}),
                  QStringLiteral("CODE-39:") + numbers.at(sheet) + u'\n');
    }
    // Both sheets reached the printer, so AVBSPRINTED counts 2.
    EXPECT_EQ(note.value(QStringLiteral("AVBSPRINTED")).toInt(), 2);
    f.CancelBtnClick();
    endEdit();
}

} // namespace
