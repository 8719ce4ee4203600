/*
 * Tests that a dataset navigator's buttons follow the state of a dataset on an embedded database,
 * carry out moves and edits, and take their own actions, enabled rules, visible sets and texts.
 * The fixture fills KWEKERS with three rows and opens a dataset on it ordered by ID. When the
 * script fails, ds stays null and each test skips. EditingGridTest adds a shown window with a
 * DataGrid above the navigator, to check that every button first takes over what an open cell
 * editor holds. The last test checks that NavigatorBar buttons mirror their QActions.
 */
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/grid/datagrid.h"
#include "tests/support/fbtest.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace kv::db;
using kv::ui::DatasetNavigator;

// GoogleTest picks up this overload to print QString values in failure messages as quoted text
// rather than as raw bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class DatasetNavigatorTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        // The first COMMIT makes the table exist before the inserts, and the second commits the
        // three rows.
        if (!setUpWithScript(QStringLiteral("CREATE TABLE KWEKERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40));"
                                            "COMMIT;"
                                            "INSERT INTO KWEKERS VALUES (1, 'Bakker');"
                                            "INSERT INTO KWEKERS VALUES (2, 'De Vries');"
                                            "INSERT INTO KWEKERS VALUES (3, 'Jansen');"
                                            "COMMIT;")))
            return;
        ds = std::make_unique<Dataset>(*conn);
        ds->setTableName(QStringLiteral("KWEKERS"));
        // Ordering by ID makes record numbers 1, 2 and 3 match IDs 1, 2 and 3, which the
        // record-number checks below rely on.
        ds->setOrderBy(QStringLiteral("ID"));
    }

    // Names of the enabled buttons.
    QStringList enabled() const
    {
        QStringList names;
        // The walk goes by index, so names come out in button order, and the tests compare them as
        // an ordered list.
        for (int i = 0; i < nav.buttonCount(); ++i) {
            if (nav.button(i)->isEnabled())
                names << nav.button(i)->objectName();
        }
        return names;
    }

    // ds is declared before nav, so nav is destroyed first and never outlives the fixture's
    // dataset at teardown.
    std::unique_ptr<Dataset> ds;
    DatasetNavigator nav;
};

} // namespace

TEST_F(DatasetNavigatorTest, ButtonsFollowTheDatasetState)
{
    if (!ds)
        GTEST_SKIP();
    nav.setDataset(ds.get());
    // A navigator on a closed dataset enables nothing.
    EXPECT_TRUE(enabled().isEmpty()) << "closed";
    ds->open();
    // At record 1 in Browse state, First and Prior stay off, as do Post and Cancel.
    EXPECT_EQ(enabled(), (QStringList{"NavNext", "NavLast", "NavInsert", "NavDelete", "NavEdit", "NavRefresh"}));

    nav.button(DatasetNavigator::Next)->click();
    EXPECT_EQ(ds->recNo(), 2);
    nav.button(DatasetNavigator::Last)->click();
    EXPECT_EQ(ds->recNo(), 3);
    // At the last record Next turns off and First turns on.
    EXPECT_FALSE(nav.button(DatasetNavigator::Next)->isEnabled());
    EXPECT_TRUE(nav.button(DatasetNavigator::First)->isEnabled());
    // Prior repeats while it is held down.
    EXPECT_TRUE(nav.button(DatasetNavigator::Prior)->autoRepeat());

    nav.button(DatasetNavigator::Edit)->click();
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    EXPECT_TRUE(nav.button(DatasetNavigator::Post)->isEnabled());
    EXPECT_FALSE(nav.button(DatasetNavigator::Edit)->isEnabled());
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Jansen BV"));
    // Post writes through to the table, so a direct query through conn sees the new name, and
    // Cancel turns off again once editing ends.
    nav.button(DatasetNavigator::Post)->click();
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT NAME FROM KWEKERS WHERE ID = 3")).toString(), QStringLiteral("Jansen BV"));
    EXPECT_FALSE(nav.button(DatasetNavigator::Cancel)->isEnabled());
}

