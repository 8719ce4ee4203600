#pragma once

#include <chrono>
#include <string>

namespace kv {

// A termination signal asked the program to end. Set from any thread; the program checks it
// where an ended event loop could otherwise be started again (after start-up, before its main loop).
void requestTermination();
bool terminationRequested();

// Time the program gets to end in order after a termination signal.
inline constexpr std::chrono::seconds kTerminationGrace{5};

// Hands SIGTERM and SIGINT to a thread of the program's own, which calls onTerminate once.
// Takes the signals back when something else installed a
// handler since: call it again after that may have happened.
void handleTerminationSignals(void (*onTerminate)());

// Ends the process when it has not ended by itself within grace: a termination must not wait on
// work that does not stop (an engine that hangs). Started once; later calls do nothing.
void startTerminationWatchdog(std::chrono::milliseconds grace = kTerminationGrace);

// A file being written that must not stay behind when the watchdog ends the process (a temporary file before
// it replaces the real one): the watchdog removes it before it ends the process. For the guard's lifetime.
class TerminationCleanup
{
public:
    explicit TerminationCleanup(std::string path);
    ~TerminationCleanup();
    TerminationCleanup(const TerminationCleanup&) = delete;
    TerminationCleanup& operator=(const TerminationCleanup&) = delete;

private:
    std::string m_path;
};

} // namespace kv
