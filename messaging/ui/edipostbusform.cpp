/*
 * A mailbox dialog for sending and receiving messages: an outbox grid with its own navigator, an
 * Info log, and a test page that shows raw EDI text. Buttons and keys are forwarded to the shared
 * EDIPostbus object, and that object reports back through the view calls addInfo, appendMemoInfo,
 * runStarted and runEnded. The logic's running state decides whether send/receive may start,
 * whether Escape is ignored and whether closing is refused. The window registers itself with the
 * logic at the end of construction and unregisters in its destructor, so callbacks only reach a
 * fully built window.
 */
#include "messaging/ui/edipostbusform.h"

#include "messaging/ui/connectprogressform.h"
#include "platform/dialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::messaging {

namespace {

// Creates a tool button owned by parent; the caller still has to place it in a layout.
QToolButton* navButton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

// The program's own EDI, SMTP and RAS errors are checked first so their message() text is shown.
// Any other std::exception falls back to what(), decoded with the local 8-bit encoding.
QString messageOf(const std::exception& e)
{
    if (auto* d = dynamic_cast<const EEDIError*>(&e))
        return d->message();
    if (auto* s = dynamic_cast<const ESMTPError*>(&e))
        return s->message();
    if (auto* r = dynamic_cast<const ERASError*>(&e))
        return r->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// Builds the three tabs, then the button row and status bar, then the progress window and the
// signal wiring. setView comes last, so logic callbacks never see half-built members.
TEDIpostbusform::TEDIpostbusform(EDIPostbus& logic, kv::settings::TYqRegistry* registry, QWidget* parent)
    : QDialog(parent), m_logic(logic)
{
    setObjectName(QStringLiteral("EDIpostbusform"));
    setWindowTitle(QStringLiteral("Verzenden & Ontvangen EAB, EDA en E-mail berichten"));
    setProperty("helpContext", kHelpContext);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    m_outboxPage = new QWidget;
    m_outboxPage->setObjectName(QStringLiteral("OutboxTabsheet"));
    auto* navigator = new QWidget(m_outboxPage);
    navigator->setObjectName(QStringLiteral("DBNavigator1"));
    auto* first = navButton(navigator, "NavFirst", QStringLiteral("|<"), QStringLiteral("Eerste aanvoerbrief"));
    auto* prior = navButton(navigator, "NavPrior", QStringLiteral("<"), QStringLiteral("Vorige aanvoerbrief"));
    auto* next = navButton(navigator, "NavNext", QStringLiteral(">"), QStringLiteral("Volgende aanvoerbrief"));
    auto* last = navButton(navigator, "NavLast", QStringLiteral(">|"), QStringLiteral("Laatste aanvoerbrief"));
    auto* remove = navButton(navigator, "NavDelete", QStringLiteral("-"), QStringLiteral("Verwijder aanvoerbrief uit Postbus"));
    auto* navLayout = new QHBoxLayout(navigator);
    navLayout->setContentsMargins(0, 0, 0, 0);
    for (QToolButton* b : {first, prior, next, last, remove})
        navLayout->addWidget(b);
    navLayout->addStretch();
    // The wrapper widget is kept in m_outboxGrid so that setOutboxGrid can swap it out of the page
    // layout later.
    auto* grid = new QWidget(m_outboxPage);
    grid->setObjectName(QStringLiteral("OutboxcxGrid"));
    m_outboxGrid = grid;
    m_outboxView = new QTableView(grid);
    m_outboxView->setObjectName(QStringLiteral("OutboxcxGridDBTableView1"));
    m_outboxView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outboxView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_outboxView->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* gridLayout = new QVBoxLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(m_outboxView);
    auto* outboxLayout = new QVBoxLayout(m_outboxPage);
    outboxLayout->addWidget(navigator);
    outboxLayout->addWidget(grid);
    m_pages->addTab(m_outboxPage, QStringLiteral("Uit-Postbus"));

    m_infoPage = new QWidget;
    m_infoPage->setObjectName(QStringLiteral("InfoTabSheet"));
    m_memoInfo = new QPlainTextEdit(m_infoPage);
    m_memoInfo->setObjectName(QStringLiteral("MemoInfo"));
    m_memoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* clear = new QPushButton(QStringLiteral("&X"), m_infoPage);
    clear->setObjectName(QStringLiteral("ClearButton"));
    clear->setToolTip(QStringLiteral("Maak de Info lijst leeg om opnieuw te vullen na opnieuw verzenden"));
    auto* infoLayout = new QVBoxLayout(m_infoPage);
    infoLayout->addWidget(m_memoInfo);
    infoLayout->addWidget(clear, 0, Qt::AlignLeft);
    m_pages->addTab(m_infoPage, QStringLiteral("Info"));

    m_ediPage = new QWidget;
    m_ediPage->setObjectName(QStringLiteral("EDITextTabSheet"));
    m_ediMemo = new QPlainTextEdit(m_ediPage);
    m_ediMemo->setObjectName(QStringLiteral("EDImsgMemo"));
    m_ediMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_ediMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_ediMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* ediLayout = new QVBoxLayout(m_ediPage);
    ediLayout->addWidget(m_ediMemo);
    m_pages->addTab(m_ediPage, QStringLiteral("EDI text"));

    m_sendReceive = new QPushButton(QStringLiteral("&Zenden/Ontvangen"), this);
    m_sendReceive->setObjectName(QStringLiteral("ButtonSendReceive"));
    m_sendReceive->setToolTip(QStringLiteral("Verzend EAB berichten en ontvang EAB resp. en EDA berichten"));
    m_aflOpt = new QPushButton(QStringLiteral("&Instellingen..."), this);
    m_aflOpt->setObjectName(QStringLiteral("AflOptBtn"));
    m_aflOpt->setToolTip(QStringLiteral("Ga naar EAB instellingen"));
    // Stays disabled until setDeliverySettingsHook supplies a non-empty hook.
    m_aflOpt->setEnabled(false);
    auto* closeButton = new QPushButton(QStringLiteral("&Sluiten"), this);
    closeButton->setObjectName(QStringLiteral("Close_or_CancelButton"));
    m_testButton = new QPushButton(QStringLiteral("TestMsg"), this);
    m_testButton->setObjectName(QStringLiteral("TestButton"));
    m_testButton->setToolTip(QStringLiteral("Laat van de geselecteerde aanvoerbrief de EAB code text zien"));
    auto* progressButton = new QPushButton(QStringLiteral("&Connectie Status"), this);
    progressButton->setObjectName(QStringLiteral("ConnectProgressBtn"));
    progressButton->setToolTip(QStringLiteral("Connectie status window"));
    auto* fromFile = new QPushButton(QStringLiteral("Vanuit &Bestand"), this);
    m_fromFile = fromFile;
    fromFile->setObjectName(QStringLiteral("FromfileBtn"));
    fromFile->setToolTip(QStringLiteral("Lees EAB responses of EDA's uit text bestand"));
    auto* help = new QToolButton(this);
    help->setObjectName(QStringLiteral("HelpBtn"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Vraag om help"));
    // The program has no help file on this platform.
    help->setVisible(false);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);

    // The name filter lists EDIPostbus::KeptTextPatterns joined by spaces, so two patterns a and b
    // give "Tekst bestanden (a b)". ExistingFiles mode lets the user pick several files.
    m_openDialog = new QFileDialog(this);
    m_openDialog->setObjectName(QStringLiteral("OpenDialog1"));
    m_openDialog->setDefaultSuffix(QStringLiteral("txt"));
    m_openDialog->setNameFilters({QStringLiteral("Tekst bestanden (%1)").arg(EDIPostbus::KeptTextPatterns().join(u' ')),
                                  QStringLiteral("Alle bestanden (*)")});
    m_openDialog->setFileMode(QFileDialog::ExistingFiles);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_sendReceive);
    buttons->addWidget(progressButton);
    buttons->addWidget(fromFile);
    buttons->addWidget(m_testButton);
    buttons->addStretch();
    buttons->addWidget(m_aflOpt);
    buttons->addWidget(help);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    layout->addWidget(m_statusBar);
    resize(760, 480);

    // Stop in the progress window only asks the logic to stop. Retry starts a new run and keeps
    // the progress window open afterwards.
    m_progress = new TFormConnectProgress(this, registry, this);
    m_progress->setStopHandler([this] { m_logic.requestStop(); });
    m_progress->setRetryHandler([this] { runSendReceive(QStringLiteral("Connectie Status"), false); });

    connect(first, &QToolButton::clicked, this, [this] { moveOutbox(0); });
    connect(prior, &QToolButton::clicked, this, [this] { moveOutbox(m_outboxView->currentIndex().row() - 1); });
    // With no current row, row() is -1, so Next asks for row 0 and lands on the first row.
    connect(next, &QToolButton::clicked, this, [this] { moveOutbox(m_outboxView->currentIndex().row() + 1); });
    // -1 is moveOutbox's code for the last row, whatever the row count.
    connect(last, &QToolButton::clicked, this, [this] { moveOutbox(-1); });
    connect(remove, &QToolButton::clicked, this, [this] {
        // Deletes only when rows exist. With no current row, the -1 is raised to 0, so the first
        // row is removed.
        if (m_outboxView->model() && m_outboxView->model()->rowCount() > 0)
            deleteOutboxRow(std::max(0, m_outboxView->currentIndex().row()));
    });
    connect(clear, &QPushButton::clicked, m_memoInfo, &QPlainTextEdit::clear);
    // Any non-empty text arriving in the Info memo brings its tab forward. Clearing the memo
    // leaves the current tab alone.
    connect(m_memoInfo, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_memoInfo->document()->isEmpty())
            m_pages->setCurrentWidget(m_infoPage);
    });
    connect(m_sendReceive, &QPushButton::clicked, this,
            [this] { runSendReceive(QStringLiteral("Connectie Status"), false); });
    connect(progressButton, &QPushButton::clicked, this, [this] {
        m_progress->setWindowTitle(QStringLiteral("Connectie Status"));
        m_progress->show();
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_testButton, &QPushButton::clicked, this, [this] { testMessage(); });
    // After the hook runs, the test setting is read again, so the test button and the EDI tab
    // follow whatever the hook left in the settings.
    connect(m_aflOpt, &QPushButton::clicked, this, [this] {
        if (m_deliverySettings)
            m_deliverySettings();
        applyEdiTest();
    });
    connect(help, &QToolButton::clicked, this, [this] {
        if (m_help)
            m_help(kHelpContext);
    });
    m_logic.setView(this);
}

TEDIpostbusform::~TEDIpostbusform()
{
    // Unregisters so the logic no longer calls into a window that is being destroyed.
    m_logic.setView(nullptr);
}

void TEDIpostbusform::setOutboxModel(QAbstractItemModel* model)
{
    m_outboxView->setModel(model);
}

void TEDIpostbusform::setOutboxGrid(QWidget* grid, QTableView* view)
{
    // The new grid takes the old wrapper's place in the layout. Deleting the old wrapper also
    // deletes the old view inside it. A model set earlier stays on that old view, so call
    // setOutboxModel after swapping. The view passed in should sit inside grid.
    m_outboxPage->layout()->replaceWidget(m_outboxGrid, grid);
    delete m_outboxGrid;
    m_outboxGrid = grid;
    m_outboxView = view;
}

void TEDIpostbusform::setDeliverySettingsHook(std::function<void()> hook)
{
    m_deliverySettings = std::move(hook);
    // The settings button is enabled exactly when the hook can be called.
    m_aflOpt->setEnabled(bool(m_deliverySettings));
}

void TEDIpostbusform::runSendReceive(const QString& caption, bool closeProgressWhenDone)
{
    // A second request during a run is ignored rather than queued.
    if (m_logic.isRunning())
        return;
    try {
        m_logic.SendReceive(caption, closeProgressWhenDone);
    } catch (const std::exception& e) {
        // Errors from SendReceive end here as an error dialog and are not passed on to the caller.
        kv::ui::Dialogs::current().error(messageOf(e));
    }
}

void TEDIpostbusform::addInfo(const QString& line)
{
    // Every line goes to the progress log. The status bar shows only the latest one.
    m_progress->addLine(line);
    m_statusBar->showMessage(line);
}

void TEDIpostbusform::appendMemoInfo(const QString& text)
{
    // Moving the cursor to the end first keeps a user's click in the memo from making new text
    // land mid-log. No newline is added, so the caller supplies line breaks.
    m_memoInfo->moveCursor(QTextCursor::End);
    m_memoInfo->insertPlainText(text);
}

void TEDIpostbusform::runStarted(const QString& caption)
{
    m_progress->SetControlsEnabled(false);
    m_progress->setWindowTitle(caption);
    m_progress->show();
    // Each runStarted pushes one override cursor and each runEnded pops one. An unmatched call
    // leaves the busy cursor showing.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_sendReceive->setEnabled(false);
}

void TEDIpostbusform::runEnded(bool closeProgress)
{
    QApplication::restoreOverrideCursor();
    m_sendReceive->setEnabled(true);
    m_progress->SetControlsEnabled(true);
    if (closeProgress)
        m_progress->close();
}

void TEDIpostbusform::applyEdiTest()
{
    // Test mode shows both the TestMsg button and the EDI text tab. Outside test mode both are
    // hidden.
    const bool on = m_logic.currentSettings().ediTest;
    m_testButton->setVisible(on);
    m_pages->setTabVisible(m_pages->indexOf(m_ediPage), on);
}

void TEDIpostbusform::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_pages->setCurrentWidget(m_outboxPage);
    applyEdiTest();
    // The run starts once the window has been painted.
    if (!m_showRunQueued) {
        m_showRunQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_showRunQueued = false;
                // Visibility is checked again because the window may have been hidden before the
                // queued call ran. Runs started on show close the progress window when done,
                // unlike runs started by the button.
                if (isVisible() && m_logic.currentSettings().sendReceiveOnShow)
                    runSendReceive(QStringLiteral("Connectie Status"), true);
            },
            Qt::QueuedConnection);
    }
}

