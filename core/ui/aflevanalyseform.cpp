/*
 * A dialog that analyses deliveries on five tab pages: buyer list, top-ten buyers chart,
 * purchases, history chart and partijen. The top panel's choices (auction, product type, selected
 * list or all lists) feed the query builders. RefreshActiveTab reads only the page on view, and it
 * is triggered by refreshOnUserChange and pageChanged, while m_settingByCode stops refreshes when
 * code sets those controls. Every page read goes through openPageQuery and its cancellable
 * progress box, and a cancel by the user is passed over silently. showEvent restores layouts and
 * stored choices and starts the first read; done writes them back and closes the datasets.
 */
#include "core/ui/aflevanalyseform.h"

#include "core/settings/analysiskeys.h"
#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod.h"
#include "core/notes/partijrules.h"
#include "core/settings/generalkeys.h"
#include "core/ui/gridlayoutfile.h"
#include "core/ui/chartreport.h"
#include "core/ui/historychart.h"
#include "core/ui/kopersreport.h"
#include "core/ui/tablelayoutfile.h"
#include "core/ui/toptienchart.h"
#include "core/ui/yqutilui.h"
#include "core/util/jqglobal.h"
#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/print/printsession.h"
#include "platform/report/preparedreport.h"
#include "platform/settings/storekeys.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/gridtablereport.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/printtarget.h"
#include "platform/ui/progressbox.h"
#include "platform/waitcursor.h"
#include "toolkit/ui/numfld.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QShowEvent>
#include <QTableView>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace kv::core {

namespace {

// A null caption gives an empty caption, and the width defaults to 80.
ui::GridColumn col(const QString& field, const char* caption = nullptr, int width = 80)
{
    ui::GridColumn c;
    c.field = field;
    c.caption = caption ? QString::fromUtf8(caption) : QString();
    c.width = width;
    return c;
}

ui::GridColumn right(ui::GridColumn c)
{
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// The default -1 is passed to summaryDecimals unchanged. Summed columns are also right-aligned.
ui::GridColumn summed(ui::GridColumn c, int decimals = -1)
{
    c = right(std::move(c));
    c.summary = ui::SummaryKind::Sum;
    c.summaryDecimals = decimals;
    return c;
}

// A column of the purchase queries whose text the data module gives.
ui::GridColumn purchaseText(ui::GridColumn c, db::Dataset& dataset)
{
    // The field is copied and the dataset held by pointer because the lambda lives on in the
    // column. The dataset must therefore live as long as the column does.
    const QString field = c.field;
    db::Dataset* ds = &dataset;
    c.rowFormat = [field, ds](int row, const QVariant& v) {
        // A row outside the dataset's current rows shows the raw value's text. The raw text is
        // also used when the data module gives no text for that field.
        if (row < 0 || row >= ds->recordCount())
            return v.toString();
        return AflevDMod::PurchaseQueryDisplayText(ds->record(row), field).value_or(v.toString());
    };
    return c;
}

ui::GridColumn coded(ui::GridColumn c, std::function<QString(const QVariant&)> text)
{
    c.format = std::move(text);
    return c;
}

struct Choice
{
    const char* text;
    int value;
};

// Each value is the auction code stored as item data, and 0 means all auctions. The values are not
// consecutive, so readSettings finds a stored code with findData rather than using it as an index.
const Choice kVeilingChoices[] = {{"Alle ", 0},          {"FH Aalsmeer", 1}, {"FloraHolland", 3},
                                  {"Plantion", 4},       {"Rhein-Maas", 24}, {"Directe levering", 5}};
// The item index is the product type passed to the buyers query, and index 0 means all types.
const char* const kProductTypes[] = {"Alle / algemeen", "Tulpen", "Irissen", "Planten", "Rozen", "Lelies"};

} // namespace

TAflevAnalyseForm::TAflevAnalyseForm(db::Connection& conn, AflevDMod& aflev, settings::TYqRegistry& reg,
                                     ui::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent)
    , m_conn(conn)
    , m_aflev(aflev)
    , m_reg(reg)
    , m_dialogs(dialogs)
    , m_partijen(std::make_unique<db::Dataset>(conn))
{
    setObjectName(QStringLiteral("AflevAnalyseForm"));
    setWindowTitle(QStringLiteral("Afleverings-analyse"));
    setProperty("helpTopic", 75052);
    // The rows follow tableOf's order: 0 buyers, 1 purchases, 2 partijen. Each row holds the
    // settings name and the standard print title.
    const char* const tables[][2] = {{"KoperstabelSettings", "Koperslijst"},
                                     {"AankopentabelSettings", "Aankopentabel"},
                                     {"AnalysePartijentabelSettings", "Aanvoerbriefpartijentabel"}};
    for (size_t i = 0; i < m_tables.size(); ++i) {
        m_tables[i].name = tables[i][0];
        m_tables[i].standard.title = QString::fromUtf8(tables[i][1]);
        m_tables[i].standard.orientation = QPageLayout::Landscape;
        // The settings start as a copy of the standard layout, which a revert without a report
        // folder falls back to.
        m_tables[i].settings = m_tables[i].standard;
    }
    m_partijen->setObjectName(QStringLiteral("PartijenTableIBCQuery"));
    m_partijen->setReadOnly(true);
    // This dataset is owned by the form. The buyers and purchases datasets belong to the data
    // module.
    addPartijenAnalysisFields(*m_partijen);

    // While it shows nothing else takes input: the connection is the read's meanwhile.
    m_progress = new ui::TProgressBox(this);
    m_progress->setWindowModality(Qt::ApplicationModal);

    auto* layout = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    buildTopPanel(panel);
    layout->addWidget(panel);
    auto* bar = new QWidget(this);
    buildToolbar(bar);
    layout->addWidget(bar);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->addTab(buildKopersPage(), QStringLiteral("Koperslijst"));
    m_pages->addTab(buildTopTienPage(), QStringLiteral("Kopers top-tien"));
    m_pages->addTab(buildAankopenPage(), QStringLiteral("Aankopen"));
    m_pages->addTab(buildHistoriePage(), QStringLiteral("Historie"));
    m_pages->addTab(buildPartijenPage(), QStringLiteral("Partijen"));
    layout->addWidget(m_pages, 1);
    // The signal is connected after every tab is added, so adding the first tab does not call
    // pageChanged while pages are still being built.
    connect(m_pages, &QTabWidget::currentChanged, this, &TAflevAnalyseForm::pageChanged);
    // Page Up and Down page the history, whatever control has the focus.
    auto* historyUp = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
    connect(historyUp, &QShortcut::activated, this, [this] {
        // History pages are numbered from 1 to pageCount, so both keys stop at the ends.
        if (m_history->currentPage() > 1)
            m_history->ShowHistoryPage(m_history->currentPage() - 1);
    });
    auto* historyDown = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    connect(historyDown, &QShortcut::activated, this, [this] {
        if (m_history->currentPage() < m_history->pageCount())
            m_history->ShowHistoryPage(m_history->currentPage() + 1);
    });
    m_historyKeys = {historyUp, historyDown};
    // The keys stay off until pageChanged enables them on the history page, so Page Up and Down
    // behave normally on the other pages.
    for (QObject* key : m_historyKeys)
        static_cast<QShortcut*>(key)->setEnabled(false);
    // This runs after the build functions, so all three grid pointers are set.
    for (ui::DataGrid* grid : {m_kopersGrid, m_aankopenGrid, m_partijenGrid})
        grid->view()->horizontalHeader()->setToolTip(
            QStringLiteral("Klik op kolomkop voor sorteren op. Shift-klik voor samengesteld sorteren."));
    resize(1000, 680);
}

TAflevAnalyseForm::~TAflevAnalyseForm() = default;

void TAflevAnalyseForm::buildTopPanel(QWidget* panel)
{
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    m_veiling = new kv::ui::DropDown(panel);
    m_veiling->setObjectName(QStringLiteral("VeilingSelectcxImageComboBox"));
    for (const Choice& c : kVeilingChoices)
        m_veiling->addItem(QString::fromUtf8(c.text), c.value);
    row->addWidget(m_veiling);

    row->addWidget(new QLabel(QStringLiteral("Producttype"), panel));
    m_productType = new kv::ui::DropDown(panel);
    m_productType->setObjectName(QStringLiteral("ProductTypeCBox"));
    for (const char* t : kProductTypes)
        m_productType->addItem(QString::fromUtf8(t));
    row->addWidget(m_productType);

    m_schema = new QGroupBox(QStringLiteral("Lijst"), panel);
    m_schema->setObjectName(QStringLiteral("SchemaRGroup"));
    auto* schemaRow = new QHBoxLayout(m_schema);
    m_schemaChoice = new QButtonGroup(m_schema);
    const char* const schemaTexts[] = {"Geselecteerd", "Alle Lijsten"};
    // The button ids are 0 (selected list) and 1 (all lists). allLists checks for id 1.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(schemaTexts[i]), m_schema);
        m_schemaChoice->addButton(b, i);
        schemaRow->addWidget(b);
    }
    m_schemaChoice->button(0)->setChecked(true);
    row->addWidget(m_schema);

