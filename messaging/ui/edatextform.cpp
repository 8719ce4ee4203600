/*
 * A non-modal dialog over received EDA settlements, with a per-note/lot page, a per-day page and a
 * purchase grid below both, all over datasets of one EDAViewer it owns. The viewer is opened on
 * the first show with the environment's auction filter and current note, read again on a page
 * switch and on each return to the window, and closed when the window closes; a purchase edit the
 * database refuses keeps the window open. Dataset signals drive the labels: a note change
 * refreshes the lot count, status icon and BB button, and a purchase change the status-bar count
 * and BB button. Reports print or design from templates in a folder of their own per page under
 * the reports folder.
 */
#include "messaging/ui/edatextform.h"

#include "core/codes/codevalues.h"
#include "core/notes/partijrules.h"
#include "core/report/reportdesign.h"
#include "core/settings/notekeys.h"
#include "core/ui/statusicons.h"
#include "core/ui/templatereport.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/cancellable.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/messagetexts.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/choicelistmodel.h"
#include "platform/ui/databinders.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/itemeditors.h"
#include "platform/ui/lookupcombo.h"
#include "platform/ui/reportpreview.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::messaging {

namespace {

using Nav = kv::ui::DatasetNavigator;

// A grid column over field, 70 pixels wide by default.
kv::ui::GridColumn col(const char* field, const QString& caption, int width = 70)
{
    kv::ui::GridColumn c;
    c.field = QLatin1String(field);
    c.caption = caption;
    c.width = width;
    return c;
}

// The buyer column: a drop-down of the companies with their buyer number at the note's auction.
class BuyerDelegate : public kv::ui::CellDelegate
{
public:
    // activeOnly is asked anew at every edit, so a change of the setting counts from the next
    // edit.
    BuyerDelegate(EDAViewer& viewer, std::function<bool()> activeOnly) : m_viewer(viewer), m_activeOnly(std::move(activeOnly)) {}

    // The buyer list is read again at every edit of a cell, on a busy (0..0) progress box. The
    // scope guard hides that box on success and on an exception. A cancelled read is silent, and
    // any other database error is shown. No editor is made after an error or for an empty list, so
    // the cell stays as it is. The shown texts are rebuilt only when the auction or the
    // active-only choice differs from the last build.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        const int veiling = m_viewer.notes().value(QStringLiteral("JQVEILINGNR")).toInt();
        const bool activeOnly = m_activeOnly();
        try {
            // Every company: read once on the cancellable path, its box showing once it takes a while.
            std::unique_ptr<kv::Progress> progress =
                kv::ui::Dialogs::current().createProgress(QStringLiteral(" Moment, inlezen...."));
            progress->setRange(0, 0);
            const auto hide = qScopeGuard([&progress] { progress->hide(); });
            m_choices = m_viewer.Buyers(veiling, activeOnly, *progress);
        } catch (const kv::db::DbError& e) {
            if (!kv::db::isCancelError(e))
                kv::ui::Dialogs::current().error(kv::db::userMessage(e));
            return nullptr;
        }
        if (m_choices.isEmpty())
            return nullptr;
        const QString kept = QStringLiteral("%1/%2").arg(veiling).arg(activeOnly);
        if (kept != m_textsOf) {
            m_texts.clear();
            m_texts.reserve(m_choices.size());
            for (const BuyerChoice& c : m_choices)
                m_texts << QStringLiteral("%1  %2  %3").arg(c.ean).arg(c.number).arg(c.name);
            m_textsOf = kept;
        }
        auto* box = new kv::ui::DropDown(parent);
        box->setObjectName(QStringLiteral("KoperEANComboBox"));
        box->setMaxVisibleItems(16);
        // The texts at once, not item by item.
        box->setModel(new QStringListModel(m_texts, box));
        kv::ui::sizeForLongList(*box, int(m_texts.size()));
        return box;
    }
    void fillEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // No buyer yet: the box shows none (not the first of the list), and left so, stores none.
        auto* box = static_cast<QComboBox*>(editor);
        // The first buyer with this EAN is shown. An empty or unknown EAN gives index -1, so no
        // buyer is shown and none is stored on commit.
        const QString ean = index.data(kv::ui::GridRawValueRole).toString();
        int shown = -1;
        for (int i = 0; i < m_choices.size() && shown < 0; ++i)
            if (m_choices.at(i).ean == ean)
                shown = i;
        box->setCurrentIndex(shown);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // A name typed that no buyer of the list starts with is refused, not dropped for the buyer shown.
        if (const QString missed = kv::ui::typedMiss(*static_cast<QComboBox*>(editor)); !missed.isEmpty()) {
            const QString text =
                kv::ui::notInListText(missed, model->headerData(index.column(), Qt::Horizontal).toString());
            auto* grid = qobject_cast<kv::ui::GridModel*>(model);
            if (auto* rows = qobject_cast<kv::db::DatasetModel*>(grid ? grid->sourceModel() : model))
                rows->refuseEdit(text);
            else
                kv::ui::Dialogs::current().error(text);
            return;
        }
        // The pick goes to the viewer's PickBuyer, not through the model, so the viewer fills the
        // buyer fields itself; index -1 stores nothing.
        const int i = static_cast<QComboBox*>(editor)->currentIndex();
        if (i >= 0 && i < m_choices.size())
            m_viewer.PickBuyer(m_choices.at(i));
    }

