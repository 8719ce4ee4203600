#pragma once

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kv::test {

// Runs the test program itself as a child `runs` times, `sideBySide` at a time, each with the environment made
// for its run (empty: that run is left out); a run that crashed, hung or ended with a code other than 0 fails.
inline void expectChildrenEndCleanly(int runs, int sideBySide,
                                     const std::function<QProcessEnvironment(int run)>& environment,
                                     int timeoutMs = 120000)
{
    for (int first = 0; first < runs; first += sideBySide) {
        std::vector<std::unique_ptr<QProcess>> children;
        for (int run = first; run < std::min(runs, first + sideBySide); ++run) {
            const QProcessEnvironment env = environment(run);
            if (env.isEmpty())
                continue;
            auto child = std::make_unique<QProcess>();
            child->setProcessEnvironment(env);
            child->setProcessChannelMode(QProcess::ForwardedChannels);
            child->start(QCoreApplication::applicationFilePath(), {});
            if (!child->waitForStarted()) {
                ADD_FAILURE() << "run " << run << " did not start";
                continue;
            }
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
