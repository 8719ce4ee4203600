// Every editable cell of every kind of grid starts an edit the same way, typed with real keys: a typed key
// replaces the old value, F2 opens the old value to be edited.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/ui/labelprintdlg.h"
#include "core/ui/masterdataforms.h"
#include "platform/db/datasetmodel.h"
#include "platform/ui/grid/datagrid.h"
#include "supplynotes/ui/notegrid.h"
#include "toolkit/ui/numgrid.h"

#include <QTableView>
#include <QTest>

#include <functional>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

// Keys as a user presses them, each to the widget that has the focus (the grid, then its editor):
// "{F2}", "{End}", "{Tab}" and "{Space}" are those keys, "{Out}" leaves the editor for the grid (a memo takes Tab
// as text), any other character is typed.
void press(QWidget* grid, const QString& keys)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
        if (keys.at(i) == u'{') {
            const qsizetype end = keys.indexOf(u'}', i);
            const QString name = keys.mid(i + 1, end - i - 1);
            i = end;
            if (name == u"Out") {
                grid->setFocus(Qt::MouseFocusReason);
                QApplication::processEvents();
                continue;
            }
            const Qt::Key key = name == u"F2"    ? Qt::Key_F2
                                : name == u"End" ? Qt::Key_End
                                : name == u"Tab" ? Qt::Key_Tab
                                                 : Qt::Key_Space;
            QTest::keyClick(target, key, Qt::NoModifier);
        } else {
            QTest::keyClick(target, keys.at(i).toLatin1());
        }
        QApplication::processEvents();
    }
}

