// Every editable cell of every kind of grid starts an edit the same way, typed with real keys and clicks: a typed
// key replaces the old value, F2 or a double click edits it; Return, Tab or leaving the cell stores what the cell
// means, on the row edited, and the keyboard stays in the grid.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/ui/labelprintdlg.h"
#include "core/ui/masterdataforms.h"
#include "messaging/ui/edatextform.h"
#include "platform/db/datasetmodel.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "supplynotes/ui/notegrid.h"
#include "toolkit/ui/numgrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

// Keys as a user presses them, each to the widget that has the focus (the grid, then its editor):
// "{F2}", "{End}", "{Tab}", "{BTab}" (Shift+Tab), "{Return}", "{Esc}" and "{Space}" are those keys, "{Dbl}" double-clicks the current cell,
// "{Out}" leaves the editor for the grid (a memo takes Tab as text), "{List:text}" clicks the item of that text in
// the open editor's list, any other character is typed.
void press(QTableView* grid, const QString& keys)
{
    // Each key goes to whatever has the focus at that moment, so after a key opens an editor the
    // following keys reach the editor.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
        if (keys.at(i) == u'{') {
            const qsizetype end = keys.indexOf(u'}', i);
            // The name between the braces; i then jumps to the closing brace.
            const QString name = keys.mid(i + 1, end - i - 1);
            i = end;
            if (name == u"Out") {
                // Giving the grid focus as a mouse click would takes it from the editor, and the
                // editor's focus loss ends the edit. Tab would not do this in a memo, which takes
                // Tab as text.
                grid->setFocus(Qt::MouseFocusReason);
                QApplication::processEvents();
                continue;
            }
            if (name.startsWith(u"List:")) {
                // A click on the item of that text in the open editor's list.
                QComboBox* box = qobject_cast<QComboBox*>(target);
                if (!box && target)
                    box = qobject_cast<QComboBox*>(target->parentWidget());
                const int row = box ? box->findText(name.mid(5)) : -1;
                EXPECT_GE(row, 0) << "no item " << qPrintable(name.mid(5));
                if (row < 0)
                    continue;
                box->showPopup();
                QAbstractItemView* list = box->view();
                // Waits up to ten seconds for the popup list to show before clicking in it.
                EXPECT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 10000));
                // The item's index uses the box's model column, the one its texts come from.
                const QModelIndex item = list->model()->index(row, box->modelColumn());
                list->scrollTo(item);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(item).center());
                QApplication::processEvents();
                // The window system gives the window its activation back as the list closes (offscreen does not).
                if (!QApplication::activeWindow() || !QApplication::activeWindow()->isVisible()) {
                    QApplication::setActiveWindow(grid->window());
                    EXPECT_TRUE(QTest::qWaitForWindowActive(grid->window()));
                }
                continue;
            }
            if (name == u"Dbl") {
                // As a window system delivers it: a click, then a press that is the double click.
                const QPoint at = grid->visualRect(grid->currentIndex()).center();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                QApplication::processEvents();
                continue;
            }
            if (name == u"BTab") {
                // Backtab is sent with Shift, as Shift+Tab arrives from a keyboard.
                QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
                QApplication::processEvents();
                continue;
            }
            // Names not listed here, "Space" among them, become the space key.
            const Qt::Key key = name == u"F2"       ? Qt::Key_F2
                                : name == u"End"    ? Qt::Key_End
                                : name == u"Tab"    ? Qt::Key_Tab
                                : name == u"Return" ? Qt::Key_Return
                                : name == u"Esc"    ? Qt::Key_Escape
                                                    : Qt::Key_Space;
            QTest::keyClick(target, key, Qt::NoModifier);
        } else {
            // Plain characters are sent as Latin-1 keys.
            QTest::keyClick(target, keys.at(i).toLatin1());
        }
        // Runs pending events after each key, so an editor opened or a value committed by this key
        // is in place before the next key chooses its target.
        QApplication::processEvents();
    }
}

