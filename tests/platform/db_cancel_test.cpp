// Long engine work stopped from outside: the progress box's "Annuleer" and a termination signal.

#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/progress.h"
#include "platform/termination.h"
#include "platform/ui/progressbox.h"
#include "tests/support/childruns.h"
#include "tests/support/fbtest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using kv::db::Connection;
using kv::db::DbError;

namespace {

// A statement that never ends by itself.
const QString kEndlessLoop =
    QStringLiteral("EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN WHILE (1 = 1) DO I = I + 1; END");

constexpr const char* kChildMode = "KV_CANCEL_TEST_CHILD";
constexpr const char* kChildDb = "KV_CANCEL_TEST_DB";

// The child side of the signal tests: a program whose main thread is busy when the signal comes.
//   worker: the endless statement on a worker thread, the main thread waiting in runCancellable;
//   main:   the endless statement on the main thread itself;
//   hang:   the main thread stuck outside the engine (as in an engine that hangs).
// Exit code 0: the statement was cancelled and the connection closed in order.
[[maybe_unused]] const bool childRan = kv::test::runAsChild(kChildMode, [] {
    const QByteArray mode = qgetenv(kChildMode);
    kv::db::ConnectParams params;
    params.database = qEnvironmentVariable(kChildDb);
    Connection c;
    c.open(params);
    std::puts("running");
    std::fflush(stdout);
    int code = 5; // the endless statement ended by itself
    try {
        if (mode == "worker") {
            kv::HeadlessProgress progress;
            kv::db::runCancellable({&c}, &progress, [&](kv::db::WorkControl&) { c.execute(kEndlessLoop); });
        } else if (mode == "main") {
            c.execute(kEndlessLoop);
        } else {
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        }
    } catch (const DbError& e) {
        code = kv::db::isCancelError(e) && kv::terminationRequested() ? 0 : 4;
    }
    c.close();
    return code;
});

class DbCancel : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override { ASSERT_TRUE(setUpWithScript()); }

    // Runs the child in the given mode, sends SIGTERM once it runs; the exit code, or -1 when it
    // had to be killed.
    int terminateChild(const char* mode)
    {
        conn->close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMode), QString::fromLatin1(mode));
        env.insert(QString::fromLatin1(kChildDb), databasePath());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        EXPECT_TRUE(child.waitForStarted());
        QDeadlineTimer started(30000);
        while (!child.canReadLine() && child.state() == QProcess::Running && !started.hasExpired())
            child.waitForReadyRead(100);
        EXPECT_EQ(child.readLine().trimmed(), QByteArray("running"));
        // Let the statement get going.
        QThread::msleep(500);
        EXPECT_EQ(child.state(), QProcess::Running);
        child.terminate();
        // The statement never ends by itself: ending at all is the cancel; the bound is generous.
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished();
            return -1;
        }
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }
};

TEST_F(DbCancel, AnnuleerStopsTheRunningStatementAndTheConnectionGoesOn)
{
    kv::ui::TProgressBox box;
    box.setCaption(QStringLiteral("Wacht...."));
    box.show();
    auto* cancel = box.findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    ASSERT_TRUE(cancel);

    // While the worker has it, the connection refuses the waiting thread instead of racing it.
    bool refusedElsewhere = false;
    QTimer::singleShot(200, [&] {
        try {
            conn->scalar(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        } catch (const DbError& e) {
            refusedElsewhere = e.message().contains(QStringLiteral("bezig"));
        }
    });
    QTimer::singleShot(400, cancel, &QPushButton::click);
    bool threw = false;
    try {
        kv::db::runCancellable({conn.get()}, &box, [&](kv::db::WorkControl& work) {
            work.setPosition(10);
            conn->execute(kEndlessLoop);
        });
    } catch (const DbError& e) {
        threw = true;
        EXPECT_TRUE(kv::db::isCancelError(e)) << e.message().toStdString();
    }
    EXPECT_TRUE(threw);
    EXPECT_TRUE(box.cancelled());
    EXPECT_TRUE(refusedElsewhere);
    EXPECT_EQ(box.progressBar()->value(), 10);

    // Back on this thread the connection works as before.
    conn->rollback();
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).toInt(), 1);
}

