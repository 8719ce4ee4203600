// The direct delivery note window: the editor with prices, costs, the buyer and sending by mail.
#include "supplynotes/ui/directlevform.h"

#include "core/dmod/aflevdmod.h"
#include "core/notes/notestatus.h"
#include "core/settings/deliverykeys.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/notekeys.h"
#include "core/settings/settingsrow.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/lookupcombo.h"
#include "platform/ui/screenfit.h"
#include "supplynotes/directmail.h"
#include "supplynotes/ui/dirlevprintdlg.h"
#include "supplynotes/ui/notetabs.h"
#include "toolkit/format/numformat.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::supplynotes {

using db::Dataset;

namespace {

// Sets the object name and hands back the same pointer, so a widget can be made, named and stored
// in one expression.
template<typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The value from roundedTo(2) is treated as whole hundredths: 12345 becomes 123.45 and is then
// formatted as currency with two decimals in a field of width 18, under the current format
// settings.
QString moneyText(const Money& m)
{
    return toolkit::floatToStrF(static_cast<long double>(m.roundedTo(2)) / 100.0L, toolkit::FloatFormat::Currency, 18, 2,
                                toolkit::currentFormatSettings());
}

// Builds a titled box with one radio button per item and gives back its new QButtonGroup through
// the reference. Button ids equal the item positions (0, 1, …), which is what every checkedId()
// test in this form relies on. No button starts checked.
QGroupBox* radioGroup(QWidget* parent, const QString& title, const QStringList& items, QButtonGroup*& group)
{
    auto* box = new QGroupBox(title, parent);
    auto* l = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items.at(i), box);
        l->addWidget(b);
        group->addButton(b, i);
    }
    return box;
}

// Every caption the first band and the per-fust band can carry. bandIndex searches with the whole
// list, so a band is still found after UpdateNoteKindControls has renamed it.
const QStringList kFirstBand{QStringLiteral("Ptij/Snelcode"), QStringLiteral("Nr./Snelcode")};
const QStringList kPerFustBand{QStringLiteral("Per fst/Tot."), QStringLiteral("Bos/vke / Tot."), QStringLiteral("St./vke / Tot."),
                               QStringLiteral("Bos/Fst / Tot."), QStringLiteral("Stk/Fst / Tot.")};

} // namespace

