/*
 * The main window of the delivery-note program. It holds a status strip, a left toolbar of list
 * and window buttons, a filtered notes grid with its navigator and auction drop-down over the
 * aflev module's notes dataset, and a partijen grid below. Other windows are reached through the
 * Hooks callbacks and the messaging factory, and a missing callback disables or hides its control
 * in updateCommands. A note edit runs NewAVB or EditAVB, then CreateAVBForm, then ShowAVBEditor
 * (begin, show, keep or undo), then FreeAVBForm, after which the stored note is made current. List
 * commands run with the window disabled, and the status bar counts come from the connection.
 */
#include "core/ui/mainwindow.h"

#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod.h"
#include "core/dmod/listcommands.h"
#include "core/dmod/noteeditunit.h"
#include "core/notes/notecounts.h"
#include "core/notes/noteinuse.h"
#include "core/services/auctionmessaging.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/generalkeys.h"
#include "core/settings/notekeys.h"
#include "core/ui/aflevanalyseform.h"
#include "core/ui/gridlayoutfile.h"
#include "core/ui/labelprintdlg.h"
#include "core/ui/listselectform.h"
#include "core/ui/networkusers.h"
#include "core/ui/statusicons.h"
#include "core/util/jqglobal.h"
#include "core/util/waitcursor.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/datasetread.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/grid/datagrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace kv::core {

using db::Dataset;

// The key under which the notes grid layout is restored at the first show and saved at close.
const QString TJQaflevform::LayoutName = QStringLiteral("AVbrieventabelSettings");

namespace {

// Whether the picture-settings question was asked during this run.
bool g_pictureQuestionAsked = false;

// Draws a 260 by 120 white pixmap with a faint circle and the auction name, only for the values 1,
// 3 and 4. Any other value returns a null pixmap, which SetPartijenGridBackground treats as no
// logo.
QPixmap auctionLogo(int veilingnr)
{
    QString name;
    QColor colour;
    switch (veilingnr) {
    case 1: name = QStringLiteral("FH Aalsmeer"); colour = QColor(0, 110, 60); break;
    case 3: name = QStringLiteral("FloraHolland"); colour = QColor(0, 120, 70); break;
    case 4: name = QStringLiteral("Plantion"); colour = QColor(150, 30, 90); break;
    default: return {};
    }
    QPixmap pm(260, 120);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor light = colour;
    // An alpha of 40 out of 255 keeps circle and text pale, so the grid rows stay readable over
    // it.
    light.setAlpha(40);
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    p.drawEllipse(QRectF(20, 20, 80, 80));
    QFont f = p.font();
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(light);
    p.drawText(QRectF(60, 0, 200, 120), Qt::AlignCenter, name);
    return pm;
}

} // namespace

// buildLayout must run first, because the next lines use the grids, the drop-down and the
// navigator's delete button it creates. UpdateNetworkControls also needs m_networkUsersAction, and
// updateCommands needs the menu items, before they run.
TJQaflevform::TJQaflevform(db::Connection& connection, settings::TYqRegistry& reg, AflevDMod& aflev,
                           const DeliverySettings& delivery, ui::Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_conn(connection), m_reg(reg), m_aflev(aflev), m_delivery(delivery), m_dialogs(dialogs),
      m_version(reg.Version())
{
    setObjectName(QStringLiteral("JQaflevform"));
    setMinimumSize(660, 500);
    setProperty("helpContext", 99);
    buildLayout();
    buildMenus();
    buildPopups();
    setWebLinks(util::ReleaseWebLinks());
    defineNotesColumns();
    definePartijenColumns();
    m_partijenGrid->setColumnVisible(QStringLiteral("BoekBatchNo"), false);
    // Selects "Alle aanvoerbrieven". The window is not yet visible, so the drop-down handler skips
    // VeilingSelectChange, and firstShow applies the filter itself.
    setFilterValue(0);
    m_statusBitmap = QPixmap(StatusIconSize, StatusIconSize);
    m_notesGrid->view()->setMouseTracking(true);
    m_pictureSettingsAction->setVisible(true);

    Dataset& notes = m_aflev.tbListAVbrieven();
    Dataset& partijen = m_aflev.tbListAVpartijen();
    m_notesModel = new db::DatasetModel(&notes, this);
    m_partijenModel = new db::DatasetModel(&partijen, this);
    m_notesGrid->setSourceModel(m_notesModel);
    m_partijenGrid->setSourceModel(m_partijenModel);
    connect(&notes, &Dataset::contentChanged, this, &TJQaflevform::notesChanged);
    connect(&partijen, &Dataset::contentChanged, this, &TJQaflevform::partijenChanged);
    // Only a shown window repaints the partijen background on a row change. firstShow paints it
    // once at the end.
    connect(&notes, &Dataset::currentRowChanged, this, [this] {
        if (isVisible())
            SetPartijenGridBackground(currentNoteVeiling());
    });
    connect(m_notesGrid, &ui::DataGrid::selectionChanged, this, [this] { UpdateStatusBar(1); });
    connect(m_notesGrid, &ui::DataGrid::deleteRequested, this, &TJQaflevform::DeleteSelectedAVBs);
    connect(m_notesGrid, &ui::DataGrid::activated, this, [this] { EditAVB(); });
    // The module calls this to recount all three panels. The destructor clears it, so the module
    // cannot call into a destroyed window, and DeleteSelectedAVBs clears it for the length of a
    // batch.
    m_aflev.setStatusBarRefresh([this] { UpdateStatusBar(7); });
    UpdateNetworkControls();
    updateCommands();
    // Until the database module reports otherwise.
    SetDBaseStatusLabel(nullptr, m_connectionLabel, QString(), QStringLiteral("Geen verbinding"), QColor(Qt::red));
}

TJQaflevform::~TJQaflevform()
{
    m_aflev.setStatusBarRefresh({});
}

void TJQaflevform::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    updateCommands();
}

// Only the old dataset's connections to this window are dropped. A null dataset is allowed and
// leaves the list label empty.
void TJQaflevform::setListTable(Dataset* lists)
{
    if (m_lists)
        disconnect(m_lists, nullptr, this, nullptr);
    m_lists = lists;
    if (m_lists) {
        connect(m_lists, &Dataset::currentRowChanged, this, &TJQaflevform::updateListLabel);
        connect(m_lists, &Dataset::contentChanged, this, &TJQaflevform::updateListLabel);
    }
    updateListLabel();
}

void TJQaflevform::setApplicationInfo(const QString& applicName, const QString& version)
{
    m_applicName = applicName;
    m_version = version;
    UpdateTitle();
}

// The master right decides the title suffix, the master-only menu items and the navigator's delete
// button.
void TJQaflevform::setMasterRight(bool master)
{
    m_master = master;
    UpdateNetworkControls();
}

void TJQaflevform::setServerInfo(const QString& server, const QString& state, bool isError)
{
    // The state text is shown in red on error and in blue otherwise.
    SetDBaseStatusLabel(m_serverLabel, m_connectionLabel, server, state, isError ? QColor(Qt::red) : QColor(Qt::blue));
}

