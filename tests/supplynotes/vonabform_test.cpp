// The Plantion note window's own rules on a real note.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "supplynotes/vonnoterules.h"
#include "supplynotes/vonpaperlayout.h"
#include "supplynotes/ui/notetabs.h"
#include "toolkit/print/printerobject.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

using namespace kv;
using kv::test::AVBriefFormTest;
using kv::ui::Button;

namespace {

// Records the sheets instead of printing them.
class SheetRecorder : public supplynotes::TVONabform
{
public:
    using TVONabform::TVONabform;
    // One entry per PrintAVB call, as "cart/note/copyKind/kopie-or-dash", for example "1/1/0/-"
    // for the first sheet of cart 1 without a copy.
    QStringList sheets;
    void PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy) override
    {
        sheets << QStringLiteral("%1/%2/%3/%4").arg(cartIndex).arg(noteIndex).arg(copyKind).arg(isCopy ? "kopie" : "-");
    }
};

class VONabformTest : public AVBriefFormTest
{
protected:
    void SetUp() override
    {
        AVBriefFormTest::SetUp();
        // The cart-number check is off for every test here. QualityGroupAndCartNumbers switches it
        // on itself.
        delivery.setValue(QStringLiteral("VONkarnrscontrole"), false);
    }

    // A stored Plantion note of n partijen, opened in a recording window.
    SheetRecorder& openStored(int partijen, int paperType = 0, supplynotes::NoteEditorEnvironment env = {})
    {
        // m_stored is pre-incremented, so each stored note of a test gets its own number: 4001,
        // 4002 and so on.
        const qint64 id = addNote(4, QStringLiteral("%1").arg(4000 + ++m_stored), partijen, kFust, 4);
        // Sold tomorrow: a sale date of today counts as passed from noon and would ask its question.
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 12, VEILVESTNR = 2, AVBPAPERTYPE = :P, "
                                    "QCODE = 'A1', SELLDATE = CURRENT_DATE + 1 WHERE ID = :ID"),
                     {{QStringLiteral("P"), paperType}, {QStringLiteral("ID"), id}});
        // The update is committed before the list table is refreshed, so the located row carries
        // the new supplier, location, paper type and sale date.
        conn.commitRetaining();
        mod->setCurrentVeilingNr(4);
        // A default environment has no connection and is replaced by the fixture's own. A caller
        // passing an environment, such as one with a printer, keeps it.
        if (!env.connection)
            env = environment();
        auto* f = new SheetRecorder(std::move(env));
        form.reset(f);
        mod->setNoteWindow(f);
        // The options are read as the window opens, so delivery settings like PrintA4VON must be
        // set before openStored, as the tests do.
        f->ReadOptions();
        mod->tbListAVbrieven().refresh();
        // The note is located in the list first, so BeginEditSession edits this note.
        EXPECT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->BeginEditSession(true);
        f->show();
        // Dialogs raised while opening are dropped, so later expectations and counts see only what
        // the test itself triggers.
        dialogs.clear();
        // The id is kept for the SQL checks that follow OK.
        m_id = id;
        return *f;
    }

    void close()
    {
        // The teardown order matches the other tests: cancel, end the edit, clear the module's
        // window pointer, and only then destroy the form.
        form->CancelBtnClick();
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
    }

    // The cart-number memo, with one cart number per line.
    QPlainTextEdit* memo() { return form->findChild<QPlainTextEdit*>(QStringLiteral("KARNRS")); }

    int m_stored = 0;
    qint64 m_id = 0;
};

} // namespace

