/*
 * The orders mailbox window, built on the shared mailbox window. The constructor takes ownership
 * of the orders logic, adds display-only text fields to its order-lines dataset, and puts a grid
 * of those lines and a details panel where the plain outbox was. Dataset row, content and reset
 * signals all go to rowChanged, which refills the sort grid, the party tabs and the red tab
 * captions from the current line. showEvent reads every line again and restores the saved options.
 * It then arms the auto send/receive timer. closeEvent closes the lines and writes those options
 * back. Notes are made or opened through the host's hooks in OrdersHost.
 */
#include "messaging/ui/orderspostbusform.h"

#include "core/codes/codevalues.h"
#include "core/services/sendreceivebusy.h"
#include "core/settings/deliverykeys.h"
#include "core/settings/orderskeys.h"
#include "messaging/edalotreport.h"
#include "messaging/edifactsegments.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/datasetread.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/screenfit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::messaging {

namespace {

// Keeps the mailbox logic until the window's children go, after the window base let go of it.
class LogicOwner : public QObject
{
public:
    // Parented to the window. Qt deletes it with the window's children, after the derived and base
    // destructor bodies have run, so the logic outlives every use of the base's reference to it.
    LogicOwner(std::unique_ptr<kv::messaging::OrdersPostbus> logic, QObject* parent) : QObject(parent), m_logic(std::move(logic)) {}

private:
    // Sole owner of the logic. The window's m_orders is only a raw pointer into this object.
    std::unique_ptr<kv::messaging::OrdersPostbus> m_logic;
};

// Order and delivery moments of active lines: ordered within a day bold purple, due within two days red.
class MomentDelegate : public QStyledItemDelegate
{
public:
    // The dataset is not owned. The delivery flag picks which days-due field is read and which
    // colour rule applies.
    MomentDelegate(kv::db::Dataset* lines, bool delivery) : m_lines(lines), m_delivery(delivery) {}

protected:
    // The view row is mapped to a dataset row through GridModel::sourceRow. A model that is not a
    // GridModel gives -1, so its cells keep the default style.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* grid = qobject_cast<const kv::ui::GridModel*>(index.model());
        const int row = grid ? grid->sourceRow(index.row()) : -1;
        // Rows that cannot be mapped, or that lie past the dataset's end, keep the plain look.
        if (row < 0 || row >= m_lines->recordCount())
            return;
        const kv::db::Record r = m_lines->record(row);
        // Inactive lines are never coloured, whatever their dates.
        if (r.value(QStringLiteral("ACTIVE")).asInt() == 0)
            return;
        const QVariant due = r.value(m_delivery ? QStringLiteral("DelivDaysDue") : QStringLiteral("OrderDaysDue")).variant();
        // A null days-due value means no moment is known, so there is nothing to judge.
        if (due.isNull())
            return;
        // Example: OrderDaysDue -0.5 is above -1, so the cell is bold purple, while -1.0 stays
        // plain. DelivDaysDue 2.0 or any negative value is at most 2, so the cell is red, while
        // 2.5 stays plain.
        if (!m_delivery && due.toDouble() > -1.0) {
            option->font.setBold(true);
            option->palette.setColor(QPalette::Text, QColor(128, 0, 128));
        } else if (m_delivery && due.toDouble() <= 2.0) {
            option->palette.setColor(QPalette::Text, Qt::red);
        }
    }

private:
    kv::db::Dataset* m_lines;
    bool m_delivery;
};

// Fills in only the field, caption and width, with a default width of 80. Callers set format,
// summary, visibility or delegate on the returned copy.
kv::ui::GridColumn col(const char* field, const QString& caption, int width = 80)
{
    kv::ui::GridColumn c;
    c.field = QLatin1String(field);
    c.caption = caption;
    c.width = width;
    return c;
}

// A null value gives empty text. Any other value is formatted with the current locale and the
// fixed pattern of day, month and four-digit year, then hours and minutes.
QString momentText(const QVariant& v)
{
    return v.isNull() ? QString() : QLocale().toString(v.toDateTime(), QStringLiteral("dd-MM-yyyy hh:mm"));
}

// The code is used as the suffix of a party's field names (EAN_, CONTACTn_, TELn_, FAXn_) and as
// the prefix of its name edit's object name. The caption is both the tab text and the tab page's
// object-name prefix.
struct Party
{
    const char* code;
    const char* caption;
};
// The contact tabs in their order; the buyer's first.
const Party kParties[] = {{"BY", "Koper"},     {"SR", "Bemiddeling"}, {"DP", "Aflevering"},
                          {"HC", "Overslag"},  {"SE", "Verkoper"},    {"MF", "Kweker"},
                          {"MA", "Eindklant"}, {"FO", "Inspectie"},   {"GX", "Catalogus"}};

// kLocationOfItem maps each pick by position. Item index 0 gives 1, 1 gives 2 and 2 gives 6. The
// two lists must stay the same length and in the same order.
const QStringList kLocationItems{QStringLiteral("FH Aalsmeer"), QStringLiteral("FH Naaldwijk"), QStringLiteral("Plantion")};
constexpr int kLocationOfItem[] = {1, 2, 6};

} // namespace

