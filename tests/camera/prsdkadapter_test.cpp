/*
 * Tests the PowerShot path: the PTP dataset parsers on hand-built bytes, then the real CD and PR
 * adapters against simulated libraries, with a fake in the EOS slot. Both simulated libraries are
 * loaded once per suite, and each test clears their scripted cameras and resets the PR call log.
 * Cameras are added through exported control functions, and declared operation and property
 * support drives what the probe reports. Tests check merged camera lists, the index rules of
 * connect, probe progress and flags, and a full tethered session whose saved file is read back by
 * an external tool.
 */
#include "camera/camlib.h"
#include "camera/camvorel.h"
#include "camera/cdsdkadapter.h"
#include "camera/prsdkadapter.h"
#include "camera/ptpdataset.h"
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

// Same lookup as EdsSim::get, but for a chosen library: a missing control function is recorded as
// a non-fatal failure and the null result is returned.
template <typename Fn>
Fn control(const SdkLibrary& library, const char* name)
{
    auto f = camtest::simControl<Fn>(library, name);
    if (!f)
        ADD_FAILURE() << "missing " << name;
    return f;
}

// Every PR camera gets battery values 2 and 3, which Connect reports as power source 2 and level
// 3; the return value is the simulator's camera handle.
int addPr(const char* name)
{
    return control<int (*)(const char*, const char*, std::uint16_t, std::uint32_t)>(PRSDKLibrary(), "sim_pr_add_camera")(
        name, "Kwekerij De Lelie", 2, 3);
}

void addCd(const char* name)
{
    control<int (*)(const char*, const char*, const char*, std::uint32_t, std::uint32_t)>(CDSDKLibrary(),
                                                                                           "sim_cd_add_camera")(
        name, name, "", 0x20000006, 0x40000003);
}

// Declares which PTP operations and device properties the simulated camera supports; the probe
// only queries properties listed here.
void support(int cam, std::vector<std::uint16_t> operations, std::vector<std::uint16_t> properties)
{
    control<void (*)(int, const std::uint16_t*, int, const std::uint16_t*, int)>(PRSDKLibrary(), "sim_pr_support")(
        cam, operations.data(), int(operations.size()), properties.data(), int(properties.size()));
}

void describe(int cam, std::uint16_t code, std::vector<std::uint32_t> values)
{
    control<void (*)(int, std::uint16_t, const std::uint32_t*, int)>(PRSDKLibrary(), "sim_pr_desc")(
        cam, code, values.data(), int(values.size()));
}

QStringList prLog()
{
    return camtest::simCallLog(PRSDKLibrary()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class PrAdapterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sdkDir = new QTemporaryDir;
        CDSDKLibrary().setLocation(camtest::makeSdkFolder(sdkDir->filePath(QStringLiteral("cd")), CamSdk::CD));
        CDSDKLibrary().load();
        PRSDKLibrary().setLocation(camtest::makeSdkFolder(sdkDir->filePath(QStringLiteral("pr")), CamSdk::PR));
        PRSDKLibrary().load();
    }

    // The OS-version flag is cleared for every test and set back to true in TearDown. The
    // component gets real CD and PR adapters and a fake EOS adapter.
    void SetUp() override
    {
        TCamVorel::setWindows6OrLater(false);
        control<void (*)()>(PRSDKLibrary(), "sim_pr_clear")();
        control<void (*)()>(CDSDKLibrary(), "sim_cd_clear")();
        camtest::simReset(PRSDKLibrary());
        auto prAdapter = std::make_unique<TPRSDK>();
        adapter = prAdapter.get();
        auto state = std::make_shared<camtest::FakeAdapterState>();
        component = std::make_unique<TCamVorel>(std::make_unique<TCDSDK>(), std::move(prAdapter),
                                                std::make_unique<camtest::FakeAdapter>(QStringLiteral("EDS"), state, 2));
    }

    void TearDown() override
    {
        component->StopTheSDKs();
        component.reset();
        control<void (*)()>(PRSDKLibrary(), "sim_pr_clear")();
        TCamVorel::setWindows6OrLater(true);
    }

    static QTemporaryDir* sdkDir;
    std::unique_ptr<TCamVorel> component;
    TPRSDK* adapter = nullptr;
};

QTemporaryDir* PrAdapterTest::sdkDir = nullptr;

} // namespace