void TJQaflevform::setListCommands(ListCommands* commands)
{
    m_listCommands = commands;
    updateCommands();
}

namespace {

// Puts a window, frame and all, in the middle of its screen's free area; made smaller where it is larger.
void centreOnScreen(QWidget* window)
{
    // The window's own screen is used, falling back to the primary one. Without any screen nothing
    // moves.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame is what the title bar and borders add. For example, a free area of 1920x1040 with
    // a frame of 16x39 bounds the client size to 1904x1001.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->resize(window->size().boundedTo(area.size() - frame));
    // The frame rectangle, not the client one, is centred, so the borders fall inside the free
    // area.
    QRect placed = window->frameGeometry();
    placed.moveCenter(area.center());
    window->move(placed.topLeft());
}

// The main window is disabled while a list command works; enabled again also after a failure.
class DisabledWhile
{
public:
    // Disables the window for the lifetime of the object. The destructor enables it again, also
    // when the command throws.
    explicit DisabledWhile(QWidget* w) : m_w(w) { m_w->setEnabled(false); }
    ~DisabledWhile() { m_w->setEnabled(true); }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QWidget* m_w;
};

} // namespace

// --- Layout ---

// Items and buttons that have nothing to open are disabled.
void TJQaflevform::updateCommands()
{
    // A command without an availability test is always enabled. The others are asked again on
    // every call, and showEvent calls this on each show.
    for (const Command& command : m_commands)
        command.action->setEnabled(!command.available || command.available());
    m_listsBtn->setEnabled(bool(m_hooks.showListsWindow));
    // Without a remote-help program its item is left out.
    findChild<QAction*>(QStringLiteral("HulpOpAfstandItem"))->setVisible(bool(m_hooks.startRemoteHelp));
    if (m_beeldenBtn)
        m_beeldenBtn->setEnabled(bool(m_hooks.showPictureArchive));
    // The mailboxes and the EDA viewer are there once the messaging layer installed them.
    if (m_eabBtn)
        m_eabBtn->setEnabled(bool(messaging::auctionMessaging().createEABPostbus));
    // The factory functions are checked on every call, so a mailbox installed after construction
    // enables its button at the next updateCommands.
    if (m_ordersBtn)
        m_ordersBtn->setEnabled(bool(messaging::auctionMessaging().createOrdersPostbus));
    if (m_edaBtn)
        m_edaBtn->setEnabled(bool(messaging::auctionMessaging().createEDATextViewer));
}

void TJQaflevform::buildLayout()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(2, 2, 2, 2);

    // The status strip at the top: server and connection state.
    auto* strip = new QHBoxLayout;
    m_serverLabel = new QLabel(central);
    m_serverLabel->setObjectName(QStringLiteral("DBaseServerLabel"));
    m_connectionLabel = new QLabel(central);
    m_connectionLabel->setObjectName(QStringLiteral("DBaseStatusLabel"));
    strip->addWidget(m_serverLabel);
    strip->addWidget(m_connectionLabel);
    strip->addStretch();
    outer->addLayout(strip);

    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    // The vertical toolbar on the left.
    auto* tools = new QToolBar(central);
    tools->setObjectName(QStringLiteral("MainToolbar"));
    tools->setOrientation(Qt::Vertical);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* listBox = new QGroupBox(QStringLiteral("Lijst"), tools);
    listBox->setObjectName(QStringLiteral("LijstGroup"));
    auto* listLayout = new QVBoxLayout(listBox);
    m_listDescr = new QLabel(listBox);
    m_listDescr->setObjectName(QStringLiteral("LISTDESCR"));
    QFont bold = m_listDescr->font();
    bold.setBold(true);
    m_listDescr->setFont(bold);
    listLayout->addWidget(m_listDescr);
    m_listsBtn = new QToolButton(listBox);
    m_listsBtn->setObjectName(QStringLiteral("BewerkLijstenBtn"));
    m_listsBtn->setText(QStringLiteral("Bewerk Li&jsten"));
    m_listsBtn->setToolTip(QStringLiteral("Selecteer/bewerk aanvoerbrieflijst(en)"));
    connect(m_listsBtn, &QToolButton::clicked, this, &TJQaflevform::EditLists);
    listLayout->addWidget(m_listsBtn);
    tools->addWidget(listBox);
    // Each button is appended to the toolbar in creation order and expands horizontally, so all
    // buttons share the toolbar's width.
    auto button = [tools](const QString& name, const QString& text) {
        auto* b = new QToolButton(tools);
        b->setObjectName(name);
        b->setText(text);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tools->addWidget(b);
        return b;
    };
    m_newBtn = button(QStringLiteral("NieuwBtn"), QStringLiteral("&Nieuw"));
    m_editBtn = button(QStringLiteral("BewerkBtn"), QStringLiteral("Bewe&rk"));
    // The windows behind these buttons are not part of this program yet: the buttons stay disabled.
    // The EAB mailbox is there once the messaging layer installed it.
    QToolButton* eabBtn = button(QStringLiteral("EABPostbusBtn"), QStringLiteral("EAB pos&tbus"));
    connect(eabBtn, &QToolButton::clicked, this, &TJQaflevform::ShowEABPostbus);
    m_eabBtn = eabBtn;
    QToolButton* snelcodesBtn = button(QStringLiteral("SnelcodesBtn"), QStringLiteral("&Snelcodes"));
    connect(snelcodesBtn, &QToolButton::clicked, this, [this] { ShowMasterDataWindow(QStringLiteral("Snelcodes")); });
    m_ordersBtn = button(QStringLiteral("OrdersBtn"), QStringLiteral("&Orders"));
    m_ordersBtn->setToolTip(QStringLiteral("Floramondo (E-trade) orders"));
    connect(m_ordersBtn, &QToolButton::clicked, this, &TJQaflevform::ShowOrdersPostbus);
    m_beeldenBtn = button(QStringLiteral("BeeldenBtn"), QStringLiteral("B&eelden"));
    connect(m_beeldenBtn, &QToolButton::clicked, this, [this] {
        if (m_hooks.showPictureArchive)
            m_hooks.showPictureArchive();
    });
    m_edaBtn = button(QStringLiteral("EDABtn"), QStringLiteral("E&DA"));
    m_edaBtn->setToolTip(QStringLiteral("Elektronisch DagAfschrift van partij"));
    connect(m_edaBtn, &QToolButton::clicked, this, &TJQaflevform::ShowEDAViewer);
    QToolButton* fustBtn = button(QStringLiteral("FustBtn"), QStringLiteral("&Fust"));
    connect(fustBtn, &QToolButton::clicked, this, [this] { ShowMasterDataWindow(QStringLiteral("Fust")); });
    QToolButton* analyseBtn = button(QStringLiteral("AnalyseBtn"), QStringLiteral("&Analyse"));
    connect(analyseBtn, &QToolButton::clicked, this, [this] { ShowAflevAnalyse(false); });
    QToolButton* partijenTabelBtn = button(QStringLiteral("PartijenTabelBtn"), QStringLiteral("&Partijen tabel"));
    connect(partijenTabelBtn, &QToolButton::clicked, this, [this] { ShowAflevAnalyse(true); });
    QToolButton* closeBtn = button(QStringLiteral("AfsluitenBtn"), QStringLiteral("Afsl&uiten"));
    // "Nieuw" takes the auction from the drop-down through FilterToVeilingnr, whereas the
    // navigator's "+" uses m_currentVeilingNr.
    connect(m_newBtn, &QToolButton::clicked, this, [this] { NewAVB(FilterToVeilingnr(filterValue())); });
    connect(m_editBtn, &QToolButton::clicked, this, &TJQaflevform::EditAVB);
    connect(closeBtn, &QToolButton::clicked, this, &QWidget::close);
    // Stays disabled until notesChanged sees at least one shown row.
    m_editBtn->setEnabled(false);
    body->addWidget(tools);

    // The notes and the partijen on the right.
    auto* splitter = new QSplitter(Qt::Vertical, central);
    splitter->setObjectName(QStringLiteral("GridSplitter"));
    m_notesGroup = new QGroupBox(QStringLiteral("Aanvoerbrieven"), splitter);
    m_notesGroup->setObjectName(QStringLiteral("AanvoerbrievenGroup"));
    auto* notesLayout = new QVBoxLayout(m_notesGroup);
    auto* topRow = new QHBoxLayout;
    buildNavigator(m_notesGroup, topRow);
    topRow->addSpacing(12);
    topRow->addWidget(new QLabel(QStringLiteral("Veiling/Aflev."), m_notesGroup));
    m_veilingSelect = new kv::ui::DropDown(m_notesGroup);
    m_veilingSelect->setObjectName(QStringLiteral("VeilingSelect"));
    m_veilingSelect->setToolTip(
        QStringLiteral("Aanvoerbrieven geselecteerd op veiling en standaard veiling bij \"Nieuw\"."));
    // Each item's data is its filter value, and 0 shows every note. A value without an item is
    // handled by setFilterValue.
    m_veilingSelect->addItem(QStringLiteral("Alle aanvoerbrieven"), 0);
    m_veilingSelect->addItem(QStringLiteral("FH Aalsmeer"), 1);
    m_veilingSelect->addItem(QStringLiteral("FloraHolland"), 3);
    m_veilingSelect->addItem(QStringLiteral("Plantion"), 4);
    m_veilingSelect->addItem(QStringLiteral("Directe levering"), 5);
    // While hidden, a change is not applied, because firstShow applies the standard auction
    // itself.
    connect(m_veilingSelect, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible())
            VeilingSelectChange();
    });
    topRow->addWidget(m_veilingSelect);
    topRow->addStretch();
    notesLayout->addLayout(topRow);
    m_notesGrid = new ui::DataGrid(m_notesGroup);
    m_notesGrid->setObjectName(QStringLiteral("AVBGrid"));
    m_notesGrid->setToolTip(QStringLiteral("Klik op kolomkop voor sorteren op. Shift-klik voor samengesteld sorteren."));
    // Several rows can be selected at once, for deleting them or moving them to another list.
    m_notesGrid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    notesLayout->addWidget(m_notesGrid);

    m_partijenGroup = new QGroupBox(splitter);
    m_partijenGroup->setObjectName(QStringLiteral("PartijenGroup"));
    m_partijenGroup->setTitle(QStringLiteral("Partijen"));
    auto* partijenLayout = new QVBoxLayout(m_partijenGroup);
    m_partijenGrid = new ui::DataGrid(m_partijenGroup);
    m_partijenGrid->setObjectName(QStringLiteral("PartijenGrid"));
    m_partijenGrid->setSortingEnabled(false);
    m_partijenGrid->setGroupingEnabled(false);
    m_partijenGrid->setColumnsMovable(false);
    partijenLayout->addWidget(m_partijenGrid);
    body->addWidget(splitter, 1);
    setCentralWidget(central);

    // Three panels in the status bar.
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // Panel 0 holds the shown and selected notes (bit 1 of UpdateStatusBar), panel 1 the total
    // (bit 2), and panel 2 the count in the EAB mailbox (bit 4).
    const int widths[3] = {260, 160, 200};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(statusBar());
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_panels[i]);
    }
}

