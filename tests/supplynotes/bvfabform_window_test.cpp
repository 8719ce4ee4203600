// The FloraHolland note window's own controls: the partijen grid's columns, the boxes above the tabs, the
// paper type taken from the settings and the controls that follow the note's kind and location.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "supplynotes/ui/notegrid.h"
#include "supplynotes/ui/notetabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <array>
#include <stdexcept>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

// Helpers that reach the FloraHolland window's grid, its partijen page and its named controls.
class BVFWindowTest : public AVBriefFormTest
{
protected:
    supplynotes::TBVFabform& bvf() { return dynamic_cast<supplynotes::TBVFabform&>(*form); }
    // Throws instead of returning a null reference when the grid or its row model is missing, so
    // the test fails at once.
    supplynotes::RecordRowsModel& gridModel()
    {
        auto* view = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
        auto* model = view ? dynamic_cast<supplynotes::RecordRowsModel*>(view->model()) : nullptr;
        if (!model)
            throw std::runtime_error("no partijen grid");
        return *model;
    }
    // The cell holding the field, on whichever of the partij's two rows it is.
    const supplynotes::GridCell* cellOf(const QString& field)
    {
        supplynotes::RecordRowsModel& m = gridModel();
        const int column = m.columnOfField(field);
        // Each partij takes two grid rows and a column holds one field on each row, so both rows
        // are checked. A column of -1 (field not in the grid) skips the loop and gives null.
        for (int row = 0; row < 2 && column >= 0; ++row) {
            const supplynotes::GridCell* c = m.cell(m.index(row, column));
            // Field names are compared without case.
            if (c && c->field.compare(field, Qt::CaseInsensitive) == 0)
                return c;
        }
        return nullptr;
    }
    // Dereferences findChild unchecked, so a window without a partijen page fails here.
    supplynotes::PartijenPage& page() { return *form->findChild<supplynotes::PartijenPage*>(); }
    template <typename T> T* widget(const char* name) { return form->findChild<T*>(QLatin1String(name)); }
    QVariant noteValue(const char* field) { return mod->tbEditAVbrieven().value(QLatin1String(field)); }
};

