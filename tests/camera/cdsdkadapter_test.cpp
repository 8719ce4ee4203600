/*
 * Tests the real CD-SDK adapter, TCDSDK, against a simulated CD-SDK library that is loaded once
 * from a temporary SDK folder, with fake PR and EDS adapters. CdSim looks up the library's control
 * functions by name to add cameras, set each setting's listed and accepted values, supply pictures
 * and frames, make named calls fail, and read back the log of SDK calls. Each test connects
 * through TCamVorel or calls the adapter directly, then checks the resulting capabilities, events,
 * messages and logged SDK calls. The simulation is cleared before and after each test, so cameras
 * and the log never carry over.
 */
#include "camera/camlib.h"
#include "camera/camvorel.h"
#include "camera/cdsdkadapter.h"
#include "fakeadapter.h"
#include "readerprocess.h"
#include "simsdkfolder.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace camera;

namespace {

QString messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ECamException& e) {
        return e.message();
    }
    return QStringLiteral("(no exception)");
}

struct CdSim
{
    template <typename Fn>
    static Fn get(const char* name)
    {
        // Looks up a named control function in the loaded CD-SDK library; a missing name is
        // reported as a test failure.
        auto f = camtest::simControl<Fn>(CDSDKLibrary(), name);
        if (!f)
            ADD_FAILURE() << "missing " << name;
        return f;
    }
    static int addCamera(const char* model, const char* listName, std::uint32_t battery, std::uint32_t faculty)
    {
        // The owner string passed here is what Connect later reports as the owner.
        return get<int (*)(const char*, const char*, const char*, std::uint32_t, std::uint32_t)>("sim_cd_add_camera")(
            model, listName, "Kwekerij De Roos", battery, faculty);
    }
    // accept empty and acceptAll true: every value is taken.
    static void setting(int cam, const char* name, std::uint32_t value, bool listed, std::vector<std::uint32_t> list,
                        std::vector<std::uint32_t> accept, bool acceptAll = false)
    {
        // A count of -1 for the accepted values tells the simulation to accept every value.
        get<void (*)(int, const char*, std::uint32_t, int, const std::uint32_t*, int, const std::uint32_t*, int)>(
            "sim_cd_setting")(cam, name, value, listed, list.data(), int(list.size()), accept.data(),
                              acceptAll ? -1 : int(accept.size()));
    }
    static void setData(const QByteArray& picture, const QByteArray& frame, int frames, int items)
    {
        // frames and items set how many viewfinder frames are served and how many items a release
        // reports.
        get<void (*)(const void*, int, const void*, int, int, int)>("sim_cd_set_data")(
            picture.constData(), int(picture.size()), frame.constData(), int(frame.size()), frames, items);
    }
    static void fail(const char* name, std::uint32_t code, int times)
    {
        // times sets how many calls to name fail with code; the tests use 1 and -1.
        get<void (*)(const char*, std::uint32_t, int)>("sim_fail")(name, code, times);
    }
    static void waitIdle() { get<void (*)()>("sim_wait_idle")(); }
    static QStringList log() { return camtest::simCallLog(CDSDKLibrary()).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    static void reset()
    {
        // Clears the simulated cameras first, then resets the rest of the simulation, including
        // its call log.
        get<void (*)()>("sim_cd_clear")();
        camtest::simReset(CDSDKLibrary());
    }
};

QByteArray jpeg(int width, int height)
{
    // Encodes a plain image of the given size as JPEG, so pictures and frames can be decoded and
    // measured later.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

class CdAdapterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Allocated once for the whole suite, so the SDK folder stays in place while the library
        // is loaded.
        sdkDir = new QTemporaryDir;
        CDSDKLibrary().setLocation(camtest::makeSdkFolder(sdkDir->filePath(QStringLiteral("sdk")), CamSdk::CD));
        CDSDKLibrary().load();
    }

    void SetUp() override
    {
        CdSim::reset();
        // Only the CD adapter is real; the component owns it, and the raw pointer lets tests call
        // connect directly.
        auto cdAdapter = std::make_unique<TCDSDK>();
        adapter = cdAdapter.get();
        auto state = std::make_shared<camtest::FakeAdapterState>();
        component = std::make_unique<TCamVorel>(std::move(cdAdapter),
                                                std::make_unique<camtest::FakeAdapter>(QStringLiteral("PR"), state, 1),
                                                std::make_unique<camtest::FakeAdapter>(QStringLiteral("EDS"), state, 2));
    }