void TJQaflevform::buildNavigator(QWidget* parent, QBoxLayout* layout)
{
    using Nav = kv::ui::DatasetNavigator;
    auto* nav = new Nav(parent);
    nav->setObjectName(QStringLiteral("AVBNavigator"));
    nav->setVisibleButtons({Nav::First, Nav::Prior, Nav::Next, Nav::Last, Nav::Insert, Nav::Delete, Nav::Refresh});
    nav->setButtonText(Nav::First, QStringLiteral("|<"), QStringLiteral("Eerste aanvoerbrief"));
    nav->setButtonText(Nav::Prior, QStringLiteral("<"), QStringLiteral("Vorige aanvoerbrief"));
    nav->setButtonText(Nav::Next, QStringLiteral(">"), QStringLiteral("Volgende  aanvoerbrief"));
    nav->setButtonText(Nav::Last, QStringLiteral(">|"), QStringLiteral("Laatste aanvoerbrief"));
    nav->setButtonText(Nav::Insert, QStringLiteral("+"), QStringLiteral("Nieuwe aanvoerbrief"));
    nav->setButtonText(Nav::Delete, QStringLiteral("-"), QStringLiteral("Verwijder aanvoerbrief"));
    // "+" opens a new note for the auction currently in use, which is -1 when there is none, so
    // SelectVeiling then asks.
    nav->setAction(Nav::Insert, [this] { NewAVB(m_currentVeilingNr); });
    nav->setAction(Nav::Delete, [this] { DeleteSelectedAVBs(); });
    // Refresh reads again only an open dataset. A closed one is left closed.
    nav->setAction(Nav::Refresh, [this] {
        if (m_aflev.tbListAVbrieven().isActive())
            readNotesAgain();
    });
    nav->setDataset(&m_aflev.tbListAVbrieven());
    // Kept so UpdateNetworkControls can hide note deletion from users without the master right.
    m_navDelete = nav->button(Nav::Delete);
    layout->addWidget(nav);
}

// --- Filter ---

int TJQaflevform::filterValue() const
{
    // Index -1 means setFilterValue stored a value that has no item, and that value is read back
    // from the property.
    if (m_veilingSelect->currentIndex() < 0)
        return m_veilingSelect->property("shownValue").toInt();
    return m_veilingSelect->currentData().toInt();
}

void TJQaflevform::setFilterValue(int value)
{
    const int index = m_veilingSelect->findData(value);
    if (index >= 0) {
        m_veilingSelect->setCurrentIndex(index);
    } else {
        // A value without an item (e.g. 2): shown as a text of its own.
        m_veilingSelect->setCurrentIndex(-1);
        // The value is kept as a property, because with no current item currentData() carries
        // nothing.
        m_veilingSelect->setProperty("shownValue", value);
    }
}

