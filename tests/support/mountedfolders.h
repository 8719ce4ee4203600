#pragma once

// Folders on file systems of their own: one filled to its last byte, one that can only be read. They are made
// in a mount namespace of an unprivileged user namespace ("unshare -Urm"), which only a process started in it
// sees; so the test program starts itself again in one, to run a single test there.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace kv::test {

// The folders as the test started in the namespace finds them; empty outside it.
inline QString fullFolder() { return qEnvironmentVariable("KV_TEST_FULL_FOLDER"); }
inline QString readOnlyFolder() { return qEnvironmentVariable("KV_TEST_READONLY_FOLDER"); }

struct MountedRun
{
    int exitCode = -1;
    QString output;
};

// Runs the test `test` (a "Suite.Name" of this program; a disabled one runs as well) with `full` made a full file
// system and `readOnly` a read-only one; both folders must exist. nullopt when the system offers no user
// namespaces with mounts.
inline std::optional<MountedRun> runWithMountedFolders(const QString& test, const QString& full, const QString& readOnly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return std::nullopt;
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-Urm"), QStringLiteral("true")});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return std::nullopt;

    // Small file systems: the full one filled up by a file that takes every byte left.
    const QString script = QStringLiteral(
        "set -e\n"
        "mount -t tmpfs -o size=256k tmpfs \"$1\"\n"
        "cat /dev/zero > \"$1/vol\" 2>/dev/null || true\n"
        "mount -t tmpfs -o ro,size=64k tmpfs \"$2\"\n"
        "shift 2\n"
        "exec \"$@\"\n");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_TEST_FULL_FOLDER"), full);
    env.insert(QStringLiteral("KV_TEST_READONLY_FOLDER"), readOnly);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), full,
                 readOnly, QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + test,
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(300000))
        child.kill();
    child.waitForFinished(10000);
    return MountedRun{child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
                      QString::fromLocal8Bit(child.readAll())};
}

// Runs the test `test` as runWithMountedFolders does, in folders of a temporary folder of its own, and expects it to
// pass; the calling test is skipped where the system offers no user namespaces with mounts.
inline void expectPassesWithMountedFolders(const QString& test)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString full = dir.filePath(QStringLiteral("vol"));
    const QString readOnly = dir.filePath(QStringLiteral("alleenlezen"));
    ASSERT_TRUE(QDir().mkpath(full) && QDir().mkpath(readOnly));
    const std::optional<MountedRun> run = runWithMountedFolders(test, full, readOnly);
    if (!run)
        GTEST_SKIP() << "no user namespaces with mounts on this system";
    EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
}

// Inside the namespace: makes the read-only folder writable for a moment (false) or read-only again (true), so
// that a test can put files in it first. True when it took.
inline bool remountReadOnlyFolder(bool readOnly)
{
    const QString folder = readOnlyFolder();
    if (folder.isEmpty())
        return false;
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"), folder});
    return mount.waitForFinished(60000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
}

} // namespace kv::test
