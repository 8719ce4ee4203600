// Every drop-down of the note windows, typed at speed with real keys: a code typed whole is stored, not the longer
// one the box completed it to, whatever key or click ends the edit; an open list shows the item typed, not one past
// it; Tab in an open list takes the item it shows and moves on. The stored rows are read back from the database.
#include "tests/supplynotes/avbriefform_fixture.h"
#include "tests/support/typing.h"

#include "supplynotes/ui/notegrid.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

// The ways an edit ends, each appended to what is typed; "{Click}" clicks elsewhere with the mouse.
const char* const kEnds[] = {"{Return}", "{Tab}", "{Backtab}", "{Click}"};

class DropDownTypingTest : public AVBriefFormTest
{
protected:
    void SetUp() override
    {
        AVBriefFormTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Container codes whose numbers start alike: 575 is the fixture's own.
        conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (57, 'Doos klein')"));
        conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (581, 'Zak')"));
        conn.commitRetaining();
        // The note's numbers and paper may change.
        reg->writeBool(QStringLiteral("LockUsedBriefNrs"), false);
    }

    // Runs statements (';' between), commits them and reads the lists of the notes again.
    void prepare(const char* statements)
    {
        if (statements)
            for (const QString& statement : QString::fromLatin1(statements).split(u';', Qt::SkipEmptyParts))
                conn.execute(statement);
        conn.commitRetaining();
        for (db::Dataset* list : {&mod->tbSortcodes(), &mod->tbSKvalues(), &mod->tbAflevFust(), &mod->tbSnelcodes(),
                                  &mod->tbIncoterms(), &mod->tbVeilgroepnrs(), &mod->tbEANkopersLU(),
                                  &mod->tbEANtransportLU(), &mod->tbEANlocLU()})
            if (list->isActive())
                list->refresh();
        mod->LoadSnelcodeList();
    }

    // The stored note of the auction (direct delivery: 0) in its window, shown and active; its ID.
    qint64 openNote(int veiling, const char* statements)
    {
        const qint64 id = addNote(veiling, QStringLiteral("000301"), 1, kFust, 10);
        // A sale still to come; a direct delivery's partij has a price.
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET SELLDATE = CURRENT_DATE + 1"));
        if (veiling == 0)
            conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET BBPRIJS = 1"));
        prepare(statements);
        if (veiling == 0)
            openDirectWindow(id);
        else
            openExisting(id, veiling);
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return id;
    }

    QTableView* grid(const char* name = "PartijenGrid")
    {
        auto* view = form->findChild<QTableView*>(QLatin1String(name));
        showPageOf(view);
        return view;
    }

    // Brings the tab that holds the control to the front.
    void showPageOf(QWidget* control)
    {
        if (!control)
            return;
        for (auto* tabs : form->findChildren<QTabWidget*>())
            for (int t = 0; t < tabs->count(); ++t)
                if (tabs->widget(t)->isAncestorOf(control))
                    tabs->setCurrentIndex(t);
    }

    // The cell of the first partij that edits field, made current in a focused grid.
    QModelIndex focusCell(QTableView* view, const QString& field)
    {
        auto* model = view ? qobject_cast<supplynotes::RecordRowsModel*>(view->model()) : nullptr;
        if (!model)
            return {};
        for (int row = 0; row < model->rowsPerRecord() && row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (const supplynotes::GridCell* c = model->cell(model->index(row, column));
                    c && c->field == field && c->editor != supplynotes::CellEditor::None
                    && !view->isColumnHidden(column)) {
                    const QModelIndex cell = model->index(row, column);
                    view->scrollTo(cell);
                    view->setCurrentIndex(cell);
                    view->setFocus(Qt::OtherFocusReason);
                    return cell;
                }
        return {};
    }

    // Types keys into the grid; "{Click}" clicks another cell of the grid, "{List}" opens the open editor's list.
    void typeInGrid(QTableView* view, const QModelIndex& cell, const QString& keys)
    {
        test::pressKeys(keys, view, [&](const QString& name) {
            if (name == u"Click") {
                // The nearest cell shown of the same row.
                QModelIndex other;
                for (int step = 1; !other.isValid() && step < view->model()->columnCount(); ++step)
                    for (int column : {cell.column() - step, cell.column() + step})
                        if (!other.isValid() && column >= 0 && column < view->model()->columnCount()
                            && !view->isColumnHidden(column))
                            other = cell.sibling(cell.row(), column);
                view->scrollTo(other);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  view->visualRect(other).center());
                QApplication::processEvents();
            }
        });
    }