TEST(PtpDataset, DeviceInfoAndPropertyValues)
{
    QByteArray info;
    // Appends v as width little-endian bytes.
    auto put = [&](std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i)
            info.append(char((v >> (8 * i)) & 0xFF));
    };
    // Fields in PTP DeviceInfo order: versions, a one-character description string, a functional
    // mode, then three arrays with 32-bit counts holding two operations, no events and one
    // property.
    put(100, 2);
    put(11, 4);
    put(100, 2);
    put(1, 1);
    put('x', 2);
    put(2, 2);
    put(2, 4);
    put(0x9008, 2);
    put(0x9014, 2);
    put(0, 4);
    put(1, 4);
    put(0xD02A, 2);
    const auto parsed = ReadPtpDeviceInfo(info);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->operations, QList<std::uint16_t>({0x9008, 0x9014}));
    EXPECT_EQ(parsed->properties, QList<std::uint16_t>({0xD02A}));
    // Dropping the last byte cuts the property array short, so parsing must fail as a whole.
    EXPECT_FALSE(ReadPtpDeviceInfo(info.left(info.size() - 1)));
    // A count far beyond the data is refused, not read.
    QByteArray huge = info.left(info.size() - 6);
    huge.append("\xff\xff\xff\x7f", 4);
    EXPECT_FALSE(ReadPtpDeviceInfo(huge));

    QByteArray desc;
    // Swapping with the empty desc leaves info empty, so the lambda builds the property
    // description from scratch.
    info.swap(desc);
    put(0xD01C, 2);
    put(4, 2);
    put(1, 1);
    put(0x48, 2);
    put(0x48, 2);
    put(2, 1);
    put(2, 2);
    put(0x48, 2);
    put(0x50, 2);
    EXPECT_EQ(ReadPtpPropertyValues(info, 2), QList<std::uint32_t>({0x48, 0x50}));
    EXPECT_FALSE(ReadPtpPropertyValues(info.left(info.size() - 1), 2));
}

// S90 is listed by both SDKs but appears once. CdDeviceCount of 1 shows that only the A640 is
// counted as an old camera. PowerShot index 1, after that one old camera, connects the S90 through
// the PR adapter.
TEST_F(PrAdapterTest, ACameraBothSdksListAppearsOnceAsAPrCamera)
{
    addCd("PowerShot A640");
    addCd("PowerShot S90");
    addPr("PowerShot S90");
    const CameraLists lists = component->EnumerateCameras();
    EXPECT_EQ(*lists.PowerShot, QStringList({"PowerShot A640", "PowerShot S90"}));
    EXPECT_EQ(CdDeviceCount(), 1);
    ConnectInfoType info;
    component->Connect(1, 1, info);
    EXPECT_EQ(info.Name, QStringLiteral("PowerShot S90"));
    EXPECT_EQ(info.Owner, QStringLiteral("Kwekerij De Lelie"));
    EXPECT_EQ(info.PowerSource, 2);
    EXPECT_EQ(info.BatteryLevel, 3);
}

// PR indices follow the old cameras. With two old cameras and one new, index 3 maps to 3 - 2 = 1,
// which is not below the one new camera, and index 1 maps to 1 - 2 = -1, which is below zero.
// Index 2 with no new cameras gets the "none connected" message.
TEST_F(PrAdapterTest, ConnectMessagesCountOldAndNewCameras)
{
    addCd("PowerShot A640");
    addCd("PowerShot A700");
    component->EnumerateCameras();
    EXPECT_EQ(messageOf([&] { adapter->connect(2); }),
              QStringLiteral("There seems to be no connected PowerShot cameras (newer than S80) connected. Have you "
                             "called the EnumerateCameras function before calling Connect?"));
    addPr("PowerShot G11");
    component->EnumerateCameras();
    EXPECT_EQ(messageOf([&] { adapter->connect(3); }),
              QStringLiteral("Not valid value in parameter ConnectToCamera when calling Connect (PR). There are only 1 "
                             "new PowerShot cameras connected. Currently is parameter ConnectToCamera = 3 and2 old "
                             "Powershot cameras connected"));
    EXPECT_EQ(messageOf([&] { adapter->connect(1); }),
              QStringLiteral("Not valid value in parameter ConnectToCamera when calling Connect (PR). Value must be at "
                             "least zero. Currently ConnectToCamera = 1 and2 old Powershot cameras connected"));
}

// Release control is started before the unsupported release mode is refused, and no property
// description is read; afterwards the component is not in remote mode.
TEST_F(PrAdapterTest, BothPcAndCameraFailsAfterReleaseControlBeforeProbing)
{
    addPr("PowerShot G11");
    component->EnumerateCameras();
    ConnectInfoType info;
    component->Connect(1, 0, info);
    RemoteCapabilityType caps{};
    EXPECT_EQ(messageOf([&] {
                  component->EnterRemoteMode(ReleaseModeBothPCAndCamera, ReleaseDataKindTakeOnlyPicture, caps,
                                             QString(), true);
              }),
              QStringLiteral("Release to both camera and PC does not work for the connected camera"));
    EXPECT_TRUE(prLog().contains(QStringLiteral("PR_InitiateReleaseControl")));
    EXPECT_TRUE(prLog().filter(QStringLiteral("PR_GetDevicePropDesc")).isEmpty());
    EXPECT_FALSE(component->remoteMode());
}