// The base gets *logic and m_orders gets logic.get() in the initializer list. Both happen before
// the body moves the pointer away.
TOrdersPostbusform::TOrdersPostbusform(std::unique_ptr<kv::messaging::OrdersPostbus> logic,
                                       kv::settings::TYqRegistry* registry, OrdersHost host, QWidget* parent)
    : TEDIpostbusform(*logic, registry, parent), m_orders(logic.get()), m_registry(registry), m_host(std::move(host))
{
    // From here on `logic` is empty. Only m_orders reaches the logic.
    new LogicOwner(std::move(logic), this);
    setObjectName(QStringLiteral("OrdersPostbusform"));
    setWindowTitle(QStringLiteral("Orders FloraMondo/E-trade"));
    resize(1000, 680);

    m_orders->ResetGenerator();
    kv::db::Dataset& lines = m_orders->orderLines();
    // The grid and detail edits only display. Changes go through the logic's own calls.
    lines.setReadOnly(true);
    // Registers a calculated text column. f runs for each record and its string is wrapped in a
    // QVariant.
    auto text = [&lines](const char* name, std::function<QString(const kv::db::Record&)> f) {
        lines.addCalculatedField(QLatin1String(name), kv::db::ColumnType::Text,
                                 [f = std::move(f)](const kv::db::Record& r) { return QVariant(f(r)); });
    };
    auto code = [](const kv::db::Record& r, const char* field) { return r.value(QLatin1String(field)).asInt(); };
    // Tells a null field apart from a set one. The trolley, price-condition and auction texts
    // therefore stay empty when their code is missing, instead of being looked up from asInt's
    // result.
    auto coded = [](const kv::db::Record& r, const char* field) { return !r.value(QLatin1String(field)).isNull(); };
    text("QtyUnitText", [code](const kv::db::Record& r) { return QtyUnitText(code(r, "QTYUNITCODE")); });
    text("TrolleyText", [code, coded](const kv::db::Record& r) {
        return coded(r, "TROLLEYCODE") ? TrolleyCodeText(code(r, "TROLLEYCODE")) : QString();
    });
    text("PackageModeText", [code](const kv::db::Record& r) { return PackageModeText(code(r, "PACKAGEMODE")); });
    text("FustMarkingTypeText", [code](const kv::db::Record& r) { return MarkingTypeText(code(r, "FUSTMARKINGTYPE")); });
    text("TrolleyMarkingTypeText", [code](const kv::db::Record& r) { return MarkingTypeText(code(r, "TROLLEYMARKINGTYPE")); });
    text("PriceConditionText", [code, coded](const kv::db::Record& r) {
        return coded(r, "PRICECONDITIONCODE") ? PriceConditionText(code(r, "PRICECONDITIONCODE")) : QString();
    });
    // PAT is trimmed first. Blank gives empty text. Otherwise the text is the code, a space and
    // its description, so the code stays visible in the grid.
    text("PatText", [](const kv::db::Record& r) {
        const QString pat = r.value(QStringLiteral("PAT")).asString().trimmed();
        return pat.isEmpty() ? QString() : pat + QLatin1Char(' ') + PatText(pat);
    });
    text("VeilingText", [coded, code](const kv::db::Record& r) {
        return coded(r, "EABVNR") ? kv::core::VestigingCode(code(r, "EABVNR")) : QString();
    });

    // The outbox page becomes the order lines.
    if (auto* navigator = outboxPage()->findChild<QWidget*>(QStringLiteral("DBNavigator1")))
        navigator->hide();
    // Must come before setOutboxGrid, because m_grid only exists once the page is built. The
    // calculated fields above are already in place when the model is created inside it.
    QWidget* page = buildOrdersPage();
    setOutboxGrid(page, m_grid->view());
    pages()->setTabText(pages()->indexOf(outboxPage()), QStringLiteral("Orders"));

    // Found by object name among the window's children and used unchecked below, so a dialog with
    // this name must exist by now.
    m_fileDialog = findChild<QFileDialog*>(QStringLiteral("OpenDialog1"));
    // Every text the mailbox keeps shows under the first filter.
    m_fileDialog->setNameFilters({QStringLiteral("Text files (%1)").arg(EDIPostbus::KeptTextPatterns().join(u' ')),
                                  QStringLiteral("Alle files (*)")});
    // The first time, the dialog opens in the logic's orders folder. After a read it follows the
    // last file, as FromfileBtnClick shows.
    m_fileDialog->setDirectory(m_orders->OrdersFolder);
    fromFileButton()->setToolTip(QStringLiteral("Lees orderberichten uit text bestand"));
    connect(fromFileButton(), &QPushButton::clicked, this, [this] { FromfileBtnClick(); });
    // The picker is a replaceable function. This default runs the dialog modally and returns the
    // selected files, or an empty list when the user cancels.
    m_openFiles = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList(); };

    // The send/receive button shows the order lines first.
    if (auto* button = findChild<QPushButton*>(QStringLiteral("ButtonSendReceive"))) {
        button->setToolTip(QStringLiteral("Ontvang order berichten"));
        // Drops every connection from this button's clicked signal to this window, including the
        // base's handler. A click then runs only the orders version below, not both.
        disconnect(button, &QPushButton::clicked, this, nullptr);
        connect(button, &QPushButton::clicked, this, [this] { ButtonSendReceiveClick(); });
    }

    // Created stopped. Only ArmAutoSendReceiveTimer starts it, from the schedule box or from
    // showEvent.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("AutoSendReceiveTimer"));
    connect(m_timer, &QTimer::timeout, this, [this] { AutoSendReceiveTimerTimer(); });

    // Whenever the logic reports that orders were read, the orders page comes to the front. The
    // destructor clears this again, because the logic lives on after this window's body is gone.
    m_orders->onOrdersRead = [this] { pages()->setCurrentWidget(outboxPage()); };
}

// Order matters. The timer is stopped so no tick runs, and the callback is cleared. The grid is
// then detached before its model is deleted, so it never holds a dangling model.
TOrdersPostbusform::~TOrdersPostbusform()
{
    m_timer->stop();
    m_orders->onOrdersRead = nullptr;
    m_grid->setSourceModel(nullptr);
    delete m_model;
}

