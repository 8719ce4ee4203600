/*
 * Drives the EOS adapter against a simulated EDSDK loaded from a temporary SDK folder. Each test
 * resets the simulator, builds a component from two fake adapters and a real TEDSDK, and then
 * checks either the callbacks the component raises or the simulator's call log. EdsSim wraps the
 * simulator's exported control functions, which script cameras, property refusals, injected
 * failures and returned data. The adapter's sleep hook records each requested delay instead of
 * waiting, so retry counts can be checked without slowing the tests. TearDown stops the SDKs and
 * waits for simulator threads to go idle before the next test resets shared state.
 */
#include "camera/camlib.h"
#include "camera/camvorel.h"
#include "camera/cdsdkadapter.h"
#include "camera/edsdkadapter.h"
#include "fakeadapter.h"
#include "readerprocess.h"
#include "simsdkfolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>

using namespace camera;

namespace {

// Returns the message of an ECamException thrown by f, or "(no exception)" when f returns
// normally, so a test can compare the exact text in one expectation; any other exception type
// propagates.
QString messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ECamException& e) {
        return e.message();
    }
    return QStringLiteral("(no exception)");
}

// The simulated EDSDK's control API.
struct EdsSim
{
    // Looks up a named control function exported by the simulated library; a missing symbol is
    // recorded as a non-fatal failure and the null result is returned as it is.
    template <typename Fn>
    static Fn get(const char* name)
    {
        auto f = camtest::simControl<Fn>(EDSDKLibrary(), name);
        if (!f)
            ADD_FAILURE() << "missing " << name;
        return f;
    }
    static int addCamera(const char* name, const char* owner, std::uint32_t battery, std::uint32_t subType)
    {
        return get<int (*)(const char*, const char*, std::uint32_t, std::uint32_t)>("sim_eds_add_camera")(
            name, owner, battery, subType);
    }
    // The value is passed by address with a size of 4 bytes, matching the 32-bit property width.
    static void setProperty(int cam, std::uint32_t id, std::uint32_t value)
    {
        get<void (*)(int, std::uint32_t, const void*, std::uint32_t)>("sim_eds_set_property")(cam, id, &value, 4);
    }
    static void setDesc(int cam, std::uint32_t id, const std::vector<std::int32_t>& values)
    {
        get<void (*)(int, std::uint32_t, const std::int32_t*, int)>("sim_eds_set_desc")(cam, id, values.data(),
                                                                                        int(values.size()));
    }
    static void acceptOnly(int cam, std::uint32_t id, const std::vector<std::uint32_t>& values)
    {
        get<void (*)(int, std::uint32_t, const std::uint32_t*, int)>("sim_eds_accept_only")(cam, id, values.data(),
                                                                                            int(values.size()));
    }
    // Makes the simulator reject writes of this property for the given number of attempts; the AV
    // case in the ApplyFormat test passes -1.
    static void refuse(int cam, std::uint32_t id, int times)
    {
        get<void (*)(int, std::uint32_t, int)>("sim_eds_refuse")(cam, id, times);
    }
    static void setData(const QByteArray& picture, const QByteArray& thumb, const QByteArray& frame)
    {
        get<void (*)(const void*, int, const void*, int, const void*, int)>("sim_eds_set_data")(
            picture.constData(), int(picture.size()), thumb.constData(), int(thumb.size()), frame.constData(),
            int(frame.size()));
    }
    // Queues the result codes that successive live-view downloads return; once the queue is used
    // up, later calls succeed and return the frame data.
    static void setEvfResults(const std::vector<std::uint32_t>& results)
    {
        get<void (*)(const std::uint32_t*, int)>("sim_eds_set_evf_results")(results.data(), int(results.size()));
    }
    static void fail(const char* name, std::uint32_t code, int times)
    {
        get<void (*)(const char*, std::uint32_t, int)>("sim_fail")(name, code, times);
    }
    static void waitIdle() { get<void (*)()>("sim_wait_idle")(); }
    // The call log is one call per line; empty lines are dropped so counts and last() only see
    // real entries.
    static QStringList log() { return camtest::simCallLog(EDSDKLibrary()).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // Clears the scripted cameras and data first, then resets the library-level simulator state
    // that the call log and injected failures belong to.
    static void reset()
    {
        get<void (*)()>("sim_eds_clear")();
        camtest::simReset(EDSDKLibrary());
    }
};

// Encodes a solid-colour image as JPEG so that picture, thumbnail and frame can be told apart by
// their size when read back.
QByteArray jpeg(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

class EdsAdapterTest : public ::testing::Test
{
protected:
    // Runs once per suite: builds a simulated SDK folder inside a temporary directory and loads
    // the EDSDK from it, so every test in the suite shares one loaded library.
    static void SetUpTestSuite()
    {
        sdkDir = new QTemporaryDir;
        EDSDKLibrary().setLocation(camtest::makeSdkFolder(sdkDir->filePath(QStringLiteral("sdk")), CamSdk::EDS));
        EDSDKLibrary().load();
    }

    // The raw adapter pointer is taken before ownership moves into the component and stays valid
    // while the component lives. The two fakes share one state object and stand in for the CD and
    // PR slots.
    void SetUp() override
    {
        EdsSim::reset();
        auto eds = std::make_unique<TEDSDK>();
        adapter = eds.get();
        // Replaces the real delay with a recorder, so retry tests can assert exact delays such as
        // four waits of 1000 ms.
        adapter->sleep = [this](int ms) { sleeps << ms; };
        auto state = std::make_shared<camtest::FakeAdapterState>();
        component = std::make_unique<TCamVorel>(std::make_unique<camtest::FakeAdapter>(QStringLiteral("CD"), state, 1),
                                                std::make_unique<camtest::FakeAdapter>(QStringLiteral("PR"), state, 1),
                                                std::move(eds));
    }

    // The SDKs are stopped before the component is destroyed; waitIdle then lets queued simulator
    // callbacks finish before the next test's reset.
    void TearDown() override
    {
        component->StopTheSDKs();
        component.reset();
        EdsSim::waitIdle();
    }

    // Adds a simulated camera, enumerates, and connects kind 2 at index 0, which TetheredSession
    // shows is the EOS list. The default battery code 0x50 maps to power source 2 and level 1 in
    // the BatteryCodes table.
    int connectCamera(std::uint32_t subType = 1, std::uint32_t battery = 0x50)
    {
        const int cam = EdsSim::addCamera("Canon EOS 40D", "Kwekerij De Tulp", battery, subType);
        component->EnumerateCameras();
        ConnectInfoType info;
        component->Connect(2, 0, info);
        return cam;
    }

    // Takes pictures to the PC only and keeps the capability flags in lastCaps so tests can
    // inspect what the probe reported.
    void enterRemote(const QString& folder = QString(), bool probe = false)
    {
        RemoteCapabilityType caps{};
        component->EnterRemoteMode(ReleaseModeOnlyToPC, ReleaseDataKindTakeOnlyPicture, caps, folder, probe);
        lastCaps = caps;
    }

    static QTemporaryDir* sdkDir;
    std::unique_ptr<TCamVorel> component;
    TEDSDK* adapter = nullptr;
    QList<int> sleeps;
    RemoteCapabilityType lastCaps{};
};

QTemporaryDir* EdsAdapterTest::sdkDir = nullptr;

} // namespace

// Full round trip: enumeration, connection info, live view, release, download, leaving remote mode
// and disconnecting. At the end the saved file is checked with an external reader. The three
// images are set to different sizes so that the 64x48 result proves the full picture was saved
// rather than the thumbnail or a frame.
TEST_F(EdsAdapterTest, TetheredSessionLeavesAPictureThatIdentifyReads)
{
    EdsSim::setData(jpeg(64, 48, Qt::red), jpeg(16, 12, Qt::green), jpeg(32, 24, Qt::blue));
    component->EOSViewfinderRefreshInterval = 10;
    QList<QByteArray> frames;
    QList<RemoteEventCallbackType> remote;
    QList<int> progress;
    component->OnViewfinderEvent = [&](const QByteArray& f, const ViewfinderPositionType& p) {
        frames << f;
        EXPECT_EQ(p.Valid, 1);
    };
    component->OnRemoteEvent = [&](RemoteEventCallbackType e, const AdditionNotifyRemoteEventType&) { remote << e; };
    component->OnRemoteTakePictureEvent = [&](int p) { progress << p; };

    const CameraLists lists = component->EnumerateCameras();
    // Before any camera is added the EOS list must exist and be empty.
    EXPECT_TRUE(lists.EOS->isEmpty());
    EdsSim::addCamera("Canon EOS 40D", "Kwekerij De Tulp", 0x31, 1);
    EXPECT_EQ(*component->EnumerateCameras().EOS, QStringList({"Canon EOS 40D"}));
    ConnectInfoType info;
    component->Connect(2, 0, info);
    EXPECT_EQ(info.Kind, 2);
    EXPECT_EQ(info.Name, QStringLiteral("Canon EOS 40D"));
    EXPECT_EQ(info.Owner, QStringLiteral("Kwekerij De Tulp"));
    EXPECT_EQ(info.PowerSource, 2);
    // Battery code 0x31 gives power source 2 and level 2, the same row as in the BatteryCodes
    // table.
    EXPECT_EQ(info.BatteryLevel, 2);
    enterRemote();
    component->StartViewfinder(false);
    // qWaitFor processes events while it waits, which lets the timer-driven viewfinder deliver at
    // least two frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 2; }, 5000));
    EXPECT_FALSE(QImage::fromData(frames.first(), "JPEG").isNull());
    component->StopViewfinder();

    component->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.contains(RemoteEventCallbackReleaseImageReady); }, 5000));
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("picture.jpg"));
    // The progress callback reaching 100 marks the end of the asynchronous download.
    component->GetReleasedData(file, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.contains(100); }, 5000));
    component->ExitRemoteMode();
    component->Disconnect();

    const camtest::ReaderResult identify = camtest::runReader(
        QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), file});
    ASSERT_TRUE(identify.finished);
    EXPECT_EQ(identify.exitCode, 0);
    EXPECT_EQ(QString::fromLatin1(identify.output).trimmed(), QStringLiteral("JPEG 64x48"));

    const QStringList log = EdsSim::log();
    EXPECT_TRUE(log.contains(QStringLiteral("EdsSetPropertyData 0xB 2")));   // save to the PC
    EXPECT_TRUE(log.contains(QStringLiteral("EdsSetPropertyData 0x501 1"))); // live view on
    EXPECT_TRUE(log.contains(QStringLiteral("EdsSetObjectEventHandler none")));
    // The session must be closed as the very last SDK call, after the event handler has been
    // cleared.
    EXPECT_EQ(log.last(), QStringLiteral("EdsCloseSession"));
}

