/*
 * Holds one process-wide messaging factory and a pointer to the open orders window, and maps
 * settlement unit codes to text. The factory's function members stay empty until
 * setAuctionMessaging replaces the whole object, and auctionMessaging always returns a reference
 * to that same instance. runScheduledSendReceive builds an EAB mailbox through the factory,
 * prepares it and runs send/receive. It turns any exception into error text, then writes a timed
 * success or failure line to the mailbox before it is freed.
 */
#include "core/services/auctionmessaging.h"

#include "platform/dialogs.h"

#include <QLocale>

namespace kv::core::messaging {

namespace {

AuctionMessagingFactory& factoryInstance()
{
    // A function-local static is built on first use, so the setter and the getter always reach
    // this one object whichever runs first.
    static AuctionMessagingFactory factory;
    return factory;
}

OrdersPostbus* g_ordersPostbus = nullptr;

} // namespace

QString EDAUnitText(const QString& unitCode)
{
    if (unitCode.isEmpty())
        return QStringLiteral("onbekend");
    // Only the first character decides, so "12" gives "Stuks" and "5x" gives "Container".
    switch (unitCode.at(0).unicode()) {
    case '1':
        return QStringLiteral("Stuks");
    case '2':
        return QStringLiteral("Bos");
    case '3':
        return QStringLiteral("Fust");
    case '4':
        return QStringLiteral("Laag (tableaus)");
    case '5':
        return QStringLiteral("Container");
    // 'u' gives the text in parentheses, which differs from the plain text the default and the
    // empty case give.
    case 'u':
        return QStringLiteral("(onbekend)");
    default:
        return QStringLiteral("onbekend");
    }
}

EEDIError::EEDIError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

EDIPostbus::~EDIPostbus() = default;
OrdersPostbus::~OrdersPostbus() = default;
EDATextViewer::~EDATextViewer() = default;
OverVeilAVBDialog::~OverVeilAVBDialog() = default;
ConnectProgress::~ConnectProgress() = default;

const AuctionMessagingFactory& auctionMessaging()
{
    return factoryInstance();
}

void setAuctionMessaging(AuctionMessagingFactory factory)
{
    factoryInstance() = std::move(factory);
}

OrdersPostbus* currentOrdersPostbus()
{
    return g_ordersPostbus;
}

void setCurrentOrdersPostbus(OrdersPostbus* window)
{
    g_ordersPostbus = window;
}

ScheduledRunResult runScheduledSendReceive(QObject* owner, const std::function<QDateTime()>& clock)
{
    ScheduledRunResult result;
    const AuctionMessagingFactory& f = auctionMessaging();
    if (!f.createEABPostbus) {
        result.error = QStringLiteral("EAB postbus niet beschikbaar");
        return result;
    }
    // The time is read when the information line is written, after SendReceive, not when the run
    // starts.
    const auto time = [&clock] {
        return QLocale().toString((clock ? clock() : QDateTime::currentDateTime()).time(), QLocale::ShortFormat);
    };
    // Declared outside the try so the mailbox outlives the catch blocks and is freed only at
    // return, after AddInfo.
    std::unique_ptr<EABPostbus> postbus;
    try {
        postbus = f.createEABPostbus(owner);
        if (!postbus) {
            result.error = QStringLiteral("EAB postbus niet beschikbaar");
            return result;
        }
        postbus->prepareScheduledRun();
        postbus->SendReceive(QStringLiteral("Auto zenden en ontvangen"), false);
        result.success = true;
    } catch (const EEDIError& e) {
        result.error = e.message();
    } catch (const std::exception& e) {
        result.error = kv::ui::exceptionMessage(e);
    } catch (...) {
        result.error = QStringLiteral("Onbekende fout");
    }
    // Without a mailbox there is nowhere to report, so a missing factory result or a throwing
    // creation returns the error without an information line.
    if (!postbus)
        return result;
    // An exception from AddInfo is swallowed, so the result still reports how send/receive went.
    try {
        postbus->AddInfo(result.success ? QStringLiteral("Auto verzenden en ontvangen gelukt om ") + time()
                                        : QStringLiteral("Fout: auto verzenden en ontvangen mislukt om ") + time());
    } catch (...) {
    }
    return result;
}

} // namespace kv::core::messaging
