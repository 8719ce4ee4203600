// The note editor's window: controls, showing, closing and the handlers of the controls above the tabs.
#include "supplynotes/ui/avbriefform.h"

#include "core/dmod/aflevdmod.h"
#include "core/notes/notestatus.h"
#include "core/notes/numbering.h"
#include "core/notes/partijrules.h"
#include "core/services/auctionmessaging.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/notekeys.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/print/printsession.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/lookupcombo.h"
#include "platform/ui/typedboxes.h"
#include "platform/ui/screenfit.h"
#include "supplynotes/notedrawing.h"
#include "supplynotes/ui/notecontrols.h"
#include "supplynotes/ui/notetabs.h"
#include "supplynotes/ui/picturespage.h"
#include "toolkit/barcode/barcode.h"
#include "toolkit/print/printset.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::supplynotes {

using db::Dataset;

namespace {

// Turns a UTF-8 C string literal into a QString; every caption, tooltip and message in this file
// goes through it, so text with non-ASCII characters in the literals shows as written.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// A list that asks before it opens.
class GuardedCombo final : public ui::DropDown
{
public:
    using ui::DropDown::DropDown;
    // Asked each time the list is about to open: false keeps it closed. Left unset, the list opens
    // as usual.
    std::function<bool()> guard;
    // Opens the list only when no guard is set or the guard agrees; the location combo uses this
    // so a question can be asked before its value can be changed.
    void showPopup() override
    {
        if (!guard || guard())
            ui::DropDown::showPopup();
    }
};

// Sets the object name and hands the same widget back, so a control can be created, named and
// placed in one expression. Names matter beyond lookup: several boxes bind to the dataset field of
// their own object name, and the pictures page's FOTODIENST box is found by name.
QWidget* named(QWidget* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Captions of the eight tabs in NoteTab order: createPages adds page i with caption i, so each
// tab's index equals int(NoteTab) and currentTab can cast the index back.
const char* const kTabCaptions[] = {"Partijen", "Fust", "BB", "EAB", "Beelden", "Resp", "Sort.Kenm.", "Overig"};
// Object names for the same eight pages, in the same order; both arrays must keep eight entries
// because createPages loops a fixed eight times.
const char* const kTabNames[] = {"TabPartijen", "TabFust", "TabBB", "TabEAB", "TabBeelden", "TabResp", "TabSortKenm", "TabOverig"};

} // namespace

// The environment is taken by value and moved in. The window is modal, and FormCreate builds every
// control here, so all members exist before the first show or any handler runs.
TAVBriefForm::TAVBriefForm(NoteEditorEnvironment env, QWidget* parent) : QDialog(parent), m_env(std::move(env))
{
    setObjectName(QStringLiteral("AVBriefForm"));
    setModal(true);
    FormCreate();
}

// Child widgets are parented to the window and go with it through Qt's ownership, so nothing is
// freed by hand.
TAVBriefForm::~TAVBriefForm() = default;

// --- Creation ---

void TAVBriefForm::FormCreate()
{
    // Stacks the header grid, the option boxes, the tabs with stretch factor 1 so they take all
    // spare height, then the button row. createPages must run before PageControl is added because
    // it creates that widget.
    auto* main = new QVBoxLayout(this);
    main->addLayout(createHeader());
    main->addLayout(createOptionBoxes());
    createPages();
    main->addWidget(PageControl, 1);
    main->addLayout(createButtons());

    // Creation steps of the window itself.
    BaseCaption = windowTitle();
    // Sizing to the content first makes sizeHint the natural width, which becomes the minimum
    // width; applyWidthButton later centres the window at exactly that width when the width button
    // is up.
    adjustSize();
    setMinimumWidth(sizeHint().width());
    // The width button starts from the delivery settings; without them it stays unchecked and the
    // window opens at minimum width.
    if (m_env.delivery)
        SpeedButton1->setChecked(m_env.delivery->value(keys::StdABfullwidth));
    // setChecked emits no clicked signal, so the width is applied by a direct call here rather
    // than through SpeedButton1Click.
    applyWidthButton();
    ImageBusy = false;
    // The barcode object is parented to the window, set to EAN13 with ratio 2 once here.
    NoteBarcode = new toolkit::TAsBarcode(this);
    NoteBarcode->setTyp(toolkit::bcCodeEAN13);
    NoteBarcode->setRatio(2);
    InvulcheckAsked = false;
    // Read from the pictures page, which exists at this point only because createPages ran above.
    FirstImageColumn = m_picturesPage->FirstImageColumn();
    FTakenImageIDs.clear();
}

// Supplier, note number, dates, location, sale, paper, carts and GP above the tabs.
QLayout* TAVBriefForm::createHeader()
{
    // Every binder in the header writes into the current record of the note dataset.
    Dataset* n = &note();
    auto* top = new QGridLayout;

    // Supplier and note number.
    AanvNrcxDBLookupComboBox =
        new ui::LookupCombo({S("Aanvoernummer"), S("Naam"), S("Plaats")}, 0);
    AanvNrcxDBLookupComboBox->setEditable(true);
    named(AanvNrcxDBLookupComboBox, "AanvNrcxDBLookupComboBox");
    AanvNrcxDBLookupComboBox->setMaxVisibleItems(6);
    {
        // Only the drop-down list gets the 8-point font; the edit field keeps the window's font.
        QFont small = AanvNrcxDBLookupComboBox->view()->font();
        small.setPointSize(8);
        AanvNrcxDBLookupComboBox->view()->setFont(small);
    }
    // The holder, not the combo, is placed in the grid and is what SetNumbersEditable enables or
    // disables.
    m_aanvHolder = ui::holderFor(AanvNrcxDBLookupComboBox, this);
    ui::bindLookupCombo(AanvNrcxDBLookupComboBox, n, QStringLiteral("AANVOERDERNR"));
    top->addWidget(new QLabel(S("Aanvoerdernr."), this), 0, 0);
    top->addWidget(m_aanvHolder, 0, 1);

    AVBnrcxDBMaskEdit = new QLineEdit(this);
    named(AVBnrcxDBMaskEdit, "AVBnrcxDBMaskEdit");
    ui::bindLineEdit(AVBnrcxDBMaskEdit, n, QStringLiteral("ABVOLGNR"));
    // The note number is one code: a number typed replaces it whole.
    ui::selectWholeOnEntry(AVBnrcxDBMaskEdit);
    VolgwagensBtn = new QToolButton(this);
    named(VolgwagensBtn, "VolgwagensBtn");
    VolgwagensBtn->setText(S("+"));
    VolgwagensBtn->setCheckable(true);
    // The tooltip text uses CR LF line breaks inside the literal; the same style recurs in other
    // tooltips and messages here.
    VolgwagensBtn->setToolTip(S("Aanvoerbriefnummers\r\nvolgwagens"));
    auto* nrRow = new QHBoxLayout;
    nrRow->addWidget(AVBnrcxDBMaskEdit);
    nrRow->addWidget(VolgwagensBtn);
    top->addWidget(new QLabel(S("Aanvoerbriefnr."), this), 0, 2);
    top->addLayout(nrRow, 0, 3);
    ABvolgnrs_volgwagens = new QPlainTextEdit(this);
    named(ABvolgnrs_volgwagens, "ABvolgnrs_volgwagens");
    ABvolgnrs_volgwagens->setToolTip(S("Druk op '+'knopje of rechtermuisknop om op te rollen"));
    ABvolgnrs_volgwagens->setAccessibleName(S("Aanvoerbriefnummers volgwagens"));
    ABvolgnrs_volgwagens->setMaximumHeight(90);
    // The memo starts folded; FormShow folds it again on each show.
    ABvolgnrs_volgwagens->setVisible(false);
    ui::bindMemo(ABvolgnrs_volgwagens, n, QStringLiteral("ABVOLGNRS_VOLGWAGENS"));
    top->addWidget(ABvolgnrs_volgwagens, 1, 3);
    // clicked carries the button's new checked state, so one click unfolds and the next folds.
    connect(VolgwagensBtn, &QToolButton::clicked, this, [this](bool down) { ShowVolgwagensMemo(down); });
    // With the context menu suppressed, a right click reaches the event filter, which uses it to
    // fold the memo.
    ABvolgnrs_volgwagens->setContextMenuPolicy(Qt::PreventContextMenu);
    ABvolgnrs_volgwagens->installEventFilter(this);
    AVBnrcxDBMaskEdit->installEventFilter(this);

    // Dates.
    SellDateLabel = new QLabel(S("Veildatum"), this);
    named(SellDateLabel, "SellDateLabel");
    // Bound to SELLDATE; its label is a member, unlike most labels here, so other code can reach
    // it.
    SellDate = new ui::MomentEdit(kv::MomentKind::Date, this);
    named(SellDate, "SellDate");
    SellDate->setCalendarPopup(true);
    ui::bindMomentEdit(SellDate, n, QStringLiteral("SELLDATE"));
    top->addWidget(SellDateLabel, 0, 4);
    top->addWidget(SellDate, 0, 5);
    DeliveryDateTime = new ui::MomentEdit(kv::MomentKind::DateTime, this);
    named(DeliveryDateTime, "DeliveryDateTime");
    ui::bindMomentEdit(DeliveryDateTime, n, QStringLiteral("DELIVERYDATETIME"));
    top->addWidget(new QLabel(S("Afleverdatum/tijd"), this), 1, 4);
    top->addWidget(DeliveryDateTime, 1, 5);

    // Location, product type, sale type, paper.
    auto* vest = new GuardedCombo(this);
    VestigingcxDBImageComboBox = vest;
    named(vest, "VestigingcxDBImageComboBox");
    // Each pair is a caption and the value written to VEILVESTNR; the combo shows the caption and
    // bindComboData stores the item data.
    const std::pair<const char*, int> locations[] = {
        {"NLD Naaldwijk", 2}, {"RBG Rijnsburg", 3}, {"BLW Bleiswijk", 4}, {"ZON Grubbgenvorst", 5}, {"ELD Eelde", 7},
        {"Plantion Ede", 6}, {"VBA Aalsmeer", 1}, {"BVV Vleuten", 8}, {"VRM Rhein-Maas", 24}};
    for (const auto& [text, value] : locations)
        vest->addItem(S(text), value);
    // The guard runs VestigingcxDBImageComboBoxPropertiesInitPopup each time the list opens; a
    // false answer keeps the location unchanged.
    vest->guard = [this] { return VestigingcxDBImageComboBoxPropertiesInitPopup(); };
    ui::bindComboData(vest, n, QStringLiteral("VEILVESTNR"));
    // QComboBox::activated fires only when the user picks an item, not when the binder sets the
    // value while loading a record, so the location handler runs only for user choices.
    connect(vest, &QComboBox::activated, this, [this] { VestigingcxImageComboBoxPropertiesEditValueChanged(); });
    top->addWidget(new QLabel(S("Vestiging"), this), 2, 0);
    top->addWidget(vest, 2, 1);

    // Bound by item data to PRODUCTTYPE; its handler also runs only on user choices, through
    // activated.
    ProductType = new kv::ui::DropDown(this);
    named(ProductType, "ProductType");
    const std::pair<const char*, int> types[] = {
        {"(algemeen)", 0}, {"Tulpen", 1}, {"Irissen", 2}, {"Planten", 3}, {"Rozen", 4}, {"Lelies", 0}};
    for (const auto& [text, value] : types)
        ProductType->addItem(S(text), value);
    ui::bindComboData(ProductType, n, QStringLiteral("PRODUCTTYPE"));
    connect(ProductType, &QComboBox::activated, this, [this] { ProductTypecxDBImageComboBoxPropertiesChange(); });
    top->addWidget(new QLabel(S("Producttype"), this), 2, 2);
    top->addWidget(ProductType, 2, 3);

    ABtype = new QGroupBox(S("Verkoop"), this);
    named(ABtype, "ABtype");
    m_abtypeGroup = new QButtonGroup(ABtype);
    auto* abl = new QHBoxLayout(ABtype);
    // The button ids 0 and 1 are the values stored in ABTYPE; IsBBNote reads the checked id back
    // from the same group.
    for (const auto& [text, id] : {std::pair{"Klok", 0}, std::pair{"BB", 1}}) {
        auto* rb = new QRadioButton(S(text), ABtype);
        abl->addWidget(rb);
        m_abtypeGroup->addButton(rb, id);
    }
    // The binder's edited signal, not the radio clicks, triggers the handler, so it runs after
    // ABTYPE holds the new value.
    connect(ui::bindRadioGroup(ABtype, m_abtypeGroup, n, QStringLiteral("ABTYPE")), &ui::FieldBinder::edited, this,
            [this] { ABtypecxDBRadioGroupClick(); });
    top->addWidget(ABtype, 2, 4, 1, 2);

    // Created without a parent; holderFor places it inside the holder, which SetNumbersEditable
    // switches.
    AVBpapertype = new kv::ui::DropDown;
    named(AVBpapertype, "AVBpapertype");
    AVBpapertype->addItem(S("12\" kettingpapier"), 0);
    AVBpapertype->addItem(S("A4"), 1);
    m_paperHolder = ui::holderFor(AVBpapertype, this);
    ui::bindComboData(AVBpapertype, n, QStringLiteral("AVBPAPERTYPE"));
    top->addWidget(new QLabel(S("Papier"), this), 3, 0);
    top->addWidget(m_paperHolder, 3, 1);

    // Carts and GP.
    auto* karren = new QGroupBox(S("Karren"), this);
    named(karren, "KarrenGroup");
    karren->setToolTip(S("Aantal wagens indien GP,\r\nook voor Deense karren!"));
    auto* kl = new QHBoxLayout(karren);
    NWAGENS = new kv::ui::WholeNumberBox(karren);
    named(NWAGENS, "NWAGENS");
    NWAGENS->setCaption(S("Karren"));
    // The cart count is limited to 0–999 by the box itself.
    NWAGENS->setRange(0, 999);
    kl->addWidget(NWAGENS);
    // The focus test means NwagensChanged runs only for the user's own edits, not when a loaded
    // record or code changes the count.
    connect(ui::bindSpinBox(NWAGENS, n, QStringLiteral("NWAGENS")), &ui::FieldBinder::edited, this, [this] {
        if (NWAGENS->hasFocus())
            NwagensChanged();
    });
    top->addWidget(karren, 3, 2);

    auto* gpGroup = new QGroupBox(S("GP aanduiding"), this);
    auto* gl = new QHBoxLayout(gpGroup);
    GPcode = new kv::ui::DropDown;
    named(GPcode, "GPcode");
    // The empty first item means no GP code. IsGP checks the upper-cased text for "GP", so both
    // "GP" and "GP+" count as GP.
    GPcode->addItems({QString(), S("GP"), S("GP+")});
    gl->addWidget(ui::holderFor(GPcode, gpGroup));
    ui::bindComboText(GPcode, n, QStringLiteral("GPCODE"));
    connect(GPcode, &QComboBox::activated, this, [this] { GPcodeChanged(); });
    top->addWidget(gpGroup, 3, 3);

    FustenGPGroup = new QGroupBox(S("Fusten GP"), this);
    named(FustenGPGroup, "FustenGPGroup");
    auto* fl = new QGridLayout(FustenGPGroup);
    FUSTENPERKAR = new QLineEdit(FustenGPGroup);
    named(FUSTENPERKAR, "FUSTENPERKAR");
    FUSTENRESTKAR = new QLineEdit(FustenGPGroup);
    named(FUSTENRESTKAR, "FUSTENRESTKAR");
    // The check sees the typed count: it runs after the binder took the change. A count that is none is refused
    // by the binder, naming the box.
    for (QLineEdit* e : {FUSTENPERKAR, FUSTENRESTKAR}) {
        e->setToolTip(S("Vul hier aantal fusten per GP kar in\r(in de partijregel komt dan totaal Fusten per partij)"));
        connect(ui::bindLineEdit(e, n, e->objectName()), &ui::FieldBinder::edited, this, [this] { FustenGPChanged(); });
    }
    // The rest-cart label is a member so other code can reach it.
    RestkarLabel = new QLabel(S("Restkar"), FustenGPGroup);
    fl->addWidget(new QLabel(S("Per Kar"), FustenGPGroup), 0, 0);
    fl->addWidget(FUSTENPERKAR, 0, 1);
    fl->addWidget(RestkarLabel, 1, 0);
    fl->addWidget(FUSTENRESTKAR, 1, 1);
    top->addWidget(FustenGPGroup, 3, 4, 1, 2);
    return top;
}

// The hidden boxes the auction windows show, the logo and the width button.
QLayout* TAVBriefForm::createOptionBoxes()
{
    Dataset* n = &note();
    auto* boxes = new QHBoxLayout;
    // Each box is hidden at creation, bound to the field of the same name as its object name and
    // added to the row; the boxes appear only when other code shows them.
    auto box = [&](QCheckBox*& b, const char* caption, const char* name) {
        b = new QCheckBox(S(caption), this);
        named(b, name);
        b->setVisible(false);
        ui::bindCheckBox(b, n, QLatin1String(name));
        boxes->addWidget(b);
    };
    box(BLOEMISTENKLOK, "BK", "BLOEMISTENKLOK");
    box(EENKOOP, "Eenkoop", "EENKOOP");
    box(SINGLE_AVB, "1 AVB", "SINGLE_AVB");
    box(MONSTERBRIEF, "M", "MONSTERBRIEF");
    box(ZELFKEUREN, "ZK", "ZELFKEUREN");
    // Both the sample box and the self-inspection box go to SampleBoxClicked, which refreshes the
    // sample labels.
    connect(MONSTERBRIEF, &QCheckBox::clicked, this, [this] { SampleBoxClicked(); });
    connect(ZELFKEUREN, &QCheckBox::clicked, this, [this] { SampleBoxClicked(); });
    LogoLabel = new QLabel(this);
    named(LogoLabel, "LogoLabel");
    boxes->addStretch();
    boxes->addWidget(LogoLabel);
    // The width button: checked means full screen width, unchecked means minimum width centred;
    // applyWidthButton keeps its text and tooltip in step.
    SpeedButton1 = new QToolButton(this);
    named(SpeedButton1, "SpeedButton1");
    SpeedButton1->setCheckable(true);
    SpeedButton1->setText(S("<->"));
    SpeedButton1->setToolTip(S("Maximale breedte"));
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    boxes->addWidget(SpeedButton1);
    return boxes;
}

// The tabs, each page built by its own function or class.
void TAVBriefForm::createPages()
{
    PageControl = new QTabWidget(this);
    named(PageControl, "PageControl");
    // m_pages is indexed by NoteTab, so the loop below adds the pages in enum order whatever order
    // they are built in.
    m_pages[int(NoteTab::Partijen)] = createPartijenTab();
    m_fustPage = new FustPage(*this);
    // Page signals go to handlers of the window, so the pages need not know the window's methods.
    connect(m_fustPage, &FustPage::printFustLabelsRequested, this, [this] { PrintFustLabelsButtonClick(); });
    m_pages[int(NoteTab::Fust)] = m_fustPage;
    m_bbPage = new BBPage(*this);
    connect(m_bbPage, &BBPage::aanvoerTypeClicked, this, [this] { AanvoerTypecxDBRadioGroupClick(); });
    m_pages[int(NoteTab::BB)] = m_bbPage;
    m_pages[int(NoteTab::EAB)] = createEabTab();
    m_picturesPage = new PicturesPage(*this);
    m_pages[int(NoteTab::Beelden)] = m_picturesPage;
    m_pages[int(NoteTab::Resp)] = createRespTab();
    m_sortKenmPage = new SortKenmPage(*this);
    m_sortKenmPage->setToolTip(S("Klik in code vakjes voor selectie sorteerkenmerk.\r\nGebruik eerst 1e 4 SorteerKenmerken\r\n"
                                 "Vanaf nr. 5 kan niet geprint en niet in partijen tabel"));
    m_pages[int(NoteTab::SortKenm)] = m_sortKenmPage;
    m_overigPage = new OverigPage(*this);
    m_pages[int(NoteTab::Overig)] = m_overigPage;

    // A page taller or wider than a small screen leaves for it scrolls; the buttons below stay in view.
    for (int i = 0; i < 8; ++i) {
        // The object name comes from kTabNames, overriding any name the page's own class may have
        // set.
        m_pages[i]->setObjectName(QLatin1String(kTabNames[i]));
        PageControl->addTab(ui::scrollingPage(m_pages[i]), S(kTabCaptions[i]));
    }
    // Each page is refreshed when its tab becomes current. The sort columns of the partijen table
    // are updated only while the editor is active, that is visible and not cancelling, since the
    // current tab also changes while the window is hidden or closing.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        switch (NoteTab(index)) {
        case NoteTab::Partijen:
            if (isActiveEditor())
                UpdateSortColumns(false);
            break;
        case NoteTab::Fust: m_fustPage->updateLadingdrager(); break;
        case NoteTab::BB: m_bbPage->onShown(); break;
        case NoteTab::Resp: refreshRespTab(); break;
        case NoteTab::Beelden: m_picturesPage->refresh(); break;
        case NoteTab::SortKenm: m_sortKenmPage->refresh(); break;
        case NoteTab::Overig: m_overigPage->onShown(); break;
        default: break;
        }
    });
}