TEST_F(BVFWindowTest, FloraHollandColumnsAndControls)
{
    openNew(3);
    supplynotes::RecordRowsModel& m = gridModel();
    // The header of the column that holds field; the two fields of a column share one caption,
    // such as "Srv.code/Inf.code".
    const auto band = [&](const char* field) {
        return m.headerData(m.columnOfField(QLatin1String(field)), Qt::Horizontal).toString();
    };
    EXPECT_EQ(band("SERVICECODE"), QStringLiteral("Srv.code/Inf.code"));
    EXPECT_EQ(band("BBORDERNR"), QStringLiteral("Ordnr.FHC/Koper"));
    // The page's band captions 9 and 11 match the column headers above.
    EXPECT_EQ(page().bandCaption(9), QStringLiteral("Srv.code/Inf.code"));
    EXPECT_EQ(page().bandCaption(11), QStringLiteral("Ordnr.FHC/Koper"));

    // The service band's second row is the information code: one of a list of 574 codes, typed digits search it.
    EXPECT_FALSE(cellOf(QStringLiteral("VOORBEHMIDDEL")));
    const supplynotes::GridCell* info = cellOf(QStringLiteral("INFOCODE"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->hint, QStringLiteral("Informatiecode"));
    EXPECT_EQ(info->editor, supplynotes::CellEditor::List);
    EXPECT_FALSE(info->listEditable);
    // Each item pairs the text shown with the value stored: "50 Vendela\t" stores "50" and "999
    // Meerkleurig" stores "999".
    const supplynotes::PickList infoItems = info->items();
    ASSERT_EQ(infoItems.size(), 574);
    EXPECT_EQ(infoItems.first().first, QStringLiteral("50 Vendela\t"));
    EXPECT_EQ(infoItems.first().second.toString(), QStringLiteral("50"));
    EXPECT_EQ(infoItems.last().first, QStringLiteral("999 Meerkleurig"));
    EXPECT_EQ(infoItems.last().second.toString(), QStringLiteral("999"));

    const supplynotes::GridCell* pkc = cellOf(QStringLiteral("PKC"));
    ASSERT_TRUE(pkc);
    const supplynotes::PickList pkcItems = pkc->items();
    ASSERT_EQ(pkcItems.size(), 9);
    EXPECT_EQ(pkcItems.at(0).first, QStringLiteral("1  Fleur-/Plantprimeur"));
    EXPECT_EQ(pkcItems.at(7).first, QStringLiteral("8  Houdbaarheid getest"));
    EXPECT_EQ(pkcItems.at(7).second.toString(), QStringLiteral("8"));
    // Each field's hint is the caption of its position or order number.
    const struct { const char* field; const char* caption; } captions[] = {
        {"PKA", "Pos 1"}, {"PKB", "Pos 2"}, {"PKC", "Pos 3"},
        {"BBORDERNR", "FHC ordernr"}, {"BBKOPERORDNR", "Koper ordernr"},
    };
    for (const auto& c : captions) {
        ASSERT_TRUE(cellOf(QLatin1String(c.field))) << c.field;
        EXPECT_EQ(cellOf(QLatin1String(c.field))->hint, QLatin1String(c.caption)) << c.field;
    }
    // What the container code's editor takes: three characters.
    auto* view = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
    // Starts editing the field's cell and returns the line edit of the combo box editor that
    // appears. The viewport's combo boxes are listed before and after, so only the newly opened
    // editor is taken.
    const auto editorOf = [&](const char* field) -> QLineEdit* {
        const int column = m.columnOfField(QLatin1String(field));
        for (int row = 0; row < 2; ++row) {
            const QModelIndex index = m.index(row, column);
            const supplynotes::GridCell* c = m.cell(index);
            if (!c || c->field != QLatin1String(field))
                continue;
            const QList<QComboBox*> before = view->viewport()->findChildren<QComboBox*>();
            view->setCurrentIndex(index);
            view->edit(index);
            for (QComboBox* box : view->viewport()->findChildren<QComboBox*>())
                if (!before.contains(box) && box->lineEdit())
                    return box->lineEdit();
            return nullptr;
        }
        return nullptr;
    };
    QLineEdit* fustcode = editorOf("FUSTCODE");
    ASSERT_TRUE(fustcode);
    fustcode->clear();
    // Typing five digits leaves "575": the editor takes three characters.
    QTest::keyClicks(fustcode, QStringLiteral("57512"));
    EXPECT_EQ(fustcode->text(), QStringLiteral("575"));
    // Moves the current cell off the container code before the table text is read.
    view->setCurrentIndex(m.index(0, 0));
    QList<int> all;
    for (int c = 0; c < m.columnCount(); ++c)
        all << c;
    // The table text labels the position fields as Pos1/2/3, never as PosA/B/C.
    EXPECT_TRUE(m.tableText(all).contains(QStringLiteral("Pos1/2/3:")));
    EXPECT_FALSE(m.tableText(all).contains(QStringLiteral("PosA/B/C:")));

    // Above the tabs and on them.
    auto* karvolgnr = widget<QLineEdit>("EigenKarvolgnrcxDBTextEdit");
    auto* karvolgnrLabel = widget<QLabel>("EigenKarVolgnrLabel");
    ASSERT_TRUE(karvolgnr && karvolgnrLabel);
    EXPECT_EQ(karvolgnrLabel->text(), QStringLiteral("Karvolgnr"));
    EXPECT_TRUE(karvolgnr->toolTip().startsWith(QStringLiteral("Eigen karvolgnummer. Vul in indien")));
    EXPECT_TRUE(karvolgnr->isVisible());
    for (const char* box : {"SINGLE_AVB", "MONSTERBRIEF", "ZELFKEUREN"})
        EXPECT_TRUE(widget<QCheckBox>(box)->isVisible()) << box;
    EXPECT_FALSE(widget<QComboBox>("Qcode")->isVisible());
    EXPECT_FALSE(widget<QLabel>("QcodeLabel")->isVisible());
    EXPECT_FALSE(widget<QComboBox>("AVBpapertype")->isEnabled());
    // The BB tab is captioned FHC and the sample group Denenveilen in this window.
    EXPECT_EQ(widget<QTabWidget>("PageControl")->tabText(int(supplynotes::NoteTab::BB)), QStringLiteral("FHC"));
    EXPECT_EQ(widget<QGroupBox>("MonsterveilenGroup")->title(), QStringLiteral("Denenveilen"));

    // The own cart sequence number is typed into the note.
    karvolgnr->setFocus();
    karvolgnr->clear();
    QTest::keyClicks(karvolgnr, QStringLiteral("12"));
    // takeOverControls writes what was typed into the note record, where EIGENKARVOLGNR now reads
    // 12.
    form->takeOverControls();
    EXPECT_EQ(noteValue("EIGENKARVOLGNR").toInt(), 12);
}

TEST_F(BVFWindowTest, PaperTypeOfANewNoteFollowsTheSetting)
{
    conn.execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, MAXVOLGNR, "
                                "STATUS) VALUES ('K7B3', '012345', '0A', '0@', 'ZZ', 0)"));
    // Each pass saves a new note under one setting, then reopens it under the opposite one.
    for (const bool printA4 : {true, false}) {
        SCOPED_TRACE(printA4);
        delivery.setValue(QStringLiteral("PrintA4FH"), printA4);
        const qint64 id = openNew(3);
        EXPECT_EQ(noteValue("AVBPAPERTYPE").toInt(), printA4 ? 1 : 0);
        // Series numbers are not typed.
        EXPECT_EQ(widget<QLineEdit>("AVBnrcxDBMaskEdit")->isEnabled(), !printA4);
        EXPECT_EQ(widget<QPlainTextEdit>("ABvolgnrs_volgwagens")->isEnabled(), !printA4);
        fillValid(3);
        // On A4 the note gets the series' first number before OK.
        if (printA4)
            setNote("ABVOLGNR", QStringLiteral("K7B30A"));
        click("OKBtn");
        ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
        endEdit();

        // An existing note keeps its paper type whatever the setting says now.
        delivery.setValue(QStringLiteral("PrintA4FH"), !printA4);
        // The reopened note still has the paper type it was saved with, not the one the setting
        // now gives.
        openExisting(id, 3);
        EXPECT_EQ(noteValue("AVBPAPERTYPE").toInt(), printA4 ? 1 : 0);
        form->CancelBtnClick();
        endEdit();
    }
}

