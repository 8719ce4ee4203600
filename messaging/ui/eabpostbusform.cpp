/*
 * The EAB mailbox window. It extends the EDI mailbox window base with a grid over the outbox
 * dataset, an EKT text tab and a "from file" menu for reading response and settlement files, and
 * it hands every action to an EABPostbus logic object. CreateEABPostbusWindow makes the logic,
 * which the base gets by reference and a LogicOwner child keeps alive until the window's children
 * are destroyed. Events tie the outbox to the window: show reopens it, coming back after another
 * window reads it again, an accepted close closes it, and every content change of the dataset
 * refreshes the caption. A grid delete takes the current row out of the outbox.
 */
#include "messaging/ui/eabpostbusform.h"

#include "core/codes/codevalues.h"
#include "core/notes/notestatus.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/dberror.h"
#include "messaging/eabreceiving.h"
#include "messaging/edifactwriter.h"
#include "messaging/ui/overveilavbform.h"
#include "core/services/fotodienst.h"
#include "core/ui/mainwindow.h"
#include "platform/dialogs.h"
#include "platform/ui/grid/datagrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QGroupBox>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::messaging {

namespace {

// Paints the outbox's status cell: the window colour, then the row's icons centred vertically.
class OutboxStatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Group rows are painted as usual. Other rows get the window colour, then each icon at its x
    // offset, all at one top. For example, a 24-pixel cell with 16-pixel icons puts the icons 4
    // pixels below the top of the cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(kv::ui::GridIsGroupRole).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, option.palette.window());
        // The max(0, …) keeps icons at the cell's top when the cell is lower than an icon.
        const int top = r.top() + std::max(0, (r.height() - kv::core::StatusIconSize) / 2);
        // The icons come from the raw status value; the column's shown text is always empty.
        for (const kv::core::StatusIconPlacement& p : OutboxStatusIcons(index.data(kv::ui::GridRawValueRole).toString()))
            painter->drawPixmap(r.left() + p.offset, top, kv::core::StatusIcon(p.icon));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize s = QStyledItemDelegate::sizeHint(option, index);
        // At least 60 pixels wide and two pixels higher than an icon.
        return {std::max(s.width(), 60), std::max(s.height(), kv::core::StatusIconSize + 2)};
    }
};

// Keeps the mailbox logic until the window's children go, after the window base let go of it.
class LogicOwner : public QObject
{
public:
    // Parented to the window, so Qt deletes it, and the logic with it, when the window's children
    // are destroyed.
    LogicOwner(std::unique_ptr<kv::messaging::EABPostbus> logic, QObject* parent)
        : QObject(parent), m_logic(std::move(logic))
    {
    }

private:
    std::unique_ptr<kv::messaging::EABPostbus> m_logic;
};

// A grid column over field with the given caption and width (80 by default).
kv::ui::GridColumn col(const char* field, const QString& caption = {}, int width = 80)
{
    kv::ui::GridColumn c;
    c.field = QLatin1String(field);
    c.caption = caption;
    c.width = width;
    return c;
}

