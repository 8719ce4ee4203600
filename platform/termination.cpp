#include "platform/termination.h"

#include <atomic>

namespace kv {

namespace {
std::atomic<bool> g_requested{false};
}

void requestTermination()
{
    g_requested = true;
}

bool terminationRequested()
{
    return g_requested;
}

} // namespace kv