// The cell of a note grid (two rows per partij) that edits field, in the first partij.
QModelIndex noteCell(QTableView* grid, const QString& field)
{
    // Null for any grid that is not a note row model, so the caller finds no cell.
    auto* model = qobject_cast<supplynotes::RecordRowsModel*>(grid->model());
    if (!model)
        return {};
    // Only the first partij's two rows are scanned. Cells without an editor are skipped, so a
    // display-only cell showing the same field is never chosen.
    for (int row = 0; row < 2 && row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            if (const supplynotes::GridCell* c = model->cell(model->index(row, column));
                c && c->field == field && c->editor != supplynotes::CellEditor::None)
                return model->index(row, column);
    return {};
}

// Picks the window and grid that open builds for a case and the place that stored reads back from.
enum class Grid { PartijenFH, PartijenPlantion, PartijenDirect, SortKenmFH, Fust, Companies, Products, Snelcodes, Purchases, NumGrid, Labels };

// One typed edit: the grid, the field, the value set before, the keys pressed and the value
// expected after.
struct Case
{
    const char* what;
    Grid grid;
    // In the note grids it is the field name. For the other grids, the part before '/' is the
    // field and the part after, when given, picks the column captioned so.
    const char* field; // a number grid: the column; "FIELD/Caption": the column of the field with that caption
    QVariant old;
    const char* keys;
    QVariant stored;
    // Run after the row holding the old value is made, so they can change that row or add list
    // entries.
    const char* before = nullptr; // statements (';' between) that make the cell shown, after the row is made
    const char* sortBy = nullptr; // the caption of the column header clicked first
    const char* storedIn = nullptr; // the field that holds what was typed, when not the cell's own
    const char* groupBy = nullptr; // the field the grid is grouped by first
};

// A grid of a window of rows (master data, purchases): the edited row among others, shown sorted or not.
struct RowsWindow
{
    std::unique_ptr<QWidget> window;
    ui::DataGrid* grid = nullptr;
    db::Dataset* rows = nullptr;
    QString keyField;
    QVariant key;
};

class CellEditingTest : public AVBriefFormTest
{
protected:
    // Releases the windows and their grids before the base fixture tears down the module and
    // connection.
    void TearDown() override
    {
        rowsWindow = {};
        owned.reset();
        AVBriefFormTest::TearDown();
    }

    // Shows the window of the grid with the cell's old value, the cell current and the grid focused; returns
    // the grid, or null.
    QTableView* open(const Case& c)
    {
        const QString field = QLatin1String(c.field);
        switch (c.grid) {
        case Grid::PartijenFH:
        case Grid::PartijenPlantion:
        case Grid::PartijenDirect:
        case Grid::SortKenmFH: {
            // FloraHolland cases use auction 3, Plantion 4 and direct notes 0; 0 opens the direct
            // window instead of an auction note.
            const int veiling = c.grid == Grid::PartijenFH || c.grid == Grid::SortKenmFH ? 3 : c.grid == Grid::PartijenPlantion ? 4 : 0;
            const qint64 id = addNote(veiling, QStringLiteral("000301"), 1, kFust, 10);
            // Writes the old value into the partij before any window opens, so the grid shows it.
            conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET %1 = :V WHERE IDAVB = :ID").arg(field),
                         {{QStringLiteral("V"), c.old}, {QStringLiteral("ID"), id}});
            if (c.before)
                for (const QString& statement : QString::fromLatin1(c.before).split(u';'))
                    conn.execute(statement);
            // Commits and refreshes the lists the grid's editors use, so codes inserted by the
            // case appear in their lists.
            conn.commitRetaining();
            for (db::Dataset* lists : {&mod->tbSortcodes(), &mod->tbSKvalues(), &mod->tbAflevFust(), &mod->tbSnelcodes()})
                if (lists->isActive())
                    lists->refresh();
            mod->LoadSnelcodeList();
            if (veiling == 0)
                openDirectWindow(id);
            else
                openExisting(id, veiling);
            shown = form.get();
            // The sort-feature grid is on its own tab, so the tab holding that page is made
            // current first.
            if (c.grid == Grid::SortKenmFH) {
                auto* page = form->findChild<QWidget*>(QStringLiteral("SortKenmPage"));
                auto* tabs = form->findChild<QTabWidget*>();
                for (int t = 0; page && tabs && t < tabs->count(); ++t)
                    if (tabs->widget(t)->isAncestorOf(page))
                        tabs->setCurrentIndex(t);
                grid = form->findChild<QTableView*>(QStringLiteral("SortKenmGrid"));
            } else {
                grid = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
            }
            return focus(grid ? noteCell(grid, field) : QModelIndex());
        }
        case Grid::Fust:
            return openRows<core::TAflevFustForm>(c, mod->tbAflevFust(), QStringLiteral("FUSTCODE"), 581,
                                                  "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (581, 'Zak')");
        case Grid::Companies:
            return openRows<core::TKoperNummersForm>(
                c, mod->tbEANcom(), QStringLiteral("EAN"), QStringLiteral("8712345000002"),
                "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE) VALUES ('8712345000001', 'Aalsmeer BV', 'B', 1);"
                "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE) VALUES ('8712345000002', 'Zon BV', 'B', 1)");
        case Grid::Products:
            return openRows<core::TProductCodesForm>(c, mod->tbAllProductCodes(), QStringLiteral("PRODUCTCODE"), 9002,
                                                     "INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (9001, 'Aster', 1);"
                                                     "INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (9002, 'Zinnia', 1)");
        case Grid::Snelcodes:
            return openRows<core::TSnelCodesForm>(c, mod->tbSnelcodes(), QStringLiteral("SNELCODE"), QStringLiteral("R1"),
                                                  "INSERT INTO AVBSNELCODES (SNELCODE) VALUES ('A0');"
                                                  "INSERT INTO AVBSNELCODES (SNELCODE) VALUES ('R1')");
        case Grid::Purchases: {
            // The purchases of a note's lot in the EDA window, with their counts and sums below.
            const qint64 note = addNote(1, QStringLiteral("000401"), 1);
            for (int buyer : {501, 502})
                conn.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, KOPERNAAM, AANTAL, TOTAANTAL) "
                                            "SELECT ID, :K, 'Jansen', 10, 10 FROM AVPARTIJEN WHERE IDAVB = :N"),
                             {{QStringLiteral("K"), buyer}, {QStringLiteral("N"), note}});
            conn.execute(QStringLiteral("UPDATE AANKOPEN SET %1 = :V WHERE KOPERNR = 502").arg(field), {{QStringLiteral("V"), c.old}});
            if (c.before)
                for (const QString& statement : QString::fromLatin1(c.before).split(u';'))
                    conn.execute(statement);
            conn.commitRetaining();
            lists->refresh();
            messaging::EDAViewerEnvironment env;
            env.connection = &conn;
            env.lists = lists.get();
            env.reg = reg.get();
            env.veilingFilter = [] { return -1; };
            env.selectorVeiling = [] { return 0; };
            env.currentNoteId = [note] { return note; };
            env.reportsFolder = m_dir.filePath(QStringLiteral("reports"));
            auto eda = std::make_unique<messaging::TEDAtextForm>(env);
            // The unique_ptr stays the only owner, so closing the window does not delete it behind
            // the test's back.
            eda->setAttribute(Qt::WA_DeleteOnClose, false);
            eda->showNonModal();
            db::Dataset& purchases = eda->viewer().purchases();
            auto* data = eda->findChild<ui::DataGrid*>(QStringLiteral("KoperscxGrid"));
            return showRows(c, std::move(eda), data, purchases, QStringLiteral("KOPERNR"), 502);
        }
        case Grid::NumGrid: {
            auto* numbers = new toolkit::TNumGrid;
            owned.reset(numbers);
            shown = numbers;
            numbers->table().setColCount(3);
            numbers->table().setRowCount(2);
            numbers->table().column(1).stringCol = true;
            numbers->table().column(2).setCheckBoxCol(true);
            // In a number grid the case's field is the column number as text; the old value goes
            // in row 1 of that column.
            const int column = QByteArray(c.field).toInt();
            numbers->table().setCell(column, 1, c.old.toString());
            numbers->show();
            grid = numbers;
            return focus(numbers->model()->index(1, column));
        }
        case Grid::Labels: {
            conn.execute(QStringLiteral("INSERT INTO LEVFUSTLABELS (ID, FLABELNAME, STATUS) VALUES (77, :V, 0)"),
                         {{QStringLiteral("V"), c.old}});
            conn.commitRetaining();
            auto labels = std::make_unique<core::TLevFustLabelPrintDlgForm>(*mod, *reg, dialogs);
            labels->show();
            grid = labels->findChild<QTableView*>(QStringLiteral("DBGrid1"));
            shown = labels.get();
            owned = std::move(labels);
            if (!grid)
                return nullptr;
            auto* model = qobject_cast<db::DatasetModel*>(grid->model());
            // The label grid's only row is the one just inserted, so the cell is on row 0.
            return focus(model ? model->index(0, model->columnOfField(field)) : QModelIndex());
        }
        }
        return nullptr;
    }

    // A window of rows made by the statements (';' between), the edited row (key) holding the old value.
    template <class Form>
    QTableView* openRows(const Case& c, db::Dataset& rows, const QString& keyField, const QVariant& key, const char* statements)
    {
        // The window's base rows come first, then the case's own statements.
        QStringList all = QString::fromLatin1(statements).split(u';');
        if (c.before)
            all += QString::fromLatin1(c.before).split(u';');
        for (const QString& statement : all)
            conn.execute(statement);
        // The table comes from the dataset, and only the field part before '/' is written.
        conn.execute(QStringLiteral("UPDATE %1 SET %2 = :V WHERE %3 = :K").arg(rows.tableName(), QString::fromLatin1(c.field).section(u'/', 0, 0), keyField),
                     {{QStringLiteral("V"), c.old}, {QStringLiteral("K"), key}});
        conn.commitRetaining();
        for (db::Dataset* table : {&rows, &mod->tbProductcodes(), &mod->tbAllProductCodes()})
            if (table->isActive())
                table->refresh();
        auto window = std::make_unique<Form>(*mod, *reg, dialogs);
        window->show();
        ui::DataGrid* data = window->grid();
        return showRows(c, std::move(window), data, rows, keyField, key);
    }

    // Sorts the grid by a click on a column header when the case says so, then makes the edited row's cell current.
    QTableView* showRows(const Case& c, std::unique_ptr<QWidget> window, ui::DataGrid* data, db::Dataset& rows,
                         const QString& keyField, const QVariant& key)
    {
        shown = window.get();
        // The window goes into rowsWindow before any check, so a null return still leaves it to
        // close and TearDown to release.
        rowsWindow = {std::move(window), data, &rows, keyField, key};
        if (!data || !QTest::qWaitForWindowExposed(shown))
            return nullptr;
        grid = data->view();
        const ui::GridModel* model = data->gridModel();
        // Finds a column by field, ignoring case, and, when a caption is given, by caption too; an
        // empty caption matches the first column of that field.
        auto columnOf = [model](const QString& field, const QString& caption) {
            for (int column = 0; column < model->columnCount(); ++column)
                if (model->columns()[size_t(column)].field.compare(field, Qt::CaseInsensitive) == 0
                    && (caption.isEmpty() || model->columns()[size_t(column)].caption == caption))
                    return column;
            return -1;
        };
        if (c.groupBy) {
            data->groupBy(QLatin1String(c.groupBy));
            // A grid that did not take the grouping gives null, so the case fails as having no
            // editable cell.
            if (model->groupColumns().empty())
                return nullptr;
            data->expandAll();
        }
        if (c.sortBy) {
            int sorted = -1;
            for (int column = 0; column < model->columnCount() && sorted < 0; ++column)
                if (model->columns()[size_t(column)].caption == QLatin1String(c.sortBy))
                    sorted = column;
            QHeaderView* header = grid->horizontalHeader();
            if (sorted < 0 || header->isSectionHidden(sorted))
                return nullptr;
            grid->scrollTo(model->index(0, sorted));
            // Clicks four pixels inside the header section, as a user sorting by that column
            // would. A click that leaves no sort key fails the case.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header->sectionViewportPosition(sorted) + 4, header->height() / 2));
            if (model->sortKeys().empty())
                return nullptr;
        }
        // Makes the edited row current in the dataset. rowOfSource then maps it to its shown row,
        // which sorting or grouping may have moved.
        if (!rows.locate({keyField}, {key}))
            return nullptr;
        const QString field = QLatin1String(c.field);
        const int column = columnOf(field.section(u'/', 0, 0), field.section(u'/', 1));
        const int row = model->rowOfSource(data->currentSourceRow());
        if (column < 0 || row < 0)
            return nullptr;
        // The edited row is not the first one shown: a grid that loses its place shows.
        EXPECT_GT(row, 0) << "the edited row is shown first";
        grid->scrollTo(model->index(row, column));
        return focus(model->index(row, column));
    }

    QTableView* focus(const QModelIndex& cell)
    {
        // Null for an invalid cell or a hidden column, so no case types into a cell the user
        // cannot see.
        if (!grid || !cell.isValid() || grid->isColumnHidden(cell.column()))
            return nullptr;
        // Keys reach only the active window, so the window is activated and awaited before the
        // grid takes focus.
        QApplication::setActiveWindow(shown->window());
        if (!QTest::qWaitForWindowActive(shown->window()))
            return nullptr;
        grid->setCurrentIndex(cell);
        grid->setFocus();
        // Keeps the edited cell for stored and for the refusal checks.
        at = cell;
        return grid;
    }

    // The value the cell holds now.
    QVariant stored(const Case& c)
    {
        // Reads storedIn when given, otherwise the case's own field without its caption part.
        const QString field = c.storedIn ? QLatin1String(c.storedIn) : QString::fromLatin1(c.field).section(u'/', 0, 0);
        switch (c.grid) {
        case Grid::PartijenFH:
        case Grid::PartijenPlantion:
        case Grid::PartijenDirect:
        case Grid::SortKenmFH:
            // Note cases read the partij record being edited, not the database, so values not yet
            // saved still count.
            return mod->tbEditAVpartijen().value(field);
        case Grid::Fust:
        case Grid::Companies:
        case Grid::Products:
        case Grid::Snelcodes:
        case Grid::Purchases:
            // The row edited is still the current one.
            EXPECT_EQ(rowsWindow.rows->value(rowsWindow.keyField).toString().trimmed(), rowsWindow.key.toString());
            return rowsWindow.rows->value(field);
        case Grid::NumGrid:
            // A number grid is read back from row 1 of the edited column, where open put the old
            // value.
            return static_cast<toolkit::TNumGrid*>(grid)->table().cell(at.column(), 1);
        case Grid::Labels:
            return mod->tbLevFustLabels().value(field);
        }
        return {};
    }

    void close(const Case& c)
    {
        // Note windows are cancelled and the edit ended, and mod lets go of the window before it
        // is destroyed.
        if (c.grid == Grid::PartijenFH || c.grid == Grid::PartijenPlantion || c.grid == Grid::PartijenDirect
            || c.grid == Grid::SortKenmFH) {
            form->CancelBtnClick();
            endEdit();
            mod->setNoteWindow(nullptr);
            form->hide();
            form.reset();
        } else if (auto* dialog = qobject_cast<QDialog*>(owned ? owned.get() : rowsWindow.window.get())) {
            // Row windows drop any unposted edit before the dialog is rejected.
            if (rowsWindow.rows && rowsWindow.rows->isEditing())
                rowsWindow.rows->cancel();
            dialog->reject();
        }
        rowsWindow = {};
        owned.reset();
        shown = nullptr;
        grid = nullptr;
        // Rolls back, then empties every table the cases write. It keeps the fixture's container
        // code kFust and product codes up to 9000, so each case starts from the same rows.
        conn.rollbackRetaining();
        for (const char* t : {"AANKOPEN", "AVPARTIJEN", "AVBRIEVEN", "AVBSNELCODES", "LEVFUSTLABELS", "SORTCODES", "SKVALUES",
                              "EANCOMNRS"})
            conn.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        conn.execute(QStringLiteral("DELETE FROM AFLEVFUST WHERE FUSTCODE <> %1").arg(kFust));
        conn.execute(QStringLiteral("DELETE FROM PRODUCTCODES WHERE PRODUCTCODE > 9000"));
        conn.commitRetaining();
    }

    QWidget* shown = nullptr;
    std::unique_ptr<QWidget> owned;
    RowsWindow rowsWindow;
    QTableView* grid = nullptr;
    QModelIndex at;
};