void TJQaflevform::VeilingSelectChange()
{
    // A result of -1 removes the client filter. Any other value keeps only the rows whose
    // JQVEILINGNR is not null and equal to it, so with 3 a note without an auction is hidden.
    m_currentVeilingNr = FilterToVeilingnr(filterValue());
    m_aflev.setCurrentVeilingNr(m_currentVeilingNr);
    Dataset& notes = m_aflev.tbListAVbrieven();
    if (m_currentVeilingNr == -1) {
        notes.setClientFilter(nullptr);
    } else {
        const int v = m_currentVeilingNr;
        notes.setClientFilter([v](const db::Record& r) {
            const QVariant value = r.value(QStringLiteral("JQVEILINGNR")).variant();
            return !value.isNull() && value.toInt() == v;
        });
    }
    // Only panel 0 is recounted, because the filter changes the shown rows but not the stored
    // totals.
    UpdateStatusBar(1);
}

void TJQaflevform::ApplyStdVeiling()
{
    m_currentVeilingNr = m_delivery.value(keys::StdVeiling);
    // The stored value 0 is shown as 5, the values 1 to 4 as themselves, and anything else as 0.
    // For example 0 gives 5, 2 gives 2 without an item of its own, and 7 gives 0.
    const int shown = m_currentVeilingNr == 0 ? 5 : (m_currentVeilingNr >= 1 && m_currentVeilingNr <= 4) ? m_currentVeilingNr : 0;
    if (shown != filterValue()) {
        // The blocker keeps the drop-down handler from applying the filter as well, so
        // VeilingSelectChange runs exactly once. That happens even while hidden, and it overwrites
        // m_currentVeilingNr with the mapped filter.
        QSignalBlocker block(m_veilingSelect);
        setFilterValue(shown);
        VeilingSelectChange();
    }
}

int TJQaflevform::SelectVeiling()
{
    // Without a hook the choice counts as cancelled (-1).
    if (!m_hooks.selectVeiling)
        return -1;
    return m_hooks.selectVeiling();
}

// --- Notes ---

int TJQaflevform::currentNoteVeiling() const
{
    // Returns -1 when the notes are closed or empty, or when the current note has no auction.
    const Dataset& notes = m_aflev.tbListAVbrieven();
    if (!notes.isActive() || notes.isEmpty())
        return -1;
    const QVariant v = notes.value(QStringLiteral("JQVEILINGNR"));
    return v.isNull() ? -1 : v.toInt();
}

void TJQaflevform::reportError(const QString& context, const std::exception& e)
{
    // A database error goes to the hook when one is installed. Any other case shows the context
    // followed by the exception text.
    if (const auto* dbe = dynamic_cast<const db::DbError*>(&e); dbe && m_hooks.reportDbError) {
        m_hooks.reportDbError(context, *dbe);
        return;
    }
    m_dialogs.error(context + QString::fromUtf8(e.what()));
}

int TJQaflevform::ShowAVBEditor(int veilingnr)
{
    // The result code is 1 when the note was kept, 3 when it was kept and the next note is wanted,
    // 2 when it was not kept or failed, and 0 after the note-number question. m_lastAVBID becomes
    // the edit's note ID on the paths that reach the end or fail in begin, and stays -1 on the
    // other early returns.
    m_lastAVBID = -1;
    // The margin question is asked anew in every edit.
    m_aflev.FHMarginAsked() = false;
    NoteEditUnit edit(m_conn, m_aflev);
    // The note to open as the list shows it, to name it should it be gone.
    const Dataset& listed = m_aflev.tbListAVbrieven();
    const QString listedNumber =
        m_aflev.EditingExisting() && listed.isActive() && !listed.isEmpty() ? listed.value(QStringLiteral("ABVOLGNR")).toString()
                                                                           : QString();

    // Start of the unit of work: the note and its partijen, inserted or opened.
    try {
        // Each start outcome other than Started returns before the window is shown.
        switch (edit.begin(veilingnr)) {
        case NoteEditUnit::Start::Started:
            break;
        case NoteEditUnit::Start::NoAuction:
            m_dialogs.error(QStringLiteral("Error AVB 1\r\nGeen veiling geselecteerd") + QStringLiteral("\r\n") + texts::reportToOstrevan());
            return 2;
        case NoteEditUnit::Start::NoNumber: {
            const ui::Button answer = m_dialogs.ask(
                ui::Icon::Error, ui::Button::Ok | ui::Button::Cancel,
                QStringLiteral("Pas uw instellingen aan voor verkrijgen geldige aanvoerbriefnummers.\r\n"
                               "Ga naar Instellingen - Aflevering /EAB, FloraHolland Briefnrs. knop.\r\n"
                               "Of zet de \"Print op blanco A4\" optie uit voor printen op met nummers "
                               "voorbedrukte brieven.\r\n\r\n"
                               "Klik Ok om nu naar deze instellingen te gaan (en klik dan op de \"Briefnrs.\" knop)."));
            if (answer == ui::Button::Ok && m_hooks.showDeliverySettingsFH)
                m_hooks.showDeliverySettingsFH();
            // Returns 0 whether or not the settings were opened.
            return 0;
        }
        case NoteEditUnit::Start::Gone:
            m_dialogs.warning(NoteGoneText(listedNumber));
            // The list as the database now holds it.
            refreshGrids(false);
            // The grid is read again without locating a note, so the vanished row disappears.
            return 2;
        }
    } catch (const std::exception& e) {
        reportError(QStringLiteral("Exception in ShowAVB/ABmode=New\r\n"), e);
        m_lastAVBID = edit.noteId();
        return 2;
    }

    int result = 2;
    try {
        NoteWindow* window = m_aflev.AVBForm();
        int shown = 2;
        // A note window hook takes precedence. Otherwise a window that is a QDialog is run here:
        // accepted gives 3 when the next note is wanted and 1 otherwise, and rejected gives 2.
        if (window && m_hooks.showNoteWindow)
            shown = m_hooks.showNoteWindow(*window);
        else if (auto* dialog = dynamic_cast<QDialog*>(window))
            shown = dialog->exec() == QDialog::Accepted ? (window->nextNoteWanted() ? 3 : 1) : 2;
        // Only 1 and 3 keep the unit of work. A 2, including the case where no window could be
        // shown, undoes it.
        if (shown == 1 || shown == 3) {
            edit.keep();
            result = shown;
        } else {
            edit.undo();
        }
    } catch (const std::exception& e) {
        m_dialogs.error(QStringLiteral("Exception in New/BewAVBtnClick: Show AVB form Veilingnr nr.") +
                        QString::number(veilingnr) + QStringLiteral("\r") + texts::reportToOstrevan() + QStringLiteral("\r\n") +
                        QString::fromUtf8(e.what()));
        edit.undo();
        result = 2;
    }
    // The counts as stored now: a post during the edit showed its rows, which an undo took back.
    UpdateStatusBar(7);
    // Read after keep or undo, so callers see the note ID as it stands after the edit.
    m_lastAVBID = edit.noteId();
    return result;
}

