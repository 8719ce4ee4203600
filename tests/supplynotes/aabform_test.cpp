// The FH Aalsmeer note window's own rules on a real note.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "supplynotes/aabnoterules.h"
#include "supplynotes/noteedit.h"
#include "supplynotes/ui/notetabs.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QScreen>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QCheckBox>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

// The fixture's helpers reach the Aalsmeer window's own widgets and the fields of the note in
// edit; `form`, `mod`, `conn`, `delivery` and `dialogs` come from AVBriefFormTest, so each test
// opens the window with openNew or openExisting before using them.
class VBAabformTest : public AVBriefFormTest
{
protected:
    // dynamic_cast on a reference throws std::bad_cast, not null, when the open window is not a
    // TVBAabform.
    supplynotes::TVBAabform& vba() { return dynamic_cast<supplynotes::TVBAabform&>(*form); }
    // Reads from the edit table, not the list, so it sees what the window has written into the
    // open note.
    QVariant noteValue(const char* field) { return mod->tbEditAVbrieven().value(QLatin1String(field)); }

    // The group's button ids are the sale-type constants: button(AabVersVV) is the Vers VV radio,
    // and clicking it writes AabVersVV into ABTYPE.
    QButtonGroup& saleTypes() { return *form->findChild<QGroupBox*>(QStringLiteral("ABtype"))->findChild<QButtonGroup*>(); }
    QStringList saleTypeTexts()
    {
        QStringList texts;
        // Ids run from 0 up to AabCC, and ids without a button are skipped. The result therefore
        // lists only the sale types offered now, in id order: two for product type 0 and five for
        // product type 3.
        for (int id = 0; id <= supplynotes::AabCC; ++id) {
            if (QAbstractButton* b = saleTypes().button(id))
                texts << b->text();
        }
        return texts;
    }
    // Chooses a product type as the user does.
    void chooseProductType(int type)
    {
        // The item is found by its data, the product type, not by its position in the box.
        auto* box = form->findChild<QComboBox*>(QStringLiteral("ProductType"));
        const int index = box->findData(type);
        box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt emits only on user interaction.
        // Emitting it here runs the same handler a user's choice would.
        emit box->activated(index);
    }

    // A stored FH Aalsmeer note of the list with a sale type, the list's current note.
    void previousNote(int abtype, const QString& nr)
    {
        // The new note takes the product type of the previous one (plants).
    delivery.setValue(QStringLiteral("HH_1"), true);
    // The note is stored through the fixture. The UPDATE then sets its sale type and product type
    // 3 directly in the table, and the commit lets the list's refresh see them.
    const qint64 id = addNote(1, nr, 1, kFust, 10);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET ABTYPE = :T, PRODUCTTYPE = 3 WHERE ID = :ID"),
                     {{QStringLiteral("T"), abtype}, {QStringLiteral("ID"), id}});
        conn.commitRetaining();
        // Selecting auction 1, refreshing the list and locating the id makes this stored note the
        // list's current note before the test opens a new one.
        mod->setCurrentVeilingNr(1);
        mod->tbListAVbrieven().refresh();
        ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
    }
};

