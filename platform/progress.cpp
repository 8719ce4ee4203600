#include "platform/progress.h"

namespace kv {

void WorkHold::started()
{
    std::lock_guard lock(m_mutex);
    if (m_running++ == 0)
        m_stop = false;
}

void WorkHold::ended()
{
    std::lock_guard lock(m_mutex);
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
        m_stop = m_stop || stop;
    }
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
    if (m_hook && !m_cancelled)
        m_hook(*this);
    return m_cancelled;
}

} // namespace kv
