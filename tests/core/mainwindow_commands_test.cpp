/*
 * Tests the main window's menu and toolbar wiring. Each command runs through a replaceable hook in
 * TJQaflevform::Hooks set by setHooks, and the fixture builds the window over the shared fixture's
 * data module with scripted dialogs. The tests check five things. Items are greyed until their
 * hook is set. The window is disabled while a command runs and takes no other command meanwhile.
 * Thrown errors are reported. Master rights and web links decide what is shown. Window menu items
 * match their toolbar buttons. The two grids copy their selected rows to the clipboard, and a
 * separate case tests ArchiveBaseName.
 */
#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/listcommands.h"
#include "core/ui/mainwindow.h"
#include "platform/ui/grid/datagrid.h"
#include "tests/support/captions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace kv;
using kv::test::AflevDModTest;
using kv::ui::Icon;
using Hooks = kv::core::TJQaflevform::Hooks;

namespace {

// SetUp writes the settings set and opens the work datasets before the window is built. It returns
// early when the base fixture skipped or failed, leaving win null.
class MainWindowCommandsTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);
        mod->OpenWorkDatasets();
        win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
        win->setListTable(lists.get());
        win->show();
    }

    // The window goes first, before the base fixture releases the connection, settings and data
    // module it was built over.
    void TearDown() override
    {
        win.reset();
        AflevDModTest::TearDown();
    }

    // Returns null for an unknown object name.
    QAction* action(const QString& name) { return win->findChild<QAction*>(name); }

    std::unique_ptr<core::TJQaflevform> win;
};

// One row per hooked command: its item, its caption, and how a recording hook is put in.
struct Row
{
    const char* name;
    const char* caption;
    // Whether the window must be disabled while this command's hook runs. Settings windows leave
    // it enabled.
    bool disablesWindow;
    // Puts into Hooks a hook that calls record. Hooks that return a value return a fixed one after
    // recording.
    std::function<void(Hooks&, std::function<void()> record)> install;
};

// HerrangschikkenDatabaseItem installs the repairDatabase hook, like RepareerDatabaseItem, so both
// items run the same hook. The makeBackup hook also checks the title it is given.
std::vector<Row> hookedCommands()
{
    return {
        {"BackupMakenItem", "&Back-up maken", true,
         [](Hooks& h, auto r) { h.makeBackup = [r](const QString& title) { EXPECT_EQ(title, QStringLiteral("Back-up maken")); r(); return true; }; }},
        {"BackupEmailenItem", "Back-up &e-mailen", true, [](Hooks& h, auto r) { h.mailBackup = [r] { r(); return true; }; }},
        {"BackupTerugzettenItem", "Back-up &terugzetten", true, [](Hooks& h, auto r) { h.restoreBackup = [r] { r(); return true; }; }},
        {"ImporteerBDEItem", "&Importeer oude versie BDE database", true, [](Hooks& h, auto r) { h.importOldDatabase = r; }},
        {"ControlerenDatabaseItem", "&Controleren database", true, [](Hooks& h, auto r) { h.checkDatabase = r; }},
        {"RepareerDatabaseItem", "&Repareer database", true, [](Hooks& h, auto r) { h.repairDatabase = [r] { r(); return true; }; }},
        {"HerrangschikkenDatabaseItem", "&Herrangschikken database", true,
         [](Hooks& h, auto r) { h.repairDatabase = [r] { r(); return true; }; }},
        {"UpdateAlleTabellenItem", "&Update alle tabellen in uw database", true, [](Hooks& h, auto r) { h.updateAllTables = r; }},
        {"AlgemeenItem", "Algemeen/&Printen/Backup", false, [](Hooks& h, auto r) { h.showGeneralSettings = r; }},
        {"AfleveringEABItem", "&Aflevering / EAB", false, [](Hooks& h, auto r) { h.showDeliverySettings = [r] { r(); return false; }; }},
        {"BeeldInstellingenItem", "&Beeldveilen", false, [](Hooks& h, auto r) { h.showPictureSettings = [r] { r(); return true; }; }},
        {"NetwerkItem", "&Netwerk...", false, [](Hooks& h, auto r) { h.showNetworkSettings = r; }},
        {"UpdateCodelijstenItem", "&Update codelijsten", true, [](Hooks& h, auto r) { h.updateCodeLists = r; }},
        {"CheckVoorUpdateItem", "&Check voor update", true, [](Hooks& h, auto r) { h.checkForUpdateByHand = [r] { r(); return false; }; }},
        {"NetwerkGebruikersItem", "Database &Gebruikers op Netwerk", false, [](Hooks& h, auto r) { h.showNetworkUsers = r; }},
        {"BewerkLijstenItem", "Bewerk Li&jsten", false, [](Hooks& h, auto r) { h.showListsWindow = r; }},
        {"HulpOpAfstandItem", "Hulp op &Afstand", false, [](Hooks& h, auto r) { h.startRemoteHelp = r; }},
    };
}