TEST_F(VBAabformTest, SaleTypesFollowTheProductTypeAndLocationStaysAalsmeer)
{
    openNew(1);
    EXPECT_TRUE(form->findChild<QComboBox*>(QStringLiteral("VestigingcxDBImageComboBox"))->isHidden());
    EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("VestigingLabel"))->isHidden());
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("VGnrLabel"))->text(), QStringLiteral("Groep"));
    EXPECT_EQ(noteValue("VEILVESTNR").toInt(), 1);
    EXPECT_TRUE(noteValue("ZELFKEUREN").toBool());
    EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("ZELFKEUREN"))->isHidden());

    // The auction group takes digits, for plants with a letter at the end.
    QLineEdit* group = form->findChild<QComboBox*>(QStringLiteral("Veilgroepnr"))->lineEdit();
    // With no product type chosen yet, the mask "nnn" allows up to three optional letters or
    // digits. "000;_" allows digits only, and "00n;_" allows two digits and then a letter or
    // digit, with '_' as the blank.
    EXPECT_EQ(group->inputMask(), QStringLiteral("nnn"));
    chooseProductType(0);
    EXPECT_EQ(saleTypeTexts(), QStringList({"Klok", "FHC"}));
    EXPECT_EQ(group->inputMask(), QStringLiteral("000;_"));
    chooseProductType(3);
    EXPECT_EQ(saleTypeTexts(), QStringList({"Klok", "FHC", "Vers MV", "Vers VV", "CC"}));
    EXPECT_EQ(group->inputMask(), QStringLiteral("00n;_"));

    // Choosing "Vers VV" clears the GP code; leaving plants falls back to "Klok".
    setNote("GPCODE", QStringLiteral("GP"));
    // The GP code is set first so the click can be seen clearing it. The empty dialog list shows
    // that Vers VV is accepted without a question.
    saleTypes().button(supplynotes::AabVersVV)->click();
    EXPECT_EQ(noteValue("ABTYPE").toInt(), supplynotes::AabVersVV);
    EXPECT_TRUE(noteValue("GPCODE").isNull());
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // Product type 4 no longer offers Vers VV, so the choice drops to Klok in both the note and
    // the checked radio.
    chooseProductType(4);
    EXPECT_EQ(saleTypeTexts(), QStringList({"Klok", "FHC"}));
    EXPECT_EQ(noteValue("ABTYPE").toInt(), supplynotes::AabKlok);
    EXPECT_TRUE(saleTypes().button(supplynotes::AabKlok)->isChecked());
    // FHC stays FHC for every product type.
    saleTypes().button(supplynotes::AabFHC)->click();
    // Changing the product type back to 3 keeps the FHC choice.
    chooseProductType(3);
    EXPECT_EQ(noteValue("ABTYPE").toInt(), supplynotes::AabFHC);
    EXPECT_TRUE(saleTypes().button(supplynotes::AabFHC)->isChecked());

    // OK leaves the note in edit at Aalsmeer for the main window to post.
    saleTypes().button(supplynotes::AabKlok)->click();
    // The assertion after OK prints every dialog text, so a failed check shows why the window
    // stayed open.
    fillValid(1);
    setNote("ABVOLGNR", QStringLiteral("00042"));
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    // OK does not post: the note is still editing here, and endEdit ends it before the test
    // finishes.
    EXPECT_TRUE(mod->tbEditAVbrieven().isEditing());
    EXPECT_EQ(noteValue("VEILVESTNR").toInt(), 1);
    // The masked box keeps the group as typed, without the mask's blanks.
    EXPECT_EQ(noteValue("VEILGROEPNR").toString(), QStringLiteral("7"));
    endEdit();
}

TEST_F(VBAabformTest, ANoteAfterAVersMVNoteIsVersVVWithItsLVNote)
{
    // With the A4 option on, the new note gets paper type 1. The repeat test below turns the
    // option off and gets 0.
    delivery.setValue(QStringLiteral("PrintA4VBA"), true);
    // The previous note is Vers MV with number 04711. That number must appear in the warning
    // further down.
    previousNote(supplynotes::AabVersMV, QStringLiteral("04711"));
    openNew(1);
    EXPECT_EQ(noteValue("ABTYPE").toInt(), supplynotes::AabVersVV);
    EXPECT_EQ(noteValue("AVBPAPERTYPE").toInt(), 1);
    EXPECT_EQ(saleTypeTexts().size(), 5);
    // A VV note after an MV note counts two sheets, the same as AabNoteCount(1, AabVersVV) in the
    // rules test.
    EXPECT_EQ(form->GetNoteCount(), 2);
    int count = 0;
    QString prompt;
    form->GetRemainingNotesPrompt(count, prompt);
    EXPECT_EQ(count, 2);
    // The prompt keeps its "%d" placeholder. The number of LV carts comes back separately in
    // count.
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Print bijbehorende aanvoerbrieven voor %d LV wagens?")));

    // A GP code on the VV note fails the auction rules.
    setNote("GPCODE", QStringLiteral("GP"));
    QString msg;
    // CheckAuctionRules returns false and puts the text in msg. It does not show a dialog itself.
    EXPECT_FALSE(form->CheckAuctionRules(msg));
    EXPECT_EQ(msg, QStringLiteral("Geen GP code voor VV brief toegestaan"));

    // Choosing another type than "Vers VV" after the MV note warns, with both numbers.
    auto* klok = saleTypes().button(supplynotes::AabKlok);
    // The click is expected to warn only when the Klok button holds keyboard focus. Where the
    // platform gives no focus, the test skips rather than reporting a missing warning.
    QApplication::setActiveWindow(form.get());
    klok->setFocus();
    if (!klok->hasFocus())
        GTEST_SKIP() << "no keyboard focus on this platform";
    dialogs.clear();
    klok->click();
    // Exactly one warning is expected. It names the previous note (04711) and the current note's
    // own ABVOLGNR.
    const QStringList warnings = dialogs.texts(ui::Icon::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Kolvanta detecteerde uw vorige Aanvoerbrief (04711) als een\r")));
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("de huidige brief (%1)").arg(noteValue("ABVOLGNR").toString())));
    // Back to "Vers VV": no warning.
    dialogs.clear();
    // Returning to Vers VV after the warning shows no dialog.
    saleTypes().button(supplynotes::AabVersVV)->click();
    EXPECT_TRUE(dialogs.allTexts().isEmpty());
    form->CancelBtnClick();
    endEdit();
}

