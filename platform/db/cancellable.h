#pragma once

#include "platform/db/dberror.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace kv {
class Progress;
class WorkHold;
}

namespace kv::db {

class Connection;

// The error of a statement stopped by Connection::cancelOperation (or by WorkControl::throwIfCancelled).
bool isCancelError(const DbError& error);
// A cancel error that an attach given a time limit (Connection::open) raised when its time was up.
bool isTimeLimitError(const DbError& error);

// What work on the worker thread of runCancellable may do: report progress and look for a cancel.
class WorkControl
{
public:
    // Taken over by the waiting thread's progress box.
    void setPosition(double value);
    void step(double delta);
    // Taken over by the progress box as well.
    void setCaption(const QString& caption);
    // A look for a cancel waits while the progress holds the work (a question about it is open), and sees the
    // cancel the answer gave.
    bool cancelRequested() const;
    // Runs fn on the waiting thread (a message box, a question) and returns when it has run; the work
    // waits meanwhile, and the connections are lent to the waiting thread until fn returns.
    void runOnWaitingThread(const std::function<void()>& fn);
    // Throws the cancel error when a cancel was asked for: for the gaps between statements.
    void throwIfCancelled() const;

private:
    friend void runCancellable(const std::vector<Connection*>&, kv::Progress*, const std::function<void(WorkControl&)>&);
    void waitWhileHeld() const;
    std::atomic<double> m_position{0};
    std::atomic<bool> m_moved{false};
    mutable std::atomic<bool> m_cancel{false};
    kv::WorkHold* m_hold = nullptr;
    // Shared with the waiting thread: the caption, a call for it to run, the end of the work.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QString m_caption;
    bool m_captionChanged = false;
    const std::function<void()>* m_call = nullptr;
    bool m_done = false;
};

// Runs work on a worker thread while the calling thread waits and keeps the program alive through
// progress (its poll processes events while "Annuleer" is shown). The connections are lent to the
// worker meanwhile. A cancel in progress, or a termination signal, stops the running statement of
// each connection; the work then ends with a cancel error. Whatever the work throws reaches the caller.
void runCancellable(const std::vector<Connection*>& connections, kv::Progress* progress,
                    const std::function<void(WorkControl&)>& work);

} // namespace kv::db