void TJQaflevform::ShowEABPostbus()
{
    const auto& factory = messaging::auctionMessaging();
    if (!factory.createEABPostbus)
        return;
    try {
        // A null mailbox from the factory ends this without a commit.
        std::unique_ptr<messaging::EABPostbus> box = factory.createEABPostbus(this);
        if (!box)
            return;
        box->showModal();
        // The mailbox is destroyed before CommitMailboxWork, so its own work is finished when that
        // work is committed.
        box.reset();
        // The notes are read again because the mailbox can change notes in the list.
        CommitMailboxWork(m_conn);
        NotesChanged();
    } catch (const std::exception& e) {
        m_dialogs.error(ui::exceptionMessage(e));
    }
}

void TJQaflevform::NotesChanged()
{
    // Each step catches its own exceptions, so a failed read does not prevent the open note window
    // from being told, nor the counts from being updated.
    try {
        refreshGrids(false);
    } catch (const std::exception&) {
        // The notes are read again at the next refresh.
    }
    // A note window open meanwhile shows what was done to its note.
    if (m_aflev.editSessionOpen()) {
        if (NoteWindow* window = m_aflev.AVBForm(); window && window->isVisible())
            window->StoredStatusChanged();
    }
    try {
        UpdateStatusBar(7);
    } catch (const std::exception&) {
        // Counted again at the next change.
    }
}

void TJQaflevform::ShowOrdersPostbus()
{
    const auto& factory = messaging::auctionMessaging();
    if (!factory.createOrdersPostbus)
        return;
    // Declared outside the try, so the mailbox stays alive until it is unregistered and reset
    // below, whatever path was taken.
    std::unique_ptr<messaging::OrdersPostbus> box;
    try {
        box = factory.createOrdersPostbus(this);
        if (box) {
            // Registered as the current orders mailbox only while it is shown modally. Every exit
            // path unregisters it again.
            messaging::setCurrentOrdersPostbus(box.get());
            box->showModal();
        }
    } catch (const db::DbError& e) {
        messaging::setCurrentOrdersPostbus(nullptr);
        if (e.isLockConflict()) {
            // The users that hold the order lines, as the data layer found them.
            QString users = e.lockHolders().isEmpty() ? QStringLiteral("onbekend") : e.lockHolders().join(QStringLiteral(", "));
            // The holder names are cut to 100 characters, so a long list of users does not stretch
            // the message.
            users.truncate(100);
            m_dialogs.error(QStringLiteral("Orders tabel wordt bewerkt door andere gebruiker:\r\n    ") + users);
        } else {
            m_dialogs.error(QStringLiteral("Fout bij openen Orders postbus.\r\n") + texts::reportToOstrevan()
                            + QStringLiteral("\r\n\r\n") + db::explainedMessage(e));
        }
    } catch (const std::exception& e) {
        messaging::setCurrentOrdersPostbus(nullptr);
        m_dialogs.error(QStringLiteral("Fout bij openen Orders postbus.\r\n") + texts::reportToOstrevan()
                        + QStringLiteral("\r\n\r\n") + QString::fromUtf8(e.what()));
    }
    messaging::setCurrentOrdersPostbus(nullptr);
    box.reset();
    // The orders mailbox writes no note: the notes made or edited from it showed as their editor closed. The
    // notes are not read again; the counts are.
    try {
        // The commit and the recount run after an error too, keeping whatever work the mailbox did
        // before it failed.
        CommitMailboxWork(m_conn);
        UpdateStatusBar(7);
    } catch (const std::exception& e) {
        m_dialogs.error(ui::exceptionMessage(e));
    }
}

void TJQaflevform::ShowEDAViewer()
{
    const auto& factory = messaging::auctionMessaging();
    if (!factory.createEDATextViewer)
        return;
    try {
        if (messaging::EDATextViewer* viewer = factory.createEDATextViewer(this))
            viewer->showNonModal();
    } catch (const std::exception& e) {
        m_dialogs.error(ui::exceptionMessage(e));
    }
}

void TJQaflevform::ShowAflevAnalyse(bool partijenPage)
{
    // The notes page needs notes in the model. The partijen page opens even when there are none.
    if (!partijenPage && m_notesModel->rowCount() == 0) {
        m_dialogs.information(QStringLiteral("Geen aanvoerbrieven, zorg dat er aanvoerbrieven in de lijst staan."));
        return;
    }
    try {
        TAflevAnalyseForm form(m_conn, m_aflev, m_reg, m_dialogs, this);
        form.setGridViewsFolder(m_gridViewsFolder);
        if (partijenPage)
            form.pages()->setCurrentIndex(TAflevAnalyseForm::PartijenPage);
        // Points m_analyseForm at the form while exec() runs and restores the old value on every
        // exit, including a throw, so it never points at a destroyed form.
        const QScopedValueRollback<TAflevAnalyseForm*> shown(m_analyseForm, &form);
        form.exec();
    } catch (const std::exception& e) {
        m_dialogs.error(ui::exceptionMessage(e));
    }
}

void TJQaflevform::ShowAllNotes()
{
    if (filterValue() == 0)
        return;
    // Blocking the signal makes VeilingSelectChange run once, even while the window is hidden.
    QSignalBlocker block(m_veilingSelect);
    setFilterValue(0);
    VeilingSelectChange();
}

bool TJQaflevform::EditNoteOfList(qint64 listId, qint64 noteId)
{
    // locate moves the dataset cursors. When the list is found but the note is not, the list stays
    // the current one and false is returned.
    if (!m_lists || !m_lists->isActive() || !m_lists->locate({QStringLiteral("ID")}, {listId}))
        return false;
    Dataset& notes = m_aflev.tbListAVbrieven();
    if (!notes.isActive() || !notes.locate({QStringLiteral("ID")}, {noteId}))
        return false;
    EditAVB();
    return true;
}

int TJQaflevform::SelectVeilingItem(const QStringList& items)
{
    // Without a hook the answer is -1.
    return m_hooks.selectVeilingItem ? m_hooks.selectVeilingItem(items) : -1;
}

void TJQaflevform::readNotesAgain()
{
    Dataset& notes = m_aflev.tbListAVbrieven();
    // A grid that takes every note's value reads them whole on the cancellable path anyway: at once, not after
    // reading the keys again. Else the keys are read again, on that path too.
    if (m_notesGrid->gridModel()->needsEveryValue())
        ui::readAgain(notes, m_dialogs);
    else
        ui::refreshAgain(notes, m_dialogs);
}

void TJQaflevform::refreshGrids(bool locateLast)
{
    Dataset& notes = m_aflev.tbListAVbrieven();
    Dataset& partijen = m_aflev.tbListAVpartijen();
    // While the controls are disabled, the views do not follow each step of the reads.
    notes.disableControls();
    partijen.disableControls();
    try {
        if (notes.isActive())
            readNotesAgain();
        if (partijen.isActive())
            partijen.refresh();
    } catch (...) {
        // They are enabled again before the rethrow, so every disable is matched on both paths.
        notes.enableControls();
        partijen.enableControls();
        throw;
    }
    notes.enableControls();
    partijen.enableControls();
    // Locating takes place only after the controls are enabled again, and only when an edit left a
    // note ID.
    if (locateLast && m_lastAVBID >= 0)
        selectNote(m_lastAVBID);
}