TEST_F(DbCancel, AnnuleerEndsAnAttachThatNeverEnds)
{
    // A trigger that runs at every connect and never ends: a plain attach hangs for ever.
    conn->execute(QStringLiteral("CREATE TRIGGER NEVER_DONE ON CONNECT AS DECLARE I BIGINT = 0; "
                                 "BEGIN WHILE (1 = 1) DO I = I + 1; END"));
    conn->commit();
    conn->close();

    kv::ui::TProgressBox box;
    box.setCaption(QStringLiteral("Wacht, openen database...."));
    box.show();
    QTimer::singleShot(500, box.findChild<QPushButton*>(QStringLiteral("CancelBtn")), &QPushButton::click);
    Connection c;
    bool threw = false;
    try {
        c.open(params(), &box);
    } catch (const DbError& e) {
        threw = true;
        EXPECT_TRUE(kv::db::isCancelError(e)) << e.message().toStdString();
        EXPECT_EQ(e.message(), QStringLiteral("Het openen van de database is afgebroken."));
    }
    EXPECT_TRUE(threw);
    EXPECT_FALSE(c.isOpen());

    // The engine let go of the attach: without the triggers the database opens, with no attachment left busy.
    kv::db::ConnectParams quiet = params();
    quiet.noDatabaseTriggers = true;
    Connection after;
    after.open(quiet);
    const auto others = [&] {
        const int n = after.scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                                                  "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"))
                          .toInt();
        after.commit(); // a fresh snapshot next time
        return n;
    };
    // The attachment that ended it goes away on its own thread.
    const QDeadlineTimer deadline(10000);
    while (others() > 0 && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(others(), 0);

    // An attach that does end is the same as a plain open.
    after.execute(QStringLiteral("DROP TRIGGER NEVER_DONE"));
    after.commit();
    after.close();
    kv::HeadlessProgress progress;
    c.open(params(), &progress);
    EXPECT_TRUE(c.isOpen());
}

// Rows of a select whose rows past the first few hundred each take a while: an open dataset over it holds a
// cursor whose rest is slow to read.
const QString kSlowRows = QStringLiteral(
    "CREATE PROCEDURE SLOW_ROWS (N INTEGER, SPIN INTEGER) RETURNS (ID INTEGER) AS "
    "DECLARE J INTEGER; BEGIN ID = 0; WHILE (ID < N) DO BEGIN ID = ID + 1; "
    "IF (ID > 300) THEN BEGIN J = 0; WHILE (J < SPIN) DO J = J + 1; END SUSPEND; END END");

// Counts the paints of a widget and when the first came.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget& widget) : m_widget(widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_widget && event->type() == QEvent::Paint && paints++ == 0)
            firstPaint = timer.elapsed();
        return false;
    }
    QElapsedTimer timer;
    int paints = 0;
    qint64 firstPaint = -1;

private:
    QWidget& m_widget;
};

TEST_F(DbCancel, TheBoxIsPaintedAndStopsWhileADatasetHoldsASlowCursor)
{
    constexpr int kRows = 1500;
    conn->execute(kSlowRows);
    conn->commit();
    kv::db::Dataset ds(*conn);
    ds.setSql(QStringLiteral("SELECT ID FROM SLOW_ROWS(%1, 20000)").arg(kRows));
    ds.open();

    kv::ui::TProgressBox box;
    box.setCaption(QStringLiteral("Wacht...."));
    box.show();
    PaintWatch watch(box);
    auto* cancel = box.findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    ASSERT_TRUE(cancel);
    // A grid painting meanwhile counts what has been read; the rest waits for the connection.
    int countDuring = -1;
    QTimer::singleShot(100, [&] { countDuring = ds.recordCount(); });
    QTimer::singleShot(300, cancel, &QPushButton::click);
    bool cancelled = false;
    watch.timer.start();
    try {
        kv::db::runCancellable({conn.get()}, &box, [&](kv::db::WorkControl&) {
            conn->commitRetaining(); // keeps the dataset's cursor
            conn->execute(kEndlessLoop);
        });
    } catch (const DbError& e) {
        cancelled = kv::db::isCancelError(e);
    }
    const qint64 waited = watch.timer.elapsed();
    EXPECT_TRUE(cancelled);
    EXPECT_GT(watch.paints, 0);
    EXPECT_GT(countDuring, 0);
    EXPECT_LT(countDuring, kRows);

    // The rest comes after the wait, from the same cursor; reading it takes longer than the box took to show
    // and the whole stopped wait.
    QElapsedTimer rest;
    rest.start();
    EXPECT_EQ(ds.recordCount(), kRows);
    const qint64 restMs = rest.elapsed();
    EXPECT_EQ(ds.rowValue(kRows - 1, 0).toInt(), kRows);
    EXPECT_LT(watch.firstPaint * 2, restMs) << "first paint " << watch.firstPaint << " ms";
    EXPECT_LT(waited, 300 + restMs) << "the wait took " << waited << " ms";
}

TEST_F(DbCancel, AWorkThatEndsTheMainTransactionLeavesTheDatasetsTheirRows)
{
    constexpr int kRows = 2000;
    conn->execute(kSlowRows);
    conn->commit();
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how);
        kv::db::Dataset ds(*conn);
        ds.setSql(QStringLiteral("SELECT ID FROM SLOW_ROWS(%1, 0)").arg(kRows));
        ds.open();
        kv::HeadlessProgress progress;
        kv::db::runCancellable({conn.get()}, &progress, [&](kv::db::WorkControl&) {
            conn->scalar(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
            if (how == 0)
                conn->commit();
            else
                conn->rollback();
        });
        EXPECT_EQ(ds.recordCount(), kRows);
        EXPECT_EQ(ds.rowValue(kRows - 1, 0).toInt(), kRows);
    }
}