TEST_F(BVFWindowTest, BandsFollowTheColumnSettings)
{
    // The seven column settings of the FloraHolland grid, all switched off before the note opens.
    const char* const keys[] = {"ColSvrcodeFH", "ColPriceFH", "ColOrdnrsFH", "ColProductIDFH", "ColFustAanbrFH",
                                "ColBeeldFH", "ColOpmFH"};
    for (const char* key : keys)
        delivery.setValue(QLatin1String(key), false);
    openNew(3);
    supplynotes::PartijenPage& p = page();
    // With every setting off, bands 9 to 16, 18 and 19 are hidden, and so is the information code
    // column.
    for (int band : {9, 10, 11, 12, 13, 14, 15, 16, 18, 19})
        EXPECT_FALSE(p.isBandVisible(band)) << band;
    EXPECT_FALSE(p.isColumnVisible(QStringLiteral("INFOCODE")));
    // Band 17 keeps its state; Rhein-Maas shows band 13.
    EXPECT_TRUE(p.isBandVisible(17));
    // Location 24 shows band 13 and its plant-passport column after ApplyColumnOptions, even with
    // its setting off.
    setNote("VEILVESTNR", 24);
    bvf().ApplyColumnOptions();
    EXPECT_TRUE(p.isBandVisible(13));
    EXPECT_TRUE(p.isColumnVisible(QStringLiteral("PLANTENPASPOORTNR")));

    for (const char* key : keys)
        delivery.setValue(QLatin1String(key), true);
    bvf().ApplyColumnOptions();
    // With every setting on, bands 15 and 16 still stay hidden.
    for (int band : {9, 10, 11, 12, 13, 14, 18, 19})
        EXPECT_TRUE(p.isBandVisible(band)) << band;
    EXPECT_FALSE(p.isBandVisible(15));
    EXPECT_FALSE(p.isBandVisible(16));
    // A shown band does not show the columns the note's kind hides: no auction prices on a BB note.
    EXPECT_TRUE(p.isColumnVisible(QStringLiteral("PRIJS_AP")));
    // The second button of the sale-type group is FHC, a BB type. Clicking it hides the auction
    // price at once, and re-applying the column options keeps it hidden while the BB price shows.
    form->findChild<QGroupBox*>(QStringLiteral("ABtype"))->findChildren<QAbstractButton*>().at(1)->click();
    EXPECT_TRUE(form->IsBBNote());
    EXPECT_FALSE(p.isColumnVisible(QStringLiteral("PRIJS_AP")));
    bvf().ApplyColumnOptions();
    EXPECT_FALSE(p.isColumnVisible(QStringLiteral("PRIJS_AP")));
    EXPECT_TRUE(p.isColumnVisible(QStringLiteral("BBPRIJS")));
}