TEST_F(VONabformTest, FormDifferences)
{
    openNew(4);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Aanvoerbrief Plantion"));
    auto* label = form->findChild<QLabel*>(QStringLiteral("VestigingLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Eindvestiging"));
    for (const char* hidden : {"VGnrLabel", "Veilgroepnr", "PrintVeilingLogoImage"}) {
        auto* w = form->findChild<QWidget*>(QLatin1String(hidden));
        ASSERT_TRUE(w) << hidden;
        EXPECT_TRUE(w->isHidden()) << hidden;
    }
    for (const char* shown : {"EENKOOP", "SINGLE_AVB", "ZELFKEUREN"}) {
        auto* box = form->findChild<QCheckBox*>(QLatin1String(shown));
        ASSERT_TRUE(box) << shown;
        EXPECT_FALSE(box->isHidden()) << shown;
    }
    EXPECT_TRUE(form->findChild<QLineEdit*>(QStringLiteral("BBdebnrEdit")));
    auto* direct = form->findChild<QAbstractButton*>(QStringLiteral("AANVOERTYPE1"));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->text(), QStringLiteral("Thuishalen/Rechtstreeks (BDO)"));
    auto* vest = form->findChild<QComboBox*>(QStringLiteral("VestigingcxDBImageComboBox"));
    ASSERT_TRUE(vest);
    // A new note starts at location 6. This is the same value Show writes back over a stored
    // note's location in ShowRewritesLocationAndPaperKindOfAnExistingNote.
    EXPECT_EQ(vest->currentData().toInt(), 6);
    // Without an auction group the note needs none.
    fillValid(4);
    setNote("VEILGROEPNR", QVariant());
    // The note is still complete with VEILGROEPNR cleared.
    EXPECT_TRUE(form->GetMissingField().isEmpty()) << form->GetMissingField().toStdString();

    const QString screenshots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // The screenshot is taken only when KV_SCREENSHOT_DIR is set, so normal runs skip the post and
    // the grab.
    if (!screenshots.isEmpty()) {
        // For the record: a new Plantion note as the user fills it in.
        setNote("QCODE", QStringLiteral("A1"));
        setNote("VEILVESTNR", 6);
        mod->tbEditAVbrieven().post();
        QApplication::processEvents();
        form->grab().save(screenshots + QStringLiteral("/plantion-note.png"));
    }
}

TEST_F(VONabformTest, QualityGroupAndCartNumbers)
{
    delivery.setValue(QStringLiteral("VONkarnrscontrole"), true);
    openNew(4);
    fillValid(4);
    ASSERT_TRUE(memo());
    auto* qcode = form->findChild<QComboBox*>(QStringLiteral("Qcode"));
    ASSERT_TRUE(qcode);
    const QString shortage = QStringLiteral("Tekort Karnummers ingevuld\r\nVul %1 karnummers in, in Fust tabblad");
    const struct {
        const char* qcode;
        const char* lines;
        int carts;
        const char* gp;
        int abtype;
        QString message; // empty: passes
    } rows[] = {
        {"A1", "12345\n7", 1, "", 0, {}},
        {" A1 ", "", 0, "", 1, {}},
        {"A1B", "12345", 1, "", 0, QStringLiteral("Niet meer dan 2 tekens in kwaliteitsgroep!")},
        {"A1", "123456", 1, "", 0, QStringLiteral("Ongeldig karnummer \"123456\"")},
        {"A1", " 12a", 1, "", 0, QStringLiteral("Ongeldig karnummer \" 12a\"")},
        {"A1", "12\n\n13", 1, "", 0, QStringLiteral("Ongeldig karnummer \"\"")},
        {"A1", "-1", 1, "", 0, QStringLiteral("Ongeldig karnummer \"-1\"")},
        {"A1", "1\n2", 3, "", 0, shortage.arg(3)},
        {"A1", "1", 3, "GP", 0, {}},
        {"A1", "", 3, "GP", 0, shortage.arg(1)},
        {"A1", "", 3, "", 1, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.qcode) + "|" + r.lines);
        qcode->setEditText(QLatin1String(r.qcode));
        setNote("QCODE", QLatin1String(r.qcode));
        setNote("NWAGENS", r.carts);
        setNote("ABTYPE", r.abtype);
        // The note field and the GPcode combo are both set, because IsGP follows the combo's text.
        setNote("GPCODE", *r.gp ? QVariant(QLatin1String(r.gp)) : QVariant());
        auto* gp = form->findChild<QComboBox*>(QStringLiteral("GPcode"));
        gp->setCurrentText(QLatin1String(r.gp));
        ASSERT_EQ(form->IsGP(), *r.gp != 0);
        memo()->setPlainText(QLatin1String(r.lines));
        // Each row starts on the Partijen tab, so a failed cart rule is seen moving the window to
        // the Fust tab.
        form->activateTab(supplynotes::NoteTab::Partijen);
        QString msg;
        const bool ok = form->CheckAuctionRules(msg);
        if (r.message.isEmpty()) {
            EXPECT_TRUE(ok) << msg.toStdString();
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(msg.startsWith(r.message)) << msg.toStdString();
        // Only the quality-group message starts with "Niet". Every cart-number failure switches to
        // the Fust tab, while the quality-group failure stays on Partijen.
        const bool cartRule = !r.message.startsWith(QStringLiteral("Niet"));
        EXPECT_EQ(form->currentTab(), cartRule ? supplynotes::NoteTab::Fust : supplynotes::NoteTab::Partijen);
    }
    // With the check off the cart numbers are free text.
    delivery.setValue(QStringLiteral("VONkarnrscontrole"), false);
    setNote("QCODE", QStringLiteral("A1"));
    qcode->setEditText(QStringLiteral("A1"));
    memo()->setPlainText(QStringLiteral("12a"));
    QString msg;
    EXPECT_TRUE(form->CheckAuctionRules(msg)) << msg.toStdString();
}

