/*
 * Implements the hold handshake between a worker thread and its progress, a windowless progress
 * for tests, and a progress that stays silent until a delay has passed. WorkHold keeps the counts
 * of running work and open holds under one mutex: the progress side calls hold and release, while
 * the work calls started and ended around its run and waitWhileHeld at each cancel check, blocking
 * on the condition variable until no hold is open. HeadlessProgress stores what it is told and
 * routes every step through poll, which calls the hook. DelayedProgress wraps another progress,
 * starts a clock on show, and after the delay forwards the latest position, then at most one step
 * or poll per step time.
 */
#include "platform/progress.h"

#include <atomic>

namespace kv {

void WorkHold::started()
{
    std::lock_guard lock(m_mutex);
    // Only the first of overlapping starts clears a stop left by an earlier run; a nested start
    // keeps it.
    if (m_running++ == 0)
        m_stop = false;
}

void WorkHold::ended()
{
    std::lock_guard lock(m_mutex);
    // An unmatched ended is ignored, so the count never drops below zero.
    if (m_running > 0)
        --m_running;
}

bool WorkHold::waitWhileHeld()
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] { return m_holds == 0; });
    return m_stop;
}

void WorkHold::hold()
{
    std::lock_guard lock(m_mutex);
    ++m_holds;
}

void WorkHold::release(bool stop)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_holds > 0)
            --m_holds;
        // A stop asked by any release sticks until the next first start, even when a later release
        // passes false.
        m_stop = m_stop || stop;
    }
    // Notifying after the lock is dropped lets the woken workers take the mutex at once.
    m_released.notify_all();
}

bool WorkHold::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running > 0;
}

Progress::~Progress() = default;

HeadlessProgress::HeadlessProgress(const QString& caption)
    : m_caption(caption)
{
}

void HeadlessProgress::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

bool HeadlessProgress::setPosition(double value)
{
    m_position = value;
    return poll();
}

bool HeadlessProgress::step(double delta)
{
    return setPosition(m_position + delta);
}

bool HeadlessProgress::poll()
{
    ++m_polls;
    // Once cancelled the hook is no longer called, though the poll is still counted.
    if (m_hook && !m_cancelled)
        m_hook(*this);
    return m_cancelled;
}

namespace {

std::atomic<long long> g_boxDelayMs{DelayedProgress::kBoxDelay.count()};
std::atomic<long long> g_stepTimeMs{DelayedProgress::kStepTime.count()};

} // namespace

std::chrono::milliseconds DelayedProgress::stepTime()
{
    return std::chrono::milliseconds(g_stepTimeMs.load());
}

void DelayedProgress::setStepTime(std::chrono::milliseconds time)
{
    g_stepTimeMs = time.count();
}

std::chrono::milliseconds DelayedProgress::boxDelay()
{
    return std::chrono::milliseconds(g_boxDelayMs.load());
}

void DelayedProgress::setBoxDelay(std::chrono::milliseconds delay)
{
    g_boxDelayMs = delay.count();
}

DelayedProgress::DelayedProgress(Progress& shown)
    : DelayedProgress(shown, boxDelay())
{
}

DelayedProgress::DelayedProgress(Progress& shown, std::chrono::milliseconds delay)
    : m_shown(shown)
    , m_delay(delay)
    , m_stepTime(stepTime())
{
    // Starts from the shown progress's position, which due() hands back unchanged if no step comes
    // first.
    m_position = shown.position();
}

void DelayedProgress::show()
{
    if (!m_clock.isValid())
        m_clock.start();
    due();
}

void DelayedProgress::hide()
{
    if (m_shownYet)
        m_shown.hide();
    m_due = false;
    m_clock.invalidate();
    m_stepClock.invalidate();
}

bool DelayedProgress::due()
{
    if (m_due)
        return true;
    // Before show() the clock is invalid, so nothing is forwarded; with a 300 ms delay, calls at
    // 100 and 250 ms return false and one at 310 ms shows the box.
    if (!m_clock.isValid() || m_clock.elapsed() < m_delay.count())
        return false;
    m_due = true;
    m_shownYet = true;
    m_shown.show();
    m_shown.setPosition(m_position);
    // The step clock starts here, so the first step after the box appears waits a full step time.
    m_stepClock.start();
    return true;
}

bool DelayedProgress::stepDue()
{
    if (!due())
        return false;
    if (m_stepClock.isValid() && m_stepClock.elapsed() < m_stepTime.count())
        return false;
    m_stepClock.start();
    return true;
}

void DelayedProgress::cancel()
{
    m_cancelled = true;
    // A box that is not up is not told; the cancel stays in m_cancelled only.
    if (m_due)
        m_shown.cancel();
}

bool DelayedProgress::setPosition(double value)
{
    m_position = value;
    // Until a step is due the position is only stored; the next due step or due() passes the
    // latest one on.
    if (!stepDue())
        return cancelled();
    return m_shown.setPosition(value) || m_cancelled;
}

bool DelayedProgress::step(double delta)
{
    return setPosition(position() + delta);
}

bool DelayedProgress::poll()
{
    if (!stepDue())
        return cancelled();
    return m_shown.poll() || m_cancelled;
}

} // namespace kv