    // The partij as stored: posted as the navigator's post button does, read back from the table.
    QVariant storedPartij(qint64 note, const char* field)
    {
        QApplication::processEvents();
        if (auto* post = form->findChild<QAction*>(QStringLiteral("PartijPost")); post && post->isEnabled())
            post->trigger();
        return sql(QStringLiteral("SELECT %1 FROM AVPARTIJEN WHERE IDAVB = :ID").arg(QLatin1String(field)),
                   {{QStringLiteral("ID"), note}});
    }

    // The note as stored after OK.
    QVariant storedNote(qint64 note, const char* field)
    {
        QApplication::processEvents();
        if (form->isVisible())
            click("OKBtn");
        EXPECT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
        endEdit();
        return sql(QStringLiteral("SELECT %1 FROM AVBRIEVEN WHERE ID = :ID").arg(QLatin1String(field)),
                   {{QStringLiteral("ID"), note}});
    }

    void closeNote()
    {
        if (form) {
            if (form->isVisible())
                form->CancelBtnClick();
            endEdit();
            mod->setNoteWindow(nullptr);
            form->hide();
            form.reset();
        }
        conn.rollbackRetaining();
        for (const char* table : {"AVPARTIJEN", "AVBRIEVEN", "AVBSNELCODES", "SORTCODES", "SKVALUES", "EANCOMNRS",
                                  "INCOTERMS", "UBDLANDCODES"})
            conn.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        conn.execute(QStringLiteral("DELETE FROM AFLEVFUST WHERE FUSTCODE NOT IN (57, 575, 581)"));
        conn.execute(QStringLiteral("DELETE FROM VEILGROEPNRS WHERE VEILGROEPNR NOT IN ('12', '7')"));
        conn.commitRetaining();
        dialogs.clear();
    }
};

QString text(const QVariant& value)
{
    return value.toString().trimmed();
}

TEST_F(DropDownTypingTest, aDropDownCellStoresTheCodeTypedWholeHoweverTheEditEnds)
{
    struct Case
    {
        const char* what;
        int veiling;
        const char* field;
        const char* before; // statements that make the lists
        const char* typed;
        const char* stored;
        const char* grid = "PartijenGrid";
    };
    const char* const sortValues = "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte');"
                                   "UPDATE AVPARTIJEN SET SK1 = 'S20';"
                                   "INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S20', '600', '60 cm');"
                                   "INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S20', '6', '6 cm')";
    const Case cases[] = {
        // A container code that is not (yet) in the list: not the list's 57 or 581 it starts.
        {"FH container code", 3, "FUSTCODE", nullptr, "5", "5"},
        {"FH container code of two digits", 3, "FUSTCODE", nullptr, "58", "58"},
        {"VBA container code", 1, "FUSTCODE", nullptr, "5", "5"},
        {"Plantion container code", 4, "FUSTCODE", nullptr, "58", "58"},
        {"direct container code", 0, "FUSTCODE", nullptr, "5", "5"},
        // A code of the list typed whole, a longer one of the list starting with it.
        {"FH container code of the list", 3, "FUSTCODE", nullptr, "57", "57"},
        {"FH container code of the list, whole", 3, "FUSTCODE", nullptr, "581", "581"},
        // Sort values: the note grid's and the sort-characteristics grid's.
        {"sort value", 3, "SK1VALUE", sortValues, "60", "60"},
        {"sort value of the list", 3, "SK1VALUE", sortValues, "6", "6"},
        {"sort value, sort grid", 3, "SK1VALUE", sortValues, "60", "60", "SortKenmGrid"},
        // Lists of fixed codes: the code typed whole.
        {"position A", 3, "PKA", nullptr, "4", "4"},
        {"inspection code", 3, "KEURCODE1", nullptr, "507", "507"},
        {"information code", 3, "INFOCODE", nullptr, "120", "120"},
        {"quick code typed whole", 4, "SNELCODE", "INSERT INTO AVBSNELCODES (SNELCODE, PRODUCTCODE, AANTALPERFUST) VALUES ('ROOS50', 100, 50);"
                                                  "INSERT INTO AVBSNELCODES (SNELCODE, PRODUCTCODE, AANTALPERFUST) VALUES ('ROOS5', 100, 50)",
         "ROOS5", "ROOS5"},
        {"country", 3, "COUNTRYOFORIGINCODE", "INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('NL', 'Nederland');"
                                              "INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('NO', 'Noorwegen')",
         "NO", "NO"},
    };
    for (const Case& c : cases)
        for (const char* end : kEnds) {
            SCOPED_TRACE(std::string(c.what) + " " + end);
            const qint64 id = openNote(c.veiling, c.before);
            QTableView* view = grid(c.grid);
            const QModelIndex cell = focusCell(view, QLatin1String(c.field));
            ASSERT_TRUE(cell.isValid()) << c.field;
            typeInGrid(view, cell, QLatin1String(c.typed) + QLatin1String(end));
            EXPECT_EQ(text(storedPartij(id, c.field)), QLatin1String(c.stored));
            EXPECT_EQ(dialogs.allTexts(), QStringList{});
            closeNote();
        }
}

