// The EDA viewer on a real database: the settlement icon, accepting a settlement, the buyer-bound
// purchase made again, the day list per auction and the note report read back from its PDF.

#include "messaging/ui/edatextform.h"
#include "platform/db/dataset.h"
#include "platform/language.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/itemeditors.h"
#include "platform/ui/lookupcombo.h"
#include "platform/ui/reportpreview.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/support/gridcells.h"
#include "tests/support/pdfcheck.h"
#include "tests/support/typing.h"
#include "platform/ui/grid/gridmodel.h"
#include <QTest>
#include "tests/support/captions.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kv;
using namespace kv::messaging;

namespace {

// The status character at index 4 picks caption and icon: "    4" gives "Attentie!" with icon 17,
// and "1111211" gives "Correctie" because its fifth character is '2'. A character with no case
// ('5') or an empty string gives an empty caption and icon -1.
TEST(SettlementIcon, positionFiveGivesCaptionAndIcon)
{
    struct Case
    {
        const char* status;
        const char* caption;
        int icon;
    };
    const Case cases[] = {{"    4", "Attentie!", 17}, {"    1", "OK", 8},          {"1111211", "Correctie", 11},
                          {"    3", "Overgeveild", 12}, {"    5", "", -1}, {"", "", -1}};
    for (const Case& c : cases) {
        const SettlementIcon i = SettlementIconOf(QLatin1String(c.status));
        EXPECT_EQ(i.caption, QLatin1String(c.caption)) << c.status;
        EXPECT_EQ(i.icon, c.icon) << c.status;
    }
}

// Builds notes and purchases straight in the database through the inherited connection, then opens
// the viewer over them. notesChanged counts the viewer's change callbacks within one test.
class EDAViewerTest : public kv::test::AflevDModTest
{
protected:
    // Inserts one AVBRIEVEN row under the fixture's listId, with supplier 500 and buyer EAN
    // 8712345678906, and returns its ID from RETURNING. The default status has '4' at index 4, so
    // a fresh note shows "Attentie!".
    qint64 note(int veiling, int abtype, const QString& nr, const QString& sellDate, const QString& status = QStringLiteral("    4"))
    {
        const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                     "SELLDATE, ABTYPE, STATUS, EANBUYER, PRODUCTTYPE) VALUES (:L, 500, :N, :V, "
                                                     ":D, :T, :S, 8712345678906, 4) RETURNING ID"),
                                      {{QStringLiteral("L"), listId}, {QStringLiteral("N"), nr}, {QStringLiteral("V"), veiling},
                                       {QStringLiteral("D"), QDate::fromString(sellDate, Qt::ISODate)},
                                       {QStringLiteral("T"), abtype}, {QStringLiteral("S"), status}})
                              .toLongLong();
        // Exactly one lot per note: 4 fust of 50 with a lot price of 100, and an EDAMEMO that ends
        // in the note number. The buyer-bound test expects a total of 200 (4 × 50), a total price
        // of 100 and a unit price of 0.5 (100 / 200), so these numbers must stay in step with it.
        conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST, PARTIJPRIJS, "
                                    "EDAMEMO) VALUES (:A, 1, 100, 4, 50, 100, 'AVbr.Nr : ' || :N)"),
                     {{QStringLiteral("A"), id}, {QStringLiteral("N"), nr}});
        return id;
    }
    // Adds one purchase to each lot of the note, for buyer 501 named 'Jansen' at price 0.5 with
    // unit code 3. The name test counts rows not named 'Jansen' to prove that nothing else was
    // stored.
    void purchase(qint64 noteId, int aantal, double totPrijs)
    {
        conn.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, AANTAL, PRIJS, TOTPRIJS, KOPERNAAM, AANTALEENHEID) "
                                    "SELECT ID, 501, :A, 0.5, :T, 'Jansen', 3 FROM AVPARTIJEN WHERE IDAVB = :N"),
                     {{QStringLiteral("A"), aantal}, {QStringLiteral("T"), totPrijs}, {QStringLiteral("N"), noteId}});
    }
    // Each call opens a fresh viewer with no auction filter (-1), the given auction selector and
    // the given note as current. processEvents lets the window finish showing before the test
    // reads its widgets.
    std::unique_ptr<TEDAtextForm> viewer(qint64 current, int selector = 0)
    {
        // Commits the inserted rows while keeping the transaction, so the refreshed lists and the
        // viewer's queries work on the same data.
        conn.commitRetaining();
        lists->refresh();
        EDAViewerEnvironment env;
        env.connection = &conn;
        env.lists = lists.get();
        env.reg = reg.get();
        env.veilingFilter = [] { return -1; };
        env.selectorVeiling = [selector] { return selector; };
        env.currentNoteId = [current] { return current; };
        env.notesChanged = [this] { ++notesChanged; };
        env.reportsFolder = m_dir.filePath(QStringLiteral("reports"));
        auto w = std::make_unique<TEDAtextForm>(env);
        // Cleared so that close() only hides the window. The unique_ptr stays the owner, so a test
        // can still query the viewer after closing it, as the name test does with isVisible().
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->showNonModal();
        QApplication::processEvents();
        return w;
    }
    // Reads the label that shows the caption chosen by SettlementIconOf.
    QString caption(TEDAtextForm& w) { return w.findChild<QLabel*>(QStringLiteral("EDAStatusLabel"))->text(); }

    int notesChanged = 0;
};

