/*
 * Builds the "Database gebruikers" window that the global data module drives through the
 * NetworkUsersView interface. On construction the window registers itself with the module and at
 * once copies the module's attachment list into a read-only grid; after that the grid is rebuilt
 * only when attachmentsChanged is called. Status lines from the module go into the memo below the
 * grid, and the connection labels are set again each time the window is shown. The module is held
 * through a QPointer, so every method checks it before use, and the destructor unregisters the
 * window only if the module still points at it.
 */
#include "core/ui/networkusers.h"

#include "platform/db/connection.h"

#include <QColor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::core {

namespace {

// Header texts in the same order in which attachmentsChanged builds each row's cells; a new column
// needs both a header here and a cell there.
const char* const kColumns[] = {"Computer naam", "Verbinding ID", "Status",         "Tijd in", "Database",
                                "Gebruiker",     "Rol",           "Remote adres",   "Remote host", "Programma"};

} // namespace

// Either label may be null, and that label is then skipped. For example, serverText "srv" and text
// "OK" give " srv: " and "OK ". The colour goes on the palette's WindowText role, so only the text
// colour changes.
void SetDBaseStatusLabel(QLabel* serverLabel, QLabel* statusLabel, const QString& serverText, const QString& text,
                         const QColor& colour)
{
    if (serverLabel)
        serverLabel->setText(QLatin1Char(' ') + serverText + QStringLiteral(": "));
    if (statusLabel) {
        statusLabel->setText(text + QLatin1Char(' '));
        QPalette palette = statusLabel->palette();
        palette.setColor(QPalette::WindowText, colour);
        statusLabel->setPalette(palette);
    }
}

TNetworkUsageFrm::TNetworkUsageFrm(TJQglobalDmod& dmod, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_dmod(&dmod)
    , m_model(new QStandardItemModel(this))
    , m_grid(new QTableView(this))
    , m_memo(new QPlainTextEdit(this))
    , m_serverLabel(new QLabel(QStringLiteral("Verbinding:   "), this))
    , m_statusLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("TNetworkUsageFrm"));
    setWindowTitle(QStringLiteral("Database gebruikers"));

    QStringList headers;
    for (const char* c : kColumns)
        headers << QString::fromUtf8(c);
    m_model->setHorizontalHeaderLabels(headers);
    m_grid->setObjectName(QStringLiteral("UsersGrid"));
    m_grid->setModel(m_model);
    // The grid is read-only, and a click selects the whole row.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();

    m_memo->setObjectName(QStringLiteral("MemoStatus"));
    m_memo->setReadOnly(true);
    m_serverLabel->setObjectName(QStringLiteral("DBaseServerLabel"));
    m_statusLabel->setObjectName(QStringLiteral("DBaseStatusLabel"));

    auto* refresh = new QPushButton(QStringLiteral("Vernieuw"), this);
    refresh->setObjectName(QStringLiteral("RefreshButton"));
    auto* close = new QPushButton(QStringLiteral("&Sluiten"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("HelpButton"));
    // The program has no help file on this platform.
    help->setVisible(false);
    // The grid is not reloaded here; it is refilled only when attachmentsChanged is called on this
    // window.
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (m_dmod)
            m_dmod->RefreshUsers();
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* status = new QHBoxLayout;
    status->addWidget(m_serverLabel);
    status->addWidget(m_statusLabel);
    status->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    // The stretch factors 3 and 2 give the grid three fifths and the memo two fifths of any extra
    // height.
    layout->addWidget(m_grid, 3);
    layout->addWidget(m_memo, 2);
    layout->addLayout(status);
    layout->addLayout(buttons);

    // The size is set before placeTopRight because the placement reads the frame width.
    resize(640, 420);
    placeTopRight();
    // The window registers first and then fills the grid at once, so it shows attachments the
    // module already holds.
    dmod.setUsersView(this);
    attachmentsChanged();
}

TNetworkUsageFrm::~TNetworkUsageFrm()
{
    // The view is cleared only while the module still points at this window, so a view registered
    // later is left alone. If the module is gone, the QPointer is null and nothing is done.
    if (m_dmod && m_dmod->usersView() == this)
        m_dmod->setUsersView(nullptr);
}

void TNetworkUsageFrm::placeTopRight()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Aligns the frame's right edge with the available area's right edge. For example, with
        // area.right() at 1919 and a frame width of 660, x = 1919 - 660 + 1 = 1260, so the frame
        // covers 1260..1919.
        move(area.right() - frameGeometry().width() + 1, area.top());
    }
}

void TNetworkUsageFrm::appendStatusLine(const QString& line)
{
    m_memo->appendPlainText(line);
}

void TNetworkUsageFrm::showUsers()
{
    show();
    // raise brings the window to the front when it is already open behind others.
    raise();
}

bool TNetworkUsageFrm::isUsersVisible() const
{
    return isVisible();
}

void TNetworkUsageFrm::focusMemo()
{
    m_memo->setFocus();
}

void TNetworkUsageFrm::setDbStatus(const QString& serverText, const QString& text, bool isError)
{
    // Errors are shown in red and every other status in blue.
    SetDBaseStatusLabel(m_serverLabel, m_statusLabel, serverText, text, isError ? QColor(Qt::red) : QColor(Qt::blue));
}

void TNetworkUsageFrm::attachmentsChanged()
{
    // Old rows are dropped first, so repeated calls do not pile up rows. Without a module the grid
    // stays empty.
    m_model->setRowCount(0);
    if (!m_dmod)
        return;
    const QList<AttachmentRow>& rows = m_dmod->monAttachments();
    for (const AttachmentRow& r : rows) {
        const QStringList cells = {r.remoteName,
                                   QString::number(r.id),
                                   r.state == 1 ? QStringLiteral("Actief") : QStringLiteral("Inactief"),
                                   r.timestamp.toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")),
                                   r.attachmentName,
                                   r.user,
                                   r.role,
                                   r.remoteAddress,
                                   r.remoteHost,
                                   r.remoteProcess};
        QList<QStandardItem*> items;
        for (const QString& c : cells)
            items << new QStandardItem(c);
        m_model->appendRow(items);
    }
}

void TNetworkUsageFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The status reflects whether JQDatabase is open at the moment of showing. It is always passed
    // as not an error, so "Geen verbinding" also shows in blue.
    if (!m_dmod)
        return;
    const bool connected = m_dmod->JQDatabase().isOpen();
    setDbStatus(m_dmod->serverText(), connected ? QStringLiteral("Verbonden") : QStringLiteral("Geen verbinding"), false);
}

} // namespace kv::core
