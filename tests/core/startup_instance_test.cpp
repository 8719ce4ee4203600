/*
 * Tests the single-instance guard that start-up claims in three ways: directly in this process, in
 * a copy of this test binary relaunched as a second process, and against the built program. The
 * relaunch works through childRun, which runs during static initialisation, before any test, and
 * exits at once when the marker variable is set. runSecondProcess sets that variable and points
 * XDG_RUNTIME_DIR at the folder the test locks, so the child's default lock folder has to resolve
 * to that same folder. Each test holds a lock, checks that a second claim is refused, then
 * releases the lock and checks that a claim succeeds again.
 */
#include "core/startup/singleinstance.h"
#include "core/startup/startup.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"

#include "tests/support/scripteddialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kv;
using kv::core::SingleInstance;

namespace {

// Set only in the environment of a relaunched copy of this binary; its presence, not its value,
// selects the child run.
constexpr char kChildVariable[] = "KV_STARTUP_INSTANCE_CHILD";

// Run as a second process by the tests below: claims the instance as the program does, with
// messages going to the log, and exits 0 when it may run, 1 when refused.
[[maybe_unused]] const bool childRun = [] {
    if (!qEnvironmentVariableIsSet(kChildVariable))
        return false;
    // Unattended dialogs send their messages to the log rather than to a window, so the parent can
    // find the refusal text in the child's standard error.
    ui::UnattendedDialogs dialogs;
    core::Startup startup(dialogs, {}, {}, SingleInstance::defaultLockFolder());
    // Exiting during static initialisation ends the child before the test framework starts, so no
    // tests run in it.
    std::exit(startup.claimInstance() ? 0 : 1);
}();

struct ChildResult
{
    // Stays -1 when the child did not exit normally, for instance after the timeout kill below, so
    // a crash never reads as allowed or refused.
    int exitCode = -1;
    QString log;
};

ChildResult runSecondProcess(const QString& runtimeDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {});
    // A child still running after 30 seconds is killed; the kill makes the exit status a crash,
    // which the return maps to -1.
    if (!p.waitForFinished(30000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

TEST(StartupInstance, aSecondGuardIsRefusedUntilTheFirstLetsGo)
{
    QTemporaryDir dir;
    const QString run = dir.filePath(QStringLiteral("run"));
    auto first = std::make_unique<SingleInstance>(run);
    ASSERT_EQ(first->acquire(), SingleInstance::State::Acquired);
    EXPECT_EQ(first->acquire(), SingleInstance::State::Acquired); // asking again keeps the lock
    // The lock file must grant no read or write permission to other users; the mask keeps only
    // those two bits.
    EXPECT_EQ(QFileInfo(first->lockFileName()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);

    {
        test::ScriptedDialogs dialogs;
        // A second claim is refused even within the same process, and it shows exactly one error
        // message.
        core::Startup second(dialogs, {}, {}, run);
        EXPECT_FALSE(second.claimInstance());
        EXPECT_EQ(dialogs.texts(ui::Icon::Error),
                  QStringList{QStringLiteral("Kolvanta EAB is reeds gestart op deze computer.")});
    }
    EXPECT_EQ(first->state(), SingleInstance::State::Acquired);

    // Destroying the guard lets go of the lock, after which a new start claims it without any
    // message.
    first.reset();
    test::ScriptedDialogs dialogs;
    core::Startup next(dialogs, {}, {}, run);
    EXPECT_TRUE(next.claimInstance());
    EXPECT_TRUE(dialogs.allTexts().isEmpty());
}

TEST(StartupInstance, aLockThatCannotBeMadeDoesNotBlockTheStart)
{
    QTemporaryDir dir;
    // A regular file where the lock folder should be makes the lock impossible to create.
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    SingleInstance guard(notAFolder);
    EXPECT_EQ(guard.acquire(), SingleInstance::State::Unavailable);
    test::ScriptedDialogs dialogs;
    core::Startup startup(dialogs, {}, {}, notAFolder);
    // Start-up goes ahead silently when no lock can be made, rather than refusing or asking.
    EXPECT_TRUE(startup.claimInstance());
    EXPECT_TRUE(dialogs.allTexts().isEmpty());
}

TEST(StartupInstance, aSecondProcessIsRefusedWithTheMessage)
{
    QTemporaryDir dir;
    const QString run = dir.filePath(QStringLiteral("run"));
    {
        SingleInstance first(run);
        ASSERT_EQ(first.acquire(), SingleInstance::State::Acquired);
        const ChildResult refused = runSecondProcess(run);
        EXPECT_EQ(refused.exitCode, 1) << refused.log.toStdString();
        EXPECT_TRUE(refused.log.contains(QStringLiteral("Kolvanta EAB is reeds gestart op deze computer.")))
            << refused.log.toStdString();
        EXPECT_EQ(first.state(), SingleInstance::State::Acquired);
    }
    // first is out of scope here, so the same child now claims the lock and exits with 0.
    const ChildResult allowed = runSecondProcess(run);
    EXPECT_EQ(allowed.exitCode, 0) << allowed.log.toStdString();
}

// The built program against empty XDG folders: it makes its folders, settings and database and
// holds the lock while it runs; the lock goes with the process.
TEST(StartupInstance, theProgramHoldsTheLockWhileItRuns)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/kolvanta-eab");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "program not built: " << program.toStdString();

    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // Owner-only access, mode 0700, as the XDG base directory standard requires of a runtime
    // folder.
    QDir().mkpath(path("run"));
    QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), path("home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), path("docs"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());

    // Started once its folders, settings and database are in place; the ini file is written after the
    // database has its final name. Each is waited for, as the program makes them in its own time.
    const QString dbase = path("data") + QStringLiteral("/Ostrevan/Kolvanta EAB/dbase/");
    const struct
    {
        QString file;
        bool folder;
    } made[] = {
        {path("config") + QStringLiteral("/Ostrevan/Kolvanta EAB/gridviews"), true},
        {path("docs") + QStringLiteral("/Kolvanta EAB/reports/templates"), true},
        {settings::SettingsRoots{path("config"), {}}.userFile(), false},
        {dbase + QStringLiteral("JQEAB.FDB"), false},
        {dbase + QStringLiteral("JQDBase.ini"), false},
    };
    const auto isMade = [](const auto& m) { return m.folder ? QFileInfo(m.file).isDir() : QFileInfo::exists(m.file); };
    // One 120-second deadline is shared by all entries, so it bounds the total wait rather than
    // each wait.
    QDeadlineTimer deadline(120000);
    for (const auto& m : made) {
        // Waiting also stops as soon as the program exits, so a crash shows up as failed
        // expectations instead of a two-minute wait.
        while (!isMade(m) && !deadline.hasExpired() && app.state() == QProcess::Running)
            QThread::msleep(50);
        EXPECT_TRUE(isMade(m)) << m.file.toStdString();
    }
    ASSERT_EQ(app.state(), QProcess::Running);

    {
        SingleInstance second(path("run"));
        // AlreadyRunning, not Unavailable: the folder is usable and the running program holds the
        // lock.
        EXPECT_EQ(second.acquire(), SingleInstance::State::AlreadyRunning);
        const ChildResult refused = runSecondProcess(path("run"));
        EXPECT_EQ(refused.exitCode, 1) << refused.log.toStdString();
    }
    EXPECT_EQ(app.state(), QProcess::Running); // the running program is not disturbed

    // A termination signal ends it the ordinary way, though the database engine catches the signal.
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(15000));
    // A program that ignored the termination signal is killed so that it does not outlive the
    // test; the exit status check below then fails.
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished();
    }
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    SingleInstance after(path("run"));
    // The lock is free again once the process is gone.
    EXPECT_EQ(after.acquire(), SingleInstance::State::Acquired);
}