// The partijen tab: a row with the auction group and quality group combos above the PartijenPage,
// which takes the remaining height.
QWidget* TAVBriefForm::createPartijenTab()
{
    Dataset* n = &note();
    auto* partijenTab = new QWidget;
    auto* pl = new QVBoxLayout(partijenTab);
    auto* pRow = new QHBoxLayout;
    Veilgroepnr = new kv::ui::DropDown(partijenTab);
    named(Veilgroepnr, "Veilgroepnr");
    Veilgroepnr->setEditable(true);
    // Editable combos are bound by text, so a group typed by hand is stored as typed even when it
    // is not in the list.
    ui::bindComboText(Veilgroepnr, n, QStringLiteral("VEILGROEPNR"));
    connect(Veilgroepnr, &QComboBox::activated, this, [this] { VGnrcxLookupComboBoxPropertiesEditValueChanged(); });
    Qcode = new kv::ui::DropDown(partijenTab);
    named(Qcode, "Qcode");
    Qcode->setEditable(true);
    // Three preset quality codes; the combo is editable, so other codes can still be typed and
    // stored through bindComboText.
    Qcode->addItems({S("A1"), S("A2"), S("B1")});
    Qcode->setMinimumContentsLength(4);
    ui::bindComboText(Qcode, n, QStringLiteral("QCODE"));
    connect(Qcode, &QComboBox::activated, this, [this] { QgDBcomboboxChange(); });
    pRow->addWidget(named(new QLabel(S("Veilgroep"), partijenTab), "VeilgroepLabel"));
    pRow->addWidget(Veilgroepnr);
    pRow->addWidget(named(new QLabel(S("Kwaliteitsgroep"), partijenTab), "QcodeLabel"));
    pRow->addWidget(Qcode);
    pRow->addStretch();
    pl->addLayout(pRow);
    m_partijenPage = new PartijenPage(*this, partijenTab);
    pl->addWidget(m_partijenPage, 1);
    return partijenTab;
}