private:
    EDAViewer& m_viewer;
    std::function<bool()> m_activeOnly;
    mutable QList<BuyerChoice> m_choices;
    // The drop-down's texts of m_choices, and which auction and choice they were made for.
    mutable QStringList m_texts;
    mutable QString m_textsOf;
};

// A column picked from fixed choices (text, stored code).
QAbstractItemDelegate* pickList(const QList<QStringList>& choices)
{
    // A lookup with a description and a code column; each choice is a pair in that order.
    return new kv::ui::LookupDelegate({QStringLiteral("Omschrijving"), QStringLiteral("Code")}, 1,
                                      [choices](kv::ui::LookupCombo& box) { box.setRows(choices); });
}

QString fieldText(const kv::db::Dataset& ds, const char* field)
{
    // Empty for a closed or empty dataset, instead of reading a field with no row.
    return ds.isActive() && !ds.isEmpty() ? ds.value(QLatin1String(field)).toString() : QString();
}

} // namespace

// The viewer is made from the environment's connection and lists, which must be set. With
// WA_DeleteOnClose, an accepted close deletes the window, so the destructor follows the viewer's
// Close.
TEDAtextForm::TEDAtextForm(EDAViewerEnvironment env, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)), m_viewer(std::make_unique<EDAViewer>(*m_env.connection, *m_env.lists))
{
    setObjectName(QStringLiteral("EDAtextForm"));
    setWindowTitle(QStringLiteral("EDA tekst"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setProperty("helpContext", 75047);
    resize(900, 700);

    // Note reports under "eda/" and day reports under "edadag/" of the reports folder; both paths
    // end in a slash and are made if missing.
    m_noteFolder = QDir(m_env.reportsFolder).filePath(QStringLiteral("eda")) + QLatin1Char('/');
    m_dayFolder = QDir(m_env.reportsFolder).filePath(QStringLiteral("edadag")) + QLatin1Char('/');
    QDir().mkpath(m_noteFolder);
    QDir().mkpath(m_dayFolder);
    // The environment's hook is looked up at each call, so it can be absent.
    m_viewer->notesChanged = [this] {
        if (m_env.notesChanged)
            m_env.notesChanged();
    };

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->addTab(buildNotePage(), QStringLiteral("Per brief/partij"));
    m_pages->addTab(buildDayPage(), QStringLiteral("Per dag"));
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        try {
            // Tab index 1 is "Per dag".
            ShowPage(index == 1);
        } catch (const std::exception& e) {
            kv::ui::Dialogs::current().error(kv::ui::exceptionMessage(e));
        }
    });
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_pages);
    splitter->addWidget(buildPurchases());
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addWidget(m_statusBar);

    kv::db::Dataset& notes = m_viewer->notes();
    connect(&notes, &kv::db::Dataset::currentRowChanged, this, [this] { noteChanged(); });
    // Both a move to another note and a reread refresh the lot count, status icon and BB button.
    connect(&notes, &kv::db::Dataset::contentChanged, this, [this] { noteChanged(); });
    connect(&m_viewer->purchases(), &kv::db::Dataset::contentChanged, this, [this] {
        // The count is 0 while the purchase dataset is closed.
        m_statusBar->showMessage(kv::texts::format(QStringLiteral("Totaal %d aankopen-records"),
                                                   {m_viewer->purchases().isActive() ? m_viewer->purchases().recordCount() : 0}));
        updateBBButton();
    });
    connect(&m_viewer->lots(), &kv::db::Dataset::currentRowChanged, this, [this] { updateBBButton(); });
}

