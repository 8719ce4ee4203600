#include "pictures/ui/beeldenform.h"

#include "core/codes/picklists.h"
#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "pictures/archiveadding.h"
#include "pictures/archiveedit.h"
#include "pictures/archivestore.h"
#include "pictures/imagecelldrawing.h"
#include "pictures/imageio.h"
#include "pictures/picturesettings.h"
#include "pictures/picturestore.h"
#include "pictures/ui/beeldinfoform.h"
#include "pictures/ui/imagecardview.h"
#include "pictures/ui/imageeditpane.h"
#include "pictures/picturefiles.h"
#include "pictures/ui/integerdlgform.h"
#include "pictures/ui/texttoolcontrols.h"
#include "pictures/pictureediting.h"
#include "pictures/ui/thumbnaildelegate.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/lookupcombo.h"
#include "core/settings/notekeys.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QIntValidator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QValidator>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace kv::pictures {

namespace cp = kv::core::pictures;
using kv::db::Dataset;

namespace {

// Keeps the letters and digits of a text (as the locale classifies them) and drops every other character.
class LettersAndDigits : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        int cursor = pos;
        for (int i = 0; i < input.size(); ++i) {
            if (input.at(i).isLetterOrNumber())
                kept += input.at(i);
            else if (i < pos)
                --cursor;
        }
        input = kept;
        pos = cursor;
        return Acceptable;
    }
};

QString layoutWarning(const QString& file)
{
    return QStringLiteral("Kan bestand:\r\n\r\n%1\r\n\r\nvoor onthouden beeldarchief layout instellingen niet opslaan.\r\n"
                          "(waarschijnlijk fout/instelling in virusscanner Kaspersky of AVG)\r\nPas evt. de "
                          "instellingen van uw virusscanner aan.")
        .arg(file);
}

const int ThumbnailHeight = 128;
const int ThumbnailWidth = 168;

QString statusName(const QVariant& v)
{
    switch (v.isNull() ? 0 : v.toInt()) {
    case 1: return QStringLiteral("Te verzenden/updaten");
    case 2: return QStringLiteral("Verzonden");
    default: return QStringLiteral("Nieuw");
    }
}

// The send status cells: the icon of the value.
class StatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const CellState state = option.state & QStyle::State_HasFocus  ? CellState::Focused
                                : option.state & QStyle::State_Selected ? CellState::Selected
                                                                        : CellState::Normal;
        painter->save();
        DrawStatusCell(*painter, option.rect, index.data(kv::ui::GridRawValueRole), state, index.row() % 2 == 1,
                       option.palette.color(QPalette::Base));
        painter->restore();
    }
};

} // namespace

TBeeldenForm::TBeeldenForm(BeeldenEnvironment env, QWidget* owner)
    : QDialog(owner)
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("BeeldenForm"));
    setWindowTitle(QStringLiteral("Beeldarchief"));
    m_store = std::make_unique<ArchiveStore>(*m_env.connection, m_env.picturesFolder);
    m_edit = std::make_unique<ArchiveEdit>(*m_env.connection, *m_env.aflev);
    if (m_env.store) {
        ArchiveAddingEnvironment adding;
        adding.connection = m_env.connection;
        adding.aflev = m_env.aflev;
        adding.store = m_env.store;
        adding.reg = m_env.reg;
        adding.dialogs = m_env.dialogs;
        adding.picturesFolder = m_env.picturesFolder;
        adding.beep = [] { QApplication::beep(); };
        adding.archive = this;
        m_adding = std::make_unique<ArchiveAdding>(std::move(adding));
    }

    auto* layout = new QVBoxLayout(this);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("ManageListToolBar"));
    layout->addWidget(m_toolbar);
    buildActions();

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("BeeldUsagecxTabControl"));
    for (const char* caption : {"Beeldveilen", "Logo", "Close-up"})
        m_tabs->addTab(QString::fromLatin1(caption));
    layout->addWidget(m_tabs);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("ImageSplitter"));
    auto* gridPanel = new QWidget(m_splitter);
    gridPanel->setObjectName(QStringLiteral("ImageGridPanel"));
    auto* gl = new QVBoxLayout(gridPanel);
    gl->setContentsMargins(0, 0, 0, 0);

    auto* lotFilters = new QWidget(gridPanel);
    lotFilters->setObjectName(QStringLiteral("LotFilterPanel"));
    auto* fl = new QHBoxLayout(lotFilters);
    fl->setContentsMargins(0, 0, 0, 0);
    m_filterOnProduct = new QCheckBox(QStringLiteral("Filter op avb.partij productcode"), lotFilters);
    m_filterOnProduct->setObjectName(QStringLiteral("FilterImagesOnProductCodeCheckBox"));
    m_filterOnData = new QCheckBox(QStringLiteral("Sort.kenm./a.p.e."), lotFilters);
    m_filterOnData->setObjectName(QStringLiteral("FilterImagesOnDataCheckBox"));
    fl->addWidget(m_filterOnProduct);
    fl->addWidget(m_filterOnData);
    fl->addStretch();
    m_filterOnProduct->setVisible(false);
    m_filterOnData->setVisible(false);
    for (QCheckBox* box : {m_filterOnProduct, m_filterOnData}) {
        connect(box, &QCheckBox::clicked, this, [this, box](bool on) {
            if (!ConfirmPendingEdits()) {
                box->setChecked(!on);
                return;
            }
            ApplyLotFilter();
        });
    }
    gl->addWidget(lotFilters);

    Dataset& images = m_env.aflev->tbImages();
    m_grid = new kv::ui::DataGrid(gridPanel);
    m_grid->setObjectName(QStringLiteral("BeeldencxGrid"));
    m_grid->setGroupingEnabled(false);
    m_grid->setBandedHeader();
    m_model = new kv::db::DatasetModel(&images, m_grid);
    auto* thumbs = new ThumbnailDelegate(
        m_env.picturesFolder,
        [this](const QModelIndex& index) {
            const int row = m_grid->gridModel()->sourceRow(index.row());
            const int field = m_env.aflev->tbImages().fieldIndex(QStringLiteral("CATEGORYINDEX"));
            if (row < 0 || field < 0)
                return -1;
            const QVariant v = m_env.aflev->tbImages().rowValue(row, field);
            return v.isNull() ? -1 : v.toInt();
        },
        [this] { return setting(keys::SizeandDPIinfo, true); }, QSize(ThumbnailWidth, ThumbnailHeight), m_grid);
    QString band = QStringLiteral("Afbeelding");
    auto col = [&band](const char* field, const QString& caption, int width = 80) {
        kv::ui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.caption = caption;
        c.band = band;
        c.width = width;
        return c;
    };
    std::vector<kv::ui::GridColumn> columns;
    kv::ui::GridColumn image = col("IMAGEPATH", QStringLiteral("Tabelkop (uitleg velden/legenda)"), ThumbnailWidth);
    image.delegate = thumbs;
    columns.push_back(image);
    band = QStringLiteral("Gegevens");
    columns.push_back(col("IMAGEID", QStringLiteral("No"), 90));
    columns.push_back(col("PRODUCTCODE", QStringLiteral("Productcode")));
    columns.push_back(col("ProductName", QStringLiteral("Productnaam"), 160));
    for (const auto& [field, caption, hint] : {std::tuple{"STATUSNLD", "FH", "FloraHolland verzendstatus"},
                                               std::tuple{"STATUSPLANTION", "Plantion", "Plantion verzendstatus"}}) {
        kv::ui::GridColumn c = col(field, QLatin1String(caption), 56);
        c.format = statusName;
        c.hint = QLatin1String(hint);
        c.alignment = Qt::AlignCenter;
        c.delegate = new StatusDelegate(m_grid);
        columns.push_back(c);
    }
    kv::ui::GridColumn category = col("CATEGORYINDEX", QStringLiteral("Categorie"), 90);
    category.format = [](const QVariant& v) { return v.isNull() ? QString() : cp::ImageCategoryName(v.toInt()); };
    columns.push_back(category);
    kv::ui::GridColumn subject = col("SUBJECTINDEX", QStringLiteral("Onderwerp"), 80);
    subject.format = [](const QVariant& v) { return v.isNull() ? QString() : cp::ImageSubjectName(v.toInt()); };
    columns.push_back(subject);
    columns.push_back(col("STARTDATE", QStringLiteral("Geldig van")));
    kv::ui::GridColumn end = col("ENDDATE", QStringLiteral("tot"));
    // An uploaded picture has blue text (read-only look); an expired end date is red.
    auto uploaded = [this](int row) {
        Dataset& rows = m_env.aflev->tbImages();
        for (const char* field : {"UPLOADCOUNTFH", "UPLOADCOUNTPLANTION"}) {
            const int f = rows.fieldIndex(QLatin1String(field));
            if (row >= 0 && f >= 0 && rows.rowValue(row, f).toInt() > 0)
                return true;
        }
        return false;
    };
    end.textColor = [this, uploaded](int row, const QVariant& v) {
        if (!v.isNull() && v.toDateTime() < now())
            return QColor(Qt::red);
        return uploaded(row) ? QColor(Qt::blue) : QColor();
    };
    columns.push_back(end);
    columns.push_back(col("DATETAKEN", QStringLiteral("Datum/tijd foto"), 120));
    band = QStringLiteral("Kenmerken");
    for (int n = 1; n <= 4; ++n) {
        columns.push_back(col(QStringLiteral("SK%1").arg(n).toLatin1().constData(), QStringLiteral("SK%1").arg(n), 40));
        columns.push_back(
            col(QStringLiteral("SK%1omschr").arg(n).toLatin1().constData(), QStringLiteral("Omschrijving"), 100));
        columns.push_back(
            col(QStringLiteral("SK%1VALUE").arg(n).toLatin1().constData(), QStringLiteral("Waarde"), 45));
        columns.push_back(col(QStringLiteral("SK%1MAX").arg(n).toLatin1().constData(), QStringLiteral("Max"), 45));
    }
    columns.push_back(col("AANTALPEREENHEID", QStringLiteral("a.p.eenh.")));
    columns.push_back(col("COMMENT", QStringLiteral("Opmerkingen"), 160));
    band.clear();
    for (const char* hidden : {"UPLOADCOUNTFH", "UPLOADCOUNTPLANTION"}) {
        kv::ui::GridColumn c = col(hidden, QString::fromLatin1(hidden));
        c.visible = false;
        columns.push_back(c);
    }
    for (kv::ui::GridColumn& c : columns)
        if (!c.delegate && !c.textColor)
            c.textColor = [uploaded](int row, const QVariant&) { return uploaded(row) ? QColor(Qt::blue) : QColor(); };
    m_grid->setColumns(std::move(columns));
    m_grid->setSourceModel(m_model);
    m_grid->view()->verticalHeader()->setDefaultSectionSize(ThumbnailHeight);
    m_grid->sortBy(QStringLiteral("DATETAKEN"), Qt::DescendingOrder);
    gl->addWidget(m_grid, 1);
    m_cards = new ImageCardView(m_grid, m_env.picturesFolder, [this] { return setting(keys::SizeandDPIinfo, true); },
                                gridPanel);
    m_cards->setObjectName(QStringLiteral("BeeldencxGridCardView"));
    m_cards->setVisible(false);
    gl->addWidget(m_cards, 1);

    auto* right = new QWidget(m_splitter);
    right->setObjectName(QStringLiteral("DetailPanel"));
    auto* rl = new QVBoxLayout(right);
    buildDetailPane(right);
    LoadTextToolFont();
    // Both toolbars' pop-up: captions under the buttons or not.
    m_toolbarCaptions = new QAction(QStringLiteral("Text in knoppenbalk"), this);
    m_toolbarCaptions->setObjectName(QStringLiteral("ToolbarCaptionsAction"));
    m_toolbarCaptions->setCheckable(true);
    auto* captionsMenu = new QMenu(this);
    captionsMenu->setObjectName(QStringLiteral("ToolbarPopupMenu"));
    captionsMenu->addAction(m_toolbarCaptions);
    for (QToolBar* bar : {m_toolbar, m_detailToolbar}) {
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, captionsMenu,
                [captionsMenu, bar](const QPoint& at) { captionsMenu->popup(bar->mapToGlobal(at)); });
    }
    connect(m_toolbarCaptions, &QAction::triggered, this, [this](bool on) {
        if (m_env.reg)
            m_env.reg->writeBool(keys::BeeldShowToolbarCaptions, on);
        applyToolbarCaptions();
    });
    // Ctrl+Del deletes rows of the list and objects of the picture, each where the focus is: one key for two
    // actions of the whole window would run neither.
    for (const auto& [a, area] : {std::pair<QAction*, QWidget*>{m_delete, gridPanel}, {m_deleteObject, m_detailBox}}) {
        removeAction(a);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        area->addAction(a);
    }
    m_logoPanel = new QWidget(right);
    m_logoPanel->setObjectName(QStringLiteral("LogoAanvoerderNrPanel"));
    auto* ll = new QHBoxLayout(m_logoPanel);
    ll->addWidget(new QLabel(QStringLiteral("Aanvoerdernummer bij Logo"), m_logoPanel));
    auto* supplier = new QLineEdit(m_logoPanel);
    supplier->setObjectName(QStringLiteral("LogoAanvoerderNrEdit"));
    kv::ui::bindLineEdit(supplier, &images, QStringLiteral("PRODUCTCODE"));
    ll->addWidget(supplier);
    buildDataPanel(right);
    // The picture and its data side by side: one above the other they do not fit a 1366 x 768 screen.
    auto* pictureColumn = new QVBoxLayout;
    for (QWidget* w : {m_detailBox, static_cast<QWidget*>(m_detailText)}) {
        rl->removeWidget(w);
        pictureColumn->addWidget(w, w == m_detailBox ? 1 : 0);
    }
    auto* dataColumn = new QVBoxLayout;
    dataColumn->addWidget(m_logoPanel);
    dataColumn->addWidget(m_dataPanel);
    dataColumn->addStretch(1);
    auto* sides = new QHBoxLayout;
    sides->addLayout(pictureColumn, 1);
    sides->addLayout(dataColumn);
    rl->addLayout(sides, 1);
    m_splitter->setStretchFactor(0, 1);
    layout->addWidget(m_splitter, 1);

    m_okPanel = new QWidget(this);
    m_okPanel->setObjectName(QStringLiteral("OKCancelBtnPanel"));
    auto* bl = new QHBoxLayout(m_okPanel);
    bl->addStretch();
    const struct
    {
        const char* name;
        const char* text;
        int result;
        const char* hint;
    } buttons[] = {
        {"VervangenBtn", "Vervangen", 1,
         "Vervang beelden van de geselecteerde partij in de aanvoerbrief vanaf het geselecteerde beeld.\r\nIs er niets "
         "te vervangen dan worden de beelden toegevoegd."},
        {"ToevoegenBtn", "Toevoegen", 6,
         "Voeg geselecteerde beelden toe aan de partij in de aanvoerbrief. \r\nDe beelden worden ingevoegd voor het in "
         "de aanvoerbrief geselecteerde\r\nbeeld indien mogelijk."},
        {"AnnuleerBtn", "Annuleer", 2, ""},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), m_okPanel);
        button->setObjectName(QLatin1String(b.name));
        button->setToolTip(QString::fromLatin1(b.hint));
        button->setAutoDefault(false);
        const int result = b.result;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        bl->addWidget(button);
    }
    m_okPanel->setVisible(false);
    layout->addWidget(m_okPanel);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    m_statusText = new QLabel(status);
    m_statusText->setObjectName(QStringLiteral("StatusText"));
    status->addWidget(m_statusText, 1);
    layout->addWidget(status);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int to) {
        if (to == m_lastTab)
            return;
        if (!ConfirmPendingEdits()) {
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(m_lastTab);
            return;
        }
        tabChanging(m_lastTab, to);
        m_lastTab = to;
    });
    connect(m_grid, &kv::ui::DataGrid::currentSourceRowChanged, this, [this] {
        Dataset& images = m_env.aflev->tbImages();
        if (m_confirming)
            return;
        if (m_pane->isModified() && images.recNo() != m_paneRow) {
            const int back = m_paneRow;
            if (!ConfirmPendingEdits()) {
                // Cancel: stay on the picture being edited.
                m_confirming = true;
                images.setRecNo(back);
                m_confirming = false;
                return;
            }
        }
        ShowDetailImage();
        UpdateRowLocks();
        UpdateStatusBar();
    });
    connect(m_grid, &kv::ui::DataGrid::selectionChanged, this, [this] { UpdateStatusBar(); });
    connect(m_grid, &kv::ui::DataGrid::deleteRequested, this, [this] { DeleteSelectedImages(); });
    connect(m_grid, &kv::ui::DataGrid::activated, this, [this] {
        if (SelectMode)
            done(1);
    });
    connect(m_cards, &QAbstractItemView::doubleClicked, this, [this] {
        if (SelectMode)
            done(1);
    });
    resize(1280, 700);
    m_splitter->setSizes({380, 900});
    connect(&images, &Dataset::resetDone, this, [this] { UpdateStatusBar(); });
}

