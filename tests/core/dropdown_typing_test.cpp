// The drop-downs of the settings and master-data windows, typed at speed with real keys: a code typed is stored,
// not the longer one the box completed it to, whatever key or click ends the edit. What is stored is read back: the
// settings from their file, the rows from the database.
#include "tests/core/aflevdmod_fixture.h"
#include "tests/support/typing.h"

#include "core/settings/deliverysettings.h"
#include "core/ui/afloptform.h"
#include "core/ui/labelprintdlg.h"
#include "core/ui/masterdataforms.h"
#include "platform/settings/appsettings.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/lookupcombo.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printsystem.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace kv;

namespace {

// The ways an edit ends, appended to what is typed; "{Click}" clicks another control with the mouse.
const char* const kEnds[] = {"{Return}", "{Tab}", "{Backtab}", "{Click}"};

// Fixture with the delivery module's database and dialogs from AflevDModTest, plus its own
// settings store, printer and countries dataset for building the delivery settings window.
class CoreDropDownTypingTest : public test::AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // The base SetUp may skip or fail, and then there is no database to fill.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Codes that start alike: a code typed whole is none of the longer ones.
        for (const char* statement : {"INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (57, 'Doos klein')",
                                      "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (575, 'Emmer')",
                                      "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (581, 'Zak')",
                                      "DELETE FROM SORTCODES",
                                      "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte')",
                                      "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S21', 'Rijpheid')",
                                      "INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (9123, 'Zinnia', 1)",
                                      "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE) "
                                      "VALUES (8712345000011, 'Jansen Bloemen', 'B', 1)"})
            conn.execute(QLatin1String(statement));
        // Fust codes 57, 575 and 581 share the start 5, and S20 and S21 the start S2, so typing 5,
        // 57 or S2 leaves the box something longer to complete to; SORTCODES is emptied first so
        // only these two share it. commitRetaining makes the rows visible to the windows' datasets
        // while the transaction stays open.
        conn.commitRetaining();
    }

    // Makes the window active with the control's page in front and the control focused as Tab focuses it.
    static void focusControl(QWidget* window, QWidget* control)
    {
        // Every tab page holding the control is brought to front, nested tabs included, since a
        // control on a hidden page cannot take focus.
        for (auto* tabs : window->findChildren<QTabWidget*>())
            for (int t = 0; t < tabs->count(); ++t)
                if (tabs->widget(t)->isAncestorOf(control))
                    tabs->setCurrentIndex(t);
        QApplication::setActiveWindow(window);
        // Activation and visibility are waited for, the latter up to 5 s, as both can come late; a
        // failure is reported but the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_TRUE(QTest::qWaitFor([control] { return control->isVisible(); }, 5000));
        // Tab as the reason, so the control reacts as when entered by Tab.
        control->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(control->hasFocus());
    }

    // Another text box shown beside the control, to click into.
    static QLineEdit* elsewhere(QWidget* window, QWidget* control)
    {
        // The first text box that can take a click: shown, enabled, editable, focusable, outside
        // the control (which rules out a combo box's own line edit) and in the same top-level
        // window; nullptr when none is found, which callers assert against.
        for (QLineEdit* edit : window->findChildren<QLineEdit*>())
            if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly() && edit->focusPolicy() != Qt::NoFocus
                && !control->isAncestorOf(edit) && edit->window() == window)
                return edit;
        return nullptr;
    }

    std::unique_ptr<core::TAflOptForm> deliverySettings()
    {
        core::AflOptEnvironment env;
        env.connection = &conn;
        env.settings = &app;
        env.delivery = &delivery;
        env.dialogs = &dialogs;
        env.printer = &printer;
        env.countries = &countries;
        env.aflev = mod.get();
        // The scheduled-run check always answers true.
        env.scheduledRun = [] { return true; };
        auto form = std::make_unique<core::TAflOptForm>(std::move(env));
        // initialize fills the window before show; the caller owns the window and closes it.
        form->initialize();
        form->show();
        return form;
    }

    // User and machine scopes live in the fixture's temporary folder, so what a window saves is
    // what each test reads back.
    settings::AppSettings app{settings::SettingsRoots{m_dir.filePath(QStringLiteral("app/user")),
                                                      m_dir.filePath(QStringLiteral("app/machine"))}};
    toolkit::PpdFilePrintSystem printers;
    toolkit::PrinterObject printer{printers};
    // Shares the fixture's connection; a test gives it its table before opening a window.
    db::Dataset countries{conn};
};