// The EAB tab: read-only message ID, test flag, the four message codes and the send button.
QWidget* TAVBriefForm::createEabTab()
{
    Dataset* n = &note();
    auto* eabTab = new QWidget;
    auto* el = new QVBoxLayout(eabTab);
    auto* eabTitle = new QLabel(S("Elektronische AanvoerBrief EAB"), eabTab);
    QFont tf = eabTitle->font();
    tf.setBold(true);
    eabTitle->setFont(tf);
    el->addWidget(eabTitle);
    EABberichtID = new QLineEdit(eabTab);
    named(EABberichtID, "EABberichtID");
    ui::bindLineEdit(EABberichtID, n, QStringLiteral("EABBERICHTID"));
    // The message ID is bound for showing only; read-only and disabled, the user cannot change it.
    EABberichtID->setReadOnly(true);
    EABberichtID->setEnabled(false);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(new QLabel(S("Bericht ID"), eabTab));
    idRow->addWidget(EABberichtID);
    el->addLayout(idRow);
    TestEAB = new QCheckBox(S("Testbericht"), eabTab);
    named(TestEAB, "TestEAB");
    // TestEAB is not bound to a field; FormShow sets it from the note's status flags.
    el->addWidget(TestEAB);
    BerichtCode = new QGroupBox(S("Bericht code"), eabTab);
    named(BerichtCode, "BerichtCode");
    m_berichtGroup = new QButtonGroup(BerichtCode);
    auto* bl = new QVBoxLayout(BerichtCode);
    const char* const items[] = {"Origineel", "Vervang reeds verzonden bericht", "Annuleer reeds verzonden bericht",
                                 "EAB zonder kar      ('Addition')"};
    // Button ids 0–3 are the message codes; messageCodeItem returns the checked id, 0 when none is
    // checked.
    for (int i = 0; i < 4; ++i) {
        auto* rb = new QRadioButton(S(items[i]), BerichtCode);
        bl->addWidget(rb);
        m_berichtGroup->addButton(rb, i);
    }
    // Original is the starting choice; FormShow sets the choice again for each note.
    m_berichtGroup->button(0)->setChecked(true);
    el->addWidget(BerichtCode);
    EABoutboxBtn = new QPushButton(S("&Zend / Naar EAB Postbus"), eabTab);
    named(EABoutboxBtn, "EABoutboxBtn");
    connect(EABoutboxBtn, &QPushButton::clicked, this, [this] { EABoutboxBtnClick(); });
    el->addWidget(EABoutboxBtn);
    el->addStretch();
    return eabTab;
}