void TEDIpostbusform::closeEvent(QCloseEvent* event)
{
    // The run lives on this window: it is stopped first, and the window closes once it has ended.
    if (m_logic.isRunning()) {
        m_logic.requestStop();
        // Ignoring the event keeps the window open while the stop request takes effect.
        event->ignore();
        return;
    }
    m_progress->close();
    QDialog::closeEvent(event);
}

void TEDIpostbusform::keyPressEvent(QKeyEvent* event)
{
    // Delete removes a row only while the grid has focus, so the same key still edits text in the
    // memos.
    if (event->key() == Qt::Key_Delete && m_outboxView->hasFocus() && m_outboxView->model()
        && m_outboxView->model()->rowCount() > 0) {
        deleteOutboxRow(std::max(0, m_outboxView->currentIndex().row()));
        return;
    }
    // QDialog's default Escape handling would reject and hide the dialog without going through
    // closeEvent. Swallowing Escape during a run keeps the window up.
    if (event->key() == Qt::Key_Escape && m_logic.isRunning())
        return;
    QDialog::keyPressEvent(event);
}

void TEDIpostbusform::deleteOutboxRow(int row)
{
    if (QAbstractItemModel* model = m_outboxView->model())
        model->removeRow(row);
}

void TEDIpostbusform::testMessage()
{
    // Does nothing unless the outbox holds at least one message.
    if (m_logic.GetOutboxCount() <= 0)
        return;
    m_pages->setCurrentWidget(m_ediPage);
    // Empty lines are dropped before the list goes to AddEDImessage. The list that comes back
    // replaces the memo text.
    QStringList lines = m_ediMemo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    m_logic.AddEDImessage(lines);
    m_ediMemo->setPlainText(lines.join(QLatin1Char('\n')));
}

void TEDIpostbusform::moveOutbox(int to)
{
    QAbstractItemModel* model = m_outboxView->model();
    if (!model || model->rowCount() == 0)
        return;
    // A negative target means the last row, and targets past the end are clamped. With 5 rows: 7
    // gives 4, -1 gives 4, 2 stays 2.
    const int row = to < 0 ? model->rowCount() - 1 : std::min(to, model->rowCount() - 1);
    m_outboxView->setCurrentIndex(model->index(std::max(0, row), 0));
}

} // namespace kv::messaging