    m_caseSens = new QCheckBox(QStringLiteral("Filters hoofdlettergevoelig"), panel);
    m_caseSens->setObjectName(QStringLiteral("CaseSensCheckBox"));
    row->addWidget(m_caseSens);
    m_currency = new QLabel(panel);
    m_currency->setObjectName(QStringLiteral("StaticText1"));
    row->addWidget(m_currency);
    row->addStretch(1);

    connect(m_veiling, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_settingByCode)
            refreshOnUserChange();
    });
    connect(m_productType, &QComboBox::currentIndexChanged, this, &TAflevAnalyseForm::refreshOnUserChange);
    connect(m_schemaChoice, &QButtonGroup::idClicked, this, &TAflevAnalyseForm::refreshOnUserChange);
    // Only the grid on view changes here. pageChanged applies the check box to each grid as it
    // becomes active.
    connect(m_caseSens, &QCheckBox::toggled, this, [this](bool on) {
        if (ui::DataGrid* grid = activeGrid())
            grid->setFilterCaseSensitive(on);
    });
}

void TAflevAnalyseForm::buildToolbar(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QToolBar(QStringLiteral("Tabel layout en print"), bar);
    tools->setObjectName(QStringLiteral("TabelLayoutToolBar"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(tools);
    auto action = [tools](const char* name, const char* text, const char* hint = nullptr) {
        QAction* a = tools->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        if (hint)
            a->setToolTip(QString::fromUtf8(hint));
        return a;
    };
    m_expand = action("KlapUitAction", "Klap uit");
    m_collapse = action("KlapInAction", "Klap in");
    m_fit = action("FitKolommenAction", "Fit Kolommen");
    m_stdLayout = action("StdLayoutAction", "Std.layout");
    m_designerPrint = action("DesignerPrintAction", "Print tabel met report designer");
    m_designerRevert = action("DesignerRevertAction", "Report designer terug naar standaard");
    m_stdPrint = action("StdPrintAction", "Std.Print", "Print standaard rapport");
    QAction* printerSetup = action("PrinterSetupAction", "Printer instellingen");
    connect(m_expand, &QAction::triggered, this, [this] {
        if (ui::DataGrid* grid = activeGrid())
            grid->expandAll();
    });
    connect(m_collapse, &QAction::triggered, this, [this] {
        if (ui::DataGrid* grid = activeGrid())
            grid->collapseAll();
    });
    connect(m_fit, &QAction::triggered, this, [this] {
        if (ui::DataGrid* grid = activeGrid())
            grid->bestFitColumns();
    });
    connect(m_stdLayout, &QAction::triggered, this, [this] {
        if (ui::DataGrid* grid = activeGrid()) {
            grid->resetLayout();
            RefreshActiveTab();
        }
    });
    connect(m_stdPrint, &QAction::triggered, this, [this] { PrintActivePage(true); });
    connect(printerSetup, &QAction::triggered, this, [this] {
        // The printer the analysis prints on without preview; a cancelled dialog keeps it.
        QPrinter printer;
        // The dialog opens on the stored printer, when one is stored.
        if (!m_directPrint.printer.isEmpty())
            printer.setPrinterName(m_directPrint.printer);
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // printTargetOf gives either a queue or an output file, and both are stored. printTarget
        // later prefers the file.
        const ui::PrintTarget target = ui::printTargetOf(printer);
        m_directPrint.printer = target.queue;
        m_directPrint.outputFile = target.file;
    });
    connect(m_designerRevert, &QAction::triggered, this, &TAflevAnalyseForm::RevertActiveReportLayout);
    connect(m_designerPrint, &QAction::triggered, this, [this] { PrintActivePage(false); });
    row->addStretch(1);
}

void TAflevAnalyseForm::PrintActivePage(bool standard)
{
    try {
        const int page = m_pages->currentIndex();
        // Chart pages have only a standard print, so the designer print does nothing on them.
        // pageChanged also disables that action there.
        if (page == TopTienPage || page == HistoriePage) {
            if (standard)
                printChart(page == HistoriePage);
            return;
        }
        if (page == KopersPage) {
            // The buyers query is rebuilt first, so both prints show the current choices and the
            // grid's sort order.
            BuildKopersQuery(KopersOrder::Grid);
            if (standard) {
                TJQKopersRepForm form(reportInfo(), m_aflev.KopersQuery(), kopersReportOptions());
                ui::showPreviewModal(form.prepare(), this, printTarget());
                return;
            }
        }
        ui::DataGrid* grid = activeGrid();
        // A standard print on the purchases or partijen page does nothing; pageChanged disables
        // that action there.
        if (!grid || standard)
            return;
        // tableOf gives 0 to 2 on grid pages, matching the rows of m_tables.
        ui::PreviewGridReport(*grid, m_tables[size_t(tableOf(page))].settings, this, printTarget());
    } catch (const std::exception& e) {
        // A read stopped with "Annuleer" prints nothing and needs no word.
        if (const auto* dbe = dynamic_cast<const db::DbError*>(&e); !dbe || !db::isCancelError(*dbe))
            m_dialogs.error(ui::exceptionMessage(e));
    }
}

void TAflevAnalyseForm::printChart(bool history)
{
    // m_stop is cleared here and set by Esc in keyPressEvent, which ends the page loop below.
    m_stop = false;
    if (!history) {
        // The top ten is read again in the order of the chosen measure, so the printed chart
        // matches the choice.
        BuildKopersQuery(KopersOrder(m_parameter->currentIndex()));
        fillTopTien();
    }
    QChart* chart = history ? m_history->chart() : m_topTien->chart();
    const auto shownPage = [&] { return history ? m_history->currentPage() : m_topTien->page(); };
    const auto showPage = [&](int page) {
        if (history)
            m_history->ShowHistoryPage(page);
        else
            m_topTien->setPage(page);
    };
    TJQAflevChartRepForm form(reportInfo(), reportListDescr());
    form.CopyChartToReport(*chart, shownPage());
    const int pages = history ? m_history->pageCount() : m_topTien->pageCount();
    const bool zoomed = history && m_history->isZoomed();
    // Only the visible page is previewed when the history is zoomed, when there is a single page,
    // or when the user answers No.
    if (zoomed || pages < 2
        || !m_dialogs.yesNo(QStringLiteral("Alle %1 Pagina's direct printen (Ja),\rof alleen zichtbare pagina previewen (Nee)?")
                                .arg(pages))) {
        ui::showPreviewModal(form.prepare(), this, printTarget());
        return;
    }
    // The zoom is undone so that whole pages are printed.
    if (history)
        m_history->undoZoom();
    const int shown = shownPage();
    m_printing = true;
    // Whatever ends the run, the window shows its page again and Esc closes it again.
    const auto restore = qScopeGuard([&] {
        m_printing = false;
        showPage(shown);
    });
    bool ask = true;
    print::PrinterSession session;
    // Pages are numbered from 1. The loop also ends when Esc, handled through processEvents, has
    // set m_stop.
    for (int i = 1; i <= pages && !m_stop; ++i) {
        // Page 1 prints without asking. Yes prints page i, No skips it, Cancel ends the run, and
        // YesToAll stops the questions for the rest of the run.
        if (i > 1 && ask) {
            const ui::Button answer =
                m_dialogs.yesNoCancelAll(QStringLiteral("Volgende pagina (%1 van %2) printen?").arg(i).arg(pages));
            if (answer == ui::Button::Cancel)
                break;
            if (answer == ui::Button::No)
                continue;
            if (answer == ui::Button::YesToAll)
                ask = false;
        }
        showPage(i);
        form.CopyChartToReport(*chart, shownPage());
        try {
            // One printer session is used for every page. A print error shows one message and ends
            // the run.
            printDirect(form.prepare(), session);
        } catch (const print::PrintError& e) {
            m_dialogs.error(QStringLiteral("Het rapport kon niet worden afgedrukt.\r\n%1").arg(e.message()));
            break;
        }
        QCoreApplication::processEvents(); // Esc stops the run
    }
}

ui::PrintTarget TAflevAnalyseForm::printTarget() const
{
    ui::PrintTarget target;
    target.file = m_directPrint.outputFile;
    // An output file wins, and the queue is set only when no file is chosen.
    if (target.file.isEmpty())
        target.queue = m_directPrint.printer;
    return target;
}

void TAflevAnalyseForm::printDirect(const report::PreparedReport& pages, print::PrinterSession& session)
{
    report::ReportPrintOptions options = m_directPrint;
    // With neither a printer nor a file chosen, the system's default printer is used.
    if (options.printer.isEmpty() && options.outputFile.isEmpty())
        options.printer = QPrinterInfo::defaultPrinterName();
    report::printReport(pages, options, session);
}

QString TAflevAnalyseForm::reportListDescr() const
{
    if (allLists())
        return QStringLiteral("Alle Lijsten");
    db::Dataset* lists = m_aflev.listMaster();
    // The text is empty when the list master is missing or not open.
    return lists && lists->isActive() ? lists->value(QStringLiteral("LISTDESCR")).toString() : QString();
}

void TAflevAnalyseForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc always sets m_stop. During a print run it does nothing more, so the dialog is not
        // closed mid-run. On a zoomed history it only undoes the zoom. Otherwise the base class
        // handles it and closes the dialog.
        m_stop = true;
        if (m_printing)
            return;
        if (m_pages->currentIndex() == HistoriePage && m_history->isZoomed()) {
            m_history->undoZoom();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

TJQrepForm::Info TAflevAnalyseForm::reportInfo() const
{
    TJQrepForm::Info info;
    info.version = m_reg.read(keys::FileVersionString);
    info.doPageFooter = m_reg.read(keys::DoPageFooter);
    return info;
}

TJQKopersRepForm::Options TAflevAnalyseForm::kopersReportOptions() const
{
    TJQKopersRepForm::Options o;
    o.allLists = allLists();
    o.listDescr = reportListDescr();
    o.printMax = printMax();
    o.printMaxText = m_printMax->text();
    return o;
}

QWidget* TAflevAnalyseForm::buildKopersPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("KoperslijstTSheet"));
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    auto* maxLabel = new QLabel(QStringLiteral("Print max."), page);
    m_printMax = new toolkit::TNumFld(page);
    m_printMax->setObjectName(QStringLiteral("PrintMax"));
    m_printMax->hideBoundLabels();
    m_printMax->setDecimals(0);
    m_printMax->setMax(99999);
    m_printMax->setMin(0);
    m_printMax->setAllowEmpty(true);
    m_printMax->setToolTip(
        QStringLiteral("Geef hier maximaal aantal (vanaf top, afh. van sortering) te printen kopers op."));
    maxLabel->setBuddy(m_printMax);
    m_typeApart = new QCheckBox(QStringLiteral("AVB type info apart"), page);
    m_typeApart->setObjectName(QStringLiteral("TypeBBTHApartCheckBox"));
    connect(m_typeApart, &QCheckBox::toggled, this, &TAflevAnalyseForm::refreshOnUserChange);
    top->addWidget(maxLabel);
    top->addWidget(m_printMax);
    top->addWidget(m_typeApart);
    top->addStretch(1);
    layout->addLayout(top);

    m_kopersGrid = new ui::DataGrid(page);
    m_kopersGrid->setObjectName(QStringLiteral("KopersGrid"));
    m_kopersModel = new db::DatasetModel(&m_aflev.KopersQuery(), this);
    defineKopersColumns();
    m_kopersGrid->setSourceModel(m_kopersModel);
    m_kopersGrid->setFooterVisible(true);
    m_kopersGrid->setCopyMenu(QStringLiteral("Kopieer Alles naar Clipboard"), m_dialogs);
    layout->addWidget(m_kopersGrid, 1);
    return page;
}

void TAflevAnalyseForm::defineKopersColumns()
{
    db::Dataset& kopers = m_aflev.KopersQuery();
    std::vector<ui::GridColumn> columns;
    columns.push_back(purchaseText(col("JQVEILINGNR", "Veiling", 90), kopers));
    columns.push_back(purchaseText(col("PRODUCTTYPE", "Type", 70), kopers));
    columns.push_back(right(col("KOPERNR", "Kopernr", 60)));
    ui::GridColumn naam = col("KOPERNAAM", "Kopernaam", 200);
    naam.summary = ui::SummaryKind::Count;
    naam.summaryFormat = QStringLiteral("%1 Kopers");
    columns.push_back(naam);
    columns.push_back(summed(col("OPBRENGST", "Opbrengst", 90), 2));
    columns.push_back(summed(col("STUKS", "Stuks", 80)));
    columns.push_back(summed(col("AANKOPEN", "Aankopen", 70)));
    columns.push_back(summed(col("FUSTEN", "Fusten", 60)));
    columns.push_back(summed(col("FUSTENEDA", "Fusten EDA", 70)));
    columns.push_back(purchaseText(right(col("AVGTOTPRIJS", "Gem.Prijs/Stuk", 90)), kopers));
    columns.push_back(purchaseText(col("ABTYPE", "ABtype", 70), kopers));
    columns.push_back(purchaseText(col("AANVOERTYPE", "Aanvoertype", 90), kopers));
    columns.push_back(col("NOFUSTCHARGE", "Fstn niet verrek", 80));
    m_kopersGrid->setColumns(std::move(columns));
}

QWidget* TAflevAnalyseForm::buildTopTienPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("KopersTopTienTSheet"));
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    m_parameter = new kv::ui::DropDown(page);
    m_parameter->setObjectName(QStringLiteral("ParameterCBox"));
    m_parameter->addItems({QStringLiteral("Opbrengst"), QStringLiteral("Stuks"), QStringLiteral("Aankopen"),
                           QStringLiteral("Gem.Prijs/Stuk")});
    connect(m_parameter, &QComboBox::currentIndexChanged, this, &TAflevAnalyseForm::refreshOnUserChange);
    top->addWidget(m_parameter);
    top->addStretch(1);
    layout->addLayout(top);
    m_topTien = new TopTienChart(page);
    layout->addWidget(m_topTien, 1);
    return page;
}