// The viewer opens on the note passed as current rather than on the first one inserted (111), and
// its lot row follows that note. Accepting the settlement turns the status character at index 4
// into '1': the caption becomes "OK" and notesChanged fires exactly once.
TEST_F(EDAViewerTest, opensOnTheCurrentNoteAndAcceptingTheSettlementSetsItOK)
{
    note(1, 0, QStringLiteral("111"), QStringLiteral("2026-03-10"));
    const qint64 current = note(1, 0, QStringLiteral("222"), QStringLiteral("2026-03-11"));
    auto w = viewer(current);
    EXPECT_EQ(w->viewer().notes().value(QStringLiteral("ID")).toLongLong(), current);
    EXPECT_EQ(w->viewer().lots().value(QStringLiteral("EDAMEMO")).toString(), QStringLiteral("AVbr.Nr : 222"));
    EXPECT_EQ(caption(*w), QStringLiteral("Attentie!"));
    // A refusal of what is typed names its control as the window shows it.
    EXPECT_EQ(kv::test::misnamedTypedTexts(*w), QStringList());
    w->ResetEDA_OK_BitBtnClick();
    EXPECT_EQ(caption(*w), QStringLiteral("OK"));
    EXPECT_EQ(notesChanged, 1);
    // Stored: another attachment reads it.
    auto other = connect();
    // mid(4, 1) reads the same status position that SettlementIconOf uses.
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = %1").arg(current)).toString().mid(4, 1),
              QStringLiteral("1"));
}