TEST_F(VONabformTest, PagesAndTheSixPartijenWarning)
{
    const struct {
        int partijen;
        bool a4;
        int pages;
    } rows[] = {{1, false, 1}, {1, true, 1}, {6, false, 1}, {6, true, 1},
                {7, false, 1}, {7, true, 2}, {24, false, 1}, {24, true, 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(r.partijen).arg(r.a4).toStdString());
        delivery.setValue(QStringLiteral("PrintA4VON"), r.a4);
        SheetRecorder& f = openStored(r.partijen);
        EXPECT_EQ(f.GetPageCount(), r.pages);
        // The warning comes only on continuous paper with more than six partijen. Answering Ok
        // still lets CheckPrintable pass.
        const bool warned = r.partijen > 6 && !r.a4;
        if (warned)
            dialogs.expect(Button::Ok | Button::Cancel, Button::Ok,
                           QStringLiteral("Op voorbedrukt kettingpapier worden slechts 6 van de %1 partijen afgedrukt.")
                               .arg(r.partijen));
        EXPECT_TRUE(f.CheckPrintable());
        dialogs.verifyDone();
        // Exactly one warning when warned and none otherwise, so the A4 rows must raise no warning
        // at all.
        EXPECT_EQ(dialogs.texts(ui::Icon::Warning).size(), warned ? 1 : 0);
        close();
    }
}