// Connect is checked against the list built by the last EnumerateCameras. With no cameras it
// reports that none are connected. With one camera, index 2 is out of range and -1 is below zero.
// An injected open-session failure is reported with its code formatted as 8 hex digits.
TEST_F(EdsAdapterTest, ConnectChecksTheIndexAgainstTheEosList)
{
    component->EnumerateCameras();
    EXPECT_EQ(messageOf([&] { adapter->connect(0); }),
              QStringLiteral("There seems to be no connected EOS cameras connected. Have you called the "
                             "EnumerateCameras function before calling Connect?"));
    EdsSim::addCamera("Canon EOS 40D", "", 0xFF, 1);
    component->EnumerateCameras();
    EXPECT_EQ(messageOf([&] { adapter->connect(2); }),
              QStringLiteral("Not valid value in parameter ConnectToCamera when calling Connect. There are only 1 EOS "
                             "cameras connected. Currently is parameter ConnectToCamera = 2"));
    EXPECT_EQ(messageOf([&] { adapter->connect(-1); }),
              QStringLiteral("Not valid value in parameter ConnectToCamera when calling Connect. Value must be at "
                             "least zero. Currently ConnectToCamera = -1"));
    EdsSim::fail("EdsOpenSession", 0x81, 1);
    EXPECT_EQ(messageOf([&] { adapter->connect(0); }), QStringLiteral("EdsOpenSession errorcode 0x00000081, Device busy"));
}