// The open list of a drop-down cell shows the item typed whole, not the next one that starts with it; Return takes
// it and Tab takes it and moves on.
TEST_F(DropDownTypingTest, anOpenListShowsTheItemTypedWholeAndTabTakesIt)
{
    struct Case
    {
        const char* what;
        int veiling;
        const char* field;
        const char* before;
        const char* keys;
        const char* stored;
    };
    const Case cases[] = {
        {"container list, Return", 3, "FUSTCODE", "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (5, 'Bak')",
         "{F4}5{Return}", "5"},
        {"container list, Tab", 4, "FUSTCODE", "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (5, 'Bak')",
         "{F4}5{Tab}", "5"},
        {"container list, Shift+Tab", 0, "FUSTCODE", "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (5, 'Bak')",
         "{F4}5{Backtab}", "5"},
        {"container list searched, Tab", 3, "FUSTCODE", nullptr, "{F4}58{Tab}", "581"},
        {"inspection code list, Tab", 3, "KEURCODE1", nullptr, "{F4}50{Tab}", "504"},
        {"quick code list, Tab", 3, "SNELCODE", "INSERT INTO AVBSNELCODES (SNELCODE, PRODUCTCODE, AANTALPERFUST) VALUES ('ROOS50', 100, 50);"
                                               "INSERT INTO AVBSNELCODES (SNELCODE, PRODUCTCODE, AANTALPERFUST) VALUES ('ROOS5', 100, 50)",
         "{F4}ROOS5{Tab}", "ROOS5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = openNote(c.veiling, c.before);
        QTableView* view = grid();
        const QModelIndex cell = focusCell(view, QLatin1String(c.field));
        ASSERT_TRUE(cell.isValid()) << c.field;
        // The editor opens with the cell's value; F4 opens its list.
        typeInGrid(view, cell, QStringLiteral("{F2}") + QLatin1String(c.keys));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list stays open";
        const QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused && (focused == view || view->isAncestorOf(focused)));
        if (QLatin1String(c.keys).endsWith(u"{Tab}") || QLatin1String(c.keys).endsWith(u"{Backtab}"))
            EXPECT_NE(view->currentIndex(), cell) << "Tab moves on";
        EXPECT_EQ(text(storedPartij(id, c.field)), QLatin1String(c.stored));
        EXPECT_EQ(dialogs.allTexts(), QStringList{});
        if (QApplication::activePopupWidget())
            QApplication::activePopupWidget()->close();
        closeNote();
    }
}