// Builds the top row (note actions, auto-location checkbox, schedule box) and a splitter with the
// grid above the details. Both m_grid and m_model are created here. The columns are defined before
// the model is attached.
QWidget* TOrdersPostbusform::buildOrdersPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("OrdersPanel"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    m_eabAction = new QAction(QStringLiteral("Aanvoerbrief"), this);
    m_eabAction->setObjectName(QStringLiteral("EABAction"));
    m_eabAction->setToolTip(QStringLiteral("Maak of open de aanvoerbrief van de geselecteerde orders"));
    connect(m_eabAction, &QAction::triggered, this, [this] { EABActionExecute(); });
    m_decoupleAction = new QAction(QStringLiteral("Ontkoppel"), this);
    m_decoupleAction->setObjectName(QStringLiteral("DecoupleEABAction"));
    m_decoupleAction->setToolTip(QStringLiteral("Ontkoppel de order van zijn aanvoerbrief"));
    connect(m_decoupleAction, &QAction::triggered, this, [this] { DecoupleEABActionExecute(); });
    // One text-only tool button per action. The button, grid activation and anything else that
    // triggers the action all reach the same handler.
    for (auto [action, name] : {std::pair{m_eabAction, "EABBtn"}, std::pair{m_decoupleAction, "DecoupleEABBtn"}}) {
        auto* b = new QToolButton(page);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        top->addWidget(b);
    }
    m_autoEABvnr = new QCheckBox(QStringLiteral("Automatisch veiling bepalen"), page);
    m_autoEABvnr->setObjectName(QStringLiteral("AutoEABvnrCheckBox"));
    top->addWidget(m_autoEABvnr);
    top->addStretch();
    auto* schedule = new QGroupBox(QStringLiteral("Automatisch zenden/ontvangen"), page);
    schedule->setObjectName(QStringLiteral("SendReceiveSchedGroupBox"));
    auto* scheduleLayout = new QHBoxLayout(schedule);
    m_sendReceiveOnShow = new QCheckBox(QStringLiteral("Bij openen e-Trade"), schedule);
    m_sendReceiveOnShow->setObjectName(QStringLiteral("SendReceiveOnShowCheckBox"));
    m_schedule = new kv::ui::DropDown(schedule);
    m_schedule->setObjectName(QStringLiteral("SendReceiveSchedOptionscxImageComboBox"));
    // Each item's data is its interval in minutes, with -1 for never. showEvent matches the stored
    // option against these data values, not against positions.
    for (auto [text, minutes] : {std::pair{"Nooit", -1}, std::pair{"Elke 30 minuten", 30}, std::pair{"Elke 20 minuten", 20},
                                 std::pair{"Elke 10 minuten", 10}, std::pair{"Elke   5 minuten", 5}})
        m_schedule->addItem(QLatin1String(text), minutes);
    scheduleLayout->addWidget(m_sendReceiveOnShow);
    scheduleLayout->addWidget(m_schedule);
    top->addWidget(schedule);
    // activated fires only on a user pick, so only a user's choice shows the warning.
    // currentIndexChanged also fires on programmatic changes and rearms the timer. showEvent
    // blocks it while restoring and arms the timer itself.
    connect(m_schedule, &QComboBox::activated, this, [this] { SendReceiveSchedOptionscxImageComboBoxClick(); });
    connect(m_schedule, &QComboBox::currentIndexChanged, this, [this] { ArmAutoSendReceiveTimer(); });
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Vertical, page);
    m_grid = new kv::ui::DataGrid(splitter);
    m_grid->setObjectName(QStringLiteral("OrdersGrid"));
    m_grid->view()->setObjectName(QStringLiteral("OrdersGridDBTableView"));
    m_grid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* copy = new QAction(QStringLiteral("Kopieer naar Clipboard"), this);
    copy->setObjectName(QStringLiteral("KopieernaarClipboard1"));
    // With WidgetWithChildrenShortcut, Ctrl+C copies only while focus is inside the grid. The same
    // action also appears in the context menu.
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_grid->addAction(copy);
    connect(copy, &QAction::triggered, this, [this] { KopieernaarClipboard1Click(); });
    // The menu is built on the stack for each request. exec blocks until it closes, and the view's
    // position is mapped from viewport coordinates to the screen.
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this, [this, copy](const QPoint& pos) {
        QMenu popup(this);
        popup.setObjectName(QStringLiteral("OrdersPopupMenu"));
        popup.addAction(copy);
        popup.exec(m_grid->view()->viewport()->mapToGlobal(pos));
    });
    // Activating a row acts like the note action. The row number is ignored, because
    // EABActionExecute works from the selection and the logic's current line.
    connect(m_grid, &kv::ui::DataGrid::activated, this, [this](int) { EABActionExecute(); });
    // Parented to this window, but the destructor deletes it explicitly after detaching it from
    // the grid.
    m_model = new kv::db::DatasetModel(&m_orders->orderLines(), this);
    defineColumns();
    m_grid->setSourceModel(m_model);
    splitter->addWidget(m_grid);
    splitter->addWidget(buildDetails());
    // The grid gets three fifths of extra height and the details two fifths.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter);

    kv::db::Dataset& lines = m_orders->orderLines();
    // Moving the current row, changing content and resetting the dataset (for example a reread in
    // showEvent) all refill the details.
    connect(&lines, &kv::db::Dataset::currentRowChanged, this, [this] { rowChanged(); });
    connect(&lines, &kv::db::Dataset::contentChanged, this, [this] { rowChanged(); });
    connect(&lines, &kv::db::Dataset::resetDone, this, [this] { rowChanged(); });
    return page;
}

