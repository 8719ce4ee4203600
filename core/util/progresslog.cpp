/*
 * The default begin and finish drive the log through its setters; RecordingLog's finish also sets
 * its finished flag without calling setBusy.
 */
#include "core/util/progresslog.h"

namespace kv::core {

ProgressLog::~ProgressLog() = default;

void ProgressLog::begin(const QString& caption, const QString& info)
{
    setCaption(caption);
    setInfo(info);
    setBusy(true);
}

void ProgressLog::finish()
{
    setBusy(false);
}

void RecordingLog::finish()
{
    m_busy = false;
    m_finished = true;
}

} // namespace kv::core