// The cell of a note grid (two rows per partij) that edits field, in the first partij.
QModelIndex noteCell(QTableView* grid, const QString& field)
{
    auto* model = qobject_cast<supplynotes::RecordRowsModel*>(grid->model());
    if (!model)
        return {};
    for (int row = 0; row < 2 && row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            if (const supplynotes::GridCell* c = model->cell(model->index(row, column)); c && c->field == field)
                return model->index(row, column);
    return {};
}

enum class Grid { PartijenFH, PartijenPlantion, Snelcodes, Purchases, NumGrid, Labels };

struct Case
{
    const char* what;
    Grid grid;
    const char* field; // a number grid: the column
    QVariant old;
    const char* keys;
    QVariant stored;
    const char* before = nullptr; // statements (';' between) that make the cell shown, after the row is made
};

class CellEditingTest : public AVBriefFormTest
{
protected:
    void TearDown() override
    {
        owned.reset();
        table.reset();
        AVBriefFormTest::TearDown();
    }

    // Shows the window of the grid with the cell's old value, the cell current and the grid focused; returns
    // the grid, or null.
    QTableView* open(const Case& c)
    {
        const QString field = QLatin1String(c.field);
        switch (c.grid) {
        case Grid::PartijenFH:
        case Grid::PartijenPlantion: {
            const int veiling = c.grid == Grid::PartijenFH ? 3 : 4;
            const qint64 id = addNote(veiling, QStringLiteral("000301"), 1, kFust, 10);
            conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET %1 = :V WHERE IDAVB = :ID").arg(field),
                         {{QStringLiteral("V"), c.old}, {QStringLiteral("ID"), id}});
            if (c.before)
                for (const QString& statement : QString::fromLatin1(c.before).split(u';'))
                    conn.execute(statement);
            conn.commitRetaining();
            if (mod->tbSortcodes().isActive())
                mod->tbSortcodes().refresh();
            openExisting(id, veiling);
            shown = form.get();
            grid = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
            return focus(grid ? noteCell(grid, field) : QModelIndex());
        }
        case Grid::Snelcodes: {
            conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE, %1) VALUES ('R1', :V)").arg(field),
                         {{QStringLiteral("V"), c.old}});
            conn.commitRetaining();
            auto snelcodes = std::make_unique<core::TSnelCodesForm>(*mod, *reg, dialogs);
            snelcodes->show();
            grid = snelcodes->grid()->view();
            const int column = snelcodes->grid()->columnOfField(field);
            shown = snelcodes.get();
            owned = std::move(snelcodes);
            return focus(column < 0 ? QModelIndex() : grid->model()->index(0, column));
        }
        case Grid::Purchases: {
            const qint64 note = addNote(1, QStringLiteral("000401"), 1);
            conn.execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, %1) SELECT ID, :V FROM AVPARTIJEN WHERE IDAVB = :N")
                             .arg(field),
                         {{QStringLiteral("V"), c.old}, {QStringLiteral("N"), note}});
            conn.commitRetaining();
            table = std::make_unique<db::Dataset>(conn);
            table->setTableName(QStringLiteral("AANKOPEN"));
            table->open();
            auto* data = new ui::DataGrid;
            owned.reset(data);
            shown = data;
            std::vector<ui::GridColumn> columns(2);
            columns[0].field = QStringLiteral("AANTAL");
            columns[1].field = field;
            data->setColumns(std::move(columns));
            data->setSourceModel(new db::DatasetModel(table.get(), data));
            data->setEditable(true);
            data->show();
            grid = data->view();
            return focus(grid->model()->index(0, data->columnOfField(field)));
        }
        case Grid::NumGrid: {
            auto* numbers = new toolkit::TNumGrid;
            owned.reset(numbers);
            shown = numbers;
            numbers->table().setColCount(3);
            numbers->table().setRowCount(2);
            numbers->table().column(1).stringCol = true;
            numbers->table().column(2).setCheckBoxCol(true);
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
            return focus(model ? model->index(0, model->columnOfField(field)) : QModelIndex());
        }
        }
        return nullptr;
    }

    QTableView* focus(const QModelIndex& cell)
    {
        if (!grid || !cell.isValid() || grid->isColumnHidden(cell.column()))
            return nullptr;
        QApplication::setActiveWindow(shown->window());
        if (!QTest::qWaitForWindowActive(shown->window()))
            return nullptr;
        grid->setCurrentIndex(cell);
        grid->setFocus();
        at = cell;
        return grid;
    }

    // The value the cell holds now.
    QVariant stored(const Case& c)
    {
        const QString field = QLatin1String(c.field);
        switch (c.grid) {
        case Grid::PartijenFH:
        case Grid::PartijenPlantion:
            return mod->tbEditAVpartijen().value(field);
        case Grid::Snelcodes:
            return mod->tbSnelcodes().value(field);
        case Grid::Purchases:
            return table->value(field);
        case Grid::NumGrid:
            return static_cast<toolkit::TNumGrid*>(grid)->table().cell(at.column(), 1);
        case Grid::Labels:
            return mod->tbLevFustLabels().value(field);
        }
        return {};
    }

    void close(const Case& c)
    {
        if (c.grid == Grid::PartijenFH || c.grid == Grid::PartijenPlantion) {
            form->CancelBtnClick();
            endEdit();
            mod->setNoteWindow(nullptr);
            form->hide();
            form.reset();
        } else if (auto* dialog = qobject_cast<QDialog*>(owned.get())) {
            dialog->reject();
        }
        owned.reset();
        shown = nullptr;
        table.reset();
        grid = nullptr;
        conn.rollbackRetaining();
        for (const char* t : {"AANKOPEN", "AVPARTIJEN", "AVBRIEVEN", "AVBSNELCODES", "LEVFUSTLABELS", "SORTCODES"})
            conn.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        conn.commitRetaining();
    }

    QWidget* shown = nullptr;
    std::unique_ptr<QWidget> owned;
    std::unique_ptr<db::Dataset> table;
    QTableView* grid = nullptr;
    QModelIndex at;
};

