/*
 * Tests the camera SDK loader, which checks a vendor folder before opening anything. Listed files
 * must exist, are looked up without regard to letter case inside the folder only, and must match
 * the version and SHA-256 digest in the folder's "versions" manifest. They must not be symbolic
 * links or changeable by other users, and the same holds for the folder; only then is the library
 * loaded and its entry points bound. Each test builds a simulated folder with makeSdkFolder in a
 * temporary directory, spoils one aspect, and compares the exception text that messageOf catches.
 * Error-code texts and CheckSdkError are tested last.
 */
#include "camera/sdkloader.h"
#include "simsdkfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QTextStream>

#include <atomic>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

using namespace camera;
using camtest::makeSdkFolder;

namespace {

// Returns the message of an ECamException thrown by f, or an empty string if f returns normally;
// any other exception propagates and fails the test.
QString messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ECamException& e) {
        return e.message();
    }
    return {};
}

// The text names the manifest and the setting that holds the folder, with the version the file must have.
QString wrongVersion(const QString& file, const QString& version, const QString& folder)
{
    // The folder appears exactly as passed, so callers must pass the same path they gave
    // makeSdkFolder.
    return file + QStringLiteral(" is of incorrect file version. It must be listed with version ") + version
           + QStringLiteral(" and its SHA-256 in the file \"versions\" of the camera SDK folder (CameraSdkFolder: ")
           + folder + QLatin1Char(')');
}