void TJQaflevform::showStoredNote()
{
    // The list shows the notes the edit touched already (read again by key as the edit ended): no note is read
    // again, the note stored becomes the current one.
    if (m_lastAVBID >= 0)
        selectNote(m_lastAVBID);
}

void TJQaflevform::selectNote(qint64 id)
{
    Dataset& notes = m_aflev.tbListAVbrieven();
    if (!notes.isActive())
        return;
    // The search is linear over the dataset's rows by ID. An ID that is not found leaves the
    // current row and the selection as they were.
    const int field = notes.fieldIndex(QStringLiteral("ID"));
    for (int row = 0; row < notes.recordCount(); ++row) {
        if (notes.rowValue(row, field).toLongLong() == id) {
            // The row is a source row, which the grid maps to its own view row.
            m_notesGrid->setCurrentSourceRow(row);
            m_notesGrid->selectSourceRows({row});
            return;
        }
    }
}

void TJQaflevform::NewAVB(int veilingnr)
{
    util::WaitCursor wait;
    // A list row still being inserted is posted before the note editor opens.
    if (m_lists && m_lists->isActive() && m_lists->state() == db::DatasetState::Insert)
        m_lists->post();
    m_aflev.setEditingExisting(false);
    // A value of -1 means the user is asked to pick an auction, and cancelling there (-1) skips
    // the editor.
    const int asked = veilingnr == -1 ? SelectVeiling() : veilingnr;
    m_currentVeilingNr = asked;
    m_aflev.setCurrentVeilingNr(asked);
    if (asked != -1 && m_aflev.CreateAVBForm(asked)) {
        int result = 0;
        // A result of 3 opens a fresh note for the same auction after the stored one has been
        // selected. A 1 selects it and ends the loop, and 0 or 2 just end it.
        do {
            result = ShowAVBEditor(asked);
            if (result == 1 || result == 3)
                showStoredNote();
        } while (result == 3);
    }
    // Back to the drop-down's auction. The filter is applied again only when it differs from the
    // one just edited and the window is shown.
    m_currentVeilingNr = FilterToVeilingnr(filterValue());
    m_aflev.setCurrentVeilingNr(m_currentVeilingNr);
    if (m_currentVeilingNr != asked && isVisible())
        VeilingSelectChange();
    // Runs on every path, also when no form was created.
    m_aflev.FreeAVBForm();
}

void TJQaflevform::EditAVB()
{
    Dataset& notes = m_aflev.tbListAVbrieven();
    // Opens the editor only when the grid shows rows and the dataset has a current note.
    if (m_notesGrid->shownRowCount() > 0 && notes.isActive() && !notes.isEmpty()) {
        bool made = false;
        int veilingnr = -1;
        try {
            m_aflev.setEditingExisting(true);
            veilingnr = notes.value(QStringLiteral("JQVEILINGNR")).toInt();
            m_currentVeilingNr = veilingnr;
            m_aflev.setCurrentVeilingNr(veilingnr);
            // A failure to read the auction or to create the form is reported as one error below.
            made = m_aflev.CreateAVBForm(veilingnr);
        } catch (const std::exception&) {
            made = false;
        }
        if (!made) {
            m_dialogs.error(QStringLiteral("Exception in BewAVBtnClick: Set Currentveiling\r") + texts::reportToOstrevan());
            m_currentVeilingNr = FilterToVeilingnr(filterValue());
            m_aflev.setCurrentVeilingNr(m_currentVeilingNr);
            return;
        }
        // The current auction is restored and the form freed before the stored note is selected.
        const int result = ShowAVBEditor(veilingnr);
        m_currentVeilingNr = FilterToVeilingnr(filterValue());
        m_aflev.setCurrentVeilingNr(m_currentVeilingNr);
        m_aflev.FreeAVBForm();
        if (result == 1 || result == 3)
            showStoredNote();
        return;
    }
    // Without a note to edit, only the current auction is restored.
    m_currentVeilingNr = FilterToVeilingnr(filterValue());
    m_aflev.setCurrentVeilingNr(m_currentVeilingNr);
}

void TJQaflevform::DeleteSelectedAVBs()
{
    Dataset& notes = m_aflev.tbListAVbrieven();
    if (!notes.isActive() || notes.isEmpty())
        return;
    // The question comes before anything is read, so a "No" changes nothing.
    if (!m_dialogs.yesNo(QStringLiteral("Geselecteerde aanvoerbrieven verwijderen?")))
        return;
    // With nothing selected, the current row is deleted alone.
    std::vector<int> rows = m_notesGrid->selectedSourceRows();
    if (rows.empty() && m_notesGrid->currentSourceRow() >= 0)
        rows.push_back(m_notesGrid->currentSourceRow());
    // From the last row up: a note removed moves none of the rows still to go, so each is found by its place.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    const int idField = notes.fieldIndex(QStringLiteral("ID"));
    QVariantList ids;
    QList<qint64> noteIds;
    // The IDs are collected in the same descending order as the rows, so ids[i] belongs to
    // rows[i]. For rows 2, 7 and 5 the order is 7, 5, 2, and removing 7 leaves 5 and 2 where they
    // were.
    for (int row : rows) {
        ids << notes.rowValue(row, idField);
        noteIds << ids.last().toLongLong();
    }
    try {
        util::WaitCursor wait;
        // A box that can stop it once it takes a while, also while the notes are read for the question about
        // those whose document left; the grid hears of the removals once and the status bar counts once, when
        // all are done.
        std::unique_ptr<kv::Progress> shown = m_dialogs.createProgress(QStringLiteral(" Moment, verwijderen...."));
        shown->setRange(0, 0);
        // A "no" here returns before the status refresh is cleared or the controls disabled.
        if (!m_aflev.ConfirmDeleteLeftNotes(noteIds, *shown))
            return;
        shown->setRange(0, int(rows.size()));
        kv::DelayedProgress progress(*shown);
        progress.show();
        m_aflev.setStatusBarRefresh({});
        notes.disableControls();
        // Runs on every exit from here on, including break, a thrown DbError and the end of the
        // loop. It enables the controls, reinstalls the status refresh and hides the progress.
        const auto done = qScopeGuard([&] {
            notes.enableControls();
            m_aflev.setStatusBarRefresh([this] { UpdateStatusBar(7); });
            progress.hide();
        });
        QElapsedTimer clock;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // The progress is touched at most once every 50 ms, and at the first note straight
            // away. A true answer from setPosition stops the loop and leaves the remaining notes.
            if (!clock.isValid() || clock.elapsed() >= 50) {
                clock.start();
                if (progress.setPosition(double(i)))
                    break;
            }
            const int row = rows[size_t(i)];
            // When the row still holds its ID, the cursor moves there directly, with record
            // numbers counted from 1 and rows from 0. Otherwise the note is found by ID, and a
            // note already gone is skipped.
            const bool atPlace = row < notes.recordCount() && notes.rowValue(row, idField) == ids[i];
            if (atPlace)
                notes.setRecNo(row + 1);
            else if (!notes.locate({QStringLiteral("ID")}, {ids[i]}))
                continue;
            // A failed delete stops the batch. The notes removed so far stay removed.
            if (!m_aflev.DeleteRecord(notes))
                break;
        }
    } catch (const db::DbError& e) {
        m_dialogs.error(QStringLiteral("De aanvoerbrieven konden niet worden verwijderd.\r\n") + db::userMessage(e));
    }
    // The rows of the notes removed belong to other notes now.
    m_notesGrid->selectSourceRows({});
    UpdateStatusBar(7);
}