// The response tab: one read-only row per partij, filled by refreshRespTab each time the tab
// becomes current.
QWidget* TAVBriefForm::createRespTab()
{
    auto* respTab = new QWidget;
    auto* rl = new QVBoxLayout(respTab);
    RespGrid = new QTableWidget(0, 3, respTab);
    named(RespGrid, "RespGrid");
    RespGrid->setHorizontalHeaderLabels({S("Partij"), S("EAB respons"), S("Afrekenfouten")});
    RespGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RespGrid->horizontalHeader()->setStretchLastSection(true);
    RespGrid->setToolTip(S("Betekenis koppen: voor schuine streep = 1e regel,\r\nna schuine streep = 2e regel (\"titel 1e regel/titel 2e regel\")"));
    rl->addWidget(RespGrid);
    return respTab;
}

// OK, OK+Nieuw, Annuleer, Help, Print and Instellingen.
QLayout* TAVBriefForm::createButtons()
{
    auto* buttons = new QHBoxLayout;
    auto button = [&](QPushButton*& b, const char* caption, const char* name) {
        b = new QPushButton(S(caption), this);
        named(b, name);
        // With autoDefault off, Return does not press the button that has focus; showEvent repeats
        // this for every button, including those on the pages.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(OKBtn, "OK", "OKBtn");
    button(OKNieuwBtn, "OK+Nieuw", "OKNieuwBtn");
    button(CancelBtn, "Annuleer", "CancelBtn");
    button(HelpBtn, "&Help", "HelpBtn");
    buttons->addStretch();
    button(PrintBtn, "&Print", "PrintBtn");
    button(InstBtn, "&Instellingen", "InstBtn");
    // OK and OK+Nieuw share one handler; the flag tells it whether a next note is wanted.
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(false); });
    connect(OKNieuwBtn, &QPushButton::clicked, this, [this] { OKBtnClick(true); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    // The program has no help file on this platform.
    HelpBtn->setVisible(false);
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    connect(InstBtn, &QPushButton::clicked, this, [this] { InstBtnClick(); });
    return buttons;
}

// --- Small helpers ---

Dataset& TAVBriefForm::note()
{
    // note() and partijen() return the data module's edit datasets; all binders and reads here go
    // to their current records.
    return aflev().tbEditAVbrieven();
}

Dataset& TAVBriefForm::partijen()
{
    return aflev().tbEditAVpartijen();
}

db::Connection& TAVBriefForm::connection() const
{
    // Dereferences the connection without a check, so the environment must carry one.
    return *m_env.connection;
}

core::AflevDMod& TAVBriefForm::aflev() const
{
    return *m_env.aflev;
}

int TAVBriefForm::veilingNr() const
{
    // A callback in the environment wins, then the data module's current auction, else 0. FormShow
    // treats 0 as no auction and skips the number locking.
    if (m_env.currentVeilingNr)
        return m_env.currentVeilingNr();
    return m_env.aflev ? m_env.aflev->currentVeilingNr() : 0;
}

bool TAVBriefForm::isActiveEditor() const
{
    // Visible and not cancelling: handlers use this to skip work while the window is closing
    // through cancel.
    return QDialog::isVisible() && !m_cancelling;
}

bool TAVBriefForm::editingExisting() const
{
    return aflev().EditingExisting();
}

bool TAVBriefForm::regBool(const settings::BoolKey& key) const
{
    // Without a registry, each setting reads as its key's default.
    return m_env.reg ? m_env.reg->read(key) : key.def;
}

int TAVBriefForm::regInt(const settings::IntKey& key) const
{
    return regInt(key, key.def);
}

// The caller's default is used both as fallback for the registry and when no registry is set.
int TAVBriefForm::regInt(const settings::IntKey& key, int def) const
{
    return m_env.reg ? m_env.reg->read(key, def) : def;
}

// Same fallback for delivery settings: no delivery object gives the key's default.
bool TAVBriefForm::deliveryBool(const settings::BoolKey& key) const
{
    return m_env.delivery ? m_env.delivery->value(key) : key.def;
}

void TAVBriefForm::beep()
{
    if (m_env.beep)
        m_env.beep();
}

void TAVBriefForm::takeOverControls()
{
    // Emitting updateRecord while the note is in edit makes the binders write pending control
    // values into the record, so reads that follow see what was typed.
    Dataset& n = note();
    if (n.isActive() && n.isEditing())
        emit n.updateRecord();
}

NoteFacts TAVBriefForm::facts()
{
    // Values are taken over first, so the facts reflect the controls, not an older record state.
    takeOverControls();
    Dataset& n = note();
    NoteFacts f;
    // Missing or null fields read as 0 through toInt.
    auto i = [&n](const char* field) { return n.value(QLatin1String(field)).toInt(); };
    f.veilingnr = i("JQVEILINGNR");
    f.bbNote = IsBBNote();
    f.gp = IsGP();
    f.productType = i("PRODUCTTYPE");
    f.vestnr = i("VEILVESTNR");
    f.nwagens = i("NWAGENS");
    f.fustenPerKar = i("FUSTENPERKAR");
    // The rest count is set only when the field is not null, so an empty rest box keeps NoteFacts'
    // own default instead of becoming 0.
    const QVariant rest = n.value(QStringLiteral("FUSTENRESTKAR"));
    if (!rest.isNull())
        f.fustenRestKar = rest.toInt();
    f.ladingdrager = i("LADINGDRAGER");
    f.aanvoerdernr = i("AANVOERDERNR");
    f.abvolgnr = n.value(QStringLiteral("ABVOLGNR")).toString();
    // Taken from the combo text, not the record, so a group just typed but not stored is included.
    f.veilgroepnr = Veilgroepnr->currentText();
    f.veilgroepVisible = !Veilgroepnr->isHidden();
    f.koperNrFH = n.value(QStringLiteral("KoperNr_FH")).toString();
    f.partijCount = aflev().PartijenCount();
    return f;
}

bool TAVBriefForm::tabVisible(NoteTab tab) const
{
    // NoteTab::None never counts as visible, so activateTab and setTabVisible ignore it.
    return tab != NoteTab::None && PageControl->isTabVisible(int(tab));
}

void TAVBriefForm::setTabVisible(NoteTab tab, bool visible)
{
    if (tab != NoteTab::None)
        PageControl->setTabVisible(int(tab), visible);
}

void TAVBriefForm::activateTab(NoteTab tab)
{
    // Hidden tabs are never made current; the call then does nothing.
    if (tabVisible(tab))
        PageControl->setCurrentIndex(int(tab));
}

NoteTab TAVBriefForm::currentTab() const
{
    // A plain cast of the index, correct only while tabs keep the NoteTab order set up in
    // createPages.
    return NoteTab(PageControl->currentIndex());
}

int TAVBriefForm::messageCodeItem() const
{
    // checkedId is -1 when no button is checked; that case reads as code 0.
    const int id = m_berichtGroup->checkedId();
    return id < 0 ? 0 : id;
}

bool TAVBriefForm::photoServiceTicked() const
{
    return m_picturesPage->photoServiceTicked();
}

bool TAVBriefForm::photoServiceBoxVisible() const
{
    // Looked up by object name; false when the pictures page has no such box or it is hidden.
    const auto* box = m_picturesPage->findChild<QCheckBox*>(QStringLiteral("FOTODIENST"));
    return box && !box->isHidden();
}

bool TAVBriefForm::picturesTabShown() const
{
    return QDialog::isVisible() && currentTab() == NoteTab::Beelden;
}

void TAVBriefForm::SelectPartijImages()
{
    m_picturesPage->SelectPartijImages();
}

void TAVBriefForm::suspendPartijenGrid(bool suspend)
{
    m_partijenPage->setUpdatesEnabled(!suspend);
}

bool TAVBriefForm::GetFHBriefnr(bool, bool&, QString&)
{
    return false;
}

bool TAVBriefForm::RequireProductCode(const QString& purpose)
{
    // The current partij's PRODUCTCODE decides: null, 0 or a closed partijen dataset all count as
    // no article. The error text ends with the caller's purpose, the Partijen tab is made current,
    // and false tells the caller to stop.
    const QVariant code = partijen().isActive() ? partijen().value(QStringLiteral("PRODUCTCODE")) : QVariant();
    if (!code.isNull() && code.toInt() != 0)
        return true;
    m_env.dialogs->error(S("Kies eerst Artikel in in Partijen tabel\r\n") + purpose);
    activateTab(NoteTab::Partijen);
    return false;
}

void TAVBriefForm::UpdateSortColumns(bool currentPartijOnly)
{
    m_partijenPage->UpdateSortColumns(currentPartijOnly);
}

void TAVBriefForm::UpdateNoFustCharge()
{
    // Skipped while the window is hidden; the fust page gets the note kind through IsBBNote.
    if (QDialog::isVisible())
        m_fustPage->UpdateNoFustCharge(IsBBNote());
}

bool TAVBriefForm::IsBBNote() const
{
    // checkedId is -1 when no radio button is checked yet; the ABTYPE of the note record is used
    // then, or 0 when the dataset is closed or empty. core::IsBBABtype decides with the auction
    // number.
    int abtype = m_abtypeGroup->checkedId();
    if (abtype < 0) {
        Dataset& n = m_env.aflev->tbEditAVbrieven();
        abtype = n.isActive() && !n.isEmpty() ? n.value(QStringLiteral("ABTYPE")).toInt() : 0;
    }
    return core::IsBBABtype(veilingNr(), abtype);
}

bool TAVBriefForm::IsGP() const
{
    // Case-insensitive: "gp+" typed or chosen also counts.
    return GPcode->currentText().toUpper().contains(QStringLiteral("GP"));
}

void TAVBriefForm::SetDeliveryDateTime(bool defaultTime)
{
    noteEdit().SetDeliveryDateTime(defaultTime);
}

// --- Showing ---

void TAVBriefForm::showEvent(QShowEvent* event)
{
    // Return ends the edit of a control and presses no button of the window (none is its default, also not one of
    // a page, which a dialog would take as default when it shows).
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->window() == this)
            b->setAutoDefault(false);
    // FormShow runs only for shows the program caused; spontaneous show events come from the
    // window system, for example when restoring a minimized window, and must not prepare the note
    // again.
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TAVBriefForm::FormShow()
{
    Dataset& n = note();
    const int veiling = veilingNr();
    const bool existing = editingExisting();
    // Both flags are reset on each show, so a window shown again after a cancel or close acts as a
    // live editor.
    m_cancelling = false;
    m_closing = false;

    // The message state of an existing note; a new note starts with an empty partij.
    FirstActivation = true;
    // The record is put in edit before status and controls are read or written.
    if (!n.isEditing())
        n.edit();
    if (existing) {
        // For an existing note, the status flags set the test box, and the status text picks the
        // message code button; the EAB button is updated only when the in-outbox flag is set.
        const quint32 flags = statusFlags();
        TestEAB->setChecked(flags & core::AVBStatusFlag(core::StTestMessage));
        m_berichtGroup->button(MessageCodeItem(statusText()))->setChecked(true);
        if (flags & core::AVBStatusFlag(core::StInOutbox))
            UpdateEABButton(flags);
        if (veiling != 0)
            SetNumbersEditable(!regBool(keys::LockUsedBriefNrs));
    } else {
        TestEAB->setChecked(false);
        m_berichtGroup->button(0)->setChecked(true);
        if (veiling != 0)
            SetNumbersEditable(true);
        activateTab(NoteTab::Partijen);
        // A new note is prepared only after its Partijen tab has been made current.
        noteEdit().PrepareNewNote();
    }
    // Checked again after the branches, so the record is in edit for all the steps below whatever
    // the preparation did to it.
    if (!n.isEditing())
        n.edit();
    // With auto-fill set, the GP handler is run once, as if the GP code had been chosen.
    if (FAutoFill)
        GPcodeChanged();
    // The note kind handler is skipped during printing.
    if (!isPrinting())
        NoteKindChanged();
    // Partijen of a sent auction note are not deleted here.
    const bool lockedRows = existing && veiling != 0;
    // A narrower navigator and no deleting for existing notes of an auction; new notes and notes
    // without an auction get the full navigator and may delete.
    m_partijenPage->setNavigatorWidthFactor(lockedRows ? 0.75 : 1.0);
    m_partijenPage->setDeletingAllowed(!lockedRows);
    UpdateSampleLabels();
    AVBnrcxDBMaskEdit->setReadOnly(false);
    CancelBtn->setEnabled(true);
    ReadOptions();
    // The containers as shown, given back to the stock on OK.
    ShownFustCodes.clear();
    ShownFustCounts.clear();
    if (existing) {
        // Only an existing note has containers to return, so a new note starts with both lists
        // empty.
        ShownFustCodes = currentFustValues("FUSTCODE");
        ShownFustCounts = currentFustValues("FUSTCOUNT");
    }
    // The follow-cart memo is folded at each show, and the button reads "+" again.
    ShowVolgwagensMemo(false);
    SetNoteNumberMask();
    UpdateVeilgroepFilter();
    UpdatePartijenBackground();
    // The fill-in check is offered once per window object, and only on the first run of a new
    // version: InvulcheckAsked is set false only in FormCreate.
    if (m_env.firstRunOfNewVersion && !InvulcheckAsked) {
        if (m_env.checkInvulcheck)
            m_env.checkInvulcheck(veiling);
        InvulcheckAsked = true;
    }
    m_fustPage->updateLadingdrager();
    m_bbPage->setActiveBuyersOnly(regBool(keys::ActiveEANcomOnly));
    m_overigPage->setActiveTransportOnly(regBool(keys::ActiveEANtransportOnly));
    m_bbPage->setActiveLocationsOnly(regBool(keys::ActiveEANlocOnly));
    FTakenImageIDs.clear();
    // A new note is filled from orders only when the orders window exists and is visible.
    if (!existing) {
        core::messaging::OrdersPostbus* orders = core::messaging::currentOrdersPostbus();
        if (orders && orders->isVisible())
            FillFromOrders();
    }
    // The supplier numbers of the auction.
    AanvNrcxDBLookupComboBox->setRows(LoadSuppliers(connection(), veiling));
    // The supplier rows are replaced after binding, so the binder shows the record's value again;
    // otherwise the combo could show nothing for the stored supplier.
    if (auto* binder = AanvNrcxDBLookupComboBox->findChild<ui::FieldBinder*>())
        binder->showValue();
    UpdateGPFustControls();
    // The tab of the last close is restored only for existing notes, when the setting is on and
    // the saved index is in range and visible; FormClose writes that index.
    if (existing && regBool(keys::RememberAVBtabsheet)) {
        const int last = regInt(keys::LastAVBtabsheetindex);
        if (last >= 0 && last < PageControl->count() && PageControl->isTabVisible(last))
            PageControl->setCurrentIndex(last);
    }
    UpdateNoteTypeControls(true);
    ApplyColumnOptions();
    // The note's product type becomes the default, read after all controls above are set.
    DefaultProductType = n.value(QStringLiteral("PRODUCTTYPE")).toInt();
    UpdateSortColumns(false);
    if (!existing && NWAGENS->isEnabled())
        NWAGENS->setFocus();
    m_partijenPage->focusQuickCode();
    // OK+Nieuw starts a next note, so it is offered only while a new note is entered.
    OKNieuwBtn->setEnabled(!existing);
    FNextNoteWanted = false;
    FImageBankIndex = veiling == 4 ? 1 : 0;
    m_bbPage->SetIncotermsLocKind(0);
    // A zero-time single shot runs FormActivate after the show event has finished, so the supplier
    // list opens on a window already on screen.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TAVBriefForm::FormActivate()
{
    // Nothing happens if the window was hidden again before the timer fired.
    if (!QDialog::isVisible())
        return;
    // Only the first activation of a new note opens the supplier list, and only when the auction
    // has settings and its avnrselect option is on.
    if (!editingExisting() && FirstActivation) {
        const int v = veilingNr();
        const keys::AuctionKeys* auction = keys::auctionKeys(v);
        const bool drop = auction && regBool(auction->avnrselect);
        if (drop)
            AanvNrcxDBLookupComboBox->showPopup();
    }
    FirstActivation = false;
}

// --- Closing ---

bool TAVBriefForm::FormCloseQuery()
{
    // Closing is refused while printing; the beep is the only sign to the user.
    if (isPrinting()) {
        beep();
        return false;
    }
    return true;
}

void TAVBriefForm::FormClose()
{
    // The current tab index is saved for the next show of an existing note.
    if (m_env.reg)
        m_env.reg->write(keys::LastAVBtabsheetindex, PageControl->currentIndex());
    m_bbPage->releaseLookups();
    m_overigPage->releaseLookups();
}

void TAVBriefForm::finish(int result)
{
    // finish is the one path to done: it asks first, sets m_closing so closeEvent lets the close
    // through, saves state, then ends the dialog with the result.
    if (!FormCloseQuery())
        return;
    m_closing = true;
    FormClose();
    QDialog::done(result);
}

void TAVBriefForm::reject()
{
    // Escape goes through the same cancel handling as the Annuleer button.
    CancelBtnClick();
}

void TAVBriefForm::closeEvent(QCloseEvent* event)
{
    // During finish the close passes; any other close, such as the title bar, is ignored and
    // handled as a cancel.
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    CancelBtnClick();
}

void TAVBriefForm::HelpBtnClick()
{
    // No help file is installed: nothing to show.
}

// --- Controls above the tabs ---

void TAVBriefForm::SpeedButton1Click()
{
    applyWidthButton();
}

void TAVBriefForm::applyWidthButton()
{
    // Falls back to the primary screen and, with no screen at all, to a fixed 1024×768 area.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (SpeedButton1->isChecked()) {
        SpeedButton1->setText(S(">-<"));
        SpeedButton1->setToolTip(S("Minimale breedte"));
        // Full available width from the screen's left edge, keeping the current top and height.
        setGeometry(area.left(), y(), area.width(), height());
    } else {
        SpeedButton1->setText(S("<->"));
        SpeedButton1->setToolTip(S("Maximale breedte"));
        // Centred at the minimum width: an area 1920 wide at left 0 with a width of 1000 gives a
        // left edge of (1920 − 1000) / 2 = 460.
        const int w = minimumWidth();
        setGeometry(area.left() + (area.width() - w) / 2, y(), w, height());
    }
}

bool TAVBriefForm::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the follow-cart memo, right-clicking it or clicking into the note number folds it.
    const QEvent::Type type = event->type();
    if (watched == ABvolgnrs_volgwagens && ABvolgnrs_volgwagens->isVisible()
        && (type == QEvent::FocusOut || (type == QEvent::MouseButtonPress
                                         && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)))
        ShowVolgwagensMemo(false);
    else if (watched == AVBnrcxDBMaskEdit && type == QEvent::MouseButtonPress && ABvolgnrs_volgwagens->isVisible())
        ShowVolgwagensMemo(false);
    // The filter never swallows an event, so the focus change or click still reaches its control
    // after the memo folds.
    return QDialog::eventFilter(watched, event);
}