// Each test gets a fresh temporary directory; folder() names a subfolder inside it, so several
// simulated SDK folders in one test stay apart.
class SdkLoaderTest : public ::testing::Test
{
protected:
    QString folder(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

// Pins the size of each entry-point list and checks that every name is bound after load;
// loadedPath must lie in the temporary directory, so the file came from the simulated folder.
TEST_F(SdkLoaderTest, EveryListHasItsCountAndEverySimulatorExportsIt)
{
    EXPECT_EQ(SdkEntryNames(CamSdk::CD).size(), 153u);
    EXPECT_EQ(SdkEntryNames(CamSdk::PR).size(), 25u);
    EXPECT_EQ(SdkEntryNames(CamSdk::EDS).size(), 54u);
    for (CamSdk sdk : {CamSdk::CD, CamSdk::PR, CamSdk::EDS}) {
        SdkLibrary library(sdk);
        // The folder is named by the enum's integer value, so each SDK gets its own folder.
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
    // The log is expected to hold only the one call below, so the simulation is reset first.
    camtest::simReset(library);
    // An entry point the simulation does not model answers "not supported" and is logged.
    auto createStream = library.function<std::uint32_t (*)()>(EdsEntry::EdsCreateStream);
    EXPECT_EQ(createStream(), 7u);
    EXPECT_EQ(camtest::simCallLog(library), QStringLiteral("EdsCreateStream\n"));
}

// The folder is deleted after a successful load; a second load() neither throws nor changes
// loadedPath, so once loaded it reads no file.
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

// Removing a vendor file that is not the library makes load fail with that file's name, and
// isLoaded stays false.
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

// With no location set there is no folder, and the reported name is the EDS file the loader checks
// for first.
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
        EXPECT_EQ(messageOf([&] { library.load(); }), wrongVersion(QStringLiteral("MLib.dll"), QStringLiteral("1.3.0.6"), f));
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
        EXPECT_EQ(messageOf([&] { library.load(); }), wrongVersion(QStringLiteral("cdParse.dll"), QStringLiteral("7.3.0.6"), cd));
    }
}

// A real shared object of another build fails the digest check before loading; the message uses
// the loader's spelling PRSDK.dll, not the lower-case name on disk.
TEST_F(SdkLoaderTest, AChangedLibraryIsNeverLoaded)
{
    SdkLibrary library(CamSdk::PR);
    const QString f = folder(QStringLiteral("pr"));
    library.setLocation(makeSdkFolder(f, CamSdk::PR));
    // Swap the library for another build after the manifest was written.
    const QString lib = QDir(f).filePath(QStringLiteral("prsdk.dll"));
    ASSERT_TRUE(QFile::remove(lib));
    ASSERT_TRUE(QFile::copy(camtest::simLibraryPath(QStringLiteral("cdsdk_sim")), lib));
    EXPECT_EQ(messageOf([&] { library.load(); }), wrongVersion(QStringLiteral("PRSDK.dll"), QStringLiteral("1.1.0.20"), f));
    EXPECT_FALSE(library.isLoaded());
}

// The library is renamed and relisted as libEDSDK.so. Without a mapping the loader still looks for
// EDSDK.DLL and fails; once fileNames maps edsdk.dll to libEDSDK.so, the renamed file is found,
// checked and loaded.
TEST_F(SdkLoaderTest, ConfiguredFileNamesAreUsedAndCheckedAsTheLibrary)
{
    const QString f = folder(QStringLiteral("eds"));
    SdkLocation location = makeSdkFolder(f, CamSdk::EDS);
    ASSERT_TRUE(QFile::rename(QDir(f).filePath(QStringLiteral("edsdk.dll")), QDir(f).filePath(QStringLiteral("libEDSDK.so"))));
    QFile manifest(QDir(f).filePath(QStringLiteral("versions")));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    QByteArray text = manifest.readAll();
    manifest.close();
    // The trailing space limits the replacement to the name that precedes its version in a
    // manifest line.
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

// The incomplete simulator lacks one entry point; load must name it, leave isLoaded false and
// clear loadedPath, so a failed bind leaves no loaded library behind.
TEST_F(SdkLoaderTest, MissingEntryPointUnloadsAndNamesIt)
{
    SdkLibrary library(CamSdk::CD);
    library.setLocation(makeSdkFolder(folder(QStringLiteral("cd")), CamSdk::CD, QStringLiteral("cdsdk_incomplete_sim")));
    EXPECT_EQ(messageOf([&] { library.load(); }),
              QStringLiteral("CDSDK.DLL: entry point CDGetImagePropertyPart not found"));
    EXPECT_FALSE(library.isLoaded());
    EXPECT_TRUE(library.loadedPath().isEmpty());
}

// Plain text under the library's name, with its digest updated in the manifest, passes the file
// checks, so the failure comes from the dynamic loader and is reported as "could not be loaded".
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
    // Swapping the digest in the manifest text leaves the content as the only thing that differs
    // from a real library.
    text.replace(oldDigest, camtest::fileDigest(lib));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write(text);
    manifest.close();
    EXPECT_EQ(messageOf([&] { library.load(); }), QStringLiteral("PRSDK.DLL could not be loaded"));
    EXPECT_FALSE(library.isLoaded());
}

// CdSdk.Dll is found for CDSDK.DLL. Any name with a path step such as "../x/CdSdk.Dll" gives
// empty, even though it would resolve to the same file, and so do ".." and an empty folder.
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

namespace {

// Inode numbers of every file mapped into this process.
std::set<quint64> mappedInodes()
{
    // In /proc/self/maps the fifth field is the inode; anonymous mappings give 0, and an
    // unreadable file gives an empty set.
    std::set<quint64> inodes;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return inodes;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5)
            inodes.insert(fields[4].toULongLong());
    }
    return inodes;
}

quint64 inodeOf(const QString& path)
{
    // lstat returns the inode of a link itself rather than its target; 0 means the path could not
    // be read.
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

} // namespace

