// The main window's commands: its menus and popup menus, each item with what enables it and what it runs.
#include "core/ui/mainwindow.h"

#include "core/dmod/aflevdmod.h"
#include "core/ui/labelprintdlg.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/ui/grid/datagrid.h"

#include <QTableView>
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QToolButton>

namespace kv::core {

namespace {

// Removes every '&' from a caption, so "&Back-up maken" becomes "Back-up maken". This lets a menu
// caption double as a dialog title without its mnemonic marker; a doubled "&&" is removed too.
QString withoutAmpersand(const QString& caption)
{
    return QString(caption).remove(QLatin1Char('&'));
}

// Keeps a menu item enabled exactly while its toolbar button is.
class FollowButton : public QObject
{
public:
    // The filter is parented to the action, so it is deleted together with the menu item. It
    // installs itself on the button and syncs once, so the item starts out in the button's current
    // state instead of waiting for the first change.
    FollowButton(QToolButton* button, QAction* action) : QObject(action), m_button(button), m_action(action)
    {
        button->installEventFilter(this);
        sync();
    }

    // Reacts only to EnabledChange events of the watched button. It returns false so the button
    // still receives and handles every event itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && event->type() == QEvent::EnabledChange)
            sync();
        return false;
    }

private:
    // Only the button's own state counts, not that of the window around it.
    void sync() { m_action->setEnabled(!m_button->testAttribute(Qt::WA_ForceDisabled)); }

    // The watched toolbar button, looked up by the caller; this object does not own it.
    QToolButton* m_button;
    // The menu item kept in step; it is also this object's parent.
    QAction* m_action;
};

} // namespace

// The new action is owned by the menu. Its Command record goes into m_commands, and triggering it
// goes through runCommand rather than calling run directly, so availability, reentry and window
// disabling are handled in one place. An empty available function means the item is always
// runnable. The action is returned so callers can keep it, as buildMenus does for several items.
QAction* TJQaflevform::addCommand(QMenu* menu, const QString& name, const QString& caption,
                                  std::function<bool()> available, std::function<void()> run, bool disablesWindow)
{
    auto* action = new QAction(caption, menu);
    action->setObjectName(name);
    menu->addAction(action);
    const size_t index = m_commands.size();
    m_commands.push_back({action, std::move(available), std::move(run), disablesWindow});
    // The lambda captures the position in m_commands, not a reference to the element. Later
    // push_back calls can move the stored commands, and the connection stays valid because the
    // element is looked up again at each trigger.
    connect(action, &QAction::triggered, this, [this, index] { runCommand(m_commands[index]); });
    return action;
}