QWidget* TAflevAnalyseForm::buildHistoriePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("HistorieTSheet"));
    auto* layout = new QVBoxLayout(page);
    m_history = new HistoryChart(m_progress, page);
    // The history reads its own rows, not those of the partijen page: on the cancellable path, as a read over
    // all lists takes a while.
    m_history->setRowSource([this](kv::Progress& progress) {
        // All lists pass 0. A single list passes currentListId, which is -1 when no list is open.
        const qint64 list = allLists() ? 0 : currentListId();
        std::vector<HistoryRow> rows;
        db::runCancellable({&m_conn}, &progress,
                           [&](db::WorkControl& control) { rows = readHistoryRows(m_conn, list, &control); });
        return rows;
    });
    layout->addWidget(m_history, 1);
    return page;
}

QWidget* TAflevAnalyseForm::buildAankopenPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("AankopenTSheet"));
    auto* layout = new QVBoxLayout(page);
    m_aankopenGrid = new ui::DataGrid(page);
    m_aankopenGrid->setObjectName(QStringLiteral("AankopenGrid"));
    m_aankopenModel = new db::DatasetModel(&m_aflev.AankopenQuery(), this);
    defineAankopenColumns();
    m_aankopenGrid->setSourceModel(m_aankopenModel);
    m_aankopenGrid->setFooterVisible(true);
    m_aankopenGrid->setCopyMenu(QStringLiteral("Kopieer Alles naar Clipboard"), m_dialogs);
    layout->addWidget(m_aankopenGrid, 1);
    return page;
}