// Each row spoils a fresh folder after makeSdkFolder wrote it: a library behind a symbolic link, a
// group-writable file (0664 adds group write), a manifest writable by others (0646), and a library
// owned by uid 4242. Last, a folder with mode 0777 is refused and named with its path and setting.
TEST_F(SdkLoaderTest, ALinkedOrForeignWritableFileOrFolderIsRefused)
{
    struct Row
    {
        const char* what;
        std::function<void(const QString& folder)> spoil;
        QString text;
    };
    const Row rows[] = {
        {"library is a symbolic link",
         [](const QString& f) {
             const QString lib = QDir(f).filePath(QStringLiteral("prsdk.dll"));
             QFile::rename(lib, lib + QStringLiteral(".real"));
             QFile::link(lib + QStringLiteral(".real"), lib);
         },
         QStringLiteral("PRSDK.dll is a symbolic link and is not used")},
        {"other file writable by the group",
         [](const QString& f) { ::chmod(QFile::encodeName(QDir(f).filePath(QStringLiteral("PRLIB.dll"))).constData(), 0664); },
         QStringLiteral("PRLIB.dll can be changed by other users and is not used")},
        {"manifest writable by anyone",
         [](const QString& f) { ::chmod(QFile::encodeName(QDir(f).filePath(QStringLiteral("versions"))).constData(), 0646); },
         QStringLiteral("versions can be changed by other users and is not used")},
        {"library owned by another user",
         [](const QString& f) { (void)::chown(QFile::encodeName(QDir(f).filePath(QStringLiteral("prsdk.dll"))).constData(), 4242, 4242); },
         QStringLiteral("PRSDK.dll can be changed by other users and is not used")},
    };
    // n gives each row its own folder, named 0 to 3.
    int n = 0;
    for (const Row& r : rows) {
        const QString f = folder(QString::number(n++));
        SdkLibrary library(CamSdk::PR);
        library.setLocation(makeSdkFolder(f, CamSdk::PR));
        r.spoil(f);
        EXPECT_EQ(messageOf([&] { library.load(); }), r.text) << r.what;
        EXPECT_FALSE(library.isLoaded()) << r.what;
    }
    const QString f = folder(QStringLiteral("open"));
    SdkLibrary library(CamSdk::PR);
    library.setLocation(makeSdkFolder(f, CamSdk::PR));
    ::chmod(QFile::encodeName(f).constData(), 0777);
    EXPECT_EQ(messageOf([&] { library.load(); }),
              QStringLiteral("The camera SDK folder %1 (CameraSdkFolder) can be changed by other users and is not used")
                  .arg(f));
}

// While 300 loads run, a thread keeps replacing prsdk.dll, alternately with a hard link to the
// listed copy and a symbolic link to a one-byte-longer build. The longer build's inode must never
// appear among the mappings, and at least one load must succeed, so loading really was exercised.
TEST_F(SdkLoaderTest, ALibrarySwappedWhileLoadingIsNeverTheOneLoaded)
{
    const QString f = folder(QStringLiteral("pr"));
    const SdkLocation location = makeSdkFolder(f, CamSdk::PR);
    const QString lib = QDir(f).filePath(QStringLiteral("prsdk.dll"));
    // The listed library under a second name, and another build (one byte more) that is listed nowhere.
    const QString good = dir.filePath(QStringLiteral("good.so"));
    const QString bad = dir.filePath(QStringLiteral("bad.so"));
    ASSERT_TRUE(QFile::copy(lib, good));
    ASSERT_TRUE(QFile::copy(lib, bad));
    {
        QFile b(bad);
        ASSERT_TRUE(b.open(QIODevice::Append));
        b.write("x");
    }
    const quint64 badInode = inodeOf(bad);
    // The longer build must not be mapped before the race starts, or the final check would prove
    // nothing.
    ASSERT_EQ(mappedInodes().count(badInode), 0u);

    // The name in the folder flips between the listed file and a link to the other build.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const QByteArray target = QFile::encodeName(lib);
        const QByteArray tmp = QFile::encodeName(QDir(f).filePath(QStringLiteral(".swap")));
        // Each replacement is made under a temporary name and renamed over the library, so the
        // name always exists and refers to one of the two files.
        for (int i = 0; !stop.load(); ++i) {
            ::unlink(tmp.constData());
            // On even turns the name shares good.so's inode; on odd turns it is a symbolic link to
            // bad.so.
            if (i % 2 == 0)
                (void)::link(QFile::encodeName(good).constData(), tmp.constData());
            else
                (void)::symlink(QFile::encodeName(bad).constData(), tmp.constData());
            ::rename(tmp.constData(), target.constData());
        }
    });
    // Failed loads are expected when a check catches the swap and are ignored; only successes are
    // counted.
    int loaded = 0;
    for (int i = 0; i < 300; ++i) {
        SdkLibrary library(CamSdk::PR);
        library.setLocation(location);
        try {
            library.load();
            ++loaded;
        } catch (const ECamException&) {
        }
    }
    stop.store(true);
    swapper.join();
    EXPECT_EQ(mappedInodes().count(badInode), 0u) << "the unlisted build was loaded";
    EXPECT_GT(loaded, 0);
}

// Texts depend on the SDK: 0x2019 is "Device busy" for PR but the unknown-error text for EDS.
// CheckSdkError throws nothing for 0; otherwise it joins the call name, the code as eight hex
// digits (0x81 gives 0x00000081) and the text.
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
