// A termination signal ends the work a progress box drives, also during a pause.
// (Its own program: the request cannot be taken back.)

#include "platform/termination.h"
#include "platform/ui/progressbox.h"

#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

TEST(ProgressBoxTermination, ATerminationEndsAPauseAndCancels)
{
    kv::ui::TProgressBox box;
    box.setPauseVisible(true);
    box.show();
    EXPECT_FALSE(box.step(10));
    box.pauseButton()->click();
    ASSERT_TRUE(box.paused());
    // What the engine's signal callback does: the request, then a queued call into the event loop.
    QTimer::singleShot(100, [] {
        kv::requestTermination();
        QTimer::singleShot(0, [] {});
    });
    EXPECT_TRUE(box.step(10));
    EXPECT_TRUE(box.cancelled());
    EXPECT_FALSE(box.paused());
}