void TAflevAnalyseForm::defineAankopenColumns()
{
    db::Dataset& aankopen = m_aflev.AankopenQuery();
    std::vector<ui::GridColumn> columns;
    columns.push_back(col("LISTDESCR", "Lijst", 100));
    columns.push_back(purchaseText(col("JQVEILINGNR", "Veiling", 90), aankopen));
    columns.push_back(right(col("AANVOERDERNR", "Aanvoerdernr", 80)));
    columns.push_back(col("ABVOLGNR", "Aanvoerbrief", 80));
    columns.push_back(right(col("PARTIJNR", "Partij", 50)));
    columns.push_back(right(col("KOPERNR", "Kopernr", 60)));
    ui::GridColumn naam = col("KOPERNAAM", "Kopernaam", 160);
    naam.summary = ui::SummaryKind::Count;
    naam.summaryFormat = QStringLiteral("%1 aankopen");
    columns.push_back(naam);
    ui::GridColumn selldate = col("SELLDATE", "Veildatum", 80);
    selldate.filterListReversed = true;
    columns.push_back(selldate);
    columns.push_back(col("VEILDATUM", "EDAveildatum", 80));
    columns.push_back(col("VEILTIJD", "Veiltijd", 70));
    columns.push_back(summed(col("AANTAL", "Aantal", 60)));
    columns.push_back(purchaseText(col("AANTALEENHEID", "Aantal Eenh", 70), aankopen));
    columns.push_back(right(col("PerEenh", "Per Eenh.", 60)));
    columns.push_back(summed(col("TOTAANTAL", "Tot.Aantal", 70)));
    // The price footer weighs by pieces: total price over total pieces, in every group too.
    ui::GridColumn prijs = purchaseText(right(col("PRIJS", "Prijs", 70)), aankopen);
    prijs.summary = ui::SummaryKind::Custom;
    prijs.summaryFormat = QStringLiteral("gem %1");
    prijs.summaryDecimals = 4;
    // The footer is the sum of TOTPRIJS weighed against the sum of TOTAANTAL, not an average of
    // row prices. For example, a total price of 50 over 200 pieces gives 0.25, shown with four
    // decimals.
    prijs.customSummary = [](const auto& summaryOf) {
        return QVariant(weightedPrice(summaryOf(QStringLiteral("TOTPRIJS")).toDouble(),
                                      summaryOf(QStringLiteral("TOTAANTAL")).toDouble()));
    };
    columns.push_back(prijs);
    columns.push_back(summed(col("TOTPRIJS", "Tot.Prijs", 80), 2));
    columns.push_back(purchaseText(col("PRIJSEENHEID", "Prijs Eenh", 70), aankopen));
    for (const QString& sk : {QStringLiteral("SK1"), QStringLiteral("SK2"), QStringLiteral("SK3"), QStringLiteral("SK4")}) {
        ui::GridColumn omschr = col(sk + QStringLiteral("OMSCHR"), nullptr, 90);
        omschr.caption = sk + QStringLiteral(" Omschr");
        columns.push_back(omschr);
        ui::GridColumn waarde = col(sk + QStringLiteral("VALUE"), nullptr, 70);
        waarde.caption = sk + QStringLiteral(" Waarde");
        columns.push_back(waarde);
    }
    columns.push_back(col("FUSTCODE", "Fustcode", 60));
    columns.push_back(col("KEURCODE1", "Keurcode1", 60));
    columns.push_back(col("KEURCODE2", "Keurcode2", 60));
    columns.push_back(col("PKA", "Pos1", 50));
    columns.push_back(col("PKB", "Pos2", 50));
    columns.push_back(col("PKC", "Pos3", 50));
    columns.push_back(col("SERVICECODE", "Servicecode", 60));
    m_aankopenGrid->setColumns(std::move(columns));
}

