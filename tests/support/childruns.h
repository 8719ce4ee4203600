#pragma once

#include "platform/db/connection.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace kv::test {

// The side of a test program that runs as a child of itself: when the environment names variable, body runs under
// an application of its own (App) in place of the tests, and the process ends with body's result as the program's
// main ends it, the engine shut down first. False (nothing run) otherwise. For a static initialiser.
template <class App = QCoreApplication>
bool runAsChild(const char* variable, const std::function<int()>& body)
{
    if (!qEnvironmentVariableIsSet(variable))
        return false;
    static int argc = 1;
    static char name[] = "child";
    static char* argv[] = {name, nullptr};
    App app(argc, argv);
    const int code = body();
    kv::db::shutdownEngine();
    std::exit(code);
}

// One run of a child: the test program itself unless another is named, with this environment and input.
struct ChildRun
{
    QProcessEnvironment environment; // empty: the run is left out
    QString program;
    QByteArray input;
};

// Runs a child `runs` times, `sideBySide` at a time, each as made for its run; a run that crashed, hung or
// ended with a code other than 0 fails.
inline void expectChildrenEndCleanly(int runs, int sideBySide, const std::function<ChildRun(int run)>& make,
                                     int timeoutMs = 120000)
{
    for (int first = 0; first < runs; first += sideBySide) {
        std::vector<std::unique_ptr<QProcess>> children;
        for (int run = first; run < std::min(runs, first + sideBySide); ++run) {
            const ChildRun made = make(run);
            if (made.environment.isEmpty())
                continue;
            auto child = std::make_unique<QProcess>();
            child->setProcessEnvironment(made.environment);
            child->setProcessChannelMode(QProcess::ForwardedChannels);
            child->start(made.program.isEmpty() ? QCoreApplication::applicationFilePath() : made.program, {});
            if (!child->waitForStarted()) {
                ADD_FAILURE() << "run " << run << " did not start";
                continue;
            }
            child->write(made.input);
            child->closeWriteChannel();
            children.push_back(std::move(child));
        }
        for (auto& child : children) {
            if (!child->waitForFinished(timeoutMs)) {
                child->kill();
                child->waitForFinished();
                ADD_FAILURE() << "a run did not end";
                continue;
            }
            EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << "ended by signal " << child->exitCode();
            if (child->exitStatus() == QProcess::NormalExit)
                EXPECT_EQ(child->exitCode(), 0);
        }
    }
}

} // namespace kv::test