TEST_F(EdsAdapterTest, BatteryCodes)
{
    struct Case { std::uint32_t code; int source; int level; };
    // Each row is battery code, expected power source, expected level. For example 0x09 gives
    // source 2 and level 3, while 0x42 gives 0 and 0 and 0x1FF is treated like 0xFF.
    const Case cases[] = {{0xFF, 1, 1}, {0x50, 2, 1}, {0x31, 2, 2}, {0x09, 2, 3}, {0x42, 0, 0}, {0x1FF, 1, 1}};
    for (const Case& c : cases) {
        // The simulator is reset for each row so that exactly one camera sits at index 0.
        EdsSim::reset();
        EdsSim::addCamera("Canon EOS 40D", "", c.code, 1);
        component->EnumerateCameras();
        const ConnectInfoType info = adapter->connect(0);
        EXPECT_EQ(info.PowerSource, c.source) << c.code;
        EXPECT_EQ(info.BatteryLevel, c.level) << c.code;
    }
}

TEST_F(EdsAdapterTest, LiveViewOutputDeviceRetries)
{
    const int cam = connectCamera();
    enterRemote();
    // Four refusals are absorbed: each rejected attempt waits 1000 ms and the fifth attempt
    // succeeds. Seven refusals exceed the retry limit, so the error is thrown after five waits and
    // six attempts in all.
    EdsSim::refuse(cam, eds::PropEvfOutputDevice, 4);
    EXPECT_NO_THROW(adapter->startViewfinder());
    EXPECT_EQ(sleeps, QList<int>({1000, 1000, 1000, 1000}));

    sleeps.clear();
    EdsSim::refuse(cam, eds::PropEvfOutputDevice, 7);
    EXPECT_EQ(messageOf([&] { adapter->startViewfinder(); }),
              QStringLiteral("EdsSetPropertyData, kEdsPropID_Evf_OutputDevice errorcode 0x00000081, Device busy"));
    EXPECT_EQ(sleeps.size(), 5);
}

