/*
 * Settings dialog for deliveries: it builds tabbed pages whose controls are each tied to a
 * DeliverySettings key by a Binding kept in d->bindings, and it copies values between those
 * controls and the settings store through showSettings and readControls. It also edits rows of the
 * AANVOERDERNRS and VEILINGNRS tables through Dataset objects that write in a transaction of their
 * own. A third group of edits, rowEdits, shows and writes the columns of the single SETTINGS row.
 * The constructor sets up the datasets before building the pages, because the grids are built over
 * them. initialize fills the printer and lookup lists, loads the settings and makes sure the main
 * company row exists; each show that the program triggers reloads everything, and OK validates all
 * input before anything is stored. While controls are filled by code, m_loading is set so that the
 * handlers that react to user changes stay quiet.
 */
#include "core/ui/afloptform.h"

#include "core/dmod/aflevdmod.h"
#include "core/settings/companyrows.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/sendreceivescheduler.h"
#include "core/settings/settingsrow.h"
#include "core/util/auctionlogo.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/dberror.h"
#include "platform/db/transaction.h"
#include "platform/dialogs.h"
#include "platform/imageread.h"
#include "platform/mail/mailaddress.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/screenfit.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/itemeditors.h"
#include "platform/ui/lookupcombo.h"
#include "platform/ui/typedboxes.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printset.h"
#include "toolkit/ui/fieldcontrols.h"
#include "toolkit/ui/numfld.h"
#include "toolkit/ui/settingcontrols.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kv::core {

using kv::toolkit::TNumFld;
using kv::toolkit::TNumFldPreset;

namespace {

// Index 0 of every printer combo as FillPrinterLists fills it. When the chosen text does not
// select a printer, FillPaperSources falls back to printer index -1.
const QString kStandaardPrinter = QStringLiteral("Standaard printer");

// Captions of the repeat list, one per position. Position i is bound to keys::HH[i], so this order
// must match the HH keys, and keys::HH needs at least as many entries as this list has.
// applyRepeatOptionRule refers to positions 0, 7, 14 and 19 by number. The "<-ongebruikt->"
// entries keep the positions of later items in place.
const QStringList kRepeatOptions{
    QStringLiteral("ABtype (Klok, FHC, BB etc.)"), QStringLiteral("Producttype"), QStringLiteral("Veilgroepnr"),
    QStringLiteral("Kwaliteitsgroep"), QStringLiteral("GP code"), QStringLiteral("Zelfkeur"),
    QStringLiteral("Sorteerkenm.+waarden"), QStringLiteral("BB Levering (BDO etc.)"), QStringLiteral("Vestiging"),
    QStringLiteral("Transport"), QStringLiteral("<-ongebruikt->"), QStringLiteral("Pos 1,2,3 (A,B,C)"),
    QStringLiteral("Kcode 1,2"), QStringLiteral("Eenkoop(VON)"), QStringLiteral("Zelfbesteld (FHA Connect)"),
    QStringLiteral("Ladingdrager (Stw,Denen...)"), QStringLiteral("DC Afrek. nr."),
    QStringLiteral("DC naam / Verk.eenh.omschr."), QStringLiteral("<-ongebruikt->"), QStringLiteral("Koper (Connect, BB)"),
    QStringLiteral("Land van Herkomst"), QStringLiteral("Aflevertijd"), QStringLiteral("BloemistenKlok 'B'"),
};

// Shown when the user turns on a "Volg briefnummer laatst gebruikt" check while it has focus,
// before the last-number edit is enabled.
const QString kLastNumberMessage = QStringLiteral(
    "In geval van een netwerk versie, zorg dat u\r\nmet een aanvoerbriefnummer verder gaat dat\r\nvoldoende ver van die "
    "op de ander PC ligt\r\nom problemen met dubbele nummers te voorkomen.\r\n(niet van toepassing indien A4 printen "
    "met via\r\ninternet binnengehaalde reeksen (FloraHolland) )\r\n\r\nPas het nummer evt. aan indien nodig.");

// Shown each time the user picks a schedule option other than SendReceiveScheduler::kNever.
const QString kScheduleWarning = QStringLiteral(
    "Let op: automatisch zenden/ontvangen kan mislukken door allerlei computer en internet problemen.\r\n"
    "Wij raden u aan altijd ook handmatig te checken of berichten nog verzonden of ontvangen moeten worden.\r\n\r\n"
    "Ostrevan sluit elke aansprakelijkheid mbt schade agv niet verzenden of ontvangen van berichten uit.");

// Shown by eventFilter when the A4 check of the FH page is pressed or keyed while m_fhNoteOpen is
// set; the event itself is swallowed.
const QString kFHNoteOpenMessage = QStringLiteral(
    "FloraHolland A4 instelling kan niet gewijzigd worden\r\nmet Aanvoerbriefwindow open. Sluit Instellingen window "
    "en\r\nook Aanvoerbriefwindow en wijzig instelling via\r\nInstellingen Menu / Aflevering/EAB");

// Text of the label under the tabs that updateLogoHint shows on the logo page, or on the company
// page while the own-company logo has focus.
const QString kLogoHint = QStringLiteral("Let op: dit is niet het logo voor beeldveilen. Het beeldveil-logo vult u in in "
                                         "het Beelden window onder het Logo tabblad. ");

// Asked by StdSettingsBitBtnClick; nothing is reset unless the user confirms.
const QString kResetQuestion = QStringLiteral(
    "Weet u zeker dat u alle aflevering instellingen\r\nterug wilt zetten naar standaard?\r\nHierbij gaan door u "
    "ingestelde waarden\r\n(behalve internet server/login gegevens) verloren\r\nen deze dient u dan opnieuw in te "
    "stellen.");

// One auction page: the prefix of its control names, of its keys, and its name.
struct AuctionPage
{
    // Auction number given to keys::auctionKeys and AuctionLogo; buildAuctionPage also derives
    // from it which of the three page layouts (1, 3 or 4) is built.
    int veilingnr;
    // Prefix of most control names on the page, such as "<control>printerComboBox". applyA4Rules
    // and applyLastNumberEnabling look controls up by this prefix.
    const char* control; // VBA, FH, VON
    // Second name prefix, used for controls such as "<key>xoff" and "<key>stdQcode". It differs
    // from the control prefix only for auction 3.
    const char* key;     // VBA, BVF, VON
    // Object name of the page. The scroll area that wraps it takes this name, so the
    // currentChanged handler in buildPages can compare tab widgets against it.
    const char* page;
    // Tab text of the page.
    const char* caption;
    // Object name of the label that shows the auction logo at the top right.
    const char* logo;
};
// One entry per auction page, in tab order after "Algemeen". buildPages and the loops below index
// the first three entries.
const AuctionPage kAuctionPages[] = {
    {1, "VBA", "VBA", "VBAtabsheet", "FH Aalsmeer", "Image1"},
    {3, "FH", "BVF", "BVFTabSheet", "FloraHolland", "BVFVeilingLogoImage"},
    {4, "VON", "VON", "VONTabSheet", "Plantion", "VONLogoImage"},
};

// Turns the C-string tables into QString. It is Latin-1 only, which is enough for the ASCII names
// and captions used here.
QString L(const char* text)
{
    return QString::fromLatin1(text);
}

// The stock field shows the FloraHolland note numbers left; a series the count cannot read (numbers of two
// formats, from a copied database) is reported and the window goes on.
void showFHStock(TNumFld* stock, const AflOptEnvironment& env)
{
    // When there is no field or no count callback, the field keeps whatever it showed before.
    if (!stock || !env.availableFHBriefnrsCount)
        return;
    try {
        stock->setValue(env.availableFHBriefnrsCount());
    } catch (const std::exception& e) {
        // The field shows 0 rather than a stale count before the error is told.
        stock->setValue(0);
        env.dialogs->error(kv::ui::exceptionMessage(e));
    }
}

// The fields of a supplier number (and of an own company) with their labels.
struct SupplierField
{
    // Column name in AANVOERDERNRS.
    const char* field;
    // Display label in the per-auction supplier grid and dataset.
    const char* label;    // per auction
    // Display label in the own-company dataset.
    const char* ownLabel; // own companies
};
// The order is relied on by buildCompanyPage. After skipping LOGO, which is last, the grid column
// at index 6 is BEDRLANDCODE (0 AANVOERDERNR, 1 DESCRIPTION, 2 BEDRNAAM, 3 BEDRADRES, 4 BEDRPC, 5
// BEDRPLAATS, 6 BEDRLANDCODE), and that column gets the country delegate.
const SupplierField kSupplierFields[] = {
    {"AANVOERDERNR", "Aanvoernummer", "Nr"}, {"DESCRIPTION", "Omschrijving", "Afkorting"}, {"BEDRNAAM", "Naam", "Naam"},
    {"BEDRADRES", "Adres", "Straat & Nr"},   {"BEDRPC", "Postcode", "Postcode"},          {"BEDRPLAATS", "Plaats", "Plaats"},
    {"BEDRLANDCODE", "Land", "Land"},        {"BEDRTEL", "Telefoon", "Telefoon"},         {"BEDRFAX", "Fax", "Fax"},
    {"BEDRKVK", "KvK", "KvK"},               {"BEDRBTW", "BTW nr", "BTW nr"},             {"BEDRBANKREK", "Bankrekening", "Bankrekening"},
    {"BEDREMAIL", "E-mail", "E-mail"},       {"BEDRWWW", "Website", "Website"},           {"BEDREAN", "GLN", "GLN"},
    {"BEDRGGN", "GGN", "GGN"},               {"LOGO", "Logo", "Logo"},
};

// The own-company rows with the main company (number 0) in bold.
class MainCompanyBoldModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the font role is changed; every other role, and every row that is not the main company,
    // passes through unchanged. The column is looked up on each call, so a reset that reorders the
    // fields does not break the check.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::FontRole) {
            auto* model = qobject_cast<kv::db::DatasetModel*>(sourceModel());
            if (model) {
                const int nrColumn = model->columnOfField(QStringLiteral("AANVOERDERNR"));
                // toInt() of an empty value is also 0, so the empty-text test keeps a new row with
                // no number yet from showing in bold. For example, a number of "0" is bold, while
                // "" and "12" are not.
                if (nrColumn >= 0 && index.sibling(index.row(), nrColumn).data().toInt() == 0
                    && !index.sibling(index.row(), nrColumn).data().toString().isEmpty()) {
                    QFont f;
                    f.setBold(true);
                    return f;
                }
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

// A SettingControl whose members are filled in by a constructor, so that a binding can be pushed
// in one expression.
struct TAflOptForm::Binding : kv::toolkit::SettingControl
{
    // index picks one item of a list widget, as with the repeat list; values maps combo or radio
    // positions to stored numbers.
    Binding(QWidget* w, const QString& k, Kind kd, int i = 0, QList<int> v = {})
    {
        widget = w;
        key = k;
        kind = kd;
        index = i;
        values = std::move(v);
        none = 212; // a radio group left without a choice
    }
};

// State shared by the page builders, the load and save paths and the event handlers.
struct TAflOptForm::Private
{
    // Moved in by the constructor. connection, delivery, settings and dialogs are dereferenced
    // without checks throughout, so they must be set. printer, aflev, countries and the callbacks
    // are checked before use.
    AflOptEnvironment env;
    // One entry per bound control, in build order, and walked in that order by showSettings,
    // readControls and saveSettings. The repeat list occurs once per item, all with the same
    // widget and a different index.
    std::vector<Binding> bindings;
    std::unique_ptr<kv::toolkit::PpdFilePrintSystem> noPrinters;
    // cups is declared before ownPrinter, so it is destroyed after it; the printer object never
    // outlives the print system it was built on.
    std::unique_ptr<kv::toolkit::CupsPrintSystem> cups;
    // Created on first use by printer(), and only when the environment supplies no printer.
    std::unique_ptr<kv::toolkit::PrinterObject> ownPrinter;
    // Created on the first FillPaperSources call for the printer that printer() returns, then
    // reinitialised on each later call.
    std::unique_ptr<kv::toolkit::TPrintSet> printSet;
    // The supplier numbers are written in a transaction of their own: a note being edited meanwhile (the window
    // opened from it) is neither stored with them nor undoes them.
    std::unique_ptr<kv::db::Transaction> ownWrites;
    // Supplier numbers of the auction that is current in tbVeilingnrs, through a master link.
    std::unique_ptr<kv::db::Dataset> tbAanvoerdernrs;
    // Read-only list of the auctions other than number 0.
    std::unique_ptr<kv::db::Dataset> tbVeilingnrs;
    // The own companies, which are the AANVOERDERNRS rows of auction number 0.
    std::unique_ptr<kv::db::Dataset> tbDirLevAanvoerdernrs;
    // Every AANVOERDERNRS row. It is only refreshed here, after own-company changes, when it is
    // open.
    std::unique_ptr<kv::db::Dataset> tbAllAanvoerdernrs;
    QListWidget* hhList = nullptr;
    QLabel* logoHint = nullptr;
    QLabel* logoImage = nullptr;
    QTableView* ownView = nullptr;
    QWidget* ownNavigator = nullptr;
    QGroupBox* supplierGroup = nullptr;
    QList<QComboBox*> fustLookups;
    QList<QComboBox*> skLookups;
    QHash<QString, QWidget*> rowEdits; // SETTINGS column -> its control
    // Set once showSettingsRow has limited each row edit to its column length, so the lengths are
    // read from the database only once.
    bool rowLengthsApplied = false;
    // Set after the first show has sized the window.
    bool sized = false;

    // The environment's printer wins. Otherwise one PrinterObject is built on first call and
    // reused by later calls.
    kv::toolkit::PrinterObject& printer()
    {
        if (env.printer)
            return *env.printer;
        if (!ownPrinter) {
            cups = std::make_unique<kv::toolkit::CupsPrintSystem>();
            ownPrinter = std::make_unique<kv::toolkit::PrinterObject>(*cups);
        }
        return *ownPrinter;
    }
};

// The datasets are set up before buildPages, because the pages create grid models over them and
// capture their pointers.
TAflOptForm::TAflOptForm(AflOptEnvironment environment, QWidget* parent)
    : QDialog(parent)
    , d(std::make_unique<Private>())
{
    d->env = std::move(environment);
    setObjectName(QStringLiteral("AflOptForm"));
    setWindowTitle(QStringLiteral("Aflevering instellingen"));
    // The scheduler is a child of the dialog and lives as long as it does; ArmSendReceiveTimer
    // later arms it from the schedule controls.
    m_scheduler = new SendReceiveScheduler(this);
    if (d->env.scheduledRun)
        m_scheduler->setRun(d->env.scheduledRun);
    setUpDatasets();
    buildPages();
}

// The focusChanged connection captures this, so it is cut first; otherwise a focus change during
// teardown could call updateLogoHint on a half-destroyed dialog.
TAflOptForm::~TAflOptForm()
{
    if (qApp)
        disconnect(qApp, nullptr, this, nullptr);
    // The views go before the datasets they show.
    delete m_pages;
    m_pages = nullptr;
    // With ownView null, updateLogoHint returns at once if it is still called during teardown.
    d->ownView = nullptr;
}

// The four accessors dereference datasets that the constructor always creates, so they are valid
// for the dialog's whole life.
kv::db::Dataset& TAflOptForm::tbAanvoerdernrs() const { return *d->tbAanvoerdernrs; }
kv::db::Dataset& TAflOptForm::tbVeilingnrs() const { return *d->tbVeilingnrs; }
kv::db::Dataset& TAflOptForm::tbDirLevAanvoerdernrs() const { return *d->tbDirLevAanvoerdernrs; }
kv::db::Dataset& TAflOptForm::tbAllAanvoerdernrs() const { return *d->tbAllAanvoerdernrs; }

// Creates the four datasets over the same connection, wires their master link, labels and
// visibility, and installs the checks that run before rows are posted or deleted.
void TAflOptForm::setUpDatasets()
{
    kv::db::Connection& c = *d->env.connection;
    // Every dataset is parented to the dialog; an empty filter means no server filter.
    auto table = [&c, this](const QString& name, const QString& filter) {
        auto ds = std::make_unique<kv::db::Dataset>(c, this);
        ds->setTableName(name);
        if (!filter.isEmpty())
            ds->setServerFilter(filter);
        return ds;
    };
    // Number 0 is left out here; rows of number 0 are the own companies, shown by
    // tbDirLevAanvoerdernrs.
    d->tbVeilingnrs = table(QStringLiteral("VEILINGNRS"), QStringLiteral("JQVEILINGNR <> 0"));
    d->tbVeilingnrs->setReadOnly(true);
    d->tbVeilingnrs->setOrderBy(QStringLiteral("JQVEILINGNR"));
    d->tbAanvoerdernrs = table(QStringLiteral("AANVOERDERNRS"), QStringLiteral("JQVEILINGNR <> 0"));
    d->tbAanvoerdernrs->setOrderBy(QStringLiteral("AANVOERDERNR"));
    // Master-detail link: as the current auction row moves, tbAanvoerdernrs shows only rows with
    // the same JQVEILINGNR.
    d->tbAanvoerdernrs->setMasterSource(d->tbVeilingnrs.get(), {{QStringLiteral("JQVEILINGNR"), QStringLiteral("JQVEILINGNR")}});
    d->tbDirLevAanvoerdernrs = table(QStringLiteral("AANVOERDERNRS"), QStringLiteral("JQVEILINGNR = 0"));
    d->tbDirLevAanvoerdernrs->setOrderBy(QStringLiteral("AANVOERDERNR"));
    d->tbAllAanvoerdernrs = table(QStringLiteral("AANVOERDERNRS"), {});
    d->ownWrites = c.newTransaction();
    // Only the two editable datasets write, each through the shared ownWrites transaction.
    for (auto* ds : {d->tbAanvoerdernrs.get(), d->tbDirLevAanvoerdernrs.get()}) {
        ds->setAutoCommit(true);
        ds->setWriteTransaction(d->ownWrites.get());
        const bool own = ds == d->tbDirLevAanvoerdernrs.get();
        for (const SupplierField& f : kSupplierFields)
            ds->setDisplayLabel(L(f.field), L(own ? f.ownLabel : f.label));
        ds->setFieldVisible(QStringLiteral("JQVEILINGNR"), false);
        // LOGO stays visible only in the own-company dataset; per-auction rows do not show it.
        if (!own)
            ds->setFieldVisible(QStringLiteral("LOGO"), false);
    }
    d->tbVeilingnrs->setDisplayLabel(QStringLiteral("VEILINGNAME"), QStringLiteral("Veiling"));
    for (const char* hidden : {"JQVEILINGNR", "VEILINGNR", "SHORTNAME", "EAN"})
        d->tbVeilingnrs->setFieldVisible(L(hidden), false);

    // A company's address is the sender of its mail: one plain address, refused when stored.
    const auto refuseMailAddress = [this](kv::db::Dataset& ds) {
        const QString name = ds.value(QStringLiteral("BEDRNAAM")).toString().trimmed();
        // The company is named in the message as "bedrijf <naam>", or as "dit bedrijf" when the
        // name is empty or only spaces.
        const QString refused = kv::mail::addressRefusal(
            name.isEmpty() ? QStringLiteral("dit bedrijf") : QStringLiteral("bedrijf ") + name,
            ds.value(QStringLiteral("BEDREMAIL")).toString(), true);
        if (refused.isEmpty())
            return;
        d->env.dialogs->error(refused + QStringLiteral("\r\nDe bedrijfsgegevens zijn niet opgeslagen."));
        throw kv::db::AbortError();
    };
    // A new supplier number of an auction must be new for that auction.
    d->tbAanvoerdernrs->events().beforePost = [this, refuseMailAddress](kv::db::Dataset& ds) {
        refuseMailAddress(ds);
        if (ds.state() != kv::db::DatasetState::Insert)
            return;
        if (companyrows::SupplierNumberExists(*d->env.connection, ds.value(QStringLiteral("JQVEILINGNR")).toInt(),
                                              ds.value(QStringLiteral("AANVOERDERNR")).toInt())) {
            d->env.dialogs->error(companyrows::kDuplicateNumber);
            throw kv::db::AbortError();
        }
    };
    // The own-company dataset reads the same table, so it is refreshed to show the change, but
    // only when it is open.
    d->tbAanvoerdernrs->events().afterPost = [this](kv::db::Dataset&) {
        if (d->tbDirLevAanvoerdernrs->isActive())
            d->tbDirLevAanvoerdernrs->refresh();
    };
    // A delete has the same effect on the other view as a post, so the same handler is reused.
    d->tbAanvoerdernrs->events().afterDelete = d->tbAanvoerdernrs->events().afterPost;

    d->tbDirLevAanvoerdernrs->events().onNewRecord = [this](kv::db::Dataset& ds) {
        companyrows::InitNewOwnCompany(ds, *d->env.connection);
    };
    // CheckOwnCompanyDelete refuses by throwing CompanyRowError. The message is shown, and the
    // refusal becomes an AbortError so that the dataset cancels the delete.
    d->tbDirLevAanvoerdernrs->events().beforeDelete = [this](kv::db::Dataset& ds) {
        try {
            companyrows::CheckOwnCompanyDelete(*d->env.connection, ds.value(QStringLiteral("AANVOERDERNR")).toInt());
        } catch (const CompanyRowError& e) {
            d->env.dialogs->error(e.message());
            throw kv::db::AbortError();
        }
    };
    // Own companies get the address check only; their numbers are not checked for duplicates here.
    d->tbDirLevAanvoerdernrs->events().beforePost = refuseMailAddress;
    // Both other views of AANVOERDERNRS are refreshed when open, so an edited own company shows
    // everywhere at once.
    d->tbDirLevAanvoerdernrs->events().afterPost = [this](kv::db::Dataset&) {
        if (d->tbAanvoerdernrs->isActive())
            d->tbAanvoerdernrs->refresh();
        if (d->tbAllAanvoerdernrs->isActive())
            d->tbAllAanvoerdernrs->refresh();
    };
    // Deletes refresh the same views as posts.
    d->tbDirLevAanvoerdernrs->events().afterDelete = d->tbDirLevAanvoerdernrs->events().afterPost;
}

// --- Building -----------------------------------------------------------------------------------------

namespace {

// Sets the object name and returns the same pointer, so that a widget can be created, named and
// used in one expression. Most later lookups find widgets by these names through findChild.
template <class W>
W* named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

} // namespace

// Builds the tab pages, the logo hint and the button row, and wires OK, Cancel, the page changes
// and focus tracking.
void TAflOptForm::buildPages()
{
    auto* layout = new QVBoxLayout(this);
    m_pages = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    layout->addWidget(m_pages);

    // Every page scrolls where the screen is smaller than it; the scroller takes the page's name.
    auto scrolled = [](QWidget* page) {
        const QString name = page->objectName();
        page->setObjectName(name + QStringLiteral("Contents"));
        QWidget* area = kv::ui::scrollingPage(page);
        area->setObjectName(name);
        return area;
    };
    m_pages->addTab(scrolled(buildGeneralPage()), QStringLiteral("Algemeen"));
    // Tabs 1 to 3 are the auction pages, in kAuctionPages order.
    for (int n = 0; n < 3; ++n)
        m_pages->addTab(scrolled(buildAuctionPage(n)), L(kAuctionPages[n].caption));
    m_pages->addTab(scrolled(buildDirectPage()), QStringLiteral("Directe levering"));
    m_pages->addTab(scrolled(buildCompanyPage()), QStringLiteral("Bedrijfsgeg."));
    m_pages->addTab(scrolled(buildLogoPage()), QStringLiteral("Bedrijfslogo"));
    m_pages->addTab(scrolled(buildInternetPage()), QStringLiteral("Internet"));

    // Created hidden; only updateLogoHint shows it.
    d->logoHint = named(new QLabel(kLogoHint, this), QStringLiteral("LogoHintLabel"));
    d->logoHint->setWordWrap(true);
    d->logoHint->setVisible(false);
    layout->addWidget(d->logoHint);

    auto* buttons = new QHBoxLayout;
    auto* reset = named(new QPushButton(QStringLiteral("Standaard"), this), QStringLiteral("StdSettingsBitBtn"));
    reset->setToolTip(QStringLiteral("Zet alle aflevering instellingen terug naar \r\nstandaard bij installatie van de software."));
    connect(reset, &QPushButton::clicked, this, &TAflOptForm::StdSettingsBitBtnClick);
    buttons->addWidget(reset);
    buttons->addStretch();
    auto* ok = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("OKBtn"));
    ok->setDefault(true);
    auto* cancel = named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("CancelBtn"));
    auto* help = named(new QPushButton(QStringLiteral("&Help"), this), QStringLiteral("HelpBtn"));
    // saveSettings throws to keep the window open, so accept() is only reached when everything was
    // stored.
    connect(ok, &QPushButton::clicked, this, [this] {
        try {
            saveSettings();
            accept();
        } catch (const kv::db::AbortError&) {
            // Told already by the check that stopped it.
        } catch (const kv::db::DbError& e) {
            d->env.dialogs->error(kv::db::userMessage(e));
        } catch (const std::exception& e) {
            d->env.dialogs->error(kv::ui::exceptionMessage(e));
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs on Cancel and also on Escape or closing the window. It drops unposted company edits,
    // reloads the stored settings into both the controls and the delivery object, and closes the
    // datasets.
    connect(this, &QDialog::rejected, this, [this] {
        for (auto* ds : {d->tbAanvoerdernrs.get(), d->tbDirLevAanvoerdernrs.get()}) {
            if (ds->isEditing())
                ds->cancel();
        }
        LoadSettings(false, false);
        closeDatasets();
    });
    // The program has no help file on this platform.
    help->setVisible(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);

    // The tray list of an auction page is filled the first time that page is shown, from the
    // stored tray index; after that it is only refilled when the user picks another printer.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        updateLogoHint();
        const QString page = m_pages->widget(index) ? m_pages->widget(index)->objectName() : QString();
        for (const AuctionPage& a : kAuctionPages) {
            if (page != L(a.page))
                continue;
            auto* tray = findChild<QComboBox*>(L(a.control) + QStringLiteral("PaperSourcecombobox"));
            auto* printerBox = findChild<QComboBox*>(L(a.control) + QStringLiteral("printerComboBox"));
            // count() == 0 marks a list that has not been filled yet, so switching back to the tab
            // does not query the printer again.
            if (tray && printerBox && tray->count() == 0)
                FillPaperSources(printerBox, tray, d->env.delivery->value(keys::auctionKeys(a.veilingnr)->bin));
        }
    });
    QApplication* app = qApp;
    if (app)
        connect(app, &QApplication::focusChanged, this, [this] { updateLogoHint(); });
}

namespace {

// Builds the controls of one page and records their bindings.
class PageBuilder
{
public:
    using Kind = kv::toolkit::SettingControl::Kind;
    using Binding = std::function<void(QWidget*, const QString&, Kind, int, QList<int>)>;

