// The validation helper ends with the program that started it: a program killed while the engine hangs on a
// file in the helper leaves nothing running. The helper may be ended in the middle of the engine's work, so its
// engine keeps its shared locks in a folder of its own, which goes with it.

#include "platform/db/validationhelper.h"
#include "tests/support/childruns.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr const char* kChildHelper = "KV_VALIDATIONHELPER_TEST_HELPER";

// The child: a program that waits on a check that never ends (until it is killed).
[[maybe_unused]] const bool childRan = kv::test::runAsChild(kChildHelper, [] {
    kv::db::ConnectParams params;
    params.database = QStringLiteral("/geen/database.fdb");
    kv::db::validateInHelper(params, std::chrono::minutes(10), nullptr, qEnvironmentVariable(kChildHelper));
    return 3;
});

// Whether the process has ended (gone, or a zombie nobody reaped yet).
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

TEST(ValidationHelper, EndsWithTheProgramThatStartedIt)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const QString helper = dir.filePath(QStringLiteral("hangt.sh"));
    {
        QFile script(helper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntrap '' TERM INT HUP\necho $$ > '" + QFile::encodeName(pidFile) + ".tmp'\nmv '"
                     + QFile::encodeName(pidFile) + ".tmp' '" + QFile::encodeName(pidFile) + "'\nexec sleep 600\n");
    }
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildHelper), helper);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(program.waitForStarted());

    QDeadlineTimer started(60000);
    while (!QFile::exists(pidFile) && !started.hasExpired())
        QThread::msleep(50);
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the helper did not start";
    const qint64 pid = f.readAll().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(ended(pid));

    ::kill(pid_t(program.processId()), SIGKILL);
    program.waitForFinished();
    QDeadlineTimer gone(30000);
    while (!ended(pid) && !gone.hasExpired())
        QThread::msleep(50);
    EXPECT_TRUE(ended(pid)) << "the helper outlived the program";
    if (!ended(pid))
        ::kill(pid_t(pid), SIGKILL);
}

// A helper that ends halfway (killed, timed out, or ending itself under the engine's work) could leave a lock
// of the engine held for every other process of this machine that uses the engine's standard lock folder.
TEST(ValidationHelper, TheHelpersEngineKeepsItsLocksInAFolderOfItsOwnThatGoesWithIt)
{
    QTemporaryDir dir;
    const QString seen = dir.filePath(QStringLiteral("lock"));
    const QString helper = dir.filePath(QStringLiteral("toont.sh"));
    for (const bool hangs : {false, true}) {
        SCOPED_TRACE(hangs ? "stopped at its time limit" : "ends with its report");
        QFile::remove(seen);
        {
            QFile script(helper);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nprintf '%s' \"$FIREBIRD_LOCK\" > '" + QFile::encodeName(seen) + "'\n"
                         "[ -d \"$FIREBIRD_LOCK\" ] && [ -w \"$FIREBIRD_LOCK\" ] && touch \"$FIREBIRD_LOCK/fb12_trace\"\n"
                         + (hangs ? QByteArray("exec sleep 600\n") : QByteArray("echo 'kolvanta-eab-dbcheck: controle uitgevoerd'\n")));
        }
        QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        kv::db::ConnectParams params;
        params.database = dir.filePath(QStringLiteral("x.fdb"));
        const auto result = kv::db::validateInHelper(params, std::chrono::seconds(hangs ? 2 : 120), nullptr, helper);
        EXPECT_EQ(result.outcome, hangs ? kv::db::HelperValidation::Outcome::TimedOut : kv::db::HelperValidation::Outcome::Done)
            << result.message.toStdString();
        QFile f(seen);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString folder = QFile::decodeName(f.readAll());
        ASSERT_FALSE(folder.isEmpty()) << "the helper's engine uses the machine's lock folder";
        EXPECT_NE(folder, qEnvironmentVariable("FIREBIRD_LOCK"));
        EXPECT_NE(QDir(folder).canonicalPath(), QStringLiteral("/tmp/firebird"));
        EXPECT_FALSE(QFileInfo::exists(folder)) << "the helper's lock folder is left behind: " << folder.toStdString();
    }
}

} // namespace