// Three columns: the sort characteristics, one tab per party, and two tab widgets with product,
// packing, price, date and remark fields. Each edit's object name equals the dataset field it
// shows. Red edits hold the _RESP answer or proposal values.
QWidget* TOrdersPostbusform::buildDetails()
{
    kv::db::Dataset* lines = &m_orders->orderLines();
    auto* details = new QWidget;
    details->setObjectName(QStringLiteral("OrderDetails"));
    auto* layout = new QHBoxLayout(details);
    layout->setContentsMargins(0, 0, 0, 0);

    // A read-only edit bound to the field of the same name. A red edit also gets the redField
    // property, which paintRedCaptions looks for when colouring tab captions.
    auto field = [lines](QWidget* parent, const char* name, bool red = false) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        kv::ui::bindLineEdit(edit, lines, QLatin1String(name));
        if (red) {
            edit->setProperty("redField", true);
            QPalette p = edit->palette();
            p.setColor(QPalette::Text, Qt::red);
            edit->setPalette(p);
        }
        return edit;
    };
    struct Row
    {
        const char* label;
        const char* field;
        bool red;
    };
    // Adds one scrolling form tab built from the rows. An empty label puts a second line under the
    // previous one, as with the two remark fields.
    auto page = [&](QTabWidget* tabs, const char* name, const QString& caption, std::initializer_list<Row> rows) {
        auto* w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto* form = new QFormLayout(w);
        for (const Row& r : rows)
            form->addRow(QString::fromUtf8(r.label), field(w, r.field, r.red));
        tabs->addTab(kv::ui::scrollingPage(w), caption);
    };

    // The sort characteristics the order asks for, with the grower's proposal ("Voorstel").
    auto* sortBox = new QWidget(details);
    auto* sortLayout = new QVBoxLayout(sortBox);
    sortLayout->setContentsMargins(0, 0, 0, 0);
    m_voorstel = new QLabel(QStringLiteral("Voorstel"), sortBox);
    m_voorstel->setObjectName(QStringLiteral("VoorstelLabel"));
    // Starts with no rows. rowChanged rebuilds the rows for each current line.
    m_sortGrid = new QTableWidget(0, 3, sortBox);
    m_sortGrid->setObjectName(QStringLiteral("SortKenmGrid"));
    m_sortGrid->setHorizontalHeaderLabels({QStringLiteral("Kenmerk"), QStringLiteral("Waarde"), QStringLiteral("Voorstel")});
    m_sortGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sortGrid->verticalHeader()->hide();
    sortLayout->addWidget(new QLabel(QStringLiteral("Sorteerkenmerken"), sortBox));
    sortLayout->addWidget(m_sortGrid);
    sortLayout->addWidget(m_voorstel);
    layout->addWidget(sortBox);

    m_contacts = new QTabWidget(details);
    m_contacts->setObjectName(QStringLiteral("ContactPageControl"));
    // The tabs are added in kParties order. rowChanged relies on tab index i meaning kParties[i],
    // so the two must not be reordered apart.
    for (const Party& p : kParties) {
        const QString q = QLatin1String(p.code);
        auto* w = new QWidget;
        w->setObjectName(QLatin1String(p.caption) + QStringLiteral("TabSheet"));
        auto* form = new QFormLayout(w);
        // For code DP this binds EAN_DP here, and below CONTACT1_DP, TEL1_DP and FAX1_DP, then the
        // same three fields with 2.
        auto bound = [&](const QString& name) {
            auto* e = new QLineEdit(w);
            e->setObjectName(name);
            e->setReadOnly(true);
            kv::ui::bindLineEdit(e, lines, name);
            return e;
        };
        form->addRow(QStringLiteral("EAN"), bound(QStringLiteral("EAN_") + q));
        // Not bound to a field. rowChanged fills it by looking up the party's EAN.
        auto* name = new QLineEdit(w);
        name->setObjectName(q + QStringLiteral("NaamEdit"));
        name->setReadOnly(true);
        form->addRow(QStringLiteral("Naam"), name);
        // Two contact blocks per party, each with contact, phone and fax.
        for (int n = 1; n <= 2; ++n) {
            form->addRow(QStringLiteral("Contact %1").arg(n), bound(QStringLiteral("CONTACT%1_%2").arg(n).arg(q)));
            form->addRow(QStringLiteral("Tel."), bound(QStringLiteral("TEL%1_%2").arg(n).arg(q)));
            form->addRow(QStringLiteral("Fax"), bound(QStringLiteral("FAX%1_%2").arg(n).arg(q)));
        }
        m_contacts->addTab(kv::ui::scrollingPage(w), QLatin1String(p.caption));
    }
    layout->addWidget(m_contacts, 1);

    auto* overig = new QTabWidget(details);
    overig->setObjectName(QStringLiteral("OverigPageControl"));
    page(overig, "ProductTabSheet", QStringLiteral("Product"),
         {{"Artikel koper", "PIABUYER", false}, {"Artikel kweker", "PIASUPPLIER", false}, {"EAN artikel", "PIAEAN", false},
          {"Artikel klant", "PIACUSTOMER", false}, {"Omschrijving", "IMDNAME", false},
          {"Voorstel product", "PRODUCTCODE_RESP", true}, {"Voorstel artikel", "PIASUPPLIER_RESP", true},
          {"Voorstel aantal", "QTY_RESP", true}});
    page(overig, "FustTabSheet", QStringLiteral("Fust"),
         {{"Fustcode", "FUSTCODE", false}, {"Per fust", "UNITSPERFUST", false}, {"Bossen per fust", "BUNCHESPERFUST", false},
          {"Markering", "FUSTMARKING", false}, {"Soort", "FustMarkingTypeText", false},
          {"Voorstel fustcode", "FUSTCODE_RESP", true}, {"Voorstel per fust", "UNITSPERFUST_RESP", true},
          {"Voorstel bossen", "BUNCHESPERFUST_RESP", true}});
    page(overig, "KarTabSheet", QStringLiteral("Kar"),
         {{"Kar", "TrolleyText", false}, {"Belading", "PackageModeText", false}, {"Per kar", "UNITSPERTROLLEY", false},
          {"Lagen", "LAYERSPERTROLLEY", false}, {"Markering", "TROLLEYMARKING", false},
          {"Soort", "TrolleyMarkingTypeText", false}, {"Voorstel kar", "TROLLEYCODE_RESP", true},
          {"Voorstel per kar", "UNITSPERTROLLEY_RESP", true}, {"Voorstel lagen", "LAYERSPERTROLLEY_RESP", true}});
    page(overig, "PrijsTabSheet", QStringLiteral("Prijs"),
         {{"Prijs", "PRICE", false}, {"Winkelprijs", "PRICE_RETAIL", false}, {"Valuta", "CUX", false},
          {"Levering", "PriceConditionText", false}, {"Voorstel prijs", "PRICE_RESP", true},
          {"Voorstel levering", "PRICECONDITIONCODE_RESP", true}});
    page(overig, "DataTabSheet", QStringLiteral("Data"),
         {{"Order", "ORDERDTM", false}, {"Aflevering", "DELIVERYDTM", false}, {"Antwoord levering", "RESPONSEDELIVERYDTM", false}});
    auto* remarks = new QTabWidget(details);
    remarks->setObjectName(QStringLiteral("OpmerkingenPageControl"));
    page(remarks, "OrderFtxTabSheet", QStringLiteral("Order"),
         {{"Opmerking", "ORDERFTX1", false}, {"", "ORDERFTX2", false}, {"Antwoord", "ORDERFTX1_RESP", true},
          {"", "ORDERFTX2_RESP", true}});
    page(remarks, "OfferFtxTabSheet", QStringLiteral("Aanbod"),
         {{"Opmerking", "OFFERFTX1", false}, {"", "OFFERFTX2", false}, {"Antwoord", "OFFERFTX1_RESP", true},
          {"", "OFFERFTX2_RESP", true}});
    page(remarks, "RCSTabSheet", QStringLiteral("Voorschriften"),
         {{"Code", "RCS_CODE1", false}, {"Waarde", "RCS_VAL1", false}, {"Tekst", "RCS_FTX1", true}});
    // Only these two tab widgets get red captions. The party tabs and the sort grid are not
    // checked.
    m_redTabs = {overig, remarks};
    auto* right = new QVBoxLayout;
    right->addWidget(overig);
    right->addWidget(remarks);
    layout->addLayout(right, 1);
    return details;
}

