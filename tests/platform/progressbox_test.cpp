#include "platform/progress.h"
#include "platform/ui/gridclipboard.h"
#include "platform/ui/messagedialogs.h"
#include "platform/ui/progressbox.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using kv::ui::TProgressBox;

TEST(ProgressBox, StartsAsDescribed)
{
    TProgressBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Progress"));
    auto* cancel = box.findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    auto* pause = box.findChild<QToolButton*>(QStringLiteral("PauseBtn"));
    auto* play = box.findChild<QToolButton*>(QStringLiteral("PlayBtn"));
    auto* bar = box.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    ASSERT_TRUE(cancel && pause && play && bar);
    EXPECT_EQ(cancel->text(), QStringLiteral("Annuleer"));
    EXPECT_FALSE(cancel->isHidden());
    EXPECT_TRUE(pause->isHidden());
    EXPECT_TRUE(play->isHidden());
    EXPECT_TRUE(play->isChecked());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
}

TEST(ProgressBox, StepsAndRoundsThePosition)
{
    TProgressBox box;
    box.show();
    EXPECT_FALSE(box.step(33.4));
    EXPECT_FALSE(box.step(33.4));
    EXPECT_DOUBLE_EQ(box.position(), 66.8);
    EXPECT_EQ(box.progressBar()->value(), 67);
    EXPECT_FALSE(box.setPosition(12.5));
    EXPECT_EQ(box.progressBar()->value(), 13);
    box.setRange(0, 1000);
    EXPECT_FALSE(box.setPosition(999.6));
    EXPECT_EQ(box.progressBar()->value(), 1000);
}

TEST(ProgressBox, CancelIsSeenByTheNextStepAndClearedOnShow)
{
    TProgressBox box;
    box.show();
    QTimer::singleShot(0, box.cancelButton(), &QPushButton::click);
    EXPECT_TRUE(box.step(1));
    EXPECT_TRUE(box.cancelled());
    EXPECT_TRUE(box.step(1));
    box.hide();
    box.show();
    EXPECT_FALSE(box.cancelled());

    // Escape works as the Cancel button and keeps the box open.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &esc);
    EXPECT_TRUE(box.cancelled());
    EXPECT_TRUE(box.isVisible());
}

TEST(ProgressBox, PauseWaitsUntilContinueOrCancel)
{
    TProgressBox box;
    box.setPauseVisible(true);
    box.show();
    box.pauseButton()->click();
    ASSERT_TRUE(box.paused());

    bool continued = false;
    QTimer::singleShot(50, &box, [&] {
        continued = true;
        box.playButton()->click();
    });
    EXPECT_FALSE(box.step(5));
    EXPECT_TRUE(continued);
    EXPECT_FALSE(box.paused());

    box.pauseButton()->click();
    QTimer::singleShot(20, box.cancelButton(), &QPushButton::click);
    EXPECT_TRUE(box.step(5));
    EXPECT_FALSE(box.paused());

    // Enter toggles between pause and play when both are shown.
    box.hide();
    box.show();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &enter);
    EXPECT_TRUE(box.paused());
    QCoreApplication::sendEvent(&box, &enter);
    EXPECT_FALSE(box.paused());
    // Also when a button has the focus.
    QCoreApplication::sendEvent(box.cancelButton(), &enter);
    EXPECT_TRUE(box.paused());
    EXPECT_FALSE(box.cancelled());
}

TEST(ProgressBox, WithoutCancelAndPlayNoEventsAreProcessed)
{
    TProgressBox box;
    box.setCancelVisible(false);
    box.show();
    bool fired = false;
    QTimer::singleShot(0, &box, [&] { fired = true; });
    box.cancel();
    box.hide();
    box.show(); // clears the cancel
    EXPECT_FALSE(box.step(10));
    EXPECT_FALSE(box.poll());
    EXPECT_FALSE(fired);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

// A window open when the box came up is not closed while the box is up: with "Annuleer" shown the user is asked
// whether to stop the work, without it told to close it afterwards. A window opened meanwhile closes as usual.
TEST(ProgressBox, HoldsTheWindowsThatWereOpenWhenItCameUp)
{
    using kv::ui::Button;
    kv::test::ScriptedDialogs dialogs;
    QWidget before;
    before.show();
    TProgressBox box;
    box.setCaption(QStringLiteral("Importeren...."));
    box.show();
    QWidget after;
    after.show();

    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Importeren...."));
    EXPECT_FALSE(before.close());
    EXPECT_FALSE(box.cancelled());
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Importeren...."));
    EXPECT_FALSE(before.close());
    EXPECT_TRUE(box.cancelled());
    EXPECT_TRUE(before.isVisible());
    EXPECT_TRUE(after.close());
    dialogs.verifyDone();

    // Stopping, or without "Annuleer": the user is told.
    EXPECT_FALSE(before.close());
    box.hide();
    box.setCancelVisible(false);
    box.show();
    EXPECT_FALSE(before.close());
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Information).size(), 2);

    box.hide();
    EXPECT_TRUE(before.close());
    EXPECT_EQ(dialogs.shown().size(), 4);
}

namespace {

// Counts the times a window became the active one.
struct ActivationCount : QObject
{
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            ++count;
        return false;
    }
};

} // namespace

// A box takes the focus when it comes up, never again while it steps: a user who clicks another window during
// a copy of thousands of rows keeps that window, and the window manager is not asked once per row.
TEST(ProgressBox, ComesToTheFrontOnceNotAtEveryStep)
{
    QWidget main;
    main.show();
    QStandardItemModel grid(6000, 2);
    for (int r = 0; r < grid.rowCount(); ++r)
        grid.setItem(r, 0, new QStandardItem(QString::number(r)));

    // The user goes back to the main window whenever the box is in front.
    ActivationCount boxActivations;
    QPointer<QWidget> box;
    bool seen = false;
    QTimer user;
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!box)
            box = QApplication::activeWindow() != &main ? QApplication::activeWindow() : nullptr;
        if (box && !box->property("watched").toBool()) {
            box->setProperty("watched", true);
            box->installEventFilter(&boxActivations);
            seen = true;
            boxActivations.count = 1; // its coming up
        }
        if (QApplication::activeWindow() != &main)
            main.activateWindow();
    });
    user.start();
    kv::ui::MessageDialogs dialogs;
    ASSERT_TRUE(kv::ui::CopyGridToClipboard(grid, dialogs));
    user.stop();
    ASSERT_TRUE(seen) << "the box was not seen";
    EXPECT_EQ(boxActivations.count, 1);
    // The box handles events by time, not at every row: the window system's last activation comes after it.
    EXPECT_TRUE(QTest::qWaitFor([&main] { return QApplication::activeWindow() == &main; }, 10000));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("0\t\r\n1\t\r\n")));
}

TEST(HeadlessProgress, CancelsFromItsHookWithoutWaiting)
{
    kv::HeadlessProgress progress;
    progress.setPauseVisible(true);
    progress.setPollHook([](kv::HeadlessProgress& p) {
        if (p.position() >= 30)
            p.cancel();
    });
    int steps = 0;
    while (!progress.step(10))
        ++steps;
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(progress.cancelled());
    EXPECT_EQ(progress.pollCount(), 3);
}