    // bind is usually KV_BINDER, which appends to d->bindings.
    PageBuilder(QWidget* page, Binding bind)
        : m_page(page)
        , m_bind(std::move(bind))
    {
    }

    // The box goes into the given layout but is parented to m_page, so a builder made for a group
    // box makes the group the direct parent.
    QCheckBox* check(QLayout* into, const QString& name, const QString& caption, const QString& key = {})
    {
        auto* box = named(new QCheckBox(caption, m_page), name);
        into->addWidget(box);
        if (!key.isEmpty())
            m_bind(box, key, kv::toolkit::SettingControl::Check, 0, {});
        return box;
    }

    // The field sits in a holder row with a left margin of the caption's text width plus 10 pixels
    // and a right margin of 60. For example, a caption 80 pixels wide gives a left margin of 90;
    // with no caption the margin is 0.
    TNumFld* num(QLayout* into, const QString& name, const QString& key, const TNumFldPreset& preset)
    {
        auto* holder = new QWidget(m_page);
        auto* row = new QHBoxLayout(holder);
        auto* field = named(new TNumFld(holder), name);
        kv::toolkit::applyPreset(*field, preset);
        const int captionWidth = preset.caption ? QFontMetrics(holder->font()).horizontalAdvance(*preset.caption) + 10 : 0;
        row->setContentsMargins(captionWidth, 0, 60, 0);
        field->setMinimumWidth(90);
        row->addWidget(field);
        row->addStretch();
        into->addWidget(holder);
        if (!key.isEmpty()) {
            // A setting kept whole takes whole numbers only.
            if (const auto* def = DeliverySettings::definition(key); def && def->kind == DeliverySettings::Kind::Integer)
                field->setWholeNumber(true);
            m_bind(field, key, kv::toolkit::SettingControl::Num, 0, {});
        }
        return field;
    }