TBeeldenForm::~TBeeldenForm()
{
    if (m_textControls)
        m_textControls->disconnect(this);
}

QAction* TBeeldenForm::action(const char* name, const QString& text, const QString& category)
{
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setProperty("category", category);
    addAction(a);
    return a;
}

void TBeeldenForm::buildActions()
{
    const QString list = QStringLiteral("ManageList");
    m_import = action("ImoortAction", QStringLiteral("&Importeer"), list);
    m_capture = action("CaptureAction", QStringLiteral("&Camera"), list);
    m_postbox = action("BeeldenPostbusAction", QStringLiteral("Postbus"), list);
    m_delete = action("DeleteSelectedImagesAction", QStringLiteral("Verwijder"), list);
    m_delete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_tableHeader = action("TableHeaderAction", QStringLiteral("Tabelkop"));
    m_tableHeader->setCheckable(true);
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
    m_restoreLayout->setEnabled(bool(m_env.layoutFolder));
    m_capture->setEnabled(bool(cp::pictureServices().createCaptureWindow));
    m_postbox->setEnabled(m_env.store && bool(cp::pictureServices().createImagesTransitWindow));
    if (!m_env.store)
        for (QAction* a : {m_import, m_rebuild, m_replace})
            a->setEnabled(false);

    // A toolbar button with a menu of its two bank actions.
    auto bankMenu = [this](const QString& text, const char* name, QAction* fh, QAction* plantion) {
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
    for (QAction* a : {m_sendMenu, m_fetchMenu})
        if (auto* b = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(a)))
            b->setPopupMode(QToolButton::MenuButtonPopup);

    connect(m_delete, &QAction::triggered, this, [this] { DeleteSelectedImages(); });
    connect(m_import, &QAction::triggered, this, [this] { ImportImages(); });
    connect(m_rebuild, &QAction::triggered, this, [this] { RebuildImages(); });
    connect(m_cleanup, &QAction::triggered, this, [this] { CleanupExpiredImages(); });
    connect(m_replace, &QAction::triggered, this, [this] { ReplaceImage(); });
    connect(m_capture, &QAction::triggered, this, [this] { CaptureImages(); });
    connect(m_restoreLayout, &QAction::triggered, this, [this] { RestoreOrigLayout(); });
    connect(m_postbox, &QAction::triggered, this, [this] { ImportFromPostbox(); });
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
    connect(m_sendMenu, &QAction::triggered, this, [this] {
        const BankMenuMode mode = BankMenus(setting(keys::BeeldVeilenFH, true), setting(keys::BeeldVeilenPlantion, false));
        if (mode == BankMenuMode::FloraHollandOnly || mode == BankMenuMode::PlantionOnly)
            openBank(true, mode == BankMenuMode::FloraHollandOnly ? 0 : 1);
    });
    connect(m_fetchMenu, &QAction::triggered, this, [this] {
        const BankMenuMode mode = BankMenus(setting(keys::BeeldVeilenFH, true), setting(keys::BeeldVeilenPlantion, false));
        if (mode == BankMenuMode::FloraHollandOnly || mode == BankMenuMode::PlantionOnly)
            openBank(false, mode == BankMenuMode::FloraHollandOnly ? 0 : 1);
    });
    connect(m_settings, &QAction::triggered, this, [this] {
        if (!ConfirmPendingEdits())
            return;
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

void TBeeldenForm::buildDataPanel(QWidget* parent)
{
    Dataset* images = &m_env.aflev->tbImages();
    auto* box = new QGroupBox(QStringLiteral("Gegevens                            Snelcode    Product  code / naam"),
                              parent);
    box->setObjectName(QStringLiteral("ImageDataGroupBox"));
    auto* g = new QGridLayout(box);
    auto edit = [images](QWidget* owner, const char* name, const char* field) {
        auto* e = new QLineEdit(owner);
        e->setObjectName(QLatin1String(name));
        kv::ui::bindLineEdit(e, images, QLatin1String(field));
        return e;
    };
    auto line = [&](const char* name, const char* field, const QString& label, int row, int column) {
        QLineEdit* e = edit(box, name, field);
        g->addWidget(new QLabel(label, box), row, column);
        g->addWidget(e, row, column + 1);
        return e;
    };
    // An editable box takes typed codes too (made editable before it is bound, so the binding follows its text).
    auto lookup = [images](QWidget* owner, const char* name, const QStringList& columns, int key, const char* field,
                           bool editable) {
        auto* combo = new kv::ui::LookupCombo(columns, key);
        combo->setObjectName(QLatin1String(name));
        combo->setEditable(editable);
        QWidget* holder = kv::ui::holderFor(combo, owner);
        kv::ui::bindLookupCombo(combo, images, QLatin1String(field));
        return std::pair{combo, holder};
    };

    QLineEdit* number = line("VolgNrDBEdit", "IMAGEID", QStringLiteral("No"), 0, 0);
    number->setValidator(new LettersAndDigits(number));

    // A quick code fills the picture's product and characteristics (the data module does so when it is written).
    auto [snelcode, snelcodeHolder] = lookup(box, "SnelcodecxDBLookupComboBox", {QStringLiteral("Snelcode")}, 0,
                                             "SNELCODE", false);
    snelcode->setMaxVisibleItems(16);
    connect(snelcode, &kv::ui::LookupCombo::aboutToShowPopup, this, [this] { FillDataPanelLookups(); });
    g->addWidget(new QLabel(QStringLiteral("Snelcode"), box), 0, 2);
    g->addWidget(snelcodeHolder, 0, 3);

    auto [code, codeHolder] = lookup(box, "ProductCodecxDBLookupComboBox",
                                     {QStringLiteral("Code"), QStringLiteral("Productnaam")}, 0, "PRODUCTCODE", true);
    code->lineEdit()->setValidator(new QIntValidator(0, 999999999, code));
    auto [name, nameHolder] = lookup(box, "ProductNaamcxDBLookupComboBox",
                                     {QStringLiteral("Productnaam"), QStringLiteral("Code")}, 1, "PRODUCTCODE", false);
    for (kv::ui::LookupCombo* product : {code, name}) {
        product->setMaxVisibleItems(16);
        product->setClearOnDelete(true);
        connect(product, &kv::ui::LookupCombo::aboutToShowPopup, this, [this] { FillDataPanelLookups(); });
    }
    // A name looked for but not chosen does not stay in the box.
    connect(name, &kv::ui::LookupCombo::popupClosed, this, [nameBox = name, images] {
        if (!images->isActive() || images->isEmpty() || images->value(QStringLiteral("PRODUCTCODE")).isNull())
            nameBox->setCurrentIndex(-1);
    });
    g->addWidget(new QLabel(QStringLiteral("Product"), box), 0, 4);
    g->addWidget(codeHolder, 0, 5);
    g->addWidget(nameHolder, 0, 6, 1, 2);

    g->addWidget(new QLabel(QStringLiteral("Opmerkingen"), box), 1, 0);
    g->addWidget(edit(box, "CommentEdit", "COMMENT"), 1, 1, 1, 3);
    auto* start = new QDateEdit(box);
    start->setObjectName(QStringLiteral("StartDatecxDBDateEdit"));
    start->setCalendarPopup(true);
    start->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    start->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    kv::ui::bindDateEdit(start, images, QStringLiteral("STARTDATE"));
    // The end date is checked and stored as a whole date, not per keystroke.
    auto* endEdit = new QDateEdit(box);
    m_endDate = endEdit;
    endEdit->setObjectName(QStringLiteral("EndDatecxDBDateEdit"));
    endEdit->setCalendarPopup(true);
    endEdit->setMinimumDate(QDate(1899, 12, 30));
    endEdit->setSpecialValueText(QStringLiteral(" "));
    endEdit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    endEdit->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    connect(endEdit, &QDateEdit::editingFinished, this, [this] { EndDateEdited(); });
    connect(endEdit->calendarWidget(), &QCalendarWidget::clicked, this, [this] { EndDateEdited(); });
    // The pop-up offers today and the days after it, and a button for today.
    QCalendarWidget* calendar = endEdit->calendarWidget();
    calendar->installEventFilter(this);
    auto* todayButton = new QPushButton(QStringLiteral("Vandaag"), calendar);
    todayButton->setObjectName(QStringLiteral("EndDateTodayButton"));
    if (auto* calendarLayout = qobject_cast<QBoxLayout*>(calendar->layout()))
        calendarLayout->addWidget(todayButton);
    connect(todayButton, &QPushButton::clicked, calendar, [this, calendar] {
        const QDate today = now().date();
        calendar->setSelectedDate(today);
        emit calendar->clicked(today); // as a click on the day
    });
    connect(images, &Dataset::currentRowChanged, this, [this] { ShowEndDate(); });
    connect(images, &Dataset::resetDone, this, [this] { ShowEndDate(); });
    connect(images, &Dataset::rowChanged, this, [this] { ShowEndDate(); });
    auto* startLabel = new QLabel(QStringLiteral("Geldig van"), box);
    startLabel->setObjectName(QStringLiteral("StartDateLabel"));
    g->addWidget(startLabel, 1, 4);
    g->addWidget(start, 1, 5);
    auto* endLabel = new QLabel(QStringLiteral("tot"), box);
    endLabel->setObjectName(QStringLiteral("EndDateLabel"));
    g->addWidget(endLabel, 1, 6);
    g->addWidget(endEdit, 1, 7);

    // Sort characteristics: code from the sort-code list, value and maximum.
    auto* sk = new QGroupBox(QStringLiteral("Sorteercode       waarde     max"), box);
    sk->setObjectName(QStringLiteral("SortKenmGroupBox"));
    auto* skl = new QGridLayout(sk);
    for (int n = 1; n <= 4; ++n) {
        const QByteArray f = QByteArray("SK") + QByteArray::number(n);
        auto [skCode, skHolder] = lookup(sk, f.constData(), {QStringLiteral("Code"), QStringLiteral("Omschrijving")},
                                         0, f.constData(), true);
        skCode->setClearOnDelete(true);
        connect(skCode, &kv::ui::LookupCombo::aboutToShowPopup, this, [this] { FillDataPanelLookups(); });
        skl->addWidget(skHolder, n - 1, 0);
        skl->addWidget(edit(sk, (f + "value").constData(), (f + "VALUE").constData()), n - 1, 1);
        skl->addWidget(edit(sk, (f + "max").constData(), (f + "MAX").constData()), n - 1, 2);
    }
    g->addWidget(sk, 2, 0, 5, 4);

    // Quality codes (positive A, B, C and negative 1, 2) and the information code, from their fixed lists.
    const struct
    {
        const char* name;
        const char* field;
        const char* label;
        QStringList (*items)();
        int row;
        int column;
    } codes[] = {{"Pka", "PKA", "PosA", &kv::core::PositieAItems, 2, 4},
                 {"Pkb", "PKB", "PosB", &kv::core::PositieBItems, 3, 4},
                 {"Pkc", "PKC", "PosC", &kv::core::PositieCItems, 4, 4},
                 {"Keurcode1", "KEURCODE1", "K1", &kv::core::KeurcodeItems, 5, 4},
                 {"Keurcode2", "KEURCODE2", "K2", &kv::core::KeurcodeItems, 6, 4},
                 {"Infocode", "INFOCODE", "Inf.c.", &kv::core::InfocodeItems, 4, 6}};
    for (const auto& c : codes) {
        auto [combo, holder] = lookup(box, c.name, {QStringLiteral("Code"), QStringLiteral("Omschrijving")}, 0,
                                      c.field, true);
        combo->setClearOnDelete(true);
        QList<QStringList> rows;
        for (const QString& item : c.items()) {
            const QString key = item.section(u' ', 0, 0, QString::SectionSkipEmpty);
            rows << QStringList{key, item.mid(item.indexOf(key) + key.size()).trimmed()};
        }
        combo->setRows(rows);
        if (auto* binder = combo->findChild<kv::ui::FieldBinder*>())
            binder->showValue();
        g->addWidget(new QLabel(QLatin1String(c.label), box), c.row, c.column);
        g->addWidget(holder, c.row, c.column + 1);
    }
    line("AantalPerEenheidEdit", "AANTALPEREENHEID", QStringLiteral("ape"), 2, 6);
    line("FustcodeEdit", "FUSTCODE", QStringLiteral("Fust"), 3, 6);

    // Category, subject and the send status of each bank post at once.
    auto postNow = [this] {
        if (const QString error = m_edit->postRow(); !error.isEmpty())
            m_env.dialogs->error(error);
    };
    auto radioGroup = [&](const char* name, const char* field, const QString& caption,
                          const std::vector<std::pair<int, QString>>& items) {
        auto* group = new QGroupBox(caption, box);
        group->setObjectName(QLatin1String(name));
        auto* l = new QGridLayout(group);
        auto* buttons = new QButtonGroup(group);
        int i = 0;
        for (const auto& [value, text] : items) {
            auto* b = new QRadioButton(text, group);
            b->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(value));
            buttons->addButton(b, value);
            l->addWidget(b, i / 4, i % 4); // rows of four: the panel stays low
            ++i;
        }
        connect(kv::ui::bindRadioGroup(group, buttons, images, QLatin1String(field)), &kv::ui::FieldBinder::edited,
                this, postNow);
        return group;
    };
    std::vector<std::pair<int, QString>> subjects;
    for (int n = 0; n <= 7; ++n)
        subjects.emplace_back(n, cp::ImageSubjectName(n));
    g->addWidget(radioGroup("SubjectRadioGroup", "SUBJECTINDEX", QStringLiteral("Onderwerp"), subjects), 7, 0, 1, 4);
    g->addWidget(radioGroup("CategoryRadioGroup", "CATEGORYINDEX", QStringLiteral("Categorie"),
                            {{1, QStringLiteral("Commercieel")}, {4, QStringLiteral("Aanvoerder")}}),
                 7, 4, 1, 4);
    const struct
    {
        const char* name;
        const char* label;
        const char* field;
    } statuses[] = {{"StatusFHcxDBImageComboBox", "FloraHolland", "STATUSNLD"},
                    {"StatusPlantioncxDBImageComboBox", "Plantion", "STATUSPLANTION"}};
    int row = 8;
    for (const auto& st : statuses) {
        auto* combo = new QComboBox(box);
        combo->setObjectName(QLatin1String(st.name));
        combo->addItem(QStringLiteral("Nieuw"), 0);
        combo->addItem(QStringLiteral("Te verzenden"), 1);
        combo->addItem(QStringLiteral("Verzonden"), 2);
        auto* label = new QLabel(QLatin1String(st.label), box);
        label->setObjectName(QStringLiteral("%1Label").arg(QLatin1String(st.name)));
        const QString field = QLatin1String(st.field);
        // Connected before the binder: a refused choice returns to the stored value before it is written.
        connect(combo, &QComboBox::activated, this, [this, combo, field] {
            if (!SentStatusRefused(combo->currentData().toInt(), setting(keys::NoSetSentStatus, true)))
                return;
            m_env.dialogs->error(SentStatusRefusedText);
            const QVariant stored = m_env.aflev->tbImages().value(field);
            combo->setCurrentIndex(combo->findData(stored.isNull() ? 0 : stored.toInt()));
        });
        connect(kv::ui::bindComboData(combo, images, field), &kv::ui::FieldBinder::edited, this, postNow);
        g->addWidget(label, row, 0);
        // In a frame of its own: the binding decides the box, a bank that is off the frame.
        g->addWidget(kv::ui::holderFor(combo, box), row, 1, 1, 2);
        ++row;
    }
    m_dataPanel = box;
}

void TBeeldenForm::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

void TBeeldenForm::showModal()
{
    exec();
}

void TBeeldenForm::setSupplierNumber(int supplierNumber)
{
    SupplierNr = supplierNumber;
}

void TBeeldenForm::setRebuildEnabled(bool enabled)
{
    m_rebuild->setEnabled(enabled);
}

void TBeeldenForm::setProductCodeFilter(int productCode)
{
    m_lot.productCode = productCode;
}

void TBeeldenForm::setPartijFilterData(int countPerContainer, const QStringList& sk, const QStringList& skValues)
{
    m_lot.aantalPerFust = countPerContainer;
    for (int n = 0; n < 4; ++n) {
        m_lot.sk[size_t(n)] = sk.value(n);
        m_lot.skValue[size_t(n)] = skValues.value(n);
    }
}

void TBeeldenForm::setLotFilterData(const LotFilterData& lot)
{
    m_lot = lot;
}

void TBeeldenForm::setPickerMode(bool picker)
{
    SelectMode = picker;
    m_okPanel->setVisible(picker);
}

void TBeeldenForm::setPreselectedImageId(const QString& imageId)
{
    StartImageID = imageId;
}

void TBeeldenForm::setUsageTabText(const QString& text)
{
    // The picker shows the auction pictures only.
    while (m_tabs->count() > 1)
        m_tabs->removeTab(m_tabs->count() - 1);
    m_tabs->setTabText(0, text);
}

void TBeeldenForm::setProductCodeFilterBox(bool visible, bool checked)
{
    m_filterOnProduct->setVisible(visible);
    m_filterOnProduct->setChecked(checked);
}

void TBeeldenForm::setPartijDataFilterBox(bool visible, bool checked)
{
    m_filterOnData->setVisible(visible);
    m_filterOnData->setChecked(checked);
}

cp::PickerResult TBeeldenForm::execPicker()
{
    const int result = exec();
    if (result == 1)
        return cp::PickerResult::Replace;
    if (result == 6)
        return cp::PickerResult::Add;
    return cp::PickerResult::Cancelled;
}

QStringList TBeeldenForm::chosenImageIds() const
{
    return SelectedImageIDs;
}

QDateTime TBeeldenForm::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTime();
}

bool TBeeldenForm::setting(const QString& name, bool def) const
{
    return m_env.reg ? m_env.reg->readBool(name, def) : def;
}

int TBeeldenForm::usageTab() const
{
    return m_tabs->currentIndex();
}

void TBeeldenForm::setUsageTab(int usage)
{
    m_tabs->setCurrentIndex(usage);
}

void TBeeldenForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    InitLayout();
    kv::core::AflevDMod& aflev = *m_env.aflev;
    Dataset& images = aflev.tbImages();
    aflev.FilterImages(false, 0, 0, false);
    if (!images.isActive())
        images.open();
    FillDataPanelLookups();
    if (SelectMode)
        ApplyLotFilter();
    bool located = false;
    if (!StartImageID.isEmpty())
        located = images.locate({QStringLiteral("IMAGEID")}, {StartImageID});
    if (!located)
        m_grid->setCurrentSourceRow(m_grid->shownRowCount() > 0 ? m_grid->gridModel()->sourceRow(0) : -1);
    m_grid->view()->setFocus();
    Modified = false;
    ConfigureForUsage(usageTab());
    ShowDetailImage();
    UpdateRowLocks();
    UpdateActions();
    UpdateStatusBar();
}

void TBeeldenForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        setWindowTitle(QStringLiteral("Beeldarchief"));
        UpdateStatusBar();
        UpdateActions();
    }
}

bool TBeeldenForm::eventFilter(QObject* watched, QEvent* event)
{
    // The edit gives its own range to the pop-up each time it opens; the days before today go after that.
    if (event->type() == QEvent::Show && m_endDate && watched == m_endDate->calendarWidget()) {
        QCalendarWidget* calendar = m_endDate->calendarWidget();
        const QSignalBlocker quiet(calendar); // a date before today stays in the edit until one is chosen
        calendar->setMinimumDate(now().date());
    }
    return QDialog::eventFilter(watched, event);
}

void TBeeldenForm::tabChanging(int from, int to)
{
    kv::core::AflevDMod& aflev = *m_env.aflev;
    Dataset& images = aflev.tbImages();
    if (from == 0)
        aflev.AuctionImagesBookmark() = images.bookmark();
    else if (from == 2)
        aflev.CloseUpImagesBookmark() = images.bookmark();
    if (!isVisible())
        return;
    if (to != 0) {
        const QSignalBlocker block(m_outbox);
        m_outbox->setChecked(false);
    }
    aflev.FilterImages(false, 0, to, true);
    m_max640->setChecked(true);
    ConfigureForUsage(to);
    // Logos at their own size on a chessboard that shows their transparency.
    const bool logo = to == 1;
    m_fit->setChecked(!logo);
    if (logo) {
        QPixmap squares(16, 16);
        squares.fill(Qt::white);
        QPainter p(&squares);
        p.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
        p.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
        p.end();
        m_pane->setBackgroundBrush(QBrush(squares));
    } else {
        m_pane->setBackgroundBrush(Qt::NoBrush);
    }
    ShowDetailImage();
    UpdateActions();
    UpdateStatusBar();
}