TEST_F(CellEditingTest, aTypedKeyReplacesTheValueAndF2EditsItInEveryKindOfCell)
{
    const QDate date(2026, 3, 15);
    const Case cases[] = {
        // The partijen grid of each auction: drop-downs that take typed codes, lists, text, numbers, memos.
        {"FH container code", Grid::PartijenFH, "FUSTCODE", 0, "581{Tab}", 581},
        {"FH full container code", Grid::PartijenFH, "FUSTCODE", 575, "581{Tab}", 581},
        {"Plantion container code", Grid::PartijenPlantion, "FUSTCODE", 575, "581{Tab}", 581},
        {"container code, F2 keeps", Grid::PartijenPlantion, "FUSTCODE", 58, "{F2}{End}1{Tab}", 581},
        {"sort value drop-down", Grid::PartijenFH, "SK1VALUE", QStringLiteral("040"), "60{Tab}", QStringLiteral("60"),
         "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte');UPDATE AVPARTIJEN SET SK1 = 'S20'"},
        {"code list", Grid::PartijenFH, "PKA", QStringLiteral("1"), "4", QStringLiteral("4")},
        {"text", Grid::PartijenFH, "KLEUR", QStringLiteral("wit"), "rood{Tab}", QStringLiteral("rood")},
        {"text, F2 keeps", Grid::PartijenFH, "KLEUR", QStringLiteral("wit"), "{F2}{End}te{Tab}", QStringLiteral("witte")},
        {"number", Grid::PartijenFH, "AANTALPERFUST", 50, "25{Tab}", 25},
        {"memo", Grid::PartijenFH, "OPM", QStringLiteral("oud"), "nieuw{Out}", QStringLiteral("nieuw")},
        {"memo, F2 keeps", Grid::PartijenFH, "OPM", QStringLiteral("oud"), "{F2}{End}er{Out}", QStringLiteral("ouder")},
        // A master-data grid: text, numbers, dates, drop-downs, check boxes.
        {"master text", Grid::Snelcodes, "OPM", QStringLiteral("oud"), "nieuw{Tab}", QStringLiteral("nieuw")},
        {"master text, F2 keeps", Grid::Snelcodes, "OPM", QStringLiteral("oud"), "{F2}{End}er{Tab}", QStringLiteral("ouder")},
        {"master number", Grid::Snelcodes, "AANTALPERFUST", 50, "25{Tab}", 25},
        {"master date", Grid::Snelcodes, "SELLDATE", date, "01-04-2026{Tab}", QDate(2026, 4, 1)},
        {"master date without marks", Grid::Snelcodes, "SELLDATE", date, "020426{Tab}", QDate(2026, 4, 2)},
        {"master date, F2 keeps", Grid::Snelcodes, "SELLDATE", date, "{F2}{Tab}", date},
        {"master drop-down", Grid::Snelcodes, "PRODUCTCODE", 100, "200{Tab}", 200},
        {"master check box", Grid::Snelcodes, "EAB", 0, "{Space}", 1},
        {"purchase time", Grid::Purchases, "VEILTIJD", QTime(10, 30), "9:15{Tab}", QTime(9, 15)},
        // The number grid of the toolkit: numbers, text, check boxes.
        {"number grid number", Grid::NumGrid, "0", QStringLiteral("7"), "42{Tab}", QStringLiteral("42")},
        {"number grid text", Grid::NumGrid, "1", QStringLiteral("abc"), "xy{Tab}", QStringLiteral("xy")},
        {"number grid text, F2 keeps", Grid::NumGrid, "1", QStringLiteral("abc"), "{F2}{End}d{Tab}", QStringLiteral("abcd")},
        // A plain grid with the standard editors.
        {"label name", Grid::Labels, "FLABELNAME", QStringLiteral("Oud"), "Groot{Tab}", QStringLiteral("Groot")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTableView* view = open(c);
        ASSERT_TRUE(view) << "no editable cell " << c.field;
        ASSERT_TRUE(view->model()->flags(at) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) << c.field;
        press(view, QLatin1String(c.keys));
        const QVariant value = stored(c);
        if (c.stored.typeId() == QMetaType::QString)
            EXPECT_EQ(value.toString().trimmed(), c.stored.toString());
        else if (c.stored.typeId() == QMetaType::QDate || c.stored.typeId() == QMetaType::QTime)
            EXPECT_EQ(value, c.stored);
        else
            EXPECT_EQ(value.toLongLong(), c.stored.toLongLong());
        EXPECT_EQ(dialogs.allTexts(), QStringList{});
        close(c);
    }
}

} // namespace
