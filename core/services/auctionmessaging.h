#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

class QObject;

namespace kv::db {
class Dataset;
}

// What the core and the supply notes use of the auction messaging subsystem. The messaging layer
// implements these windows and fills the factory at start-up.
namespace kv::core::messaging {

// Text of a settlement quantity-unit code by its first character; "onbekend" for anything else.
QString EDAUnitText(const QString& unitCode);

// A failure of the EDI mail exchange (a missing server, user name or password, ...).
class EEDIError : public std::runtime_error
{
public:
    explicit EEDIError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The mailbox base (TEDIpostbusform).
class EDIPostbus
{
public:
    virtual ~EDIPostbus();
    // Shows the connection status window with the caption, then receives and sends as the delivery
    // settings say. Throws EEDIError when the settings are incomplete.
    virtual void SendReceive(const QString& caption, bool closeProgressWhenDone) = 0;
    // Adds a line to the connection status memo and the status bar.
    virtual void AddInfo(const QString& line) = 0;
};

// The EAB mailbox window ("Verzenden&Ontvangen EAB/EDA berichten").
class EABPostbus : public EDIPostbus
{
public:
    // Modal; the caller commits (retaining) and refreshes its grids afterwards.
    virtual void showModal() = 0;
    // Before an unattended run: binds the outbox view OutboxcxGridDBTableView1 to dsOutboxAVbrieven.
    virtual void prepareScheduledRun() = 0;
};

// The one-row query EABfieldsIBCQuery of the orders window for one order line.
struct OrderLineFields
{
    qint64 id = 0;
    QString productCode;
    QString fustCode;
    double unitsPerFust = 0;
    double unitsPerTrolley = 0;
    QString sk[10];
    QString skValue[10];
    QString byOn;
    QString srOn;
    double price = 0;
    double totalUnits = 0;
};

// The orders mailbox window ("Orders FloraMondo/E-trade").
class OrdersPostbus
{
public:
    virtual ~OrdersPostbus();
    // Modal. Opening fails with a kv::db::DbError lock conflict, naming the other users, when another
    // workstation holds its rows.
    virtual void showModal() = 0;
    virtual bool isVisible() const = 0;
    // The focused order line.
    virtual QDateTime focusedDeliveryDateTime() const = 0;
    virtual QString focusedEanBy() const = 0;
    // IDs of the selected order lines.
    virtual QList<qint64> selectedOrderLineIds() const = 0;
    // EABfieldsIBCQuery opened with SELECTID.
    virtual OrderLineFields orderLineFields(qint64 selectId) = 0;
    // Location number chosen for the new note (written to ORDERLINES.EABVNR).
    virtual int locationNumber() const = 0;
};

// The EDA viewer ("EDA tekst"): shown without blocking, owned by the main window.
class EDATextViewer
{
public:
    virtual ~EDATextViewer();
    virtual void showNonModal() = 0;
};

// The over-auctioned partij dialog; its grid shows dsOverveilEDApartijenQuery of the delivery module.
class OverVeilAVBDialog
{
public:
    virtual ~OverVeilAVBDialog();
    // Modal; true when the user assigned the lot.
    virtual bool exec() = 0;
};

// The connection status window ("Connectie Status").
class ConnectProgress
{
public:
    virtual ~ConnectProgress();
    virtual void show() = 0;
    virtual void close() = 0;
    virtual void addLine(const QString& line) = 0;
    // The click of "&Hervat Zenden/Ontvangen".
    virtual void setRetryHandler(std::function<void()> handler) = 0;
    // The close button, the retry-count and retry-interval inputs and the restart button.
    virtual void SetControlsEnabled(bool enabled) = 0;
};

// Makes the windows; owner is the window or object that owns the new one (may be null).
struct AuctionMessagingFactory
{
    std::function<std::unique_ptr<EABPostbus>(QObject* owner)> createEABPostbus;
    std::function<std::unique_ptr<OrdersPostbus>(QObject* owner)> createOrdersPostbus;
    // The viewer belongs to owner; the caller never frees it.
    std::function<EDATextViewer*(QObject* owner)> createEDATextViewer;
    std::function<std::unique_ptr<OverVeilAVBDialog>(QObject* owner, kv::db::Dataset& overveilPartijen)> createOverVeilAVBDialog;
    std::function<std::unique_ptr<ConnectProgress>(QObject* owner)> createConnectProgress;
};

// The factory the messaging layer installed (empty members until then).
const AuctionMessagingFactory& auctionMessaging();
void setAuctionMessaging(AuctionMessagingFactory factory);

// The orders window while it is open (null otherwise).
OrdersPostbus* currentOrdersPostbus();
void setCurrentOrdersPostbus(OrdersPostbus* window);

// Outcome of one unattended send/receive run.
struct ScheduledRunResult
{
    bool success = false;
    QString error; // the failure's text when not successful
};

// One scheduled run: an invisible EAB mailbox owned by owner, prepared, SendReceive("Auto zenden en
// ontvangen", false), freed afterwards. Any exception counts as a failed run, a normal return as success;
// the mailbox's information line reports either at the clock's time (the current time without one).
ScheduledRunResult runScheduledSendReceive(QObject* owner, const std::function<QDateTime()>& clock = {});

} // namespace kv::core::messaging
