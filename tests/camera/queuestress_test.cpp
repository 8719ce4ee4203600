// Four SDK threads queue events while the main thread pumps: none lost, each thread's order kept.
// Also built with ThreadSanitizer (label tsan).

#include "camera/camvorel.h"
#include "fakeadapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace camera;

// The handler decodes each value as thread and index: value 23456 is thread 23456 / 10000 = 2,
// index 23456 % 10000 = 3456, and it counts as in order only if next[2] is exactly 3456 at that
// moment.
TEST(CamQueueStress, FourThreadsTenThousandEventsEachArriveInOrder)
{
    camtest::FakeRig rig;
    TCamVorel& c = *rig.component;
    constexpr int threads = 4;
    constexpr int perThread = 10000;
    // next[t] holds the index still expected from thread t; received counts every delivery,
    // whether in order or not.
    std::vector<int> next(threads, 0);
    int received = 0;
    bool ordered = true;
    c.OnRemoteProbeParamEvent = [&](int value) {
        const int t = value / perThread;
        const int i = value % perThread;
        // A value out of range or an unexpected index clears ordered for good and leaves next
        // unchanged for that thread.
        if (t < 0 || t >= threads || next[std::size_t(t)] != i)
            ordered = false;
        else
            ++next[std::size_t(t)];
        ++received;
    };
    // running counts producers still sending; each one decrements it only after its last
    // probeProgress call has returned, so the pump loop below knows when no more events can
    // arrive.
    std::atomic<int> running{threads};
    std::vector<std::thread> producers;
    const int instance = c.instanceNumber();
    for (int t = 0; t < threads; ++t) {
        producers.emplace_back([t, instance, &running] {
            for (int i = 0; i < perThread; ++i) {
                TCamVorel::probeProgress(instance, t * perThread + i);
                // Yielding every 1000 events lets the four producers interleave instead of each
                // one running to the end alone.
                if (i % 1000 == 0)
                    std::this_thread::yield();
            }
            --running;
        });
    }
    while (running.load() > 0 || c.queuedEntries() > 0)
        c.PumpEvents();
    // Joining and then draining again ensures nothing is still queued before the totals are
    // checked.
    for (std::thread& p : producers)
        p.join();
    while (c.queuedEntries() > 0)
        c.PumpEvents();
    EXPECT_TRUE(ordered);
    // The count must be 4 × 10000 = 40000; together with ordered, this shows no event was lost,
    // duplicated or reordered within its thread.
    EXPECT_EQ(received, threads * perThread);
}

// Two senders push viewfinder frames without pause while the main thread pumps; the queue must
// never hold more than one entry, yet frames must still be delivered.
TEST(CamQueueStress, OneFrameInFlightUnderConcurrentFrames)
{
    camtest::FakeRig rig;
    TCamVorel& c = *rig.component;
    std::atomic<int> delivered{0};
    c.OnViewfinderEvent = [&](const QByteArray&, const ViewfinderPositionType&) { ++delivered; };
    const int instance = c.instanceNumber();
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 2; ++t)
        senders.emplace_back([&] {
            const char frame[4] = {'\xFF', '\xD8', '\xFF', '\xD9'};
            while (!stop.load())
                TCamVorel::cdViewfinderFrame(instance, frame, sizeof frame);
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop ends at 100 deliveries or after 20 seconds; the check on each turn runs while both
    // senders are active.
    while (delivered.load() < 100 && std::chrono::steady_clock::now() < deadline) {
        EXPECT_LE(c.queuedEntries(), 1u);
        c.PumpEvents();
        std::this_thread::yield();
    }
    stop.store(true);
    for (std::thread& s : senders)
        s.join();
    // The loop exits as soon as the count reaches 100, so exactly 100 shows that the deadline did
    // not end it.
    EXPECT_EQ(delivered.load(), 100);
    EXPECT_LE(c.queuedEntries(), 1u);
}