void TBeeldenForm::ConfigureForUsage(int usage)
{
    const bool auction = usage == 0;
    for (const char* field : {"CATEGORYINDEX", "SUBJECTINDEX", "STARTDATE", "ENDDATE", "STATUSNLD", "STATUSPLANTION"})
        m_grid->setColumnVisible(QLatin1String(field), auction);
    const bool logo = usage == 1;
    for (int n = 1; n <= 4; ++n)
        for (const QString& f : {QStringLiteral("SK%1"), QStringLiteral("SK%1omschr"), QStringLiteral("SK%1VALUE"),
                                 QStringLiteral("SK%1MAX")})
            m_grid->setColumnVisible(f.arg(n), !logo);
    m_grid->setColumnVisible(QStringLiteral("AANTALPEREENHEID"), !logo);
    m_grid->setColumnVisible(QStringLiteral("ProductName"), !logo);
    m_dataPanel->setVisible(!logo);
    m_logoPanel->setVisible(logo);
    // Only auction pictures have a subject, a category, send states and a period of validity.
    for (const char* name : {"StartDatecxDBDateEdit", "EndDatecxDBDateEdit", "StartDateLabel", "EndDateLabel",
                             "SubjectRadioGroup", "CategoryRadioGroup", "StatusFHcxDBImageComboBox",
                             "StatusFHcxDBImageComboBoxLabel", "StatusPlantioncxDBImageComboBox",
                             "StatusPlantioncxDBImageComboBoxLabel"})
        if (auto* w = m_dataPanel->findChild<QWidget*>(QLatin1String(name)))
            w->setVisible(auction);
    m_grid->setColumnCaption(QStringLiteral("PRODUCTCODE"),
                             logo ? QStringLiteral("Aanvoerdernummer") : QStringLiteral("Productcode"));
    m_grid->setColumnCaption(QStringLiteral("DATETAKEN"),
                             logo ? QStringLiteral("Datum/tijd logo") : QStringLiteral("Datum/tijd foto"));
    // Logos have no characteristics: their comment moves to the data.
    m_grid->setColumnBand(QStringLiteral("COMMENT"), logo ? QStringLiteral("Gegevens") : QStringLiteral("Kenmerken"));
    m_grid->setColumnVisible(QStringLiteral("UPLOADCOUNTFH"), false);
    m_grid->setColumnVisible(QStringLiteral("UPLOADCOUNTPLANTION"), false);
    m_replace->setEnabled(!auction && m_adding);
}