// The first three result codes count as "frame not ready": the call returns false and leaves
// position.Valid at 0. Code 0x02 is thrown as an error. The fifth call uses the default success.
// Each of the five calls releases both the evf image and its memory stream, including the one that
// threw.
TEST_F(EdsAdapterTest, LiveViewFramesNotReadyAreSkippedOthersRaiseAndAlwaysRelease)
{
    connectCamera();
    EdsSim::setEvfResults({0x61, 0x81, 0xA102, 0x02});
    QByteArray frame;
    ViewfinderPositionType position;
    position.Histogram[0] = 7;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(adapter->getLiveViewFrame(frame, position));
    EXPECT_EQ(position.Valid, 0);
    EXPECT_EQ(messageOf([&] { adapter->getLiveViewFrame(frame, position); }),
              QStringLiteral("EdsDownloadEvfImage errorcode 0x00000002, Internal error"));
    EXPECT_TRUE(adapter->getLiveViewFrame(frame, position));
    EXPECT_EQ(frame, QByteArray("frame"));
    EXPECT_EQ(position.Valid, 1);
    EXPECT_EQ(position.ZoomPosition.X, 0x08);
    EXPECT_EQ(position.CoordinateSystem.Width, 0x40);
    EXPECT_EQ(EdsSim::log().count(QStringLiteral("EdsRelease evf")), 5);
    EXPECT_EQ(EdsSim::log().count(QStringLiteral("EdsRelease memory")), 5);
}

TEST_F(EdsAdapterTest, DownloadThumbnailTwiceThenFull)
{
    connectCamera();
    enterRemote();
    QTemporaryDir out;
    EXPECT_EQ(messageOf([&] { component->GetReleasedData(out.filePath(QStringLiteral("a.jpg")), false); }),
              QStringLiteral("There are no pictures to download"));
    component->OnRemoteEvent = [](RemoteEventCallbackType, const AdditionNotifyRemoteEventType&) {};
    component->Release();
    EdsSim::waitIdle();
    ASSERT_EQ(adapter->releasedImageCount(), 1u);
    // A 255-character name is rejected before any SDK call is made.
    EXPECT_EQ(messageOf([&] { adapter->download(QString(255, QLatin1Char('x')), false); }),
              QStringLiteral("Filename ") + QString(255, QLatin1Char('x')) + QStringLiteral(" too long"));
    // Two thumbnail downloads leave the image queued. Only the full download removes it, even when
    // that download fails.
    adapter->download(out.filePath(QStringLiteral("t1.jpg")), false);
    adapter->download(out.filePath(QStringLiteral("t2.jpg")), false);
    EXPECT_EQ(adapter->releasedImageCount(), 1u);
    EXPECT_EQ(EdsSim::log().filter(QStringLiteral("EdsDownloadThumbnail")).size(), 2);
    QFile t2(out.filePath(QStringLiteral("t2.jpg")));
    ASSERT_TRUE(t2.open(QIODevice::ReadOnly));
    EXPECT_EQ(t2.readAll(), QByteArray("thumbnail"));

    // A failing download still releases the stream and reports the first failure.
    EdsSim::fail("EdsDownload", 0x20, 1);
    EXPECT_EQ(messageOf([&] { adapter->download(out.filePath(QStringLiteral("f.jpg")), true); }),
              QStringLiteral("EdsDownload errorcode 0x00000020, File IO error"));
    const QStringList log = EdsSim::log();
    // The log entries right after the failed download show that the file stream is released before
    // completion is signalled to the SDK.
    const int failed = int(log.lastIndexOf(QStringLiteral("EdsDownload 7")));
    ASSERT_GT(failed, 0);
    EXPECT_EQ(log.value(failed + 1), QStringLiteral("EdsRelease file"));
    EXPECT_TRUE(log.value(failed + 2).startsWith(QLatin1String("EdsDownloadComplete IMG_")));
    EXPECT_EQ(adapter->releasedImageCount(), 0u);
}