TEST_F(BVFWindowTest, ControlsFollowSaleTypeAndLocation)
{
    openNew(3);
    fillValid(3);
    auto* group = form->findChild<QGroupBox*>(QStringLiteral("ABtype"));
    // Clicks the sale-type button whose text matches id, in the order Klok, FHC, IB, FHCM, KS.
    const auto saleType = [&](int id) {
        for (QAbstractButton* b : group->findChildren<QAbstractButton*>())
            if (b->text() == QLatin1String(std::array{"Klok", "FHC", "IB", "FHCM", "KS"}[size_t(id)]))
                b->click();
    };
    auto* vest = widget<QComboBox>("VestigingcxDBImageComboBox");
    const auto location = [&](int nr) {
        vest->setCurrentIndex(vest->findData(nr));
        // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so
        // the signal is emitted by hand to make the window react as it does to a pick.
        emit vest->activated(vest->currentIndex());
    };
    // Rows give sale type, location, and whether the own cart number is enabled, the
    // BLOEMISTENKLOK box is shown and the sample box is usable. Clock at 3 or 7 enables the cart
    // number. Clock at 2 shows BLOEMISTENKLOK instead. Clock at 4 has neither. FHC at 3 or 2 and
    // KS at 7 turn off all three.
    const struct { int saleType, location; bool karvolgnr, bk, sample; } rows[] = {
        {0, 3, true, false, true},  {0, 7, true, false, true},  {0, 2, false, true, true},
        {0, 4, false, false, true}, {1, 3, false, false, false}, {1, 2, false, false, false},
        {4, 7, false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.saleType << " at " << r.location);
        // Each row starts from a clock note with sample set and auction group 7, so any change
        // comes from the row's location and sale type.
        saleType(0);
        setNote("MONSTERBRIEF", true);
        setNote("VEILGROEPNR", QStringLiteral("7"));
        location(r.location);
        saleType(r.saleType);
        EXPECT_EQ(widget<QLineEdit>("EigenKarvolgnrcxDBTextEdit")->isEnabled(), r.karvolgnr);
        EXPECT_EQ(widget<QLabel>("EigenKarVolgnrLabel")->isEnabled(), r.karvolgnr);
        EXPECT_EQ(widget<QCheckBox>("BLOEMISTENKLOK")->isVisible(), r.bk);
        // "M" only on a clock note; a BB note has no auction group.
        EXPECT_EQ(widget<QCheckBox>("MONSTERBRIEF")->isEnabled(), r.sample);
        // The sample flag set before the row stays only on a clock note.
        EXPECT_EQ(noteValue("MONSTERBRIEF").toBool(), r.sample);
        EXPECT_EQ(widget<QComboBox>("Veilgroepnr")->isEnabled(), r.saleType == 0);
        // A non-clock type also empties the auction group in the note.
        EXPECT_EQ(noteValue("VEILGROEPNR").isNull(), r.saleType != 0);
    }
}

