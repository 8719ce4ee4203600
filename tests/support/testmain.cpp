#include "platform/db/connection.h"
#include "platform/progress.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program gets a QApplication, off screen unless told otherwise.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A long wait's box shows at once and is given every step: what a test sees does not depend on the clock.
    kv::DelayedProgress::setBoxDelay(std::chrono::milliseconds(0));
    kv::DelayedProgress::setStepTime(std::chrono::milliseconds(0));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // As the program does: no engine thread outlives the engine's unloading at exit.
    kv::db::shutdownEngine();
    return result;
}