// With no properties supported, each capability array reports only its index 0 flag. The probe
// still runs all 21 steps, each reported as 100*k/21 rounded, e.g. step 3 gives 14.29, reported as
// 14.
TEST_F(PrAdapterTest, NoPropertiesGiveEveryNotUsedFlagAndTwentyOneSteps)
{
    const int cam = addPr("PowerShot G11");
    support(cam, {0x9008}, {});
    component->EnumerateCameras();
    ConnectInfoType info;
    component->Connect(1, 0, info);
    EXPECT_TRUE(component->RemoteSupported());
    QList<int> progress;
    component->OnRemoteProbeParamEvent = [&](int p) { progress << p; };
    RemoteCapabilityType caps{};
    QTemporaryDir settings;
    component->EnterRemoteMode(ReleaseModeOnlyToPC, ReleaseDataKindTakeOnlyPicture, caps, settings.path(), true);
    while (component->queuedEntries() > 0)
        component->PumpEvents();
    const QList<int> expected = {5, 10, 14, 19, 24, 29, 33, 38, 43, 48, 52, 57, 62, 67, 71, 76, 81, 86, 90, 95, 100};
    EXPECT_EQ(progress, expected);
    for (const std::uint8_t* f : {caps.Size, caps.Quality, caps.ShootingMode, caps.AV, caps.TV, caps.ExposureComp,
                                  caps.WB, caps.AFDist, caps.AFFocusingPoint, caps.AFLight, caps.Flash, caps.FlashComp,
                                  caps.DriveMode, caps.Metering, caps.ISO, caps.Level1, caps.Level2, caps.Level3,
                                  caps.PhotoEffect, caps.Beep, caps.SecondaryQuality, caps.ColorSpace, caps.AFMode})
        EXPECT_EQ(f[0], 1);
    EXPECT_TRUE(QFileInfo::exists(RemoteSettingsFileName(settings.path(), QStringLiteral("PowerShot G11"), 0)));
    EXPECT_TRUE(prLog().contains(QStringLiteral("PR_SetDevicePropValue 53289 2"))); // 0xD029: picture to the PC
}

// The picture is a 24x16 JPEG so that the saved file can be told apart from the 5-byte "frame"
// data used for live view.
TEST_F(PrAdapterTest, TetheredSessionLeavesAPictureThatIdentifyReads)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    control<void (*)(const void*, int, const void*, int, int)>(PRSDKLibrary(), "sim_pr_set_data")(
        picture.constData(), int(picture.size()), "frame", 5, 3);

    const int cam = addPr("PowerShot G11");
    // The supported operations and described properties set the capability flags checked below.
    support(cam, {0x9008, 0x900B}, {0xD013, 0xD00E, 0xD02A});
    describe(cam, 0xD013, {0, 1, 14});
    describe(cam, 0xD00E, {0, 2});
    component->EnumerateCameras();
    ConnectInfoType info;
    component->Connect(1, 0, info);
    QList<RemoteEventCallbackType> remote;
    component->OnRemoteEvent = [&](RemoteEventCallbackType e, const AdditionNotifyRemoteEventType&) { remote << e; };
    QList<QByteArray> frames;
    component->OnViewfinderEvent = [&](const QByteArray& f, const ViewfinderPositionType&) { frames << f; };
    RemoteCapabilityType caps{};
    component->EnterRemoteMode(ReleaseModeOnlyToPC, ReleaseDataKindTakeOnlyPicture, caps, QString(), true);
    EXPECT_EQ(caps.Header[0], 1);
    EXPECT_EQ(caps.Header[2], 1);
    EXPECT_EQ(caps.Header[4], 0);
    EXPECT_EQ(caps.WB[RemoteFormatWBFluorescentLight], 1);
    EXPECT_EQ(caps.DriveMode[RemoteFormatDriveMode10SecSelfTimer], 1);
    EXPECT_EQ(caps.DriveMode[RemoteFormatDriveMode2SecSelfTimer], 1);

    component->StartViewfinder(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 5000));
    component->StopViewfinder();

    component->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.contains(RemoteEventCallbackReleaseComplete); }, 5000));
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("g11.jpg"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    component->GetReleasedData(file, true);
    // The log entry shows that the size of the existing 100000-byte file is passed to the SDK on
    // download.
    EXPECT_TRUE(prLog().contains(QStringLiteral("PR_RC_GetReleasedData 4660 49160 100000")));
    const camtest::ReaderResult identify = camtest::runReader(
        QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), file});
    ASSERT_TRUE(identify.finished);
    EXPECT_EQ(QString::fromLatin1(identify.output).trimmed(), QStringLiteral("JPEG 24x16"));
    EXPECT_EQ(QFileInfo(file).size(), picture.size());
    component->ExitRemoteMode();
    component->Disconnect();
    // Leaving remote mode and disconnecting must clear the PR event callback.
    EXPECT_TRUE(prLog().contains(QStringLiteral("PR_ClearEventCallBack")));
}