    void TearDown() override
    {
        // The component is stopped and destroyed before the simulation is cleared, so its shutdown
        // calls still reach a live simulation.
        component->StopTheSDKs();
        component.reset();
        CdSim::reset();
    }

    // The default faculty has bit 30 set, so remote mode is supported; the battery value is
    // reported as power source 2, level 1.
    int connectCamera(std::uint32_t faculty = 0x40000003)
    {
        const int cam = CdSim::addCamera("Canon PowerShot G9", "PowerShot G9 on USB", 0x20000006, faculty);
        component->EnumerateCameras();
        ConnectInfoType info;
        component->Connect(1, 0, info);
        return cam;
    }

    RemoteCapabilityType enterRemote(const QString& folder, bool probe,
                                     ReleaseModeType mode = ReleaseModeOnlyToPC,
                                     ReleaseDataKindType kind = ReleaseDataKindTakeOnlyPicture)
    {
        RemoteCapabilityType caps{};
        component->EnterRemoteMode(mode, kind, caps, folder, probe);
        return caps;
    }

    static QTemporaryDir* sdkDir;
    std::unique_ptr<TCamVorel> component;
    TCDSDK* adapter = nullptr;
};

QTemporaryDir* CdAdapterTest::sdkDir = nullptr;

} // namespace

TEST(CdDataKind, ModeAndKindGiveOneToFifteen)
{
    // The codes follow base[m] × (k + 1) with bases 1, 5 and 4: for example mode 1, kind 2 gives 5
    // × 3 = 15.
    const std::uint32_t expected[3][3] = {{1, 2, 3}, {5, 10, 15}, {4, 8, 12}};
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(TCDSDK::releaseDataKindCode(ReleaseModeType(m), ReleaseDataKindType(k)), expected[m][k]);
}

TEST_F(CdAdapterTest, TetheredSessionLeavesAPictureThatIdentifyReads)
{
    CdSim::setData(jpeg(40, 30), jpeg(8, 6), 20, 4);
    QList<QByteArray> frames;
    QList<std::pair<RemoteEventCallbackType, int>> remote;
    QList<EventCallbackType> events;
    component->OnViewfinderEvent = [&](const QByteArray& f, const ViewfinderPositionType&) { frames << f; };
    component->OnRemoteEvent = [&](RemoteEventCallbackType e, const AdditionNotifyRemoteEventType& d) {
        remote << std::pair(e, int(d.Value));
    };
    component->OnEvent = [&](const EventCallbackType& e) { events << e; };

    const int cam = CdSim::addCamera("Canon PowerShot G9", "PowerShot G9 on USB", 0x20000006, 0x40000003);
    const CameraLists lists = component->EnumerateCameras();
    EXPECT_EQ(*lists.PowerShot, QStringList({"PowerShot G9 on USB"}));
    ConnectInfoType info;
    component->Connect(1, 0, info);
    EXPECT_EQ(info.Kind, 1);
    EXPECT_EQ(info.Name, QStringLiteral("Canon PowerShot G9"));
    EXPECT_EQ(info.Owner, QStringLiteral("Kwekerij De Roos"));
    EXPECT_EQ(info.PowerSource, 2);
    EXPECT_EQ(info.BatteryLevel, 1);
    EXPECT_TRUE(component->RemoteSupported());
    // Mode 1 with kind 2, so the logged kind code is 15, the table's entry for that pair.
    enterRemote(QString(), false, ReleaseModeBothPCAndCamera, ReleaseDataKingTakeBothThumbAndPic);
    EXPECT_TRUE(CdSim::log().contains(QStringLiteral("CDSelectReleaseDataKind 15")));

    component->StartViewfinder(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 5000));
    component->StopViewfinder();
    EXPECT_FALSE(QImage::fromData(frames.first(), "JPEG").isNull());

    component->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.size() >= 2; }, 5000));
    EXPECT_EQ(remote[0], std::pair(RemoteEventCallbackReleaseStart, 0));
    // With both kinds taken, the 4 items from setData are halved to 2.
    EXPECT_EQ(remote[1], std::pair(RemoteEventCallbackReleaseComplete, 2)); // 4 items, thumbnail and picture each
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("powershot.jpg"));
    component->GetReleasedData(file, true);

    // Event 5 keeps the camera awake at once; event 2 from source 2 reaches OnEvent.
    auto fire = CdSim::get<void (*)(int, std::uint32_t, std::uint32_t)>("sim_cd_fire_event");
    fire(cam, 5, 0);
    CdSim::waitIdle();
    fire(cam, 0x20002, 0);
    CdSim::waitIdle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 3000));
    EXPECT_EQ(events.first().Source, 2);
    EXPECT_EQ(events.first().Code, 5);
    // Both readings of this property, one at connect and one at keep-alive, must reach the SDK.
    EXPECT_EQ(CdSim::log().count(QStringLiteral("CDGetDevicePropertyData 134217740")), 2); // connect and keep-alive

    component->ExitRemoteMode();
    component->Disconnect();
    // Disconnect must unregister the event callback that Connect registered.
    EXPECT_TRUE(CdSim::log().contains(QStringLiteral("CDUnregisterEventCallbackFunction 77")));

    // Runs the external identify reader on the downloaded file to confirm that it is the 40×30
    // JPEG picture given to setData.
    const camtest::ReaderResult identify = camtest::runReader(
        QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), file});
    ASSERT_TRUE(identify.finished);
    EXPECT_EQ(QString::fromLatin1(identify.output).trimmed(), QStringLiteral("JPEG 40x30"));
}