void TAVBriefForm::ShowVolgwagensMemo(bool show)
{
    // Raised when shown so the memo lies over neighbouring controls in the grid.
    ABvolgnrs_volgwagens->setVisible(show);
    if (show)
        ABvolgnrs_volgwagens->raise();
    // The button's state and text follow the memo whoever calls, so "+" always means folded and
    // "-" unfolded.
    VolgwagensBtn->setChecked(show);
    VolgwagensBtn->setText(show ? S("-") : S("+"));
}

void TAVBriefForm::UpdateSampleLabels()
{
    m_overigPage->updateSampleLabels(MONSTERBRIEF->isChecked());
}

void TAVBriefForm::SampleBoxClicked()
{
    UpdateSampleLabels();
    // Ticking the sample box also fills the related note number; unticking clears nothing here.
    if (MONSTERBRIEF->isChecked())
        noteEdit().FillRelatedNoteNumber(veilingNr());
}

void TAVBriefForm::SetNumbersEditable(bool value)
{
    // The follow-cart button stays enabled either way, while the memo itself follows the flag. The
    // title gets a suffix when numbers are locked.
    m_numbersEditable = value;
    m_aanvHolder->setEnabled(value);
    AVBnrcxDBMaskEdit->setEnabled(value);
    VolgwagensBtn->setEnabled(true);
    ABvolgnrs_volgwagens->setEnabled(value);
    NWAGENS->setEnabled(value);
    // The paper choice is also kept disabled for auction number 3, whatever the flag.
    m_paperHolder->setEnabled(value && veilingNr() != 3);
    m_partijenPage->setNumbersEditable(value);
    setWindowTitle(value ? BaseCaption : BaseCaption + S("  -  (nummers, aantal partijen en karren vastgezet)"));
}

