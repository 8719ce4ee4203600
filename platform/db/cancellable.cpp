#include "platform/db/cancellable.h"

#include "platform/db/connection.h"
#include "platform/progress.h"
#include "platform/termination.h"

#include <ibase.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace kv::db {

namespace {

using Clock = std::chrono::steady_clock;
// The box takes over the work's position and caption, and is repainted, at most this often.
constexpr auto kShowInterval = std::chrono::milliseconds(100);
// A statement that went on after a cancel (it was between two checks) is cancelled again.
constexpr auto kCancelRepeat = std::chrono::seconds(1);

} // namespace

bool isCancelError(const DbError& error)
{
    return error.hasCode(isc_cancelled);
}

bool isTimeLimitError(const DbError& error)
{
    return error.hasCode(isc_cancelled) && error.hasCode(isc_net_event_connect_timeout);
}

void WorkControl::waitWhileHeld() const
{
    if (m_hold && m_hold->waitWhileHeld())
        m_cancel = true;
}

void WorkControl::setPosition(double value)
{
    m_position = value;
    m_moved = true;
}

void WorkControl::step(double delta)
{
    setPosition(m_position + delta);
}

void WorkControl::setCaption(const QString& caption)
{
    std::lock_guard lock(m_mutex);
    m_caption = caption;
    m_captionChanged = true;
}

void WorkControl::runOnWaitingThread(const std::function<void()>& fn)
{
    std::unique_lock lock(m_mutex);
    m_call = &fn;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_call == nullptr; });
}

bool WorkControl::cancelRequested() const
{
    waitWhileHeld();
    return m_cancel;
}

void WorkControl::throwIfCancelled() const
{
    if (cancelRequested())
        throw DbError(QStringLiteral("De bewerking is afgebroken."), {isc_cancelled});
}

void runCancellable(const std::vector<Connection*>& connections, kv::Progress* progress,
                    const std::function<void(WorkControl&)>& work)
{
    WorkControl control;
    if (progress) {
        control.m_position = progress->position();
        control.m_cancel = progress->cancelled(); // a cancel given before the work started counts
        control.m_hold = &progress->workHold();
        control.m_hold->started();
    }
    // The progress learns when the work has ended, also while it is asking about it.
    struct Ended
    {
        kv::WorkHold* hold;
        void operator()()
        {
            if (hold)
                hold->ended();
            hold = nullptr;
        }
        ~Ended() { (*this)(); }
    } ended{control.m_hold};
    // Datasets keep their open cursors meanwhile: they read no further while the worker has the connection
    // (a retaining commit keeps the cursors), and an end of the main transaction on the worker is announced
    // on this thread, where they read their rows with the connection lent back.
    struct LenderCalls
    {
        const std::vector<Connection*>& connections;
        ~LenderCalls()
        {
            for (Connection* c : connections)
                c->setLenderCall({});
        }
    } lenderCalls{connections};
    for (Connection* c : connections)
        c->setLenderCall([&control](const std::function<void()>& fn) { control.runOnWaitingThread(fn); });
    std::exception_ptr error;

    std::thread worker([&] {
        for (Connection* c : connections)
            c->lendTo(std::this_thread::get_id());
        try {
            work(control);
        } catch (...) {
            error = std::current_exception();
        }
        for (Connection* c : connections)
            c->lendTo({});
        ended();
        std::lock_guard lock(control.m_mutex);
        control.m_done = true;
        control.m_changed.notify_all();
    });

    bool cancelSent = false;
    Clock::time_point lastCancel;
    Clock::time_point nextShow = Clock::now() + kShowInterval;
    for (;;) {
        const std::function<void()>* call = nullptr;
        QString caption;
        bool captionChanged = false;
        bool due = false;
        {
            std::unique_lock lock(control.m_mutex);
            control.m_changed.wait_until(lock, nextShow, [&] { return control.m_done || control.m_call; });
            if (control.m_done)
                break;
            call = control.m_call;
            due = Clock::now() >= nextShow;
            if (due) {
                captionChanged = std::exchange(control.m_captionChanged, false);
                if (captionChanged)
                    caption = control.m_caption;
            }
        }
        if (call) {
            // The worker waits for the call: the connections are this thread's meanwhile.
            for (Connection* c : connections)
                c->lendTo(std::this_thread::get_id());
            try {
                (*call)();
            } catch (...) {
                // What the call could not do is its own affair; the work must not wait for ever.
            }
            for (Connection* c : connections)
                c->lendTo(worker.get_id());
            std::lock_guard lock(control.m_mutex);
            control.m_call = nullptr;
            control.m_changed.notify_all();
        }
        if (progress && due) {
            nextShow = Clock::now() + kShowInterval;
            if (captionChanged)
                progress->setCaption(caption);
            if (control.m_moved.exchange(false))
                progress->setPosition(control.m_position);
            else
                progress->poll();
        }
        if (!progress && due)
            nextShow = Clock::now() + kShowInterval;
        if (!((progress && progress->cancelled()) || kv::terminationRequested()))
            continue;
        control.m_cancel = true;
        if (!cancelSent || Clock::now() - lastCancel >= kCancelRepeat) {
            for (Connection* c : connections)
                c->cancelOperation();
            cancelSent = true;
            lastCancel = Clock::now();
        }
    }
    worker.join();
    // A cancel that came after the last statement would otherwise hit a later one.
    if (cancelSent)
        for (Connection* c : connections)
            c->clearCancel();
    if (progress) {
        if (control.m_captionChanged)
            progress->setCaption(control.m_caption);
        if (control.m_moved.exchange(false))
            progress->setPosition(control.m_position);
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace kv::db