// Only an ABTYPE 1 note with zero or one purchase can be rebuilt. The button is clicked in every
// case, and in the other cases the purchase count must stay as it was.
TEST_F(EDAViewerTest, theBuyerBoundPurchaseIsMadeFromTheLotOnlyForAOneOrNoPurchaseBBNote)
{
    struct Case
    {
        const char* name;
        int abtype;
        int purchases;
        bool rebuilt;
    };
    const Case cases[] = {{"none", 1, 0, true}, {"one", 1, 1, true}, {"two", 1, 2, false}, {"clock note", 0, 1, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pre-increment inside arg gives each case its own note number (301 to 304), all under
        // auction 3 on the same day.
        const qint64 id = note(3, c.abtype, QStringLiteral("30%1").arg(++n), QStringLiteral("2026-03-12"));
        for (int i = 0; i < c.purchases; ++i)
            purchase(id, 1 + i, 10);
        auto w = viewer(id);
        EXPECT_EQ(w->viewer().CanSetBBkoper(), c.rebuilt);
        w->SetBBkoperBtnClick();
        const QString where = QStringLiteral(" FROM AANKOPEN K JOIN AVPARTIJEN P ON P.ID = K.IDPARTIJ WHERE P.IDAVB = %1").arg(id);
        if (c.rebuilt) {
            // A rebuilt note holds exactly one purchase taken from the lot. It has 4 fust, a total
            // of 200, a price of 0.5 (100 / 200) and a total price of 100, plus the note's buyer
            // EAN, product type 4 and unit 3. This holds even in the "none" case, where no
            // purchase existed before.
            EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*)") + where).toInt(), 1);
            EXPECT_EQ(scalar(QStringLiteral("SELECT K.AANTAL") + where).toInt(), 4);
            EXPECT_EQ(scalar(QStringLiteral("SELECT K.TOTAANTAL") + where).toInt(), 200);
            EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT K.PRIJS") + where).toDouble(), 0.5);
            EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT K.TOTPRIJS") + where).toDouble(), 100);
            EXPECT_EQ(scalar(QStringLiteral("SELECT K.KOPEREAN") + where).toLongLong(), 8712345678906LL);
            EXPECT_EQ(scalar(QStringLiteral("SELECT K.PRODUCTTYPE") + where).toInt(), 4);
            EXPECT_EQ(scalar(QStringLiteral("SELECT K.KOOPTYPEINDEX") + where).toInt(), 0);
            EXPECT_EQ(scalar(QStringLiteral("SELECT K.AANTALEENHEID") + where).toInt(), 3);
        } else {
            // With two purchases, or on a clock note (ABTYPE 0), the click leaves the purchases
            // untouched.
            EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*)") + where).toInt(), c.purchases);
        }
        w->close();
    }
}

// A buyer's name written into the purchases with characters the database cannot hold is refused aloud, by its
// column, when the row is left; nothing reaches the database as '?'.
TEST_F(EDAViewerTest, aBuyerNameTheDatabaseCannotHoldIsRefusedByItsColumnWhenTheRowIsLeft)
{
    // Two purchases, so the grid has a second row to click, and clicking it leaves the edited row.
    const qint64 id = note(3, 1, QStringLiteral("401"), QStringLiteral("2026-03-12"));
    purchase(id, 1, 10);
    purchase(id, 2, 10);
    auto w = viewer(id);
    auto* grid = w->findChild<kv::ui::DataGrid*>(QStringLiteral("KoperscxGrid"));
    ASSERT_TRUE(grid);
    QTableView* view = grid->view();
    const QModelIndex cell = grid->gridModel()->index(0, grid->gridModel()->columnOfField(QStringLiteral("KOPERNAAM")));
    ASSERT_TRUE(cell.isValid());
    // The click needs the window on screen, so that visualRect maps to a real point in the
    // viewport.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // As an editor hands over what was typed; then another purchase is clicked.
    ASSERT_TRUE(grid->gridModel()->setData(cell, QStringLiteral("Kwiaty \u0141\u00f3d\u017a")));
    // Moving to row 1 posts the edited row. The refusal names the column caption "Kopernaam" and
    // lists only the characters that cannot be stored, here Ł and ź, while ó passes.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell.siblingAtRow(1)).center());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Het veld \"Kopernaam\" bevat tekens die de database niet kan bewaren: \"\u0141\", "
                                         "\"\u017a\".\r\nVervang of verwijder deze tekens.")});
    // Closing with the refused name pending: said again, the window stays to mend it.
    dialogs.clear();
    w->close();
    // close() is refused while the bad name is pending: the window stays visible and the error is
    // shown once more.
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    // Gone anyway (the program ends): the name is dropped, nothing stored.
    w.reset();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE KOPERNAAM <> 'Jansen'")).toInt(), 0);
}