// The grids of the main window head their columns as a user reads them, not by the database's names.
TEST_F(MainWindowCommandsTest, theGridsHeadTheirColumnsInDutch)
{
    // The helper's list of column heads left in database names must be empty.
    EXPECT_EQ(kv::test::misnamedTypedTexts(*win), QStringList());
}

TEST_F(MainWindowCommandsTest, eachCommandIsGreyedWithoutItsHookAndRunsItWithTheWindowDisabledWhereItShould)
{
    // The master right is given so master-only items, such as the restore, can also be checked
    // visible.
    win->setMasterRight(true);
    const std::vector<Row> rows = hookedCommands();
    // First pass, with no hooks: each item exists, shows its caption and is disabled.
    for (const Row& row : rows) {
        QAction* a = action(QLatin1String(row.name));
        ASSERT_TRUE(a) << row.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(row.caption)) << row.name;
        EXPECT_FALSE(a->isEnabled()) << row.name;
    }
    EXPECT_FALSE(action(QStringLiteral("HulpOpAfstandItem"))->isVisible());

    // Each pass sets a fresh Hooks holding only this row's hook, replacing the previous one.
    // Triggering must run the hook exactly once, and the window is enabled again afterwards.
    for (const Row& row : rows) {
        Hooks hooks;
        QStringList ran;
        core::TJQaflevform* w = win.get();
        row.install(hooks, [&ran, w, &row] {
            // The window is disabled exactly for the commands that disable it.
            EXPECT_EQ(w->isEnabled(), !row.disablesWindow) << row.name;
            ran << QLatin1String(row.name);
        });
        win->setHooks(std::move(hooks));
        QAction* a = action(QLatin1String(row.name));
        EXPECT_TRUE(a->isEnabled()) << row.name;
        EXPECT_TRUE(a->isVisible()) << row.name;
        a->trigger();
        EXPECT_EQ(ran, QStringList{QLatin1String(row.name)});
        EXPECT_TRUE(win->isEnabled()) << row.name;
    }
    // No dialog appeared across all the commands above.
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();

    // Not on this platform: the help file's items.
    for (const char* name : {"HelpOverDitSchermItem", "InhoudItem", "InfoOstrevanItem"})
        EXPECT_FALSE(action(QLatin1String(name))->isVisible()) << name;
}

TEST_F(MainWindowCommandsTest, aFailingCommandIsReportedAndLeavesTheWindowEnabled)
{
    Hooks hooks;
    // Both hooks throw. The exception text must appear as an error message and the window must
    // come back enabled. HerrangschikkenDatabaseItem also runs repairDatabase, so the second error
    // makes two.
    hooks.makeBackup = [](const QString&) -> bool { throw std::runtime_error("schijf vol"); };
    hooks.repairDatabase = []() -> bool { throw std::runtime_error("database weg"); };
    win->setHooks(std::move(hooks));
    action(QStringLiteral("BackupMakenItem"))->trigger();
    EXPECT_TRUE(win->isEnabled());
    EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{QStringLiteral("schijf vol")});
    action(QStringLiteral("HerrangschikkenDatabaseItem"))->trigger();
    EXPECT_TRUE(win->isEnabled());
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 2);
}