    // The label is named "<name>Label" and set as buddy. UpdateEDIControls and applyMailEnabling
    // rely on that name to show, hide or disable the label together with its edit.
    QLineEdit* edit(QGridLayout* into, int r, const QString& name, const QString& caption, const QString& key,
                    bool password = false)
    {
        auto* e = named(new QLineEdit(m_page), name);
        if (password)
            e->setEchoMode(QLineEdit::Password);
        auto* label = named(new QLabel(caption, m_page), name + QStringLiteral("Label"));
        label->setBuddy(e);
        into->addWidget(label, r, 0);
        into->addWidget(e, r, 1);
        if (!key.isEmpty())
            m_bind(e, key, kv::toolkit::SettingControl::Text, 0, {});
        return e;
    }

    // When values are given, item i stores values[i] as its data; values.value(i) gives 0 for a
    // list shorter than the items. The label is named "<name>Label", which lets buildInternetPage
    // find and hide the EDIictype label.
    QComboBox* combo(QGridLayout* into, int r, const QString& name, const QString& caption, const QString& key,
                     const QStringList& items, Kind kind, bool editable = false, const QList<int>& values = {})
    {
        auto* box = named(new kv::ui::DropDown(m_page), name);
        box->setEditable(editable);
        for (int i = 0; i < items.size(); ++i)
            box->addItem(items[i], values.isEmpty() ? QVariant() : QVariant(values.value(i)));
        into->addWidget(named(new QLabel(caption, m_page), name + QStringLiteral("Label")), r, 0);
        into->addWidget(box, r, 1);
        if (!key.isEmpty())
            m_bind(box, key, kind, 0, values);
        return box;
    }

    // Always binds; the rows of the list are filled later by initialize from the delivery module.
    kv::ui::LookupCombo* lookup(QGridLayout* into, int r, const QString& name, const QString& caption,
                                const QString& key, const QStringList& columns)
    {
        auto* box = named(new kv::ui::LookupCombo(columns, 0, m_page), name);
        box->setEditable(true);
        into->addWidget(named(new QLabel(caption, m_page), name + QStringLiteral("Label")), r, 0);
        into->addWidget(box, r, 1);
        m_bind(box, key, kv::toolkit::SettingControl::Lookup, 0, {});
        return box;
    }

    // values maps the radio positions to stored numbers, in the same way as the combo values.
    kv::toolkit::TRadioGrpFld* radio(QLayout* into, const QString& name, const QString& title, const QString& key,
                                     const QStringList& items, const QList<int>& values)
    {
        auto* g = named(new kv::toolkit::TRadioGrpFld(m_page), name);
        g->setTitle(title);
        g->setItems(items);
        into->addWidget(g);
        m_bind(g, key, kv::toolkit::SettingControl::Radio, 0, values);
        return g;
    }

private:
    QWidget* m_page;
    Binding m_bind;
};

// A count with the given maximum and starting value that may be left empty.
TNumFldPreset countPreset(const QString& caption, long double max, long double value)
{
    TNumFldPreset p;
    p.alignment = Qt::AlignRight;
    p.digits = 12;
    p.numericType = kv::toolkit::TNumericType::ntParType;
    p.parType = kv::toolkit::TParType::ptCount;
    p.min = 0;
    p.max = max;
    p.value = value;
    p.caption = caption;
    p.customUnitStr = QString();
    p.allowEmpty = true;
    return p;
}

// A length from -1000 to 1000 with a starting value of 0; the unit text defaults to "[mm]".
TNumFldPreset offsetPreset(const QString& caption, const QString& unit = QStringLiteral("[mm]"))
{
    TNumFldPreset p;
    p.alignment = Qt::AlignRight;
    p.digits = 12;
    p.numericType = kv::toolkit::TNumericType::ntParType;
    p.parType = kv::toolkit::TParType::ptLength;
    p.min = -1000;
    p.max = 1000;
    p.value = 0;
    p.caption = caption;
    p.customUnitStr = unit;
    return p;
}

// A whole number from 0 to max with no unit shown.
TNumFldPreset integerPreset(const QString& caption, long double max, long double value)
{
    TNumFldPreset p;
    p.alignment = Qt::AlignRight;
    p.dataType = kv::toolkit::TDataType::dtInteger;
    p.numericType = kv::toolkit::TNumericType::ntGeneral;
    p.decimals = 0;
    p.digits = 12;
    p.min = 0;
    p.max = max;
    p.value = value;
    p.caption = caption;
    p.unitVisible = false;
    return p;
}

} // namespace

// A lambda that appends a Binding to d->bindings. It captures this, so it is only usable inside
// member functions; it is undefined again after the page builders.
#define KV_BINDER                                                                                                  \
    [this](QWidget* w, const QString& key, Binding::Kind kind, int index, QList<int> values) {                     \
        d->bindings.push_back(Binding{w, key, kind, index, std::move(values)});                                     \
    }

// Builds the general page: the start-up auction choice, the repeat list, default counts and a set
// of bound checks.
QWidget* TAflOptForm::buildGeneralPage()
{
    auto* page = named(new QWidget, QStringLiteral("TabSheet5"));
    PageBuilder b(page, KV_BINDER);
    auto* v = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    v->addLayout(grid);
    // Item positions store 0, 1, 3, 4 and 5 as data. showSettings and readControls convert between
    // these and the stored setting through stdVeilingToFilter and stdVeilingFromFilter.
    auto* stdVeiling = b.combo(grid, 0, QStringLiteral("StdVeilingcxImageComboBox"), QStringLiteral("Standaard Veiling/Aflev. bij opstarten"),
            keys::StdVeiling.name(),
            {QStringLiteral("Alle aanvoerbrieven"), QStringLiteral("FH Aalsmeer"), QStringLiteral("FloraHolland"),
             QStringLiteral("Plantion"), QStringLiteral("Directe levering")},
            Binding::ComboData, false, {0, 1, 3, 4, 5});
    // Only a change made while the window is shown and not being loaded counts; showHandler clears
    // the flag at each show.
    connect(stdVeiling, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible() && !m_loading)
            m_stdVeilingChanged = true;
    });
    b.check(v, QStringLiteral("StdABfullwidth"),
            QStringLiteral("Gebruik Standaard Maximale Schermbreedte voor Aanvoerbrief bij opstarten"),
            keys::StdABfullwidth.name());

    auto* hhGroup = named(new QGroupBox(QStringLiteral("Herhaal van vorige aanvoerbrief"), page), QStringLiteral("HHGroupBox"));
    auto* hhLayout = new QVBoxLayout(hhGroup);
    d->hhList = named(new QListWidget(hhGroup), QStringLiteral("HHoptionsCheckListBox"));
    d->hhList->setFlow(QListView::TopToBottom);
    d->hhList->setWrapping(true);
    d->hhList->setResizeMode(QListView::Adjust);
    d->hhList->setMinimumHeight(180);
    for (int i = 0; i < kRepeatOptions.size(); ++i) {
        auto* item = new QListWidgetItem(kRepeatOptions[i], d->hhList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // All repeat items share the one list widget; the index picks the item whose check state
        // is the value.
        d->bindings.push_back(Binding{d->hhList, keys::HH[i].name(), Binding::ListItem, i, {}});
    }
    // Changing a check here can force position 0, so the rule runs after each user change. It is
    // skipped during loading, and showSettings applies it once afterwards.
    connect(d->hhList, &QListWidget::itemChanged, this, [this] {
        if (!m_loading)
            applyRepeatOptionRule();
    });
    hhLayout->addWidget(d->hhList);
    v->addWidget(hhGroup);

    b.num(v, QStringLiteral("Stdperfust"), keys::Stdperfust.name(), countPreset(QStringLiteral("Aantal per fust"), 32767000, 200));
    b.num(v, QStringLiteral("StdFustenperkar"), keys::StdFustenperkar.name(),
          countPreset(QStringLiteral("GP fusten per kar"), 32767, 36));
    b.num(v, QStringLiteral("StdFustenperKP"), keys::StdFustenperKP.name(), countPreset(QStringLiteral("Fusten per KP"), 32767, 0));
    b.check(v, QStringLiteral("CopySKandKKABpartij"),
            QStringLiteral("Automatisch gelijke sorteer- en keurcodes en keurmerken bij 2e en volgende partijen"),
            keys::CopySKandKKABpartij.name());
    b.check(v, QStringLiteral("RememberAVBtabsheetCheckBox"), QStringLiteral("Onthoudt aanvoerbriefwindow tabblad"),
            keys::RememberAVBtabsheet.name());
    b.check(v, QStringLiteral("LockUsedBriefNrsCheckBox"), QStringLiteral("Briefnummers, partijen en karren vastzetten na OK"),
            keys::LockUsedBriefNrs.name());
    // A user toggle updates the EDI controls at once, and the restart notice is only shown when
    // the window is visible and active, so loading never shows it.
    auto* edi = b.check(v, QStringLiteral("EnableEDI"), QStringLiteral("Gebruik EAB en FloraMondo functies"), keys::EnableEDI.name());
    connect(edi, &QCheckBox::toggled, this, [this] {
        if (m_loading)
            return;
        UpdateEDIControls();
        if (isVisible() && isActiveWindow())
            d->env.dialogs->information(
                QStringLiteral("Sluit en start %s opnieuw op om deze wijziging te effectief te maken.")
                    .replace(QStringLiteral("%s"), d->env.applicationName));
    });
    b.check(v, QStringLiteral("AutoEABcbox"), QStringLiteral("Automatisch naar EAB postbus"), keys::AutoEAB.name());
    b.check(v, QStringLiteral("WarnChangeAfterEABcbox"), QStringLiteral("Waarschuwen bij wijzigingen verzonden EAB's"),
            keys::WarnChangeAfterEAB.name());
    b.check(v, QStringLiteral("ConfimPrintVolgwgnsCBox"), QStringLiteral("Bevestigen printen volgbrieven"),
            keys::ConfimPrintVolgwgns.name());
    b.check(v, QStringLiteral("ShowBackGroundBitmapCheckBox"), QStringLiteral("Veiling logo achtergrond"),
            keys::ShowBackGroundBitmap.name());
    v->addStretch();
    return page;
}