// The message() of the mailbox, SMTP and database error types; any other exception gives its
// what() text decoded as UTF-8.
QString messageOf(const std::exception& e)
{
    if (const auto* s = dynamic_cast<const ESMTPError*>(&e))
        return s->message();
    if (const auto* w = dynamic_cast<const EEABError*>(&e))
        return w->message();
    if (const auto* d = dynamic_cast<const kv::db::DbError*>(&e))
        return d->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// At most one icon is shown per slot. Failed wins over waiting at offset 0, and for the EKT slot
// queued wins over sent and sent over failed. For example, a status flagged as in outbox and as
// test gives icon 2 at 0 and icon 9 at 20.
std::vector<kv::core::StatusIconPlacement> OutboxStatusIcons(const QString& status)
{
    using namespace kv::core;
    const quint32 flags = AVBStatusFlags(status);
    std::vector<StatusIconPlacement> out;
    if (flags & AVBStatusFlag(StSendFailed))
        out.push_back({5, 0});
    else if (flags & AVBStatusFlag(StInOutbox))
        out.push_back({2, 0});
    if (flags & AVBStatusFlag(StTestMessage))
        out.push_back({9, 20});
    if (flags & AVBStatusFlag(StEKTQueued))
        out.push_back({22, 40});
    else if (flags & AVBStatusFlag(StEKTSent))
        out.push_back({23, 40});
    else if (flags & AVBStatusFlag(StEKTFailed))
        out.push_back({24, 40});
    return out;
}

// The base and eab are bound to the logic in the initializer list, before the body moves the
// unique_ptr away; moving it earlier would leave both pointing at nothing.
TEABpostbusform::TEABpostbusform(std::unique_ptr<kv::messaging::EABPostbus> logic, kv::settings::TYqRegistry* registry,
                                 QWidget* parent)
    : TEDIpostbusform(*logic, registry, parent), eab(logic.get())
{
    new LogicOwner(std::move(logic), this);
    setObjectName(QStringLiteral("EABpostbusform"));
    setWindowTitle(QStringLiteral("Verzenden&Ontvangen EAB/EDA berichten"));

    m_gridBox = new QGroupBox(outboxPage());
    m_gridBox->setObjectName(QStringLiteral("OutboxGroupBox"));
    m_grid = new kv::ui::DataGrid(m_gridBox);
    m_grid->setObjectName(QStringLiteral("OutboxcxGrid"));
    m_grid->view()->setObjectName(QStringLiteral("OutboxcxGridDBTableView1"));
    m_grid->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* boxLayout = new QVBoxLayout(m_gridBox);
    boxLayout->addWidget(m_grid);
    setOutboxGrid(m_gridBox, m_grid->view());

    m_ektPage = new QWidget;
    m_ektPage->setObjectName(QStringLiteral("EKTtextTabSheet"));
    m_ektMemo = new QPlainTextEdit(m_ektPage);
    m_ektMemo->setObjectName(QStringLiteral("EKTtextMemo"));
    m_ektMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* ektLayout = new QVBoxLayout(m_ektPage);
    ektLayout->addWidget(m_ektMemo);
    // The EKT tab is shown or hidden later by applyEdiTest.
    pages()->addTab(m_ektPage, QStringLiteral("EKT text"));

    // "Vanuit &Bestand": responses and settlements from text files.
    m_fromFileMenu = new QMenu(this);
    m_fromFileMenu->setObjectName(QStringLiteral("FromFilemenu"));
    QAction* responses = m_fromFileMenu->addAction(QStringLiteral("EAB &response"), this, [this] { EABresponse1Click(); });
    responses->setObjectName(QStringLiteral("EABresponse1"));
    QAction* settlements = m_fromFileMenu->addAction(QStringLiteral("&EDA"), this, [this] { EDA1Click(); });
    settlements->setObjectName(QStringLiteral("EDA1"));
    m_responseDialog = new QFileDialog(this);
    m_responseDialog->setObjectName(QStringLiteral("EABrespOpenDialog"));
    m_responseDialog->setWindowTitle(QStringLiteral("Open text bestand met EAB response bericht"));
    // If a direct child named OpenDialog1 already exists, it is reused instead of making a second
    // one.
    m_edaDialog = findChild<QFileDialog*>(QStringLiteral("OpenDialog1"), Qt::FindDirectChildrenOnly);
    if (!m_edaDialog) {
        m_edaDialog = new QFileDialog(this);
        m_edaDialog->setObjectName(QStringLiteral("OpenDialog1"));
    }
    m_edaDialog->setWindowTitle(QStringLiteral("Open text bestand met EDA (Electronisch Dagafschrift) bericht"));
    for (QFileDialog* d : {m_responseDialog, m_edaDialog}) {
        d->setDefaultSuffix(QStringLiteral("txt"));
        // Every text the mailbox keeps shows under the first filter.
        d->setNameFilters({QStringLiteral("Tekst bestanden (%1)").arg(kv::messaging::EDIPostbus::KeptTextPatterns().join(u' ')),
                           QStringLiteral("Alle bestanden (*)")});
        // Several files can be picked at once, and each must exist.
        d->setFileMode(QFileDialog::ExistingFiles);
        d->setAcceptMode(QFileDialog::AcceptOpen);
    }
    // The default opener runs the dialog modally; cancel gives an empty list, which readFiles
    // treats as nothing to do. setOpenFiles replaces this.
    m_openFiles = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList(); };
    // Without receiving, the from-file button is off and no over-auction chooser is made;
    // readFiles also returns early then.
    if (kv::messaging::EABReceiving* receiving = eab->receiving()) {
        // The message folders exist, start the file dialogs and lose their old texts.
        try {
            // A failure to clean the folders is shown, but the window is still built.
            kv::messaging::EABReceiving::CleanMessageFolders(eab->dbaseFolder());
        } catch (const std::exception& e) {
            kv::ui::Dialogs::current().error(messageOf(e));
        }
        m_responseDialog->setDirectory(receiving->EABrespFolder);
        m_edaDialog->setDirectory(receiving->EDAsFolder);
        connect(fromFileButton(), &QPushButton::clicked, this, [this] { FromfileBtnClick(); });
        m_overVeilChooser = std::make_unique<OverVeilAVBFormChooser>(this);
        // The destructor clears this from the logic before m_overVeilChooser itself is destroyed.
        eab->setOverVeilChooser(m_overVeilChooser.get());
    } else {
        fromFileButton()->setEnabled(false);
    }

    eab->outbox().setDisplayLabel(QStringLiteral("LISTDESCR"), QStringLiteral("Lijst"));
    m_model = new kv::db::DatasetModel(&eab->outbox(), this);
    defineColumns();
    m_grid->setSourceModel(m_model);
    // Both keys descending, so the grid shows the newest notes first.
    m_grid->sortBy(QStringLiteral("SELLDATE"), Qt::DescendingOrder);
    m_grid->sortBy(QStringLiteral("ABVOLGNR"), Qt::DescendingOrder, true);
    // The caption follows every content change of the outbox, including take-outs and sends.
    connect(&eab->outbox(), &kv::db::Dataset::contentChanged, this, [this] { updateCaption(); });
    // The 0 passed is not used: deleteOutboxRow works on the grid's current row.
    connect(m_grid, &kv::ui::DataGrid::deleteRequested, this, [this] { deleteOutboxRow(0); });
    updateCaption();
}