// A long command lets events through (its progress box moves): meanwhile the window takes no other command,
// neither a click on a toolbar button nor a menu item, the same one or another.
TEST_F(MainWindowCommandsTest, whileALongCommandRunsTheWindowTakesNoOtherCommand)
{
    win->setMasterRight(true);
    QStringList ran;
    Hooks hooks;
    auto* newBtn = win->findChild<QToolButton*>(QStringLiteral("NieuwBtn"));
    ASSERT_TRUE(newBtn);
    // What the user tries while a command runs.
    auto meanwhile = [&] {
        QTest::mouseClick(newBtn, Qt::LeftButton);
        for (const char* name : {"BackupEmailenItem", "UpdateCodelijstenItem", "ControlerenDatabaseItem", "RepareerDatabaseItem",
                                 "CheckVoorUpdateItem", "AlgemeenItem"})
            action(QLatin1String(name))->trigger();
        QCoreApplication::processEvents();
    };
    // selectVeiling stands for the New button's command. It records nieuw and returns -1.
    hooks.selectVeiling = [&] {
        ran << QStringLiteral("nieuw");
        return -1;
    };
    hooks.mailBackup = [&] {
        ran << QStringLiteral("mail");
        meanwhile();
        return true;
    };
    hooks.updateCodeLists = [&] {
        ran << QStringLiteral("codelijsten");
        meanwhile();
    };
    hooks.checkDatabase = [&] {
        ran << QStringLiteral("controle");
        meanwhile();
    };
    hooks.repairDatabase = [&] {
        ran << QStringLiteral("reparatie");
        meanwhile();
        return true;
    };
    hooks.checkForUpdateByHand = [&] {
        ran << QStringLiteral("update");
        meanwhile();
        return false;
    };
    hooks.showGeneralSettings = [&] { ran << QStringLiteral("algemeen"); };
    win->setHooks(std::move(hooks));
    for (const char* name : {"BackupEmailenItem", "UpdateCodelijstenItem", "ControlerenDatabaseItem", "RepareerDatabaseItem",
                             "CheckVoorUpdateItem"})
        action(QLatin1String(name))->trigger();
    // Exactly five entries, in trigger order: each item ran only its own hook, once. Nothing tried
    // inside a hook ran.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("mail"), QStringLiteral("codelijsten"), QStringLiteral("controle"),
                                QStringLiteral("reparatie"), QStringLiteral("update")}));
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    // Afterwards the window takes commands again.
    EXPECT_TRUE(win->isEnabled());
    QTest::mouseClick(newBtn, Qt::LeftButton);
    action(QStringLiteral("AlgemeenItem"))->trigger();
    // After the commands end, New and Algemeen run, so ran gains nieuw and algemeen after the
    // first five.
    EXPECT_EQ(ran.mid(5), (QStringList{QStringLiteral("nieuw"), QStringLiteral("algemeen")}));
}

TEST_F(MainWindowCommandsTest, masterOnlyCommandsAreShownWithTheMasterRightOnly)
{
    // Without the master right these four items are hidden, while copy list and move notes stay
    // visible.
    const char* masterOnly[] = {"BackupTerugzettenItem", "LijstNaarArchiefItem", "VerwijderLijstItem", "ImporteerLijstItem"};
    for (const char* name : masterOnly)
        EXPECT_FALSE(action(QLatin1String(name))->isVisible()) << name;
    EXPECT_TRUE(action(QStringLiteral("CopieerLijstItem"))->isVisible());
    EXPECT_TRUE(action(QStringLiteral("VerplaatsBrievenItem"))->isVisible());
    win->setMasterRight(true);
    for (const char* name : masterOnly)
        EXPECT_TRUE(action(QLatin1String(name))->isVisible()) << name;
    // Without the list commands the list menu is greyed, never dead.
    for (const char* name : {"CopieerLijstItem", "VerplaatsBrievenItem", "VerwijderLijstItem", "VerplaatsNaarLijstPopupItem",
                             "PartijenVerplaatsPopupItem"})
        EXPECT_FALSE(action(QLatin1String(name))->isEnabled()) << name;
}

TEST_F(MainWindowCommandsTest, webItemsOpenTheirAddressAndThoseWithoutOneAreLeftOut)
{
    QStringList opened;
    Hooks hooks;
    hooks.openWebPage = [&opened](const QString& address) { opened << address; };
    win->setHooks(std::move(hooks));
    // sites[i] drives Website(i+1)Item, so filling sites 0 and 3 shows items 1 and 4 only. An
    // item's text is the address and its tooltip the second field. A site without a tooltip is
    // still shown. The FAQ item gets no address and stays hidden.
    util::WebLinks links;
    links.manual = QStringLiteral("www.voorbeeld.nl/handleiding.pdf");
    links.sites[0] = {QStringLiteral("www.royalfloraholland.com"), QString()};
    links.sites[3] = {QStringLiteral("www.floricode.com"), QStringLiteral("Ga naar Floricode website voor opzoeken bedrijfs- of andere codes")};
    win->setWebLinks(links);

    EXPECT_TRUE(action(QStringLiteral("OnlineHandleidingItem"))->isVisible());
    EXPECT_FALSE(action(QStringLiteral("VeelGesteldeVragenItem"))->isVisible());
    const bool shown[] = {true, false, false, true, false};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(action(QStringLiteral("Website%1Item").arg(i + 1))->isVisible(), shown[i]) << i;
    QAction* floricode = action(QStringLiteral("Website4Item"));
    EXPECT_EQ(floricode->text(), QStringLiteral("www.floricode.com"));
    EXPECT_EQ(floricode->toolTip(), QStringLiteral("Ga naar Floricode website voor opzoeken bedrijfs- of andere codes"));
    auto* websites = win->findChild<QMenu*>(QStringLiteral("InfoWebsitesMenu"));
    EXPECT_EQ(websites->title(), QStringLiteral("&Info websites"));
    EXPECT_TRUE(websites->menuAction()->isVisible());

    // Each item passes its address to openWebPage, and the addresses are recorded in trigger
    // order.
    action(QStringLiteral("OnlineHandleidingItem"))->trigger();
    floricode->trigger();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("www.voorbeeld.nl/handleiding.pdf"), QStringLiteral("www.floricode.com")}));

    // No site at all: the submenu goes too.
    win->setWebLinks({});
    EXPECT_FALSE(websites->menuAction()->isVisible());
}