void TBeeldenForm::applyToolbarCaptions()
{
    const bool captions = setting(keys::BeeldShowToolbarCaptions, true);
    m_toolbarCaptions->setChecked(captions);
    for (QToolBar* bar : {m_toolbar, m_detailToolbar})
        bar->setToolButtonStyle(captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

void TBeeldenForm::UpdateActions()
{
    applyToolbarCaptions();
    const bool fh = setting(keys::BeeldVeilenFH, true);
    const bool plantion = setting(keys::BeeldVeilenPlantion, false);
    const BankMenuMode mode = BankMenus(fh, plantion);
    const bool both = mode == BankMenuMode::Both;
    m_sendMenu->setEnabled(mode != BankMenuMode::Off && bool(m_env.showUploadWindow));
    m_fetchMenu->setEnabled(mode != BankMenuMode::Off && bool(m_env.showFetchWindow));
    for (QAction* a : {m_uploadFH, m_uploadPlantion, m_syncFH, m_syncPlantion})
        a->setVisible(both);
    m_tableHeader->setEnabled(!m_cardView->isChecked());
}

void TBeeldenForm::UpdateStatusBar()
{
    Dataset& images = m_env.aflev->tbImages();
    if (!images.isActive())
        return;
    const int rows = m_grid->shownRowCount();
    const int selected = int(m_grid->selectedSourceRows().size());
    QString text;
    switch (usageTab()) {
    case 1: text = QStringLiteral("%1 logos").arg(rows); break;
    case 2: text = QStringLiteral("%1 close-ups %2 geselecteerd").arg(rows).arg(selected); break;
    default:
        try {
            text = QStringLiteral("%1 beelden   %2 te verzenden  %3 geselecteerd  %4 verlopen")
                       .arg(rows)
                       .arg(m_store->outboxCount())
                       .arg(selected)
                       .arg(m_store->expiredCount(now(), ExpiredMargin));
        } catch (const kv::db::DbError& e) {
            text = e.message();
        }
        break;
    }
    m_statusText->setText(text);
}

void TBeeldenForm::FillDataPanelLookups()
{
    kv::core::AflevDMod& aflev = *m_env.aflev;
    const bool activeOnly = m_env.reg && m_env.reg->read(kv::keys::ActiveArtikelCodesOnly);
    QList<std::pair<int, QString>> products;
    QList<QStringList> sortCodes;
    try {
        Dataset& all = aflev.tbAllProductCodes();
        if (!all.isActive())
            all.open();
        Dataset& source = activeOnly ? aflev.tbProductcodes() : all;
        if (!source.isActive())
            source.open();
        const int code = source.fieldIndex(QStringLiteral("PRODUCTCODE"));
        const int name = source.fieldIndex(QStringLiteral("PRODUCTNAAM"));
        for (int r = 0; r < source.recordCount(); ++r)
            products.append({source.rowValue(r, code).toInt(), kv::db::Value(source.rowValue(r, name)).asString().trimmed()});
        Dataset& sk = aflev.tbSortcodes();
        if (!sk.isActive())
            sk.open();
        const int c = sk.fieldIndex(QStringLiteral("CODE"));
        const int o = sk.fieldIndex(QStringLiteral("OMSCHRIJVING"));
        for (int r = 0; r < sk.recordCount(); ++r)
            sortCodes << QStringList{kv::db::Value(sk.rowValue(r, c)).asString().trimmed(),
                                     kv::db::Value(sk.rowValue(r, o)).asString()};
    } catch (const kv::db::DbError& e) {
        m_env.dialogs->error(e.message());
        return;
    }
    std::sort(products.begin(), products.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    QList<QStringList> byCode;
    for (const auto& [code, name] : products)
        byCode << QStringList{QString::number(code), name};
    std::stable_sort(products.begin(), products.end(),
                     [](const auto& x, const auto& y) { return QString::localeAwareCompare(x.second, y.second) < 0; });
    QList<QStringList> byName;
    for (const auto& [code, name] : products)
        byName << QStringList{name, QString::number(code)};
    QList<QStringList> quickCodes;
    for (const QString& code : aflev.SnelcodeList())
        quickCodes << QStringList{code};

    auto fill = [this](const QString& name, const QList<QStringList>& rows) {
        auto* box = m_dataPanel->findChild<kv::ui::LookupCombo*>(name);
        if (!box || box->view()->isVisible())
            return;
        // The first rows let the box show the stored value; later ones keep what it shows or was typed.
        const bool first = box->rowCount() == 0;
        box->setRows(rows);
        if (auto* binder = box->findChild<kv::ui::FieldBinder*>(); binder && first)
            binder->showValue();
    };
    fill(QStringLiteral("ProductCodecxDBLookupComboBox"), byCode);
    fill(QStringLiteral("ProductNaamcxDBLookupComboBox"), byName);
    fill(QStringLiteral("SnelcodecxDBLookupComboBox"), quickCodes);
    for (int n = 1; n <= 4; ++n)
        fill(QStringLiteral("SK%1").arg(n), sortCodes);
}

ArchiveImageRow TBeeldenForm::currentArchiveRow() const
{
    const Dataset& images = m_env.aflev->tbImages();
    return ReadArchiveImageRow([&images](const QString& f) { return images.value(f); });
}

void TBeeldenForm::UpdateRowLocks()
{
    Dataset& images = m_env.aflev->tbImages();
    if (!images.isActive() || images.isEmpty())
        return;
    const ArchiveImageRow row = currentArchiveRow();
    const bool uploaded = IsUploaded(row);
    // A picture sent once keeps its auction data; end date, units, container, info code, comment and status stay.
    // The quick code would rewrite that data, so it is locked with it.
    auto lock = [uploaded](QWidget* w) {
        if (!w)
            return;
        // A lookup box sits in a frame of its own: its binding decides the box, the lock the frame.
        if (qobject_cast<kv::ui::LookupCombo*>(w))
            w = w->parentWidget();
        w->setEnabled(!uploaded);
    };
    for (const char* name : {"CategoryRadioGroup", "SubjectRadioGroup", "StartDatecxDBDateEdit",
                             "ProductCodecxDBLookupComboBox", "ProductNaamcxDBLookupComboBox", "Pka", "Pkb",
                             "Pkc", "Keurcode1", "Keurcode2", "SnelcodecxDBLookupComboBox"})
        lock(m_dataPanel->findChild<QWidget*>(QLatin1String(name)));
    if (auto* sk = m_dataPanel->findChild<QWidget*>(QStringLiteral("SortKenmGroupBox")))
        for (QWidget* child : sk->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setEnabled(!uploaded);
    const struct
    {
        const char* combo;
        std::optional<int> count;
        bool on;
    } banks[] = {{"StatusFHcxDBImageComboBox", row.uploadCountFH, setting(keys::BeeldVeilenFH, true)},
                 {"StatusPlantioncxDBImageComboBox", row.uploadCountPlantion,
                  setting(keys::BeeldVeilenPlantion, false)}};
    for (const auto& b : banks)
        if (auto* combo = m_dataPanel->findChild<QComboBox*>(QLatin1String(b.combo))) {
            combo->setItemText(1, StatusToSendText(b.count, b.on));
            combo->parentWidget()->setEnabled(b.on);
        }
}

QString TBeeldenForm::statusText() const
{
    return m_statusText->text();
}

void TBeeldenForm::ApplyLotFilter()
{
    kv::core::AflevDMod& aflev = *m_env.aflev;
    aflev.FilterImages(false, 0, 0, false);
    Dataset& images = aflev.tbImages();
    const bool onProduct = m_filterOnProduct->isChecked();
    const bool onData = m_filterOnData->isChecked();
    if (!onProduct && !onData)
        return;
    // The picker shows the lot's auction pictures: the usage filter and the lot filter together.
    const LotFilterData lot = m_lot;
    images.setClientFilter([lot, onProduct, onData](const kv::db::Record& r) {
        const kv::db::Value use = r.value(QStringLiteral("BEELDUSAGEINDEX"));
        if (!use.isNull() && use.asInt() != 0)
            return false;
        const ArchiveImageRow row = ReadArchiveImageRow([&r](const QString& f) { return r.value(f).variant(); });
        return LotFilterAccepts(row, lot, onProduct, onData);
    });
}

void TBeeldenForm::ResetFilters()
{
    Dataset& images = m_env.aflev->tbImages();
    const kv::db::Bookmark here = images.bookmark();
    images.checkBrowseMode();
    {
        const QSignalBlocker block(m_outbox);
        m_outbox->setChecked(false);
    }
    m_filterOnProduct->setChecked(false);
    m_filterOnData->setChecked(false);
    m_env.aflev->FilterImages(false, 0, usageTab(), false);
    if (here.isValid())
        images.gotoBookmark(here);
}

void TBeeldenForm::ShowOutboxItems(bool on)
{
    if (on && usageTab() != 0)
        setUsageTab(0);
    m_env.aflev->FilterImages(on, 2, 0, false);
    UpdateStatusBar();
}

void TBeeldenForm::ShowDetailImage()
{
    Dataset& images = m_env.aflev->tbImages();
    const bool original = m_original->isChecked();
    const bool haveRows = images.isActive() && !images.isEmpty();
    const QString value = haveRows
        ? images.value(original ? QStringLiteral("IMAGEPATHORIG") : QStringLiteral("IMAGEPATH")).toString().trimmed()
        : QString();
    m_paneRow = haveRows ? images.recNo() : -1;
    QString file;
    if (!value.isEmpty())
        file = cp::ResolvePicturePath(m_env.picturesFolder(), value);
    if (!file.isEmpty() && m_pane->loadFile(file)) {
        m_detailText->setVisible(false);
        m_detailBox->setVisible(true);
        QString caption = QStringLiteral("%1  %2").arg(original ? QStringLiteral("Origineel") : QStringLiteral("Beeldveilbeeld"),
                                                      QFileInfo(file).fileName());
        const QDateTime taken = images.value(QStringLiteral("DATETAKEN")).toDateTime();
        if (taken.isValid() && taken.date() > QDate(1927, 5, 18))
            caption += QStringLiteral("  datum %1     tijd %2")
                           .arg(taken.date().toString(QStringLiteral("dd-MM-yyyy")), taken.time().toString(QStringLiteral("HH:mm:ss")));
        if (auto* box = qobject_cast<QGroupBox*>(m_detailBox)) {
            box->setTitle(caption);
            box->setStyleSheet(original ? QStringLiteral("QGroupBox { color: red; border: 1px solid red; margin-top: 1.2em; }")
                                        : QStringLiteral("QGroupBox { color: rgb(0,0,128); }"));
        }
    } else {
        m_pane->clearPicture();
        // No caption of an earlier picture over the empty frame.
        if (auto* box = qobject_cast<QGroupBox*>(m_detailBox))
            box->setTitle(QString());
        if (!value.isEmpty())
            m_detailText->setText(haveRows ? QStringLiteral("Beeldbestand %1 niet gevonden").arg(value)
                                           : QStringLiteral("Geen beelden"));
        else if (!haveRows)
            m_detailText->setText(QStringLiteral("Geen beelden"));
        else if (!original)
            m_detailText->setText(QStringLiteral("Geen gegevens"));
        else
            m_detailText->setText(QStringLiteral("Geen apart origineel. Klik \"Max640\" knop om terug te keren naar het "
                                                 "Beeldveil beeld."));
        m_detailText->setVisible(true);
    }
    const QStringList panels = ImageFileInfoPanels(m_pane->image(), m_pane->fileName());
    for (int i = 0; i < m_detailPanels.size(); ++i)
        m_detailPanels[i]->setText(panels.value(i));
    updateEditActions();
}

QString TBeeldenForm::detailText() const
{
    return m_detailText->isVisible() ? m_detailText->text() : QString();
}

bool TBeeldenForm::GetDetailImageFileName(QString& fileName) const
{
    fileName = m_pane->fileName();
    return !fileName.isEmpty();
}

void TBeeldenForm::SaveDetailImage()
{
    QString file;
    if (!GetDetailImageFileName(file))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const int quality = m_env.reg ? PictureSettings::readInt(*m_env.reg, keys::JPEGquality) : 90;
    const bool saved = m_pane->save(quality, &error);
    QApplication::restoreOverrideCursor();
    if (!saved) {
        m_env.dialogs->error(texts::convertNotWritten(file, error));
        return;
    }
    m_grid->view()->viewport()->update();
    m_cards->viewport()->update();
    const QStringList panels = ImageFileInfoPanels(m_pane->image(), file);
    for (int i = 0; i < m_detailPanels.size(); ++i)
        m_detailPanels[i]->setText(panels.value(i));
    updateEditActions();
}

bool TBeeldenForm::ConfirmPendingEdits()
{
    if (m_confirming || !m_pane)
        return true;
    m_confirming = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_confirming};
    if (m_pane->isModified()) {
        kv::ui::Button answer = kv::ui::Button::Yes;
        if (!setting(keys::ImageEditAutoSave, false))
            answer = m_env.dialogs->yesNoCancel(QStringLiteral("Wijzigingen afbeelding opslaan?"));
        if (answer == kv::ui::Button::Cancel) {
            m_pane->setFocus();
            return false;
        }
        if (answer == kv::ui::Button::Yes) {
            SaveDetailImage();
            if (m_pane->isModified())
                return false;
            return true;
        }
    }
    // Dropped: objects gone, the picture as its file holds it.
    if (m_pane->isModified() || !m_pane->layer().isEmpty()) {
        m_pane->layer().clear();
        const QString file = m_pane->fileName();
        m_pane->loadFile(file);
    }
    m_pane->setModified(false);
    return true;
}

void TBeeldenForm::showFullSizeForOverlay()
{
    if (!m_max640->isChecked()) {
        m_max640->setChecked(true);
        ShowDetailImage();
    }
}

ImageFont TBeeldenForm::currentFont() const
{
    if (m_textControls)
        return m_textControls->font();
    return m_env.reg ? LoadStdImageFont(*m_env.reg) : ImageFont{};
}

FontStyle TBeeldenForm::currentFontStyle() const
{
    if (m_textControls)
        return m_textControls->style();
    return m_env.reg ? StdImageFontStyle(*m_env.reg) : FontStyle{};
}

void TBeeldenForm::LoadTextToolFont()
{
    if (m_textControls && m_env.reg)
        m_textControls->load(LoadStdImageFont(*m_env.reg));
}

void TBeeldenForm::ApplyTextFormat(bool focusView)
{
    if (m_applyingFormat || !m_pane || !m_textControls)
        return;
    m_applyingFormat = true;
    const ImageFont font = m_textControls->font();
    m_pane->applyTextFormat(pictureFont(font.font), font.color, m_textControls->alignment());
    if (focusView)
        m_pane->setFocus();
    m_applyingFormat = false;
}

void TBeeldenForm::PrintDetailImage()
{
    if (!m_pane || m_pane->image().isNull())
        return;
    const QImage picture = m_pane->composedImage();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(m_pane->fileName()).fileName());
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print beeld"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [picture](QPrinter* target) {
        QPainter painter(target);
        PaintPicturePage(painter, target->pageLayout().paintRectPixels(target->resolution()).size(),
                         target->resolution(), picture);
    });
    if (m_env.execPrintPreview)
        m_env.execPrintPreview(dialog);
    else
        dialog.exec();
}

