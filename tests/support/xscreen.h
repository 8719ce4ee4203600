#pragma once

// A private X server of a given size with a real window manager (Openbox) on it, for tests that look at windows
// as a user's desktop frames and places them. The test program runs itself again as a child on that screen
// (see runOnScreen) and reads the child's result.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kv::test {

class FramedXScreen
{
public:
    // Starts the server and the window manager; why() tells what failed when display() is empty.
    explicit FramedXScreen(QSize size)
    {
        if (!m_home.isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return;
        }
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty()) {
            m_why = QStringLiteral("Xvfb or openbox is not installed (scripts/debian-packages.txt)");
            return;
        }
        // The server picks a free display itself and writes its number on its output.
        m_server.setProgram(xvfb);
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"),
                               QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        QString number;
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
            m_server.waitForReadyRead(200);
            number += QString::fromLatin1(m_server.readAllStandardOutput());
            if (number.contains(u'\n'))
                break;
        }
        number = number.trimmed();
        if (number.isEmpty()) {
            m_why = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
            return;
        }
        const QString display = u':' + number;

        // The window manager with its own settings folders; it says "ready" once it manages the screen.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            env.insert(QLatin1String(name), m_home.path());
        m_manager.setProcessEnvironment(env);
        m_manager.setProgram(openbox);
        m_manager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                QStringLiteral("echo kv-window-manager-ready")});
        m_manager.setProcessChannelMode(QProcess::MergedChannels);
        m_manager.start();
        QString said;
        const QDeadlineTimer managed(60000);
        while (!managed.hasExpired() && m_manager.state() != QProcess::NotRunning) {
            m_manager.waitForReadyRead(200);
            said += QString::fromLocal8Bit(m_manager.readAll());
            if (said.contains(QStringLiteral("kv-window-manager-ready")))
                break;
        }
        if (!said.contains(QStringLiteral("kv-window-manager-ready"))) {
            m_why = QStringLiteral("openbox did not start: ") + said;
            return;
        }
        m_display = display;
    }

    ~FramedXScreen()
    {
        for (QProcess* p : {&m_manager, &m_server}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    FramedXScreen(const FramedXScreen&) = delete;
    FramedXScreen& operator=(const FramedXScreen&) = delete;

    QString display() const { return m_display; }
    QString why() const { return m_why; }

private:
    QTemporaryDir m_home;
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    QString m_why;
};

// Whether this process is the child that runOnScreen started.
inline bool isScreenChild()
{
    return qEnvironmentVariableIsSet("KV_FRAMED_SCREEN_CHILD");
}

// Runs the tests of this program that `filter` names as a child on a framed screen of `size`, and expects them to
// pass there; their output is shown on a failure.
inline void runOnScreen(QSize size, const QString& filter)
{
    FramedXScreen screen(size);
    ASSERT_FALSE(screen.display().isEmpty()) << screen.why().toStdString();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), screen.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KV_FRAMED_SCREEN_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    const bool ended = child.waitForFinished(900000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const std::string log = QString::fromLocal8Bit(child.readAll()).toStdString();
    ASSERT_TRUE(ended) << "the run on the screen did not end\n" << log;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << log;
    EXPECT_EQ(child.exitCode(), 0) << log;
    EXPECT_EQ(log.find("[  SKIPPED ]"), std::string::npos) << log;
    EXPECT_NE(log.find("[  PASSED  ]"), std::string::npos) << log;
}

} // namespace kv::test