TEST_F(MainWindowCommandsTest, theWindowMenuDoesWhatTheToolbarDoes)
{
    // One note is added, so buttons that depend on a note have a state to compare.
    addNote(1, QStringLiteral("101"), 2);
    const std::pair<const char*, const char*> pairs[] = {
        {"BewerkLijstenItem", "BewerkLijstenBtn"}, {"NieuweAanvoerbriefItem", "NieuwBtn"}, {"BewerkAanvoerbriefItem", "BewerkBtn"},
        {"SnelcodesItem", "SnelcodesBtn"},         {"EABPostbusItem", "EABPostbusBtn"},    {"OrdersItem", "OrdersBtn"},
        {"BeeldenItem", "BeeldenBtn"},             {"EDAItem", "EDABtn"},                  {"FustVoorraadItem", "FustBtn"},
        {"AfleveringsAnalyseItem", "AnalyseBtn"},  {"PartijentabelItem", "PartijenTabelBtn"}, {"AfsluitenWindowItem", "AfsluitenBtn"},
    };
    // Each window menu item must be enabled exactly when its toolbar button is.
    for (const auto& [item, button] : pairs) {
        QAction* a = action(QLatin1String(item));
        auto* b = win->findChild<QToolButton*>(QLatin1String(button));
        ASSERT_TRUE(a && b) << item;
        EXPECT_EQ(a->isEnabled(), b->isEnabled()) << item;
    }
    EXPECT_EQ(win->findChild<QToolButton*>(QStringLiteral("EABPostbusBtn"))->toolTip(), QStringLiteral("EAB / EDA postbus"));
    // "Snelcodes" is one item in both menus.
    EXPECT_TRUE(win->findChild<QMenu*>(QStringLiteral("InstellingenMenu"))->actions().contains(action(QStringLiteral("SnelcodesItem"))));

    // An item follows its button's state, also when the whole window is disabled meanwhile.
    auto* edit = win->findChild<QToolButton*>(QStringLiteral("BewerkBtn"));
    // Disabling the button disables its item. Disabling and re-enabling the whole window must
    // still leave the item enabled afterwards.
    edit->setEnabled(false);
    EXPECT_FALSE(action(QStringLiteral("BewerkAanvoerbriefItem"))->isEnabled());
    edit->setEnabled(true);
    win->setEnabled(false);
    win->setEnabled(true);
    EXPECT_TRUE(action(QStringLiteral("BewerkAanvoerbriefItem"))->isEnabled());

    // The stock item opens the stock window, and the close item makes the window emit closed.
    action(QStringLiteral("FustVoorraadItem"))->trigger();
    ASSERT_NE(win->fustWindow(), nullptr);
    bool closed = false;
    QObject::connect(win.get(), &core::TJQaflevform::closed, [&closed] { closed = true; });
    action(QStringLiteral("AfsluitenWindowItem"))->trigger();
    EXPECT_TRUE(closed);
}

TEST_F(MainWindowCommandsTest, bothGridsCopyTheirSelectedRowsToTheClipboard)
{
    addNote(1, QStringLiteral("4711"), 2);
    // The list dataset is refreshed so the grid shows the note just added.
    mod->tbListAVbrieven().refresh();
    ui::DataGrid& notes = *win->notesGrid();
    ASSERT_EQ(notes.shownRowCount(), 1);
    notes.selectSourceRows({0});
    QApplication::clipboard()->clear();
    action(QStringLiteral("KopieerClipboardPopupItem"))->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("4711")));

    ui::DataGrid& partijen = *win->partijenGrid();
    ASSERT_EQ(partijen.shownRowCount(), 2);
    partijen.selectSourceRows({0, 1});
    QApplication::clipboard()->clear();
    action(QStringLiteral("PartijenKopieerPopupItem"))->trigger();
    // Two selected rows give two lines: one newline, plus one.
    EXPECT_EQ(QApplication::clipboard()->text().count(u'\n') + 1, 2) << QApplication::clipboard()->text().toStdString();
}

TEST(ListArchiveName, suggestedNameLeavesOutWhatAFileNameCannotHold)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Week 12", "Week 12"},
        {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
        {"Tulpen 12/3 \"Aalsmeer\"", "Tulpen 123 Aalsmeer"},
        {"***", ""},
        {"Ééndagse.partij", "Ééndagse.partij"},
    };
    for (const auto& [descr, name] : cases)
        EXPECT_EQ(core::ListCommands::ArchiveBaseName(QString::fromUtf8(descr)), QString::fromUtf8(name)) << descr;
}

} // namespace
