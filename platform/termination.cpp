#include "platform/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include <semaphore.h>
#include <unistd.h>

namespace kv {

namespace {
std::atomic<bool> g_requested{false};
std::atomic<bool> g_watchdog{false};
sem_t g_signalled;
void (*g_onTerminate)() = nullptr;

// Files the watchdog removes before it ends the process.
std::timed_mutex g_cleanupMutex;
std::vector<std::string>& cleanupFiles()
{
    static std::vector<std::string> files;
    return files;
}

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
        // The list is only ever held for a moment; a thread stuck holding it does not keep the process alive.
        if (g_cleanupMutex.try_lock_for(std::chrono::milliseconds(200))) {
            for (const std::string& file : cleanupFiles())
                ::unlink(file.c_str());
            g_cleanupMutex.unlock();
        }
        static const char text[] = "Kolvanta EAB: not ended in time after a termination signal; ending now.\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
        ::_exit(1);
    }).detach();
}

TerminationCleanup::TerminationCleanup(std::string path)
    : m_path(std::move(path))
{
    std::lock_guard lock(g_cleanupMutex);
    cleanupFiles().push_back(m_path);
}

TerminationCleanup::~TerminationCleanup()
{
    std::lock_guard lock(g_cleanupMutex);
    auto& files = cleanupFiles();
    const auto it = std::find(files.begin(), files.end(), m_path);
    if (it != files.end())
        files.erase(it);
}

} // namespace kv