TEST_F(DbCancel, TheBoxTakesOverTheWorkAtMostEveryTenthOfASecond)
{
    // A work that moves on every line, changes its caption and asks the waiting thread for calls.
    kv::HeadlessProgress progress;
    std::vector<qint64> shows;
    QElapsedTimer clock;
    clock.start();
    progress.setPollHook([&](kv::HeadlessProgress&) { shows.push_back(clock.elapsed()); });
    int calls = 0;
    kv::db::runCancellable({conn.get()}, &progress, [&](kv::db::WorkControl& work) {
        QElapsedTimer busy;
        busy.start();
        for (int line = 0; busy.elapsed() < 700; ++line) {
            work.setPosition(line % 100);
            work.setCaption(QStringLiteral("Updaten productcodes....(%1)").arg(line));
            if (line % 5000 == 0)
                work.runOnWaitingThread([&] { ++calls; });
        }
    });
    EXPECT_GT(calls, 1);
    ASSERT_GE(shows.size(), 4u);
    EXPECT_LE(shows.size(), 10u);
    // The last one is the final state, taken over once the work has ended.
    for (size_t i = 1; i + 1 < shows.size(); ++i)
        EXPECT_GE(shows[i] - shows[i - 1], 95) << "show " << i;
    EXPECT_TRUE(progress.caption().startsWith(QStringLiteral("Updaten productcodes....(")));
}

TEST_F(DbCancel, WorkEndsNormallyAndPassesItsErrorsOn)
{
    kv::HeadlessProgress progress;
    int value = 0;
    kv::db::runCancellable({conn.get()}, &progress, [&](kv::db::WorkControl& work) {
        value = conn->scalar(QStringLiteral("SELECT 41 + 1 FROM RDB$DATABASE")).toInt();
        work.step(30);
    });
    EXPECT_EQ(value, 42);
    EXPECT_DOUBLE_EQ(progress.position(), 30);
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).toInt(), 1);

    try {
        kv::db::runCancellable(
            {conn.get()}, &progress, [&](kv::db::WorkControl&) { conn->execute(QStringLiteral("SELECT * FROM NOPE")); });
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(kv::db::isCancelError(e));
    }
}

TEST_F(DbCancel, ACancelBetweenStatementsStopsTheWorkAndIsNotLeftBehind)
{
    kv::HeadlessProgress progress;
    progress.setPollHook([](kv::HeadlessProgress& p) { p.cancel(); });
    int statements = 0;
    try {
        kv::db::runCancellable({conn.get()}, &progress, [&](kv::db::WorkControl& work) {
            // Short statements with gaps: the cancel comes between them.
            for (int i = 0; i < 100000; ++i) {
                work.throwIfCancelled();
                conn->scalar(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
                ++statements;
            }
        });
        ADD_FAILURE() << "not cancelled";
    } catch (const DbError& e) {
        EXPECT_TRUE(kv::db::isCancelError(e));
    }
    EXPECT_LT(statements, 100000);
    // A cancel that found no statement running is dropped before it can hit a later one.
    for (int i = 0; i < 20; ++i) {
        conn->cancelOperation();
        conn->clearCancel();
        EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS")).toInt() > 0, true);
        EXPECT_NO_THROW(conn->execute(kEndlessLoop.left(kEndlessLoop.indexOf(QStringLiteral("WHILE")))
                                      + QStringLiteral("WHILE (I < 20000) DO I = I + 1; END")));
    }
    // And cancelling still works afterwards.
    kv::HeadlessProgress again;
    again.setPollHook([](kv::HeadlessProgress& p) { p.cancel(); });
    try {
        kv::db::runCancellable({conn.get()}, &again, [&](kv::db::WorkControl&) { conn->execute(kEndlessLoop); });
        ADD_FAILURE() << "not cancelled";
    } catch (const DbError& e) {
        EXPECT_TRUE(kv::db::isCancelError(e));
    }
}

TEST_F(DbCancel, TerminationSignalEndsTheProgramDuringAnEndlessStatement)
{
    EXPECT_EQ(terminateChild("worker"), 0);
    EXPECT_EQ(terminateChild("main"), 0);
}

TEST_F(DbCancel, TerminationSignalEndsAProgramThatCannotFollowIt)
{
    // Nothing returns to the event loop: the watchdog ends the process after the grace time.
    EXPECT_EQ(terminateChild("hang"), 1);
}

} // namespace