// Defines the grid columns in display order. The footer counts the ID column and sums the total
// units and total price.
void TOrdersPostbusform::defineColumns()
{
    kv::db::Dataset* lines = &m_orders->orderLines();
    std::vector<kv::ui::GridColumn> columns;
    kv::ui::GridColumn active = col("ACTIVE", QStringLiteral("Actief"), 45);
    // Active lines show "Ja". Inactive lines show an empty cell rather than a negative word.
    active.format = [](const QVariant& v) { return v.toInt() != 0 ? QStringLiteral("Ja") : QString(); };
    columns.push_back(active);
    kv::ui::GridColumn id = col("ID", QStringLiteral("Nr."), 50);
    id.summary = kv::ui::SummaryKind::Count;
    columns.push_back(id);
    columns.push_back(col("BY_ON", QStringLiteral("Ordernr."), 90));
    kv::ui::GridColumn status = col("STATUS", QStringLiteral("Status"), 40);
    // Kept as a hidden column, so it is still available to the grid without being shown.
    status.visible = false;
    columns.push_back(status);
    columns.push_back(col("ABVOLGNR", QStringLiteral("Aanvoerbrief"), 80));
    columns.push_back(col("LISTDESCR", QStringLiteral("Lijst"), 90));
    kv::ui::GridColumn ordered = col("ORDERDTM", QStringLiteral("Datum"), 110);
    ordered.format = momentText;
    // Both dated columns share the same dataset. The delegate colours a cell from that row's
    // days-due value, not from the date shown.
    ordered.delegate = new MomentDelegate(lines, false);
    columns.push_back(ordered);
    kv::ui::GridColumn delivery = col("DELIVERYDTM", QStringLiteral("Aflevering"), 110);
    delivery.format = momentText;
    delivery.delegate = new MomentDelegate(lines, true);
    columns.push_back(delivery);
    columns.push_back(col("PRODUCTNAAM", QStringLiteral("Product"), 150));
    columns.push_back(col("PRODUCTCODE", QStringLiteral("Code"), 60));
    columns.push_back(col("QTY", QStringLiteral("Aantal"), 55));
    columns.push_back(col("QtyUnitText", QStringLiteral("Eenheid"), 55));
    kv::ui::GridColumn total = col("TotalUnits", QStringLiteral("Totaal stuks"), 75);
    total.summary = kv::ui::SummaryKind::Sum;
    columns.push_back(total);
    kv::ui::GridColumn price = col("PRICE", QStringLiteral("Prijs"), 60);
    // Two to four decimals: all a price holds.
    price.format = [](const QVariant& v) { return v.isNull() ? QString() : FormatPrice(v.toDouble()); };
    columns.push_back(price);
    kv::ui::GridColumn totalPrice = col("TotalPrice", QStringLiteral("Totaal prijs"), 80);
    // Fixed two decimals in the current locale, unlike the unit price, which uses FormatPrice.
    totalPrice.format = [](const QVariant& v) { return v.isNull() ? QString() : QLocale().toString(v.toDouble(), 'f', 2); };
    totalPrice.summary = kv::ui::SummaryKind::Sum;
    columns.push_back(totalPrice);
    columns.push_back(col("VeilingText", QStringLiteral("Veiling"), 50));
    columns.push_back(col("PatText", QStringLiteral("Condities"), 110));
    columns.push_back(col("COMPANY_NAME", QStringLiteral("Koper naam"), 140));
    columns.push_back(col("EAN_BY", QStringLiteral("Koper EAN"), 100));
    columns.push_back(col("FHNR", QStringLiteral("Kopernr. FH"), 70));
    columns.push_back(col("PLANTIONNR", QStringLiteral("Kopernr. Plantion"), 70));
    columns.push_back(col("LOCNAME", QStringLiteral("Locatie aflevering"), 120));
    columns.push_back(col("DOCID", QStringLiteral("Bericht"), 90));
    columns.push_back(col("DOCVERSION", QStringLiteral("Versie"), 45));
    m_grid->setColumns(std::move(columns));
    m_grid->setFooterVisible(true);
}