// Every container box and every sort-characteristic box of the delivery settings, and the quality groups: the code
// typed is the setting, whichever way the edit ends.
TEST_F(CoreDropDownTypingTest, theDeliverySettingsKeepTheCodeTyped)
{
    countries.setTableName(QStringLiteral("UBDLANDCODES"));
    struct Box
    {
        QString name;
        QString key;
        QString typed;
    };
    QList<Box> boxes;
    {
        auto form = deliverySettings();
        // The box list comes from a first window, closed unsaved by reject below.
        for (auto* box : form->findChildren<ui::LookupCombo*>()) {
            const QString name = box->objectName();
            static const QRegularExpression sk(QStringLiteral("^SK(\\d)(VBA|FH|VON)([bp])_cxLookupComboBox$"));
            // Container boxes: the key drops the box-name suffix, turns the FH prefix into BVF and
            // adds stdFustcode, so FHstdfustcxLookupComboBox stores BVFstdFustcode; the typed 5
            // starts 57, 575 and 581.
            if (name.endsWith(QLatin1String("stdfustcxLookupComboBox"))) {
                const QString prefix = name.chopped(int(qstrlen("stdfustcxLookupComboBox")));
                boxes.append({name, (prefix == u"FH" ? QStringLiteral("BVF") : prefix) + QStringLiteral("stdFustcode"),
                              QStringLiteral("5")});
            } else if (const auto m = sk.match(name); m.hasMatch()) {
                // Sort-characteristic boxes, SK with a digit, an auction and b or p, map to
                // SK<digit><auction>_<b|p> with FH again as BVF, so SK2FHb_cxLookupComboBox stores
                // SK2BVF_b; S2 starts S20 and S21.
                boxes.append({name,
                              QStringLiteral("SK%1%2_%3")
                                  .arg(m.captured(1), m.captured(2) == u"FH" ? QStringLiteral("BVF") : m.captured(2),
                                       m.captured(3)),
                              QStringLiteral("S2")});
            }
        }
        // Quality-group boxes are named as their keys and typed B.
        for (const char* prefix : {"VBA", "BVF", "VON"})
            boxes.append({QLatin1String(prefix) + QStringLiteral("stdQcode"), QLatin1String(prefix) + QStringLiteral("stdQcode"),
                          QStringLiteral("B")});
        form->reject();
    }
    // 4 container boxes, 24 sort-characteristic boxes and 3 quality-group boxes; a renamed or lost
    // box fails here instead of dropping out of the test.
    ASSERT_EQ(boxes.size(), 4 + 24 + 3);
    // A code of the list typed whole, while longer ones start with it.
    boxes.append({QStringLiteral("FHstdfustcxLookupComboBox"), QStringLiteral("BVFstdFustcode"), QStringLiteral("57")});
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes.at(i);
        // Each box with one way of ending; the first with every way.
        for (qsizetype e = 0; e < 4; ++e) {
            // Box 0 runs all four ends; any other box i only end i % 4, so box 5 ends with {Tab}
            // and box 6 with {Backtab}.
            if (i > 0 && e != i % 4)
                continue;
            SCOPED_TRACE((b.name + u' ' + QLatin1String(kEnds[e])).toStdString());
            // A fresh window per run, starting from what the store holds.
            auto form = deliverySettings();
            auto* box = form->findChild<QComboBox*>(b.name);
            ASSERT_TRUE(box);
            focusControl(form.get(), box);
            QLineEdit* other = elsewhere(form.get(), box);
            ASSERT_TRUE(other);
            // The callback runs for {Click}: it clicks the other text box and lets the events
            // settle.
            test::pressKeys(b.typed + QLatin1String(kEnds[e]), box, [other](const QString&) {
                QTest::mouseClick(other, Qt::LeftButton);
                QApplication::processEvents();
            });
            // Return may already have closed the window; otherwise OK is clicked here.
            if (form->isVisible())
                form->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
            EXPECT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
            EXPECT_EQ(dialogs.allTexts(), QStringList{});
            core::DeliverySettings written;
            // The settings are read anew from the store with default flags, so the check sees what
            // was written, not the window's copy.
            written.load(app, {});
            EXPECT_EQ(written.stringValue(b.key), b.typed);
            dialogs.clear();
        }
    }
}