// Three notes: one of auction 1 on 10 March and two of auction 3 on 11 March, with the last one as
// current. Selector 0 lists both days; selector 3 lists only the day of auction 3.
TEST_F(EDAViewerTest, theDayListFollowsTheAuctionSelectorAndFiltersTheNotes)
{
    note(1, 0, QStringLiteral("101"), QStringLiteral("2026-03-10"));
    note(3, 0, QStringLiteral("301"), QStringLiteral("2026-03-11"));
    const qint64 last = note(3, 0, QStringLiteral("302"), QStringLiteral("2026-03-11"));
    for (auto [selector, days] : {std::pair{0, 2}, std::pair{3, 1}}) {
        SCOPED_TRACE(selector);
        auto w = viewer(last, selector);
        // With the day page shown, the notes are filtered to the selected day. That starts as the
        // current note's day, which gives two notes and the label "2 aanvoerbrieven".
        w->ShowPage(true);
        EXPECT_EQ(w->viewer().days().recordCount(), days);
        EXPECT_EQ(w->viewer().notes().recordCount(), 2); // the two notes of 11 March
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("AVBcountlabel"))->text(), QStringLiteral("2 aanvoerbrieven"));
        if (selector == 0) {
            // Moving to the other day, which only selector 0 offers, filters the notes down to
            // note 101.
            w->viewer().days().first();
            EXPECT_EQ(w->viewer().notes().recordCount(), 1);
            EXPECT_EQ(w->viewer().notes().value(QStringLiteral("ABVOLGNR")).toString(), QStringLiteral("101"));
        }
        // Hiding the page drops the day filter, so all three notes are back.
        w->ShowPage(false);
        EXPECT_EQ(w->viewer().notes().recordCount(), 3);
        w->close();
    }
}