// Builds on the base editor: it hides the widgets and tabs meant only for auction notes, adds the
// kind controls, the cost, e-mail and lower tabs, and rewires the buttons to this form's handlers.
TDirectLevForm::TDirectLevForm(NoteEditorEnvironment env, QWidget* parent) : TAVBriefForm(std::move(env), parent)
{
    setObjectName(QStringLiteral("DirectLevForm"));
    BaseCaption = QStringLiteral("Leveringsnota directe levering");
    setWindowTitle(BaseCaption);

    // What belongs to auction notes only.
    for (QWidget* w : std::initializer_list<QWidget*>{ABtype, m_paperHolder, VestigingcxDBImageComboBox, GPcode,
                                                      FustenGPGroup, BLOEMISTENKLOK, EENKOOP, SINGLE_AVB, MONSTERBRIEF,
                                                      ZELFKEUREN, NWAGENS, OKNieuwBtn, Veilgroepnr, Qcode}) {
        // Null entries are skipped, so a widget the base form did not create is simply ignored.
        if (w)
            w->hide();
    }
    // The labels are looked up by object name, and a missing label is passed over.
    for (const char* label : {"VeilgroepLabel", "QcodeLabel"})
        if (auto* l = findChild<QLabel*>(QLatin1String(label)))
            l->hide();

    // Upper tabs: "Omschrijving" with the note kind, "Koper", "Kosten" and "E-mail"; the rest hidden.
    PageControl->setTabText(int(NoteTab::Partijen), QStringLiteral("Omschrijving"));
    // The BB tab is reused for the buyer, and the kind controls go above the partijen grid. They
    // are placed only when that page has a vertical box layout.
    PageControl->setTabText(int(NoteTab::BB), QStringLiteral("Koper"));
    if (auto* l = qobject_cast<QVBoxLayout*>(m_pages[int(NoteTab::Partijen)]->layout()))
        l->insertWidget(0, createKindControls());
    // Both tabs are appended after the base tabs. Making the e-mail tab here also creates
    // EKTsendBitBtn, which is connected further down, so this line must come first.
    PageControl->addTab(ui::scrollingPage(createCostsTab()), QStringLiteral("Kosten"));
    PageControl->addTab(ui::scrollingPage(createEmailTab()), QStringLiteral("E-mail"));
    // These tabs stay hidden for a direct delivery.
    for (NoteTab t : {NoteTab::Fust, NoteTab::EAB, NoteTab::Beelden, NoteTab::Resp, NoteTab::SortKenm, NoteTab::Overig})
        setTabVisible(t, false);

    // Lower tabs under the upper ones.
    if (auto* main = qobject_cast<QVBoxLayout*>(layout()))
        main->insertWidget(main->indexOf(PageControl) + 1, createLowerTabs());

    // Buttons.
    CalcBtn = named(new QPushButton(QStringLiteral("&Bereken"), this), "CalcBtn");
    // With auto-default off, the button does not become the default when it has focus, so Enter
    // does not start a calculation.
    CalcBtn->setAutoDefault(false);
    // Scans the top-level layout for the first child row that holds PrintBtn and puts Bereken just
    // before it. If no such row exists, the button gets no layout place.
    if (QLayout* main = layout()) {
        for (int i = 0; i < main->count(); ++i) {
            auto* row = qobject_cast<QBoxLayout*>(main->itemAt(i)->layout());
            if (row && row->indexOf(PrintBtn) >= 0) {
                row->insertWidget(row->indexOf(PrintBtn), CalcBtn);
                break;
            }
        }
    }
    connect(CalcBtn, &QPushButton::clicked, this, [this] { CalcBtnClick(); });
    PrintBtn->setToolTip(QStringLiteral("Print Leveringsnota of Factuur"));
    // The base form's click slots are cut off first. Without this, both the base handler and the
    // override below would run on one click.
    for (QPushButton* b : {OKBtn, PrintBtn, EABoutboxBtn})
        disconnect(b, &QPushButton::clicked, this, nullptr);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(false); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    connect(EABoutboxBtn, &QPushButton::clicked, this, [this] { EABoutboxBtnClick(false); });
    connect(EKTsendBitBtn, &QPushButton::clicked, this, [this] { EABoutboxBtnClick(true); });

    // If the company list cannot be opened, the error is shown and DirLevBedrGegIBCTable stays
    // null. AanvNrcxDBLookupComboBoxPropertiesChange checks for that null.
    try {
        DirLevBedrGegIBCTable = OpenOwnCompanies(connection());
    } catch (const db::DbError& e) {
        error(db::userMessage(e));
    }
    // The connection is made only when the combo box has a field binder child.
    if (auto* binder = AanvNrcxDBLookupComboBox->findChild<ui::FieldBinder*>())
        connect(binder, &ui::FieldBinder::edited, this, [this] { AanvNrcxDBLookupComboBoxPropertiesChange(); });
    connect(m_partijenPage, &PartijenPage::cellEdited, this, [this](const QString& field) { PartijenGridEdited(field); });

    // Partijen bands of a direct delivery.
    PartijenPage& grid = *m_partijenPage;
    // Bands whose caption is in the hidden list are turned off, and the two cost bands are forced
    // on. Every other band keeps the visibility the base form gave it.
    for (int b = 0; b < grid.bandCount(); ++b) {
        const QString caption = grid.bandCaption(b);
        static const QStringList hidden{QStringLiteral("Keurkenmerken"), QStringLiteral("Srv.code/Voorb."),
                                        QStringLiteral("Ordnrs.FHC-BB/Koper"), QStringLiteral("Product Identif."),
                                        QStringLiteral("Pl.Pasp./Land.v.Herk."), QStringLiteral("<ongebr.>/Aanb.r.ID"),
                                        QStringLiteral("Transport/Vervolgtransp"), QStringLiteral("Overslagloc/Eindloc"),
                                        QStringLiteral("Beeldidentificatienrs")};
        if (hidden.contains(caption))
            grid.setBandVisible(b, false);
        else if (caption == u"Kleur/per Bos" || caption == u"Kosten fust/arbeid")
            grid.setBandVisible(b, true);
    }
    // Prices are not typed per partij here. UpdateNoteTypeControls hides these columns again each
    // time it runs.
    grid.setPriceColumnsVisible(false);
    m_bbPage->showBuyerEmail();

    // The partijen grid's footer follows its rows.
    PartijenFooter = named(new QLabel(m_pages[int(NoteTab::Partijen)]), "PartijenFooter");
    // The footer sits under the grid, but only when the Partijen page has a vertical box layout.
    if (auto* l = qobject_cast<QVBoxLayout*>(m_pages[int(NoteTab::Partijen)]->layout()))
        l->addWidget(PartijenFooter);
    // Every change to the model (reset, layout, data, rows added or removed) rebuilds the footer.
    // The connections are made only when the grid widget is an item view that already has a model.
    if (auto* view = qobject_cast<QAbstractItemView*>(grid.gridWidget()); view && view->model()) {
        QAbstractItemModel* model = view->model();
        connect(model, &QAbstractItemModel::modelReset, this, [this] { updatePartijenFooter(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { updatePartijenFooter(); });
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { updatePartijenFooter(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { updatePartijenFooter(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { updatePartijenFooter(); });
    }
}

// Runs from model signals, so any std::exception is absorbed and the footer is left empty rather
// than shown with stale text.
void TDirectLevForm::updatePartijenFooter()
{
    try {
        PartijenFooter->setText(DirectPartijenFooter(partijen(), ReadDirectNoteValues(note())));
    } catch (const std::exception&) {
        PartijenFooter->clear();
    }
}

// Builds the note-kind row. ABTYPE radio: 0 Partijen, 1 table of sales units. Next to it sit the
// sales-unit count (FUSTENPERKAR) and its description (NDANISHNAME), then the count unit
// (REKENEENHEID: 0 Stuks, 1 Bos).
QWidget* TDirectLevForm::createKindControls()
{
    Dataset* n = &note();
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    DirLevABtypecxDBRadioGroup = named(radioGroup(box, QString(), {QStringLiteral("Partijen"),
                                                                    QStringLiteral("Tabel = samenstelling verk. eenheden")},
                                                  m_kindGroup),
                                       "DirLevABtypecxDBRadioGroup");
    ui::bindRadioGroup(DirLevABtypecxDBRadioGroup, m_kindGroup, n, QStringLiteral("ABTYPE"));
    row->addWidget(DirLevABtypecxDBRadioGroup);
    auto* units = new QGridLayout;
    m_ndozenLabel = named(new QLabel(QStringLiteral("Aantal"), box), "NdozenLabel");
    NdozenDBEdit = named(new QLineEdit(box), "NdozenDBEdit");
    ui::bindLineEdit(NdozenDBEdit, n, QStringLiteral("FUSTENPERKAR"));
    m_vkOmschrLabel = named(new QLabel(QStringLiteral("Omschrijving"), box), "VKomschrLabel");
    VKomschrcxDBTextEdit = named(new QLineEdit(box), "VKomschrcxDBTextEdit");
    ui::bindLineEdit(VKomschrcxDBTextEdit, n, QStringLiteral("NDANISHNAME"));
    units->addWidget(m_ndozenLabel, 0, 0);
    units->addWidget(NdozenDBEdit, 0, 1);
    units->addWidget(m_vkOmschrLabel, 1, 0);
    units->addWidget(VKomschrcxDBTextEdit, 1, 1);
    row->addLayout(units);
    // The unit group is not kept as a member. It lives on as a child of its box and is reached
    // only through the click connection below.
    QButtonGroup* unitGroup = nullptr;
    RekenEenheidRgroupcxDBRadioGroup = named(radioGroup(box, QString(), {QStringLiteral("Stuks"), QStringLiteral("Bos")}, unitGroup),
                                             "RekenEenheidRgroupcxDBRadioGroup");
    RekenEenheidRgroupcxDBRadioGroup->setToolTip(QStringLiteral("Eenheid aantallen"));
    ui::bindRadioGroup(RekenEenheidRgroupcxDBRadioGroup, unitGroup, n, QStringLiteral("REKENEENHEID"));
    row->addWidget(RekenEenheidRgroupcxDBRadioGroup);
    row->addStretch();
    // Both groups post at once.
    for (QButtonGroup* g : {m_kindGroup, unitGroup})
        connect(g, &QButtonGroup::idClicked, this, [this] {
            // Any pending note edit is posted before the click handler re-reads ABTYPE and
            // REKENEENHEID from the note.
            if (note().isEditing())
                note().post();
            DirLevABtypecxDBRadioGroupClick();
        });
    return box;
}

// Grid columns: 0 caption, 1 amount, 2 unit, 3 "BTW", 4 rate, 5 "%". Column 6 takes up the spare
// width. The amount lambda captures the row counter r by reference and moves it down one row per
// call.
QWidget* TDirectLevForm::createCostsTab()
{
    Dataset* n = &note();
    auto* tab = named(new QWidget, "TabKosten");
    auto* grid = new QGridLayout(tab);
    int r = 0;
    auto amount = [&](const char* caption, const char* field, QLabel* unit, const char* rateField) {
        grid->addWidget(new QLabel(QLatin1String(caption), tab), r, 0);
        auto* edit = new QLineEdit(tab);
        // The edit is named after its field, so ARBEIDSPRIJS gets "ARBEIDSPRIJSEdit".
        edit->setObjectName(QLatin1String(field) + QStringLiteral("Edit"));
        ui::bindLineEdit(edit, n, QLatin1String(field));
        grid->addWidget(edit, r, 1);
        if (unit)
            grid->addWidget(unit, r, 2);
        if (rateField) {
            grid->addWidget(new QLabel(QStringLiteral("BTW"), tab), r, 3);
            auto* rate = new QLineEdit(tab);
            rate->setObjectName(QLatin1String(rateField) + QStringLiteral("Edit"));
            ui::bindLineEdit(rate, n, QLatin1String(rateField));
            grid->addWidget(rate, r, 4);
            grid->addWidget(new QLabel(QStringLiteral("%"), tab), r, 5);
        }
        ++r;
    };
    // Row 0 has only the VAT rate for the goods (BTWPERC), so its amount column stays empty.
    grid->addWidget(new QLabel(QStringLiteral("BTW"), tab), r, 3);
    auto* goodsRate = named(new QLineEdit(tab), "BTWPERCEdit");
    ui::bindLineEdit(goodsRate, n, QStringLiteral("BTWPERC"));
    grid->addWidget(new QLabel(QStringLiteral("Bloemen/planten"), tab), r, 0);
    grid->addWidget(goodsRate, r, 4);
    grid->addWidget(new QLabel(QStringLiteral("%"), tab), r, 5);
    ++r;
    // Kept as a member so UpdateNoteKindControls can switch it between "per stuk" and "per bos".
    // The fust unit label is not kept and always reads "per stuk".
    ArbeidsprijsUnitLabel = named(new QLabel(QStringLiteral("per stuk"), tab), "ArbeidsprijsUnitLabel");
    amount("Arbeidskosten", "ARBEIDSPRIJS", ArbeidsprijsUnitLabel, "ARBEIDBTWPERC");
    amount("Fust/Verpakkingskosten", "FUSTPRIJS", new QLabel(QStringLiteral("per stuk"), tab), "FUSTBTWPERC");
    amount("Overig", "OVERIGPRIJS", nullptr, "OVERIGBTWPERC");
    grid->addWidget(new QLabel(QStringLiteral("Vakheffing"), tab), r, 0);
    auto* levy = named(new QLineEdit(tab), "VAKHEFPERCEdit");
    ui::bindLineEdit(levy, n, QStringLiteral("VAKHEFPERC"));
    grid->addWidget(levy, r, 1);
    grid->addWidget(new QLabel(QStringLiteral("%"), tab), r, 2);
    // At this point r is 4 (goods row, then three amount rows), so row 5 takes the vertical slack.
    grid->setRowStretch(r + 1, 1);
    grid->setColumnStretch(6, 1);
    return tab;
}

// Method ids: 0 EAB mailbox, 1 the user's mail program. Format ids 0–4 (PDF, RTF, HTML, Excel,
// text) are the same numbers passed to SendDirectMail.
QWidget* TDirectLevForm::createEmailTab()
{
    auto* tab = named(new QWidget, "TabEmail");
    auto* l = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    EmailMethod = named(radioGroup(tab, QStringLiteral("Verzenden"),
                                   {QStringLiteral("E-mail via EAB postbus"), QStringLiteral("Direct via e-mail programma")},
                                   m_methodGroup),
                        "EmailMethod");
    Emailformat = named(radioGroup(tab, QStringLiteral("Verzend nota/factuur als"),
                                   {QStringLiteral("PDF         (bijlage, Acrobat reader)"),
                                    QStringLiteral("RTF         (bijlage voor Word)"),
                                    QStringLiteral("HTML       (HTML of bijlage, Int.Expl.)"),
                                    QStringLiteral("MS Excel (bijlage)"), QStringLiteral("Text in e-mail")},
                                   m_formatGroup),
                        "Emailformat");
    // These are only the defaults. FormShow later applies the choices stored in the registry.
    m_methodGroup->button(0)->setChecked(true);
    m_formatGroup->button(4)->setChecked(true);
    connect(m_methodGroup, &QButtonGroup::idClicked, this, [this] { EmailOptRadioGroupClick(); });
    connect(m_formatGroup, &QButtonGroup::idClicked, this, [this] { EmailOptRadioGroupClick(); });
    row->addWidget(EmailMethod);
    row->addWidget(Emailformat);
    row->addStretch();
    l->addLayout(row);
    NewMailTextBtn = named(new QPushButton(QStringLiteral("Nieuwe nota/&factuur voor EAB postbus"), tab), "NewMailTextBtn");
    NewMailTextBtn->setToolTip(
        QStringLiteral("Genereer nieuwe e-mail nota/factuur-tekst van gegevens\r\nvoor verzenden via EAB postbus"));
    EditMailTextBtn = named(new QPushButton(QStringLiteral("Be&werk nota/factuur tekst"), tab), "EditMailTextBtn");
    EditMailTextBtn->setToolTip(QStringLiteral("Bewerk e-mail nota/factuur-tekst voor EAB postbus,\r\nof begeleidende tekst "
                                               "directe e-mail via e-mail programma.\r\n"));
    connect(NewMailTextBtn, &QPushButton::clicked, this, [this] { NewMailTextBtnClick(); });
    connect(EditMailTextBtn, &QPushButton::clicked, this, [this] { EditMailTextBtnClick(); });
    // Created here, during the constructor's addTab call, and connected in the constructor after
    // that.
    EKTsendBitBtn = named(new QPushButton(QStringLiteral("&EKT naar postbus"), tab), "EKTsendBitBtn");
    // Moving the base form's button into this tab hides it, as Qt does on any reparent, so it is
    // shown again below.
    EABoutboxBtn->setParent(tab);
    // Each button gets its own row with a stretch after it, so it keeps its natural width.
    for (QPushButton* b : {NewMailTextBtn, EditMailTextBtn, EABoutboxBtn, EKTsendBitBtn}) {
        b->setAutoDefault(false);
        auto* br = new QHBoxLayout;
        br->addWidget(b);
        br->addStretch();
        l->addLayout(br);
    }
    EABoutboxBtn->show();
    l->addStretch();
    return tab;
}

// Three tabs below the note: totals (excluding VAT in column 1, including VAT in column 3), the
// printed terms, and the specification memo.
QTabWidget* TDirectLevForm::createLowerTabs()
{
    m_lowerTabs = named(new QTabWidget(this), "LowerPageControl");
    auto* totals = named(new QWidget, "TabTotalen");
    auto* g = new QGridLayout(totals);
    // The lambda fills the member pointer through the reference and right-aligns the label so
    // amounts line up.
    auto label = [&](QLabel*& l, const char* name, int row, int column) {
        l = named(new QLabel(totals), name);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(90);
        g->addWidget(l, row, column);
    };
    auto caption = [&](const char* text, int row, int column) { g->addWidget(new QLabel(QLatin1String(text), totals), row, column); };
    caption("Bloemen/planten", 0, 0);
    label(StuksLabel, "StuksLabel", 0, 1);
    caption("incl. BTW", 0, 2);
    label(Totbloemenlab, "Totbloemenlab", 0, 3);
    caption("Fust/Verpakking", 1, 0);
    label(FustKostenLab, "FustKostenLab", 1, 1);
    caption("incl. BTW", 1, 2);
    label(Totfustlab, "Totfustlab", 1, 3);
    caption("Arbeidskosten", 2, 0);
    label(ArbeidsKostenLab, "ArbeidsKostenLab", 2, 1);
    caption("incl. BTW", 2, 2);
    label(TotArbeidsKostenLab, "TotArbeidsKostenLab", 2, 3);
    caption("Overig incl. BTW", 3, 2);
    label(Totoveriglab, "Totoveriglab", 3, 3);
    caption("Vakheffing", 4, 2);
    label(VakheffingLabel, "VakheffingLabel", 4, 3);
    caption("Totaal nota", 5, 2);
    label(Totnotalab, "Totnotalab", 5, 3);
    QFont bold = Totnotalab->font();
    bold.setBold(true);
    Totnotalab->setFont(bold);
    g->setColumnStretch(4, 1);
    m_lowerTabs->addTab(ui::scrollingPage(totals), QStringLiteral("Totalen"));

    auto* terms = named(new QWidget, "TabVoorwaarden");
    auto* tl = new QVBoxLayout(terms);
    tl->addWidget(new QLabel(QStringLiteral("Let op: deze voorwaarden kunt u in de Afleveringsinstellingen instellen. "
                                            "Aanpassingen gelden alleen bij printout en worden niet opgeslagen."),
                             terms));
    // These memos are not bound to the note. FormShow fills them from the settings row and finds
    // them by these object names.
    for (const char* name : {"LEVVOORW", "BETVOORW"}) {
        auto* memo = new QPlainTextEdit(terms);
        memo->setObjectName(QLatin1String(name));
        memo->setMaximumHeight(60);
        tl->addWidget(memo);
    }
    m_lowerTabs->addTab(ui::scrollingPage(terms), QStringLiteral("Voorwaarden"));

    auto* spec = named(new QWidget, "TabSpecificatieOverige");
    auto* sl = new QVBoxLayout(spec);
    auto* memo = named(new QPlainTextEdit(spec), "SpecificatieOverigeMemo");
    // The memo is bound to the note field ABVOLGNRS_VOLGWAGENS.
    ui::bindMemo(memo, &note(), QStringLiteral("ABVOLGNRS_VOLGWAGENS"));
    sl->addWidget(memo);
    m_lowerTabs->addTab(ui::scrollingPage(spec), QStringLiteral("Specificatie Overige"));
    // The height cap keeps the upper tabs as the main area of the window.
    m_lowerTabs->setMaximumHeight(200);
    return m_lowerTabs;
}

// --- Checks ---

QString TDirectLevForm::GetMissingField()
{
    // The note number is the only required field. An empty string means nothing is missing.
    if (AVBnrcxDBMaskEdit->text().trimmed().isEmpty())
        return QStringLiteral("Aanvoerbriefnr. niet ingevuld");
    return {};
}

bool TDirectLevForm::CheckAuctionRules(QString& msg)
{
    // Always passes, with an empty message.
    msg.clear();
    return true;
}

// The base column options are not applied. The band layout comes from the constructor and
// UpdateNoteKindControls.
void TDirectLevForm::ApplyColumnOptions() {}

// --- Totals ---

void TDirectLevForm::clearTotalLabels()
{
    // Clears all nine total labels, including the levy and the note total.
    for (QLabel* l : {StuksLabel, FustKostenLab, Totbloemenlab, Totfustlab, Totoveriglab, Totnotalab, ArbeidsKostenLab,
                      TotArbeidsKostenLab, VakheffingLabel})
        l->clear();
}

void TDirectLevForm::showTotals()
{
    // The footer is refreshed together with the totals.
    updatePartijenFooter();
    // The amounts as the documents show them, so that window and paper agree to the cent.
    const DirectDocumentAmounts t = DirectDocumentAmountsOf(ReadDirectNoteValues(note()), m_totals);
    StuksLabel->setText(QStringLiteral("%1 stuks = %2").arg(t.units).arg(moneyText(t.goods)));
    // A levy of zero or less leaves the label blank instead of showing 0.00.
    VakheffingLabel->setText(t.levy.raw() > 0 ? moneyText(t.levy) : QString());
    Totbloemenlab->setText(moneyText(t.goodsIncl));
    FustKostenLab->setText(moneyText(t.fust));
    Totfustlab->setText(moneyText(t.fustIncl));
    ArbeidsKostenLab->setText(moneyText(t.arbeid));
    TotArbeidsKostenLab->setText(moneyText(t.arbeidIncl));
    Totoveriglab->setText(moneyText(t.overigIncl));
    Totnotalab->setText(moneyText(t.total));
}

// Order matters. The note check runs only while the window is visible. A partij still being
// inserted blocks the calculation. Controls are taken over and the note and partijen are posted
// before ApplyDirectTotals reads them.
bool TDirectLevForm::CalculateTotals()
{
    if (isVisible() && !CheckNote())
        return false;
    Dataset& p = partijen();
    // Returns false without any message while a new partij row is unposted.
    if (p.state() == db::DatasetState::Insert)
        return false;
    try {
        takeOverControls();
        if (note().isEditing())
            note().post();
        if (p.isEditing())
            p.post();
        m_totals = ApplyDirectTotals(note(), p);
        // m_totals and m_hasTotals change only after ApplyDirectTotals succeeds, so a failed run
        // keeps the previous totals.
        m_hasTotals = true;
        showTotals();
        return true;
    } catch (const db::UnstorableTextError& e) {
        // A typed text: the user reads which and why.
        error(e.message());
        return false;
    } catch (const db::DbError& e) {
        // When ShowNumberTaken returns false, the generic calculation message is shown instead.
        if (!noteEdit().ShowNumberTaken(e))
            error(DirectCalculationError());
        return false;
    } catch (const std::exception&) {
        // Money past 15 digits, or a price the database refused.
        error(DirectCalculationError());
        return false;
    }
}

// Puts the note into edit mode, reads REKENEENHEID (1 means bunches) and ABTYPE, and then relabels
// and shows or hides bands. Example: ABTYPE 1 with REKENEENHEID 1 gives "Nr./Snelcode" and
// "Bos/vke / Tot.", hides the cart and Fstn bands, and sets the labour unit to "per bos".
void TDirectLevForm::UpdateNoteKindControls()
{
    Dataset& n = note();
    Dataset& p = partijen();
    if (!n.isEditing())
        n.edit();
    const bool bunches = n.value(QStringLiteral("REKENEENHEID")).toInt() == 1;
    const int kind = n.value(QStringLiteral("ABTYPE")).toInt();
    ArbeidsprijsUnitLabel->setText(bunches ? QStringLiteral("per bos") : QStringLiteral("per stuk"));
    PartijenPage& grid = *m_partijenPage;
    // Each index is -1 when no band carries any of the listed captions, and such a band is skipped
    // below.
    const int first = bandIndex(kFirstBand);
    const int perFust = bandIndex(kPerFustBand);
    const int carts = bandIndex({QStringLiteral("Wgns Fst/Wgn")});
    const int fstn = bandIndex({QStringLiteral("Fstn/code")});
    if (kind == 1) {
        if (first >= 0)
            grid.setBandCaption(first, QStringLiteral("Nr./Snelcode"));
        // Called only for the table-of-sales-units kind, after the first band has been renamed.
        ApplyDirectSalesUnitKind(n, p);
        if (perFust >= 0)
            grid.setBandCaption(perFust, bunches ? QStringLiteral("Bos/vke / Tot.") : QStringLiteral("St./vke / Tot."));
        if (carts >= 0)
            grid.setBandVisible(carts, false);
    } else {
        if (first >= 0)
            grid.setBandCaption(first, QStringLiteral("Ptij/Snelcode"));
        if (perFust >= 0)
            grid.setBandCaption(perFust, bunches ? QStringLiteral("Bos/Fst / Tot.") : QStringLiteral("Stk/Fst / Tot."));
        if (carts >= 0)
            grid.setBandVisible(carts, deliveryBool(keys::WgnsInPregels));
    }
    // The Fstn band shows only for kind 0.
    if (fstn >= 0)
        grid.setBandVisible(fstn, kind == 0);
    // The sales-unit widgets follow the checked radio button, not the ABTYPE value read above.
    const bool units = m_kindGroup->checkedId() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{VKomschrcxDBTextEdit, m_vkOmschrLabel, NdozenDBEdit, m_ndozenLabel,
                                                      RekenEenheidRgroupcxDBRadioGroup})
        w->setVisible(units);
    UpdateSortColumns(false);
}

// Returns the first band whose current caption is in the list, or -1 when there is none.
int TDirectLevForm::bandIndex(const QStringList& captions) const
{
    for (int b = 0; b < m_partijenPage->bandCount(); ++b)
        if (captions.contains(m_partijenPage->bandCaption(b)))
            return b;
    return -1;
}

// --- E-mail tab ---

void TDirectLevForm::UpdateNoteTypeControls(bool initial)
{
    // The buyer tab is always visible. Partijen is brought forward only on the first call.
    setTabVisible(NoteTab::BB, true);
    if (initial)
        activateTab(NoteTab::Partijen);
    EABoutboxBtn->setEnabled(true);
    const quint32 flags = statusFlags();
    // The format choice is enabled only for the mail-program route (id 1). For the EAB mailbox
    // route the format is forced to HTML (id 2), and only that route may generate a new mail text.
    const bool direct = m_methodGroup->checkedId() == 1;
    Emailformat->setEnabled(direct);
    NewMailTextBtn->setEnabled(!direct);
    if (!direct)
        m_formatGroup->button(2)->setChecked(true);
    EditMailTextBtn->setText(direct ? QStringLiteral("Be&werk begeleidende tekst") : QStringLiteral("Be&werk nota/factuur tekst"));
    UpdateEABButton(flags);
    UpdateEKTButton(flags);
    // Hidden again on every call, matching the constructor.
    m_partijenPage->setPriceColumnsVisible(false);
}

void TDirectLevForm::UpdateEABButton(quint32 flags)
{
    // Until createEmailTab has made the method group, the base form's button logic applies.
    if (!m_methodGroup)
        return TAVBriefForm::UpdateEABButton(flags);
    const EABButtonState s = DirectEABButtonState(m_methodGroup->checkedId(), flags);
    EABoutboxBtn->setText(s.caption);
    EABoutboxBtn->setToolTip(s.hint);
    EABoutboxBtn->setEnabled(s.enabled);
}

// The EKT button depends on the status flags alone, not on the chosen method.
void TDirectLevForm::UpdateEKTButton(quint32 flags)
{
    const EABButtonState s = DirectEKTButtonState(flags);
    EKTsendBitBtn->setText(s.caption);
    EKTsendBitBtn->setToolTip(s.hint);
    EKTsendBitBtn->setEnabled(s.enabled);
}

// Any click in the method or format group refreshes the dependent controls and buttons.
void TDirectLevForm::EmailOptRadioGroupClick()
{
    UpdateNoteTypeControls(false);
}

bool TDirectLevForm::PutInOutbox()
{
    // The button is refreshed after the base call because moving to the outbox can change the
    // status flags. The base result is passed through unchanged.
    const bool done = TAVBriefForm::PutInOutbox();
    UpdateEABButton(statusFlags());
    return done;
}

// Three routes. The EKT button needs a non-blank EKT address that is not refused, and the note
// number must be allowed to leave. Method 0 needs a non-blank mail text, a buyer address, a text
// matching the note, and numbers allowed to leave, checked in that order with later checks skipped
// after a failure. Method 1 sends through the mail program in the chosen format.
void TDirectLevForm::EABoutboxBtnClick(bool fromEKTButton)
{
    Dataset& n = note();
    if (fromEKTButton) {
        const QString ekt = n.value(QStringLiteral("KoperEmailEKT")).toString();
        if (ekt.trimmed().isEmpty())
            error(QStringLiteral("Kan geen EKT zenden. EKT e-mail adres niet ingevuld bij afnemer.\r\nVul EKT email in in Afnemerlijst."));
        else if (const QString refused = BuyerEktAddressRefusal(n.value(QStringLiteral("KoperNaam")).toString(), ekt);
                 !refused.isEmpty())
            error(refused);
        else if (NoteNumberMayLeave())
            DocumentLeft(core::DocumentExit::EKTInOutbox, {}, {});
    } else if (m_methodGroup->checkedId() == 0) {
        // A text made only of whitespace counts as empty.
        if (DirectMailText(n).trimmed().isEmpty())
            error(QStringLiteral("Leeg text e-mail bericht, Maak eerst nieuw e-mail bericht"));
        else if (CheckBuyerAddress() && MailTextFitsNote())
            if (const std::optional<QList<core::DocumentNumber>> numbers = MailTextNumbersMayLeave())
                noteEdit().EABoutbox(*numbers);
    } else {
        SendDirectMail(m_formatGroup->checkedId());
    }
    // Both buttons are refreshed whatever happened above, because every route can change the
    // status flags.
    const quint32 flags = statusFlags();
    UpdateEABButton(flags);
    UpdateEKTButton(flags);
}

// --- Handlers ---

void TDirectLevForm::FormShow()
{
    // If there are stored, posted partijen, the totals are computed early so the kind controls and
    // footer see them.
    TAVBriefForm::FormShow();
    if (partijen().isActive() && !partijen().isEmpty() && partijen().state() != db::DatasetState::Insert)
        CalculateTotals();
    AVBnrcxDBMaskEdit->setEnabled(true);
    UpdateNoteKindControls();
    // Stored ids with no matching button are ignored and the defaults stay. After this,
    // UpdateNoteTypeControls forces format 2 whenever the method is 0, so a stored PDF choice (0)
    // becomes HTML for the EAB mailbox route.
    const int method = regInt(keys::EmailMethod);
    const int format = regInt(keys::EmailFormat);
    if (QAbstractButton* b = m_methodGroup->button(method))
        b->setChecked(true);
    if (QAbstractButton* b = m_formatGroup->button(format))
        b->setChecked(true);
    UpdateNoteTypeControls(false);
    // The terms as the delivery settings hold them; changed here they only go to the printout.
    const QVariantMap terms = core::settingsrow::read(connection(), {QStringLiteral("LEVVOORW"), QStringLiteral("BETVOORW")});
    for (const char* name : {"LEVVOORW", "BETVOORW"})
        if (auto* memo = findChild<QPlainTextEdit*>(QLatin1String(name)))
            memo->setPlainText(terms.value(QLatin1String(name)).toString());
    CalcBtn->raise();
    // The labels are emptied, and only an existing note gets them filled again.
    clearTotalLabels();
    if (editingExisting())
        CalculateTotals();
}

void TDirectLevForm::CalcBtnClick()
{
    // Switches to the totals tab and the partijen, and updates the kind controls before
    // calculating, so ApplyDirectSalesUnitKind has run for a table-kind note.
    m_lowerTabs->setCurrentIndex(0);
    activateTab(NoteTab::Partijen);
    UpdateNoteKindControls();
    CalculateTotals();
}

void TDirectLevForm::DirLevABtypecxDBRadioGroupClick()
{
    UpdateNoteKindControls();
    // The hint appears only while the window is visible, when a sales-unit count is set and a
    // dialogs object exists.
    if (isVisible() && note().value(QStringLiteral("FUSTENPERKAR")).toInt() > 0 && m_env.dialogs)
        m_env.dialogs->information(QStringLiteral("Druk op de \"Bereken\" knop\rom de wijziging van Rekeneenheid te effectueren"));
}

void TDirectLevForm::InstBtnClick()
{
    // After the settings dialog the form is reactivated and the kind controls rerun, so a changed
    // WgnsInPregels setting reaches the cart band.
    TAVBriefForm::InstBtnClick();
    FormActivate();
    UpdateNoteKindControls();
}

void TDirectLevForm::OKBtnClick(bool nextNote)
{
    // A partij being typed is posted first, so that it is priced and booked; any failure keeps the window open.
    Dataset& p = partijen();
    // A failed post is swallowed here. If the row is still being inserted, CalculateTotals then
    // returns false and the window stays open.
    if (p.state() == db::DatasetState::Insert) {
        try {
            takeOverControls();
            p.post();
        } catch (const std::exception&) {
        }
    }
    if (!CalculateTotals())
        return;
    // Each later step runs only if the previous one succeeded: totals, then the editor's OK, then
    // booking the purchases.
    const NoteEdit::OkResult result = noteEdit().Ok(nextNote);
    if (result != NoteEdit::OkResult::Done)
        return;
    if (!BookPurchases())
        return;
    // The buyer filter and the mail choices are stored only after a completed OK. FormShow reads
    // the method and format back.
    if (m_env.reg) {
        m_env.reg->write(keys::ActiveEANcomOnly, m_bbPage->activeBuyersOnly());
        m_env.reg->write(keys::EmailMethod, m_methodGroup->checkedId());
        m_env.reg->write(keys::EmailFormat, m_formatGroup->checkedId());
    }
    finish(QDialog::Accepted);
}

void TDirectLevForm::PrintBtnClick()
{
    // Pending edits must be stored before printing. A database error ends the print after its
    // message.
    try {
        takeOverControls();
        if (note().isEditing())
            note().post();
        if (partijen().isEditing())
            partijen().post();
    } catch (const db::DbError& e) {
        if (!noteEdit().ShowNumberTaken(e))
            error(kv::db::userMessage(e));
        return;
    }
    // A buyer is required: an EANBUYER of zero or less stops the print.
    if (note().value(QStringLiteral("EANBUYER")).toLongLong() <= 0) {
        error(QStringLiteral("Koper niet ingevuld"));
        return;
    }
    if (!CalculateTotals())
        return;
    // The dialog is owned by the unique_ptr and deleted when exec returns.
    std::unique_ptr<TDirLevPrintDlgForm> dialog(
        createPrintDialog(QStringLiteral("Print Lev.nota/factuur directe levering no. ") + note().value(QStringLiteral("ABVOLGNR")).toString()));
    dialog->exec();
}

TDirectLevForm::~TDirectLevForm() = default;

// Moves the own-company dataset to the key chosen in the combo box. Nothing happens when the
// dataset could not be opened.
void TDirectLevForm::AanvNrcxDBLookupComboBoxPropertiesChange()
{
    if (!DirLevBedrGegIBCTable)
        return;
    try {
        LocateOwnCompany(*DirLevBedrGegIBCTable, AanvNrcxDBLookupComboBox->currentKey());
    } catch (const db::DbError& e) {
        error(db::userMessage(e));
    }
}

void TDirectLevForm::PartijenGridEdited(const QString& field)
{
    // Grid edits made while the window is hidden are not applied.
    if (!isVisible())
        return;
    try {
        ApplyDirectGridEdit(partijen(), field);
    } catch (const db::DbError& e) {
        error(db::userMessage(e));
    }
}

// Without a dialogs object in the environment, the message is dropped.
void TDirectLevForm::error(const QString& text)
{
    if (m_env.dialogs)
        m_env.dialogs->error(text);
}

} // namespace kv::supplynotes