TEST_F(CdAdapterTest, ConnectMessagesAndAWalkThatNeverMeetsItsProperty)
{
    component->EnumerateCameras();
    // The component routes an index beyond the CD-SDK list elsewhere; the adapter itself names the case.
    ConnectInfoType info;
    // Through the component, an index beyond the empty CD list connects nothing and leaves Kind 0.
    component->Connect(1, 0, info);
    EXPECT_EQ(info.Kind, 0);
    EXPECT_EQ(messageOf([&] { adapter->connect(0); }),
              QStringLiteral("There seems to be no connected PowerShot cameras connected. Have you called the "
                             "EnumerateCameras function before calling Connect?"));
    CdSim::addCamera("Canon PowerShot G9", "G9", 0x20000006, 3);
    component->EnumerateCameras();
    EXPECT_EQ(messageOf([&] { adapter->connect(1); }),
              QStringLiteral("Not valid value in parameter ConnectToCamera when calling Connect. There are only 1 "
                             "PowerShot cameras connected. Currently is parameter ConnectToCamera = 1"));
    // With every enumeration step failing, the message shows the code as eight hex digits; the
    // enumeration is still released exactly once.
    CdSim::fail("CDEnumDevicePropertyNext", 0xF0, -1);
    EXPECT_EQ(messageOf([&] { adapter->connect(0); }),
              QStringLiteral("CDEnumDevicePropertyNext errorcode 0x000000F0, Enum not applicable"));
    EXPECT_EQ(CdSim::log().count(QStringLiteral("CDEnumDevicePropertyRelease")), 1);
}

TEST_F(CdAdapterTest, RemoteSupportedFollowsBit30AndAFailureSaysYes)
{
    // 0x00000003 lacks bit 30, so remote mode is reported as unsupported.
    connectCamera(0x00000003);
    EXPECT_FALSE(component->RemoteSupported());
    // One failed faculty query makes RemoteSupported answer true instead of throwing.
    CdSim::fail("CDGetReleaseControlFaculty", 0x81, 1);
    EXPECT_TRUE(component->RemoteSupported());
}

TEST_F(CdAdapterTest, WithoutFacultyBitOneOnlyTheHeaderIsFilled)
{
    // Bit 30 keeps remote mode supported; without bit 1 only the header is filled, and no shooting
    // mode is set.
    connectCamera(0x40000015); // bits 0, 2 and 4
    QTemporaryDir settings;
    const RemoteCapabilityType caps = enterRemote(settings.path(), true);
    // The header holds bits 0 to 4 of the faculty, one byte each: 1, 0, 1, 0, 1.
    const std::uint8_t header[5] = {1, 0, 1, 0, 1};
    EXPECT_EQ(std::memcmp(caps.Header, header, 5), 0);
    for (int i = 0; i < RemoteCapabilityFlagsSize; ++i)
        EXPECT_EQ(caps.flags()[i], 0) << i;
    EXPECT_TRUE(CdSim::log().filter(QStringLiteral("CDSetShootingMode")).isEmpty());
}