// The log is cleared just before ApplyFormat, so the counts cover only that call. The ISO write is
// refused three times and so appears four times with three 100 ms waits. The AV write is never
// accepted: it is tried 51 times with 50 waits and then abandoned without an exception. Colour
// temperature 5250 is written as 5200.
TEST_F(EdsAdapterTest, ApplyFormatWritesRoundedTemperatureSkipsNoCodesAndRetries)
{
    const int cam = connectCamera();
    // With the live-view output device at 0, the Kelvin white balance value 9 is written to 0x502
    // as well as to 0x106.
    EdsSim::setProperty(cam, eds::PropEvfOutputDevice, 0); // live-view white balance follows
    enterRemote();
    RemoteFormatType v;
    v.WB = RemoteFormatWBKelvin;
    v.ColorTemperature = 5250;
    // A metering value with no EOS code is skipped, so property 0x403 is never written.
    v.Metering = RemoteFormatMLWeiCenterWeighted; // no EOS code
    v.DriveMode = RemoteFormatDriveModeSingleFrame;
    v.ISO = RemoteFormatISO100;
    EdsSim::refuse(cam, eds::PropISOSpeed, 3);
    EdsSim::refuse(cam, eds::PropAv, -1);
    v.AV = RemoteFormatAV5_6;
    camtest::simReset(EDSDKLibrary());
    adapter->ApplyFormat(v);
    const QStringList sets = EdsSim::log().filter(QStringLiteral("EdsSetPropertyData"));
    // 51 is one first attempt plus 50 retries of the permanently refused AV write; 50 of the 53
    // counted 100 ms waits come from it and the other 3 from the ISO retries.
    EXPECT_EQ(sets.count(QStringLiteral("EdsSetPropertyData 0x405 %1").arg(AVToCode(RemoteFormatAV5_6))), 51);
    EXPECT_TRUE(sets.contains(QStringLiteral("EdsSetPropertyData 0x106 9")));
    EXPECT_TRUE(sets.contains(QStringLiteral("EdsSetPropertyData 0x502 9")));
    EXPECT_TRUE(sets.contains(QStringLiteral("EdsSetPropertyData 0x107 5200")));
    EXPECT_TRUE(sets.contains(QStringLiteral("EdsSetPropertyData 0x401 0")));
    EXPECT_EQ(sets.count(QStringLiteral("EdsSetPropertyData 0x402 72")), 4);
    EXPECT_TRUE(sets.filter(QStringLiteral("0x403")).isEmpty());
    EXPECT_EQ(sleeps.count(100), 50 + 3);
}

