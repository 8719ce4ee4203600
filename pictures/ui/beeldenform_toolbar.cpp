// The archive window's list toolbar: its actions, the bank menus and the captions pop-up.
#include "pictures/ui/beeldenform.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "pictures/picturesettings.h"
#include "pictures/ui/imagecardview.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/grid/datagrid.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::pictures {

namespace cp = kv::core::pictures;
using kv::db::Dataset;

void TBeeldenForm::buildListToolbar(QVBoxLayout* layout)
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("ManageListToolBar"));
    layout->addWidget(m_toolbar);
    // The order matters: the actions must exist before the bank menus put them on the toolbar and
    // before their signals are connected.
    buildListActions();
    buildBankMenus();
    connectListActions();
}

// Both toolbars' pop-up: captions under the buttons or not.
void TBeeldenForm::buildToolbarCaptionsMenu()
{
    m_toolbarCaptions = new QAction(QStringLiteral("Text in knoppenbalk"), this);
    m_toolbarCaptions->setObjectName(QStringLiteral("ToolbarCaptionsAction"));
    m_toolbarCaptions->setCheckable(true);
    auto* captionsMenu = new QMenu(this);
    captionsMenu->setObjectName(QStringLiteral("ToolbarPopupMenu"));
    captionsMenu->addAction(m_toolbarCaptions);
    // A single menu serves both toolbars, so m_detailToolbar must already exist. The click point
    // is mapped to screen coordinates for the pop-up.
    for (QToolBar* bar : {m_toolbar, m_detailToolbar}) {
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, captionsMenu,
                [captionsMenu, bar](const QPoint& at) { captionsMenu->popup(bar->mapToGlobal(at)); });
    }
    connect(m_toolbarCaptions, &QAction::triggered, this, [this](bool on) {
        // The choice is stored only when a registry is present; the captions are then reapplied
        // from the setting.
        if (m_env.reg)
            m_env.reg->write(kv::keys::BeeldShowToolbarCaptions, on);
        applyToolbarCaptions();
    });
}

// Ctrl+Del deletes rows of the list and objects of the picture, each where the focus is: one key for two
// actions of the whole window would run neither.
void TBeeldenForm::scopeDeleteShortcuts(QWidget* gridPanel)
{
    // Each action is moved from the window to its own area with a widget-with-children context.
    // Ctrl+Del then fires only the action whose area holds the focus. m_delete, m_deleteObject and
    // m_detailBox must already exist.
    for (const auto& [a, area] : {std::pair<QAction*, QWidget*>{m_delete, gridPanel}, {m_deleteObject, m_detailBox}}) {
        removeAction(a);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        area->addAction(a);
    }
}