TEABpostbusform::~TEABpostbusform()
{
    // The order matters: the logic drops the chooser before the chooser member dies, and the grid
    // lets go of the model before the model is deleted, earlier than Qt would delete it as a
    // child.
    eab->setOverVeilChooser(nullptr);
    m_grid->setSourceModel(nullptr);
    delete m_model;
}

void TEABpostbusform::defineColumns()
{
    kv::db::Dataset* outbox = &eab->outbox();
    // Another field of the same dataset row; a null value gives 0.
    auto rowInt = [outbox](int row, const char* field) {
        return outbox->rowValue(row, outbox->fieldIndex(QLatin1String(field))).toInt();
    };
    // A column whose text is made from the row as well as the value, so a code can be read in the
    // light of the note's other fields.
    auto coded = [](kv::ui::GridColumn c, std::function<QString(int, const QVariant&)> text) {
        c.rowFormat = std::move(text);
        return c;
    };
    std::vector<kv::ui::GridColumn> columns;
    kv::ui::GridColumn status = col("STATUS", QStringLiteral("Status"), 60);
    status.delegate = new OutboxStatusDelegate;
    // The cell text is empty, as the delegate draws the icons; the footer counts rows as "Totaal
    // N".
    status.format = [](const QVariant&) { return QString(); };
    status.summary = kv::ui::SummaryKind::Count;
    status.summaryFormat = QStringLiteral("Totaal %1");
    columns.push_back(status);
    columns.push_back(col("ABVOLGNR", QStringLiteral("Nr.")));
    kv::ui::GridColumn date = col("SELLDATE", QStringLiteral("Datum"), 90);
    date.format = [](const QVariant& v) { return QLocale().toString(v.toDate(), QStringLiteral("d MMM yyyy")); };
    columns.push_back(date);
    columns.push_back(col("LISTDESCR", QStringLiteral("Lijst"), 100));
    columns.push_back(coded(col("JQVEILINGNR", QStringLiteral("Veiling"), 100), [](int, const QVariant& v) {
        // A null auction shows as empty, not as the name for 0.
        return v.isNull() ? QString() : kv::core::VeilingName(v.toInt());
    }));
    columns.push_back(coded(col("VEILVESTNR", QStringLiteral("Vestiging"), 60),
                            [](int, const QVariant& v) { return kv::core::VestigingCode(v.toInt()); }));
    kv::ui::GridColumn supplier = col("AANVOERDERNR", QStringLiteral("Aaanvoerdernr"));
    supplier.alignment = Qt::AlignRight | Qt::AlignVCenter;
    columns.push_back(supplier);
    kv::ui::GridColumn carts = col("NWAGENSCOUNT", QStringLiteral("Wagens"), 60);
    carts.alignment = Qt::AlignRight | Qt::AlignVCenter;
    carts.summary = kv::ui::SummaryKind::Sum;
    columns.push_back(carts);
    columns.push_back(coded(col("ABTYPE", QStringLiteral("Type"), 60), [rowInt](int row, const QVariant& v) {
        // The type text depends on the row's auction number, and the delivery-type text below on
        // both the auction and the type.
        return v.isNull() ? QString() : kv::core::ABtypeText(rowInt(row, "JQVEILINGNR"), v.toInt());
    }));
    columns.push_back(col("GPCODE", QStringLiteral("GP"), 50));
    columns.push_back(coded(col("AANVOERTYPE", QStringLiteral("Aanvoer"), 60), [rowInt](int row, const QVariant& v) {
        return kv::core::AanvoertypeText(rowInt(row, "JQVEILINGNR"), rowInt(row, "ABTYPE"), v.toInt());
    }));
    columns.push_back(coded(col("PRODUCTTYPE", QStringLiteral("Producttype"), 80),
                            [](int, const QVariant& v) { return kv::core::ProductTypeText(v.toInt()); }));
    columns.push_back(col("DELIVERYDATETIME", QStringLiteral("Lev.datum"), 120));
    columns.push_back(col("VEILGROEPNR", QStringLiteral("Veilgroep"), 60));
    columns.push_back(col("QCODE", QStringLiteral("Kwal."), 50));
    columns.push_back(col("BBZELFBESTELD", QStringLiteral("Zelfbest."), 60));
    columns.push_back(col("KOPERNAAMLU", QStringLiteral("Koper"), 140));
    m_grid->setColumns(std::move(columns));
    m_grid->setFooterVisible(true);
}