// --- Captions, title and status bar ---

void TJQaflevform::UpdateStatusBar(int panels)
{
    // panels is a bit mask: 1 for panel 0, 2 for the total and 4 for the mailbox count, so 7
    // refreshes all three. Panel 0 needs no database, and the others need an open connection.
    util::WaitCursor wait;
    if (panels & 1) {
        const int shown = m_notesGrid->shownRowCount();
        const size_t selected = m_notesGrid->selectedSourceRows().size();
        m_panels[0]->setText(QStringLiteral("%1 aanvoerbrieven%2")
                                 .arg(shown)
                                 .arg(selected > 0 ? QStringLiteral(", geselecteerd %1").arg(selected) : QString()));
    }
    if (!m_conn.isOpen())
        return;
    try {
        // With both count bits set, one CountNotes call fills panels 1 and 2 instead of two
        // queries.
        if ((panels & 6) == 6) {
            const NoteCounts counts = CountNotes(m_conn);
            m_panels[1]->setText(QStringLiteral("(totaal %1)").arg(counts.total));
            m_panels[2]->setText(QStringLiteral(" %1 in EAB postbus").arg(counts.inOutbox));
            return;
        }
        if (panels & 2)
            m_panels[1]->setText(QStringLiteral("(totaal %1)").arg(CountAllNotes(m_conn)));
        if (panels & 4)
            m_panels[2]->setText(QStringLiteral(" %1 in EAB postbus").arg(CountOutboxNotes(m_conn)));
    } catch (const db::DbError&) {
        // The counts stay as they were while the database does not answer.
    }
}

void TJQaflevform::UpdateTitle()
{
    const Dataset& notes = m_aflev.tbListAVbrieven();
    // The title counts every row in the dataset, whereas the group title counts the rows the
    // filter shows.
    const int count = notes.isActive() ? notes.recordCount() : 0;
    // The title is the program name, a space, the version and the network suffix, followed by four
    // spaces and the count.
    setWindowTitle(QStringLiteral("%1    %2 aanvoerbrieven")
                       .arg(m_applicName + QLatin1Char(' ') + m_version + m_titleSuffix)
                       .arg(count));
}

void TJQaflevform::UpdateNetworkControls()
{
    // The suffix is set before UpdateTitle at the end uses it.
    m_titleSuffix = m_master ? QStringLiteral("  Netwerk MASTER") : QStringLiteral("  Netwerk");
    m_networkUsersAction->setVisible(true);
    m_serverLabel->setVisible(true);
    m_connectionLabel->setVisible(true);
    for (QAction* a : std::as_const(m_masterActions))
        a->setVisible(m_master);
    // A submenu whose items are all hidden is hidden too.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
        // Only submenus are considered. A submenu with no visible item other than a separator
        // hides its menu entry, and top-level menus stay as they are.
        if (menu->menuAction() && menu->parent() != menuBar()) {
            const auto actions = menu->actions();
            menu->menuAction()->setVisible(std::any_of(actions.begin(), actions.end(), [](const QAction* a) {
                return a->isVisible() && !a->isSeparator();
            }));
        }
    }
    m_navDelete->setVisible(m_master);
    UpdateTitle();
}

void TJQaflevform::notesChanged()
{
    // A hidden window skips this work, and firstShow calls it once after showing.
    if (!isVisible())
        return;
    UpdateTitle();
    const int shown = m_notesGrid->shownRowCount();
    m_notesGroup->setTitle(QStringLiteral("%1 Aanvoerbrieven").arg(shown));
    // "Bewerk" can be used only while the filter shows at least one note.
    m_editBtn->setEnabled(shown > 0);
}

void TJQaflevform::partijenChanged()
{
    if (!isVisible())
        return;
    SetPartijenGridBackground(currentNoteVeiling());
    notesChanged();
    const Dataset& partijen = m_aflev.tbListAVpartijen();
    const int count = partijen.isActive() ? partijen.recordCount() : 0;
    // The singular is used for exactly one partij. Zero uses the plural, as in "0 Partijen in
    // aanvoerbrief".
    m_partijenGroup->setTitle(count == 1 ? QStringLiteral("1 Partij in aanvoerbrief")
                                         : QStringLiteral("%1 Partijen in aanvoerbrief").arg(count));
}

void TJQaflevform::updateListLabel()
{
    // When the lists are unset, closed or empty, the label is cleared.
    m_listDescr->setText(m_lists && m_lists->isActive() && !m_lists->isEmpty()
                             ? m_lists->value(QStringLiteral("LISTDESCR")).toString()
                             : QString());
}

void TJQaflevform::SetPartijenGridBackground(int veilingnr)
{
    QWidget* viewport = m_partijenGrid->view()->viewport();
    QPalette pal = m_partijenGrid->view()->palette();
    // With the background setting off, or for an auction without a logo, the pixmap is null and
    // the application's normal Base brush is used.
    const QPixmap logo = m_delivery.value(keys::ShowBackGroundBitmap) ? auctionLogo(veilingnr) : QPixmap();
    // Set to -1 whenever no logo is shown.
    m_backgroundVeiling = logo.isNull() ? -1 : veilingnr;
    const QBrush brush = logo.isNull() ? QApplication::palette().brush(QPalette::Base) : QBrush(logo);
    pal.setBrush(QPalette::Base, brush);
    // Alternate rows get the same brush, so the logo is not interrupted by row striping.
    pal.setBrush(QPalette::AlternateBase, brush);
    m_partijenGrid->view()->setPalette(pal);
    viewport->update();
}

QPixmap TJQaflevform::DrawStatusIcon(int index) const
{
    return StatusIcon(index);
}

// --- Lists ---


void TJQaflevform::EditLists()
{
    // A missing hook means the lists cannot be opened, and the button is disabled for it too.
    if (!m_hooks.showListsWindow)
        return;
    m_hooks.showListsWindow();
    // Recounts panels 0 and 1 (bit 1 and bit 2), because the list shown and its notes can change.
    UpdateStatusBar(3);
}