TEST_F(BVFWindowTest, NoteNumberMaskAndTheSettingsButton)
{
    openNew(3);
    auto* nr = widget<QLineEdit>("AVBnrcxDBMaskEdit");
    // The mask uppercases letters and its last position takes only a letter. "123456" keeps five
    // digits, and in "ab12c3d" the 3 is refused so the d fills the last place, giving AB12CD.
    const struct { const char* typed; const char* shown; } rows[] = {
        {"k7b30a", "K7B30A"}, {"123456", "12345"}, {"ab12c3d", "AB12CD"},
    };
    for (const auto& r : rows) {
        // Clears the edit each time, so each row is typed into an empty field.
        nr->setFocus();
        nr->selectAll();
        nr->setCursorPosition(0);
        nr->clear();
        QTest::keyClicks(nr, QLatin1String(r.typed));
        EXPECT_EQ(nr->text(), QLatin1String(r.shown)) << r.typed;
    }

    // The settings window knows it was opened from a FloraHolland note, also when it fails; a note on blank A4
    // keeps its numbers locked afterwards.
    form->CancelBtnClick();
    endEdit();
    QList<bool> marks;
    conn.execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, MAXVOLGNR, "
                                "STATUS) VALUES ('K7B3', '012345', '0A', '0@', 'ZZ', 0)"));
    delivery.setValue(QStringLiteral("PrintA4FH"), true);
    mod->setCurrentVeilingNr(3);
    // A copy of the fixture's environment with both settings hooks replaced, so this window is
    // built with them.
    supplynotes::NoteEditorEnvironment env = environment();
    // Records each call: opening the settings window marks it true before showing and false after.
    env.markDeliverySettingsFromFHNote = [&marks](bool on) { marks << on; };
    bool fail = false;
    // Shows the settings window, or throws when fail is set.
    env.showDeliverySettings = [&] {
        if (fail)
            throw std::runtime_error("settings window failed");
        return true;
    };
    // Replaces the fixture's window with one built from the changed environment.
    form = std::make_unique<supplynotes::TBVFabform>(env);
    mod->setNoteWindow(form.get());
    form->ReadOptions();
    mod->setEditingExisting(false);
    ASSERT_TRUE(mod->NewAVB());
    form->show();
    ASSERT_EQ(noteValue("AVBPAPERTYPE").toInt(), 1);
    bvf().InstBtnClick();
    // One settings visit records true then false.
    EXPECT_EQ(marks, QList<bool>({true, false}));
    // After the settings window closes, the blank-A4 note's number controls stay disabled.
    EXPECT_FALSE(widget<QLineEdit>("AVBnrcxDBMaskEdit")->isEnabled());
    EXPECT_FALSE(widget<QPlainTextEdit>("ABvolgnrs_volgwagens")->isEnabled());
    fail = true;
    EXPECT_THROW(bvf().InstBtnClick(), std::runtime_error);
    // A failing settings window still records the pair, so the mark is reset on the throw too.
    EXPECT_EQ(marks, QList<bool>({true, false, true, false}));
}

} // namespace