void TBeeldenForm::buildListActions()
{
    const QString list = QStringLiteral("ManageList");
    m_import = action("ImoortAction", QStringLiteral("&Importeer"), list);
    m_capture = action("CaptureAction", QStringLiteral("&Camera"), list);
    m_postbox = action("BeeldenPostbusAction", QStringLiteral("Postbus"), list);
    m_delete = action("DeleteSelectedImagesAction", QStringLiteral("Verwijder"), list);
    m_delete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_tableHeader = action("TableHeaderAction", QStringLiteral("Tabelkop"));
    m_tableHeader->setCheckable(true);
    // Checked by default to match the header, which starts visible.
    m_tableHeader->setChecked(true);
    m_cardView = action("ShowBeeldCardDataAction", QStringLiteral("&Kaartvorm"), list);
    m_cardView->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    m_cardView->setCheckable(true);
    m_restoreLayout = action("RestoreOrigLayoutAction", QStringLiteral("Std Layout"), list);
    m_outbox = action("ShowOutboxItemsAction", QStringLiteral("Te &verzenden"), list);
    m_outbox->setCheckable(true);
    m_uploadFH = action("UploadFHAction", QStringLiteral("FloraHolland"), list);
    m_uploadPlantion = action("UploadPlantionAction", QStringLiteral("Plantion"), list);
    m_syncFH = action("SyncFHAction", QStringLiteral("FloraHolland"), list);
    m_syncPlantion = action("SyncPlantionAction", QStringLiteral("Plantion"), list);
    m_rebuild = action("RebuildAction", QStringLiteral("&Herlaad"), list);
    m_cleanup = action("OpruimenAction", QStringLiteral("Opruimen"), list);
    m_settings = action("SettingsAction", QStringLiteral("Instellingen"), list);
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    m_help = action("HelpAction", QStringLiteral("Help"));
    m_help->setShortcut(QKeySequence::HelpContents);
    m_close = action("CloseAction", QStringLiteral("Sluiten"));
    m_replace = action("ReplaceImageAction", QStringLiteral("Vervang"), QStringLiteral("Edit"));
    m_replace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_rebuild->setToolTip(QStringLiteral("Herladen (database opnieuw maken uit beelden in beeldenarchief map, bestaande "
                                         "lege items blijven: \r\ndie kunt u evt. zelf verwijderen)"));
    m_cleanup->setToolTip(QStringLiteral("Verwijder beelden die verlopen zijn (geldigheidsdatum) \r\nsinds een door u op "
                                         "te geven aantal dagen."));

    // The capture and postbox windows are on once the factory makes them; without the conversion nothing can
    // be added.
    m_help->setEnabled(false);
    // Each action is enabled only when the folder or factory it needs is set.
    m_restoreLayout->setEnabled(bool(m_env.layoutFolder));
    m_capture->setEnabled(bool(cp::pictureServices().createCaptureWindow));
    m_postbox->setEnabled(m_env.store && bool(cp::pictureServices().createImagesTransitWindow));
    // Without the store, import, rebuild and replace stay off for the window's whole life.
    if (!m_env.store)
        for (QAction* a : {m_import, m_rebuild, m_replace})
            a->setEnabled(false);
}

void TBeeldenForm::buildBankMenus()
{
    // A toolbar button with a menu of its two bank actions.
    auto bankMenu = [this](const QString& text, const char* name, QAction* fh, QAction* plantion) {
        // The two bank actions become the sub-menu; the returned action itself is connected to
        // openOnlyBank.
        auto* menu = new QMenu(this);
        menu->addAction(fh);
        menu->addAction(plantion);
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setMenu(menu);
        return action;
    };
    m_sendMenu = bankMenu(QStringLiteral("Ver&zenden"), "SendMenuAction", m_uploadFH, m_uploadPlantion);
    m_fetchMenu = bankMenu(QStringLiteral("Ophalen"), "FetchMenuAction", m_syncFH, m_syncPlantion);

    for (QAction* a : {m_import, m_capture, m_postbox, m_delete, m_replace})
        m_toolbar->addAction(a);
    m_toolbar->addSeparator();
    for (QAction* a : {m_outbox, m_sendMenu, m_fetchMenu})
        m_toolbar->addAction(a);
    m_toolbar->addSeparator();
    for (QAction* a : {m_cardView, m_tableHeader, m_restoreLayout, m_rebuild, m_cleanup, m_settings, m_help, m_close})
        m_toolbar->addAction(a);
    // MenuButtonPopup lets the button part trigger the parent action while the arrow opens the
    // sub-menu. The cast is skipped when the toolbar gave no tool button.
    for (QAction* a : {m_sendMenu, m_fetchMenu})
        if (auto* b = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(a)))
            b->setPopupMode(QToolButton::MenuButtonPopup);
}