void TAVBriefForm::UpdateVeilgroepFilter()
{
    // The auction comes from the note record when there is one, else from veilingNr; location and
    // product type come from the record.
    Dataset& groups = aflev().tbVeilgroepnrs();
    Dataset& n = note();
    const int veiling = n.isActive() && !n.isEmpty() ? n.value(QStringLiteral("JQVEILINGNR")).toInt() : veilingNr();
    const int vest = n.value(QStringLiteral("VEILVESTNR")).toInt();
    const int productType = n.value(QStringLiteral("PRODUCTTYPE")).toInt();
    const keys::AuctionKeys* auction = keys::auctionKeys(veiling);
    const bool byType = auction && regBool(auction->filterProductType);
    // The filter copies these values when set, so it keeps the note's state of this call; the
    // location and product type handlers call this method again after a change.
    groups.setClientFilter([=](const db::Record& r) {
        VeilgroepRow row;
        row.veilingnr = r.value(QStringLiteral("JQVEILINGNR")).asInt();
        row.vestnr = r.value(QStringLiteral("VEILVESTNR")).asInt();
        row.productType = r.value(QStringLiteral("PRODUCTTYPE")).asInt();
        row.active = r.value(QStringLiteral("ACTIVE")).asBool();
        return VeilgroepRowShown(row, veiling, vest, productType, byType);
    });
    if (!groups.isActive())
        groups.open();
    const int nrField = groups.fieldIndex(QStringLiteral("VEILGROEPNR"));
    const int descrField = groups.fieldIndex(QStringLiteral("DESCRIPTION"));
    struct Item
    {
        QString nr, descr;
    };
    std::vector<Item> items;
    // Only rows passing the client filter are counted and copied.
    for (int row = 0; row < groups.recordCount(); ++row)
        items.push_back({groups.rowValue(row, nrField).toString(), groups.rowValue(row, descrField).toString()});
    // Ordered with CompareLeadingNumbers; stable_sort keeps groups that compare equal in the
    // dataset's order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return core::AflevDMod::CompareLeadingNumbers(a.nr, b.nr) < 0;
    });
    // The stored group is read before clear, since clearing the combo changes its text.
    const QString text = n.value(QStringLiteral("VEILGROEPNR")).toString();
    Veilgroepnr->clear();
    for (const Item& item : items) {
        Veilgroepnr->addItem(item.nr);
        Veilgroepnr->setItemData(Veilgroepnr->count() - 1, item.descr, Qt::ToolTipRole);
    }
    // findText gives -1 when the stored group is not in the filtered list; setEditText then still
    // shows the stored text.
    Veilgroepnr->setCurrentIndex(Veilgroepnr->findText(text));
    Veilgroepnr->setEditText(text);
    // The property records whether the list has any items to show.
    Veilgroepnr->setProperty("dropDownShown", !items.empty());
}

