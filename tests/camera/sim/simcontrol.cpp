/*
 * Keeps the test state behind the control API: a text log of entry-point calls, failures scripted
 * per entry point, and the threads that deliver callbacks. Log and failures share logMutex, so
 * entry points can log and consume a scripted failure from any thread. Callback threads collect
 * under threadsMutex until waitIdle joins them, which sim_reset does before it clears log and
 * failures.
 */
#include "simcontrol.h"

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Failure
{
    std::uint32_t code = 0;
    int times = 0;
};

std::mutex logMutex;
std::string callLog;
// sim_call_log returns a pointer into this copy, so later logging cannot move the text under the
// caller; the next sim_call_log overwrites it.
std::string callLogCopy;
std::map<std::string, Failure> failures;
std::mutex threadsMutex;
std::vector<std::thread> threads;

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

std::uint32_t scriptedFailure(const char* name)
{
    const std::lock_guard lock(logMutex);
    auto it = failures.find(name);
    // A count of 0 is spent; a negative count is never decremented, so -1 fails every call.
    if (it == failures.end() || it->second.times == 0)
        return 0;
    if (it->second.times > 0)
        --it->second.times;
    return it->second.code;
}

void jitter()
{
    // Seeded once per thread; each pause is 0 to 1999 microseconds.
    thread_local std::minstd_rand random(std::random_device{}());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
}

void onSdkThread(void (*fn)(void*), void* arg)
{
    const std::lock_guard lock(threadsMutex);
    threads.emplace_back([fn, arg] {
        jitter();
        fn(arg);
    });
}

void waitIdle()
{
    // Loops because a callback may start more threads while the earlier ones are joined; joining
    // outside the lock lets them register.
    for (;;) {
        std::vector<std::thread> running;
        {
            const std::lock_guard lock(threadsMutex);
            running.swap(threads);
        }
        if (running.empty())
            return;
        for (std::thread& t : running)
            t.join();
    }
}

} // namespace sim

SIM_EXPORT void sim_reset()
{
    sim::waitIdle();
    const std::lock_guard lock(logMutex);
    callLog.clear();
    failures.clear();
}

SIM_EXPORT const char* sim_call_log()
{
    const std::lock_guard lock(logMutex);
    callLogCopy = callLog;
    return callLogCopy.c_str();
}

SIM_EXPORT void sim_fail(const char* name, std::uint32_t code, int times)
{
    const std::lock_guard lock(logMutex);
    failures[name] = Failure{code, times};
}

SIM_EXPORT void sim_wait_idle()
{
    sim::waitIdle();
}