TEST_F(VONabformTest, CancelledWarningPrintsNothingAndOkPrintsOneSheet)
{
    delivery.setValue(QStringLiteral("PrintA4VON"), false);
    delivery.setValue(QStringLiteral("ConfimPrintVolgwgns"), true);
    // A printer of its own; the recorded sheets never reach it.
    toolkit::PpdFilePrintSystem system;
    // The printer is built from the test PPD in KV_TEST_DATA and handed to the window through the
    // environment.
    system.addPrinter(QStringLiteral("kvtest"), qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/kvtest.ppd"));
    toolkit::PrinterObject printer(system);
    printer.selectPrinter(QStringLiteral("kvtest"));
    supplynotes::NoteEditorEnvironment env = environment();
    env.printer = &printer;
    for (const Button answer : {Button::Cancel, Button::Ok}) {
        // The environment already has a connection, so openStored keeps this printer.
        SheetRecorder& f = openStored(7, 0, env);
        // The note gets its own number, which a sheet needs before it can be drawn.
        setNote("ABVOLGNR", QStringLiteral("004711"));
        dialogs.expect(Button::Ok | Button::Cancel, answer, QStringLiteral("slechts 6 van de 7 partijen"));
        f.PrintBtnClick();
        dialogs.verifyDone();
        // Cancel leaves sheets empty. Ok prints a single sheet, cart 1 note 1 copy kind 0, even
        // though the note has seven partijen.
        EXPECT_EQ(f.sheets, answer == Button::Ok ? QStringList{QStringLiteral("1/1/0/-")} : QStringList{})
            << dialogs.allTexts().join(u'|').toStdString();
        close();
    }
}

TEST_F(VONabformTest, CopiesOnlyOnBlankA4)
{
    const struct {
        bool a4, bbCopy, ownCopy;
        QStringList sheets;
    } rows[] = {
        {false, true, true, {"1/1/0/-"}},
        {true, false, false, {"1/1/0/-"}},
        {true, true, false, {"1/1/0/-", "1/1/1/kopie"}},
        {true, true, true, {"1/1/0/-", "1/1/1/kopie", "1/1/1/kopie"}},
    };
    for (const auto& r : rows) {
        delivery.setValue(QStringLiteral("PrintA4VON"), r.a4);
        delivery.setValue(QStringLiteral("PrintBBCopyVON"), r.bbCopy);
        delivery.setValue(QStringLiteral("PrintCopyVON"), r.ownCopy);
        SheetRecorder& f = openStored(1);
        // PrintAVBCopies(1, 1) prints the original of cart 1, note 1, followed by whatever copies
        // the options ask for.
        f.PrintAVBCopies(1, 1);
        EXPECT_EQ(f.sheets, r.sheets) << r.a4 << r.bbCopy << r.ownCopy;
        close();
    }
}

TEST_F(VONabformTest, ShowRewritesLocationAndPaperKindOfAnExistingNote)
{
    for (const bool a4 : {true, false}) {
        SCOPED_TRACE(a4);
        delivery.setValue(QStringLiteral("PrintA4VON"), a4);
        // The note is stored with the opposite paper type and location 2, so the checks below
        // prove that opening and OK rewrote them.
        openStored(1, a4 ? 0 : 1);
        click("OKBtn");
        endEdit();
        dialogs.clear();
        const db::Params id{{QStringLiteral("ID"), m_id}};
        EXPECT_EQ(sql(QStringLiteral("SELECT VEILVESTNR FROM AVBRIEVEN WHERE ID = :ID"), id).toInt(), 6);
        // A4 is stored as paper type 1 and continuous paper as 0, whatever the note held before.
        EXPECT_EQ(sql(QStringLiteral("SELECT AVBPAPERTYPE FROM AVBRIEVEN WHERE ID = :ID"), id).toInt(), a4 ? 1 : 0);
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

TEST_F(VONabformTest, ColumnOptions)
{
    delivery.setValue(QStringLiteral("ColOpmVON"), false);
    delivery.setValue(QStringLiteral("ColPriceVON"), true);
    openNew(4);
    auto* page = form->findChild<supplynotes::PartijenPage*>(QStringLiteral("PartijenPage"));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isColumnVisible(QStringLiteral("OPM")));
    // CARRIER and DISTRIBUTOR are hidden although no option here touches them. OPM follows
    // ColOpmVON and BBPRIJS follows ColPriceVON.
    EXPECT_FALSE(page->isColumnVisible(QStringLiteral("CARRIER")));
    EXPECT_FALSE(page->isColumnVisible(QStringLiteral("DISTRIBUTOR")));
    EXPECT_TRUE(page->isColumnVisible(QStringLiteral("BBPRIJS")));

    // The registration code is typed in the second row under the service code.
    auto* grid = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
    ASSERT_TRUE(grid);
    QAbstractItemModel* model = grid->model();
    int column = -1;
    // The column is found by its header text, so the check does not depend on where the grid
    // places it.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Srv.code/Reg.code."))
            column = c;
    }
    ASSERT_GE(column, 0);
    // Row 1 is the record's second row. In that row the shared column edits INFOCODE, which is
    // compared trimmed.
    ASSERT_TRUE(model->setData(model->index(1, column), QStringLiteral("R7"), Qt::EditRole));
    EXPECT_EQ(mod->tbEditAVpartijen().value(QStringLiteral("INFOCODE")).toString().trimmed(), QStringLiteral("R7"));
}

TEST_F(VONabformTest, SheetViewReadFromTheNote)
{
    delivery.setValue(QStringLiteral("PrintA4VON"), true);
    openStored(13);
    setNote("KARNRS", QStringLiteral("11\r\n22\r\n33"));
    const QString own = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
    // Partijen per sheet on A4: A-F, G-L, M; on continuous paper all rows go to the one sheet.
    const struct {
        bool a4;
        int note;
        int first, count;
    } pages[] = {{true, 1, 1, 6}, {true, 2, 7, 6}, {true, 3, 13, 1}, {false, 1, 1, 13}};
    for (const auto& pg : pages) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(pg.a4).arg(pg.note).toStdString());
        delivery.setValue(QStringLiteral("PrintA4VON"), pg.a4);
        // The view is built anew for each call and follows the PrintA4VON setting changed in the
        // loop without reopening the window. Every sheet still reports all 13 partijen, the note's
        // own number, and the first KARNRS line "11" as cart number.
        const supplynotes::VONPaperSheetView v = dynamic_cast<supplynotes::TVONabform&>(*form).paperSheetView(1, pg.note);
        ASSERT_EQ(v.partijen.size(), pg.count);
        EXPECT_EQ(v.partijen.first().number, pg.first);
        EXPECT_EQ(v.partijCount, 13);
        EXPECT_EQ(v.sheetNumber, own);
        EXPECT_EQ(v.supplierNumber, QStringLiteral("12"));
        EXPECT_EQ(v.cartNumber, QStringLiteral("11"));
    }
    close();

    // A GP note of three carts: the follow cart's own number and cart number, the shelves of its cart.
    delivery.setValue(QStringLiteral("PrintA4VON"), true);
    openStored(1);
    setNote("NWAGENS", 3);
    setNote("GPCODE", QStringLiteral("GP"));
    setNote("LEGBORDENPERKAR", 5);
    setNote("LEGBORDENRESTKAR", 2);
    setNote("KARNRS", QStringLiteral("11\r\n22"));
    setNote("ABVOLGNRS_VOLGWAGENS", QStringLiteral("4712"));
    auto& f = dynamic_cast<supplynotes::TVONabform&>(*form);
    // On cart 2 the sheet takes its number from the follow-cart numbers ("4712") and its cart
    // number from the second KARNRS line ("22"). Its shelves are the per-cart 5, not the rest-cart
    // 2.
    const supplynotes::VONPaperSheetView second = f.paperSheetView(2, 2);
    EXPECT_EQ(second.sheetNumber, QStringLiteral("4712"));
    EXPECT_EQ(second.cartNumber, QStringLiteral("22"));
    EXPECT_EQ(second.nwagensCount, 3);
    EXPECT_EQ(second.looseShelvesOnCart, 5);
    EXPECT_EQ(second.partijen.size(), 1);
    // The third cart has no number: the sheet stops after the message instead of printing 000000.
    dialogs.clear();
    // Cart 3 has no follow-cart number. The view raises one error dialog and throws
    // PrintRunStopped, so the print run ends there.
    EXPECT_THROW(f.paperSheetView(3, 3), supplynotes::PrintRunStopped);
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Geen aanvoerbriefnummer (voor printen) bekend voor brief/kar 3.")));
    close();
}
