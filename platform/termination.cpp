#include "platform/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include <semaphore.h>
#include <unistd.h>

namespace kv {

namespace {
std::atomic<bool> g_requested{false};
std::atomic<bool> g_watchdog{false};
sem_t g_signalled;
void (*g_onTerminate)() = nullptr;

// Async-signal-safe: only wakes the thread below.
void onSignal(int)
{
    const int saved = errno;
    sem_post(&g_signalled);
    errno = saved;
}

void signalThread()
{
    while (sem_wait(&g_signalled) != 0) {
        // interrupted: wait again
    }
    g_onTerminate();
    // Later signals only wake a semaphore nobody waits on: the watchdog has the last word.
}

} // namespace

void handleTerminationSignals(void (*onTerminate)())
{
    static std::once_flag once;
    std::call_once(once, [onTerminate] {
        sem_init(&g_signalled, 0, 0);
        g_onTerminate = onTerminate;
        std::thread(signalThread).detach();
    });
    struct sigaction ours {};
    ours.sa_handler = onSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT}) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler != onSignal)
            ::sigaction(sig, &ours, nullptr);
    }
}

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