// Refills everything shown for the current line. When the dataset is inactive or empty, the sort
// grid stays empty and only the buyer's tab shows, with no name.
void TOrdersPostbusform::rowChanged()
{
    kv::db::Dataset& lines = m_orders->orderLines();
    const bool any = lines.isActive() && !lines.isEmpty();
    // As many rows as there are characteristics, up to the first empty one.
    m_sortGrid->setRowCount(0);
    bool proposal = false;
    // Ten characteristics are scanned. Once one is empty, the row count falls behind n-1 and every
    // later one is skipped. Example: SK1, SK2 set, SK3 empty, SK4 set gives two rows, because at
    // n=4 the count 2 is below 3.
    for (int n = 1; any && n <= 10; ++n) {
        const QString sk = lines.value(QStringLiteral("SK%1").arg(n)).toString().trimmed();
        const QString resp = lines.value(QStringLiteral("SK%1VALUE_RESP").arg(n)).toString().trimmed();
        // The proposal flag is still gathered from all ten answers, even past the first gap. An
        // answer on SK4 in the example above turns the label red while its row is not shown.
        proposal = proposal || !resp.isEmpty();
        if (sk.isEmpty() || m_sortGrid->rowCount() < n - 1)
            continue;
        const int row = m_sortGrid->rowCount();
        m_sortGrid->insertRow(row);
        m_sortGrid->setItem(row, 0, new QTableWidgetItem(sk));
        m_sortGrid->setItem(row, 1, new QTableWidgetItem(lines.value(QStringLiteral("SK%1VALUE").arg(n)).toString().trimmed()));
        m_sortGrid->setItem(row, 2, new QTableWidgetItem(resp));
    }
    m_voorstel->setStyleSheet(proposal ? QStringLiteral("color: red") : QString());

    // A party's tab only when the order names it; the buyer's always.
    for (int i = 0; i < m_contacts->count(); ++i) {
        const QString q = QLatin1String(kParties[i].code);
        const QString ean = any ? lines.value(QStringLiteral("EAN_") + q).toString().trimmed() : QString();
        // An EAN equal to kAbsent counts as not named, just like a blank one. The buyer's tab is
        // index 0 and is never hidden.
        const bool shown = i == 0 || (!ean.isEmpty() && ean != kAbsent);
        m_contacts->setTabVisible(i, shown);
        // Only a shown tab looks its company up.
        if (auto* name = m_contacts->widget(i)->findChild<QLineEdit*>(q + QStringLiteral("NaamEdit")))
            name->setText(shown ? m_orders->partyName(ean, q == u"HC") : QString());
    }
    // A hidden current tab would leave the party panel blank, so it falls back to the buyer's tab,
    // which is always visible.
    if (!m_contacts->isTabVisible(m_contacts->currentIndex()))
        m_contacts->setCurrentIndex(0);
    paintRedCaptions();
}

// A caption turns red when any redField edit on its page has non-blank text. Otherwise it goes
// back to the tab widget's window-text colour. It runs at the end of rowChanged, so it sees the
// current line's texts.
void TOrdersPostbusform::paintRedCaptions()
{
    for (QTabWidget* tabs : std::as_const(m_redTabs)) {
        for (int i = 0; i < tabs->count(); ++i) {
            bool filled = false;
            for (const QLineEdit* e : tabs->widget(i)->findChildren<QLineEdit*>())
                filled = filled || (e->property("redField").toBool() && !e->text().trimmed().isEmpty());
            tabs->tabBar()->setTabTextColor(i, filled ? QColor(Qt::red) : tabs->palette().color(QPalette::WindowText));
        }
    }
}

// Returns the focused row first, then the rest in selection order, with no duplicate. Selected
// {2,5,7} with focus on 5 gives 5,2,7. Focus on 9, which is unselected, gives 9,2,5,7.
QList<SelectedOrderLine> TOrdersPostbusform::selectedLines() const
{
    QList<SelectedOrderLine> rows;
    std::vector<int> selected = m_grid->selectedSourceRows();
    // The focused line is the reference.
    const int current = m_grid->currentSourceRow();
    if (current >= 0) {
        std::erase(selected, current);
        selected.insert(selected.begin(), current);
    }
    for (int row : selected)
        rows << m_orders->lineAt(row);
    return rows;
}

// Read from the logic's current line, not from the grid's focused row.
QDateTime TOrdersPostbusform::focusedDeliveryDateTime() const
{
    return m_orders->currentLine().delivery;
}

QString TOrdersPostbusform::focusedEanBy() const
{
    return m_orders->currentLine().eanBy;
}

// Same order as selectedLines, so the focused line's id comes first.
QList<qint64> TOrdersPostbusform::selectedOrderLineIds() const
{
    QList<qint64> ids;
    for (const SelectedOrderLine& l : selectedLines())
        ids << l.id;
    return ids;
}

kv::core::messaging::OrderLineFields TOrdersPostbusform::orderLineFields(qint64 selectId)
{
    return m_orders->orderLineFields(selectId);
}

// Does nothing when the dataset is inactive or no ids are given. The ids become the keys passed to
// refreshRows, with a progress box that is hidden once the refresh returns.
void TOrdersPostbusform::refreshView(const QList<qint64>& ids)
{
    kv::db::Dataset& lines = m_orders->orderLines();
    if (!lines.isActive() || ids.isEmpty())
        return;
    // Only the rows a note was made of or opened from are read again.
    QVariantList keys;
    for (qint64 id : ids)
        keys << id;
    std::unique_ptr<kv::Progress> box = kv::ui::Dialogs::current().createProgress(QStringLiteral("Wacht, lezen orderregels...."));
    kv::DelayedProgress delayed(*box);
    lines.refreshRows(keys, delayed);
    box->hide();
}

