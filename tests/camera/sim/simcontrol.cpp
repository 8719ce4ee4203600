#include "simcontrol.h"

#include <mutex>

namespace {

std::mutex logMutex;
std::string callLog;
std::string callLogCopy;

} // namespace

namespace sim {

void logCall(const char* name, const std::string& detail)
{
    const std::lock_guard lock(logMutex);
    callLog += name;
    if (!detail.empty()) {
        callLog += ' ';
        callLog += detail;
    }
    callLog += '\n';
}

} // namespace sim

SIM_EXPORT void sim_reset()
{
    const std::lock_guard lock(logMutex);
    callLog.clear();
}

SIM_EXPORT const char* sim_call_log()
{
    const std::lock_guard lock(logMutex);
    callLogCopy = callLog;
    return callLogCopy.c_str();
}