TEST_F(VBAabformTest, RepeatedSaleTypeGoesBackToVersMVAfterAVVNote)
{
    // HH_0 is set in addition to the HH_1 that previousNote sets, and the A4 option is off, so
    // paper type 0 is expected.
    delivery.setValue(QStringLiteral("PrintA4VBA"), false);
    delivery.setValue(QStringLiteral("HH_0"), true);
    previousNote(supplynotes::AabVersVV, QStringLiteral("04711"));
    openNew(1);
    // The repeat option is set after the window has opened. If the fixture cannot set it, the test
    // skips. Otherwise the note after a VV note turns into Vers MV, as
    // AabNewNoteSaleType(AabVersVV, AabVersVV, true) does in the rules test.
    if (!delivery.repeatOption(0))
        GTEST_SKIP() << "repeat option 0 not settable";
    EXPECT_EQ(noteValue("ABTYPE").toInt(), supplynotes::AabVersMV);
    EXPECT_EQ(noteValue("AVBPAPERTYPE").toInt(), 0);
    form->CancelBtnClick();
    endEdit();
}

TEST_F(VBAabformTest, NoteNumbersGPCartsAndAutomaticGP)
{
    openNew(1);
    fillValid(1);
    // Digits only: the follow-cart memo opens with the message.
    const struct { const char* nr; const char* follow; const char* bad; } rows[] = {
        {"12345A", "", "12345A"}, {"12345", "12346\r\n12a", "12A"}, {"-1", "", "-1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.nr);
        setNote("ABVOLGNR", QLatin1String(r.nr));
        setNote("ABVOLGNRS_VOLGWAGENS", QLatin1String(r.follow));
        dialogs.clear();
        EXPECT_FALSE(form->CheckNote());
        EXPECT_EQ(dialogs.texts(ui::Icon::Error),
                  QStringList{QStringLiteral("Aanvoerbriefnr.: %1 is ongeldig\r\n- moet geheel numeriek zijn !")
                                  .arg(QLatin1String(r.bad))});
        // After each refusal the follow-cart button is checked and shows "-", and its memo is
        // visible so the bad number can be corrected.
        auto* button = form->findChild<QToolButton*>(QStringLiteral("VolgwagensBtn"));
        EXPECT_EQ(button->text(), QStringLiteral("-"));
        EXPECT_TRUE(button->isChecked());
        EXPECT_TRUE(form->findChild<QWidget*>(QStringLiteral("ABvolgnrs_volgwagens"))->isVisible());
    }
    setNote("ABVOLGNR", QStringLiteral("12345"));
    setNote("ABVOLGNRS_VOLGWAGENS", QVariant());
    dialogs.clear();
    // A digits-only number with an empty memo passes CheckNote and opens no dialog.
    EXPECT_TRUE(form->CheckNote()) << dialogs.allTexts().join(u'|').toStdString();

    // The cart count sets "GP" on a one-partij note.
    setNote("NWAGENS", 2);
    form->CartCountChanged();
    EXPECT_EQ(noteValue("GPCODE").toString(), QStringLiteral("GP"));

    form->CancelBtnClick();
    endEdit();

    // A GP note with two partijen: refused on the clock, allowed for FHC.
    openExisting(addNote(1, QStringLiteral("00077"), 2, kFust, 5), 1);
    setNote("NWAGENS", 1);
    setNote("GPCODE", QStringLiteral("GP"));
    form->findChild<QComboBox*>(QStringLiteral("GPcode"))->setCurrentText(QStringLiteral("GP"));
    // CheckGPCarts reports failure by throwing NoteCheckError. Reaching ADD_FAILURE means nothing
    // was thrown.
    try {
        form->CheckGPCarts();
        ADD_FAILURE() << "no error";
    } catch (const supplynotes::NoteCheckError& e) {
        EXPECT_TRUE(e.failure().message.startsWith(QStringLiteral("Bij GP partijen moet aantal stuwwagens ingevuld")));
    }
    // FHC is exempt from the GP cart rule, matching the FHC row of the rules test.
    saleTypes().button(supplynotes::AabFHC)->click();
    EXPECT_NO_THROW(form->CheckGPCarts());
    // More partijen clear the automatic GP code.
    form->CartCountChanged();
    EXPECT_TRUE(noteValue("GPCODE").isNull());
    form->CancelBtnClick();
    endEdit();
}

TEST_F(VBAabformTest, ColumnOptionsShowTheirBands)
{
    // Turning the remark option off and the service-code option on shows that each column follows
    // its own option. The carrier column stays hidden either way.
    delivery.setValue(QStringLiteral("ColOpmVBA"), false);
    delivery.setValue(QStringLiteral("ColSvrcodeVBA"), true);
    openNew(1);
    auto* page = form->findChild<supplynotes::PartijenPage*>();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isColumnVisible(QStringLiteral("OPM")));
    EXPECT_FALSE(page->isColumnVisible(QStringLiteral("CARRIER")));
    EXPECT_TRUE(page->isColumnVisible(QStringLiteral("SERVICECODE")));
    // The order-number band and the FHC cells carry the auction's captions.
    auto* grid = page->findChild<QTableView*>();
    ASSERT_TRUE(grid);
    QAbstractItemModel* model = grid->model();
    QStringList bands;
    // A header holds its band caption on the first line, before '\n'. section(0, 0) keeps only
    // that line.
    for (int c = 0; c < model->columnCount(); ++c)
        bands << model->headerData(c, Qt::Horizontal).toString().section(u'\n', 0, 0);
    EXPECT_TRUE(bands.contains(QStringLiteral("Ordnr.FHC/Koper")));
    EXPECT_FALSE(bands.contains(QStringLiteral("Ordnrs.FHC-BB/Koper")));
    QStringList hints;
    // Tooltips are collected from the first two rows, column by column. Hint i therefore belongs
    // to row i % 2 and column i / 2: for example, i = 5 is row 1, column 2, as used for the
    // Fustcode cell.
    for (int c = 0; c < model->columnCount(); ++c) {
        for (int r = 0; r < 2; ++r)
            hints << model->index(r, c).data(Qt::ToolTipRole).toString();
    }
    for (const char* caption : {"FHC prijs", "FHC ordernummer", "Koper ordernummer"})
        EXPECT_TRUE(hints.contains(QLatin1String(caption))) << caption;
    // A container code of at most three characters.
    const int fust = hints.indexOf(QStringLiteral("Fustcode"));
    ASSERT_GE(fust, 0);
    const QModelIndex fustCell = model->index(fust % 2, fust / 2);
    grid->setCurrentIndex(fustCell);
    // edit() opens the cell's delegate, whose combo box is a child of the viewport and not of the
    // grid itself.
    grid->edit(fustCell);
    auto* editor = grid->viewport()->findChild<QComboBox*>();
    ASSERT_TRUE(editor && editor->lineEdit());
    EXPECT_EQ(editor->lineEdit()->maxLength(), 3);
    form->CancelBtnClick();
    endEdit();
}