TEST_F(DatasetNavigatorTest, OwnActionsRulesAndVisibleButtons)
{
    if (!ds)
        GTEST_SKIP();
    ds->open();
    nav.setDataset(ds.get());
    int own = 0;
    bool allowDelete = false;
    // The own action replaces the built-in delete: the counter rises while recordCount stays 3.
    nav.setAction(DatasetNavigator::Delete, [&] { ++own; });
    nav.setEnabledRule(DatasetNavigator::Delete, [&] { return allowDelete; });
    EXPECT_FALSE(nav.button(DatasetNavigator::Delete)->isEnabled());
    allowDelete = true;
    // The rule is only read when the buttons are updated, so flipping the flag alone would leave
    // Delete disabled.
    nav.updateButtons();
    nav.button(DatasetNavigator::Delete)->click();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(ds->recordCount(), 3);

    nav.setVisibleButtons({DatasetNavigator::First, DatasetNavigator::Prior, DatasetNavigator::Next,
                           DatasetNavigator::Last});
    EXPECT_EQ(nav.visibleButtons().size(), 4);
    // Only First gets the new tooltip; Next keeps its Dutch default.
    nav.setButtonText(DatasetNavigator::First, QStringLiteral("|<"), QStringLiteral("Eerste kweker"));
    EXPECT_EQ(nav.button(DatasetNavigator::First)->toolTip(), QStringLiteral("Eerste kweker"));
    EXPECT_EQ(nav.button(DatasetNavigator::Next)->toolTip(), QStringLiteral("Volgende"));

    // A freed dataset is forgotten.
    ds.reset();
    // Freeing the dataset makes the navigator drop its pointer and disable every button.
    EXPECT_EQ(nav.dataset(), nullptr);
    EXPECT_TRUE(enabled().isEmpty());
}

