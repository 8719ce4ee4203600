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

namespace kv::db {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWaitSlice = std::chrono::milliseconds(40);
// A statement that went on after a cancel (it was between two checks) is cancelled again.
constexpr auto kCancelRepeat = std::chrono::seconds(1);

} // namespace

bool isCancelError(const DbError& error)
{
    return error.hasCode(isc_cancelled);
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

void WorkControl::throwIfCancelled() const
{
    if (m_cancel)
        throw DbError(QStringLiteral("De bewerking is afgebroken."), {isc_cancelled});
}

void runCancellable(const std::vector<Connection*>& connections, kv::Progress* progress,
                    const std::function<void(WorkControl&)>& work)
{
    WorkControl control;
    if (progress) {
        control.m_position = progress->position();
        control.m_cancel = progress->cancelled(); // a cancel given before the work started counts
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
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
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    });

    bool cancelSent = false;
    Clock::time_point lastCancel;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (finished.wait_for(lock, kWaitSlice, [&] { return done; }))
                break;
        }
        if (progress) {
            if (control.m_moved.exchange(false))
                progress->setPosition(control.m_position);
            else
                progress->poll();
        }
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
    if (progress && control.m_moved.exchange(false))
        progress->setPosition(control.m_position);
    if (error)
        std::rethrow_exception(error);
}

} // namespace kv::db