// Dates follow the program's locale. Each drop-down of the purchase grid lists fixed texts and
// stores a code for the pick.
TEST_F(EDAViewerTest, theSaleDateShowsInTheProgramsFormatAndUnitsAndCurrencyArePicked)
{
    // The default locale is process-wide, so it is saved here and restored at the end.
    const QLocale before;
    QLocale::setDefault(kv::programLocale());
    const qint64 id = note(1, 0, QStringLiteral("401"), QStringLiteral("2026-12-12"));
    purchase(id, 2, 10);
    auto w = viewer(id);
    const QString shown = QLocale().toString(QDate(2026, 12, 12), QLocale::ShortFormat);
    // The program's short format is day-month-year joined by dashes.
    EXPECT_EQ(shown, QStringLiteral("12-12-2026"));
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("SELLDATE"))->text(), shown);
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("VeilDatumEdit"))->text(), shown);

    auto* view = w->findChild<QTableView*>(QStringLiteral("KoperscxGridDBTableView2"));
    ASSERT_TRUE(view);
    QAbstractItemModel* m = view->model();
    // Finds a column by its visible header caption rather than by field name, and returns -1 when
    // none matches.
    const auto columnOf = [m](const QString& caption) {
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        return -1;
    };
    struct Case
    {
        const char* caption;
        const char* field;
        QStringList shown;  // the list's texts
        int pick;
        int stored;
    };
    // The unit lists store the pick plus one: Bos at index 1 stores 2 and Container at index 4
    // stores 5. The currency stores the index itself: Euro at 1 stores 1.
    const Case cases[] = {
        {"AantalEenheid", "AANTALEENHEID", {"Stuks", "Bos", "Fust", "Laag (tableaus)", "Container", "(onbekend)"}, 1, 2},
        {"PrijsEenheid", "PRIJSEENHEID", {"Stuks", "Bos", "Fust", "Laag (tableaus)", "Container", "(onbekend)"}, 4, 5},
        {"Valuta", "CURRENCYUNIT", {"Fl.", "Euro"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const int column = columnOf(QLatin1String(c.caption));
        ASSERT_GE(column, 0);
        const QModelIndex cell = m->index(0, column);
        // The editor of the cell before is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* box = view->viewport()->findChild<ui::LookupCombo*>();
        ASSERT_TRUE(box);
        QStringList texts;
        for (int r = 0; r < box->rowCount(); ++r)
            texts << box->columnText(r, 0);
        EXPECT_EQ(texts, c.shown);
        box->setCurrentIndex(c.pick);
        // commitOpenEditor writes the pick into the model, and checkBrowseMode posts the purchase
        // row, so the database query sees the code.
        EXPECT_TRUE(ui::commitOpenEditor(view));
        w->viewer().purchases().checkBrowseMode();
        EXPECT_EQ(scalar(QStringLiteral("SELECT K.%1 FROM AANKOPEN K JOIN AVPARTIJEN P ON P.ID = K.IDPARTIJ WHERE P.IDAVB = %2")
                             .arg(QLatin1String(c.field))
                             .arg(id))
                      .toInt(),
                  c.stored);
    }
    w->close();
    QLocale::setDefault(before);
}

// The drop-down cells of the purchases, typed at speed with real keys, whichever way the edit ends: a unit named
// whole or in part is stored by its code, a buyer typed by the start of its number; a buyer no item starts with is
// refused by the column's name, the purchase keeps its buyer.
TEST_F(EDAViewerTest, aPurchaseDropDownCellStoresWhatWasTypedHoweverTheEditEnds)
{
    // A buyer whose EAN starts with 871234500001, so typing those twelve digits completes to
    // 8712345000011.
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, ACTIVE) "
                                "VALUES (8712345000011, 'Jansen Bloemen', 11, 'B', 1)"));
    const qint64 id = note(1, 0, QStringLiteral("401"), QStringLiteral("2026-12-12"));
    purchase(id, 2, 10);
    struct Case
    {
        const char* caption;
        const char* field;
        const char* typed;
        const char* stored;
        const char* refused = nullptr; // a part of the refusal
    };
    // Each text is typed with every ending key. "99" starts no buyer EAN, so the refusal names the
    // caption "Koper EAN" and the stored EAN stays the one reset before each run.
    const Case cases[] = {
        {"AantalEenheid", "AANTALEENHEID", "Bos", "2"},
        {"AantalEenheid", "AANTALEENHEID", "Fu", "3"},
        {"PrijsEenheid", "PRIJSEENHEID", "Cont", "5"},
        {"Valuta", "CURRENCYUNIT", "Eu", "1"},
        {"Koper EAN", "KOPEREAN", "871234500001", "8712345000011"},
        {"Koper EAN", "KOPEREAN", "99", "8712345678906", "'99' staat niet in de lijst van Koper EAN."},
    };
    const char* const ends[] = {"{Return}", "{Tab}", "{Backtab}", "{Click}"};
    for (const Case& c : cases)
        for (const char* end : ends) {
            SCOPED_TRACE(std::string(c.caption) + " " + c.typed + " " + end);
            // Resets the purchase before each run, so every case starts from unit 3, price unit 1,
            // currency 0 and the note's buyer, whatever the previous run stored.
            conn.execute(QStringLiteral("UPDATE AANKOPEN SET AANTALEENHEID = 3, PRIJSEENHEID = 1, CURRENCYUNIT = 0, "
                                        "KOPEREAN = 8712345678906"));
            auto w = viewer(id);
            // The keys are typed as real input, so the window must be active and the view focused
            // before pressKeys runs.
            QApplication::setActiveWindow(w.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
            auto* view = w->findChild<QTableView*>(QStringLiteral("KoperscxGridDBTableView2"));
            ASSERT_TRUE(view);
            QAbstractItemModel* m = view->model();
            int column = -1;
            for (int k = 0; k < m->columnCount() && column < 0; ++k)
                if (m->headerData(k, Qt::Horizontal).toString() == QLatin1String(c.caption))
                    column = k;
            ASSERT_GE(column, 0);
            const QModelIndex cell = m->index(0, column);
            view->scrollTo(cell);
            view->setCurrentIndex(cell);
            view->setFocus(Qt::OtherFocusReason);
            // pressKeys types the text followed by the ending token. To end with a click, the
            // callback clicks the neighbouring cell (the one to the left, or to the right in
            // column 0) and lets the events run.
            kv::test::pressKeys(QLatin1String(c.typed) + QLatin1String(end), view, [&](const QString&) {
                const QModelIndex other = cell.sibling(0, column > 0 ? column - 1 : column + 1);
                view->scrollTo(other);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(other).center());
                QApplication::processEvents();
            });
            if (c.refused) {
                const QStringList errors = dialogs.texts(ui::Icon::Error);
                ASSERT_EQ(errors.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
                EXPECT_EQ(errors.first(), QLatin1String(c.refused));
            } else {
                EXPECT_EQ(dialogs.allTexts(), QStringList{});
            }
            // Commits any editor still open and posts the row, so the value read back is what the
            // edit left.
            ui::commitOpenEditor(view);
            w->viewer().purchases().checkBrowseMode();
            // Trimmed so that a padded column value still compares equal to the expected code.
            EXPECT_EQ(scalar(QStringLiteral("SELECT K.%1 FROM AANKOPEN K JOIN AVPARTIJEN P ON P.ID = K.IDPARTIJ "
                                            "WHERE P.IDAVB = %2")
                                 .arg(QLatin1String(c.field))
                                 .arg(id))
                          .toString()
                          .trimmed(),
                      QLatin1String(c.stored));
            // The window is closed and destroyed and the dialogs are cleared, so the next run sees
            // only its own messages.
            w->close();
            w.reset();
            dialogs.clear();
        }
}