TEST_F(CellEditingTest, aTypedKeyReplacesTheValueF2EditsItAndTheCellStoresWhatItMeansInEveryGrid)
{
    const QDate date(2026, 3, 15);
    // Worked pairs show the two ways an edit starts. A typed key replaces: 50 becomes 25. F2 or a
    // double click keeps the text with the cursor at its end: 40 then 5 gives 405, "wit" then "te"
    // gives "witte". Code columns shown by a name store the code: "Flo" stores auction 2 and
    // "Verk" completes to role S.
    const Case cases[] = {
        // The partijen grid of each auction: drop-downs that take typed codes, lists, text, numbers, memos.
        {"FH container code", Grid::PartijenFH, "FUSTCODE", 0, "581{Tab}", 581},
        {"FH full container code", Grid::PartijenFH, "FUSTCODE", 575, "581{Tab}", 581},
        {"Plantion container code", Grid::PartijenPlantion, "FUSTCODE", 575, "581{Tab}", 581},
        {"Plantion container code of the list", Grid::PartijenPlantion, "FUSTCODE", 0, "581{Tab}", 581,
         "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (581, 'Bak')"},
        {"direct container code of the list", Grid::PartijenDirect, "FUSTCODE", 0, "581{Tab}", 581,
         "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (581, 'Bak');UPDATE AVPARTIJEN SET BBPRIJS = 1"},
        {"container code, F2 edits", Grid::PartijenPlantion, "FUSTCODE", 58, "{F2}1{Tab}", 581},
        // A code typed whole is the code, not a longer one the list completes it to.
        {"Plantion container code typed as itself", Grid::PartijenPlantion, "FUSTCODE", 0, "57{Tab}", 57,
         "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (57, 'Doos klein')"},
        {"direct container code typed as itself", Grid::PartijenDirect, "FUSTCODE", 0, "57{Tab}", 57,
         "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (57, 'Doos klein');UPDATE AVPARTIJEN SET BBPRIJS = 1"},
        {"sort value drop-down", Grid::PartijenFH, "SK1VALUE", QStringLiteral("040"), "60{Tab}", QStringLiteral("60"),
         "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte');UPDATE AVPARTIJEN SET SK1 = 'S20'"},
        {"sort value of the list", Grid::PartijenFH, "SK1VALUE", QStringLiteral("040"), "60{Tab}", QStringLiteral("60"),
         "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte');UPDATE AVPARTIJEN SET SK1 = 'S20';"
         "INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S20', '60', '60 cm')"},
        {"code list", Grid::PartijenFH, "PKA", QStringLiteral("1"), "4{Tab}", QStringLiteral("4")},
        {"code list, Return", Grid::PartijenFH, "PKA", QStringLiteral("1"), "4{Return}", QStringLiteral("4")},
        {"text", Grid::PartijenFH, "KLEUR", QStringLiteral("wit"), "rood{Tab}", QStringLiteral("rood")},
        {"text, Return", Grid::PartijenFH, "KLEUR", QStringLiteral("wit"), "rood{Return}", QStringLiteral("rood")},
        {"text, F2 edits", Grid::PartijenFH, "KLEUR", QStringLiteral("wit"), "{F2}te{Tab}", QStringLiteral("witte")},
        {"number", Grid::PartijenFH, "AANTALPERFUST", 50, "25{Tab}", 25},
        {"number, F2 edits", Grid::PartijenFH, "AANTALPERFUST", 40, "{F2}5{Tab}", 405},
        {"number, double click edits", Grid::PartijenFH, "AANTALPERFUST", 40, "{Dbl}5{Tab}", 405},
        {"memo", Grid::PartijenFH, "OPM", QStringLiteral("oud"), "nieuw{Out}", QStringLiteral("nieuw")},
        {"memo, F2 edits", Grid::PartijenFH, "OPM", QStringLiteral("oud"), "{F2}er{Out}", QStringLiteral("ouder")},
        // A quick code fills the partij; what is typed next goes into the next cell.
        {"quick code", Grid::PartijenFH, "SNELCODE", QVariant(), "ROOS{Tab}77{Tab}", 77,
         "INSERT INTO AVBSNELCODES (SNELCODE, AANTALPERFUST) VALUES ('ROOS', 30)", nullptr, "PRODUCTCODE"},
        // A drop-down of fixed items takes the whole code typed, or a word of its text; opening it alone keeps it.
        {"Plantion quick code typed whole", Grid::PartijenPlantion, "SNELCODE", QVariant(), "ROOS60{Tab}",
         QStringLiteral("ROOS60"),
         "INSERT INTO AVBSNELCODES (SNELCODE) VALUES ('ROOS50');INSERT INTO AVBSNELCODES (SNELCODE) VALUES ('ROOS60')"},
        {"Plantion quick code chosen from the list", Grid::PartijenPlantion, "SNELCODE", QVariant(), "{F2}{List:ROOS60}",
         QStringLiteral("ROOS60"),
         "INSERT INTO AVBSNELCODES (SNELCODE) VALUES ('ROOS50');INSERT INTO AVBSNELCODES (SNELCODE) VALUES ('ROOS60')"},
        {"sort code typed whole", Grid::SortKenmFH, "SK1", QStringLiteral("S20"), "S21{Tab}", QStringLiteral("S21"),
         "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte');"
         "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S21', 'rijp')"},
        {"sort code by its description", Grid::SortKenmFH, "SK1", QStringLiteral("S20"), "rijp{Tab}", QStringLiteral("S21"),
         "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte');"
         "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S21', 'rijp')"},
        {"sort code, F2 keeps", Grid::SortKenmFH, "SK1", QStringLiteral("S21"), "{F2}{Tab}", QStringLiteral("S21"),
         "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte');"
         "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S21', 'rijp')"},
        // Escape on a cell stays in the grid; in an open editor it takes the old value back.
        {"Escape on a note cell", Grid::PartijenFH, "KLEUR", QStringLiteral("wit"), "{Esc}", QStringLiteral("wit")},
        {"Escape in a note cell's editor", Grid::PartijenFH, "KLEUR", QStringLiteral("wit"), "rood{Esc}{Esc}",
         QStringLiteral("wit")},
        {"Escape on a master cell", Grid::Companies, "CITY_NAME", QStringLiteral("Lisse"), "{Esc}", QStringLiteral("Lisse")},
        {"Escape on a label cell", Grid::Labels, "FLABELNAME", QStringLiteral("Oud"), "{Esc}", QStringLiteral("Oud")},
        // Master-data grids, with a summary below or sorted by a click on a header: text, numbers, dates,
        // drop-downs, check boxes.
        {"container stock", Grid::Fust, "VOORRAAD", 40, "25{Return}", 25},
        {"container stock, F2 edits", Grid::Fust, "VOORRAAD", 40, "{F2}5{Return}", 405},
        {"container stock, double click edits", Grid::Fust, "VOORRAAD", 40, "{Dbl}5{Return}", 405},
        {"container auction by its name", Grid::Fust, "VEILINGNR", 1, "Flo{Tab}", 2},
        {"company city, sorted", Grid::Companies, "CITY_NAME", QStringLiteral("Lisse"), "Hillegom{Return}",
         QStringLiteral("Hillegom"), nullptr, "Bedrijfsnaam"},
        {"product name moving up, sorted", Grid::Products, "PRODUCTNAAM", QStringLiteral("Zinnia"), "Anjer{Return}",
         QStringLiteral("Anjer"), nullptr, "Productnaam"},
        {"product name moving to another group", Grid::Products, "PRODUCTNAAM", QStringLiteral("Zinnia"), "Anjer{Return}",
         QStringLiteral("Anjer"), nullptr, nullptr, nullptr, "PRODUCTNAAM"},
        // A code column shown by its description stores the code of the item named, chosen or completed.
        {"company role by its name", Grid::Companies, "ROLE_CODE", QStringLiteral("B"), "Transporteur{Tab}",
         QStringLiteral("C")},
        {"company role chosen from the list", Grid::Companies, "ROLE_CODE", QStringLiteral("B"),
         "{F2}{List:Transporteur}{Tab}", QStringLiteral("C")},
        {"company role completed", Grid::Companies, "ROLE_CODE", QStringLiteral("B"), "Verk{Tab}", QStringLiteral("S")},
        {"company role, F2 keeps", Grid::Companies, "ROLE_CODE", QStringLiteral("B"), "{F2}{Tab}", QStringLiteral("B")},
        {"master text", Grid::Snelcodes, "OPM", QStringLiteral("oud"), "nieuw{Tab}", QStringLiteral("nieuw")},
        {"master text, sorted", Grid::Snelcodes, "OPM", QStringLiteral("oud"), "nieuw{Return}", QStringLiteral("nieuw"),
         nullptr, "Snelcode"},
        {"master text, F2 edits", Grid::Snelcodes, "OPM", QStringLiteral("oud"), "{F2}er{Tab}", QStringLiteral("ouder")},
        {"master number", Grid::Snelcodes, "AANTALPERFUST", 50, "25{Tab}", 25},
        {"master date", Grid::Snelcodes, "SELLDATE", date, "01-04-2026{Tab}", QDate(2026, 4, 1)},
        {"master date without marks", Grid::Snelcodes, "SELLDATE", date, "020426{Tab}", QDate(2026, 4, 2)},
        {"master date, F2 keeps", Grid::Snelcodes, "SELLDATE", date, "{F2}{Tab}", date},
        {"master drop-down", Grid::Snelcodes, "PRODUCTCODE", 100, "200{Tab}", 200},
        {"master product by its name", Grid::Snelcodes, "PRODUCTCODE/Productnaam", 100, "Asterx{Tab}", 9001,
         "INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (9001, 'Asterxyz', 1)"},
        {"master check box", Grid::Snelcodes, "EAB", 0, "{Space}", 1},
        // The purchases of the EDA window, counted and summed below.
        {"purchase count", Grid::Purchases, "AANTAL", 10, "25{Return}", 25},
        {"purchase count, F2 edits", Grid::Purchases, "AANTAL", 10, "{F2}5{Tab}", 105},
        {"purchase buyer opened and left empty", Grid::Purchases, "KOPEREAN", QVariant(), "{F2}{Tab}", QStringLiteral(""),
         "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE) VALUES ('8712345000001', 'Aalsmeer BV', 'B', 1)"},
        {"purchase unit by its name", Grid::Purchases, "AANTALEENHEID", 3, "Bo{Tab}", 2},
        {"purchase time", Grid::Purchases, "VEILTIJD", QTime(10, 30), "9:15{Return}", QTime(9, 15)},
        // The number grid of the toolkit: numbers, text, check boxes.
        {"number grid number", Grid::NumGrid, "0", QStringLiteral("7"), "42{Tab}", QStringLiteral("42")},
        {"number grid text", Grid::NumGrid, "1", QStringLiteral("abc"), "xy{Tab}", QStringLiteral("xy")},
        {"number grid text, F2 edits", Grid::NumGrid, "1", QStringLiteral("abc"), "{F2}d{Tab}", QStringLiteral("abcd")},
        // A plain grid with the standard editors, in a window with a default button.
        {"label name", Grid::Labels, "FLABELNAME", QStringLiteral("Oud"), "Groot{Tab}", QStringLiteral("Groot")},
        {"label name, Return", Grid::Labels, "FLABELNAME", QStringLiteral("Oud"), "Groot{Return}", QStringLiteral("Groot")},
        {"label name, Return twice", Grid::Labels, "FLABELNAME", QStringLiteral("Oud"), "Groot{Return}{Return}",
         QStringLiteral("Groot")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTableView* view = open(c);
        ASSERT_TRUE(view) << "no editable cell " << c.field;
        // Check-box cells count as editable too, since they take a checkable flag instead of an
        // editor.
        ASSERT_TRUE(view->model()->flags(at) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) << c.field;
        press(view, QLatin1String(c.keys));
        const QVariant value = stored(c);
        // The expected value's type picks the comparison. Strings are trimmed so trailing blanks
        // in the stored value do not count, dates and times must match exactly, and anything else
        // compares as an integer.
        if (c.stored.typeId() == QMetaType::QString)
            EXPECT_EQ(value.toString().trimmed(), c.stored.toString());
        else if (c.stored.typeId() == QMetaType::QDate || c.stored.typeId() == QMetaType::QTime)
            EXPECT_EQ(value, c.stored);
        else
            EXPECT_EQ(value.toLongLong(), c.stored.toLongLong());
        // A valid edit shows no box at all.
        EXPECT_EQ(dialogs.allTexts(), QStringList{});
        // The keyboard stays in the grid, the window open.
        const QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused && (focused == view || view->isAncestorOf(focused)))
            << "focus on " << (focused ? qPrintable(focused->objectName()) : "nothing");
        EXPECT_TRUE(shown->isVisible());
        // Closing resets the tables and windows, so the next case opens on fresh rows.
        close(c);
        dialogs.clear();
    }
}

