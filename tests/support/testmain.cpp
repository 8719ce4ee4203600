#include "platform/db/connection.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program gets a QApplication, off screen unless told otherwise.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // As the program does: no engine thread outlives the engine's unloading at exit.
    kv::db::shutdownEngine();
    return result;
}