// A grid whose cell is being typed in, and the navigator under it, as a window shows them.
class EditingGridTest : public DatasetNavigatorTest
{
protected:
    void SetUp() override
    {
        DatasetNavigatorTest::SetUp();
        // With no dataset the window is never built, and the test skips.
        if (!ds)
            return;
        ds->setAutoCommit(true);
        ds->open();
        auto* layout = new QVBoxLayout(&window);
        grid = new kv::ui::DataGrid(&window);
        kv::ui::GridColumn id;
        id.field = QStringLiteral("ID");
        kv::ui::GridColumn name;
        name.field = QStringLiteral("NAME");
        grid->setColumns({id, name});
        grid->setSortingEnabled(false);
        grid->setGroupingEnabled(false);
        // The model is parented to the grid, which deletes it.
        model = new DatasetModel(ds.get(), grid);
        grid->setSourceModel(model);
        grid->setEditable(true);
        // Edit failures go to the current dialogs, which the ScriptedDialogs member records, so
        // the test can read the Dutch reason.
        QObject::connect(model, &DatasetModel::editFailed, [](const QString& m) { kv::ui::Dialogs::current().error(m); });
        layout->addWidget(grid);
        // The layout makes nav a child of window; window is destroyed before the base fixture's
        // nav, so TearDown takes nav out again to keep window from deleting it.
        layout->addWidget(&nav);
        nav.setDataset(ds.get());
        nav.setGrid(grid);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        // Waiting for activation lets focusWidget find the cell editor later.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { nav.setParent(nullptr); }

    // A real mouse click, unlike button->click() in the plain fixture tests.
    void click(DatasetNavigator::Btn b) { QTest::mouseClick(nav.button(b), Qt::LeftButton); }
    // Types into the open cell editor, over what it holds.
    void type(const QString& text)
    {
        // The open cell editor is found as the focused widget and must be a QLineEdit.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor) << "no cell editor open";
        // Selecting everything first makes the typed text replace what the cell holds.
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    QString nameOf(int id) const
    {
        return conn->scalar(QStringLiteral("SELECT NAME FROM KWEKERS WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString();
    }

    QWidget window;
    kv::ui::DataGrid* grid = nullptr;
    DatasetModel* model = nullptr;
    kv::test::ScriptedDialogs dialogs;
};

TEST_F(EditingGridTest, EveryButtonFirstTakesWhatTheCellEditorHolds)
{
    if (!ds)
        GTEST_SKIP();
    // "+" opens the new row's first column; typed but not yet handed over, the number is what ✓ posts.
    click(DatasetNavigator::Insert);
    ASSERT_EQ(ds->state(), DatasetState::Insert);
    EXPECT_EQ(grid->view()->currentIndex().column(), grid->columnOfField(QStringLiteral("ID")));
    type(QStringLiteral("abc"));
    click(DatasetNavigator::Post);
    // Refused with a Dutch reason; the editor stays open and nothing is posted.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{QStringLiteral("'abc' is geen geldig getal voor \"ID\".")});
    EXPECT_EQ(ds->state(), DatasetState::Insert);
    type(QStringLiteral("7"));
    click(DatasetNavigator::Post);
    EXPECT_EQ(ds->state(), DatasetState::Browse);
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM KWEKERS WHERE ID = 7")).toInt(), 1);
    // After Refresh the rows read 1, 2, 3 and 7 in ID order, so First lands on ID 1.
    click(DatasetNavigator::Refresh);

    // A moving button hands the name over before the move posts it.
    click(DatasetNavigator::First);
    grid->editField(QStringLiteral("NAME"));
    type(QStringLiteral("Bakker & Zn"));
    click(DatasetNavigator::Next);
    // Next posts the typed name to ID 1 before moving to record 2.
    EXPECT_EQ(nameOf(1), QStringLiteral("Bakker & Zn"));
    EXPECT_EQ(ds->recNo(), 2);

    // Cancel drops what is being typed: no edit, nothing stored.
    grid->editField(QStringLiteral("NAME"));
    type(QStringLiteral("Niet bewaard"));
    click(DatasetNavigator::Cancel);
    EXPECT_EQ(ds->state(), DatasetState::Browse);
    // Cancel leaves ID 2 with its stored name.
    EXPECT_EQ(nameOf(2), QStringLiteral("De Vries"));
    // Processing events lets the closed editor go, so no editor widget remains at the current
    // cell.
    QApplication::processEvents();
    EXPECT_EQ(grid->view()->indexWidget(grid->view()->currentIndex()), nullptr);
    // The only dialog so far is the one refusing 'abc'.
    EXPECT_EQ(dialogs.shown().size(), 1);

    // A text takes no more characters than its column holds (VARCHAR(40)).
    grid->editField(QStringLiteral("NAME"));
    type(QString(50, QLatin1Char('x')));
    click(DatasetNavigator::Post);
    // Of 50 typed characters, only the 40 that VARCHAR(40) holds are stored.
    EXPECT_EQ(nameOf(2), QString(40, QLatin1Char('x')));
}

TEST_F(DatasetNavigatorTest, ABareViewHandsItsEditorOverToo)
{
    if (!ds)
        GTEST_SKIP();
    ds->setAutoCommit(true);
    ds->open();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QTableView(&window);
    auto* model = new DatasetModel(ds.get(), view);
    view->setModel(model);
    layout->addWidget(view);
    layout->addWidget(&nav);
    // The navigator is the fixture's: the window must not delete it.
    struct Unparent
    {
        DatasetNavigator& nav;
        // Declared after window, this is destroyed first and takes nav out of window before window
        // deletes its children.
        ~Unparent() { nav.setParent(nullptr); }
    } unparent{nav};
    nav.setDataset(ds.get());
    nav.setView(view);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Row 0 is ID 1 (Bakker) because of the ID order.
    const QModelIndex name = model->index(0, model->columnOfField(QStringLiteral("NAME")));
    view->setCurrentIndex(name);
    view->edit(name);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Bakkerij"));
    // Last hands the editor's text to ID 1, then moves to record 3.
    QTest::mouseClick(nav.button(DatasetNavigator::Last), Qt::LeftButton);
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT NAME FROM KWEKERS WHERE ID = 1")).toString(), QStringLiteral("Bakkerij"));
    EXPECT_EQ(ds->recNo(), 3);
}

TEST(NavigatorBarActions, ButtonsFollowTheirActions)
{
    kv::ui::NavigatorBar bar;
    // Each added action gets a button at the next index: 0, 1, 2.
    QAction* add = bar.addAction(QStringLiteral("+"), QStringLiteral("Toevoegen"));
    QAction* remove = bar.addAction(QStringLiteral("-"), QStringLiteral("Verwijderen"));
    QAction* save = bar.addAction(QStringLiteral("\u2713"), QStringLiteral("Opslaan"));
    remove->setObjectName(QStringLiteral("Remove"));
    EXPECT_EQ(bar.findChild<QAction*>(QStringLiteral("Remove")), remove);
    // The button's name is the action's name plus "Button", even when the action is renamed after
    // the button exists.
    EXPECT_EQ(bar.button(1)->objectName(), QStringLiteral("RemoveButton"));
    EXPECT_EQ(bar.button(0)->toolTip(), QStringLiteral("Toevoegen"));
    // A 90-pixel bar with three visible buttons gives each one 30 pixels.
    bar.resize(90, 20);
    bar.show();

    int added = 0;
    QObject::connect(add, &QAction::triggered, [&] { ++added; });
    bar.button(0)->click();
    EXPECT_EQ(added, 1);
    add->setEnabled(false);
    EXPECT_FALSE(bar.button(0)->isEnabled());

    remove->setVisible(false);
    EXPECT_EQ(bar.visibleButtons().size(), 2);
    // With remove hidden, two buttons share 90 pixels at 45 each, so save starts at 45.
    EXPECT_EQ(bar.button(2)->geometry(), QRect(45, 0, 45, 20));
    remove->setVisible(true);
    // With remove shown again, the width is back to 30 each, and save starts at 60.
    EXPECT_EQ(bar.button(2)->geometry(), QRect(60, 0, 30, 20));
    save->setVisible(false);
    // Hiding an action hides its button.
    EXPECT_FALSE(bar.button(2)->isVisible());
}