// Totals of 81 and 12.5 show as "81,00" and "12,50" in the program locale. The texts are sorted
// because the row order is not what is checked.
TEST_F(EDAViewerTest, thePurchaseTotalsShowTwoDecimals)
{
    const QLocale before;
    QLocale::setDefault(kv::programLocale());
    const qint64 id = note(1, 0, QStringLiteral("402"), QStringLiteral("2026-12-12"));
    purchase(id, 2, 81);
    purchase(id, 3, 12.5);
    auto w = viewer(id);
    auto* view = w->findChild<QTableView*>(QStringLiteral("KoperscxGridDBTableView2"));
    ASSERT_TRUE(view);
    QAbstractItemModel* m = view->model();
    QStringList shown = kv::test::columnTexts(*m, QStringLiteral("TotPrijs"));
    ASSERT_FALSE(shown.isEmpty());
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("12,50"), QStringLiteral("81,00")}));
    w->close();
    QLocale::setDefault(before);
}

TEST_F(EDAViewerTest, theNoteReportIsPrintedToAPdfThatReadsBack)
{
    // Skipped without pdftotext, which reads the exported PDF back as text.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    // Status '1' at index 4, and purchases of 60 and 40, so the note total prints as "100,00".
    const qint64 id = note(1, 0, QStringLiteral("4711"), QStringLiteral("2026-03-10"), QStringLiteral("    1"));
    purchase(id, 3, 60);
    purchase(id, 1, 40);
    auto w = viewer(id);
    // Saves a screenshot of the viewer only when KV_SCREENSHOT_DIR is set.
    if (const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !shots.isEmpty())
        w->grab().save(shots + QStringLiteral("/eda-viewer.png"));
    QPointer<ui::TJQPreviewForm> preview = w->RunReport(1, nullptr, QStringLiteral("eda_avb.kvr"), w->EDAReportFolder());
    ASSERT_TRUE(preview) << dialogs.allTexts().join(u'|').toStdString();
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("eda.pdf"));
    // The chooser is replaced so that saving writes to the temporary path without asking. It is
    // reset after the save, so later tests get the normal chooser again.
    ui::TJQPreviewForm::setFileChooser([&](QWidget*, const QString&, const QStringList&) {
        return std::make_optional(std::make_pair(pdf, 0));
    });
    EXPECT_TRUE(preview->saveToFile(QStringLiteral("Exporteer")));
    ui::TJQPreviewForm::setFileChooser({});
    const QString text = kv::test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("EDA rapport aanvoerbrief 4711"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Totaal aanvoerbrief"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("100,00"))) << text.toStdString();
    // The preview window is deleted through its guarded pointer before the viewer goes.
    delete preview.data();
}

} // namespace
