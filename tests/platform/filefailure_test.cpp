// Why a file could not be written, in Dutch: a folder that is not there. A full disk and a read-only one are
// shown through the picture import (pictures tests), which needs file systems of their own.

#include "platform/filefailure.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(FileFailureTest, AMissingFolderIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("weg/ook"));
    const QString path = folder + QStringLiteral("/nota.pdf");
    QSaveFile file(path);
    EXPECT_FALSE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(kv::fileWriteFailure(path, file), QStringLiteral("De map %1 bestaat niet.").arg(QDir::toNativeSeparators(folder)));
}

// A failure none of the named reasons explains (a folder where the file should be) is told in Dutch too; the
// system's words go to the log.
TEST(FileFailureTest, AnyOtherFailureIsToldInDutch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("map"));
    ASSERT_TRUE(QDir().mkpath(path));
    QSaveFile file(path);
    EXPECT_FALSE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(kv::fileWriteFailure(path, file), QStringLiteral("Het besturingssysteem weigerde het schrijven."));
}

} // namespace