// Builds one auction page from kAuctionPages[n]. The flags vba, fh and von pick the layout
// differences for auctions 1, 3 and 4.
QWidget* TAflOptForm::buildAuctionPage(int n)
{
    const AuctionPage& a = kAuctionPages[n];
    const QString c = L(a.control);
    const QString k = L(a.key);
    const bool vba = a.veilingnr == 1;
    const bool fh = a.veilingnr == 3;
    const bool von = a.veilingnr == 4;
    // Dereferenced without a check; auctionKeys is relied on to know auctions 1, 3 and 4.
    const keys::AuctionKeys& ak = *keys::auctionKeys(a.veilingnr);
    auto* page = named(new QWidget, L(a.page));
    PageBuilder b(page, KV_BINDER);
    auto* top = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);

    // Notes
    auto* notes = named(new QGroupBox(QStringLiteral("Aanvoerbrieven"), page), c + QStringLiteral("NotesGroupBox"));
    auto* ng = new QGridLayout(notes);
    int r = 0;
    auto* fust = b.lookup(ng, r++, c + QStringLiteral("stdfustcxLookupComboBox"), QStringLiteral("Std.Fustcode"),
                          ak.stdFustcode.name(), {QStringLiteral("Code"), QStringLiteral("Naam")});
    // Kept so that initialize can fill every container lookup from the delivery module.
    d->fustLookups << fust;
    // Editable, so any text can be typed; saveSettings checks that this text can be stored.
    b.combo(ng, r++, k + QStringLiteral("stdQcode"), QStringLiteral("Std.Kwal.groep"), ak.stdQcode.name(),
            {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")}, Binding::ComboText, true);
    b.combo(ng, r++, k + QStringLiteral("stdprod"), QStringLiteral("Std.Prod.type"), ak.stdprod.name(),
            {QStringLiteral("Geen"), QStringLiteral("Tulpen"), QStringLiteral("Irissen"), QStringLiteral("Planten"),
             QStringLiteral("Rozen"), QStringLiteral("Lelies")},
            Binding::ComboKept);
    auto* checks = new QVBoxLayout;
    ng->addLayout(checks, r++, 0, 1, 2);
    b.check(checks, k + QStringLiteral("autoinvul"), QStringLiteral("Auto-invul"), ak.autoinvul.name());
    auto* invul = b.check(checks, k + QStringLiteral("invulcheck"), QStringLiteral("Invul controle"), ak.invulcheck.name());
    // The car-number check exists only on pages 3 and 4 and follows the "Invul controle" check. A
    // toggle only fires on a change, so showSettings also sets the initial enabled state.
    if (!vba) {
        auto* kar = b.check(checks, k + QStringLiteral("karnrscontrole"),
                            fh ? QStringLiteral("Karnrs cntrl") : QStringLiteral("Karnummers controle"),
                            (fh ? keys::BVFkarnrscontrole : keys::VONkarnrscontrole).name());
        connect(invul, &QCheckBox::toggled, kar, &QWidget::setEnabled);
    }
    const QString beeld = ak.beeldCheck.name();
    b.check(checks, beeld + QStringLiteral("CheckBox"), QStringLiteral("Beeld verplicht"), beeld);
    b.check(checks, c + QStringLiteral("FilterProductTypeCheckBox"), QStringLiteral("Filter Veilgroep op ProductType"),
            ak.filterProductType.name());
    b.check(checks, c + QStringLiteral("selectAVdernrCheckBox"), QStringLiteral("Kies aanv.nr"), ak.avnrselect.name());
    auto* lastRow = new QHBoxLayout;
    checks->addLayout(lastRow);
    const QString lastKey = ak.globalLastAVB.name();
    // The check is named after its key. applyLastNumberEnabling finds it as
    // "GlobalLastAVB_<control>" and finds the edit and label by the same name plus "Edit" and
    // "Label", so the key name must have that form.
    auto* last = b.check(lastRow, lastKey, QStringLiteral("Volg briefnummer laatst gebruikt"), lastKey);
    // Each auction has its own SETTINGS column. The edit goes into rowEdits, so it is shown and
    // stored with the SETTINGS row, not with the bindings.
    const QString column = vba ? QStringLiteral("LASTGLOBALAVBNRFHA") : fh ? QStringLiteral("LASTGLOBALAVBNRFH")
                                                                           : QStringLiteral("LASTGLOBALAVBNRPLANTION");
    auto* lastLabel = named(new QLabel(QStringLiteral("Laatste nr."), page), lastKey + QStringLiteral("Label"));
    auto* lastEdit = named(new QLineEdit(page), lastKey + QStringLiteral("Edit"));
    lastRow->addWidget(lastLabel);
    lastRow->addWidget(lastEdit);
    d->rowEdits.insert(column, lastEdit);
    // The notice is only shown when the user turns the check on while it has focus; a change made
    // by code only updates the enabling.
    connect(last, &QCheckBox::toggled, this, [this, last](bool on) {
        if (!isVisible() || m_loading)
            return;
        if (on && last->hasFocus())
            d->env.dialogs->information(kLastNumberMessage);
        applyLastNumberEnabling();
    });
    const QString flowav = vba ? QStringLiteral("FHA") : fh ? QStringLiteral("FH") : QStringLiteral("Plantion");
    // Positions map to 27, 28 and 212. The value 212 is also the Binding's "none" value.
    b.radio(checks, QStringLiteral("FLOWAV") + flowav + QStringLiteral("cxRadioGroup"), QStringLiteral("FLOWAV"),
            ak.flowavVersion.name(), {QStringLiteral("2.7"), QStringLiteral("2.8"), QStringLiteral("2.12")},
            {27, 28, 212});
    auto* ediGrid = new QGridLayout;
    ng->addLayout(ediGrid, r++, 0, 1, 2);
    // Page 3 has four mailbox edits and the others have one. The single edits are named
    // "EDIaddress<key>", so the three names UpdateEDIControls hides are EDIaddressVBA,
    // EDIaddressBVF and EDIaddressVON.
    if (fh) {
        b.edit(ediGrid, 0, QStringLiteral("EDIaddressBVF"), QStringLiteral("RBG"), keys::EDIadresBVF.name());
        b.edit(ediGrid, 1, QStringLiteral("EDIaddressBVF_ELD"), QStringLiteral("ELD"), keys::EDIadresBVF_ELD.name());
        b.edit(ediGrid, 2, QStringLiteral("EDIaddressFH_BB"), QStringLiteral("Connect/NLD"), keys::EDIadresFH_BB.name());
        b.edit(ediGrid, 3, QStringLiteral("EDIaddressFH_VRM"), QStringLiteral("Rhein-Maas"), keys::EDIadresFH_VRM.name());
    } else {
        b.edit(ediGrid, 0, QStringLiteral("EDIaddress") + k, QStringLiteral("EAB postbus"),
               (vba ? keys::EDIadresVBA : keys::EDIadresVON).name());
    }
    left->addWidget(notes);

    // Columns of the note window
    auto* cols = named(new QGroupBox(QStringLiteral("Extra kolommen aanvoerbriefwindow"), page), c + QStringLiteral("ColumnsGroupBox"));
    auto* cl = new QGridLayout(cols);
    const QString cx = vba ? QStringLiteral("VBA") : fh ? QStringLiteral("FH") : QStringLiteral("VON");
    // One optional note-window column: its bool key, control-name prefix, caption, and whether it
    // is shown.
    struct Col
    {
        const keys::BoolKey& key;
        const char* control;
        const char* caption;
        bool visible;
    };
    const Col columns[] = {
        {ak.colSvrcode, von ? "Colsrvcode" : "ColSrvcode", "Srv.code", true},
        {ak.colPrice, von ? "Colprice" : "ColPrice", "Prijs", true},
        {ak.colOrdnrs, "ColOrdnrs", "Ord.nrs", true},
        {ak.colBeeld, von ? "Colbeeld" : "ColBeeld", "Beeld ID", true},
        {ak.colOpm, "ColOpm", "Opm", true},
        {ak.colProductID, "ColProductID", "Prod.ID, Land van Herk.", true},
        {ak.colTransp, "ColTransp", "Transport", false},
        {ak.colFustAanbr, "ColFustAanbr", "Fustavnr/Aanb.reg.ID", true},
        {ak.colLocaties, "ColLocaties", "Locaties", false},
    };
    int ci = 0;
    // Visible columns are laid out three per row: with ci counting only visible ones, the seventh
    // (ci 6) goes to row 2, column 0. Hidden columns keep their binding, so their stored value is
    // loaded and saved unchanged.
    for (const Col& col : columns) {
        auto* holder = new QVBoxLayout;
        auto* box = b.check(holder, L(col.control) + cx, L(col.caption), col.key.name());
        box->setVisible(col.visible);
        if (col.visible) {
            cl->addLayout(holder, ci / 3, ci % 3);
            ++ci;
        } else {
            // Deleting the layout leaves the check box alive; it is moved under the group and
            // hidden.
            delete holder;
            box->setParent(cols);
            box->hide();
        }
    }
    left->addWidget(cols);

    // Default sort characteristics
    auto* sk = named(new QGroupBox(QStringLiteral("Standaard Sorteerkenmerken"), page), c + QStringLiteral("SKGroupBox"));
    auto* sl = new QGridLayout(sk);
    sl->addWidget(new QLabel(QStringLiteral("Snijbloemen en overig"), sk), 0, 1);
    sl->addWidget(new QLabel(QStringLiteral("Planten"), sk), 0, 2);
    // Four rows of two lookups, named "SK<s><control><b|p>_cxLookupComboBox"; for example row 2 of
    // the plants column on the FH page is "SK2FHp_cxLookupComboBox". revertSortCodes finds them by
    // this same pattern.
    for (int s = 1; s <= 4; ++s) {
        sl->addWidget(new QLabel(QStringLiteral("SK%1").arg(s), sk), s, 0);
        for (int t = 0; t < 2; ++t) {
            const QString kind = t == 0 ? QStringLiteral("b") : QStringLiteral("p");
            auto* box = named(new kv::ui::LookupCombo({QStringLiteral("Code"), QStringLiteral("Omschrijving")}, 0, sk),
                              QStringLiteral("SK%1%2%3_cxLookupComboBox").arg(s).arg(c, kind));
            box->setEditable(true);
            sl->addWidget(box, s, t + 1);
            const keys::StringKey& key = t == 0 ? ak.skCut[s - 1] : ak.skPlants[s - 1];
            d->bindings.push_back(Binding{box, key.name(), Binding::Lookup, 0, {}});
            d->skLookups << box;
        }
    }
    auto* revert = named(new QPushButton(QStringLiteral("Standaard"), sk), c + QStringLiteral("SKDefautlRevertBitBtn"));
    revert->setToolTip(QStringLiteral("Zet standaard Sorteerkenmerken terug naar \r\nstandaard bij installatie van de software."));
    connect(revert, &QPushButton::clicked, this, [this, &ak, c] { revertSortCodes(ak, c); });
    sl->addWidget(revert, 5, 2);
    left->addWidget(sk);
    left->addStretch();

    // Printing
    auto* logo = named(new QLabel(page), L(a.logo));
    // The logo is drawn once, at 150 by 44 pixels.
    logo->setPixmap(QPixmap::fromImage(AuctionLogo(a.veilingnr, QSize(150, 44))));
    logo->setAlignment(Qt::AlignRight);
    right->addWidget(logo);
    auto* print = named(new QGroupBox(QStringLiteral("Printen"), page), c + QStringLiteral("PrintGroupBox"));
    auto* pl = new QVBoxLayout(print);
    // Page 3 uses "BVF" in these print check names; the A4 handler builds the same names to set
    // them.
    const QString pk = fh ? QStringLiteral("BVF") : k; // PrintBedrGegBVF ...
    b.check(pl, QStringLiteral("PrintBedrGeg") + pk, QStringLiteral("Bedrijfsgegevens"), ak.printBedrGeg.name());
    b.check(pl, QStringLiteral("PrintAanvnr") + pk, QStringLiteral("Aanvoerdernr."), ak.printAanvnr.name());
    b.check(pl, QStringLiteral("PrintOpm") + pk, QStringLiteral("Opmerkingen"), ak.printOpm.name());
    b.check(pl, QStringLiteral("Printprijs") + pk, von ? QStringLiteral("BB prijs") : QStringLiteral("Connect prijs"),
            ak.printprijs.name());
    if (!von)
        b.check(pl, QStringLiteral("AVBvolgwagens") + pk, vba ? QStringLiteral("GP volgwagens") : QStringLiteral("GP volgwgns"),
                (vba ? keys::AVBvolgwagensVBA : keys::AVBvolgwagensBVF).name());
    b.check(pl, QStringLiteral("DagAand") + c, QStringLiteral("Dagaanduiding"), ak.dagAand.name());
    auto* a4 = b.check(pl, QStringLiteral("PrintA4") + c + QStringLiteral("CBox"),
                       fh ? QStringLiteral("Print op blanco A4") : QStringLiteral("Print op A4"), ak.printA4.name());
    if (fh) {
        a4->setToolTip(QStringLiteral("Print op blanco papier (A4).\r\nLet op: dit kan alleen met\r\neen laserprinter en "
                                      "indien\r\nu aanvoerbriefnummers electronisch\r\nkunt ophalen van FloraHolland"));
        // Only the FH A4 check is filtered, so eventFilter can block it while a note window is
        // open.
        a4->installEventFilter(this);
    }
    if (vba)
        b.check(pl, QStringLiteral("PrintA4backgroundVBACBox"), QStringLiteral("Print achtergrond"),
                keys::PrintA4backgroundVBA.name());
    b.check(pl, QStringLiteral("PrintBBCopyCBox") + c,
            vba ? QStringLiteral("Kopie koper") : fh ? QStringLiteral("Kopie BB koper") : QStringLiteral("Print kopie koper/kar"),
            ak.printBBCopy.name());
    b.check(pl, QStringLiteral("PrintCopyCBox") + c, von ? QStringLiteral("Print eigen kopie") : QStringLiteral("Eigen kopie"),
            ak.printCopy.name());
    // Turning A4 on forces the supplier number and company data prints on. Turning it off clears
    // the own copy, and on pages 1 and 3 also the buyer copy. applyA4Rules then sets which print
    // controls are enabled.
    connect(a4, &QCheckBox::toggled, this, [this, c](bool on) {
        if (m_loading)
            return;
        const bool von = c == QLatin1String("VON");
        auto set = [this](const QString& name, bool value) {
            if (auto* box = findChild<QCheckBox*>(name))
                box->setChecked(value);
        };
        const QString pk = c == QLatin1String("FH") ? QStringLiteral("BVF") : c;
        if (on) {
            set(QStringLiteral("PrintAanvnr") + pk, true);
            set(QStringLiteral("PrintBedrGeg") + pk, true);
        } else {
            set(QStringLiteral("PrintCopyCBox") + c, false);
            if (!von)
                set(QStringLiteral("PrintBBCopyCBox") + c, false);
        }
        applyA4Rules(c);
    });
    if (fh) {
        b.check(pl, QStringLiteral("FHPrintKarVolgnr"), QStringLiteral("Karvolgnrs"), keys::FHPrintKarVolgnr.name());
        b.check(pl, QStringLiteral("ExtraCopyVRM"), QStringLiteral("Extra kopie voor Rhein-Maas"), keys::ExtraCopyVRM.name());
        auto* series = new QHBoxLayout;
        auto* manage = named(new QPushButton(QStringLiteral("Briefnrs."), print), QStringLiteral("FHnrsManageSpeedButton"));
        series->addWidget(manage);
        pl->addLayout(series);
        // Read-only and bound to no key: showFHStock fills it at each show and after the series
        // window closes.
        TNumFldPreset stock = integerPreset(QStringLiteral("Voorraad"), 100000, 0);
        stock.readOnly = true;
        auto* stockField = b.num(pl, QStringLiteral("FHnrsAvailableNumFld"), {}, stock);
        stockField->setFocusPolicy(Qt::NoFocus);
        stockField->setStyleSheet(QStringLiteral("color: blue"));
        // The count is read again after the series window, since the stock may have changed there.
        connect(manage, &QPushButton::clicked, this, [this, stockField] {
            if (!d->env.showFHBriefnummers)
                return;
            d->env.showFHBriefnummers();
            showFHStock(stockField, d->env);
        });
        // Where the series come from; an empty address fetches nothing.
        auto* service = new QGridLayout;
        pl->addLayout(service);
        auto* host = b.edit(service, 0, QStringLiteral("FHbriefnrsHostEdit"), QStringLiteral("Adres briefnummerservice"),
                            keys::FHbriefnrsHost.name());
        host->setPlaceholderText(QStringLiteral("https://..."));
        host->setToolTip(QStringLiteral("Internetadres van de FloraHolland aanvoerbriefnummer-service.\r\n"
                                        "Leeg: er worden geen aanvoerbriefnummers opgehaald."));
        auto* ca = b.edit(service, 1, QStringLiteral("FHbriefnrsCAfileEdit"), QStringLiteral("CA-certificaat"),
                          keys::FHbriefnrsCAfile.name());
        ca->setToolTip(QStringLiteral("Bestand met het CA-certificaat waarmee de service gecontroleerd wordt.\r\n"
                                      "Leeg: de certificaten van het systeem."));
    }
    auto* pg = new QGridLayout;
    pl->addLayout(pg);
    // The printer combo stores its text; the tray combo is filled lazily, either by the
    // page-change handler or when the user picks a printer.
    auto* printerBox = b.combo(pg, 0, c + QStringLiteral("printerComboBox"), QStringLiteral("Printer"), ak.printer.name(),
                               {}, Binding::ComboText);
    auto* tray = b.combo(pg, 1, c + QStringLiteral("PaperSourcecombobox"), QStringLiteral("Lade"), ak.bin.name(), {},
                         Binding::ComboKept);
    // activated fires only on a user choice. Index -1 tells FillPaperSources to select the bin
    // that the printer itself reports.
    connect(printerBox, &QComboBox::activated, this, [this, printerBox, tray] { FillPaperSources(printerBox, tray, -1); });
    b.check(pl, c + QStringLiteral("PrintDlgCheckBox"), QStringLiteral("Bevestig printerkeuze bij printen"), ak.printDlg.name());
    b.num(pl, k + QStringLiteral("xoff"), ak.xoff.name(), offsetPreset(QStringLiteral("Xoff")));
    b.num(pl, k + QStringLiteral("yoff"), ak.yoff.name(), offsetPreset(QStringLiteral("Yoff")));
    right->addWidget(print);
    right->addStretch();
    return page;
}

// Builds the direct-delivery page: default container, unit and price, print offsets, a hidden
// printer group, and the SETTINGS columns of the delivery note.
QWidget* TAflOptForm::buildDirectPage()
{
    auto* page = named(new QWidget, QStringLiteral("DirectLevTabsheet"));
    PageBuilder b(page, KV_BINDER);
    auto* v = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    v->addLayout(grid);
    d->fustLookups << b.lookup(grid, 0, QStringLiteral("DirLevstdfustcxLookupComboBox"), QStringLiteral("Std.Fustcode"),
                               keys::DirLevstdFustcode.name(), {QStringLiteral("Code"), QStringLiteral("Naam")});
    auto* units = b.combo(grid, 1, QStringLiteral("DirLevVKomschrijving"), QStringLiteral("Verkoopeenheden"), keys::DirLevVKomschrijving.name(),
            {QStringLiteral("Kisten"), QStringLiteral("Dozen"), QStringLiteral("Kratten"), QStringLiteral("Wagens"),
             QStringLiteral("Pallets")},
            Binding::ComboText, true);
    kv::ui::setDropDownTextLimit(*units, 10);
    TNumFldPreset price;
    price.alignment = Qt::AlignRight;
    price.dataType = kv::toolkit::TDataType::dtDouble;
    price.numericType = kv::toolkit::TNumericType::ntCurrency;
    price.decimals = 2;
    price.digits = 12;
    price.min = 0;
    price.max = 1000000000;
    price.value = 0;
    price.caption = QStringLiteral("Standaard fustprijs");
    price.unitVisible = false;
    // The empty key keeps PageBuilder from binding it as Num; it is bound as NumMoney next, so
    // readControls does not round it as it does integer Num settings.
    auto* priceField = b.num(v, QStringLiteral("DirLevStdFustPrijs"), {}, price);
    d->bindings.push_back(Binding{priceField, keys::DirLevStdFustPrijs.name(), Binding::NumMoney});
    TNumFldPreset levy = countPreset(QStringLiteral("Standaard vakheffing"), 1000000000, 0);
    levy.parType = kv::toolkit::TParType::ptPercent;
    levy.customUnitStr = QStringLiteral("[%]");
    levy.customFormat = QStringLiteral("#0.###");
    levy.allowEmpty = std::nullopt;
    b.num(v, QStringLiteral("DirLevStdVakhefperc"), keys::DirLevStdVakhefperc.name(), levy);
    b.check(v, QStringLiteral("DirLevKleuripvCultivar"), QStringLiteral("Kleur ipv Cultivarnaam"), keys::DirLevKleuripvCultivar.name());
    b.check(v, QStringLiteral("WagensInPregelsCheckBox"), QStringLiteral("Karren en fusten per kar in partijregels"),
            keys::WgnsInPregels.name());
    b.num(v, QStringLiteral("DirLevXoff"), keys::DirLevxoff.name(), offsetPreset(QStringLiteral("Lev. nota mm prnt.offset  X"), QStringLiteral(" [mm]")));
    b.num(v, QStringLiteral("DirLevYoff"), keys::DirLevyoff.name(), offsetPreset(QStringLiteral("Y")));
    b.num(v, QStringLiteral("DirLevAdrXoff"), keys::DirLevAdrXoff.name(), offsetPreset(QStringLiteral("Aflev.adres offset X")));
    b.num(v, QStringLiteral("DirLevAdrYoff"), keys::DirLevAdrYoff.name(), offsetPreset(QStringLiteral("Y")));
    b.num(v, QStringLiteral("DirLevLogoxoff"), keys::DirLevLogoxoff.name(), offsetPreset(QStringLiteral("Bedrijfslogo offset")));
    b.num(v, QStringLiteral("DirLevLogoyoff"), keys::DirLevLogoyoff.name(), offsetPreset(QStringLiteral("Y")));

    // Delivery-note printer: kept, not shown.
    auto* printGroup = named(new QGroupBox(QStringLiteral("Printer"), page), QStringLiteral("DirLevPrinterGroupBox"));
    auto* pg = new QGridLayout(printGroup);
    b.combo(pg, 0, QStringLiteral("DirLevprinterComboBox"), QStringLiteral("Printer"), keys::DirLevprinter.name(), {}, Binding::ComboText);
    b.combo(pg, 1, QStringLiteral("DirLevPaperSourcecombobox"), QStringLiteral("Lade"), keys::DirLevbin.name(), {}, Binding::ComboKept);
    auto* dlgRow = new QVBoxLayout;
    pg->addLayout(dlgRow, 2, 0, 1, 2);
    b.check(dlgRow, QStringLiteral("DirLevPrintDlgCheckBox"), QStringLiteral("Bevestig printerkeuze bij printen"), keys::DirLevPrintDlg.name());
    b.check(dlgRow, QStringLiteral("RepeatAfnLevdata"), QStringLiteral("Herhaal afnemer en afleveradres"), keys::RepeatAfnLevdata.name());
    printGroup->hide();
    v->addWidget(printGroup);

    // Values of the SETTINGS row.
    auto* dbGroup = named(new QGroupBox(QStringLiteral("Leveringsnota"), page), QStringLiteral("DirLevSettingsGroupBox"));
    auto* dg = new QGridLayout(dbGroup);
    int r = 0;
    // These four edits and the two memos belong to the SETTINGS row. readSettingsRow parses the
    // four percentages as numbers.
    for (const auto& [column, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"BTWPERC", "BTW %"}, {"FUSTBTWPERC", "BTW % FUST"}, {"ARBEIDBTWPERC", "BTW % ARBEID"}, {"OVERIGBTWPERC", "BTW % OVERIG"}}) {
        auto* e = named(new QLineEdit(dbGroup), L(column) + QStringLiteral("Edit"));
        dg->addWidget(new QLabel(L(caption), dbGroup), r, 0);
        dg->addWidget(e, r++, 1);
        d->rowEdits.insert(L(column), e);
    }
    for (const auto& [column, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"BETVOORW", "Betalingsvoorwaarden tekst:"}, {"LEVVOORW", "Leveringsvoorwaarden tekst:"}}) {
        auto* m = named(new QPlainTextEdit(dbGroup), L(column) + QStringLiteral("Memo"));
        m->setMaximumHeight(60);
        dg->addWidget(new QLabel(L(caption), dbGroup), r, 0);
        dg->addWidget(m, r++, 1);
        d->rowEdits.insert(L(column), m);
    }
    v->addWidget(dbGroup);
    v->addStretch();
    return page;
}