TEDAtextForm::~TEDAtextForm()
{
    // The grids let go of their models before the models, which have no Qt parent, are deleted;
    // then the viewer closes and drops any unsaved edit.
    for (kv::ui::DataGrid* g : {m_purchaseGrid, m_dayNotesGrid, m_dayLotsGrid})
        g->setSourceModel(nullptr);
    for (kv::db::DatasetModel* m : m_models)
        delete m;
    m_viewer->CloseDiscarding();
}

QWidget* TEDAtextForm::buildNotePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PerAVBTabSheet"));
    kv::db::Dataset* notes = &m_viewer->notes();
    kv::db::Dataset* lots = &m_viewer->lots();

    auto* noteNav = new Nav(page);
    noteNav->setObjectName(QStringLiteral("AVBNavigator"));
    noteNav->setDataset(notes);
    // Newest first: the first button goes to the last note.
    noteNav->setVisibleButtons({Nav::First, Nav::Prior, Nav::Next, Nav::Last});
    noteNav->setButtonText(Nav::First, QStringLiteral("|<"), QStringLiteral("Laatste brief"));
    noteNav->setButtonText(Nav::Prior, QStringLiteral("<"), QStringLiteral("Volgende brief"));
    noteNav->setButtonText(Nav::Next, QStringLiteral(">"), QStringLiteral("Vorige brief"));
    noteNav->setButtonText(Nav::Last, QStringLiteral(">|"), QStringLiteral("Eerste brief"));
    auto* lotNav = new Nav(page);
    lotNav->setObjectName(QStringLiteral("PartijNavigator"));
    lotNav->setDataset(lots);
    lotNav->setVisibleButtons({Nav::First, Nav::Prior, Nav::Next, Nav::Last});
    lotNav->setButtonText(Nav::First, QStringLiteral("|<"), QStringLiteral("Eerste partij"));
    lotNav->setButtonText(Nav::Prior, QStringLiteral("<"), QStringLiteral("Vorige partij"));
    lotNav->setButtonText(Nav::Next, QStringLiteral(">"), QStringLiteral("Volgende  partij"));
    lotNav->setButtonText(Nav::Last, QStringLiteral(">|"), QStringLiteral("Laatste partij"));

    // A read-only edit that follows field of ds.
    auto bound = [page](kv::db::Dataset* ds, const char* field, const char* name) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        kv::ui::bindLineEdit(e, ds, QLatin1String(field));
        return e;
    };
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Aanvoerbriefnr."), page), 0, 0);
    fields->addWidget(bound(notes, "ABVOLGNR", "ABVOLGNR"), 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Partijnr"), page), 0, 2);
    fields->addWidget(bound(lots, "PARTIJNR", "PARTIJNR"), 0, 3);
    m_lotCount = new QLabel(page);
    m_lotCount->setObjectName(QStringLiteral("PartijCountLabel"));
    fields->addWidget(m_lotCount, 0, 4);
    fields->addWidget(new QLabel(QStringLiteral("Veildatum"), page), 1, 0);
    auto* sellDate = new QLineEdit(page);
    sellDate->setObjectName(QStringLiteral("SELLDATE"));
    kv::ui::bindShownValue(sellDate, notes, QStringLiteral("SELLDATE"));
    fields->addWidget(sellDate, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Aanvoerdernr."), page), 1, 2);
    fields->addWidget(bound(notes, "AANVOERDERNR", "AANVOERDERNR"), 1, 3);
    fields->addWidget(new QLabel(QStringLiteral("Veiling"), page), 2, 0);
    auto* veiling = new QLineEdit(page);
    veiling->setObjectName(QStringLiteral("VeilingEdit"));
    veiling->setReadOnly(true);
    fields->addWidget(veiling, 2, 1);
    auto* type = new QLineEdit(page);
    type->setObjectName(QStringLiteral("ABtypeEdit"));
    type->setReadOnly(true);
    fields->addWidget(type, 2, 3);
    fields->addWidget(new QLabel(QStringLiteral("Product"), page), 3, 0);
    fields->addWidget(bound(lots, "PRODUCTCODE", "PRODUCTCODE"), 3, 1);
    fields->addWidget(bound(lots, "ProductNaam", "ProductNaam"), 3, 2, 1, 3);
    // Filled on a move to another note: empty for a closed or empty dataset, no type for auction
    // null or 0, then "BB/FHC" for a nonzero ABTYPE and "Klok" for 0.
    connect(notes, &kv::db::Dataset::currentRowChanged, veiling, [notes, veiling, type] {
        const QVariant v = notes->isActive() && !notes->isEmpty() ? notes->value(QStringLiteral("JQVEILINGNR")) : QVariant();
        veiling->setText(v.isNull() ? QString() : kv::core::VeilingName(v.toInt()));
        const int abtype = notes->isActive() && !notes->isEmpty() ? notes->value(QStringLiteral("ABTYPE")).toInt() : 0;
        type->setText(v.isNull() || v.toInt() == 0 ? QString() : abtype != 0 ? QStringLiteral("BB/FHC") : QStringLiteral("Klok"));
    });

    m_statusImage = new QLabel(page);
    m_statusImage->setObjectName(QStringLiteral("EDAStatusImage"));
    // Four pixels larger than an icon, so a status icon fits with a margin.
    m_statusImage->setFixedSize(kv::core::StatusIconSize + 4, kv::core::StatusIconSize + 4);
    m_statusCaption = new QLabel(page);
    m_statusCaption->setObjectName(QStringLiteral("EDAStatusLabel"));
    m_resetBtn = new QPushButton(QStringLiteral("OK"), page);
    m_resetBtn->setObjectName(QStringLiteral("ResetEDA_OK_BitBtn"));
    m_resetBtn->setToolTip(QStringLiteral("Accepteer correcties/overveilen en zet\r\nEDA status aanvoerbrief op OK."));
    m_bbBtn = new QPushButton(QStringLiteral("BB"), page);
    m_bbBtn->setObjectName(QStringLiteral("SetBBkoperBtn"));
    m_bbBtn->setToolTip(QStringLiteral("Reset kopergegevens vanuit partijgegevens (prijs en kopernaam)\r\n(voor geval van geen "
                                       "EDA of foute/onvolledige EDA informatie)\r\n(alleen voor FHC / BB partijen met 1 "
                                       "aankoop record)"));
    m_printBtn = new QPushButton(QStringLiteral("&Print"), page);
    m_printBtn->setObjectName(QStringLiteral("PrintBtn"));
    m_printBtn->setToolTip(QStringLiteral("Print aanvoerbrief EDA rapport"));
    auto* design = new QPushButton(QStringLiteral("Ontwerp"), page);
    design->setObjectName(QStringLiteral("EditfrEDAReportBitButton"));
    design->setToolTip(QStringLiteral("Bewerk rapport ontwerp met Report designer"));
    auto* help = new QPushButton(QStringLiteral("?"), page);
    help->setObjectName(QStringLiteral("HelpBtn"));
    help->setToolTip(QStringLiteral("Vraag om help"));
    auto* close = new QPushButton(QStringLiteral("&Sluiten"), page);
    close->setObjectName(QStringLiteral("CloseBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_statusImage);
    buttons->addWidget(m_statusCaption);
    buttons->addStretch();
    for (QPushButton* b : {m_resetBtn, m_bbBtn, m_printBtn, design, help, close})
        buttons->addWidget(b);
    connect(m_resetBtn, &QPushButton::clicked, this, [this] { ResetEDA_OK_BitBtnClick(); });
    connect(m_bbBtn, &QPushButton::clicked, this, [this] { SetBBkoperBtnClick(); });
    connect(m_printBtn, &QPushButton::clicked, this,
            [this] { RunReport(1, m_printBtn, kv::core::reports::EdaNoteTemplate, m_noteFolder); });
    connect(design, &QPushButton::clicked, this,
            [this, design] { RunReport(0, design, kv::core::reports::EdaNoteTemplate, m_noteFolder); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* memo = new QPlainTextEdit(page);
    memo->setObjectName(QStringLiteral("EDAMemo"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(QFont(QStringLiteral("Courier New"), 9));
    // The memo shows the current lot's EDAMEMO text.
    kv::ui::bindMemo(memo, lots, QStringLiteral("EDAMEMO"));

    auto* navs = new QHBoxLayout;
    navs->addWidget(noteNav);
    navs->addSpacing(20);
    navs->addWidget(lotNav);
    navs->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(navs);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(memo, 1);
    return page;
}

QWidget* TEDAtextForm::buildDayPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PerDagTabSheet"));
    auto* dayNav = new Nav(page);
    dayNav->setObjectName(QStringLiteral("DagNavigator"));
    dayNav->setDataset(&m_viewer->days());
    dayNav->setVisibleButtons({Nav::First, Nav::Prior, Nav::Next, Nav::Last});
    dayNav->setButtonText(Nav::First, QStringLiteral("|<"), QStringLiteral("Eerste dag"));
    dayNav->setButtonText(Nav::Prior, QStringLiteral("<"), QStringLiteral("Vorige dag"));
    dayNav->setButtonText(Nav::Next, QStringLiteral(">"), QStringLiteral("Volgende dag"));
    dayNav->setButtonText(Nav::Last, QStringLiteral(">|"), QStringLiteral("Laatste dag"));
    auto* day = new QLineEdit(page);
    day->setObjectName(QStringLiteral("VeilDatumEdit"));
    kv::ui::bindShownValue(day, &m_viewer->notes(), QStringLiteral("SELLDATE"));
    m_avbCount = new QLabel(page);
    m_avbCount->setObjectName(QStringLiteral("AVBcountlabel"));
    m_dayPrintBtn = new QPushButton(QStringLiteral("&Print"), page);
    m_dayPrintBtn->setObjectName(QStringLiteral("EDAdayPrintSpeedButton"));
    m_dayPrintBtn->setToolTip(QStringLiteral("Print Partijen"));
    auto* design = new QPushButton(QStringLiteral("Ontwerp"), page);
    design->setObjectName(QStringLiteral("EditfrEDAdagReportBitButton"));
    design->setToolTip(QStringLiteral("Bewerk rapport ontwerp met Report designer"));
    auto* help = new QPushButton(QStringLiteral("?"), page);
    help->setObjectName(QStringLiteral("DagHelpBtn"));
    help->setToolTip(QStringLiteral("Vraag om help"));
    auto* close = new QPushButton(QStringLiteral("&Sluiten"), page);
    close->setObjectName(QStringLiteral("DagCloseBtn"));
    connect(m_dayPrintBtn, &QPushButton::clicked, this,
            [this] { RunReport(1, m_dayPrintBtn, kv::core::reports::EdaDayTemplate, m_dayFolder); });
    connect(design, &QPushButton::clicked, this,
            [this] { RunReport(0, m_dayPrintBtn, kv::core::reports::EdaDayTemplate, m_dayFolder); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* top = new QHBoxLayout;
    top->addWidget(dayNav);
    top->addWidget(new QLabel(QStringLiteral("VeilDatum:"), page));
    top->addWidget(day);
    top->addWidget(m_avbCount);
    top->addStretch();
    for (QPushButton* b : {m_dayPrintBtn, design, help, close})
        top->addWidget(b);

    m_dayNotesGrid = new kv::ui::DataGrid(page);
    m_dayNotesGrid->setObjectName(QStringLiteral("DagAVBGrid"));
    // No Qt parent: kept in m_models and deleted by the destructor once the grids have let go.
    auto* notesModel = new kv::db::DatasetModel(&m_viewer->notes());
    m_models.push_back(notesModel);
    kv::ui::GridColumn veiling = col("JQVEILINGNR", QStringLiteral("Veiling"), 100);
    veiling.format = [](const QVariant& v) { return v.isNull() ? QString() : kv::core::VeilingName(v.toInt()); };
    m_dayNotesGrid->setColumns({col("ABVOLGNR", QStringLiteral("Aanvoerbrief")), col("AANVOERDERNR", QStringLiteral("Aanvoerdernr.")),
                                veiling});
    m_dayNotesGrid->setSourceModel(notesModel);
    m_dayLotsGrid = new kv::ui::DataGrid(page);
    m_dayLotsGrid->setObjectName(QStringLiteral("DagPartijenGrid"));
    auto* lotsModel = new kv::db::DatasetModel(&m_viewer->lots());
    m_models.push_back(lotsModel);
    kv::ui::GridColumn price = col("Bloemprijs", QStringLiteral("Stuksprijs"));
    price.format = kv::core::StemPriceText;
    m_dayLotsGrid->setColumns({col("PARTIJNR", QStringLiteral("Partij"), 45), col("ProductNaam", QStringLiteral("Product"), 150),
                               col("PRODUCTCODE", QStringLiteral("Code")), col("PARTIJPRIJS", QStringLiteral("Partijprijs")),
                               col("AANTALPERFUST", QStringLiteral("Per fust")), col("Bloemcount", QStringLiteral("Totaal")), price,
                               col("PERBOS", QStringLiteral("Per bos"))});
    m_dayLotsGrid->setSourceModel(lotsModel);
    auto* memo = new QPlainTextEdit(page);
    memo->setObjectName(QStringLiteral("EDAdagMemo"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(QFont(QStringLiteral("Courier New"), 9));
    kv::ui::bindMemo(memo, &m_viewer->lots(), QStringLiteral("EDAMEMO"));
    auto* grids = new QHBoxLayout;
    grids->addWidget(m_dayNotesGrid, 1);
    grids->addWidget(m_dayLotsGrid, 2);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(grids, 1);
    layout->addWidget(memo, 1);
    return page;
}

QWidget* TEDAtextForm::buildPurchases()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("KopersPanel"));
    kv::db::Dataset* purchases = &m_viewer->purchases();
    auto* nav = new Nav(box);
    nav->setObjectName(QStringLiteral("KopersNavigator"));
    nav->setDataset(purchases);
    m_purchaseGrid = new kv::ui::DataGrid(box);
    m_purchaseGrid->setObjectName(QStringLiteral("KoperscxGrid"));
    m_purchaseGrid->view()->setObjectName(QStringLiteral("KoperscxGridDBTableView2"));
    auto* model = new kv::db::DatasetModel(purchases);
    m_models.push_back(model);
    // A refused edit (a name the database cannot hold among them) is said, not dropped.
    connect(model, &kv::db::DatasetModel::editFailed, this,
            [](const QString& message) { kv::ui::Dialogs::current().error(message); });
    std::vector<kv::ui::GridColumn> columns;
    kv::ui::GridColumn ean = col("KOPEREAN", QStringLiteral("Koper EAN"), 110);
    const kv::settings::TYqRegistry* reg = m_env.reg;
    // A null registry counts as not active-only.
    ean.delegate = new BuyerDelegate(*m_viewer, [reg] { return reg && reg->read(keys::ActiveEANcomOnly); });
    columns.push_back(ean);
    columns.push_back(col("KOPERNR", QStringLiteral("Kopernr")));
    kv::ui::GridColumn name = col("KOPERNAAM", QStringLiteral("Kopernaam"), 150);
    name.summary = kv::ui::SummaryKind::Count;
    name.summaryFormat = QStringLiteral("%1 aankopen");
    columns.push_back(name);
    kv::ui::GridColumn aantal = col("AANTAL", QStringLiteral("Aantal"));
    aantal.summary = kv::ui::SummaryKind::Sum;
    columns.push_back(aantal);
    // The units a purchase is counted and priced in; "(onbekend)" leaves the field empty.
    const QList<QStringList> units{{QStringLiteral("Stuks"), QStringLiteral("1")},
                                   {QStringLiteral("Bos"), QStringLiteral("2")},
                                   {QStringLiteral("Fust"), QStringLiteral("3")},
                                   {QStringLiteral("Laag (tableaus)"), QStringLiteral("4")},
                                   {QStringLiteral("Container"), QStringLiteral("5")},
                                   {QStringLiteral("(onbekend)"), QString()}};
    kv::ui::GridColumn unit = col("AANTALEENHEID", QStringLiteral("AantalEenheid"));
    // Both unit columns pick from the same list; AANTALEENHEID is shown by its integer code,
    // PRIJSEENHEID by its text value.
    unit.format = [](const QVariant& v) { return kv::core::EenheidText(v.toInt()); };
    unit.delegate = pickList(units);
    columns.push_back(unit);
    kv::ui::GridColumn priceUnit = col("PRIJSEENHEID", QStringLiteral("PrijsEenheid"));
    priceUnit.format = [](const QVariant& v) { return kv::core::messaging::EDAUnitText(v.toString()); };
    priceUnit.delegate = pickList(units);
    columns.push_back(priceUnit);
    kv::ui::GridColumn tot = col("TOTAANTAL", QStringLiteral("TotAantal"));
    tot.summary = kv::ui::SummaryKind::Sum;
    columns.push_back(tot);
    columns.push_back(col("PRIJS", QStringLiteral("Prijs")));
    kv::ui::GridColumn totPrice = col("TOTPRIJS", QStringLiteral("TotPrijs"));
    // An amount: two decimals, as its sum below.
    totPrice.format = [](const QVariant& v) { return v.isNull() ? QString() : QLocale().toString(v.toDouble(), 'f', 2); };
    totPrice.summary = kv::ui::SummaryKind::Sum;
    totPrice.summaryDecimals = 2;
    columns.push_back(totPrice);
    kv::ui::GridColumn currency = col("CURRENCYUNIT", QStringLiteral("Valuta"), 50);
    // Null shows empty, 0 shows "Fl." and any other value "Euro".
    currency.format = [](const QVariant& v) { return v.isNull() ? QString() : v.toInt() == 0 ? QStringLiteral("Fl.") : QStringLiteral("Euro"); };
    currency.delegate = pickList({{QStringLiteral("Fl."), QStringLiteral("0")}, {QStringLiteral("Euro"), QStringLiteral("1")}});
    columns.push_back(currency);
    columns.push_back(col("VEILDATUM", QStringLiteral("Veildatum"), 90));
    columns.push_back(col("VEILTIJD", QStringLiteral("Veiltijd"), 60));
    m_purchaseGrid->setColumns(std::move(columns));
    m_purchaseGrid->setSourceModel(model);
    m_purchaseGrid->setFooterVisible(true);
    m_purchaseGrid->setEditable(true);
    m_purchaseGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* copy = new QAction(QStringLiteral("Kopieer naar Clipboard"), this);
    copy->setObjectName(QStringLiteral("KopieernaarClipboard1"));
    connect(copy, &QAction::triggered, this, [this] { KopieernaarClipboard1Click(); });
    // A menu with the one copy action, at the clicked point.
    connect(m_purchaseGrid->view(), &QWidget::customContextMenuRequested, this, [this, copy](const QPoint& pos) {
        QMenu popup(this);
        popup.addAction(copy);
        popup.exec(m_purchaseGrid->view()->viewport()->mapToGlobal(pos));
    });
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(nav);
    layout->addWidget(m_purchaseGrid);
    return box;
}

void TEDAtextForm::showNonModal()
{
    show();
    raise();
    // raise and activateWindow also bring an already open window to the front.
    activateWindow();
}

void TEDAtextForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The viewer is opened only on the first show; later shows only show the window again.
    if (m_shown)
        return;
    m_shown = true;
    try {
        // -1 when no auction filter is given, and 0 when no current note is given.
        m_viewer->Open(m_env.veilingFilter ? m_env.veilingFilter() : -1, m_env.currentNoteId ? m_env.currentNoteId() : 0);
        ShowPage(m_pages->currentIndex() == 1);
    } catch (const std::exception& e) {
        kv::ui::Dialogs::current().error(kv::ui::exceptionMessage(e));
    }
    // Also after a failure, so the labels match whatever the datasets hold.
    noteChanged();
}

void TEDAtextForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Back in this window: the notes may have changed meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_shown && m_viewer->notes().isActive()) {
        try {
            ShowPage(m_pages->currentIndex() == 1);
        } catch (const std::exception&) {
            // Read again at the next activation.
        }
    }
}

void TEDAtextForm::closeEvent(QCloseEvent* event)
{
    try {
        // The viewer's Close throws when a purchase edit cannot be stored.
        m_viewer->Close();
    } catch (const std::exception& e) {
        // A purchase being edited that the database refuses: the window stays open to mend it.
        kv::ui::Dialogs::current().error(kv::ui::exceptionMessage(e));
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TEDAtextForm::ShowPage(bool perDay)
{
    // 0 when no auction selector is given.
    m_viewer->ShowPage(perDay, m_env.selectorVeiling ? m_env.selectorVeiling() : 0);
    // Counts the notes of the page just shown.
    m_avbCount->setText(kv::texts::format(QStringLiteral("%d aanvoerbrieven"), {m_viewer->notes().recordCount()}));
    noteChanged();
}

void TEDAtextForm::noteChanged()
{
    kv::db::Dataset& lots = m_viewer->lots();
    // For example, "van 4" when the note has four lots, and "van 0" while the lots are closed.
    m_lotCount->setText(QStringLiteral("van %1").arg(lots.isActive() ? lots.recordCount() : 0));
    ShowStatusIcon();
    updateBBButton();
}

void TEDAtextForm::ShowStatusIcon()
{
    const SettlementIcon icon = SettlementIconOf(fieldText(m_viewer->notes(), "STATUS"));
    m_statusCaption->setText(icon.caption);
    // An icon of -1 clears the image; the icon number is also kept as a property of the label.
    m_statusImage->setPixmap(icon.icon >= 0 ? kv::core::StatusIcon(icon.icon) : QPixmap());
    m_statusImage->setProperty("icon", icon.icon);
}

void TEDAtextForm::updateBBButton()
{
    m_bbBtn->setEnabled(m_viewer->CanSetBBkoper());
}

void TEDAtextForm::ResetEDA_OK_BitBtnClick()
{
    try {
        m_viewer->ResetEDA_OK();
    } catch (const std::exception& e) {
        kv::ui::Dialogs::current().error(kv::ui::exceptionMessage(e));
    }
    // Refreshed after a failure as well, as the status may have changed in part.
    ShowStatusIcon();
    updateBBButton();
}

void TEDAtextForm::SetBBkoperBtnClick()
{
    try {
        m_viewer->SetBBkoper();
    } catch (const std::exception& e) {
        kv::ui::Dialogs::current().error(kv::ui::exceptionMessage(e));
    }
}

// Remembers the current note and goes back to it after the report. That is why the note shown
// before the report is current again afterwards. The day layout is chosen when defaultName is the
// day template. The data function reads the viewer only when the report asks for it. An error is
// shown and gives a null preview.
kv::ui::TJQPreviewForm* TEDAtextForm::RunReport(int mode, QWidget* anchor, const QString& defaultName, const QString& folder)
{
    kv::db::Dataset& notes = m_viewer->notes();
    const kv::db::Bookmark mark = notes.bookmark();
    const bool perDay = defaultName == kv::core::reports::EdaDayTemplate;
    kv::core::TemplateReport r;
    r.anchor = anchor;
    r.folder = folder;
    r.standardName = defaultName;
    r.stdReportsFolder = m_env.stdReportsFolder;
    EDAViewer* viewer = m_viewer.get();
    r.data = [viewer, perDay] { return viewer->ReportData(perDay); };
    kv::ui::TJQPreviewForm* preview = nullptr;
    try {
        preview = mode == 1 ? kv::core::PreviewTemplateReport(r, this) : kv::core::EditTemplateReport(r, this);
    } catch (const std::exception& e) {
        kv::ui::Dialogs::current().error(kv::ui::exceptionMessage(e));
    }
    if (mark.isValid())
        notes.gotoBookmark(mark);
    return preview;
}

void TEDAtextForm::KopieernaarClipboard1Click()
{
    // All rows of the purchase grid.
    std::vector<int> rows;
    // All rows are selected, which replaces the user's selection in the grid, and then copied.
    for (int i = 0; i < m_viewer->purchases().recordCount(); ++i)
        rows.push_back(i);
    m_purchaseGrid->selectSourceRows(rows);
    m_purchaseGrid->copyToClipboard();
}

TEDAtextForm* createEDATextForm(const EDAViewerEnvironment& env, QWidget* parent)
{
    // The window deletes itself on close, so the caller does not delete it.
    return new TEDAtextForm(env, parent);
}

} // namespace kv::messaging