QWidget* TAflevAnalyseForm::buildPartijenPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PartijenTSheet"));
    auto* layout = new QVBoxLayout(page);
    m_partijenGrid = new ui::DataGrid(page);
    m_partijenGrid->setObjectName(QStringLiteral("PartijenGrid"));
    m_partijenModel = new db::DatasetModel(m_partijen.get(), this);
    definePartijenColumns();
    m_partijenGrid->setSourceModel(m_partijenModel);
    m_partijenGrid->setFooterVisible(true);
    m_partijenGrid->setCopyMenu(QStringLiteral("Kopieer naar Clipboard"), m_dialogs);
    layout->addWidget(m_partijenGrid, 1);
    return page;
}

void TAflevAnalyseForm::definePartijenColumns()
{
    auto intCoded = [](const char* field, const char* caption, int width, std::function<QString(int)> text) {
        // A null value shows as empty instead of the text for code 0.
        return coded(col(field, caption, width), [text](const QVariant& v) { return v.isNull() ? QString() : text(v.toInt()); });
    };
    std::vector<ui::GridColumn> columns;
    columns.push_back(col("LISTDESCR", "Lijst", 100));
    columns.push_back(intCoded("JQVEILINGNR", "Veiling", 90, [](int v) { return VeilingName(v); }));
    columns.push_back(intCoded("VEILVESTNR", "Vestiging", 60, [](int v) { return VestigingCode(v); }));
    columns.push_back(col("SELLDATE", "Datum", 80));
    columns.push_back(col("ABVOLGNR", "Aanvoerbrief", 80));
    // Sale type and delivery kind read the note's auction.
    db::Dataset* partijen = m_partijen.get();
    // The field index is looked up by name on each call, so the row's other columns are read
    // whatever their position.
    const auto noteInt = [partijen](int row, const char* field) {
        return partijen->rowValue(row, partijen->fieldIndex(QLatin1String(field)));
    };
    ui::GridColumn abtype = col("ABTYPE", "ABtype", 70);
    abtype.rowFormat = [noteInt](int row, const QVariant& v) {
        // The ABtype text depends on the same row's auction number; a null ABtype shows as empty.
        return v.isNull() ? QString() : ABtypeText(noteInt(row, "JQVEILINGNR").toInt(), v.toInt());
    };
    columns.push_back(abtype);
    ui::GridColumn aanvoertype = col("AANVOERTYPE", "Aanvoertype", 90);
    aanvoertype.rowFormat = [noteInt](int row, const QVariant& v) {
        // The delivery-kind text needs the row's auction number and ABTYPE as well as its own
        // value.
        return AanvoertypeText(noteInt(row, "JQVEILINGNR").toInt(), noteInt(row, "ABTYPE").toInt(), v.toInt());
    };
    columns.push_back(aanvoertype);
    columns.push_back(col("KopernaamLU", "Koper", 140));
    columns.push_back(col("CarrierNameLU", "Vervoerder", 120));
    columns.push_back(col("ConnectCarNameLU", "Aansl. vervoerder", 120));
    columns.push_back(right(col("PARTIJNR", "Pnr", 40)));
    columns.push_back(right(col("PRODUCTCODE", "Productcode", 70)));
    columns.push_back(col("PRODUCTNAAM", "Product", 140));
    columns.push_back(intCoded("PRODUCTTYPE", "Type", 70, [](int v) { return ProductTypeText(v); }));
    columns.push_back(summed(col("FUSTCOUNT", "Fusten", 60)));
    columns.push_back(right(col("AANTALPERFUST", "Per fst", 50)));
    columns.push_back(right(col("BloemenPerFust", "Bloemen Per Fust", 70)));
    columns.push_back(summed(col("BloemCount", "Totaal       (aantal stelen)", 90)));
    columns.push_back(summed(col("Boscount", "Bos    (aantal)", 70)));
    columns.push_back(summed(col("Nwagenscount", "Karren    (ladingdragers)", 70)));
    ui::GridColumn prijs = right(col("BBPRIJS", "Prijs", 70));
    // Three decimals in the user's locale; a null value shows as empty.
    prijs.format = [](const QVariant& v) { return v.isNull() ? QString() : QLocale().toString(v.toDouble(), 'f', 3); };
    columns.push_back(prijs);
    ui::GridColumn bloemprijs = right(col("Bloemprijs", "Bloemprijs", 70));
    bloemprijs.format = StemPriceText;
    columns.push_back(bloemprijs);
    columns.push_back(summed(col("PARTIJPRIJS", "Partijprijs", 80), 2));
    columns.push_back(summed(col("FustKosten", "Fustkosten", 70), 2));
    ui::GridColumn veilprijs = right(col("EDAAVGVEILINGPRICE", "Prijs Gem.Veiling", 80));
    veilprijs.format = [](const QVariant& v) { return v.isNull() ? QString() : QLocale().toString(v.toDouble(), 'f', 4); };
    columns.push_back(veilprijs);
    columns.push_back(intCoded("LADINGDRAGER", "Ladingdrager   (type kar)", 90, [](int v) { return LadingdragerText(v); }));
    // Only 1 shows the first text; any other value, including null, shows the second.
    columns.push_back(coded(col("REKENEENHEID", "Rekeneenheid", 60),
                            [](const QVariant& v) { return v.toInt() == 1 ? QStringLiteral("Bos") : QStringLiteral("Stuks"); }));
    columns.push_back(coded(col("AVBPAPERTYPE", "Papier", 60), [](const QVariant& v) {
        // Any nonzero value gives the first text.
        return v.toInt() != 0 ? QStringLiteral("A4") : QStringLiteral("12\" kett.pap.");
    }));
    m_partijenGrid->setColumns(std::move(columns));
}