// What the FH Aalsmeer paper note prints can be typed: the Danish containers' settlement number and name, the
// photo service, and position C with its meanings.
TEST_F(VBAabformTest, DanishContainersPhotoServiceAndPositionC)
{
    openNew(1);
    fillValid(1);
    auto* danish = form->findChild<QGroupBox*>(QStringLiteral("DeenseWagensGroupBox"));
    ASSERT_TRUE(danish);
    // The Danish group is shown but stays disabled until LADINGDRAGER1 is clicked.
    EXPECT_FALSE(danish->isHidden());
    EXPECT_FALSE(danish->isEnabled());
    form->findChild<QAbstractButton*>(QStringLiteral("LADINGDRAGER1"))->click();
    EXPECT_TRUE(danish->isEnabled());
    for (const auto& [field, text] : {std::pair{"DC_AFREKNR", "4711"}, std::pair{"NDANISHNAME", "Kwekerij Denemarken"}}) {
        auto* edit = danish->findChild<QLineEdit*>(QLatin1String(field));
        ASSERT_TRUE(edit) << field;
        // keyClicks types the text as keystrokes, so it passes through the editors as user input
        // would.
        QTest::keyClicks(edit, QLatin1String(text));
    }
    auto* photo = form->findChild<QCheckBox*>(QStringLiteral("FOTODIENST"));
    ASSERT_TRUE(photo);
    EXPECT_FALSE(photo->isHidden());
    photo->click();
    // The controls are taken over into the note before reading back. The values are compared
    // trimmed.
    form->takeOverControls();
    EXPECT_EQ(noteValue("DC_AFREKNR").toString().trimmed(), QStringLiteral("4711"));
    EXPECT_EQ(noteValue("NDANISHNAME").toString().trimmed(), QStringLiteral("Kwekerij Denemarken"));
    EXPECT_TRUE(noteValue("FOTODIENST").toBool());

    auto* grid = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
    ASSERT_TRUE(grid);
    QModelIndex pkc;
    // Only row 0's tooltips are searched, and the loop stops at the first column whose tooltip is
    // "Pkc".
    for (int c = 0; c < grid->model()->columnCount() && !pkc.isValid(); ++c)
        if (grid->model()->index(0, c).data(Qt::ToolTipRole).toString() == QStringLiteral("Pkc"))
            pkc = grid->model()->index(0, c);
    ASSERT_TRUE(pkc.isValid());
    grid->setCurrentIndex(pkc);
    grid->edit(pkc);
    auto* list = grid->viewport()->findChild<QComboBox*>();
    ASSERT_TRUE(list);
    QStringList items;
    // Empty entries in the list are skipped before counting, so the nine items are the real
    // choices; the eighth is "8  Houdbaarheid getest".
    for (int i = 0; i < list->count(); ++i)
        if (!list->itemText(i).isEmpty())
            items << list->itemText(i);
    ASSERT_EQ(items.size(), 9) << items.join(u'|').toStdString();
    EXPECT_EQ(items.first(), QStringLiteral("1  Fleur-/Plantprimeur"));
    EXPECT_EQ(items.at(7), QStringLiteral("8  Houdbaarheid getest"));
    // Chosen from the list as the user does.
    const int quality = list->findText(QStringLiteral("3  FloraHolland Quality"));
    list->setCurrentIndex(quality);
    emit list->activated(quality);
    // Only the leading code "3" of the chosen text is stored in the partij's PKC.
    EXPECT_EQ(mod->tbEditAVpartijen().value(QStringLiteral("PKC")).toString().trimmed(), QStringLiteral("3"));
    form->CancelBtnClick();
    endEdit();
}