void TBeeldenForm::connectListActions()
{
    connect(m_delete, &QAction::triggered, this, [this] { DeleteSelectedImages(); });
    connect(m_import, &QAction::triggered, this, [this] { ImportImages(); });
    connect(m_rebuild, &QAction::triggered, this, [this] { RebuildImages(); });
    connect(m_cleanup, &QAction::triggered, this, [this] { CleanupExpiredImages(); });
    connect(m_replace, &QAction::triggered, this, [this] { ReplaceImage(); });
    connect(m_capture, &QAction::triggered, this, [this] { CaptureImages(); });
    connect(m_restoreLayout, &QAction::triggered, this, [this] { RestoreOrigLayout(); });
    connect(m_postbox, &QAction::triggered, this, [this] { ImportFromPostbox(); });
    // Uses toggled, unlike the lot boxes, so the revert below runs with signals blocked to keep
    // this handler from running again.
    connect(m_outbox, &QAction::toggled, this, [this](bool on) {
        if (!ConfirmPendingEdits()) {
            const QSignalBlocker block(m_outbox);
            m_outbox->setChecked(!on);
            return;
        }
        ShowOutboxItems(on);
    });
    connect(m_uploadFH, &QAction::triggered, this, [this] { openBank(true, 0); });
    connect(m_uploadPlantion, &QAction::triggered, this, [this] { openBank(true, 1); });
    connect(m_syncFH, &QAction::triggered, this, [this] { openBank(false, 0); });
    connect(m_syncPlantion, &QAction::triggered, this, [this] { openBank(false, 1); });
    connect(m_sendMenu, &QAction::triggered, this, [this] { openOnlyBank(true); });
    connect(m_fetchMenu, &QAction::triggered, this, [this] { openOnlyBank(false); });
    connect(m_settings, &QAction::triggered, this, [this] {
        if (!ConfirmPendingEdits())
            return;
        // The views are repainted and the actions updated only when the settings window reports a
        // change. Both views read the size setting through lambdas, so a repaint is enough to show
        // new values.
        if (m_env.showSettingsWindow && m_env.showSettingsWindow(this)) {
            m_grid->view()->viewport()->update();
    m_cards->viewport()->update();
            LoadTextToolFont();
            UpdateActions();
        }
    });
    connect(m_tableHeader, &QAction::toggled, this,
            [this](bool on) { m_grid->view()->horizontalHeader()->setVisible(on); });
    connect(m_cardView, &QAction::toggled, this, [this](bool on) {
        m_grid->setVisible(!on);
        m_cards->setVisible(on);
        (on ? static_cast<QWidget*>(m_cards) : m_grid->view())->setFocus();
        UpdateActions();
        UpdateStatusBar();
    });
    connect(m_close, &QAction::triggered, this, [this] { done(QDialog::Rejected); });
}

void TBeeldenForm::applyToolbarCaptions()
{
    const bool captions = m_env.setting(kv::keys::BeeldShowToolbarCaptions);
    m_toolbarCaptions->setChecked(captions);
    for (QToolBar* bar : {m_toolbar, m_detailToolbar})
        bar->setToolButtonStyle(captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

BankMenuMode TBeeldenForm::bankMenuMode() const
{
    // The mode comes from the two bank settings alone; whether the bank windows exist is checked
    // in UpdateActions.
    return BankMenus(m_env.setting(kv::keys::BeeldVeilenFH), m_env.setting(kv::keys::BeeldVeilenPlantion));
}

// The send or fetch item itself opens the one bank that is on; with both on, its sub-items choose.
void TBeeldenForm::openOnlyBank(bool upload)
{
    const BankMenuMode mode = bankMenuMode();
    // With both banks on or both off, the item itself does nothing.
    if (mode == BankMenuMode::FloraHollandOnly || mode == BankMenuMode::PlantionOnly)
        openBank(upload, mode == BankMenuMode::FloraHollandOnly ? 0 : 1);
}

void TBeeldenForm::UpdateActions()
{
    applyToolbarCaptions();
    // Send and fetch need at least one bank on and their window callback set.
    const BankMenuMode mode = bankMenuMode();
    const bool both = mode == BankMenuMode::Both;
    m_sendMenu->setEnabled(mode != BankMenuMode::Off && bool(m_env.showUploadWindow));
    m_fetchMenu->setEnabled(mode != BankMenuMode::Off && bool(m_env.showFetchWindow));
    // The per-bank sub-items show only when both banks are on.
    for (QAction* a : {m_uploadFH, m_uploadPlantion, m_syncFH, m_syncPlantion})
        a->setVisible(both);
    m_tableHeader->setEnabled(!m_cardView->isChecked());
}

void TBeeldenForm::openBank(bool upload, int bank)
{
    if (!ConfirmPendingEdits())
        return;
    // Selects the auction tab and clears every filter so the bank window works on the full auction
    // list.
    setUsageTab(0);
    ResetFilters();
    const auto& window = upload ? m_env.showUploadWindow : m_env.showFetchWindow;
    if (window)
        window(bank, this);
    // Refreshes after the window closes so the list shows the rows as the window left them;
    // actions are updated only after a fetch.
    m_env.aflev->tbImages().refresh();
    if (!upload)
        UpdateActions();
    UpdateStatusBar();
}

} // namespace kv::pictures