bool TAflevAnalyseForm::allLists() const
{
    return m_schemaChoice->checkedId() == 1;
}

std::optional<int> TAflevAnalyseForm::printMax() const
{
    const long double v = m_printMax->value();
    // An empty field or a NaN value means no maximum. Otherwise the value is rounded half away
    // from zero, so 12.5 becomes 13.
    if (std::isnan(double(v)) || m_printMax->text().trimmed().isEmpty())
        return std::nullopt;
    return int(std::lround(double(v)));
}

qint64 TAflevAnalyseForm::currentListId() const
{
    db::Dataset* lists = m_aflev.listMaster();
    // -1 means no list is available. Callers pass 0, not this id, when all lists are chosen.
    if (!lists || !lists->isActive() || lists->recordCount() == 0)
        return -1;
    return lists->value(QStringLiteral("ID")).toLongLong();
}

void TAflevAnalyseForm::BuildKopersQuery(KopersOrder order)
{
    const int choice = m_veiling->currentData().toInt();
    KopersQueryOptions o;
    o.listId = allLists() ? 0 : currentListId();
    // Choice 0 means all auctions. For example, choice 24 sets byVeiling and passes
    // FilterToVeilingnr(24) as the auction number.
    o.byVeiling = choice > 0;
    o.veilingnr = FilterToVeilingnr(choice);
    o.productType = m_productType->currentIndex();
    o.typeApart = m_typeApart->isChecked();
    o.order = order;
    const auto keys = m_kopersGrid->sortKeys();
    // Only the grid's first sort key reaches the query; further shift-click keys are left to the
    // grid.
    if (!keys.empty()) {
        // The key's column index is mapped to its field through the grid model's column list.
        o.sortField = m_kopersGrid->gridModel()->columns()[size_t(keys.front().column)].field;
        o.sortDescending = keys.front().order == Qt::DescendingOrder;
    }
    // The auction column shows only when all auctions are chosen, and the type column only for
    // product type 0.
    m_kopersGrid->setColumnVisible(QStringLiteral("JQVEILINGNR"), choice == 0);
    m_kopersGrid->setColumnVisible(QStringLiteral("PRODUCTTYPE"), o.productType == 0);
    // These three columns follow the type-apart check box.
    for (const char* f : {"NOFUSTCHARGE", "ABTYPE", "AANVOERTYPE"})
        m_kopersGrid->setColumnVisible(QLatin1String(f), o.typeApart);
    openPageQuery(m_aflev.KopersQuery(), kopersAnalysisQuery(o));
}

void TAflevAnalyseForm::OpenAankopenQuery()
{
    const int choice = m_veiling->currentData().toInt();
    openPageQuery(m_aflev.AankopenQuery(), aankopenAnalysisQuery(allLists() ? 0 : currentListId()));
    // The auction filter is applied by the data module after the read; -1 means no filter.
    m_aflev.FilterAankopenOnVeiling(choice == 0 ? -1 : FilterToVeilingnr(choice));
    m_aankopenGrid->setColumnVisible(QStringLiteral("JQVEILINGNR"), choice == 0);
    // The list column is shown only when rows come from all lists.
    m_aankopenGrid->setColumnVisible(QStringLiteral("LISTDESCR"), allLists());
}

void TAflevAnalyseForm::OpenPartijenQuery(const QString& order, bool descending)
{
    // The company names come with the rows, by key: no company list is read.
    openPageQuery(*m_partijen, partijenAnalysisQuery(allLists() ? 0 : currentListId(), order, descending));
}

void TAflevAnalyseForm::openPageQuery(db::Dataset& dataset, const AnalysisQuery& query)
{
    // One list may hold as many partijen as years of lists: every page reads on the cancellable path.
    m_progress->setCaption(allLists() ? QStringLiteral(" Moment, doorlopen alle lijsten....")
                                      : QStringLiteral(" Moment, inlezen...."));
    // A range of 0 to 0 gives a busy bar with no percentage. The guard below hides the box and
    // restores the range even when the read throws, for example on a cancel.
    m_progress->setRange(0, 0);
    const auto hide = qScopeGuard([this] {
        ui::HideProgressBox(*m_progress);
        m_progress->setRange(0, 100);
    });
    // The box shows once the read takes a while.
    readAnalysisQuery(dataset, query, *m_progress);
}