QString TEABpostbusform::outboxCaption() const
{
    return m_gridBox->title();
}

void TEABpostbusform::updateCaption()
{
    // For example, a count of 3 gives "3 aanvoerbrieven te verzenden".
    m_gridBox->setTitle(QStringLiteral("%1 %2 te verzenden").arg(eab->GetOutboxCount()).arg(QStringLiteral("aanvoerbrieven")));
}

void TEABpostbusform::FromfileBtnClick()
{
    // The menu pops up just below the button's lower-left corner.
    m_fromFileMenu->popup(fromFileButton()->mapToGlobal(QPoint(0, fromFileButton()->height())));
}

void TEABpostbusform::EABresponse1Click()
{
    readFiles(m_responseDialog, false);
}

void TEABpostbusform::EDA1Click()
{
    readFiles(m_edaDialog, true);
}

void TEABpostbusform::readFiles(QFileDialog* dialog, bool settlements)
{
    // Nothing while a run goes on or when the mailbox does not receive.
    if (eab->isRunning() || !eab->receiving())
        return;
    // Clears the file chosen last time, so the dialog opens with none selected.
    dialog->selectFile(QString());
    const QStringList files = m_openFiles(*dialog);
    if (files.isEmpty())
        return;
    try {
        // settlements true books the files as EDA settlements, false as EAB responses; an error is
        // shown and the rest of this method still runs.
        eab->BookFiles(files, settlements);
    } catch (const std::exception& e) {
        kv::ui::Dialogs::current().error(messageOf(e));
    }
    // The next time the dialog starts where this file was.
    if (!files.isEmpty() && QFileInfo(files.first()).isFile())
        dialog->setDirectory(QFileInfo(files.first()).absolutePath());
}

void TEABpostbusform::setOverVeilChooser(OverVeilAVBChooser* chooser)
{
    // A null chooser puts back this window's own one, which is null when the mailbox does not
    // receive.
    eab->setOverVeilChooser(chooser ? chooser : m_overVeilChooser.get());
}

void TEABpostbusform::showModal()
{
    exec();
}

// Called before SendReceive on a scheduled run: the logic runs without asking the user and opens
// the outbox itself, as the window may never be shown.
void TEABpostbusform::prepareScheduledRun()
{
    // The scheduler holds the send/receive flag while it runs this mailbox.
    eab->setCallerHoldsBusyFlag(true);
    eab->setUnattended(true);
    eab->OpenOutbox();
}

void TEABpostbusform::SendReceive(const QString& caption, bool closeProgressWhenDone)
{
    eab->SendReceive(caption, closeProgressWhenDone);
}

void TEABpostbusform::AddInfo(const QString& line)
{
    eab->AddInfo(line);
}

void TEABpostbusform::showEvent(QShowEvent* event)
{
    try {
        // The outbox is read again on every show; a failure is shown and the window still comes
        // up.
        eab->ReopenOutbox();
    } catch (const std::exception& e) {
        kv::ui::Dialogs::current().error(messageOf(e));
    }
    TEDIpostbusform::showEvent(event);
    // The first row as the grid shows it (newest first).
    if (QAbstractItemModel* shown = m_grid->view()->model(); shown && shown->rowCount() > 0)
        m_grid->view()->setCurrentIndex(shown->index(0, 0));
    updateCaption();
}

