// The scheduled send/receive: intervals per option, re-arming after a run, and no second run while one is busy.

#include "core/services/auctionmessaging.h"
#include "core/services/sendreceivebusy.h"
#include "core/settings/sendreceivescheduler.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

using kv::core::SendReceiveScheduler;
namespace msg = kv::core::messaging;

namespace {

// Builds a local date-time on one fixed day so that every case and the scheduler's replaced clock
// share a date and only the hour and minute differ.
QDateTime at(int h, int m)
{
    return QDateTime(QDate(2026, 5, 4), QTime(h, m));
}

// Options 10, 30 and 60 repeat every that many minutes whatever the time; option 0 waits for the
// fixed time; -1 gives -1, which the later tests show as a disarmed scheduler.
TEST(SendReceiveScheduler, IntervalPerOption)
{
    struct Case
    {
        int option;
        QTime fixed;
        QDateTime now;
        int expected;
    };
    // Worked numbers for option 0 with 19:00 fixed: at 18:30 the wait is 30 min = 1,800,000 ms; at
    // 19:30 it is 23 h 30 min = 84,600,000 ms; at exactly 19:00 it is 0.
    const Case cases[] = {
        {10, QTime(19, 0), at(18, 30), 600'000},
        {30, QTime(19, 0), at(18, 30), 1'800'000},
        {60, QTime(19, 0), at(18, 30), 3'600'000},
        {0, QTime(19, 0), at(18, 30), 1'800'000},
        {0, QTime(19, 0), at(19, 30), 84'600'000}, // passed today: tomorrow, not a timer that never fires
        {0, QTime(19, 0), at(19, 0), 0},
        {-1, QTime(19, 0), at(18, 30), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendReceiveScheduler::intervalFor(c.option, c.fixed, c.now), c.expected)
            << c.option << " at " << c.now.toString().toStdString();
}

// A mailbox that records its lines, fails on request and can tick the scheduler while it "waits".
class FakePostbus : public msg::EABPostbus
{
public:
    // Static, because the scheduler builds its own postbus through the factory and the test never
    // holds that instance; SetUp resets all four before each test.
    static inline QStringList lines;
    static inline bool fail = false;
    // When set, the run itself ticks this scheduler, as a timer would while the mailbox keeps the
    // event loop going, to check that the nested tick is only counted as skipped.
    static inline SendReceiveScheduler* tickDuringRun = nullptr;
    static inline int runs = 0;

    void showModal() override {}
    void prepareScheduledRun() override {}
    void SendReceive(const QString&, bool) override
    {
        ++runs;
        if (tickDuringRun) {
            tickDuringRun->tick(); // a timer event while the mailbox keeps the loop running
            QCoreApplication::processEvents();
        }
        // The thrown error is what the scheduler turns into the failure line and the retry
        // interval checked in FixedTimeRearmsForTomorrowOrRetries.
        if (fail)
            throw msg::EEDIError(QStringLiteral("geen server"));
    }
    void AddInfo(const QString& line) override { lines << line; }
};

class SchedulerRunTest : public ::testing::Test
{
protected:
    // Every run the scheduler starts goes through the installed factory and so lands in
    // FakePostbus; the clock reads the fixture's `now`, so a test moves time by assigning it.
    void SetUp() override
    {
        FakePostbus::lines.clear();
        FakePostbus::fail = false;
        FakePostbus::tickDuringRun = nullptr;
        FakePostbus::runs = 0;
        msg::AuctionMessagingFactory f;
        f.createEABPostbus = [](QObject*) { return std::make_unique<FakePostbus>(); };
        msg::setAuctionMessaging(f);
        scheduler.setClock([this] { return now; });
    }
    // An empty factory, so tests outside this fixture do not get FakePostbus.
    void TearDown() override { msg::setAuctionMessaging({}); }

    QDateTime now = at(18, 30);
    SendReceiveScheduler scheduler;
};

TEST_F(SchedulerRunTest, MinutesRepeatAndNeverStops)
{
    scheduler.arm(10, QTime(19, 0));
    EXPECT_TRUE(scheduler.isActive());
    EXPECT_EQ(scheduler.interval(), 600'000);
    scheduler.tick();
    scheduler.tick();
    EXPECT_EQ(FakePostbus::runs, 2);
    EXPECT_TRUE(scheduler.isActive());
    EXPECT_EQ(scheduler.interval(), 600'000);
    // Option -1 stops the timer, matching the -1 interval of IntervalPerOption.
    scheduler.arm(-1, QTime(19, 0));
    EXPECT_FALSE(scheduler.isActive());
}

TEST_F(SchedulerRunTest, FixedTimeRearmsForTomorrowOrRetries)
{
    scheduler.arm(0, QTime(19, 0));
    EXPECT_EQ(scheduler.interval(), 1'800'000);

    // A success at 19:00 re-arms for exactly 24 h (86,400,000 ms), and the log line carries the
    // run's time.
    now = at(19, 0);
    scheduler.tick();
    EXPECT_EQ(scheduler.interval(), 86'400'000);
    ASSERT_EQ(FakePostbus::lines.size(), 1);
    EXPECT_TRUE(FakePostbus::lines[0].startsWith(QStringLiteral("Auto verzenden en ontvangen gelukt om ")));
    EXPECT_TRUE(FakePostbus::lines[0].contains(QStringLiteral("19:00")));

    // A failing run keeps the scheduler active with the 30-minute interval (1,800,000 ms) instead
    // of waiting a full day.
    FakePostbus::fail = true;
    scheduler.tick();
    EXPECT_EQ(scheduler.interval(), 1'800'000);
    ASSERT_EQ(FakePostbus::lines.size(), 2);
    EXPECT_TRUE(FakePostbus::lines[1].startsWith(QStringLiteral("Fout: auto verzenden en ontvangen mislukt om ")));
    EXPECT_TRUE(scheduler.isActive());
}

// The nested tick inside the first run neither calls SendReceive nor leaves the busy flag set; a
// Scope held as an open mailbox would be blocks the run; the first tick after the Scope ends runs
// normally.
TEST_F(SchedulerRunTest, TickDuringARunOrAnOpenMailboxStartsNoSecondRun)
{
    scheduler.arm(10, QTime(19, 0));
    FakePostbus::tickDuringRun = &scheduler;
    scheduler.tick();
    EXPECT_EQ(FakePostbus::runs, 1);
    EXPECT_EQ(scheduler.skippedCount(), 1);
    EXPECT_FALSE(kv::core::SendReceiveBusy::isBusy());

    FakePostbus::tickDuringRun = nullptr;
    {
        const kv::core::SendReceiveBusy::Scope userMailbox;
        scheduler.tick();
    }
    EXPECT_EQ(FakePostbus::runs, 1);
    scheduler.tick();
    EXPECT_EQ(FakePostbus::runs, 2);
}


} // namespace

namespace {

// Uses the real timer: armed 100 ms before the fixed time, the loop polls in 20 ms steps for up to
// 5 s until the first run.
TEST_F(SchedulerRunTest, FixedTimeJustAheadFiresOnceOnTheRealTimer)
{
    now = QDateTime(QDate(2026, 5, 4), QTime(18, 59, 59, 900));
    scheduler.arm(0, QTime(19, 0));
    EXPECT_EQ(scheduler.interval(), 100);
    for (int waited = 0; FakePostbus::runs == 0 && waited < 5000; waited += 20)
        QTest::qWait(20);
    EXPECT_EQ(FakePostbus::runs, 1);
    EXPECT_TRUE(scheduler.isActive());
    // The clock still reads 18:59:59.900 after the run, yet a full day is expected, so a
    // successful fixed-time run re-arms for 24 h rather than recomputing from the clock, which
    // would give 100 ms and fire again.
    EXPECT_EQ(scheduler.interval(), 86'400'000);
}

} // namespace