// A value the cell refuses keeps its editor open on that cell, with what was typed selected and the keyboard in it,
// whichever key ended the edit: the correction typed after the message goes into the same cell, and no other
// field of the row changes.
TEST_F(CellEditingTest, aRefusedValueKeepsItsCellOpenForTheCorrection)
{
    // A value the cell refuses, the correction typed after the box, and the value that must end up
    // stored.
    struct Refusal
    {
        const char* what;
        Grid grid;
        const char* field;
        QVariant old;
        const char* typed;
        const char* correction;
        QVariant stored;
        const char* before = nullptr;
    };
    const Refusal refusals[] = {
        {"FH containers", Grid::PartijenFH, "FUSTCOUNT", 4, "10,5", "10", 10},
        {"Plantion containers", Grid::PartijenPlantion, "FUSTCOUNT", 4, "10,5", "10", 10},
        {"direct containers", Grid::PartijenDirect, "FUSTCOUNT", 4, "10,5", "10", 10, "UPDATE AVPARTIJEN SET BBPRIJS = 1"},
        {"direct count per container", Grid::PartijenDirect, "AANTALPERFUST", 200, "7,5", "7", 7,
         "UPDATE AVPARTIJEN SET BBPRIJS = 1"},
        {"container stock", Grid::Fust, "VOORRAAD", 40, "12,5", "12", 12},
        {"quick code product by a name not in the list", Grid::Snelcodes, "PRODUCTCODE/Productnaam", 100, "Zzz",
         "Asterx", 9001, "INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (9001, 'Asterxyz', 1)"},
    };
    for (const Refusal& r : refusals) {
        // Each refusal is tried with each key that can end an edit, and with leaving the editor
        // for the grid.
        for (const char* end : {"{Tab}", "{BTab}", "{Return}", "{Out}"}) {
            SCOPED_TRACE(std::string(r.what) + " " + end);
            // Empty keys, since the typing is done here. The case only serves open, stored and
            // close.
            const Case c{r.what, r.grid, r.field, r.old, "", r.stored, r.before};
            // ASSERT returns only from this lambda, so close still runs and the next run starts
            // clean.
            [&] {
                QTableView* view = open(c);
                ASSERT_TRUE(view) << "no editable cell " << r.field;
                // Row windows keep their dataset in rowsWindow, while note grids edit the partij
                // record.
                db::Dataset& rows = rowsWindow.rows ? *rowsWindow.rows : mod->tbEditAVpartijen();
                const QString field = QString::fromLatin1(r.field).section(u'/', 0, 0);
                // The other fields of the row, but the lot's price, which follows its count.
                auto others = [&] {
                    QStringList values;
                    for (int f = 0; f < rows.fieldCount(); ++f)
                        if (rows.fieldKind(f) == db::FieldKind::Data && rows.fieldName(f).compare(field, Qt::CaseInsensitive) != 0
                            && rows.fieldName(f) != u"PARTIJPRIJS")
                            values << rows.fieldName(f) + u'=' + rows.field(f).value().toString();
                    return values;
                };
                const QStringList before = others();

                press(view, QLatin1String(r.typed) + QLatin1String(end));
                const QStringList texts = dialogs.allTexts();
                // Exactly one box for the refusal, whichever key ended the edit.
                ASSERT_EQ(texts.size(), 1) << texts.join(u'\n').toStdString();
                if (field == u"PRODUCTCODE")
                    EXPECT_TRUE(texts.first().startsWith(u"'Zzz' staat niet in de lijst van")) << texts.first().toStdString();
                // The cell's editor stays open on the cell, what was typed selected, the keyboard in it.
                EXPECT_EQ(std::pair(view->currentIndex().row(), view->currentIndex().column()), std::pair(at.row(), at.column()));
                // indexWidget is the editor still open on the cell; null means the edit closed on
                // the refused value.
                QWidget* editor = view->indexWidget(at);
                ASSERT_TRUE(editor) << "the editor closed";
                const QWidget* focused = QApplication::focusWidget();
                EXPECT_TRUE(focused && (focused == editor || editor->isAncestorOf(focused)))
                    << "focus on " << (focused ? qPrintable(focused->metaObject()->className()) : "nothing");
                auto* line = qobject_cast<QLineEdit*>(editor);
                // A combo box editor is checked through its line edit.
                if (auto* box = qobject_cast<QComboBox*>(editor))
                    line = box->lineEdit();
                ASSERT_TRUE(line);
                EXPECT_EQ(line->text(), QLatin1String(r.typed));
                // What was typed stays selected, so the correction typed next replaces it instead
                // of being appended.
                EXPECT_EQ(line->selectedText(), QLatin1String(r.typed));

                press(view, QLatin1String(r.correction) + QLatin1String(end));
                EXPECT_EQ(stored(c).toLongLong(), r.stored.toLongLong());
                EXPECT_EQ(others(), before);
                // Still one box in all: the correction is taken without a second message.
                EXPECT_EQ(dialogs.allTexts().size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
                focused = QApplication::focusWidget();
                EXPECT_TRUE(focused && (focused == view || view->isAncestorOf(focused)))
                    << "focus on " << (focused ? qPrintable(focused->objectName()) : "nothing");
            }();
            close(c);
            dialogs.clear();
        }
    }
}

// A quick code typed in the first partij of a new note fills the partij; the keyboard stays in the grid and
// goes on to the next cell, where what is typed next is kept.
TEST_F(CellEditingTest, aQuickCodeInANewNoteKeepsTheKeyboardOnTheNextCell)
{
    // The quick code fills 30 per container and product 100 into the partij it is typed in.
    conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE, AANTALPERFUST, PRODUCTCODE) VALUES ('ROOS', 30, 100)"));
    conn.commitRetaining();
    // Refreshes the lists that were already open and reloads the quick codes, so ROOS can be typed
    // in the new note.
    for (db::Dataset* lists : {&mod->tbSnelcodes(), &mod->tbSortcodes()})
        if (lists->isActive())
            lists->refresh();
    mod->LoadSnelcodeList();
    openNew(3);
    shown = form.get();
    grid = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
    ASSERT_TRUE(grid);
    auto* model = qobject_cast<supplynotes::RecordRowsModel*>(grid->model());
    ASSERT_TRUE(focus(noteCell(grid, QStringLiteral("SNELCODE"))));
    auto fieldOfCurrent = [&] {
        const supplynotes::GridCell* cell = model->cell(grid->currentIndex());
        return cell ? cell->field : QString();
    };

    press(grid, QStringLiteral("ROOS{Tab}"));
    EXPECT_EQ(mod->tbEditAVpartijen().value(QStringLiteral("SNELCODE")).toString().trimmed(), QStringLiteral("ROOS"));
    EXPECT_EQ(mod->tbEditAVpartijen().value(QStringLiteral("AANTALPERFUST")).toInt(), 30);
    // After the quick code, Tab moves on to the product code cell.
    EXPECT_EQ(fieldOfCurrent(), QStringLiteral("PRODUCTCODE"));
    press(grid, QStringLiteral("77{Tab}"));
    // The 77 typed next replaces the product the quick code filled in.
    EXPECT_EQ(mod->tbEditAVpartijen().value(QStringLiteral("PRODUCTCODE")).toLongLong(), 77);
    const QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused && (focused == grid || grid->isAncestorOf(focused)))
        << "focus on " << (focused ? qPrintable(focused->objectName()) : "nothing");
    // After the second Tab the current cell has moved past both the quick code and the product
    // code.
    EXPECT_NE(fieldOfCurrent(), QStringLiteral("SNELCODE"));
    EXPECT_NE(fieldOfCurrent(), QStringLiteral("PRODUCTCODE"));
    EXPECT_EQ(dialogs.allTexts(), QStringList{});
    // Only the grid kind matters to close: it cancels the note and clears the tables.
    close({"", Grid::PartijenFH, "", {}, "", {}});
}