// Builds the company page: the auction list with the supplier numbers of the current auction, and
// the own companies as a list with a card for the current row.
QWidget* TAflOptForm::buildCompanyPage()
{
    auto* page = named(new QWidget, QStringLiteral("BedrGegTabSheet"));
    auto* v = new QVBoxLayout(page);
    d->supplierGroup = named(new QGroupBox(page), QStringLiteral("AanvoerdernrsGroupBox"));
    auto* sg = new QHBoxLayout(d->supplierGroup);
    auto* auctions = named(new QTableView(d->supplierGroup), QStringLiteral("VeilingnrsGrid"));
    auto* auctionModel = new kv::db::DatasetModel(d->tbVeilingnrs.get(), auctions);
    auctions->setModel(auctionModel);
    auctions->setMaximumWidth(180);
    auctions->verticalHeader()->hide();
    // Moving in this grid moves tbVeilingnrs, and through the master link that changes the rows of
    // the supplier grid.
    kv::ui::bindCurrentRow(auctions, auctionModel);
    auctions->horizontalHeader()->setStretchLastSection(true);
    sg->addWidget(auctions);
    auto* right = new QVBoxLayout;
    auto* suppliers = named(new kv::ui::DataGrid(d->supplierGroup), QStringLiteral("AanvoerdernrsGrid"));
    std::vector<kv::ui::GridColumn> columns;
    for (const SupplierField& f : kSupplierFields) {
        if (qstrcmp(f.field, "LOGO") == 0)
            continue;
        kv::ui::GridColumn column;
        column.field = L(f.field);
        column.caption = L(f.label);
        // For example BEDRLANDCODE gets width 50 and every other column width 100.
        column.width = column.field == QLatin1String("BEDRLANDCODE") ? 50 : 100;
        columns.push_back(column);
    }
    // "Land" is chosen from the country codes.
    kv::db::Dataset* countries = d->env.countries;
    // The country list is opened on first use and its rows are copied into the editor each time
    // one is made. Without a country dataset, or on a database error, the cell editor stays an
    // empty, editable combo.
    columns[6].delegate = new kv::ui::LookupDelegate({QStringLiteral("Code"), QStringLiteral("Land")}, 0,
                                                      [countries](kv::ui::LookupCombo& box) {
                                                          if (!countries)
                                                              return;
                                                          try {
                                                              if (!countries->isActive())
                                                                  countries->open();
                                                              box.setRowsFrom(*countries, {QStringLiteral("UDBCODE"),
                                                                                           QStringLiteral("LAND")});
                                                          } catch (const kv::db::DbError&) {
                                                              // Without the list a code can still be typed.
                                                          }
                                                      });
    suppliers->setColumns(std::move(columns));
    suppliers->setSortingEnabled(false);
    suppliers->setGroupingEnabled(false);
    suppliers->setColumnsMovable(false);
    auto* supplierModel = new kv::db::DatasetModel(d->tbAanvoerdernrs.get(), suppliers);
    suppliers->setSourceModel(supplierModel);
    suppliers->setEditable(true);
    // Edits the model cannot store are reported, not silently dropped.
    connect(supplierModel, &kv::db::DatasetModel::editFailed, this,
            [this](const QString& message) { d->env.dialogs->error(message); });
    right->addWidget(suppliers);
    auto* supplierNavigator = named(new kv::ui::DatasetNavigator(d->supplierGroup), QStringLiteral("AanvoerdernrsDBNavigator"));
    supplierNavigator->setDataset(d->tbAanvoerdernrs.get());
    supplierNavigator->setGrid(suppliers);
    right->addWidget(supplierNavigator);
    sg->addLayout(right, 1);
    // The page scrolls on a small screen; its grids keep a few rows.
    for (QTableView* grid : {static_cast<QTableView*>(auctions), suppliers->view()})
        grid->setMinimumHeight(grid->horizontalHeader()->sizeHint().height() + 4 * grid->verticalHeader()->defaultSectionSize()
                               + grid->horizontalScrollBar()->sizeHint().height() + 2 * grid->frameWidth());
    v->addWidget(d->supplierGroup, 1);

    // Own companies: a list of cards, the current card with every field; the main company (number 0) in bold.
    auto* own = named(new QGroupBox(QStringLiteral("Eigen bedrijven (directe levering)"), page), QStringLiteral("DirLevAanvoerdernrsGroupBox"));
    auto* ol = new QGridLayout(own);
    d->ownView = named(new QTableView(own), QStringLiteral("DirLevAanvoerdernrsView"));
    auto* ownModel = new kv::db::DatasetModel(d->tbDirLevAanvoerdernrs.get(), d->ownView);
    auto* bold = new MainCompanyBoldModel(d->ownView);
    bold->setSourceModel(ownModel);
    d->ownView->setModel(bold);
    // The list is only for choosing a row; editing happens on the card.
    d->ownView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->ownView->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->ownView->setSelectionMode(QAbstractItemView::SingleSelection);
    d->ownView->verticalHeader()->hide();
    d->ownView->setMaximumWidth(260);
    kv::ui::bindCurrentRow(d->ownView, ownModel);
    // After each reset only number, short name and name stay visible; the other fields are shown
    // on the card.
    auto showListColumns = [this, ownModel] {
        for (int col = 0; col < ownModel->columnCount(); ++col) {
            const QString field = ownModel->dataset()->fieldName(ownModel->fieldIndexOfColumn(col));
            d->ownView->setColumnHidden(col, field != QLatin1String("AANVOERDERNR") && field != QLatin1String("DESCRIPTION")
                                                 && field != QLatin1String("BEDRNAAM"));
        }
    };
    connect(ownModel, &QAbstractItemModel::modelReset, d->ownView, showListColumns);
    ol->addWidget(d->ownView, 0, 0, 2, 1);

    auto* card = named(new QWidget(own), QStringLiteral("DirLevAanvoerdernrsCard"));
    auto* cl = new QGridLayout(card);
    cl->setContentsMargins(0, 0, 0, 0);
    kv::db::Dataset* ownRows = d->tbDirLevAanvoerdernrs.get();
    // The binders limit each text to its column's length.
    struct CardField
    {
        const char* field;
        const char* caption;
    };
    const CardField fields[] = {
        {"AANVOERDERNR", "Nr"},        {"DESCRIPTION", "Afkorting"}, {"BEDRNAAM", "Naam"},
        {"BEDRADRES", "Straat && Nr"}, {"BEDRPC", "Postcode"},       {"BEDRPLAATS", "Plaats"},
        {"BEDRTEL", "Telefoon"},       {"BEDRFAX", "Fax"},           {"BEDRKVK", "KvK"},
        {"BEDRBTW", "BTW nr"},         {"BEDRBANKREK", "Bankrekening"}, {"BEDREMAIL", "E-mail"},
        {"BEDRWWW", "Website"},        {"BEDREAN", "GLN"},           {"BEDRGGN", "GGN"},
    };
    int row = 0;
    // Fifteen fields in columns of eight: row % 8 gives the grid row and (row / 8) * 2 the label
    // column. Fields 0 to 7 go to columns 0 and 1, fields 8 to 14 to columns 2 and 3 on rows 0 to
    // 6, which leaves row 7 of columns 2 and 3 for the country.
    for (const CardField& f : fields) {
        auto* edit = named(new QLineEdit(card), QStringLiteral("DirLev") + L(f.field) + QStringLiteral("Edit"));
        auto* label = new QLabel(L(f.caption), card);
        label->setBuddy(edit);
        const int r = row % 8;
        const int c = (row / 8) * 2;
        cl->addWidget(label, r, c);
        cl->addWidget(edit, r, c + 1);
        kv::ui::bindLineEdit(edit, ownRows, L(f.field));
        // A company code (GLN, GGN) is one code: typed whole in place of the one shown.
        if (L(f.field) == u"BEDREAN" || L(f.field) == u"BEDRGGN")
            kv::ui::selectWholeOnEntry(edit);
        ++row;
    }
    auto* country = named(new kv::ui::LookupCombo({QStringLiteral("Code"), QStringLiteral("Land")}, 0, card),
                          QStringLiteral("DirLevBEDRLANDCODECombo"));
    country->setEditable(true);
    if (d->env.countries) {
        kv::db::Dataset* countries = d->env.countries;
        // The rows are refreshed on each popup and the key shown before is selected again, so
        // reloading the list does not change the value. Database errors leave the list as it was.
        connect(country, &kv::ui::LookupCombo::aboutToShowPopup, country, [country, countries] {
            try {
                if (!countries->isActive())
                    countries->open();
                const QString current = country->currentKey();
                country->setRowsFrom(*countries, {QStringLiteral("UDBCODE"), QStringLiteral("LAND")});
                const int i = country->findKey(current);
                if (i >= 0)
                    country->setCurrentIndex(i);
            } catch (const kv::db::DbError&) {
            }
        });
    }
    cl->addWidget(new QLabel(QStringLiteral("Land"), card), 7, 2);
    cl->addWidget(country, 7, 3);
    kv::ui::bindLookupCombo(country, ownRows, QStringLiteral("BEDRLANDCODE"));

    // The logo of the company: click it, then right-click "Load".
    auto* logo = named(new QLabel(card), QStringLiteral("DirLevLOGOImage"));
    logo->setMinimumSize(160, 80);
    logo->setFrameShape(QFrame::Box);
    logo->setAlignment(Qt::AlignCenter);
    logo->setFocusPolicy(Qt::ClickFocus);
    logo->setContextMenuPolicy(Qt::ActionsContextMenu);
    logo->setToolTip(QStringLiteral("Selecteren (Klikken), dan rechts klikken en \"Load\" kiezen om afbeelding te laden uit bestand"));
    logo->installEventFilter(this);
    auto* load = new QAction(QStringLiteral("Load"), logo);
    logo->addAction(load);
    // Shows the current row's LOGO bytes scaled into the label; with no rows, or bytes that do not
    // decode, the label is cleared.
    auto showLogo = [logo, ownRows] {
        QPixmap pm;
        if (ownRows->isActive() && ownRows->recordCount() > 0)
            pm = QPixmap::fromImage(
                kv::images::fromData(ownRows->value(QStringLiteral("LOGO")).toByteArray(), QStringLiteral("Het logo")));
        if (pm.isNull())
            logo->clear();
        else
            logo->setPixmap(pm.scaled(logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    };
    connect(ownRows, &kv::db::Dataset::currentRowChanged, logo, showLogo);
    connect(ownRows, &kv::db::Dataset::resetDone, logo, showLogo);
    // The file is opened and also decoded before storing, so an unreadable file is told with its
    // reason and nothing is written. The raw file bytes are stored, not the decoded image.
    connect(load, &QAction::triggered, this, [this, ownRows, showLogo] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          QStringLiteral("Afbeeldingen (*.bmp *.png *.jpg *.jpeg *.ico);;Alle bestanden (*)"));
        if (file.isEmpty() || !ownRows->isActive())
            return;
        QFile f(file);
        QString why;
        if (!f.open(QIODevice::ReadOnly) || kv::images::fromFile(file, &why).isNull()) {
            d->env.dialogs->warning(QStringLiteral("Kan afbeelding niet lezen uit file\r\n%1").arg(file)
                                    + (why.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + why));
            return;
        }
        try {
            companyrows::SetOwnCompanyLogo(*ownRows, f.readAll());
        } catch (const kv::db::DbError& e) {
            d->env.dialogs->error(kv::db::userMessage(e));
        }
        showLogo();
    });
    cl->addWidget(logo, 0, 4, 4, 1);
    ol->addWidget(card, 0, 1);
    auto* ownNavigator = named(new kv::ui::DatasetNavigator(own), QStringLiteral("DirLevAanvoerdernrsDBNavigator"));
    ownNavigator->setDataset(ownRows);
    d->ownNavigator = ownNavigator;
    ol->addWidget(d->ownNavigator, 1, 1);
    ol->setColumnStretch(1, 1);
    v->addWidget(own, 1);
    // The card of the main company has a bold number.
    auto* nrEdit = card->findChild<QLineEdit*>(QStringLiteral("DirLevAANVOERDERNREdit"));
    // Follows the number text, so a card showing 0 has a bold number; an empty number is not bold.
    auto boldMain = [nrEdit] {
        QFont f = nrEdit->font();
        f.setBold(!nrEdit->text().isEmpty() && nrEdit->text().toInt() == 0);
        nrEdit->setFont(f);
    };
    connect(nrEdit, &QLineEdit::textChanged, nrEdit, boldMain);
    return page;
}