// Sub-type 0 selects the legacy coding: Header[2] stays 0 and no capacity is sent to the SDK. The
// probe only flags values that the camera accepts or describes. It then restores the values it
// changed and writes a settings file keyed by camera name and shooting mode.
TEST_F(EdsAdapterTest, LegacyProbeFlagsWhatTheCameraTakesAndASecondEntryReadsTheFile)
{
    const int cam = connectCamera(0);
    EdsSim::setProperty(cam, eds::PropAEMode, 0); // Program
    EdsSim::setProperty(cam, eds::PropImageQuality, 0x00130000);
    EdsSim::setProperty(cam, eds::PropWhiteBalance, 1);
    EdsSim::setDesc(cam, eds::PropAEMode, {0, 1, 2, 3});
    EdsSim::setDesc(cam, eds::PropTv, {0x15, 0x20});
    EdsSim::acceptOnly(cam, eds::PropWhiteBalance, {0, 1, 9});
    EdsSim::acceptOnly(cam, eds::PropDriveMode, {0, 1});
    EdsSim::acceptOnly(cam, eds::PropImageQuality, {0x00130000, 0x01130000, 0x00240000});
    QList<int> progress;
    component->OnRemoteProbeParamEvent = [&](int p) { progress << p; };
    QTemporaryDir settings;
    enterRemote(settings.path(), true);

    EXPECT_EQ(lastCaps.Header[1], 1);
    EXPECT_EQ(lastCaps.Header[2], 0);
    EXPECT_TRUE(EdsSim::log().filter(QStringLiteral("EdsSetCapacity")).isEmpty());
    const std::vector<int> wb = {RemoteFormatWBAuto, RemoteFormatWBDaylight, RemoteFormatWBKelvin};
    // Only the accepted white balance codes 0, 1 and 9 appear as Auto, Daylight and Kelvin flags;
    // every other option must be 0.
    for (int o = 0; o < RemoteFormatWBTypeCount; ++o)
        EXPECT_EQ(lastCaps.WB[o], std::count(wb.begin(), wb.end(), o)) << o;
    EXPECT_EQ(lastCaps.DriveMode[RemoteFormatDriveModeSingleFrame], 1);
    EXPECT_EQ(lastCaps.DriveMode[RemoteFormatDriveModeContinous], 1);
    EXPECT_EQ(lastCaps.DriveMode[RemoteFormatDriveModeVideo], 0);
    EXPECT_EQ(lastCaps.Quality[RemoteFormatQualityFine], 1);
    EXPECT_EQ(lastCaps.Quality[RemoteFormatQualityRAW], 1);
    EXPECT_EQ(lastCaps.Quality[RemoteFormatQualityNormal], 0);
    EXPECT_EQ(lastCaps.Size[RemoteFormatSizeLarge], 1);
    EXPECT_EQ(lastCaps.Size[RemoteFormatSizeMedium], 1);
    EXPECT_EQ(lastCaps.SecondaryQuality[0], 1); // no RAW+JPEG taken
    EXPECT_EQ(lastCaps.ShootingMode[RemoteFormatShootingModeManual], 1);
    EXPECT_EQ(lastCaps.TV[RemoteFormatTV20sec], 1);
    EXPECT_EQ(lastCaps.AV[0], 1); // empty list
    EXPECT_EQ(lastCaps.AFMode[RemoteFormatAFModeManual], 1);
    EXPECT_EQ(lastCaps.Level1[0], 1);
    EXPECT_EQ(lastCaps.Flash[0], 1);
    // The camera is left as it was.
    EXPECT_EQ(EdsSim::log().filter(QStringLiteral("EdsSetPropertyData 0x106")).last(),
              QStringLiteral("EdsSetPropertyData 0x106 1"));
    // 1245184 is 0x00130000, the image quality set before probing, written back as the last value.
    EXPECT_EQ(EdsSim::log().filter(QStringLiteral("EdsSetPropertyData 0x100")).last(),
              QStringLiteral("EdsSetPropertyData 0x100 1245184"));
    const QString file = RemoteSettingsFileName(settings.path(), QStringLiteral("Canon EOS 40D"),
                                                RemoteFormatShootingModeProgram);
    EXPECT_TRUE(QFileInfo::exists(file));
    // Probe progress reaches the callback only through queued entries, so they are pumped until
    // the queue is empty; it starts at 6 and ends at 100.
    while (component->queuedEntries() > 0)
        component->PumpEvents();
    EXPECT_EQ(progress.first(), 6);
    EXPECT_EQ(progress.last(), 100);

    // Same AE mode again: the file is read and only the save-to target changes on the camera.
    const RemoteCapabilityType first = lastCaps;
    // The log is reset so that the second entry can be shown to write only the save-to-PC target,
    // reading the flags from the settings file instead of probing again.
    camtest::simReset(EDSDKLibrary());
    enterRemote(settings.path(), true);
    EXPECT_EQ(std::memcmp(first.flags(), lastCaps.flags(), RemoteCapabilityFlagsSize), 0);
    EXPECT_EQ(EdsSim::log().filter(QStringLiteral("EdsSetPropertyData")), QStringList({"EdsSetPropertyData 0xB 2"}));

    // Another AE mode is probed again and gets its own file.
    EdsSim::setProperty(cam, eds::PropAEMode, 3);
    enterRemote(settings.path(), true);
    EXPECT_TRUE(QFileInfo::exists(RemoteSettingsFileName(settings.path(), QStringLiteral("Canon EOS 40D"),
                                                         RemoteFormatShootingModeManual)));
}