// Does nothing without lines or while a run is going on. A line already linked to a note opens
// that note. Otherwise the selection must be able to form one note; a location is chosen, stored
// in LocationNr and used to make a new note. Errors are shown in a box.
void TOrdersPostbusform::EABActionExecute()
{
    kv::db::Dataset& lines = m_orders->orderLines();
    if (!lines.isActive() || lines.isEmpty() || m_orders->isRunning())
        return;
    try {
        // The rows the note is made of (or opened from): those are read again after.
        const QList<qint64> chosen = selectedOrderLineIds() << m_orders->currentLine().id;
        if (m_host.showAllNotes)
            m_host.showAllNotes();
        if (const qint64 note = m_orders->linkedNote(); note > 0) {
            if (m_host.editNote)
                m_host.editNote(m_orders->linkedList(), note);
            refreshView(chosen);
            return;
        }
        if (!OrderLinesMakeOneNote(selectedLines())) {
            kv::ui::Dialogs::current().error(OrderSelectionRefusal());
            return;
        }
        const SelectedOrderLine current = m_orders->currentLine();
        // With the checkbox ticked, the location comes from the current line's PAT and location
        // name. -1 from either route means the user must pick.
        int location = m_autoEABvnr->isChecked() ? VestigingOfOrderLine(current.pat, current.locName) : -1;
        if (location == -1) {
            const int item = m_host.pickItem ? m_host.pickItem(kLocationItems) : -1;
            // A cancelled or out-of-range pick ends here, leaving LocationNr and the lines
            // untouched.
            if (item < 0 || item >= int(std::size(kLocationOfItem)))
                return;
            location = kLocationOfItem[item];
        }
        m_orders->LocationNr = location;
        // A location of 0 is still stored, but only a positive one makes a new note.
        if (location > 0 && m_host.newAVB)
            m_host.newAVB(kv::core::VeilingnrOfVestiging(location));
        refreshView(chosen);
    } catch (const std::exception& e) {
        kv::ui::Dialogs::current().error(kv::ui::exceptionMessage(e));
    }
}

// Blocked during a run. Errors from Decouple are only shown, not rethrown.
void TOrdersPostbusform::DecoupleEABActionExecute()
{
    if (m_orders->isRunning())
        return;
    try {
        m_orders->Decouple();
    } catch (const std::exception& e) {
        kv::ui::Dialogs::current().error(kv::ui::exceptionMessage(e));
    }
}

// Blocked during a run. The previous file name is cleared before the picker opens. The chosen
// files are read inside RunLocal under the caption "Vanuit Bestand". A database lock conflict gets
// its own message, and every other error gets the general one.
void TOrdersPostbusform::FromfileBtnClick()
{
    if (m_orders->isRunning())
        return;
    m_fileDialog->selectFile(QString());
    const QStringList files = m_openFiles(*m_fileDialog);
    if (files.isEmpty())
        return;
    try {
        // The DbError handler comes first, so a lock conflict is told apart before the general
        // std::exception handler catches the rest.
        m_orders->RunLocal(QStringLiteral("Vanuit Bestand"), [&] { m_orders->ReadFiles(files); });
    } catch (const kv::db::DbError& e) {
        if (e.isLockConflict())
            kv::ui::Dialogs::current().error(OrdersLockedText(e));
        else
            kv::ui::Dialogs::current().error(QStringLiteral("Fout bij verwerken Order bestanden.\r\n") + kv::texts::reportToOstrevan()
                                             + QStringLiteral("\r\n\r\n") + kv::ui::exceptionMessage(e));
    } catch (const std::exception& e) {
        kv::ui::Dialogs::current().error(QStringLiteral("Fout bij verwerken Order bestanden.\r\n") + kv::texts::reportToOstrevan()
                                         + QStringLiteral("\r\n\r\n") + kv::ui::exceptionMessage(e));
    }
    // Whatever the read did, the dataset's controls are enabled again if they were left disabled,
    // so the grid and bound edits follow the data.
    if (m_orders->orderLines().controlsDisabled())
        m_orders->orderLines().enableControls();
    // The next time the dialog starts where this file was.
    if (QFileInfo(files.first()).isFile())
        m_fileDialog->setDirectory(QFileInfo(files.first()).absolutePath());
}

// One timer tick runs one unattended send/receive. The outcome (failure, work left undone, or
// success) is written to the info log with the current time.
void TOrdersPostbusform::AutoSendReceiveTimerTimer()
{
    // A run going on (this window's, or another window's) lets this tick pass.
    if (m_orders->isRunning() || kv::core::SendReceiveBusy::isBusy())
        return;
    // Evaluated when each message is built, so the time is when the run finished, not when it
    // began.
    const auto time = [] { return QLocale().toString(QTime::currentTime(), QLocale::ShortFormat); };
    // No box waits for a user: the run's errors are only logged.
    struct Unattended
    {
        kv::messaging::OrdersPostbus& box;
        // The guard sets unattended mode for this run. Its destructor turns the mode off again
        // even when SendReceive throws.
        explicit Unattended(kv::messaging::OrdersPostbus& b) : box(b) { box.setUnattended(true); }
        ~Unattended() { box.setUnattended(false); }
    } unattended(*m_orders);
    try {
        m_orders->SendReceive(QStringLiteral("Auto zenden en ontvangen"), true);
        // A failed receive is reported before anything left undone. Only when both are clear is
        // the run logged as a success.
        if (m_orders->receiveFailed())
            m_orders->AddInfo(QStringLiteral("Fout: auto verzenden en ontvangen mislukt om ") + time());
        else if (const QString undone = m_orders->LeftUndone(); !undone.isEmpty())
            m_orders->AddInfo(QStringLiteral("Auto verzenden en ontvangen om %1: %2 (zie Info)").arg(time(), undone));
        else
            m_orders->AddInfo(QStringLiteral("Auto verzenden en ontvangen gelukt om ") + time());
    } catch (const std::exception&) {
        m_orders->AddInfo(QStringLiteral("Fout: auto verzenden en ontvangen mislukt om ") + time());
    }
}