// Builds the logo-file page. The path is a bound text setting, and LoadCompanyLogo shows a preview
// of it.
QWidget* TAflOptForm::buildLogoPage()
{
    auto* page = named(new QWidget, QStringLiteral("BedrijfsLogoTabSheet"));
    auto* v = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Bedrijfslogo file"), page);
    auto* edit = named(new QLineEdit(page), QStringLiteral("BedrLogoEdit"));
    d->bindings.push_back(Binding{edit, keys::BedrLogoEdit.name(), Binding::Text, 0, {}});
    auto* search = named(new QPushButton(QStringLiteral("&Zoek"), page), QStringLiteral("BedrLogoZoekBtn"));
    auto* clear = named(new QPushButton(QStringLiteral("&Leeg"), page), QStringLiteral("BedrLogoLeegBtn"));
    row->addWidget(label);
    row->addWidget(edit, 1);
    row->addWidget(search);
    row->addWidget(clear);
    v->addLayout(row);
    d->logoImage = named(new QLabel(page), QStringLiteral("BedrLogoImage"));
    d->logoImage->setMinimumSize(200, 120);
    d->logoImage->setAlignment(Qt::AlignCenter);
    d->logoImage->setFrameShape(QFrame::Box);
    v->addWidget(d->logoImage, 1);
    // The dialog starts in the current path. A chosen file is put into the edit and previewed at
    // once; it is stored with the other settings on OK.
    connect(search, &QPushButton::clicked, this, [this, edit] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), edit->text(),
                                                          QStringLiteral("Afbeeldingen (*.bmp *.ico *.png *.jpg *.jpeg *.emf *.wmf);;Alle bestanden (*)"));
        if (file.isEmpty())
            return;
        edit->setText(file);
        LoadCompanyLogo();
    });
    // Clears the path and the preview only; the stored value changes when OK saves the empty edit.
    connect(clear, &QPushButton::clicked, this, [this, edit] {
        edit->clear();
        d->logoImage->clear();
    });
    return page;
}

// Builds the mail, message-handling and schedule page. Each group box has its own builder, so the
// group's controls are its direct children, which applyMailEnabling relies on when it walks the
// POP group's children.
QWidget* TAflOptForm::buildInternetPage()
{
    auto* page = named(new QWidget, QStringLiteral("EDITabSheet"));
    PageBuilder b(page, KV_BINDER);
    auto* v = new QVBoxLayout(page);

    auto* smtp = named(new QGroupBox(QStringLiteral("SMTP sever (verzenden)"), page), QStringLiteral("SMTPGroupBox"));
    auto* sg = new QGridLayout(smtp);
    PageBuilder sb(smtp, KV_BINDER);
    sb.edit(sg, 0, QStringLiteral("EDISMTP"), QStringLiteral("Servernaam"), keys::EDIhost.name());
    sb.edit(sg, 1, QStringLiteral("EDIfrom"), QStringLiteral("Afzender"), keys::EDIfrom.name());
    auto* smtpRow = new QVBoxLayout;
    sg->addLayout(smtpRow, 2, 0, 1, 2);
    // User name, password and their labels follow this check through applyMailEnabling.
    auto* auth = sb.check(smtpRow, QStringLiteral("SMTPauthCheckBox"), QStringLiteral("SMTP authenticatie (speciale gevallen)"),
                          keys::SMTPauth.name());
    sb.edit(sg, 3, QStringLiteral("SMTPuserIDEdit"), QStringLiteral("Gebruikersnaam"), keys::SMTPuserID.name());
    sb.edit(sg, 4, QStringLiteral("SMTPpasswordEdit"), QStringLiteral("Wachtwoord"), keys::SMTPpassword.name(), true);
    auto* smtpMore = new QVBoxLayout;
    sg->addLayout(smtpMore, 5, 0, 1, 2);
    TNumFldPreset smtpPort = integerPreset(QStringLiteral("SMTP Poort"), 64000, 25);
    sb.num(smtpMore, QStringLiteral("SMTPPortnrNumFld"), keys::SMTPportnr.name(), smtpPort);
    sb.check(smtpMore, QStringLiteral("SMTPTLSCheckBox"), QStringLiteral("SMTP SSL/TLS"), keys::SMTPTLS.name());
    connect(auth, &QCheckBox::toggled, this, [this] { applyMailEnabling(); });
    v->addWidget(smtp);

    auto* read = b.check(v, QStringLiteral("ReadMessages"), QStringLiteral("Ontvang EAB response, EDA en ORDER berichten"),
                         keys::ReadMessages.name());
    auto* pop = named(new QGroupBox(QStringLiteral("POP server (ontvangen)"), page), QStringLiteral("POPGroupBox"));
    auto* pgl = new QGridLayout(pop);
    PageBuilder pb(pop, KV_BINDER);
    pb.edit(pgl, 0, QStringLiteral("EDIpop"), QStringLiteral("Servernaam"), keys::EDIpop.name());
    pb.edit(pgl, 1, QStringLiteral("EDIUserID"), QStringLiteral("Gebruikersnaam"), keys::EDIUserID.name());
    pb.edit(pgl, 2, QStringLiteral("EDIPassword"), QStringLiteral("Wachtwoord"), keys::EDIPassword.name(), true);
    auto* popMore = new QVBoxLayout;
    pgl->addLayout(popMore, 3, 0, 1, 2);
    TNumFldPreset popPort = integerPreset(QStringLiteral("POP Poort"), 64000, 110);
    popPort.unitVisible = true;
    popPort.customUnitStr = QStringLiteral(" ");
    pb.num(popMore, QStringLiteral("POPPortnrNumFld"), keys::POPportnr.name(), popPort);
    pb.check(popMore, QStringLiteral("POPTLSCheckBox"), QStringLiteral("POP SSL/TLS"), keys::POPTLS.name());
    auto* rbs = pb.check(popMore, QStringLiteral("ReceiveBeforeSendCheckBox"), QStringLiteral("Eerst ontvangen dan verzenden"),
                         keys::ReceiveBeforeSend.name());
    pb.check(popMore, QStringLiteral("EDIPOPnodelete"), QStringLiteral("Berichten op POP server laten staan"), keys::EDIPOPnodelete.name());
    v->addWidget(pop);
    connect(read, &QCheckBox::toggled, this, [this] { applyMailEnabling(); });
    connect(rbs, &QCheckBox::toggled, this, [this] { applyMailEnabling(); });

    b.check(v, QStringLiteral("EDItestCheckBox"), QStringLiteral("EAB bericht testknop in postbus window"), keys::EDItest.name());
    b.check(v, QStringLiteral("ManualEDIErrorProcessingCheckBox"), QStringLiteral("Handmatig EDI fouten afhandelen"),
            keys::ManualEDIErrorProcessing.name());
    b.check(v, QStringLiteral("DeleteDAGSTACheckBox"), QStringLiteral("DAGSTA berichten verwijderen"), keys::DeleteDAGSTA.name());
    b.check(v, QStringLiteral("DeleteAllNonEABmailCheckBox"), QStringLiteral("Alle niet-EAB berichten verwijderen"),
            keys::DeleteAllNonEAB.name());
    b.check(v, QStringLiteral("UnknownOverveilenCheckBox"), QStringLiteral("Overveilen voor onbekende EDAs"),
            keys::UnknownOverveilen.name());
    b.check(v, QStringLiteral("SendReceiveOnShowCheckBox"), QStringLiteral("Zenden/ontvangen bij openen postbus/e-Trade"),
            keys::SendReceiveOnShow.name());

    auto* sched = new QGridLayout;
    v->addLayout(sched);
    // Positions store -1, 60, 30, 10 and 0 as data; ArmSendReceiveTimer passes the chosen data to
    // the scheduler.
    auto* option = b.combo(sched, 0, QStringLiteral("SendReceiveSchedOptionscxImageComboBox"),
                           QStringLiteral("Automatisch zenden/ontvangen"), keys::AutoSendReceiveOption.name(),
                           {QStringLiteral("Nooit"), QStringLiteral("Elke 60 minuten"), QStringLiteral("Elke 30 minuten"),
                            QStringLiteral("Elke 10 minuten"), QStringLiteral("Op vaste tijd")},
                           Binding::ComboData, false, {-1, 60, 30, 10, 0});
    auto* time = named(new kv::ui::MomentEdit(kv::MomentKind::Time, page), QStringLiteral("SendReceiveSchedOptionscxTimeEdit"));
    time->setCaption(QStringLiteral("Tijdstip automatisch zenden/ontvangen"));
    sched->addWidget(time, 0, 2);
    d->bindings.push_back(Binding{time, keys::AutoSendReceiveTime.name(), Binding::Time, 0, {}});
    // activated is user-only, so loading never shows the warning.
    connect(option, &QComboBox::activated, this, [this, option] {
        if (option->currentData().toInt() != SendReceiveScheduler::kNever)
            d->env.dialogs->information(kScheduleWarning);
    });
    // The time is only editable for the fixed-time option; showSettings sets the same state after
    // loading, as this handler runs while loading too.
    connect(option, &QComboBox::currentIndexChanged, this, [option, time] {
        time->setEnabled(option->currentData().toInt() == SendReceiveScheduler::kFixedTime);
    });

    auto* margin = named(new QLineEdit(page), QStringLiteral("EDALEVDATEMARGINEdit"));
    sched->addWidget(new QLabel(QStringLiteral("Marge (dagen) waarmee datum EDA mag afwijken van veil/leverdatum bij zoeken "
                                               "aanvoerbrieven"),
                                page),
                     1, 0, 1, 2);
    sched->addWidget(margin, 1, 2);
    // The margin belongs to the SETTINGS row; readSettingsRow takes it as a whole number.
    d->rowEdits.insert(QStringLiteral("EDALEVDATEMARGIN"), margin);

    // Dial-up: kept, not shown.
    auto* ictype = b.combo(sched, 2, QStringLiteral("EDIictype"), QStringLiteral("Internet verbinding"), keys::EDIictype.name(),
                           {QStringLiteral("Lokaal netwerk"), QStringLiteral("Externe verbinding")}, Binding::ComboKept);
    ictype->hide();
    if (auto* l = page->findChild<QLabel*>(QStringLiteral("EDIictypeLabel")))
        l->hide();
    auto* dial = named(new QGroupBox(QStringLiteral("Inbellen"), page), QStringLiteral("DialupGroupBox"));
    auto* dl = new QGridLayout(dial);
    PageBuilder db(dial, KV_BINDER);
    db.edit(dl, 0, QStringLiteral("EDIdun"), QStringLiteral("Verbinding"), keys::EDIdun.name());
    auto* dialChecks = new QVBoxLayout;
    dl->addLayout(dialChecks, 1, 0, 1, 2);
    db.check(dialChecks, QStringLiteral("AutoCall"), QStringLiteral("Automatisch inbellen"), keys::AutoCall.name());
    auto* ras = db.check(dialChecks, QStringLiteral("RASisPOPpw"), QStringLiteral("Gebruik POP paswoord"), keys::RASisPOPpw.name());
    connect(ras, &QCheckBox::toggled, this, [this] { applyMailEnabling(); });
    dial->hide();
    connect(ictype, &QComboBox::currentIndexChanged, dial, [dial](int index) { dial->setVisible(index == 1); });
    v->addWidget(dial);
    v->addStretch();
    return page;
}