TEST_F(CdAdapterTest, ListAndProbeModesPerSetting)
{
    const int cam = connectCamera();
    // White balance probed: Auto, Daylight and FluorescentLight taken.
    CdSim::setting(cam, "WBSetting", 0, false, {}, {0, 1, 14});
    // Av listed; Tv not listed and the manual mode refused, so never probed.
    CdSim::setting(cam, "AvValue", 16, true, {16, 19, 0xFFFF}, {}, true);
    // Tv is neither listed nor probed, since the manual mode it needs is refused; only the first
    // Tv entry is set.
    CdSim::setting(cam, "TvValue", 24, false, {}, {}, true);
    CdSim::setting(cam, "ShootingMode", 1, false, {}, {0, 1, 2, 3});
    CdSim::setting(cam, "ExposureComp", 24, false, {}, {24});
    CdSim::setting(cam, "ImageFormatAttribute", 3 << 16 | 0, true, {3 << 16 | 0, 2 << 16 | 2}, {}, true);
    CdSim::setting(cam, "rel:134217740", 0x48, true, {0, 0x48, 0x50}, {}, true); // ISO listed
    QList<int> progress;
    component->OnRemoteProbeParamEvent = [&](int p) { progress << p; };
    QTemporaryDir settings;
    const RemoteCapabilityType caps = enterRemote(settings.path(), true);

    EXPECT_EQ(caps.Header[1], 1);
    const std::vector<int> wb = {RemoteFormatWBAuto, RemoteFormatWBDaylight, RemoteFormatWBFluorescentLight};
    for (int o = 0; o < RemoteFormatWBTypeCount; ++o)
        EXPECT_EQ(caps.WB[o], std::count(wb.begin(), wb.end(), o)) << o;
    EXPECT_EQ(caps.AV[RemoteFormatAV1_4], 1);
    EXPECT_EQ(caps.AV[RemoteFormatAV1_6], 1);
    EXPECT_EQ(caps.AV[RemoteFormatAV91_0], 1);
    EXPECT_EQ(caps.TV[0], 1);
    EXPECT_TRUE(CdSim::log().filter(QStringLiteral("CDSetTvValue")).size() <= 1); // only the restore
    EXPECT_EQ(caps.ShootingMode[RemoteFormatShootingModeAuto], 1);
    EXPECT_EQ(caps.ShootingMode[RemoteFormatShootingModeManual], 0);
    EXPECT_EQ(caps.ExposureComp[RemoteFormatExposureComp0], 1);
    EXPECT_EQ(caps.ExposureComp[0], 0);
    // Members without a code are offered as the no-code value and refused.
    EXPECT_TRUE(CdSim::log().contains(QStringLiteral("CDSetExposureComp 255")));
    EXPECT_EQ(caps.Quality[RemoteFormatQualityFine], 1);
    EXPECT_EQ(caps.Size[RemoteFormatSizeLarge], 1);
    EXPECT_EQ(caps.Size[RemoteFormatSizeSmall], 1);
    EXPECT_EQ(caps.ISO[RemoteFormatISOAuto], 1);
    EXPECT_EQ(caps.ISO[RemoteFormatISO100], 1);
    EXPECT_EQ(caps.ISO[RemoteFormatISO200], 1);
    EXPECT_EQ(caps.DriveMode[0], 1);
    EXPECT_EQ(caps.ColorSpace[0], 1);
    EXPECT_EQ(caps.WBShift, 0);
    // Probe progress arrives through queued events, so they are pumped until the queue is empty
    // before progress is checked.
    while (component->queuedEntries() > 0)
        component->PumpEvents();
    EXPECT_EQ(progress.first(), 6);
    EXPECT_EQ(progress.last(), 100);
    // Left in Program, and the file is there for the next time.
    EXPECT_EQ(CdSim::log().filter(QStringLiteral("CDSetShootingMode")).last(), QStringLiteral("CDSetShootingMode 1"));
    EXPECT_TRUE(QFileInfo::exists(RemoteSettingsFileName(settings.path(), QStringLiteral("Canon PowerShot G9"),
                                                         RemoteFormatShootingModeProgram)));
}

TEST_F(CdAdapterTest, ApplyFormatWithQualityButNoSizeLeavesTheFormat)
{
    connectCamera();
    // Clears the log left by connecting, so only the calls made by ApplyFormat are compared.
    camtest::simReset(CDSDKLibrary());
    RemoteFormatType v;
    v.Quality = RemoteFormatQualityFine;
    v.WB = RemoteFormatWBKelvin;
    v.ColorTemperature = 0x12345;
    v.FlashComp = RemoteFormatFlashComp0;
    adapter->ApplyFormat(v);
    // Quality without a size writes no image format; the Kelvin white balance adds a second write
    // for the colour temperature, then the flash compensation follows.
    EXPECT_EQ(CdSim::log(), QStringList({"CDSetWBSetting 9", "CDSetrel:4352 9029", "CDSetFlashComp 24"}));
}
