#pragma once

#include <QDateTime>
#include <QObject>
#include <QTime>
#include <QTimer>

#include <functional>

namespace kv::core {

// The scheduled send/receive of the EAB mailbox: every 10, 30 or 60 minutes, or once a day at a fixed
// time. A tick while any send/receive runs (an earlier scheduled run, or a mailbox the user opened) is
// skipped, so that nothing is sent twice.
class SendReceiveScheduler : public QObject
{
public:
    // The option values of AutoSendReceiveOption.
    static constexpr int kNever = -1;
    static constexpr int kFixedTime = 0;
    static constexpr int kDayMs = 86'400'000;
    static constexpr int kRetryMs = 1'800'000;

    using Clock = std::function<QDateTime()>;
    // One unattended run; true when it succeeded.
    using Run = std::function<bool()>;

    explicit SendReceiveScheduler(QObject* parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Defaults to the unattended EAB mailbox run (messaging::runScheduledSendReceive).
    void setRun(Run run) { m_run = std::move(run); }

    // Milliseconds until the next run for the option, or -1 for none. A fixed time already passed
    // today is taken for tomorrow.
    static int intervalFor(int option, const QTime& fixedTime, const QDateTime& now);

    // Arms the timer from the two settings; "Nooit" (and any unknown negative value) stops it.
    void arm(int option, const QTime& fixedTime);
    bool isActive() const { return m_timer.isActive(); }
    int interval() const { return m_timer.interval(); }
    int runCount() const { return m_runs; }
    int skippedCount() const { return m_skipped; }

    // One tick of the timer (public so that the tick can be driven without waiting).
    void tick();

private:
    QDateTime now() const;

    QTimer m_timer;
    Clock m_clock;
    Run m_run;
    int m_option = kNever;
    int m_runs = 0;
    int m_skipped = 0;
};

} // namespace kv::core