void TBeeldenForm::overlayAdded(PictureView& view, int index)
{
    if (&view == static_cast<PictureView*>(m_pane))
        m_pane->objectAdded(index);
    updateEditActions();
}

void TBeeldenForm::updateEditActions()
{
    if (!m_pane)
        return;
    const bool editable = !m_original->isChecked() || setting(keys::EditOriginal, false);
    const bool picture = !m_pane->image().isNull();
    for (QAction* a : actions())
        if (a->property("category").toString() == u"Edit" && a != m_replace)
            a->setEnabled(editable && picture);
    const int usage = usageTab();
    m_addLogo->setEnabled(editable && picture && usage == 0 && m_env.store);
    m_addCloseup->setEnabled(editable && picture && usage == 0 && m_env.store);
    m_addStdText->setEnabled(editable && picture && usage == 0 && m_env.store);
    m_transparent->setEnabled(editable && picture && usage != 0 && m_pane->image().hasAlphaChannel());
    m_objectTool->setEnabled(editable && !m_pane->layer().isEmpty());
    if (!m_objectTool->isEnabled() && (m_objectTool->isChecked() || m_pane->tool() == ImageEditPane::Tool::Object)) {
        m_selectTool->setChecked(true);
        if (m_pane->tool() == ImageEditPane::Tool::Object)
            m_pane->setTool(ImageEditPane::Tool::Select);
    }
    m_undo->setEnabled(editable && m_pane->canUndo());
    m_undoAll->setEnabled(editable && (m_pane->canUndo() || !m_pane->layer().isEmpty()));
    m_paste->setEnabled(editable && picture && !QApplication::clipboard()->image().isNull());
    m_max640->setText(QStringLiteral("Max %1").arg(m_env.store ? m_env.store->ImageUsageMaxSize(usage).width() : 640));
}

void TBeeldenForm::buildDetailPane(QWidget* parent)
{
    auto* layout = qobject_cast<QVBoxLayout*>(parent->layout());
    m_detailToolbar = new QToolBar(parent);
    m_detailToolbar->setObjectName(QStringLiteral("StandardToolBar"));
    layout->addWidget(m_detailToolbar);

    auto* box = new QGroupBox(parent);
    box->setObjectName(QStringLiteral("DetailImagecxGroupBox"));
    m_detailBox = box;
    auto* bl = new QVBoxLayout(box);
    m_pane = new ImageEditPane(box);
    m_pane->setMinimumSize(320, 240);
    bl->addWidget(m_pane, 1);
    auto* status = new QStatusBar(box);
    status->setObjectName(QStringLiteral("DetailImageStatusBar"));
    status->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(status);
        m_detailPanels << panel;
        status->addWidget(panel, 1);
    }
    bl->addWidget(status);
    layout->addWidget(box, 1);
    m_detailText = new QLabel(parent);
    m_detailText->setObjectName(QStringLiteral("DetailImageText"));
    m_detailText->setAlignment(Qt::AlignCenter);
    m_detailText->setWordWrap(true);
    m_detailText->setVisible(false);
    layout->addWidget(m_detailText);

    const QString view = QStringLiteral("ViewDetail");
    const QString edit = QStringLiteral("Edit");
    auto make = [&](const char* name, const char* text, QKeySequence key, const QString& category) {
        QAction* a = action(name, QString::fromUtf8(text), category);
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        return a;
    };
    m_max640 = make("MaxSizeImageAction", "Max 640", {}, view);
    m_original = make("OrigImageAction", "Origineel", {}, view);
    auto* viewGroup = new QActionGroup(this);
    for (QAction* a : {m_max640, m_original}) {
        a->setCheckable(true);
        viewGroup->addAction(a);
    }
    m_max640->setChecked(true);
    m_fit = make("FitImageAction", "Autozoom", QKeySequence(Qt::CTRL | Qt::Key_A), view);
    m_fit->setCheckable(true);
    m_fit->setChecked(true);
    m_selectTool = make("SelectAction", "Selecteer", QKeySequence(Qt::CTRL | Qt::Key_S), edit);
    m_panTool = make("PanAction", "Schuiven", QKeySequence(Qt::CTRL | Qt::Key_M), edit);
    m_objectTool = make("SelectObjectAction", "Ob&ject", QKeySequence(Qt::CTRL | Qt::Key_J), edit);
    m_textTool = make("TextAction", "&Tekst", QKeySequence(Qt::CTRL | Qt::Key_T), edit);
    auto* tools = new QActionGroup(this);
    for (QAction* a : {m_selectTool, m_panTool, m_objectTool, m_textTool}) {
        a->setCheckable(true);
        tools->addAction(a);
    }
    m_selectTool->setChecked(true);
    m_addStdText = make("AddStdTextAction", "Std.Txt", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T), edit);
    m_rotateRight = make("Rotate90Action", "Rechtsom", QKeySequence(Qt::CTRL | Qt::Key_R), edit);
    m_rotateLeft = make("Rotate90ccwAction", "Linksom", QKeySequence(Qt::CTRL | Qt::Key_L), edit);
    m_crop = make("CropAction", "Uitsnijden", QKeySequence(Qt::CTRL | Qt::Key_U), edit);
    m_autoWhite = make("AutoWhiteAction", "Opfrissen", QKeySequence(Qt::CTRL | Qt::Key_F), edit);
    // Ctrl+K is the card view's in this window: one key for two actions would run neither.
    m_colors = make("ColorsAction", "Kleuren", {}, edit);
    m_transparent = make("MakeTransparantAction", "Transparant", {}, edit);
    m_transparent->setCheckable(true);
    m_addLogo = make("AddLogoAction", "Logo", QKeySequence(Qt::CTRL | Qt::Key_G), edit);
    m_addCloseup = make("AddCloseupAction", "Close-up", QKeySequence(Qt::CTRL | Qt::Key_O), edit);
    m_copy = make("CopyAction", "Kopieren", QKeySequence(Qt::CTRL | Qt::Key_C), edit);
    m_paste = make("PasteAction", "Plakken", QKeySequence(Qt::CTRL | Qt::Key_V), edit);
    m_saveImage = make("SaveDetailImageAction", "Opslaan", QKeySequence(Qt::CTRL | Qt::Key_B), edit);
    m_undo = make("DetailImageUndoAction", "Ongedaan", QKeySequence(Qt::CTRL | Qt::Key_Z), edit);
    m_undoAll = make("DetailImageUndoAllAction", "Alles", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), edit);
    m_deleteObject = make("DeleteObjectAction", "Verwijder", QKeySequence(Qt::CTRL | Qt::Key_Delete), edit);
    m_unselect = make("DetailImageUnselectAction", "Annuleer selectie", {}, view);
    m_printImage = make("PrintImageAction", "Print", {}, view);
    for (QAction* a : {m_max640, m_original, m_fit}) 
        m_detailToolbar->addAction(a);
    m_detailToolbar->addSeparator();
    for (QAction* a : {m_selectTool, m_panTool, m_objectTool, m_textTool, m_addStdText, m_rotateRight, m_rotateLeft,
                       m_crop, m_autoWhite, m_colors, m_transparent, m_addLogo, m_addCloseup, m_copy, m_paste,
                       m_saveImage, m_undo, m_undoAll, m_deleteObject, m_printImage})
        m_detailToolbar->addAction(a);
    // The text tool's controls get a row of their own under the actions: one row cannot hold both.
    auto* textBar = new QToolBar(m_detailToolbar->parentWidget());
    textBar->setObjectName(QStringLiteral("TextToolBar"));
    layout->insertWidget(layout->indexOf(m_detailToolbar) + 1, textBar);
    m_textControls = new TextToolControls(textBar);
    connect(m_textControls, &TextToolControls::formatRequested, this, [this](bool focusView) {
        ApplyTextFormat(focusView);
    });
    connect(m_pane, &ImageEditPane::textEditingStarted, this, [this] { ApplyTextFormat(); });
    m_pane->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_pane->addAction(m_unselect);
    m_pane->addAction(m_copy);
    m_pane->addAction(m_paste);

    auto reload = [this] {
        if (ConfirmPendingEdits())
            ShowDetailImage();
    };
    connect(m_max640, &QAction::triggered, this, reload);
    connect(m_original, &QAction::triggered, this, reload);
    connect(m_fit, &QAction::toggled, m_pane, [this](bool on) {
        if (on != m_pane->autoZoom())
            m_pane->setAutoZoom(on);
    });
    connect(m_pane, &ImageEditPane::autoZoomChanged, m_fit, [this](bool on) { m_fit->setChecked(on); });
    connect(m_selectTool, &QAction::triggered, m_pane, [this] {
        m_pane->setTool(ImageEditPane::Tool::Select);
        m_pane->setContextMenuPolicy(Qt::ActionsContextMenu);
    });
    connect(m_panTool, &QAction::triggered, m_pane, [this] {
        m_pane->setTool(ImageEditPane::Tool::Pan);
        m_pane->setContextMenuPolicy(Qt::NoContextMenu);
    });
    connect(m_objectTool, &QAction::triggered, m_pane, [this] { m_pane->setTool(ImageEditPane::Tool::Object); });
    connect(m_textTool, &QAction::triggered, this, [this] {
        ImageEditPane::TextDefaults defaults;
        const ImageFont font = currentFont();
        defaults.font = pictureFont(font.font);
        defaults.color = font.color;
        defaults.backgroundTransparent = setting(keys::StdImageTextBackgroundTrans, true);
        if (m_env.reg)
            defaults.backgroundColor =
                colorFromStored(PictureSettings::readInt(*m_env.reg, keys::StdImageTextBackgroundColor));
        m_pane->beginTextTool(defaults);
    });
    connect(m_printImage, &QAction::triggered, this, [this] { PrintDetailImage(); });
    connect(m_rotateRight, &QAction::triggered, m_pane, [this] { m_pane->rotate(true); });
    connect(m_rotateLeft, &QAction::triggered, m_pane, [this] { m_pane->rotate(false); });
    connect(m_autoWhite, &QAction::triggered, m_pane, [this] { m_pane->autoWhite(); });
    connect(m_colors, &QAction::triggered, m_pane, [this] { m_pane->adjustColors(); });
    connect(m_crop, &QAction::triggered, this, [this] {
        if (!m_pane->crop())
            m_env.dialogs->information(QStringLiteral("Maak eerst een selectie in de afbeelding welke u wilt uitsnijden."));
        else
            m_detailPanels.value(0)->setText(
                QStringLiteral("%1x%2 pixels").arg(m_pane->image().width()).arg(m_pane->image().height()));
    });
    connect(m_transparent, &QAction::toggled, m_pane, [this](bool on) {
        m_pane->setTool(on ? ImageEditPane::Tool::Transparent : ImageEditPane::Tool::Select);
    });
    connect(m_copy, &QAction::triggered, this, [this] {
        const QImage copied = m_pane->copyImage();
        if (!copied.isNull())
            QApplication::clipboard()->setImage(copied);
        updateEditActions();
    });
    connect(m_paste, &QAction::triggered, this, [this] {
        const QImage clip = QApplication::clipboard()->image();
        if (clip.isNull())
            return;
        if (!m_pane->pasteStretched(clip))
            m_env.dialogs->information(QStringLiteral("Maak eerst selectie voor copie in selectie rechthoek (stretched),of "
                                                      "klik met Alt toets ingedrukt voor ongeschaalde copie"));
    });
    connect(m_unselect, &QAction::triggered, m_pane, [this] { m_pane->setSelection(QRect()); });
    connect(m_saveImage, &QAction::triggered, this, [this] { SaveDetailImage(); });
    connect(m_undo, &QAction::triggered, m_pane, [this] { m_pane->undo(); });
    connect(m_undoAll, &QAction::triggered, this, [this] {
        m_pane->layer().clear();
        ShowDetailImage();
    });
    connect(m_deleteObject, &QAction::triggered, m_pane, [this] { m_pane->deleteSelectedObjects(); });
    auto overlay = [this](int kind) {
        if (!m_env.store || usageTab() != 0)
            return;
        showFullSizeForOverlay();
        Dataset& images = m_env.aflev->tbImages();
        if (kind == 0)
            m_env.store->AddLogoOverlay(*m_pane, false, SupplierNr, this);
        else if (kind == 1)
            m_env.store->AddCloseupOverlay(*m_pane, false, images.value(QStringLiteral("PRODUCTCODE")).toInt(), this);
        else
            m_env.store->AddTextOverlay(*m_pane, false, this);
        updateEditActions();
    };
    connect(m_addLogo, &QAction::triggered, this, [overlay] { overlay(0); });
    connect(m_addCloseup, &QAction::triggered, this, [overlay] { overlay(1); });
    connect(m_addStdText, &QAction::triggered, this, [overlay] { overlay(2); });
    connect(m_pane, &ImageEditPane::stateChanged, this, [this] {
        // The pane switches to object selection by itself after placing an object.
        QAction* tool = m_pane->tool() == ImageEditPane::Tool::Object ? m_objectTool
                        : m_pane->tool() == ImageEditPane::Tool::Text  ? m_textTool
                        : m_pane->tool() == ImageEditPane::Tool::Pan   ? m_panTool
                        : m_pane->tool() == ImageEditPane::Tool::Select ? m_selectTool
                                                                        : nullptr;
        updateEditActions();
        if (tool && !tool->isChecked() && tool->isEnabled())
            tool->setChecked(true);
    });
    connect(m_pane, &ImageEditPane::modifiedChanged, this, [this] { updateEditActions(); });
    connect(m_pane, &ImageEditPane::stateChanged, m_transparent, [this] {
        if (m_pane->tool() != ImageEditPane::Tool::Transparent && m_transparent->isChecked()) {
            const QSignalBlocker block(m_transparent);
            m_transparent->setChecked(false);
        }
    });
}

