/*
 * Drives the unattended send/receive runs from a QTimer. arm turns the two settings into an
 * interval through intervalFor, and each timeout calls tick. tick runs m_run inside a
 * SendReceiveBusy scope unless another send/receive already holds it.
 */
#include "core/settings/sendreceivescheduler.h"

#include "core/services/auctionmessaging.h"
#include "core/services/sendreceivebusy.h"

#include <cmath>

namespace kv::core {

SendReceiveScheduler::SendReceiveScheduler(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    // The default run receives now(), so a clock set with setClock also reaches the run itself.
    m_run = [this] { return messaging::runScheduledSendReceive(this, [this] { return now(); }).success; };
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
    // Seconds are dropped, and an invalid time means 19:00. For example, 18:30 at 20:00 gives
    // -5,400,000 ms, plus kDayMs, which is 81,000,000 ms, or 22.5 hours.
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
    // A fixed-time timer then repeats a day later on success, or 30 minutes later after a failure.
    if (m_option == kFixedTime && m_timer.isActive())
        m_timer.setInterval(ok ? kDayMs : kRetryMs);
}

} // namespace kv::core