void TAVBriefForm::UpdatePartijenBackground()
{
    // Runs only when the environment supplies a background callback; the note's auction number is
    // passed to it.
    if (m_env.setPartijenGridBackground)
        m_env.setPartijenGridBackground(m_partijenPage->gridWidget(), note().value(QStringLiteral("JQVEILINGNR")).toInt());
}

bool TAVBriefForm::VestigingcxDBImageComboBoxPropertiesInitPopup()
{
    // Only auction number 3 asks; for any other, the list opens at once.
    if (veilingNr() != 3)
        return true;
    const QString status = statusText();
    // The second character of the status text decides; a status shorter than two characters reads
    // as a space and never asks.
    const QChar state = status.size() >= 2 ? status.at(1) : QChar(u' ');
    if (state != u'2' && state != u'4' && state != u'5')
        return true;
    const ui::Button answer = m_env.dialogs->ask(
        ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel,
        S("Let op: u wilt de vestiging veranderen van een reeds verzonden EAB bericht.\r\n"
          "U dient eerst het bericht met de oude vestiging te verwijderen middels de \"Annuleer bericht\" optie in het "
          "EAB tabblad (daarna verzenden).\r\n"
          "Daarna pas de vestiging veranderen en het bericht opnieuw verzenden (opnieuw naar EAB postbus) als gewoon "
          "bericht naar de nieuwe vestiging.\r\n\r\n"
          "Klik Ok om toch door te gaan of Annuleer om te annuleren (aanbevolen)."));
    // Ok lets the list open; Cancel or closing the question keeps the old location.
    return answer == ui::Button::Ok;
}