QStringList TBeeldenForm::selectedOrFocusedIds() const
{
    Dataset& images = m_env.aflev->tbImages();
    const int field = images.fieldIndex(QStringLiteral("IMAGEID"));
    QStringList ids;
    for (int row : m_grid->selectedSourceRows())
        ids << images.rowValue(row, field).toString().trimmed();
    if (ids.isEmpty() && !images.isEmpty())
        ids << images.value(QStringLiteral("IMAGEID")).toString().trimmed();
    return ids;
}

void TBeeldenForm::DeleteSelectedImages()
{
    Dataset& images = m_env.aflev->tbImages();
    if (!images.isActive() || images.isEmpty())
        return;
    if (!ConfirmPendingEdits())
        return;
    if (!m_env.dialogs->yesNo(QStringLiteral("Geselecteerde item(s) verwijderen?")))
        return;
    const QStringList ids = selectedOrFocusedIds();
    images.checkBrowseMode();
    const ArchiveStore::DeleteResult result = m_store->deleteImages(ids);
    images.refresh();
    if (!result.refused.isEmpty())
        m_env.dialogs->error(QStringLiteral("Kan beeld(en) %1 niet verwijderen.\r\n%2")
                                 .arg(result.refused.join(QStringLiteral(", ")), result.error));
    UpdateStatusBar();
}

namespace {

// Holds the table's controls and shows the hourglass for a loop over many rows.
struct BusyScope
{
    explicit BusyScope(Dataset& ds) : images(ds)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        images.disableControls();
    }
    ~BusyScope()
    {
        images.enableControls();
        QApplication::restoreOverrideCursor();
    }
    Dataset& images;
};

} // namespace