// The drop-down cells of the quick-code window: a code typed is stored, not a longer one of the list; a part of a
// name typed names the item it completes to.
TEST_F(CoreDropDownTypingTest, theQuickCodeCellsStoreTheCodeTyped)
{
    // R1 is the row edited; its SK1 holds S20, whose value 600 the SK1VALUE case types a prefix
    // of.
    conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE) VALUES ('A0')"));
    conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE, SK1) VALUES ('R1', 'S20')"));
    conn.execute(QStringLiteral("INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S20', '600', '60 cm')"));
    conn.commitRetaining();
    struct Case
    {
        const char* field;
        const char* caption; // the column's caption, where several show the field
        const char* typed;
        QVariant stored;
    };
    // Codes typed are prefixes of longer items, 912 of 9123, 60 of 600, 58 of 581, and must be
    // stored as typed; text typed into the Productnaam column or as part of a name completes
    // instead, so Zin stores 9123 and Jans the buyer's EAN.
    const Case cases[] = {
        {"PRODUCTCODE", "", "912", 912},
        {"PRODUCTCODE", "Productnaam", "Zin", 9123},
        {"SK1", "", "S2", QStringLiteral("S2")},
        {"SK1VALUE", "", "60", QStringLiteral("60")},
        {"FUSTCODE", "", "58", 58},
        {"EANBUYER", "", "Jans", 8712345000011LL},
        {"PRODUCTTYPE", "", "Tul", 1},
    };
    int n = 0;
    for (const Case& c : cases)
        for (const char* end : kEnds) {
            SCOPED_TRACE(std::string(c.field) + " " + c.caption + " " + end);
            // Lookup tables left active by the previous pass are refreshed so they match the
            // rolled-back rows.
            for (db::Dataset* table : {&mod->tbSnelcodes(), &mod->tbProductcodes(), &mod->tbAllProductCodes(),
                                       &mod->tbSortcodes(), &mod->tbSKvalues(), &mod->tbEANkopersLU()})
                if (table->isActive())
                    table->refresh();
            core::TSnelCodesForm window(*mod, *reg, dialogs);
            window.show();
            ui::DataGrid* grid = window.grid();
            ASSERT_TRUE(grid);
            // The grid shows tbSnelcodes, and its current row is moved to R1.
            ASSERT_TRUE(mod->tbSnelcodes().locate({QStringLiteral("SNELCODE")}, {QStringLiteral("R1")}));
            int column = -1;
            // The column must show the case's field, compared without case, and carry the case's
            // caption when one is given.
            for (int k = 0; k < grid->gridModel()->columnCount() && column < 0; ++k)
                if (grid->gridModel()->columns()[size_t(k)].field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0
                    && (!*c.caption || grid->gridModel()->columns()[size_t(k)].caption == QLatin1String(c.caption)))
                    column = k;
            // A missing or hidden column fails this case only; the loop goes on, and the count at
            // the end fails too.
            if (column < 0 || grid->view()->isColumnHidden(column)) {
                ADD_FAILURE() << "no column " << c.field;
                continue;
            }
            // The dataset's current row is mapped to the grid model's row.
            const int row = grid->gridModel()->rowOfSource(grid->currentSourceRow());
            const QModelIndex cell = grid->gridModel()->index(row, column);
            grid->view()->scrollTo(cell);
            grid->view()->setCurrentIndex(cell);
            focusControl(&window, grid->view());
            QTableView* view = grid->view();
            test::pressKeys(QLatin1String(c.typed) + QLatin1String(end), view, [&](const QString&) {
                // The cell of the row's quick code.
                const QModelIndex other = cell.sibling(cell.row(), grid->columnOfField(QStringLiteral("OPM")));
                view->scrollTo(other);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(other).center());
                QApplication::processEvents();
            });
            EXPECT_EQ(dialogs.allTexts(), QStringList{});
            // Posting through the navigator writes the row so the database can be read back.
            window.navigator()->button(ui::DatasetNavigator::Post)->click();
            const QVariant value = conn.scalar(
                QStringLiteral("SELECT %1 FROM AVBSNELCODES WHERE SNELCODE = 'R1'").arg(QLatin1String(c.field)));
            // Strings are compared trimmed, numbers as 64-bit integers, which the EAN needs.
            if (c.stored.typeId() == QMetaType::QString)
                EXPECT_EQ(value.toString().trimmed(), c.stored.toString());
            else
                EXPECT_EQ(value.toLongLong(), c.stored.toLongLong());
            EXPECT_EQ(dialogs.allTexts(), QStringList{});
            window.reject();
            // The rollback undoes the posted row, so every case starts from R1 as inserted.
            conn.rollbackRetaining();
            dialogs.clear();
            ++n;
        }
    // Every case with every end must reach the end of the loop: 7 × 4 = 28 runs.
    EXPECT_EQ(n, int(std::size(cases) * std::size(kEnds)));
}