// Only activation changes matter here. Losing the focus marks the outbox stale, and getting it
// back reads the outbox again if the window is visible and no run goes on.
void TEABpostbusform::changeEvent(QEvent* event)
{
    TEDIpostbusform::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Read again when the window comes back after another had the focus; not as it first comes up, having
    // just read the outbox, nor after the box of a read.
    if (!isActiveWindow()) {
        const QWidget* now = QApplication::activeWindow();
        // Once set, the flag stays set until a read. inherits() matches the class name with its
        // namespace, so a progress box of a booking does not count as another window.
        m_outboxStale = m_outboxStale || (isVisible() && !(now && now->inherits("kv::ui::TProgressBox")));
        return;
    }
    if (isVisible() && m_outboxStale && !eab->isRunning()) {
        // Cleared before the read, so a failed read is not tried again until the focus leaves and
        // comes back.
        m_outboxStale = false;
        try {
            eab->OpenOutbox();
        } catch (const std::exception&) {
            // The next refresh tries again.
        }
    }
}

void TEABpostbusform::closeEvent(QCloseEvent* event)
{
    TEDIpostbusform::closeEvent(event);
    // The base decides; a close it refuses leaves the outbox open.
    if (event->isAccepted())
        eab->CloseOutbox();
}

void TEABpostbusform::applyEdiTest()
{
    TEDIpostbusform::applyEdiTest();
    // The EKT tab is visible only while the current settings have ediTest on.
    pages()->setTabVisible(pages()->indexOf(m_ektPage), eab->currentSettings().ediTest);
}

void TEABpostbusform::deleteOutboxRow(int)
{
    // The current row mapped back to the dataset, so sorting in the grid does not change which
    // note is taken out.
    const int row = m_grid->currentSourceRow();
    // Nothing with no current row, or while a run goes on.
    if (row < 0 || eab->isRunning())
        return;
    try {
        eab->TakeOut(row);
    } catch (const std::exception& e) {
        kv::ui::Dialogs::current().error(messageOf(e));
    }
    // Refreshed after a failure as well, since a take-out may have happened in part.
    updateCaption();
}

void TEABpostbusform::testMessage()
{
    // Nothing when the outbox is empty.
    if (eab->GetOutboxCount() <= 0)
        return;
    // Switches to the page that holds the EDI memo, so the preview is in view.
    pages()->setCurrentWidget(ediMemo()->parentWidget());
    ediMemo()->clear();
    try {
        const kv::messaging::EABPostbus::Preview p = eab->preview();
        ediMemo()->setPlainText(p.edi.join(QLatin1Char('\n')));
        // The EKT memo keeps its old text when the preview has no EKT lines.
        if (!p.ekt.isEmpty())
            m_ektMemo->setPlainText(p.ekt.join(QLatin1Char('\n')));
    } catch (const std::exception& e) {
        // Address errors were shown by the preview itself.
        if (!dynamic_cast<const ESMTPError*>(&e) && !dynamic_cast<const kv::core::FotoDienstError*>(&e))
            kv::ui::Dialogs::current().error(messageOf(e));
    }
}

// Builds the logic over the context's connection, delivery settings and data module, which must
// all be set; they are dereferenced without a check. The record of received mails lives in
// dbaseFolder. Each optional hook is set only when the context has it, so the logic keeps its own
// default otherwise. A change of the outbox and a booking both make the main window show the notes
// anew. The logic is then moved into the window, which owns it from then on.
std::unique_ptr<TEABpostbusform> CreateEABPostbusWindow(const EABMailboxContext& context, QWidget* parent)
{
    auto logic = std::make_unique<EABPostbus>(*context.connection, *context.delivery, context.registry,
                                              ReceivedLedger::fileIn(context.dbaseFolder));
    logic->enableReceiving(*context.aflev, context.dbaseFolder);
    logic->setBeep([] { QApplication::beep(); });
    if (context.mailTextMaker)
        logic->setMailTextMaker(context.mailTextMaker);
    if (context.mailTextSent)
        logic->setMailTextSent(context.mailTextSent);
    if (context.mailTextMayLeave)
        logic->setMailTextMayLeave(context.mailTextMayLeave);
    if (kv::core::TJQaflevform* main = context.mainWindow) {
        logic->setOutboxChanged([main] { main->NotesChanged(); });
        logic->setNotesBooked([main] { main->NotesChanged(); });
    }
    auto window = std::make_unique<TEABpostbusform>(std::move(logic), context.registry, parent);
    if (context.deliverySettings)
        window->setDeliverySettingsHook(context.deliverySettings);
    return window;
}

} // namespace kv::messaging
