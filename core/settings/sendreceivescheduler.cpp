#include "core/settings/sendreceivescheduler.h"

#include "core/services/auctionmessaging.h"
#include "core/services/sendreceivebusy.h"

#include <QLocale>

#include <cmath>

namespace kv::core {

SendReceiveScheduler::SendReceiveScheduler(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_run = [this] { return runMailboxOnce(this, [this] { return now(); }); };
}

QDateTime SendReceiveScheduler::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

int SendReceiveScheduler::intervalFor(int option, const QTime& fixedTime, const QDateTime& now)
{
    if (option > 0)
        return option * 60 * 1000;
    if (option != kFixedTime)
        return -1;
    const QTime at = fixedTime.isValid() ? QTime(fixedTime.hour(), fixedTime.minute()) : QTime(19, 0);
    qint64 ms = qint64(now.time().msecsTo(at));
    if (ms < 0)
        ms += kDayMs;
    return int(ms);
}

void SendReceiveScheduler::arm(int option, const QTime& fixedTime)
{
    m_option = option;
    const int ms = intervalFor(option, fixedTime, now());
    if (ms < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(ms);
}

void SendReceiveScheduler::tick()
{
    if (SendReceiveBusy::isBusy()) {
        ++m_skipped;
        return;
    }
    bool ok = false;
    {
        const SendReceiveBusy::Scope busy;
        ++m_runs;
        ok = m_run && m_run();
    }
    if (m_option == kFixedTime && m_timer.isActive())
        m_timer.setInterval(ok ? kDayMs : kRetryMs);
}

bool SendReceiveScheduler::runMailboxOnce(QObject* owner, const Clock& clock)
{
    const auto& factory = kv::core::messaging::auctionMessaging();
    if (!factory.createEABPostbus)
        return false;
    std::unique_ptr<kv::core::messaging::EABPostbus> postbus;
    const auto time = [&clock] {
        return QLocale().toString((clock ? clock() : QDateTime::currentDateTime()).time(), QLocale::ShortFormat);
    };
    try {
        postbus = factory.createEABPostbus(owner);
        if (!postbus)
            return false;
        postbus->prepareScheduledRun();
        postbus->SendReceive(QStringLiteral("Auto zenden en ontvangen"), false);
        postbus->AddInfo(QStringLiteral("Auto verzenden en ontvangen gelukt om ") + time());
        return true;
    } catch (...) {
        if (postbus) {
            try {
                postbus->AddInfo(QStringLiteral("Fout: auto verzenden en ontvangen mislukt om ") + time());
            } catch (...) {
            }
        }
        return false;
    }
}

} // namespace kv::core