// The label window's drop-downs (no text of their own): the item typed whole is stored, whichever way the edit ends.
TEST_F(CoreDropDownTypingTest, theLabelWindowsBoxesStoreTheItemTyped)
{
    // Label 77 starts with TYPE 0.
    conn.execute(QStringLiteral("INSERT INTO LEVFUSTLABELS (ID, FLABELNAME, STATUS, TYPE, PAPERSIZE) VALUES (77, 'Eigen', 0, 0, 0)"));
    conn.commitRetaining();
    struct Case
    {
        const char* box;
        const char* typed;
        const char* field;
        int stored;
    };
    // Kett completes to the item stored as 1, Losse to the one stored as 0.
    const Case cases[] = {{"TYPE", "Kett", "TYPE", 1}, {"TYPE", "Losse", "TYPE", 0}};
    for (const Case& c : cases)
        for (const char* end : {"{Tab}", "{Backtab}", "{Click}"}) {
            SCOPED_TRACE(std::string(c.box) + " " + c.typed + " " + end);
            // Refreshed so the dataset shows the row as last posted.
            if (mod->tbLevFustLabels().isActive())
                mod->tbLevFustLabels().refresh();
            core::TLevFustLabelPrintDlgForm labels(*mod, *reg, dialogs);
            labels.show();
            ASSERT_TRUE(mod->tbLevFustLabels().locate({QStringLiteral("ID")}, {77}));
            auto* box = labels.findChild<QComboBox*>(QLatin1String(c.box));
            ASSERT_TRUE(box);
            focusControl(&labels, box);
            QLineEdit* other = elsewhere(&labels, box);
            ASSERT_TRUE(other);
            test::pressKeys(QLatin1String(c.typed) + QLatin1String(end), box, [other](const QString&) {
                QTest::mouseClick(other, Qt::LeftButton);
                QApplication::processEvents();
            });
            EXPECT_EQ(dialogs.allTexts(), QStringList{});
            // The row may still be in edit after the keys; it is posted before the database is
            // read.
            if (mod->tbLevFustLabels().isEditing())
                mod->tbLevFustLabels().post();
            EXPECT_EQ(conn.scalar(QStringLiteral("SELECT %1 FROM LEVFUSTLABELS WHERE ID = 77").arg(QLatin1String(c.field))).toInt(),
                      c.stored);
            labels.reject();
            dialogs.clear();
        }
}

} // namespace