// The column settings of FH Aalsmeer and Plantion show and hide whole bands, as FloraHolland's do.
TEST_F(VBAabformTest, ColumnSettingsHideWholeBandsInAalsmeerAndPlantion)
{
    // Each auction reads its column options under its own suffix: "ColOpm" becomes "ColOpmVBA" for
    // auction 1 and "ColOpmVON" for auction 4.
    for (const auto& [veiling, suffix] : {std::pair{1, "VBA"}, std::pair{4, "VON"}}) {
        SCOPED_TRACE(veiling);
        const char* const options[] = {"ColSvrcode", "ColPrice", "ColOrdnrs", "ColProductID", "ColFustAanbr", "ColBeeld", "ColOpm"};
        for (const char* option : options)
            delivery.setValue(QLatin1String(option) + QLatin1String(suffix), false);
        openNew(veiling);
        auto* page = form->findChild<supplynotes::PartijenPage*>();
        ASSERT_TRUE(page);
        // With all seven options off, bands 9 to 16, 18 and 19 are hidden, while band 17 stays
        // visible.
        for (int band : {9, 10, 11, 12, 13, 14, 15, 16, 18, 19})
            EXPECT_FALSE(page->isBandVisible(band)) << band;
        EXPECT_TRUE(page->isBandVisible(17));
        // Every column of the price band, not only the BB price.
        for (const char* field : {"BBPRIJS", "PRIJS_AP", "PRIJS_PRO", "INFOCODE", "PIA_SA", "COUNTRYOFORIGINCODE"})
            EXPECT_FALSE(page->isColumnVisible(QLatin1String(field))) << field;

        for (const char* option : options)
            delivery.setValue(QLatin1String(option) + QLatin1String(suffix), true);
        // ApplyColumnOptions applies the changed options to the open window without reopening it.
        // Even with every option on, bands 15 and 16 stay hidden.
        form->ApplyColumnOptions();
        for (int band : {9, 10, 11, 12, 13, 14, 18, 19})
            EXPECT_TRUE(page->isBandVisible(band)) << band;
        EXPECT_FALSE(page->isBandVisible(15));
        EXPECT_FALSE(page->isBandVisible(16));
        EXPECT_TRUE(page->isColumnVisible(QStringLiteral("PRIJS_PRO")));
        form->CancelBtnClick();
        endEdit();
        // The window is unregistered from mod before it is destroyed, so mod never keeps a pointer
        // to a deleted window while the next auction opens.
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

// Records the sheets instead of printing them.
class CopyRecorder : public supplynotes::TVBAabform
{
public:
    using TVBAabform::TVBAabform;
    // Holds one entry per sheet as "cart/note/copy kind/kopie or -", in the order they were
    // printed.
    QStringList sheets;
    void PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy) override
    {
        sheets << QStringLiteral("%1/%2/%3/%4").arg(cartIndex).arg(noteIndex).arg(copyKind).arg(isCopy ? "kopie" : "-");
    }
};

TEST_F(VBAabformTest, CopiesOnlyOnA4AndTheOwnCopyWithoutCaption)
{
    // Paper 0 prints only the original, whatever the copy options say. On paper 1, the buyer's
    // copy is kind 1 with the "kopie" caption, and the own copy is kind 1 without it.
    const struct { int paper; bool buyer, own; QStringList sheets; } rows[] = {
        {0, true, true, {"1/1/0/-"}},
        {1, false, false, {"1/1/0/-"}},
        {1, true, false, {"1/1/0/-", "1/1/1/kopie"}},
        {1, true, true, {"1/1/0/-", "1/1/1/kopie", "1/1/1/-"}},
        {1, false, true, {"1/1/0/-", "1/1/1/-"}},
    };
    for (const auto& r : rows) {
        delivery.setValue(QStringLiteral("PrintBBCopyVBA"), r.buyer);
        delivery.setValue(QStringLiteral("PrintCopyVBA"), r.own);
        mod->setCurrentVeilingNr(1);
        // The recorder is built by hand instead of through openNew, so the overriding class is the
        // window that mod uses. It is then registered, its options are read, and a new note is
        // started and shown.
        auto* f = new CopyRecorder(environment());
        form.reset(f);
        mod->setNoteWindow(f);
        f->ReadOptions();
        mod->setEditingExisting(false);
        ASSERT_TRUE(mod->NewAVB());
        f->show();
        // The paper type is set after the new note exists, so the value of r.paper is the one
        // PrintAVBCopies sees.
        setNote("AVBPAPERTYPE", r.paper);
        f->PrintAVBCopies(1, 1);
        EXPECT_EQ(f->sheets, r.sheets) << r.paper << " " << r.buyer << " " << r.own;
        f->CancelBtnClick();
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

// Under a real X server (xvfb-run with QT_QPA_PLATFORM=xcb and KV_SCREENSHOT_DIR set) this saves the window
// with a plants note of sale type "Vers VV".
TEST_F(VBAabformTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // The test runs only when a directory is given and the platform is not offscreen, where no
    // real screen can be grabbed.
    if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "set KV_SCREENSHOT_DIR and run under an X server";
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    // Product code 100 is stored and the code list is refreshed, so the note can show a product
    // name in the picture.
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (100, 'Phalaenopsis Mix')"));
    conn.commitRetaining();
    mod->tbAllProductCodes().refresh();
    openNew(1);
    fillValid(1);
    setNote("ABVOLGNR", QStringLiteral("00567"));
    setNote("AANVOERDERNR", 1234);
    chooseProductType(3);
    saleTypes().button(supplynotes::AabVersVV)->click();
    form->resize(form->width(), 560);
    QApplication::setActiveWindow(form.get());
    // Several rounds of events let layout and painting finish before the screen is grabbed.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QRect area = form->frameGeometry();
    // Grabbing window 0 over the frame geometry captures that screen area, including the window's
    // frame.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("aab-note.png"))));
    form->CancelBtnClick();
    endEdit();
}

} // namespace