void TAVBriefForm::VestigingcxImageComboBoxPropertiesEditValueChanged()
{
    // After a location change, the auction group list is filtered again for the new location.
    LocationChanged();
    UpdateVeilgroepFilter();
}

void TAVBriefForm::VGnrcxLookupComboBoxPropertiesEditValueChanged()
{
    // During printing the location handler is skipped.
    if (!isPrinting())
        LocationChanged();
}

void TAVBriefForm::AanvoerTypecxDBRadioGroupClick()
{
    UpdateNoteTypeControls(false);
}

void TAVBriefForm::ABtypecxDBRadioGroupClick()
{
    // Ignored while hidden, so loading a record before showing runs none of this.
    if (!QDialog::isVisible())
        return;
    UpdateNoteTypeControls(false);
    NoteKindChanged();
    // The delivery date and time get default values only when focus is inside the sale-type group,
    // that is when the user changed the choice there.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == ABtype || ABtype->isAncestorOf(focus)))
        SetDeliveryDateTime(true);
}

void TAVBriefForm::QgDBcomboboxChange()
{
    // Runs only while visible and not printing.
    if (QDialog::isVisible() && !isPrinting())
        NoteKindChanged();
}

void TAVBriefForm::ProductTypecxDBImageComboBoxPropertiesChange()
{
    if (!QDialog::isVisible())
        return;
    // The new product type is read from the record the binder already wrote, then used to refill
    // the sort keys of all partijen before the columns, note type controls and group filter
    // follow.
    DefaultProductType = note().value(QStringLiteral("PRODUCTTYPE")).toInt();
    aflev().FillAllPartijenSKs(DefaultProductType);
    UpdateSortColumns(false);
    UpdateNoteTypeControls(false);
    UpdateVeilgroepFilter();
}

void TAVBriefForm::refreshRespTab()
{
    Dataset& p = partijen();
    // The grid is emptied first, so a closed partijen dataset leaves an empty table.
    RespGrid->setRowCount(0);
    if (!p.isActive())
        return;
    const int nr = p.fieldIndex(QStringLiteral("PARTIJNR"));
    const int err = p.fieldIndex(QStringLiteral("ERRORMESSAGES"));
    const int eda = p.fieldIndex(QStringLiteral("EDAMESSAGES"));
    // One grid row per partij record; column 0 takes the partij number.
    RespGrid->setRowCount(p.recordCount());
    for (int row = 0; row < p.recordCount(); ++row) {
        RespGrid->setItem(row, 0, new QTableWidgetItem(p.rowValue(row, nr).toString()));
        RespGrid->setItem(row, 1, new QTableWidgetItem(p.rowValue(row, err).toString()));
        RespGrid->setItem(row, 2, new QTableWidgetItem(p.rowValue(row, eda).toString()));
    }
}

} // namespace kv::supplynotes