#undef KV_BINDER

// --- Settings <-> controls ---------------------------------------------------------------------------

void TAflOptForm::showSettings(const DeliverySettings& values)
{
    // With m_loading set, the handlers that react to user changes stay quiet while every control
    // is filled. The rules those handlers would apply are then run once, explicitly, below.
    m_loading = true;
    for (const Binding& b : d->bindings) {
        const QVariant v = values.value(b.key);
        // StdVeiling is stored in one form and shown in another, so it is converted before
        // display.
        if (b.key == keys::StdVeiling.name())
            kv::toolkit::showSettingValue(b, DeliverySettings::stdVeilingToFilter(v.toInt()));
        else
            kv::toolkit::showSettingValue(b, v);
    }
    m_loading = false;
    applyRepeatOptionRule();
    for (const AuctionPage& a : kAuctionPages)
        applyA4Rules(L(a.control));
    applyLastNumberEnabling();
    applyMailEnabling();
    UpdateEDIControls();
    // Kept in step with the option, as the currentIndexChanged handler is not relied on here.
    if (auto* option = findChild<QComboBox*>(QStringLiteral("SendReceiveSchedOptionscxImageComboBox")))
        findChild<kv::ui::MomentEdit*>(QStringLiteral("SendReceiveSchedOptionscxTimeEdit"))
            ->setEnabled(option->currentData().toInt() == SendReceiveScheduler::kFixedTime);
    // The car-number checks of pages 3 and 4 get their enabled state from the loaded "invulcheck"
    // values.
    for (const keys::AuctionKeys* a : {&keys::FH, &keys::VON}) {
        if (auto* kar = findChild<QCheckBox*>((a == &keys::FH ? keys::BVFkarnrscontrole : keys::VONkarnrscontrole).name()))
            kar->setEnabled(values.value(a->invulcheck));
    }
}

// Writes each bound control's value into the settings object. It is const because it only reads
// the controls.
void TAflOptForm::readControls(DeliverySettings& into) const
{
    for (const Binding& b : d->bindings) {
        // A time binding gets the key's current date-time, so settingControlValue can build its
        // value on top of it.
        const QVariant before = b.kind == Binding::Time ? QVariant(into.dateTimeValue(b.key)) : QVariant();
        QVariant v = kv::toolkit::settingControlValue(b, before);
        if (b.key == keys::StdVeiling.name()) {
            v = DeliverySettings::stdVeilingFromFilter(v.toInt());
        } else if (b.kind == Binding::Num) {
            const auto* def = DeliverySettings::definition(b.key);
            // Integer settings edited in a Num field are rounded to the nearest whole number with
            // halves away from zero: 36.6 becomes 37 and -2.5 becomes -3.
            if (def && def->kind == DeliverySettings::Kind::Integer)
                v = int(std::lround(v.toDouble()));
        }
        into.setValue(b.key, v);
    }
}

// firstLoad is passed on to the settings load. With defaults set, only the controls change, and
// nothing is stored until OK.
void TAflOptForm::LoadSettings(bool firstLoad, bool defaults)
{
    DeliverySettings& delivery = *d->env.delivery;
    if (defaults) {
        // The built-in defaults; the mail account keeps what the controls show.
        DeliverySettings shown = delivery;
        readControls(shown);
        shown.resetToDefaults();
        showSettings(shown);
    } else {
        DeliverySettings::LoadOptions options;
        options.firstLoad = firstLoad;
        options.firstRunOfNewVersion = d->env.firstRunOfNewVersion;
        // The delivery object itself is reloaded from the store, so values left in it by an
        // earlier cancelled edit are replaced.
        delivery.load(*d->env.settings, options);
        showSettings(delivery);
    }
    // The logo preview and the schedule follow the values just shown.
    LoadCompanyLogo();
    ArmSendReceiveTimer();
}

// Validates everything first and stores only when all checks pass: texts, then mailbox addresses,
// then pending company edits. Only after that are the SETTINGS row and the settings written, the
// timer armed and the datasets closed. Any throw before the row write leaves nothing stored.
void TAflOptForm::saveSettings()
{
    // Nothing is stored while a text typed for the database is one it cannot hold, or a password one the
    // settings cannot keep enciphered.
    const QVariantMap row = readSettingsRow();
    QHash<QString, QString> captions;
    for (auto it = d->rowEdits.cbegin(); it != d->rowEdits.cend(); ++it)
        captions.insert(it.key(), kv::ui::controlCaption(it.value()));
    // The pending text of both company datasets and of the SETTINGS row are checked together in
    // one call.
    QList<kv::db::TypedText> typed = d->tbDirLevAanvoerdernrs->typedTexts();
    typed += settingsrow::typedTexts(row, captions);
    typed += d->tbAanvoerdernrs->typedTexts();
    for (const Binding& b : d->bindings) {
        const auto* def = DeliverySettings::definition(b.key);
        // A new note takes its quality group from here.
        const bool copied = b.key == keys::VBA.stdQcode.name() || b.key == keys::VON.stdQcode.name();
        // Encrypted strings, such as the passwords, are checked with the enciphered flag so the
        // check can apply its own rule to them.
        const bool enciphered = def && def->kind == DeliverySettings::Kind::EncryptedString;
        if (copied || enciphered)
            typed.append({kv::ui::controlCaption(b.widget), kv::toolkit::settingControlValue(b, {}).toString(), enciphered});
    }
    // Text typed in combo boxes that has not been read yet is added as well.
    typed += kv::ui::unreadBoxes(this);
    kv::db::refuseUnstorableText(typed);
    // The auctions' mailbox addresses, where the notes and EKT messages go: plain addresses only, refused here
    // as where they are used.
    for (const Binding& b : d->bindings) {
        if (!b.key.startsWith(QLatin1String("EDIadres")))
            continue;
        const QString refused = kv::mail::addressRefusal(u'"' + kv::ui::controlCaption(b.widget) + u'"',
                                                         kv::toolkit::settingControlValue(b, {}).toString());
        if (!refused.isEmpty()) {
            d->env.dialogs->error(refused + QStringLiteral("\r\nDe instellingen zijn niet opgeslagen."));
            throw kv::db::AbortError();
        }
    }
    // A company row its checks refuse (told already) keeps the window open, with nothing else stored.
    for (kv::db::Dataset* companies : {d->tbDirLevAanvoerdernrs.get(), d->tbAanvoerdernrs.get()})
        if (companies->isActive() && companies->isEditing() && !companies->post())
            throw kv::db::AbortError();
    settingsrow::write(*d->env.connection, row, captions);
    DeliverySettings& delivery = *d->env.delivery;
    readControls(delivery);
    delivery.save(*d->env.settings);
    ArmSendReceiveTimer();
    closeDatasets();
}

// The controls take precedence because they hold what was just loaded or saved; the stored values
// are used when a control is missing or its time is invalid.
void TAflOptForm::ArmSendReceiveTimer()
{
    const DeliverySettings& s = *d->env.delivery;
    auto* option = findChild<QComboBox*>(QStringLiteral("SendReceiveSchedOptionscxImageComboBox"));
    auto* time = findChild<kv::ui::MomentEdit*>(QStringLiteral("SendReceiveSchedOptionscxTimeEdit"));
    const int v = option ? option->currentData().toInt() : s.value(keys::AutoSendReceiveOption);
    m_scheduler->arm(v, time && time->time().isValid() ? time->time() : s.value(keys::AutoSendReceiveTime).time());
}

// The controls return to their defaults and are stored only on OK. The SETTINGS margin, however,
// is written to the database at once with the value 28, and the row edits are then read back from
// the database.
void TAflOptForm::StdSettingsBitBtnClick()
{
    if (!d->env.dialogs->confirm(kResetQuestion))
        return;
    LoadSettings(false, true);
    settingsrow::write(*d->env.connection, {{QStringLiteral("EDALEVDATEMARGIN"), 28}}, {});
    showSettingsRow();
}

// A default-constructed DeliverySettings supplies the code of each of the eight sort lookups. A
// code found in the list selects that row; one not found is put in as edit text.
void TAflOptForm::revertSortCodes(const keys::AuctionKeys& auction, const QString& controlPrefix)
{
    const DeliverySettings defaults;
    for (int s = 1; s <= 4; ++s) {
        for (const char* t : {"b", "p"}) {
            auto* box = findChild<kv::ui::LookupCombo*>(QStringLiteral("SK%1%2%3_cxLookupComboBox").arg(s).arg(controlPrefix, L(t)));
            if (!box)
                continue;
            const QString code = defaults.value(*t == 'b' ? auction.skCut[s - 1] : auction.skPlants[s - 1]);
            const int row = box->findKey(code);
            if (row >= 0)
                box->setCurrentIndex(row);
            else
                box->setEditText(code);
        }
    }
}

// --- Rules -------------------------------------------------------------------------------------------