// Sub-type 1 selects the newer coding: Header[2] is 1, the adapter reports its sub-type flag and
// sends a capacity to the SDK. Image quality codes are split into primary and secondary quality
// and size flags, and SecondaryQuality[0] is cleared because a secondary entry is present.
TEST_F(EdsAdapterTest, NewCodingListsQualitiesAndSetsTheCapacity)
{
    const int cam = connectCamera(1);
    EdsSim::setProperty(cam, eds::PropEvfOutputDevice, 0);
    EdsSim::setDesc(cam, eds::PropImageQuality, {0x0013FF0F, 0x00640F0F, 0x00640112});
    enterRemote(QString(), true);
    EXPECT_EQ(lastCaps.Header[2], 1);
    EXPECT_TRUE(adapter->subTypeFlag());
    EXPECT_TRUE(EdsSim::log().contains(QStringLiteral("EdsSetCapacity 2147483647 4096 1")));
    EXPECT_EQ(lastCaps.Quality[RemoteFormatQualityFine], 1);
    EXPECT_EQ(lastCaps.Quality[RemoteFormatQualityRAW], 1);
    EXPECT_EQ(lastCaps.SecondaryQuality[RemoteFormatQualityNormal], 1);
    EXPECT_EQ(lastCaps.SecondarySize[RemoteFormatSizeMedium], 1);
    EXPECT_EQ(lastCaps.SecondaryQuality[0], 0);
    EXPECT_EQ(lastCaps.Size[RemoteFormatSizeLarge], 1);
}

// Each fired event is handled on a simulator thread. Waiting for idle after each one keeps the
// order of the callbacks fixed. State 0x301 becomes source 3 code 13 and property 0x101 becomes
// source 1 code 11. The movie and still items become remote events 9 and 10. State 0x303 raises no
// callback and sends keep-alive command 1 at once, so exactly four entries are seen.
TEST_F(EdsAdapterTest, CameraEventsArriveFromTheSdkThreads)
{
    const int cam = connectCamera();
    QStringList seen;
    component->OnEvent = [&](const EventCallbackType& e) { seen << QStringLiteral("%1 %2").arg(e.Source).arg(e.Code); };
    component->OnRemoteEvent = [&](RemoteEventCallbackType e, const AdditionNotifyRemoteEventType&) {
        seen << QStringLiteral("remote %1").arg(int(e));
    };
    auto fireState = EdsSim::get<void (*)(int, std::uint32_t)>("sim_eds_fire_state");
    auto fireProperty = EdsSim::get<void (*)(int, std::uint32_t)>("sim_eds_fire_property");
    auto fireItem = EdsSim::get<void (*)(int, std::uint32_t, const char*)>("sim_eds_fire_item");
    fireState(cam, 0x301);
    EdsSim::waitIdle();
    fireProperty(cam, 0x101);
    EdsSim::waitIdle();
    fireItem(cam, 0x204, "MVI_0001.MOV");
    EdsSim::waitIdle();
    fireItem(cam, 0x204, "IMG_0002.JPG");
    EdsSim::waitIdle();
    fireState(cam, 0x303); // keep-alive at once
    EdsSim::waitIdle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 4; }, 3000));
    EXPECT_EQ(seen, QStringList({"3 13", "1 11", "remote 9", "remote 10"}));
    EXPECT_TRUE(EdsSim::log().contains(QStringLiteral("EdsSendCommand 1")));

    // Without a remote-event handler the object goes straight back to the SDK.
    component->OnRemoteEvent = nullptr;
    fireItem(cam, 0x208, "IMG_0003.JPG");
    EdsSim::waitIdle();
    EXPECT_TRUE(EdsSim::log().contains(QStringLiteral("EdsRelease item IMG_0003.JPG")));
}

