#include "platform/termination.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace kv {

namespace {
std::atomic<bool> g_requested{false};
std::atomic<bool> g_watchdog{false};
} // namespace

void requestTermination()
{
    g_requested = true;
}

bool terminationRequested()
{
    return g_requested;
}

void startTerminationWatchdog(std::chrono::milliseconds grace)
{
    if (g_watchdog.exchange(true))
        return;
    std::thread([grace] {
        std::this_thread::sleep_for(grace);
        static const char text[] = "Kolvanta EAB: not ended in time after a termination signal; ending now.\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
        ::_exit(1);
    }).detach();
}

} // namespace kv