QString TJQaflevform::chooseArchiveFile(bool save, const QString& title)
{
    // Opens in the folder given by the list commands, with their archive filter.
    QFileDialog dialog(this, title, m_listCommands->archiveFolder(), ListCommands::archiveFilter());
    dialog.setObjectName(save ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving allows a new file name, while opening requires an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension gets "abl" added.
    dialog.setDefaultSuffix(QStringLiteral("abl"));
    if (save)
        dialog.selectFile(m_listCommands->suggestedArchiveName());
    // Returns an empty string on cancel, and the callers take an empty string as cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool TJQaflevform::SaveListArchive(const QString& title)
{
    // Returns false without list commands or a current list, and also on cancel.
    if (!m_listCommands || !m_listCommands->hasCurrentList())
        return false;
    const QString file = chooseArchiveFile(true, title);
    if (file.isEmpty())
        return false;
    // The window stays disabled for as long as the export runs and is enabled again when this
    // function returns.
    DisabledWhile disabled(this);
    return m_listCommands->ExportCurrentList(file);
}

void TJQaflevform::MoveListToArchive(const QString& title)
{
    if (!m_listCommands || !m_listCommands->hasCurrentList())
        return;
    const QString file = chooseArchiveFile(true, title);
    if (file.isEmpty())
        return;
    DisabledWhile disabled(this);
    m_listCommands->MoveCurrentListToArchive(file);
    UpdateStatusBar(7);
}

void TJQaflevform::DeleteList()
{
    if (!m_listCommands)
        return;
    DisabledWhile disabled(this);
    m_listCommands->DeleteCurrentList();
    UpdateStatusBar(7);
}

void TJQaflevform::ImportListArchive(const QString& title)
{
    // Nothing is asked when importing is not allowed.
    if (!m_listCommands || !m_listCommands->MayImport())
        return;
    const QString file = chooseArchiveFile(false, title);
    if (file.isEmpty())
        return;
    DisabledWhile disabled(this);
    m_listCommands->ImportArchive(file);
    UpdateStatusBar(7);
}

void TJQaflevform::MoveSelectedToOtherList()
{
    if (!m_listCommands || !m_lists || !m_lists->isActive() || m_lists->isEmpty())
        return;
    // The current list's ID is what the picker leaves out.
    const qint64 current = m_lists->value(QStringLiteral("ID")).toLongLong();
    ui::TSchedLijstSelectForm picker(m_conn, current, this);
    // The notes grid stops painting while the picker is modal and resumes afterwards.
    m_notesGrid->view()->setUpdatesEnabled(false);
    const bool chosen = picker.exec() == QDialog::Accepted;
    m_notesGrid->view()->setUpdatesEnabled(true);
    if (!chosen)
        return;
    Dataset& notes = m_aflev.tbListAVbrieven();
    const int idField = notes.fieldIndex(QStringLiteral("ID"));
    // Only selected rows are moved, so an empty selection hands an empty ID list to
    // MoveNotesToList. When the picker offered no lists, chosenListId is -1 and passed as it is.
    QList<qint64> ids;
    for (int row : m_notesGrid->selectedSourceRows())
        ids << notes.rowValue(row, idField).toLongLong();
    // A successful move clears the selection, because those rows now hold other notes.
    if (m_listCommands->MoveNotesToList(ids, picker.chosenListId()))
        m_notesGrid->selectSourceRows({});
    UpdateStatusBar(7);
}

// --- Show and close ---

void TJQaflevform::showEvent(QShowEvent* event)
{
    // updateCommands runs on every show, so hooks and mailboxes installed since the last show take
    // effect. firstShow runs only once.
    QMainWindow::showEvent(event);
    updateCommands();
    if (!m_shownOnce) {
        m_shownOnce = true;
        firstShow();
    }
}

void TJQaflevform::firstShow()
{
    // A layout is restored only when a grid views folder was given.
    if (!m_gridViewsFolder.isEmpty()) {
        GridLayoutFile file(*m_notesGrid, LayoutName);
        util::RestoreGridViewLayout(LayoutName, file, m_gridViewsFolder);
    }
    updateListLabel();

    // The first program argument "/updated" announces a completed update with the version built
    // into the program.
    if (!m_arguments.isEmpty() && m_arguments.first() == QStringLiteral("/updated"))
        m_dialogs.information(QStringLiteral("Automatische update naar versie %1 succesvol voltooid")
                                  .arg(QStringLiteral(KV_PROGRAM_VERSION)));

    if (m_reg.read(keys::ProgramAutoUpdate) && m_hooks.checkForUpdate && m_hooks.checkForUpdate()) {
        // Closing is queued until after showEvent returns, and the rest of the first show is
        // skipped.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }

    // The standard auction is applied before the filter is run once more.
    ApplyStdVeiling();
    UpdateNetworkControls();
    VeilingSelectChange();

    if (m_aflev.FustVoorraadBelowMargin()) {
        QApplication::beep();
        const QString warning = QStringLiteral("Waarschuwing: fustvoorraad onder minimum");
        if (m_hooks.showFustWarning) {
            m_hooks.showFustWarning(warning);
        } else {
            // At start-up the warning stays in view above the main window.
            ShowFustWindow(0, warning);
            // The fust window is shown before it is centred, so its frame size is known by then.
            if (m_fustForm) {
                m_fustForm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
                m_fustForm->show();
                centreOnScreen(m_fustForm);
            }
        }
    }

    m_notesGrid->setColumnWidth(QStringLiteral("Status"), 122);
    UpdateStatusBar(7);
    notesChanged();
    partijenChanged();

    // The question is asked at most once per run of the program. Ignore, or Yes with the settings
    // stored, records 1 so it is never asked again. No, or Yes without a settings window, leaves
    // it for the next start.
    if (m_reg.read(keys::SettingsSet_QO) == 0 && !g_pictureQuestionAsked) {
        g_pictureQuestionAsked = true;
        const ui::Button answer = m_dialogs.yesNoIgnore(QStringLiteral(
            "Voor beeldveilen dient u een aantal instellingen in te vullen.\r\n"
            "Wilt u deze nu invullen (Ja/Yes), later invullen (Nee/No)\r\n"
            "of wilt u ze niet invullen en deze melding niet meer zien (Negeer),\r\n"
            "U kunt later zelf de beeldveilinstellingen via Instellingen menu aanpassen."));
        if (answer == ui::Button::Ignore) {
            m_reg.write(keys::SettingsSet_QO, 1);
        } else if (answer == ui::Button::Yes && !m_hooks.showPictureSettings) {
            // Without the picture settings window "Ja" is taken as "Nee": the question comes back.
            m_dialogs.information(QStringLiteral("De beeldveilinstellingen kunnen in deze versie van het programma nog niet "
                                                 "worden ingevuld; dat komt in een latere versie.\r\n"
                                                 "Deze vraag komt bij een volgende start terug."));
        } else if (answer == ui::Button::Yes && m_hooks.showPictureSettings()) {
            m_reg.write(keys::SettingsSet_QO, 1);
        }
    }

    // Every start begins on the first tab of the note window.
    m_reg.write(keys::LastAVBtabsheetindex, 0);

    // Painted here, because row changes made while the window was hidden did not paint the
    // background.
    if (isVisible())
        SetPartijenGridBackground(currentNoteVeiling());
}

void TJQaflevform::closeEvent(QCloseEvent* event)
{
    // The layout is saved only after a first show, which is when it was restored.
    if (m_shownOnce && !m_gridViewsFolder.isEmpty()) {
        GridLayoutFile file(*m_notesGrid, LayoutName);
        util::SaveGridViewLayout(LayoutName, file, m_gridViewsFolder, m_dialogs);
    }
    QMainWindow::closeEvent(event);
    // closed() is emitted only when the base handler left the event accepted.
    if (event->isAccepted())
        Q_EMIT closed();
}

} // namespace kv::core
