#include "platform/progress.h"

namespace kv {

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
