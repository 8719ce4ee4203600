// A save whose write the disk cuts short (a nearly full disk takes part of it and reports no error) is never
// committed: the old file stays whole and nothing is left beside it. On a file system of its own, filled up
// but for a little room.

#include "platform/filefailure.h"
#include "platform/report/preparedreport.h"
#include "platform/report/qrpfile.h"
#include "platform/report/reportexport.h"
#include "platform/zip/ziparchive.h"
#include "platform/settings/inifile.h"
#include "platform/settings/yqregistry.h"
#include "tests/support/mountedfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives back part of what the file that fills the disk takes.
bool makeRoom(const QString& folder, qint64 bytes)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("vol")));
    return filler.resize(std::max<qint64>(0, filler.size() - bytes));
}

TEST(SaveFileTest, DISABLED_OnANearlyFullDisk)
{
    const QString full = kv::test::fullFolder();
    ASSERT_FALSE(full.isEmpty());
    const QString ini = QDir(full).filePath(QStringLiteral("JQDBase.ini"));
    ASSERT_TRUE(makeRoom(full, 16 * 1024));
    {
        kv::settings::IniFile old;
        old.setValue(QStringLiteral("DBase"), QStringLiteral("Version"), QStringLiteral("10.1.11.0"));
        old.save(ini);
    }
    const QByteArray before = fileBytes(ini);
    ASSERT_FALSE(before.isEmpty());

    // Room for part of the settings the backup writes into it (some 700 KB in one write).
    ASSERT_TRUE(makeRoom(full, 96 * 1024));
    kv::settings::IniFile settings;
    for (int i = 0; i < 6000; ++i)
        settings.setValue(QStringLiteral("SettingsHKCU"), QStringLiteral("Waarde%1").arg(i), QString(100, u'x'));
    try {
        settings.save(ini);
        ADD_FAILURE() << "saved " << fileBytes(ini).size() << " bytes";
    } catch (const kv::settings::SettingsError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("is vol"))) << e.what();
    }
    EXPECT_EQ(fileBytes(ini), before);
    EXPECT_EQ(QDir(full).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("JQDBase.ini"), QStringLiteral("vol")}));

    // The one way every writer saves: one write of 614,400 bytes fails whole, and nothing is committed.
    const QString block = QDir(full).filePath(QStringLiteral("blok.bin"));
    kv::SaveFile file(block);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(QByteArray(614400, 'a')), -1);
    EXPECT_FALSE(kv::commitSaveFile(file));
    EXPECT_FALSE(QFile::exists(block));
    EXPECT_EQ(kv::fileWriteFailure(block, file), QStringLiteral("De schijf waarop de map %1 staat is vol.").arg(full));

    // The settings store, which writes its file itself: the reason in Dutch, not in the system's words.
    kv::settings::TYqRegistry reg(kv::settings::SettingsRoots{QDir(full).filePath(QStringLiteral("user")),
                                                              QDir(full).filePath(QStringLiteral("machine"))});
    try {
        reg.writeString(QStringLiteral("Opmerking"), QString(400 * 1024, u'x'));
        ADD_FAILURE() << "the settings were stored on a full disk";
    } catch (const kv::settings::SettingsError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("is vol"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << e.message().toStdString();
    }
}

// A file that cannot be read is told about in Dutch, whatever reads it, not in the system's words.
TEST(FileReadFailure, EachReaderSaysWhyInDutch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("weg.qrp"));
    const QString folder = dir.filePath(QStringLiteral("map.qrp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [path, why] : {std::pair{missing, "het bestand bestaat niet"}, std::pair{folder, "het is een map"}}) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        EXPECT_FALSE(file.open(QIODevice::ReadOnly) && QFileInfo(path).isFile());
        EXPECT_EQ(kv::fileReadFailure(path, file), QString::fromLatin1(why));
        try {
            kv::report::loadQrp(path);
            ADD_FAILURE() << "read";
        } catch (const kv::report::ExportError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Kan het bestand %1 niet lezen: %2").arg(path, QString::fromLatin1(why)));
        }
        kv::zip::ZipWriter zip(dir.filePath(QStringLiteral("uit.zip")));
        EXPECT_FALSE(zip.addFile(path, QStringLiteral("x")));
        EXPECT_TRUE(zip.result().message.contains(QString::fromLatin1(why))) << zip.result().message.toStdString();
    }
}

TEST(SaveFileTest, ASaveCutShortIsNotCommitted)
{
    kv::test::expectPassesWithMountedFolders(QStringLiteral("SaveFileTest.DISABLED_OnANearlyFullDisk"));
}

} // namespace
