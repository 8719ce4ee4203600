#include "camera/sdkloader.h"
#include "simsdkfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

using namespace camera;
using camtest::makeSdkFolder;

namespace {

QString messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ECamException& e) {
        return e.message();
    }
    return {};
}

const QString wrongVersion = QStringLiteral(" is of incorrect file version. Please update the redist files from "
                                            "TCamVorel zip-file");

class SdkLoaderTest : public ::testing::Test
{
protected:
    QString folder(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SdkLoaderTest, EveryListHasItsCountAndEverySimulatorExportsIt)
{
    EXPECT_EQ(SdkEntryNames(CamSdk::CD).size(), 153u);
    EXPECT_EQ(SdkEntryNames(CamSdk::PR).size(), 25u);
    EXPECT_EQ(SdkEntryNames(CamSdk::EDS).size(), 54u);
    for (CamSdk sdk : {CamSdk::CD, CamSdk::PR, CamSdk::EDS}) {
        SdkLibrary library(sdk);
        library.setLocation(makeSdkFolder(folder(QString::number(int(sdk))), sdk));
        ASSERT_NO_THROW(library.load());
        EXPECT_TRUE(library.isLoaded());
        EXPECT_TRUE(library.loadedPath().startsWith(dir.path())) << qPrintable(library.loadedPath());
        for (std::size_t i = 0; i < SdkEntryNames(sdk).size(); ++i)
            EXPECT_NE(library.entry(int(i)), nullptr) << SdkEntryNames(sdk)[i];
    }
}

TEST_F(SdkLoaderTest, BoundEntryPointsReachTheLoadedFile)
{
    SdkLibrary library(CamSdk::EDS);
    library.setLocation(makeSdkFolder(folder(QStringLiteral("eds")), CamSdk::EDS));
    library.load();
    camtest::simReset(library);
    // An entry point the simulation does not model answers "not supported" and is logged.
    auto createStream = library.function<std::uint32_t (*)()>(EdsEntry::EdsCreateStream);
    EXPECT_EQ(createStream(), 7u);
    EXPECT_EQ(camtest::simCallLog(library), QStringLiteral("EdsCreateStream\n"));
}

TEST_F(SdkLoaderTest, SecondLoadChecksAndLoadsNothing)
{
    SdkLibrary library(CamSdk::PR);
    const QString f = folder(QStringLiteral("pr"));
    library.setLocation(makeSdkFolder(f, CamSdk::PR));
    library.load();
    const QString path = library.loadedPath();
    ASSERT_TRUE(QDir(f).removeRecursively());
    EXPECT_NO_THROW(library.load());
    EXPECT_EQ(library.loadedPath(), path);
}

TEST_F(SdkLoaderTest, MissingVendorFileStopsBeforeTheLibraryAndLeavesTheFlagClear)
{
    SdkLibrary library(CamSdk::CD);
    const QString f = folder(QStringLiteral("cd"));
    library.setLocation(makeSdkFolder(f, CamSdk::CD));
    ASSERT_TRUE(QFile::remove(QDir(f).filePath(QStringLiteral("CDPROC.exe"))));
    EXPECT_EQ(messageOf([&] { library.load(); }), QStringLiteral("CDPROC.exe could not be found"));
    EXPECT_FALSE(library.isLoaded());

    // The next call checks again and succeeds once the file is back.
    makeSdkFolder(f, CamSdk::CD);
    EXPECT_NO_THROW(library.load());
    EXPECT_TRUE(library.isLoaded());
}

TEST_F(SdkLoaderTest, NoFolderMeansTheFirstFileIsMissing)
{
    SdkLibrary library(CamSdk::EDS);
    EXPECT_EQ(messageOf([&] { library.load(); }), QStringLiteral("EDSDK.DLL could not be found"));
}

TEST_F(SdkLoaderTest, ChangedDigestOrOtherVersionFailsTheVersionCheck)
{
    const QString f = folder(QStringLiteral("eds"));
    {
        SdkLibrary library(CamSdk::EDS);
        library.setLocation(makeSdkFolder(f, CamSdk::EDS));
        QFile file(QDir(f).filePath(QStringLiteral("MLib.dll")));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("x");
        file.close();
        EXPECT_EQ(messageOf([&] { library.load(); }), QStringLiteral("MLib.dll") + wrongVersion);
        EXPECT_FALSE(library.isLoaded());
    }
    {
        // A newer file fails like an older one: 7.3.0.7 where 7.3.0.6 is required.
        SdkLibrary library(CamSdk::CD);
        const QString cd = folder(QStringLiteral("cd"));
        library.setLocation(makeSdkFolder(cd, CamSdk::CD));
        QFile manifest(QDir(cd).filePath(QStringLiteral("versions")));
        ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
        QByteArray text = manifest.readAll();
        manifest.close();
        text.replace("cdParse.dll 7.3.0.6", "cdParse.dll 7.3.0.7");
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
        manifest.write(text);
        manifest.close();
        EXPECT_EQ(messageOf([&] { library.load(); }), QStringLiteral("cdParse.dll") + wrongVersion);
    }
}

TEST_F(SdkLoaderTest, AChangedLibraryIsNeverLoaded)
{
    SdkLibrary library(CamSdk::PR);
    const QString f = folder(QStringLiteral("pr"));
    library.setLocation(makeSdkFolder(f, CamSdk::PR));
    // Swap the library for another build after the manifest was written.
    const QString lib = QDir(f).filePath(QStringLiteral("prsdk.dll"));
    ASSERT_TRUE(QFile::remove(lib));
    ASSERT_TRUE(QFile::copy(camtest::simLibraryPath(QStringLiteral("cdsdk_sim")), lib));
    EXPECT_EQ(messageOf([&] { library.load(); }), QStringLiteral("PRSDK.dll") + wrongVersion);
    EXPECT_FALSE(library.isLoaded());
}

TEST_F(SdkLoaderTest, ConfiguredFileNamesAreUsedAndCheckedAsTheLibrary)
{
    const QString f = folder(QStringLiteral("eds"));
    SdkLocation location = makeSdkFolder(f, CamSdk::EDS);
    ASSERT_TRUE(QFile::rename(QDir(f).filePath(QStringLiteral("edsdk.dll")), QDir(f).filePath(QStringLiteral("libEDSDK.so"))));
    QFile manifest(QDir(f).filePath(QStringLiteral("versions")));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    QByteArray text = manifest.readAll();
    manifest.close();
    text.replace("EDSDK.DLL ", "libEDSDK.so ");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write(text);
    manifest.close();

    SdkLibrary library(CamSdk::EDS);
    library.setLocation(location);
    EXPECT_EQ(messageOf([&] { library.load(); }), QStringLiteral("EDSDK.DLL could not be found"));
    location.fileNames.insert(QStringLiteral("edsdk.dll"), QStringLiteral("libEDSDK.so"));
    library.setLocation(location);
    ASSERT_NO_THROW(library.load());
    EXPECT_TRUE(library.loadedPath().endsWith(QStringLiteral("/libEDSDK.so")));
}

TEST_F(SdkLoaderTest, MissingEntryPointUnloadsAndNamesIt)
{
    SdkLibrary library(CamSdk::CD);
    library.setLocation(makeSdkFolder(folder(QStringLiteral("cd")), CamSdk::CD, QStringLiteral("cdsdk_incomplete_sim")));
    EXPECT_EQ(messageOf([&] { library.load(); }),
              QStringLiteral("CDSDK.DLL: entry point CDGetImagePropertyPart not found"));
    EXPECT_FALSE(library.isLoaded());
    EXPECT_TRUE(library.loadedPath().isEmpty());
}

TEST_F(SdkLoaderTest, ALibraryThatDoesNotLoadIsNamed)
{
    const QString f = folder(QStringLiteral("pr"));
    SdkLibrary library(CamSdk::PR);
    library.setLocation(makeSdkFolder(f, CamSdk::PR));
    // A listed file of the right version that is no shared object.
    const QString lib = QDir(f).filePath(QStringLiteral("prsdk.dll"));
    const QByteArray oldDigest = camtest::fileDigest(lib);
    QFile file(lib);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a library");
    file.close();
    QFile manifest(QDir(f).filePath(QStringLiteral("versions")));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    QByteArray text = manifest.readAll();
    manifest.close();
    text.replace(oldDigest, camtest::fileDigest(lib));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write(text);
    manifest.close();
    EXPECT_EQ(messageOf([&] { library.load(); }), QStringLiteral("PRSDK.DLL could not be loaded"));
    EXPECT_FALSE(library.isLoaded());
}

TEST_F(SdkLoaderTest, FileLookupIgnoresCaseButNeverLeavesTheFolder)
{
    const QString f = folder(QStringLiteral("x"));
    QDir().mkpath(f);
    QFile a(QDir(f).filePath(QStringLiteral("CdSdk.Dll")));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.close();
    EXPECT_EQ(FindFileIgnoringCase(f, QStringLiteral("CDSDK.DLL")), QFileInfo(a).absoluteFilePath());
    EXPECT_TRUE(FindFileIgnoringCase(f, QStringLiteral("../x/CdSdk.Dll")).isEmpty());
    EXPECT_TRUE(FindFileIgnoringCase(f, QStringLiteral("..")).isEmpty());
    EXPECT_TRUE(FindFileIgnoringCase(QString(), QStringLiteral("CdSdk.Dll")).isEmpty());
}

TEST(SdkErrors, TextsAndCheck)
{
    EXPECT_EQ(CDErrorText(0x10081), QStringLiteral("Device busy"));
    EXPECT_EQ(EDSErrorText(0x81), QStringLiteral("Device busy"));
    EXPECT_EQ(PRErrorText(0x2001), QStringLiteral("Unkown error"));
    EXPECT_EQ(EDSErrorText(0x2019), QStringLiteral("Unkown error"));
    EXPECT_EQ(PRErrorText(0x2019), QStringLiteral("Device busy"));
    EXPECT_EQ(PRErrorText(7), QStringLiteral("Not supported"));
    EXPECT_EQ(EDSErrorText(0x8D0C), QStringLiteral("Take picture error, special movie mode NG"));
    EXPECT_EQ(EDSErrorText(244), QStringLiteral("Wait timeout error"));

    EXPECT_NO_THROW(CheckSdkError(CamSdk::CD, 0, QStringLiteral("CDRelease")));
    EXPECT_EQ(messageOf([] { CheckSdkError(CamSdk::CD, 0x10081, QStringLiteral("CDRelease")); }),
              QStringLiteral("CDRelease errorcode 0x00010081, Device busy"));
    EXPECT_EQ(messageOf([] { CheckSdkError(CamSdk::EDS, 0x81, QStringLiteral("EdsSendCommand")); }),
              QStringLiteral("EdsSendCommand errorcode 0x00000081, Device busy"));
    EXPECT_EQ(messageOf([] { CheckSdkError(CamSdk::PR, 0xA00000FF, QStringLiteral("PR_RC_Release")); }),
              QStringLiteral("PR_RC_Release errorcode 0xA00000FF, Unkown error"));
}