// The drop-down boxes of the note window: what is typed is stored however the edit ends, and Tab in an open list
// takes the item it shows and moves on.
TEST_F(DropDownTypingTest, aDropDownBoxOfTheNoteWindowStoresWhatWasTypedOrShown)
{
    struct Case
    {
        const char* what;
        int veiling;
        const char* box; // the object name
        const char* before;
        const char* keys; // "{End}" stands for each way of ending the edit in turn
        const char* field;
        const char* stored;
    };
    // The buyer's tab belongs to a note sold directly (BB), whose partijen have a price.
#define KV_BUYERS                                                                                                \
    "UPDATE AVBRIEVEN SET ABTYPE = 1;UPDATE AVPARTIJEN SET BBPRIJS = 1;"                                          \
    "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, PLANTIONNR, ROLE_CODE, ACTIVE) "                             \
    "VALUES (8712345000011, 'Jansen Bloemen', 11, 11, 'B', 1);"                                                   \
    "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, PLANTIONNR, ROLE_CODE, ACTIVE) "                             \
    "VALUES (8712345000028, 'Jansen Export', 12, 12, 'B', 1);"                                                    \
    "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, PLANTIONNR, ROLE_CODE, ACTIVE) "                             \
    "VALUES (8712345000035, 'Jansen Export Holland', 13, 13, 'B', 1);"
    const char* const buyers = KV_BUYERS;
    const char* const carriers = "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE) "
                                 "VALUES (8712345000042, 'Trans Noord', 'C', 1);"
                                 "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE) "
                                 "VALUES (8712345000059, 'Trans Noordwest', 'C', 1)";
    // A note with its buyer chosen.
    const char* const incoterms = KV_BUYERS "UPDATE AVBRIEVEN SET EANBUYER = 8712345000011;"
                                  "INSERT INTO INCOTERMS (CODE, DESCR) VALUES ('CPT', 'Carriage paid to');"
                                  "INSERT INTO INCOTERMS (CODE, DESCR) VALUES ('CIP', 'Carriage and insurance')";
    const char* const groups = "INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, "
                               "PRODUCTTYPE, ACTIVE) VALUES (3, 2, '456', 'Tulpen', 0, 1);"
                               "INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, "
                               "PRODUCTTYPE, ACTIVE) VALUES (3, 2, '45', 'Irissen', 0, 1);"
                               // A group of the auction that is not listed (inactive): typed whole, it is stored.
                               "INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, "
                               "PRODUCTTYPE, ACTIVE) VALUES (3, 2, '4', 'Gerbera', 0, 0)";
#undef KV_BUYERS
    const Case cases[] = {
        // Editable boxes: the text typed, not the longer item it completes to.
        {"auction group typed", 3, "Veilgroepnr", groups, "4{End}", "VEILGROEPNR", "4"},
        {"auction group of the list", 3, "Veilgroepnr", groups, "45{End}", "VEILGROEPNR", "45"},
        {"quality group typed", 1, "Qcode", nullptr, "B{End}", "QCODE", "B"},
        {"incoterms code of the list", 3, "INCOTERMSTOD", incoterms, "CIP{End}", "INCOTERMSTOD", "CIP"},
        // Open lists: the item shown is taken by Tab, Shift+Tab or Return.
        {"buyer chosen in the open list", 3, "KoperSelecteer", buyers, "{F4}Jansen Export{Tab}", "EANBUYER",
         "8712345000028"},
        {"buyer chosen in the open list, Shift+Tab", 1, "KoperSelecteer", buyers, "{F4}Jansen E{Backtab}", "EANBUYER",
         "8712345000028"},
        {"buyer chosen in the open list, Return", 4, "KoperSelecteer", buyers, "{F4}Jansen Export H{Return}",
         "EANBUYER", "8712345000035"},
        {"incoterms chosen in the open list", 3, "INCOTERMSTOD", incoterms, "{F4}CI{Tab}", "INCOTERMSTOD", "CIP"},
        {"fiscal representative in the open list", 3, "FISCALREP", incoterms, "{F4}8712345000028{Tab}", "FISCALREP",
         "8712345000028"},
        {"carrier in the open list", 3, "CARRIER", carriers, "{F4}Trans Noord{Tab}", "CARRIER", "8712345000042"},
        {"follow-up carrier in the open list", 3, "CONNECTCAR", carriers, "{F4}Trans Noordw{Tab}", "CONNECTCAR",
         "8712345000059"},
        {"RFID version in the open list", 3, "RFIDWNRSREFVER", nullptr, "{F4}GS{Tab}", "RFIDWNRSREFVER", "3"},
        // A box without text of its own takes the item typed whole.
        {"paper typed", 4, "AVBpapertype", nullptr, "A4{End}", "AVBPAPERTYPE", "1"},
    };
    for (const Case& c : cases) {
        const QString keys = QLatin1String(c.keys);
        for (const char* end : kEnds) {
            if (!keys.contains(u"{End}") && end != kEnds[0])
                continue;
            SCOPED_TRACE(std::string(c.what) + " " + end);
            const qint64 id = openNote(c.veiling, c.before);
            fillValid(c.veiling);
            auto* box = form->findChild<QComboBox*>(QLatin1String(c.box));
            ASSERT_TRUE(box) << c.box;
            showPageOf(box);
            ASSERT_TRUE(QTest::qWaitFor([box] { return box->isVisible(); }, 5000));
            box->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(box->hasFocus());
            // Another box of the same page, to click into.
            QLineEdit* elsewhere = nullptr;
            for (QLineEdit* edit : box->parentWidget()->window()->findChildren<QLineEdit*>())
                if (!elsewhere && edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()
                    && !box->isAncestorOf(edit) && edit->focusPolicy() != Qt::NoFocus)
                    elsewhere = edit;
            ASSERT_TRUE(elsewhere);
            test::pressKeys(QString(keys).replace(QStringLiteral("{End}"), QLatin1String(end)), box,
                            [&](const QString& name) {
                                if (name == u"Click") {
                                    QTest::mouseClick(elsewhere, Qt::LeftButton);
                                    QApplication::processEvents();
                                }
                            });
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list stays open";
            if (keys.endsWith(u"{Tab}") || keys.endsWith(u"{Backtab}"))
                EXPECT_FALSE(box->hasFocus()) << "Tab moves on";
            EXPECT_EQ(dialogs.allTexts(), QStringList{});
            if (QApplication::activePopupWidget())
                QApplication::activePopupWidget()->close();
            EXPECT_EQ(text(storedNote(id, c.field)), QLatin1String(c.stored));
            closeNote();
        }
    }
}

} // namespace