// An error code inside the viewfinder timer is reported through OnCameraError and stops the timer.
// The extra 30 ms wait, six refresh intervals, shows that no second error and no frame follow.
TEST_F(EdsAdapterTest, ALiveViewErrorInTheTimerIsReportedAndStopsTheTimer)
{
    connectCamera();
    enterRemote();
    QStringList errors;
    int frames = 0;
    component->OnViewfinderEvent = [&](const QByteArray&, const ViewfinderPositionType&) { ++frames; };
    component->OnCameraError = [&](const QString& message) { errors << message; };
    component->EOSViewfinderRefreshInterval = 5;
    EdsSim::setEvfResults({0xC1}); // the cable pulled
    component->StartViewfinder(false);
    ASSERT_TRUE(component->eosTimerRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 3000));
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("EdsDownloadEvfImage errorcode 0x000000C1")))
        << qPrintable(errors.first());
    EXPECT_FALSE(component->eosTimerRunning());
    QTest::qWait(30);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(frames, 0);
}

// Each round queues 25 keep-alive events and disconnects 0.7 ms later, while they may still be
// running on the simulator thread. The log is then replayed, tracking open and close, so that
// every keep-alive command must fall inside an open session.
TEST_F(EdsAdapterTest, KeepAliveOnTheSdkThreadNeverReachesAClosedSession)
{
    const int cam = connectCamera();
    component->OnEvent = [](const EventCallbackType&) {};
    auto fireState = EdsSim::get<void (*)(int, std::uint32_t)>("sim_eds_fire_state");
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 25; ++i)
            fireState(cam, 0x303);
        QThread::usleep(700);
        component->Disconnect();
        EdsSim::waitIdle();
        ConnectInfoType info;
        component->Connect(2, 0, info);
    }
    component->Disconnect();
    EdsSim::waitIdle();
    bool open = false;
    for (const QString& call : EdsSim::log()) {
        if (call == QStringLiteral("EdsOpenSession"))
            open = true;
        else if (call == QStringLiteral("EdsCloseSession"))
            open = false;
        else if (call == QStringLiteral("EdsSendCommand 1")) {
            EXPECT_TRUE(open) << "keep-alive after the session closed";
        }
    }
}

// The CD library is pointed at a folder holding only EOS files. Enumeration must not throw, the
// PowerShot list stays empty and the CD library stays unloaded, while the EOS camera still
// connects as kind 2.
TEST_F(EdsAdapterTest, AFolderWithOnlyTheEosSdkStartsIt)
{
    // The CD-SDK's library looks in the same folder, which holds only the EOS files.
    SdkLibrary cdLibrary(CamSdk::CD);
    cdLibrary.setLocation(EDSDKLibrary().location());
    auto state = std::make_shared<camtest::FakeAdapterState>();
    component = std::make_unique<TCamVorel>(std::make_unique<TCDSDK>(cdLibrary),
                                            std::make_unique<camtest::FakeAdapter>(QStringLiteral("PR"), state, 1),
                                            std::make_unique<TEDSDK>());
    EdsSim::addCamera("Canon EOS 40D", "Kwekerij De Tulp", 0x50, 1);
    CameraLists lists;
    ASSERT_NO_THROW(lists = component->EnumerateCameras());
    EXPECT_EQ(*lists.EOS, QStringList{QStringLiteral("Canon EOS 40D")});
    EXPECT_TRUE(lists.PowerShot->isEmpty());
    EXPECT_FALSE(cdLibrary.isLoaded());
    ConnectInfoType info;
    component->Connect(2, 0, info);
    EXPECT_EQ(info.Kind, 2);
    component->Disconnect();

    // With no SDK installed at all, the first one's error still tells what is missing.
    component->StopTheSDKs();
    SdkLibrary emptyCd(CamSdk::CD);
    SdkLibrary emptyEds(CamSdk::EDS);
    component = std::make_unique<TCamVorel>(std::make_unique<TCDSDK>(emptyCd),
                                            std::make_unique<camtest::FakeAdapter>(QStringLiteral("PR"), state, 1),
                                            std::make_unique<TEDSDK>(emptyEds));
    EXPECT_EQ(messageOf([&] { component->EnumerateCameras(); }), QStringLiteral("cdDcd.dll could not be found"));
}
