/*
 * A mutex-guarded first-in, first-out queue: push appends at the back, pop takes the front entry
 * or returns nothing when empty, and clear and size take the same lock so any thread may call
 * them.
 */
#include "camera/cameventqueue.h"

namespace camera {

void CamEventQueue::push(CamQueueKind kind, QByteArray payload)
{
    const std::lock_guard lock(m_mutex);
    m_entries.push_back({kind, std::move(payload)});
}

std::optional<CamQueueEntry> CamEventQueue::pop()
{
    const std::lock_guard lock(m_mutex);
    if (m_entries.empty())
        return std::nullopt;
    CamQueueEntry entry = std::move(m_entries.front());
    m_entries.pop_front();
    return entry;
}

void CamEventQueue::clear()
{
    const std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::size_t CamEventQueue::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace camera