void TAflevAnalyseForm::RefreshActiveTab()
{
    util::WaitCursor wait;
    const int page = m_pages->currentIndex();
    try {
        switch (page) {
        case KopersPage:
            BuildKopersQuery(KopersOrder::Grid);
            break;
        case TopTienPage:
            BuildKopersQuery(KopersOrder(m_parameter->currentIndex()));
            fillTopTien();
            break;
        case AankopenPage:
            OpenAankopenQuery();
            break;
        case HistoriePage:
            m_history->setAllLists(allLists());
            m_history->setBlackWhite(m_reg.read(keys::PrintBlackWhite));
            m_history->ShowHistoryPage(1);
            // The history has no grid, so it returns before the one-time expand below.
            return;
        case PartijenPage:
            OpenPartijenQuery(QStringLiteral("SELLDATE"), true);
            break;
        default:
            return;
        }
    } catch (const std::exception& e) {
        // The wait cursor is restored before any message box is shown.
        wait.restore();
        // After a cancel, the top ten is drawn again from whatever the buyers query now holds.
        if (const auto* dbe = dynamic_cast<const db::DbError*>(&e); dbe && db::isCancelError(*dbe)) {
            // Stopped by the user: the page shows nothing of the read.
            if (page == TopTienPage)
                fillTopTien();
            return;
        }
        // The page keeps what it showed; the user learns why it was not refreshed.
        m_dialogs.error(QStringLiteral("De analyse kon niet worden bijgewerkt.\r\n") + ui::exceptionMessage(e));
        return;
    }
    // Each page's grid groups are expanded after its first successful read only; later refreshes
    // keep the user's own expansion.
    if (page < 5 && !m_expandedOnce[page]) {
        m_expandedOnce[page] = true;
        if (ui::DataGrid* grid = activeGrid())
            grid->expandAll();
    }
}

void TAflevAnalyseForm::fillTopTien()
{
    struct Measure
    {
        const char* field;
        int decimals;
        QString axis;
    };
    const Measure measures[] = {
        {"OPBRENGST", 0, QStringLiteral("Opbrengst [%1]").arg(QLocale().currencySymbol())},
        {"STUKS", 0, QStringLiteral("Stuks")},
        {"AANKOPEN", 0, QStringLiteral("Aantal Aankopen")},
        {"AVGTOTPRIJS", 3, QStringLiteral("Gem.Prijs/Stuk")},
    };
    // The clamp maps a missing selection (-1) or an unknown index onto one of the four measures.
    const Measure& m = measures[std::clamp(m_parameter->currentIndex(), 0, 3)];
    db::Dataset& kopers = m_aflev.KopersQuery();
    const int label = kopers.fieldIndex(QStringLiteral("Kopernaam_numbered"));
    const int value = kopers.fieldIndex(QLatin1String(m.field));
    std::vector<TopTienChart::Bar> bars;
    bars.reserve(size_t(kopers.recordCount()));
    // Each row of the buyers query gives one bar, labelled with the numbered buyer name and valued
    // by the chosen field.
    for (int row = 0; row < kopers.recordCount(); ++row)
        bars.push_back({kopers.rowValue(row, label).toString(), kopers.rowValue(row, value).toDouble()});
    m_topTien->setBars(std::move(bars), m.decimals, m.axis);
}

void TAflevAnalyseForm::refreshOnUserChange()
{
    if (!m_settingByCode && isVisible())
        RefreshActiveTab();
}

ui::DataGrid* TAflevAnalyseForm::activeGrid() const
{
    switch (m_pages->currentIndex()) {
    case KopersPage: return m_kopersGrid;
    case AankopenPage: return m_aankopenGrid;
    case PartijenPage: return m_partijenGrid;
    default: return nullptr;
    }
}

void TAflevAnalyseForm::pageChanged()
{
    const int page = m_pages->currentIndex();
    // The flag stops the control changes below from starting their own reads, so the page is read
    // only once, further down.
    m_settingByCode = true;
    // Product type applies only to the buyer pages; elsewhere it is reset to all and disabled.
    const bool typed = page == KopersPage || page == TopTienPage;
    m_productType->setEnabled(typed);
    if (!typed)
        m_productType->setCurrentIndex(0);
    const bool partijen = page == PartijenPage;
    m_veiling->setEnabled(!partijen);
    // The partijen page always uses all auctions and the selected list. setChecked does not emit
    // idClicked, so no extra refresh follows.
    if (partijen) {
        m_veiling->setCurrentIndex(0);
        m_schemaChoice->button(0)->setChecked(true);
    }
    m_settingByCode = false;
    // The top ten returns to its first page on every page change.
    m_topTien->setPage(1);
    m_history->setActive(page == HistoriePage);
    for (QObject* key : m_historyKeys)
        static_cast<QShortcut*>(key)->setEnabled(page == HistoriePage);
    // A page chosen before the window shows is read as it comes up (showEvent), once.
    if (isVisible())
        RefreshActiveTab();

    const bool grid = activeGrid() != nullptr;
    // These grid tools are enabled only on the three grid pages.
    for (QAction* a : {m_expand, m_collapse, m_designerPrint, m_fit, m_stdLayout})
        a->setEnabled(grid);
    m_caseSens->setEnabled(grid);
    m_designerRevert->setEnabled(grid);
    // The standard print exists only for the buyers and the two chart pages.
    m_stdPrint->setEnabled(page == KopersPage || page == TopTienPage || page == HistoriePage);
    if (ui::DataGrid* g = activeGrid())
        g->setFilterCaseSensitive(m_caseSens->isChecked());
}

void TAflevAnalyseForm::readSettings()
{
    m_settingByCode = true;
    const int veiling = m_reg.read(keys::KopersVeiling);
    // The stored auction code is looked up among the item data. An unknown code selects the first
    // item, which is all auctions.
    const int index = m_veiling->findData(veiling);
    m_veiling->setCurrentIndex(index < 0 ? 0 : index);
    const int type = m_reg.read(keys::KopersProductType);
    // A stored index outside the list falls back to 0.
    m_productType->setCurrentIndex(type >= 0 && type < m_productType->count() ? type : 0);
    m_printMax->setValue(m_reg.read(keys::KopersPrintMax));
    m_typeApart->setChecked(m_reg.read(keys::TypeBBTHApart));
    m_caseSens->setChecked(m_reg.read(keys::AflevAnCaseInsens));
    m_settingByCode = false;
}