// The container list of a narrow cell is as wide as its texts.
TEST_F(CellEditingTest, theContainerListShowsItsTextsWhole)
{
    // The long container name is what the list must show whole.
    const Case c{"container list", Grid::PartijenPlantion, "FUSTCODE", 575, "{F2}", 575,
                 "INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM) VALUES (57, 'Doos klein met deksel en handvatten')"};
    QTableView* view = open(c);
    ASSERT_TRUE(view);
    press(view, QLatin1String(c.keys));
    QComboBox* box = nullptr;
    // Walks up from the focused widget to the combo box editor, since the focus may be on its line
    // edit.
    for (QWidget* w = QApplication::focusWidget(); w && !box; w = w->parentWidget())
        box = qobject_cast<QComboBox*>(w);
    ASSERT_TRUE(box) << "no list open";
    const int item = box->findText(QStringLiteral("Doos klein met deksel"), Qt::MatchContains);
    ASSERT_GE(item, 0);
    box->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->view()->isVisible(); }, 10000));
    // The editor's box is narrower than the item's text, while the list's viewport is at least as
    // wide as that text.
    EXPECT_LT(box->width(), box->fontMetrics().horizontalAdvance(box->itemText(item)));
    EXPECT_GE(box->view()->viewport()->width(), box->view()->fontMetrics().horizontalAdvance(box->itemText(item)));
    box->hidePopup();
    close(c);
}

} // namespace