// The menu item has no command of its own: triggering it clicks the toolbar button named by
// button, so the button's handler runs. FollowButton keeps the item's enabled state equal to the
// button's. The button must already exist as a child of the window when this runs. An empty hint
// leaves every tooltip untouched; otherwise the button and the item share the same hint.
QAction* TJQaflevform::addButtonCommand(QMenu* menu, const QString& name, const QString& caption, const QString& button,
                                        const QString& hint)
{
    auto* b = findChild<QToolButton*>(button);
    Q_ASSERT(b);
    auto* action = new QAction(caption, menu);
    action->setObjectName(name);
    menu->addAction(action);
    if (!hint.isEmpty()) {
        b->setToolTip(hint);
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    connect(action, &QAction::triggered, b, &QToolButton::click);
    new FollowButton(b, action);
    return action;
}

// A command is refused while another one is still running, for example when a modal dialog opened
// by one command lets a second menu item be triggered. Availability is checked again at trigger
// time, because the hook may have been cleared since the item was shown.
void TJQaflevform::runCommand(const Command& command)
{
    if (m_commandRunning || (command.available && !command.available()))
        return;
    m_commandRunning = true;
    // Enabled again afterwards, also after a failure.
    const bool disable = command.disablesWindow && isEnabled();
    if (disable)
        setEnabled(false);
    // The guard runs on every way out of this method. That includes an exception that is not a
    // std::exception and so is not caught below.
    const auto enable = qScopeGuard([this, disable] {
        if (disable)
            setEnabled(true);
        m_commandRunning = false;
    });
    // An exception derived from std::exception becomes an error dialog instead of leaving the
    // slot. Its message comes from ui::exceptionMessage.
    try {
        command.run();
    } catch (const std::exception& e) {
        m_dialogs.error(ui::exceptionMessage(e));
    }
}

// Builds the menu bar from left to right in the order the menus are added: Bestand, Lijst,
// Instellingen, Codelijsten, Window, then Help. The toolbar buttons named in the Window menu must
// already exist when this is called.
void TJQaflevform::buildMenus()
{
    auto menu = [this](const QString& name, const QString& text) {
        QMenu* m = menuBar()->addMenu(text);
        m->setObjectName(name);
        return m;
    };
    // Turns a pointer to a Hooks member into an availability check. For example,
    // has(&Hooks::makeBackup) yields a lambda that is true while m_hooks.makeBackup holds a
    // callable. The check is made at trigger time, so a hook assigned after the menus are built
    // still enables its item.
    auto has = [this](auto member) { return [this, member] { return bool(m_hooks.*member); }; };

    // --- Bestand ---
    QMenu* file = menu(QStringLiteral("BestandMenu"), QStringLiteral("&Bestand"));
    QMenu* database = file->addMenu(QStringLiteral("&Database beheer"));
    database->setObjectName(QStringLiteral("DatabaseBeheerMenu"));
    // The caption is kept in a variable so the hook gets exactly the menu text without its '&',
    // here "Back-up maken".
    const QString backupCaption = QStringLiteral("&Back-up maken");
    addCommand(database, QStringLiteral("BackupMakenItem"), backupCaption, has(&Hooks::makeBackup),
               [this, backupCaption] { m_hooks.makeBackup(withoutAmpersand(backupCaption)); }, true);
    addCommand(database, QStringLiteral("BackupEmailenItem"), QStringLiteral("Back-up &e-mailen"), has(&Hooks::mailBackup),
               [this] { m_hooks.mailBackup(); }, true);
    m_masterActions << addCommand(database, QStringLiteral("BackupTerugzettenItem"), QStringLiteral("Back-up &terugzetten"),
                                  has(&Hooks::restoreBackup), [this] {
                                      m_hooks.restoreBackup();
                                      UpdateStatusBar(7);
                                  }, true);
    addCommand(database, QStringLiteral("ImporteerBDEItem"), QStringLiteral("&Importeer oude versie BDE database"),
               has(&Hooks::importOldDatabase), [this] { m_hooks.importOldDatabase(); }, true);
    addCommand(database, QStringLiteral("ControlerenDatabaseItem"), QStringLiteral("&Controleren database"),
               has(&Hooks::checkDatabase), [this] { m_hooks.checkDatabase(); }, true);
    // Not registered with disablesWindow, because RepairDatabase disables the window itself while
    // the repair hook runs.
    addCommand(database, QStringLiteral("RepareerDatabaseItem"), QStringLiteral("&Repareer database"),
               has(&Hooks::repairDatabase), [this] { RepairDatabase(); });
    // Reordering the database is what the repair does.
    addCommand(database, QStringLiteral("HerrangschikkenDatabaseItem"), QStringLiteral("&Herrangschikken database"),
               has(&Hooks::repairDatabase), [this] { RepairDatabase(); });
    addCommand(database, QStringLiteral("UpdateAlleTabellenItem"), QStringLiteral("&Update alle tabellen in uw database"),
               has(&Hooks::updateAllTables), [this] { m_hooks.updateAllTables(); }, true);
    file->addSeparator();
    // No availability check is given, so Exit can run whenever no other command is running.
    addCommand(file, QStringLiteral("AfsluitenItem"), QStringLiteral("Af&sluiten"), {}, [this] { close(); });

    // --- Lijst ---
    QMenu* lists = menu(QStringLiteral("LijstMenu"), QStringLiteral("&Lijst"));
    // Every list command is runnable only while m_listCommands is set.
    auto listCommands = [this] { return m_listCommands != nullptr; };
    const QString copyCaption = QStringLiteral("&Copieer lijst naar archiefbestand");
    addCommand(lists, QStringLiteral("CopieerLijstItem"), copyCaption, listCommands,
               [this, copyCaption] { SaveListArchive(withoutAmpersand(copyCaption)); });
    const QString moveCaption = QStringLiteral("Ver&plaats lijst naar archiefbestand");
    m_masterActions << addCommand(lists, QStringLiteral("LijstNaarArchiefItem"), moveCaption, listCommands,
                                  [this, moveCaption] { MoveListToArchive(withoutAmpersand(moveCaption)); });
    addCommand(lists, QStringLiteral("VerplaatsBrievenItem"), QStringLiteral("Verplaats geselecteerde brieven naar &andere lijst"),
               listCommands, [this] { MoveSelectedToOtherList(); });
    m_masterActions << addCommand(lists, QStringLiteral("VerwijderLijstItem"), QStringLiteral("&Verwijder lijst"), listCommands,
                                  [this] { DeleteList(); });
    const QString importCaption = QStringLiteral("&Importeer lijst vanuit archief-bestand");
    m_masterActions << addCommand(lists, QStringLiteral("ImporteerLijstItem"), importCaption, listCommands,
                                  [this, importCaption] { ImportListArchive(withoutAmpersand(importCaption)); });

    // --- Instellingen ---
    QMenu* settingsMenu = menu(QStringLiteral("InstellingenMenu"), QStringLiteral("&Instellingen"));
    m_generalSettingsAction = addCommand(settingsMenu, QStringLiteral("AlgemeenItem"), QStringLiteral("Algemeen/&Printen/Backup"),
                                         has(&Hooks::showGeneralSettings), [this] { m_hooks.showGeneralSettings(); });
    addCommand(settingsMenu, QStringLiteral("AfleveringEABItem"), QStringLiteral("&Aflevering / EAB"),
               has(&Hooks::showDeliverySettings), [this] {
                   // ApplyStdVeiling runs only when the settings hook returns true.
                   if (m_hooks.showDeliverySettings())
                       ApplyStdVeiling();
               });
    // Always available: the label layouts need only the data module, the registry and the dialogs.
    addCommand(settingsMenu, QStringLiteral("FustlabelsAfleveringItem"), QStringLiteral("&Fustlabels aflevering"), {},
               [this] { ShowLevFustLabelLayouts(m_aflev, m_reg, m_dialogs, this); });
    m_pictureSettingsAction = addCommand(settingsMenu, QStringLiteral("BeeldInstellingenItem"), QStringLiteral("&Beeldveilen"),
                                         has(&Hooks::showPictureSettings), [this] { m_hooks.showPictureSettings(); });
    // The same item as in the Window menu, made there.
    QAction* snelcodesPlace = settingsMenu->addSeparator();
    m_networkSettingsAction = addCommand(settingsMenu, QStringLiteral("NetwerkItem"), QStringLiteral("&Netwerk..."),
                                         has(&Hooks::showNetworkSettings), [this] { m_hooks.showNetworkSettings(); });

    // Called here so that the Codelijsten menu lands between Instellingen and Window on the menu
    // bar.
    buildMasterDataMenu();

    // --- Window: the toolbar's commands ---
    QMenu* window = menu(QStringLiteral("WindowMenu"), QStringLiteral("&Window"));
    // Each Window item mirrors a toolbar button by its object name, and its enabled state follows
    // that button.
    m_listsAction = addButtonCommand(window, QStringLiteral("BewerkLijstenItem"), QStringLiteral("Bewerk Li&jsten"),
                                     QStringLiteral("BewerkLijstenBtn"));
    addButtonCommand(window, QStringLiteral("NieuweAanvoerbriefItem"), QStringLiteral("&Nieuwe aanvoerbrief"),
                     QStringLiteral("NieuwBtn"), QStringLiteral("Maak nieuwe aanvoerbrief"));
    addButtonCommand(window, QStringLiteral("BewerkAanvoerbriefItem"), QStringLiteral("&Bewerk aanvoerbrief"),
                     QStringLiteral("BewerkBtn"), QStringLiteral("Bewerk, print aanvoerbrief of zend EAB "));
    QAction* snelcodes = addButtonCommand(window, QStringLiteral("SnelcodesItem"), QStringLiteral("&Snelcodes"),
                                          QStringLiteral("SnelcodesBtn"));
    // The same Snelcodes action is placed in the Instellingen menu at the placeholder separator,
    // and the separator is then removed. Both menus therefore show one action with one enabled
    // state. The action stays owned by the Window menu.
    settingsMenu->insertAction(snelcodesPlace, snelcodes);
    settingsMenu->removeAction(snelcodesPlace);
    addButtonCommand(window, QStringLiteral("EABPostbusItem"), QStringLiteral("EAB pos&tbus"), QStringLiteral("EABPostbusBtn"),
                     QStringLiteral("EAB / EDA postbus"));
    m_ordersAction = addButtonCommand(window, QStringLiteral("OrdersItem"), QStringLiteral("&Orders"), QStringLiteral("OrdersBtn"),
                                      QStringLiteral("Floramondo (E-trade) orders"));
    addButtonCommand(window, QStringLiteral("BeeldenItem"), QStringLiteral("B&eelden"), QStringLiteral("BeeldenBtn"),
                     QStringLiteral("Beeldenarchief beeldveilen"));
    m_edaAction = addButtonCommand(window, QStringLiteral("EDAItem"), QStringLiteral("E&DA"), QStringLiteral("EDABtn"),
                                   QStringLiteral("Elektronisch DagAfschrift van partij"));
    addButtonCommand(window, QStringLiteral("FustVoorraadItem"), QStringLiteral("&Fust (aflev. voorraad)"), QStringLiteral("FustBtn"));
    addButtonCommand(window, QStringLiteral("AfleveringsAnalyseItem"), QStringLiteral("&Afleverings-analyse"),
                     QStringLiteral("AnalyseBtn"));
    addButtonCommand(window, QStringLiteral("PartijentabelItem"), QStringLiteral("&Partijentabel"), QStringLiteral("PartijenTabelBtn"));
    addButtonCommand(window, QStringLiteral("AfsluitenWindowItem"), QStringLiteral("Afsl&uiten"), QStringLiteral("AfsluitenBtn"));
    window->addSeparator();
    m_networkUsersAction = addCommand(window, QStringLiteral("NetwerkGebruikersItem"), QStringLiteral("Database &Gebruikers op Netwerk"),
                                      has(&Hooks::showNetworkUsers), [this] { m_hooks.showNetworkUsers(); });

    // Help is added last, so it is the rightmost menu.
    buildHelpMenu();
}

// Each table entry yields an item named "<name>Item" that opens ShowMasterDataWindow with that
// name. For example, {"Fust", "&Fustcodes"} gives FustItem, which opens the container window. None
// of these items has an availability check.
void TJQaflevform::buildMasterDataMenu()
{
    QMenu* codes = menuBar()->addMenu(QStringLiteral("&Codelijsten"));
    codes->setObjectName(QStringLiteral("CodelijstenMenu"));
    const std::pair<const char*, const char*> items[] = {
        {"Productcodes", "&Productcodes"},
        {"Bedrijfscodes", "&Bedrijfscodes (Kopers/transporteurs)"},
        {"Afleverlocaties", "&Afleverlocaties/codes"},
        {"Veilgroepnummers", "&Veilgroepnummers"},
        {"Sorteerkenmerken", "&Sorteer/prod.kenmerken"},
        {"Fust", "&Fustcodes"},
    };
    // Each lambda stores its own QString copy of the name, because the structured bindings refer
    // to the local table.
    for (const auto& [name, text] : items)
        addCommand(codes, QStringLiteral("%1Item").arg(QLatin1String(name)), QString::fromUtf8(text), {},
                   [this, n = QString::fromLatin1(name)] { ShowMasterDataWindow(n); });
    codes->addSeparator();
    // Updating the code lists disables the window while it runs.
    m_updateCodeListsAction = addCommand(codes, QStringLiteral("UpdateCodelijstenItem"), QStringLiteral("&Update codelijsten"),
                                         [this] { return bool(m_hooks.updateCodeLists); }, [this] { m_hooks.updateCodeLists(); },
                                         true);
    m_updateCodeListsAction->setToolTip(QStringLiteral("Download en update codelijsten van Florecom"));
}

// The Online handleiding, veel gestelde vragen and website items share one check: they are
// runnable only while the openWebPage hook is set. Their visibility is set later by setWebLinks.
void TJQaflevform::buildHelpMenu()
{
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    auto web = [this] { return bool(m_hooks.openWebPage); };
    // This program has no help file: its help items are left out.
    for (const auto& [name, caption] : {std::pair{"HelpOverDitSchermItem", "&Help over dit scherm"},
                                        std::pair{"InhoudItem", "&Inhoud"}}) {
        // These items are hidden and connected to nothing, so they do nothing even if made
        // visible. They keep their object names for code that looks them up.
        QAction* a = help->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        a->setVisible(false);
    }
    addCommand(help, QStringLiteral("OnlineHandleidingItem"), QStringLiteral("&Online handleiding (PDF)"), web,
               [this] { m_hooks.openWebPage(m_webLinks.manual); });
    QAction* info = help->addAction(QStringLiteral("&Info Ostrevan"));
    info->setObjectName(QStringLiteral("InfoOstrevanItem"));
    info->setVisible(false);
    m_versionAction = addCommand(help, QStringLiteral("VersieItem"), QStringLiteral("&Versie"), {},
                                 [this] { ShowMasterDataWindow(QStringLiteral("Versie")); });
    addCommand(help, QStringLiteral("SysteemInfoItem"), QStringLiteral("&Systeem Info"), {},
               [this] { ShowMasterDataWindow(QStringLiteral("SysteemInfo")); });
    // When the update hook returns true, the main window is closed after the command finishes its
    // call.
    m_checkUpdateAction = addCommand(help, QStringLiteral("CheckVoorUpdateItem"), QStringLiteral("&Check voor update"),
                                     [this] { return bool(m_hooks.checkForUpdateByHand); }, [this] {
                                         if (m_hooks.checkForUpdateByHand())
                                             close();
                                     }, true);
    addCommand(help, QStringLiteral("VeelGesteldeVragenItem"), QStringLiteral("&Ga naar veel gestelde vragen"), web,
               [this] { m_hooks.openWebPage(m_webLinks.questions); });
    m_websitesMenu = help->addMenu(QStringLiteral("&Info websites"));
    m_websitesMenu->setObjectName(QStringLiteral("InfoWebsitesMenu"));
    m_websitesMenu->setToolTipsVisible(true);
    m_websitesMenu->menuAction()->setToolTip(QStringLiteral("Websites met relevantie informatie"));
    m_websitesMenu->menuAction()->setStatusTip(QStringLiteral("Websites met relevantie informatie"));
    // One item is made for each site in m_webLinks at build time, numbered from 1, so the first
    // site is "Website1Item". Each starts with an empty caption. The lambda reads
    // m_webLinks.sites[i] when triggered, so it opens the address last stored by setWebLinks.
    for (size_t i = 0; i < m_webLinks.sites.size(); ++i)
        addCommand(m_websitesMenu, QStringLiteral("Website%1Item").arg(i + 1), QString(), web,
                   [this, i] { m_hooks.openWebPage(m_webLinks.sites[i].address); });
    addCommand(help, QStringLiteral("HulpOpAfstandItem"), QStringLiteral("Hulp op &Afstand"),
               [this] { return bool(m_hooks.startRemoteHelp); }, [this] { m_hooks.startRemoteHelp(); });
}

// Stores the links and updates the help items to match. The manual and questions items are visible
// only when their address is non-empty. Each website item takes its address as its text and the
// hint as its status tip; its tooltip is the hint, or the address when the hint is empty. A site
// with an empty address is hidden. Items are found by object name, so buildHelpMenu must have run
// first.
void TJQaflevform::setWebLinks(const util::WebLinks& links)
{
    m_webLinks = links;
    auto show = [this](const char* name, const QString& address) {
        // An item that cannot be found is skipped.
        if (auto* a = findChild<QAction*>(QLatin1String(name)))
            a->setVisible(!address.isEmpty());
    };
    show("OnlineHandleidingItem", links.manual);
    show("VeelGesteldeVragenItem", links.questions);
    for (size_t i = 0; i < links.sites.size(); ++i) {
        QAction* a = findChild<QAction*>(QStringLiteral("Website%1Item").arg(i + 1));
        a->setText(links.sites[i].address);
        a->setToolTip(links.sites[i].hint.isEmpty() ? links.sites[i].address : links.sites[i].hint);
        a->setStatusTip(links.sites[i].hint);
        a->setVisible(!links.sites[i].address.isEmpty());
    }
    // Refreshes the network-related controls after the links change.
    UpdateNetworkControls();
}

// Runs the repair hook with the window disabled, then brings back the list that was current and
// refreshes the status bar.
void TJQaflevform::RepairDatabase()
{
    // The list that was current is current again afterwards.
    QVariant listId;
    // The ID is read only when there is a current record. With an inactive or empty list, listId
    // stays invalid and no locate is attempted afterwards.
    if (m_lists && m_lists->isActive() && !m_lists->isEmpty())
        listId = m_lists->fieldByName(QStringLiteral("ID")).value();
    {
        // The scope guard enables the window again even if the repair hook throws.
        setEnabled(false);
        const auto enable = qScopeGuard([this] { setEnabled(true); });
        m_hooks.repairDatabase();
    }
    // The dataset is tested again because the repair may have closed it. locate repositions the
    // list on the remembered ID value.
    if (listId.isValid() && m_lists && m_lists->isActive())
        m_lists->locate({QStringLiteral("ID")}, {listId});
    UpdateStatusBar(7);
}

// Builds two context menus, owned by the window: one for the notes grid and one for the partijen
// grid. Each grid's table view is switched to custom context menus, so a right-click opens its
// popup. Both grids must exist before this is called.
void TJQaflevform::buildPopups()
{
    auto listCommands = [this] { return m_listCommands != nullptr; };
    m_notesPopup = new QMenu(this);
    m_notesPopup->setObjectName(QStringLiteral("AVBGridPopup"));
    addCommand(m_notesPopup, QStringLiteral("VerplaatsNaarLijstPopupItem"), QStringLiteral("Verplaats naar andere Lijst"),
               listCommands, [this] { MoveSelectedToOtherList(); });
    // Copying to the clipboard is always available.
    addCommand(m_notesPopup, QStringLiteral("KopieerClipboardPopupItem"), QStringLiteral("Kopieer naar Clipboard"), {},
               [this] { m_notesGrid->copyToClipboard(); });
    addCommand(m_notesPopup, QStringLiteral("ReportDesignerPopupItem"), QStringLiteral("Report designer (print eigen tabel layout)"),
               {}, [this] { PrintNotesTable(); });
    addCommand(m_notesPopup, QStringLiteral("ReportDesignerStdPopupItem"), QStringLiteral("Report designer terug naar standaard"),
               {}, [this] { RevertNotesTableLayout(); });

    m_partijenPopup = new QMenu(this);
    m_partijenPopup->setObjectName(QStringLiteral("PartijenGridPopup"));
    addCommand(m_partijenPopup, QStringLiteral("PartijenVerplaatsPopupItem"), QStringLiteral("Verplaats naar andere Lijst"),
               listCommands, [this] { MoveSelectedToOtherList(); });
    addCommand(m_partijenPopup, QStringLiteral("PartijenKopieerPopupItem"), QStringLiteral("Kopieer naar Clipboard"), {},
               [this] { m_partijenGrid->copyToClipboard(); });

    // The table views belong to the grids; this loop only adds the popup wiring to them.
    for (auto [grid, popup] : {std::pair{m_notesGrid, m_notesPopup}, std::pair{m_partijenGrid, m_partijenPopup}}) {
        QTableView* view = grid->view();
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The popup is captured by copy because a structured binding cannot be captured directly
        // in C++17. The view reports pos in viewport coordinates, so it is mapped from the
        // viewport to the screen position where exec opens the menu.
        connect(view, &QWidget::customContextMenuRequested, this, [view, popup = popup](const QPoint& pos) {
            popup->exec(view->viewport()->mapToGlobal(pos));
        });
    }
}

} // namespace kv::core