// Brings the orders page to the front first. false keeps the progress window open after the run
// ends.
void TOrdersPostbusform::ButtonSendReceiveClick()
{
    pages()->setCurrentWidget(outboxPage());
    runSendReceive(QStringLiteral("Connectie Status"), false);
}

// Only a user's choice of a real interval shows the warning. Choosing "Nooit" (data -1) shows
// nothing.
void TOrdersPostbusform::SendReceiveSchedOptionscxImageComboBoxClick()
{
    if (m_schedule->currentData().toInt() == -1)
        return;
    kv::ui::Dialogs::current().information(QStringLiteral(
        "Let op: automatisch zenden/ontvangen van order berichten geschiedt ALLEEN zolang het e-Trade window open "
        "staat!\r\n\r\nAutomatisch zenden/ontvangen kan mislukken door allerlei computer en internet problemen.\r\n"
        "Wij raden u aan altijd ook handmatig te checken of berichten nog verzonden of ontvangen moeten worden.\r\n\r\n"
        "Ostrevan sluit elke aansprakelijkheid mbt schade agv niet verzenden of ontvangen van berichten uit."));
}

// The selected minutes option is turned into a timer interval. A positive interval (re)starts the
// countdown, since QTimer::start restarts a running timer. Anything else stops the timer and
// zeroes its interval.
void TOrdersPostbusform::ArmAutoSendReceiveTimer()
{
    const int interval = AutoSendReceiveInterval(m_schedule->currentData().toInt());
    if (interval > 0) {
        m_timer->setInterval(interval);
        m_timer->start();
    } else {
        m_timer->stop();
        m_timer->setInterval(0);
    }
}

void TOrdersPostbusform::KopieernaarClipboard1Click()
{
    m_grid->copyToClipboard();
}

// Blocks until the window closes.
void TOrdersPostbusform::showModal()
{
    exec();
}

// Overrides the base behaviour. The test button and the EDI text tab are always hidden. The
// on-show checkbox is restored with its signals blocked, so restoring it triggers nothing.
void TOrdersPostbusform::applyEdiTest()
{
    // No test message and no EDI text: this window sends nothing.
    if (auto* test = findChild<QPushButton*>(QStringLiteral("TestButton")))
        test->hide();
    pages()->setTabVisible(pages()->indexOf(ediMemo()->parentWidget()), false);
    if (m_registry) {
        const QSignalBlocker block(m_sendReceiveOnShow);
        m_sendReceiveOnShow->setChecked(m_registry->read(keys::SendReceiveOnShow));
    }
}

// The grid is detached while every line is closed and read again, then reattached whether the read
// succeeds or throws. After that the first row is focused, the saved options are restored with
// signals blocked, and the timer and details are set up explicitly.
void TOrdersPostbusform::showEvent(QShowEvent* event)
{
    TEDIpostbusform::showEvent(event);
    try {
        m_grid->setSourceModel(nullptr);
        // Every line shows: read on the cancellable path (stopped, the list stays empty).
        if (m_orders->orderLines().isActive())
            m_orders->CloseOrderLines();
        // Reads the whole dataset with progress shown through the current dialogs.
        kv::ui::readWhole(m_orders->orderLines(), kv::ui::Dialogs::current());
        m_grid->setSourceModel(m_model);
    } catch (const std::exception& e) {
        m_grid->setSourceModel(m_model);
        kv::ui::Dialogs::current().error(kv::ui::exceptionMessage(e));
    }
    m_grid->view()->setFocus();
    if (m_orders->orderLines().isActive() && !m_orders->orderLines().isEmpty())
        m_grid->setCurrentSourceRow(0);
    if (m_registry) {
        m_autoEABvnr->setChecked(m_registry->read(keys::AutoEABvnr));
        const int option = m_registry->read(keys::OrdersAutoSendReceiveOption);
        const QSignalBlocker block(m_schedule);
        // findData returns -1 for a stored option that is not in the list, such as 15. std::max
        // makes that index 0, which is "Nooit", so the timer stays stopped.
        m_schedule->setCurrentIndex(std::max(0, m_schedule->findData(option)));
    }
    applyEdiTest();
    // Needed because the blocked schedule box did not emit currentIndexChanged while it was being
    // restored.
    ArmAutoSendReceiveTimer();
    // Fills the details even when no row change was signalled, for example when the list is empty.
    rowChanged();
}

// Nothing happens when the base refuses the close. An accepted close closes the order lines and
// writes the three options. The timer is then stopped, so no tick runs while the window is hidden.
void TOrdersPostbusform::closeEvent(QCloseEvent* event)
{
    TEDIpostbusform::closeEvent(event);
    if (!event->isAccepted())
        return;
    try {
        m_orders->CloseOrderLines();
    } catch (const std::exception&) {
        // Closing goes on.
    }
    if (m_registry) {
        try {
            m_registry->write(keys::SendReceiveOnShow, m_sendReceiveOnShow->isChecked());
            m_registry->write(keys::AutoEABvnr, m_autoEABvnr->isChecked());
            m_registry->write(keys::OrdersAutoSendReceiveOption, m_schedule->currentData().toInt());
        } catch (const std::exception&) {
            // A setting that cannot be written keeps its old value.
        }
    }
    m_timer->stop();
}

} // namespace kv::messaging