void TAflevAnalyseForm::writeSettings()
{
    try {
        // The scope groups the writes. A failure shows a message, and done still goes on to save
        // layouts and close.
        settings::TYqRegistry::UpdateScope scope(m_reg);
        m_reg.write(keys::AflevAnCaseInsens, m_caseSens->isChecked());
        m_reg.write(keys::TypeBBTHApart, m_typeApart->isChecked());
        m_reg.write(keys::KopersVeiling, m_veiling->currentData().toInt());
        m_reg.write(keys::KopersProductType, m_productType->currentIndex());
        // An empty maximum prints every row and keeps the stored one.
        if (const auto max = printMax())
            m_reg.write(keys::KopersPrintMax, *max);
    } catch (const std::exception& e) {
        m_dialogs.error(ui::exceptionMessage(e));
    }
}

namespace {

// Saved layouts of versions up to this one are not read: the designed layouts stand.
const char* const kLayoutVersionFloor = "10.1.1.8";

struct NamedGrid
{
    const char* name;
    ui::DataGrid* grid;
};

} // namespace

void TAflevAnalyseForm::restoreLayouts()
{
    // Layouts are restored once per dialog. The flag also gates saveLayouts, so layouts are never
    // saved before they have been read. An empty folder turns both off.
    if (m_layoutsRestored || m_gridViewsFolder.isEmpty())
        return;
    m_layoutsRestored = true;
    // The flag stays set even when the stored version is too old. saveLayouts then writes the
    // current layouts and stamps the version.
    if (!versionAbove(m_reg.read(keys::AflAnalyseViewVersion), QLatin1String(kLayoutVersionFloor)))
        return;
    for (const NamedGrid& g : {NamedGrid{"KoperstabelViewSettings", m_kopersGrid},
                               NamedGrid{"AankopentabelViewSettings", m_aankopenGrid},
                               NamedGrid{"AnalysePartijentabelViewSettings", m_partijenGrid}}) {
        GridLayoutFile file(*g.grid, QLatin1String(g.name));
        util::RestoreGridViewLayout(QLatin1String(g.name), file, m_gridViewsFolder);
    }
    const QString folder = reportLayoutFolderOf(m_gridViewsFolder);
    if (folder.isEmpty())
        return;
    for (TableReport& t : m_tables) {
        TablePrintLayoutFile store(t.settings, t.standard);
        TablePrintLayoutFile link(t.settings, t.standard);
        util::InitReportLayout(store, link, QLatin1String(t.name), folder, m_dialogs);
    }
}

void TAflevAnalyseForm::saveLayouts()
{
    if (!m_layoutsRestored || m_gridViewsFolder.isEmpty())
        return;
    for (const NamedGrid& g : {NamedGrid{"KoperstabelViewSettings", m_kopersGrid},
                               NamedGrid{"AankopentabelViewSettings", m_aankopenGrid},
                               NamedGrid{"AnalysePartijentabelViewSettings", m_partijenGrid}}) {
        GridLayoutFile file(*g.grid, QLatin1String(g.name));
        util::SaveGridViewLayout(QLatin1String(g.name), file, m_gridViewsFolder, m_dialogs);
    }
    const QString folder = reportLayoutFolderOf(m_gridViewsFolder);
    // Saving stops at the first report layout that fails. The version below is written only when a
    // report folder exists and all three layouts were saved.
    bool saved = !folder.isEmpty();
    for (TableReport& t : m_tables) {
        if (!saved)
            break;
        TablePrintLayoutFile store(t.settings, t.standard);
        TablePrintLayoutFile link(t.settings, t.standard);
        saved = util::SaveReportLayout(store, link, QLatin1String(t.name), folder, m_dialogs);
    }
    if (!saved)
        return; // the saved layouts are read again only when all three were written
    try {
        // The saved layouts are of this version from now on.
        const QString version = m_reg.read(keys::FileVersionString);
        // When the stored file version is empty, the version compiled into the build is written
        // instead.
        m_reg.write(keys::AflAnalyseViewVersion, version.isEmpty() ? QStringLiteral(KV_PROGRAM_VERSION) : version);
    } catch (const std::exception&) {
        // The designed layouts stand next time.
    }
}

void TAflevAnalyseForm::RevertActiveReportLayout()
{
    const int table = tableOf(m_pages->currentIndex());
    // Chart pages have no table (-1) and nothing is reverted.
    if (table < 0 || m_gridViewsFolder.isEmpty())
        return;
    const QString folder = reportLayoutFolderOf(m_gridViewsFolder);
    TableReport& t = m_tables[size_t(table)];
    if (folder.isEmpty()) {
        // Without a report folder the revert only resets the layout in memory.
        t.settings = t.standard;
        return;
    }
    TablePrintLayoutFile store(t.settings, t.standard);
    TablePrintLayoutFile link(t.settings, t.standard);
    util::RevertReportLayout(store, link, QLatin1String(t.name), folder);
}

int TAflevAnalyseForm::tableOf(int page)
{
    switch (page) {
    case KopersPage: return 0;
    case AankopenPage: return 1;
    case PartijenPage: return 2;
    default: return -1;
    }
}

void TAflevAnalyseForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events, such as a window restored by the window system, skip the reload.
    // Only a show started by the program reads everything again.
    if (event->spontaneous())
        return;
    util::WaitCursor wait;
    m_currency->setText(QStringLiteral("Analyse in: ") + QLocale().currencySymbol());
    db::Dataset* lists = m_aflev.listMaster();
    const QString descr = lists && lists->isActive() ? lists->value(QStringLiteral("LISTDESCR")).toString() : QString();
    setWindowTitle(QStringLiteral("Afleverings-analyse - geselecteerde Lijst : ") + descr);
    // Layouts and stored choices are in place before pageChanged below starts the first read.
    restoreLayouts();
    readSettings();
    m_history->reset();
    const QString printer = m_reg.read(keys::ReportPrinter);
    // A file target chosen in printer setup keeps its printer. Otherwise the stored report printer
    // is used when it is installed, and the default printer when it is not.
    if (m_directPrint.outputFile.isEmpty())
        m_directPrint.printer =
            QPrinterInfo::availablePrinterNames().contains(printer) ? printer : QPrinterInfo::defaultPrinterName();
    // The dialog is visible by now, so pageChanged also reads the current page.
    pageChanged();
}

void TAflevAnalyseForm::done(int result)
{
    // accept, reject and Esc all end here. Settings and layouts are written while the controls
    // still hold their values, then the three datasets are closed before the base class ends the
    // dialog.
    writeSettings();
    saveLayouts();
    m_aflev.AankopenQuery().close();
    m_aflev.KopersQuery().close();
    m_partijen->close();
    QDialog::done(result);
}

} // namespace kv::core