QStringList TBeeldenForm::chooseImportFiles(bool several)
{
    QString start = m_env.reg ? PictureSettings::readString(*m_env.reg, keys::ImagesImportPath) : QString();
    if (start.isEmpty() || !QDir(start).exists())
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QFileDialog dialog(this, QStringLiteral("Beelden importeren"), start);
    dialog.setObjectName(QStringLiteral("ImportOpenDialog"));
    dialog.setNameFilters(ImportFileFilters());
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (m_env.openFiles)
        return m_env.openFiles(dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

void TBeeldenForm::ImportImages()
{
    if (!m_adding)
        return;
    if (!ConfirmPendingEdits())
        return;
    ResetFilters();
    const int usage = usageTab();
    const QStringList files = chooseImportFiles(usage != cp::LogoImage);
    if (files.isEmpty())
        return;
    m_grid->selectSourceRows({});
    TBeeldInfoForm info(this);
    info.showNonModal();
    m_adding->LotProductCode = m_lot.productCode;
    try {
        m_adding->ImportFiles(files, &info, SupplierNr, usage,
                              m_env.reg && PictureSettings::readBool(*m_env.reg, keys::ImagesImportboxCloseClearSelected));
    } catch (const cp::ImageIdError& e) {
        m_env.dialogs->error(e.message());
    } catch (const kv::db::DbError& e) {
        m_env.dialogs->error(e.message());
    }
    info.close();
    m_grid->view()->viewport()->update();
    m_cards->viewport()->update();
    ShowDetailImage();
    UpdateStatusBar();
}

void TBeeldenForm::RebuildImages()
{
    if (!m_adding)
        return;
    if (!ConfirmPendingEdits())
        return;
    ResetFilters();
    Dataset& images = m_env.aflev->tbImages();
    {
        BusyScope busy(images);
        // Every row is searched, whatever tab is shown.
        images.setClientFilter({});
        m_adding->LotProductCode = m_lot.productCode;
        try {
            m_adding->Rebuild(SupplierNr);
        } catch (const cp::ImageIdError& e) {
            m_env.dialogs->error(e.message());
        } catch (const kv::db::DbError& e) {
            m_env.dialogs->error(e.message());
        }
        images.refresh();
        m_env.aflev->FilterImages(false, 0, usageTab(), false);
    }
    UpdateStatusBar();
}

void TBeeldenForm::CleanupExpiredImages()
{
    Dataset& images = m_env.aflev->tbImages();
    if (!ConfirmPendingEdits())
        return;
    try {
        images.checkBrowseMode();
    } catch (const kv::db::DbError& e) {
        m_env.dialogs->error(e.message());
        return;
    }
    TIntegerDlgForm dialog(this);
    try {
        dialog.setWindowTitle(
            QStringLiteral("Opruimen verlopen beelden (totaal %1)").arg(m_store->expiredCount(now(), 0)));
        dialog.setValue(7);
        dialog.setOnValueChange([this, &dialog](int days) {
            dialog.captionLabel()->setText(
                QStringLiteral("Weet u zeker dat u %1 beelden met een\r\neind-geldigheidsdatum ouder dan")
                    .arg(m_store->expiredCount(now(), days)));
            dialog.unitLabel()->setText(QStringLiteral("dagen wilt verwijderen?"));
        });
    } catch (const kv::db::DbError& e) {
        m_env.dialogs->error(e.message());
        return;
    }
    const bool ok = m_env.execIntegerDialog ? m_env.execIntegerDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    ArchiveStore::DeleteResult result;
    {
        BusyScope busy(images);
        try {
            result = m_store->deleteImages(m_store->expiredImageIds(now(), dialog.value()));
        } catch (const kv::db::DbError& e) {
            result.error = e.message();
        }
        images.refresh();
    }
    if (!result.refused.isEmpty())
        m_env.dialogs->error(QStringLiteral("Kan beeld(en) %1 niet verwijderen.\r\n%2")
                                 .arg(result.refused.join(QStringLiteral(", ")), result.error));
    else if (!result.error.isEmpty())
        m_env.dialogs->error(result.error);
    ShowDetailImage();
    UpdateStatusBar();
}

void TBeeldenForm::ReplaceImage()
{
    if (!m_adding || usageTab() == 0)
        return;
    if (!ConfirmPendingEdits())
        return;
    ResetFilters();
    Dataset& images = m_env.aflev->tbImages();
    if (!images.isActive() || images.isEmpty())
        return;
    const QStringList files = chooseImportFiles(false);
    if (files.isEmpty())
        return;
    TBeeldInfoForm info(this);
    info.showNonModal();
    try {
        m_adding->ReplaceCurrentFile(files.first(), &info);
    } catch (const kv::db::DbError& e) {
        m_env.dialogs->error(e.message());
    }
    info.close();
    ShowDetailImage();
    m_grid->view()->viewport()->update();
    m_cards->viewport()->update();
}

QString TBeeldenForm::layoutFile(bool standard) const
{
    if (!m_env.layoutFolder)
        return {};
    return m_env.layoutFolder() + QStringLiteral("BeeldenFormPropStore")
        + (standard ? QStringLiteral("_orig.ini") : QStringLiteral(".ini"));
}

bool TBeeldenForm::writeLayout(const QString& file)
{
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("BeeldenForm"));
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    ini.setValue(QStringLiteral("Left"), r.left());
    ini.setValue(QStringLiteral("Top"), r.top());
    ini.setValue(QStringLiteral("Width"), r.width());
    ini.setValue(QStringLiteral("Height"), r.height());
    ini.setValue(QStringLiteral("WindowState"), isMaximized() ? 2 : 0);
    ini.endGroup();
    ini.beginGroup(QStringLiteral("ImageGridPanel"));
    ini.setValue(QStringLiteral("Width"), m_splitter->sizes().value(0));
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError && QFileInfo(file).isFile();
}

bool TBeeldenForm::readLayout(const QString& file)
{
    if (!QFileInfo(file).isReadable())
        return false;
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return false;
    ini.beginGroup(QStringLiteral("BeeldenForm"));
    const int w = ini.value(QStringLiteral("Width"), width()).toInt();
    const int h = ini.value(QStringLiteral("Height"), height()).toInt();
    if (w > 100 && h > 100)
        setGeometry(ini.value(QStringLiteral("Left"), x()).toInt(), ini.value(QStringLiteral("Top"), y()).toInt(), w, h);
    const bool maximized = ini.value(QStringLiteral("WindowState")).toInt() == 2;
    ini.endGroup();
    const int panel = ini.value(QStringLiteral("ImageGridPanel/Width"), 0).toInt();
    if (panel > 0) {
        QList<int> sizes = m_splitter->sizes();
        const int total = std::max(sizes.value(0) + sizes.value(1), panel + 100);
        m_splitter->setSizes({panel, total - panel});
    }
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    return true;
}

void TBeeldenForm::InitLayout()
{
    const QString standard = layoutFile(true);
    if (standard.isEmpty())
        return;
    // The standard layout is the window as designed, written anew at every opening.
    if (!writeLayout(standard)) {
        m_env.dialogs->warning(layoutWarning(standard));
        return;
    }
    const QString user = layoutFile(false);
    if (QFileInfo::exists(user) && !readLayout(user))
        m_env.dialogs->warning(layoutWarning(user));
}

void TBeeldenForm::SaveLayout()
{
    const QString user = layoutFile(false);
    if (!user.isEmpty() && !writeLayout(user))
        m_env.dialogs->warning(layoutWarning(user));
}

void TBeeldenForm::RestoreOrigLayout()
{
    if (!ConfirmPendingEdits())
        return;
    const QString standard = layoutFile(true);
    if (!standard.isEmpty() && !readLayout(standard))
        m_env.dialogs->warning(layoutWarning(standard));
    m_cardView->setChecked(false);
    m_cards->setCardWidth(ThumbnailWidth);
    UpdateActions();
}

void TBeeldenForm::ShowEndDate()
{
    Dataset& images = m_env.aflev->tbImages();
    const QSignalBlocker block(m_endDate);
    const QDateTime stored =
        images.isActive() && !images.isEmpty() ? images.value(QStringLiteral("ENDDATE")).toDateTime() : QDateTime();
    m_endDate->setDate(stored.isValid() ? stored.date() : m_endDate->minimumDate());
    QPalette palette = m_endDate->palette();
    palette.setColor(QPalette::Text, stored.isValid() && stored < now() ? QColor(Qt::red)
                                                                         : m_endDate->style()->standardPalette().color(QPalette::Text));
    m_endDate->setPalette(palette);
}

void TBeeldenForm::EndDateEdited()
{
    Dataset& images = m_env.aflev->tbImages();
    // A message box takes the focus from the field, which then reports its edit once more: one check at a time.
    if (m_endDateChecking || !images.isActive() || images.isEmpty() || usageTab() != 0)
        return;
    const QScopedValueRollback checking(m_endDateChecking, true);
    const QDate chosen = m_endDate->date() == m_endDate->minimumDate() ? QDate() : m_endDate->date();
    const EndDateOutcome outcome =
        m_edit->setEndDate(chosen, now(), setting(keys::BeeldVeilenFH, true), setting(keys::BeeldVeilenPlantion, false));
    if (!outcome.information.isEmpty())
        m_env.dialogs->information(outcome.information);
    if (!outcome.error.isEmpty())
        m_env.dialogs->error(outcome.error);
    ShowEndDate();
    UpdateStatusBar();
}

void TBeeldenForm::CaptureImages()
{
    const auto& make = cp::pictureServices().createCaptureWindow;
    if (!make || !ConfirmPendingEdits())
        return;
    ResetFilters();
    std::unique_ptr<cp::CaptureWindow> capture = make(this);
    if (!capture || !capture->StartCamera())
        return;
    capture->setUsageIndex(usageTab());
    // The capture window's own presets: no category unless one is set.
    capture->setSubjectIndex(m_env.reg ? m_env.reg->readInteger(keys::StdSubjectIndex, -1) : -1);
    capture->setCategoryIndex(m_env.reg ? m_env.reg->readInteger(keys::StdCategoryIndex, -1) : -1);
    capture->exec();
    m_env.aflev->tbImages().refresh();
    ShowDetailImage();
    UpdateStatusBar();
}

void TBeeldenForm::ImportFromPostbox()
{
    const auto& make = cp::pictureServices().createImagesTransitWindow;
    if (!make || !m_adding || !ConfirmPendingEdits())
        return;
    std::unique_ptr<cp::ImagesTransitWindow> postbox = make(this);
    if (!postbox)
        return;
    postbox->setCategoryIndex(m_env.reg ? PictureSettings::readInt(*m_env.reg, keys::StdCategoryIndex) : 4);
    postbox->setSubjectIndex(m_env.reg ? PictureSettings::readInt(*m_env.reg, keys::StdSubjectIndex) : -1);
    if (postbox->exec()) {
        cp::ImagesTransitWindow* box = postbox.get();
        ArchiveAdding::PostboxChoice choice;
        choice.count = box->pictureCount();
        const bool selectedOnly = box->selectionMode();
        choice.chosen = [box, selectedOnly](int i) { return !selectedOnly || box->isPictureSelected(i); };
        choice.save = [box](int i, const QString& file) { return box->savePicture(i, file); };
        choice.suffix = [box](int i) { return box->pictureSuffix(i); };
        choice.category = box->categoryIndex();
        choice.subject = box->subjectIndex();
        if (const int product = box->productCode(); product != 0)
            choice.productCode = product;
        choice.comment = box->remark();
        TBeeldInfoForm info(this);
        info.showNonModal();
        try {
            m_adding->ImportPostboxPictures(choice, usageTab(), SupplierNr, &info);
        } catch (const cp::ImageIdError& e) {
            m_env.dialogs->error(e.message());
        } catch (const kv::db::DbError& e) {
            m_env.dialogs->error(e.message());
        }
        info.close();
    }
    postbox.reset();
    m_env.aflev->tbImages().refresh();
    ShowDetailImage();
    UpdateStatusBar();
}

void TBeeldenForm::openBank(bool upload, int bank)
{
    if (!ConfirmPendingEdits())
        return;
    setUsageTab(0);
    ResetFilters();
    const auto& window = upload ? m_env.showUploadWindow : m_env.showFetchWindow;
    if (window)
        window(bank, this);
    m_env.aflev->tbImages().refresh();
    if (!upload)
        UpdateActions();
    UpdateStatusBar();
}

bool TBeeldenForm::checkSelection()
{
    SelectedImageIDs.clear();
    const QStringList ids = selectedOrFocusedIds();
    ResetFilters();
    SelectedImageIDs = ids;
    QStringList errors;
    try {
        errors = CheckPickedImages(m_store->pickedImages(ids));
    } catch (const kv::db::DbError& e) {
        errors << PickerLookupErrorText + QStringLiteral("\r\n") + e.message();
    }
    for (const QString& e : std::as_const(errors))
        m_env.dialogs->error(e);
    return errors.isEmpty();
}

void TBeeldenForm::done(int result)
{
    if (!ConfirmPendingEdits())
        return;
    if (const QString refused = m_edit->postBeforeClose(result != 1 && result != 6); !refused.isEmpty()) {
        m_env.dialogs->error(refused);
        return;
    }
    if ((result == 1 || result == 6) && SelectMode && !checkSelection())
        return;
    // Opened for a note's partij, the note's edit keeps or undoes the work.
    if (const QString error = m_edit->keepWork(SupplierNr == -1); !error.isEmpty())
        m_env.dialogs->error(error);
    SaveLayout();
    QDialog::done(result);
}

} // namespace kv::pictures