void TAflOptForm::applyRepeatOptionRule()
{
    if (!d->hhList)
        return;
    const auto checked = [this](int i) { return d->hhList->item(i)->checkState() == Qt::Checked; };
    const bool forced = checked(7) || checked(14) || checked(19);
    // setCheckState emits itemChanged, so m_loading is raised here to stop the handler from
    // running the rule again. The earlier value is restored, so a call from showSettings stays in
    // loading mode.
    const bool was = m_loading;
    m_loading = true;
    QListWidgetItem* zero = d->hhList->item(0);
    if (forced)
        zero->setCheckState(Qt::Checked);
    zero->setFlags(forced ? Qt::ItemIsUserCheckable : (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
    m_loading = was;
}

// With A4 checked, both copy checks are enabled. Page 1 also enables its background check; pages 3
// and 4 instead disable their X and Y offsets. On page 3 the series button also needs the
// showFHBriefnummers callback.
void TAflOptForm::applyA4Rules(const QString& c)
{
    auto box = [this](const QString& name) { return findChild<QWidget*>(name); };
    auto* a4 = findChild<QCheckBox*>(QStringLiteral("PrintA4") + c + QStringLiteral("CBox"));
    if (!a4)
        return;
    const bool on = a4->isChecked();
    // Page 3's offset fields are named after "BVF", not "FH".
    const QString k = c == QLatin1String("FH") ? QStringLiteral("BVF") : c;
    for (const QString& name : {QStringLiteral("PrintBBCopyCBox") + c, QStringLiteral("PrintCopyCBox") + c}) {
        if (auto* w = box(name))
            w->setEnabled(on);
    }
    if (c == QLatin1String("VBA")) {
        if (auto* w = box(QStringLiteral("PrintA4backgroundVBACBox")))
            w->setEnabled(on);
    } else {
        for (const QString& name : {k + QStringLiteral("xoff"), k + QStringLiteral("yoff")}) {
            if (auto* w = box(name))
                w->setEnabled(!on);
        }
    }
    if (c == QLatin1String("FH")) {
        if (auto* w = box(QStringLiteral("FHnrsManageSpeedButton")))
            w->setEnabled(on && bool(d->env.showFHBriefnummers));
        if (auto* w = box(QStringLiteral("FHnrsAvailableNumFld")))
            w->setEnabled(on);
    }
}

// Each last-number edit and its label are enabled only while their check is on. The three checks
// are found by their "GlobalLastAVB_<control>" names.
void TAflOptForm::applyLastNumberEnabling()
{
    for (const AuctionPage& a : kAuctionPages) {
        const QString key = QStringLiteral("GlobalLastAVB_") + L(a.control);
        const bool on = findChild<QCheckBox*>(key)->isChecked();
        findChild<QWidget*>(key + QStringLiteral("Edit"))->setEnabled(on);
        findChild<QWidget*>(key + QStringLiteral("Label"))->setEnabled(on);
    }
}

// The POP group and each of its direct children follow "ReadMessages"; the SMTP user name,
// password and their labels follow "SMTPauthCheckBox".
void TAflOptForm::applyMailEnabling()
{
    if (auto* pop = findChild<QGroupBox*>(QStringLiteral("POPGroupBox"))) {
        const bool on = findChild<QCheckBox*>(QStringLiteral("ReadMessages"))->isChecked();
        pop->setEnabled(on);
        for (QWidget* child : pop->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setEnabled(on);
    }
    const bool auth = findChild<QCheckBox*>(QStringLiteral("SMTPauthCheckBox"))->isChecked();
    for (const char* name : {"SMTPuserIDEdit", "SMTPpasswordEdit", "SMTPuserIDEditLabel", "SMTPpasswordEditLabel"}) {
        if (auto* w = findChild<QWidget*>(L(name)))
            w->setEnabled(auth);
    }
}

// Hides the internet tab and the single mailbox edits with their labels when EDI is off; the other
// three mailbox edits of page 3 are left visible. The "AutoEABcbox" check is disabled as well.
void TAflOptForm::UpdateEDIControls()
{
    const bool on = findChild<QCheckBox*>(QStringLiteral("EnableEDI"))->isChecked();
    const int internet = m_pages->indexOf(findChild<QWidget*>(QStringLiteral("EDITabSheet")));
    m_pages->setTabVisible(internet, on);
    for (const char* name : {"EDIaddressVBA", "EDIaddressBVF", "EDIaddressVON"}) {
        if (auto* w = findChild<QWidget*>(L(name)))
            w->setVisible(on);
        if (auto* w = findChild<QWidget*>(L(name) + QStringLiteral("Label")))
            w->setVisible(on);
    }
    findChild<QWidget*>(QStringLiteral("AutoEABcbox"))->setEnabled(on);
}

void TAflOptForm::updateLogoHint()
{
    // Returns until all three widgets exist, since focus changes can arrive during building or
    // teardown.
    if (!d->logoHint || !m_pages || !d->ownView)
        return;
    QWidget* page = m_pages->currentWidget();
    const QString name = page ? page->objectName() : QString();
    bool show = name == QLatin1String("BedrijfsLogoTabSheet");
    // On the company page the hint only applies while the own-company logo has focus.
    if (name == QLatin1String("BedrGegTabSheet")) {
        QWidget* focus = QApplication::focusWidget();
        show = focus && focus->objectName() == QLatin1String("DirLevLOGOImage");
    }
    d->logoHint->setVisible(show);
}

bool TAflOptForm::eventFilter(QObject* watched, QEvent* event)
{
    // The press, the release and key presses are all swallowed, so the check cannot change while a
    // note window is open.
    if (watched->objectName() == QLatin1String("PrintA4FHCBox") && m_fhNoteOpen
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::KeyPress)) {
        // The message is shown once per click, on the press rather than on the release.
        if (event->type() != QEvent::MouseButtonRelease)
            d->env.dialogs->information(kFHNoteOpenMessage);
        return true; // the click is cancelled
    }
    // The logo label's focus decides the hint on the company page, so the hint follows it in and
    // out.
    if (watched->objectName() == QLatin1String("DirLevLOGOImage")
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateLogoHint();
    return QDialog::eventFilter(watched, event);
}

// --- Create, show and close --------------------------------------------------------------------------

void TAflOptForm::initialize()
{
    // Fills the printer and lookup lists first, so that LoadSettings can select the stored entries
    // in them.
    FillPrinterLists();
    if (d->env.aflev) {
        // The container and sort-characteristic lookups list the delivery module's codes.
        auto fill = [](kv::db::Dataset& ds, const QList<QComboBox*>& boxes, const QStringList& fields) {
            try {
                if (!ds.isActive())
                    ds.open();
                for (QComboBox* box : boxes)
                    static_cast<kv::ui::LookupCombo*>(box)->setRowsFrom(ds, fields);
            } catch (const kv::db::DbError&) {
                // A closed database leaves the lists empty; typed codes still work.
            }
        };
        fill(d->env.aflev->tbAflevFust(), d->fustLookups, {QStringLiteral("FUSTCODE"), QStringLiteral("FUSTNAAM")});
        fill(d->env.aflev->tbSortcodes(), d->skLookups, {QStringLiteral("CODE"), QStringLiteral("OMSCHRIJVING")});
    }
    LoadSettings(true, false);
    try {
        // The navigator is only hidden once the main company row exists; on an error it stays as
        // it was, and showHandler shows it again at every show.
        EnsureMainCompanyRow();
        d->ownNavigator->hide();
    } catch (const CompanyRowError& e) {
        d->env.dialogs->error(e.message());
    } catch (const kv::db::DbError& e) {
        d->env.dialogs->error(kv::db::userMessage(e));
    }
}

// Makes sure the row of company 0 exists, then refreshes or opens the own-company dataset so that
// the row is shown.
void TAflOptForm::EnsureMainCompanyRow()
{
    companyrows::EnsureMainCompanyRow(*d->env.connection, d->env.settings->Reg());
    if (d->tbDirLevAanvoerdernrs->isActive())
        d->tbDirLevAanvoerdernrs->refresh();
    else
        d->tbDirLevAanvoerdernrs->open();
}

// The page is found among the descendants of m_pages by object name, which also matches the scroll
// areas named after the pages. An empty or unknown name keeps the current tab; true means the
// dialog was accepted.
bool TAflOptForm::execAt(const QString& page)
{
    if (!page.isEmpty()) {
        if (QWidget* w = m_pages->findChild<QWidget*>(page))
            m_pages->setCurrentWidget(w);
    }
    return exec() == QDialog::Accepted;
}

void TAflOptForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example a restore; only a show started
    // by the program reloads the settings.
    if (!event->spontaneous())
        showHandler();
}

void TAflOptForm::showHandler()
{
    // Printers are listed before the settings load, so the stored printer names can be selected in
    // the combos.
    FillPrinterLists();
    LoadSettings(false, false);
    m_stdVeilingChanged = false;
    showFHStock(findChild<TNumFld*>(QStringLiteral("FHnrsAvailableNumFld")), d->env);
    try {
        // The auction list opens before the supplier numbers that follow it through the master
        // link.
        if (!d->tbVeilingnrs->isActive())
            d->tbVeilingnrs->open();
        if (!d->tbAanvoerdernrs->isActive())
            d->tbAanvoerdernrs->open();
        if (!d->tbDirLevAanvoerdernrs->isActive())
            d->tbDirLevAanvoerdernrs->open();
        // Any database error ends up here and is told; the window still opens, and the steps after
        // this block still run.
        showSettingsRow();
    } catch (const kv::db::DbError& e) {
        d->env.dialogs->error(kv::db::userMessage(e));
    }
    d->supplierGroup->setTitle(QStringLiteral("Aanvoerdernummers en bijbehorende bedrijfsgegevens"));
    d->ownNavigator->show();
    updateLogoHint();
    // Sized once, to what the first show holds: a window never sized is fitted to its contents again at every
    // show, and those change with the rows and printers shown.
    if (!d->sized) {
        adjustSize();
        d->sized = true;
    }
}

// On the first call each row edit gets its column's length limit; after that only the values are
// read. A memo is limited even when its column is missing from the lengths.
void TAflOptForm::showSettingsRow()
{
    if (!d->rowLengthsApplied) {
        // Each text box holds at most what its column does.
        const QHash<QString, int> lengths = settingsrow::textLengths(*d->env.connection);
        for (auto it = d->rowEdits.cbegin(); it != d->rowEdits.cend(); ++it) {
            if (auto* memo = qobject_cast<QPlainTextEdit*>(it.value()))
                kv::ui::limitTextLength(memo, lengths.value(it.key()));
            else if (lengths.contains(it.key()))
                kv::ui::limitTextLength(static_cast<QLineEdit*>(it.value()), lengths.value(it.key()));
        }
        d->rowLengthsApplied = true;
    }
    const QVariantMap values = settingsrow::read(*d->env.connection);
    for (auto it = d->rowEdits.cbegin(); it != d->rowEdits.cend(); ++it) {
        const QVariant v = values.value(it.key());
        QString text;
        // Fractional numbers are shown in the user's locale, so for example 21.5 appears as "21,5"
        // under a Dutch locale; other values are shown as their text.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            text = QLocale().toString(v.toDouble());
        else
            text = v.toString();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(it.value()))
            memo->setPlainText(kv::ui::memoDisplayText(text));
        else
            static_cast<QLineEdit*>(it.value())->setText(text);
    }
}

// Collects the row edits into one map keyed by column. Empty text and the non-numeric columns stay
// strings, while the four percentages and the margin are parsed.
QVariantMap TAflOptForm::readSettingsRow() const
{
    static const QStringList numbers{QStringLiteral("BTWPERC"), QStringLiteral("FUSTBTWPERC"), QStringLiteral("ARBEIDBTWPERC"),
                                     QStringLiteral("OVERIGBTWPERC"), QStringLiteral("EDALEVDATEMARGIN")};
    QVariantMap values;
    for (auto it = d->rowEdits.cbegin(); it != d->rowEdits.cend(); ++it) {
        QString text;
        if (auto* memo = qobject_cast<QPlainTextEdit*>(it.value()))
            text = kv::ui::memoStoredText(memo->toPlainText());
        else
            text = static_cast<QLineEdit*>(it.value())->text().trimmed();
        if (!numbers.contains(it.key()) || text.isEmpty()) {
            values.insert(it.key(), text);
            continue;
        }
        // The margin is a whole number of days: a fraction is refused, not rounded.
        const bool whole = it.key() == QLatin1String("EDALEVDATEMARGIN");
        // valueFromText is given the control's caption for its message when the text does not
        // parse; the margin is parsed as an integer, the rates as floats.
        const QVariant x = kv::db::valueFromText(text, whole ? kv::db::ColumnType::Integer : kv::db::ColumnType::Float,
                                                 kv::ui::controlCaption(it.value()));
        values.insert(it.key(), whole ? QVariant(x.toInt()) : QVariant(x.toDouble()));
    }
    return values;
}

// Only the auction and supplier-number datasets are closed; the own companies stay open between
// shows.
void TAflOptForm::closeDatasets()
{
    d->tbAanvoerdernrs->close();
    d->tbVeilingnrs->close();
}

// --- Logo and printers -------------------------------------------------------------------------------

void TAflOptForm::LoadCompanyLogo()
{
    auto* edit = findChild<QLineEdit*>(QStringLiteral("BedrLogoEdit"));
    const QString file = edit->text().trimmed();
    if (file.isEmpty()) {
        d->logoImage->clear();
        return;
    }
    const QImage image = kv::images::fromFile(file);
    if (!image.isNull()) {
        d->logoImage->setPixmap(QPixmap::fromImage(image).scaled(d->logoImage->size().expandedTo(QSize(200, 120)),
                                                                 Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return;
    }
    // A file that cannot be read is told about, and the path is cleared.
    d->env.dialogs->warning(QStringLiteral("Error OPT 1\r\nKan bedrijfslogo niet lezen uit file\r\n%1\r\n\r\nBedrijfslogo veld "
                                           "wordt nu leeggemaakt.\r\nStel evt. opnieuw uw bedrijfslogo in in %2.")
                                .arg(file, QStringLiteral("Afleveringsinstellingen")));
    edit->clear();
    d->logoImage->clear();
    // While the window is not shown no OK will follow, so the empty path is written to the
    // settings and the registry at once.
    if (!isVisible()) {
        d->env.delivery->setValue(keys::BedrLogoEdit, QString());
        d->env.settings->Reg().write(keys::BedrLogoEdit, QString());
    }
}

// Refills the four printer combos as the default entry followed by the system's printers. If
// listing fails, only the default entry remains.
void TAflOptForm::FillPrinterLists()
{
    QStringList names;
    try {
        names = d->printer().printers();
    } catch (...) {
    }
    for (const char* name : {"VBAprinterComboBox", "FHprinterComboBox", "VONprinterComboBox", "DirLevprinterComboBox"}) {
        auto* box = findChild<QComboBox*>(L(name));
        // Clearing and refilling would fire the combo handlers, so m_loading is raised around it
        // and then restored to its earlier value.
        const bool was = m_loading;
        m_loading = true;
        box->clear();
        box->addItem(kStandaardPrinter);
        box->addItems(names);
        // Index 0 is only a placeholder; LoadSettings selects the stored printer afterwards.
        box->setCurrentIndex(0);
        m_loading = was;
    }
}

// Lists the trays of the printer named in printerCombo. A trayIndex of 0 or more selects that
// tray, or none when the printer has fewer trays; -1 selects the printer's own current bin. For
// example, a stored index of 5 on a printer with three trays leaves no tray selected.
void TAflOptForm::FillPaperSources(QComboBox* printerCombo, QComboBox* trayCombo, int trayIndex)
{
    // Pending events are handled before the wait cursor goes up, since querying the printer can
    // block.
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    trayCombo->clear();
    try {
        kv::toolkit::PrinterObject& printer = d->printer();
        if (!d->printSet)
            d->printSet = std::make_unique<kv::toolkit::TPrintSet>(printer);
        d->printSet->initialize();
        if (!printer.selectPrinter(printerCombo->currentText()))
            printer.setPrinterIndex(-1); // the default printer
        try {
            d->printSet->loadDeviceMode(false);
        } catch (const kv::toolkit::PrinterError&) {
            printer.setPrinterIndex(-1);
            d->printSet->loadDeviceMode(false);
        }
        const auto bins = d->printSet->getBinNames();
        if (bins && !bins->isEmpty()) {
            trayCombo->addItems(*bins);
            trayCombo->setEnabled(true);
            if (trayIndex >= 0 && trayIndex < trayCombo->count()) {
                trayCombo->setCurrentIndex(trayIndex);
                d->printSet->setBinByIndex(quint8(trayIndex));
            } else if (trayIndex >= 0) {
                trayCombo->setCurrentIndex(-1);
            } else {
                trayCombo->setCurrentIndex(d->printSet->getBinIndex());
            }
        } else {
            // A printer with no trays leaves the list empty and disabled.
            trayCombo->setEnabled(false);
        }
    } catch (...) {
        trayCombo->setCurrentIndex(-1);
    }
    QApplication::restoreOverrideCursor();
}

// --- Services ----------------------------------------------------------------------------------------

void TAflOptForm::CheckInvulcheck(int veilingNr)
{
    const keys::AuctionKeys* auction = keys::auctionKeys(veilingNr);
    if (!auction)
        return;
    const QString name = veilingNr == 1 ? QStringLiteral("FH Aalsmeer")
                         : veilingNr == 3 ? QStringLiteral("FloraHolland")
                                          : QStringLiteral("Plantion");
    if (d->env.settings->Reg().read(auction->invulcheck))
        return;
    const QString question = QStringLiteral("Invulcontrole voor %1 aanvoerbrieven is niet actief.\r\nU wordt aangeraden "
                                            "invulcontrole aan te zetten.\r\n\r\nWilt u %1 invulcontrole nu aanzetten?")
                                 .arg(name);
    if (!d->env.dialogs->yesNo(question))
        return;
    d->env.settings->Reg().write(auction->invulcheck, true);
    LoadSettings(false, false);
}

} // namespace kv::core
