/*
 * Tests TCamVorel's routing between the CD, PR and EDS adapters, using the FakeRig's fake
 * adapters, which record every call in a shared list of strings. Each test drives the component
 * through its public calls and checks those recorded calls against the order and texts the
 * component must produce. Camera notifications are injected through the static handlers, each
 * keyed by the component's instance number, and PumpEvents delivers them. The static Windows-6
 * flag chooses whether the PR adapter takes part, so every test begins and ends with it set to
 * true.
 */
#include "camera/camvorel.h"
#include "fakeadapter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace camera;
using camtest::FakeRig;

namespace {

// Gives the message of an ECamException thrown by f, or a fixed marker when nothing is thrown; any
// other exception type is not caught here and leaves the test.
QString messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ECamException& e) {
        return e.message();
    }
    return QStringLiteral("(no exception)");
}

class CamVorelTest : public ::testing::Test
{
protected:
    // The flag is static and shared by all components, so each test starts from true, which keeps
    // the PR adapter out unless a test turns it on.
    void SetUp() override { TCamVorel::setWindows6OrLater(true); }
    void TearDown() override
    {
        // Stops the SDKs before the rig is destroyed, and restores the static flag a test may have
        // cleared so the next test is not affected.
        rig.component->StopTheSDKs();
        TCamVorel::setWindows6OrLater(true);
    }

    void connectEos()
    {
        rig.eds->cameras = {QStringLiteral("Canon EOS 40D")};
        rig.component->EnumerateCameras();
        ConnectInfoType info;
        // Kind 2 routes to the EDS adapter, as the Kind check in the session test shows; index 0
        // is the single fake EOS camera.
        rig.component->Connect(2, 0, info);
    }

    void enterRemote()
    {
        RemoteCapabilityType caps{};
        // An empty settings folder and probe false, so no capabilities are probed and caps stays
        // zeroed.
        rig.component->EnterRemoteMode(ReleaseModeOnlyToPC, ReleaseDataKindTakeOnlyPicture, caps, QString(), false);
    }

    FakeRig rig;
};

} // namespace

TEST_F(CamVorelTest, OperationsOutOfOrderGiveTheirTexts)
{
    TCamVorel& c = *rig.component;
    ViewfinderInfoType info;
    RemoteCapabilityType caps{};
    const QString noCamera = QStringLiteral("No camera is connected");
    const QString noRemote = QStringLiteral("Camera not in remote mode");
    struct Row { const char* what; std::function<void()> call; QString text; };
    // Each call runs with no camera connected; the first three check remote mode before the
    // connection, so they report the remote-mode text instead of the connection text.
    const Row rows[] = {
        {"StartViewfinder", [&] { c.StartViewfinder(false); }, noRemote},
        {"Release", [&] { c.Release(); }, noRemote},
        {"GetReleasedData", [&] { c.GetReleasedData(QStringLiteral("x.jpg"), true); }, noRemote},
        {"GetViewfinderInfo", [&] { c.GetViewfinderInfo(info); }, QStringLiteral("Camera not in viewfinder mode")},
        {"RemoteSupported", [&] { c.RemoteSupported(); }, noCamera},
        {"EnterRemoteMode", [&] { c.EnterRemoteMode(ReleaseModeOnlyToCamera, ReleaseDataKindTakeOnlyThumbnail, caps, QString(), false); }, noCamera},
        {"KeepAlive", [&] { c.KeepAlive(); }, noCamera},
    };
    for (const Row& r : rows)
        EXPECT_EQ(messageOf(r.call), r.text) << r.what;
    // Stored before the connection check.
    EXPECT_EQ(c.releaseMode(), ReleaseModeOnlyToCamera);
    EXPECT_FALSE(c.remoteMode());
    // Nothing to do without a camera.
    EXPECT_NO_THROW(c.StopViewfinder());
    EXPECT_NO_THROW(c.ExitRemoteMode());
    // Failing calls must not reach any adapter, not even to start an SDK, so the recorded list
    // stays empty.
    EXPECT_TRUE(rig.state->calls.isEmpty()) << rig.state->calls.join(QLatin1Char('|')).toStdString();
}

TEST_F(CamVorelTest, EosSessionRunsInTheCallersOrder)
{
    TCamVorel& c = *rig.component;
    connectEos();
    EXPECT_EQ(c.connectInfo().Kind, 2);
    EXPECT_TRUE(c.RemoteSupported());
    enterRemote();
    EXPECT_TRUE(c.remoteMode());
    c.StartViewfinder(false);
    EXPECT_TRUE(c.eosTimerRunning());
    ViewfinderInfoType info;
    c.GetViewfinderInfo(info);
    EXPECT_EQ(info.PointCount, 1);
    c.Release();
    c.GetReleasedData(QStringLiteral("/tmp/x.jpg"), true);
    c.StopViewfinder();
    EXPECT_FALSE(c.eosTimerRunning());
    EXPECT_EQ(messageOf([&] { c.GetViewfinderInfo(info); }), QStringLiteral("Camera not in viewfinder mode"));
    c.ExitRemoteMode();
    c.Disconnect();
    EXPECT_EQ(c.connectInfo().Kind, 0);
    c.StopTheSDKs();
    // StartViewfinder asks the EDS adapter once for focus information, which is where PointCount
    // comes from. Only CD and EDS start and finish, because the flag is true; the PR adapter never
    // appears.
    EXPECT_EQ(rig.state->calls,
              QStringList({"CD start", "EDS start", "CD enumerate", "EDS enumerate", "EDS connect 0",
                           "EDS enterRemoteMode", "EDS startViewfinder", "EDS getFocusInfo", "EDS release",
                           "EDS download /tmp/x.jpg 1", "EDS stopViewfinder", "EDS exitRemoteMode", "EDS disconnect",
                           "CD finish", "EDS finish"}));
}

TEST_F(CamVorelTest, SecondConnectIsRefusedAndKeepsTheRouting)
{
    // Clearing the flag lets the PR adapter's cameras join the PowerShot list after the CD ones.
    TCamVorel::setWindows6OrLater(false);
    TCamVorel& c = *rig.component;
    rig.cd->cameras = {QStringLiteral("PowerShot A")};
    rig.pr->cameras = {QStringLiteral("PowerShot B")};
    rig.pr->firstIndex = 1;
    const CameraLists lists = c.EnumerateCameras();
    EXPECT_EQ(*lists.PowerShot, QStringList({"PowerShot A", "PowerShot B"}));
    ConnectInfoType info;
    // Index 1 lies past the single CD camera, so it goes to the PR adapter, as the later "PR
    // connect 1" entry confirms.
    c.Connect(1, 1, info);
    EXPECT_EQ(info.Name, QStringLiteral("PowerShot B"));
    // The refused call must leave the routing in place: the index stays 1 and KeepAlive still goes
    // to PR.
    EXPECT_EQ(messageOf([&] { c.Connect(1, 0, info); }), QStringLiteral("Camera already connected."));
    EXPECT_EQ(c.cameraIndex(), 1);
    c.KeepAlive();
    EXPECT_EQ(rig.state->calls.last(), QStringLiteral("PR keepAlive"));
    EXPECT_TRUE(rig.state->calls.contains(QStringLiteral("PR connect 1")));
    c.Disconnect();
    // After a disconnect, index 0 falls inside the CD list and routes there.
    c.Connect(1, 0, info);
    EXPECT_EQ(info.Name, QStringLiteral("PowerShot A"));
    c.KeepAlive();
    EXPECT_EQ(rig.state->calls.last(), QStringLiteral("CD keepAlive"));
}

// The flag is true from SetUp, so the PR camera is left out of the list and index 1 finds no
// camera, leaving Kind 0.
TEST_F(CamVorelTest, OnLinuxThePRSdkIsNeverStartedOrConnected)
{
    TCamVorel& c = *rig.component;
    rig.cd->cameras = {QStringLiteral("PowerShot A")};
    rig.pr->cameras = {QStringLiteral("PowerShot B")};
    EXPECT_EQ(*c.EnumerateCameras().PowerShot, QStringList({"PowerShot A"}));
    ConnectInfoType info;
    c.Connect(1, 1, info);
    EXPECT_EQ(info.Kind, 0);
    for (const QString& call : rig.state->calls)
        EXPECT_FALSE(call.startsWith(QLatin1String("PR"))) << call.toStdString();
}

TEST_F(CamVorelTest, IntervalZeroStartsLiveViewButPollsNothing)
{
    TCamVorel& c = *rig.component;
    // An interval of 0 starts live view on the camera but starts no polling timer.
    c.EOSViewfinderRefreshInterval = 0;
    int frames = 0;
    c.OnViewfinderEvent = [&](const QByteArray&, const ViewfinderPositionType&) { ++frames; };
    connectEos();
    enterRemote();
    c.StartViewfinder(false);
    EXPECT_TRUE(rig.state->calls.contains(QStringLiteral("EDS startViewfinder")));
    EXPECT_FALSE(c.eosTimerRunning());
    // Spins the event loop for 80 ms so that a timer, if one had started, would have fetched
    // frames.
    QTest::qWait(80);
    EXPECT_EQ(rig.eds->framesServed, 0);
    EXPECT_EQ(frames, 0);
}

TEST_F(CamVorelTest, EosTimerDeliversFramesWithTheirPosition)
{
    TCamVorel& c = *rig.component;
    // A 10 ms interval starts the timer; the fake serves the frame "frame" with a valid position,
    // reported as Valid 1.
    c.EOSViewfinderRefreshInterval = 10;
    QByteArray last;
    int valid = 0;
    c.OnViewfinderEvent = [&](const QByteArray& jpeg, const ViewfinderPositionType& p) {
        last = jpeg;
        valid = p.Valid;
    };
    connectEos();
    enterRemote();
    c.StartViewfinder(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !last.isEmpty(); }, 2000));
    EXPECT_EQ(last, QByteArray("frame"));
    EXPECT_EQ(valid, 1);
}

TEST_F(CamVorelTest, OneFrameInFlightThenTheNext)
{
    TCamVorel& c = *rig.component;
    QList<QByteArray> got;
    c.OnViewfinderEvent = [&](const QByteArray& jpeg, const ViewfinderPositionType&) { got << jpeg; };
    const int n = c.instanceNumber();
    // Frames injected before a pump: the second finds a frame already queued and is dropped, so
    // only "one" waits.
    TCamVorel::cdViewfinderFrame(n, "one", 3);
    TCamVorel::cdViewfinderFrame(n, "two", 3);
    EXPECT_EQ(c.queuedEntries(), 1u);
    c.PumpEvents();
    // Once the pump has taken "one", the queue can hold a frame again, so "three" is kept and
    // delivered.
    TCamVorel::cdViewfinderFrame(n, "three", 5);
    c.PumpEvents();
    EXPECT_EQ(got, QList<QByteArray>({"one", "three"}));
}

TEST_F(CamVorelTest, HandlersMapSdkNotificationsToEvents)
{
    TCamVorel& c = *rig.component;
    QStringList seen;
    c.OnEvent = [&](const EventCallbackType& e) { seen << QStringLiteral("event %1 %2").arg(e.Source).arg(e.Code); };
    c.OnRemoteEvent = [&](RemoteEventCallbackType e, const AdditionNotifyRemoteEventType& d) {
        seen << QStringLiteral("remote %1 %2 %3").arg(int(e)).arg(d.InfoType).arg(d.Value);
    };
    const int n = c.instanceNumber();
    RemoteCapabilityType caps{};
    // ReleaseDataKind and ReleaseMode are stored even when the connection check fails.
    EXPECT_ANY_THROW(c.EnterRemoteMode(ReleaseModeOnlyToPC, ReleaseDataKingTakeBothThumbAndPic, caps, QString(), false));
    TCamVorel::cdCameraEvent(n, 0x20001, 0x14); // source 2, parameter low bits 4
    TCamVorel::cdCameraEvent(n, 0x4000D, 0);    // source 3, code 8
    TCamVorel::cdCameraEvent(n, 0x10003, 0);    // unknown source
    // With both kinds selected the item count 5 is halved to 2 by integer division, giving "remote
    // 2 1 2".
    TCamVorel::cdReleaseEvent(n, 29, 5);        // both kinds: halved
    TCamVorel::cdReleaseEvent(n, 33, 9);
    TCamVorel::cdReleaseEvent(n, 99, 9);
    TCamVorel::edsPropertyEvent(n, 0x102);
    TCamVorel::edsPropertyEvent(n, 0x103);
    TCamVorel::edsStateEvent(n, 0x306);
    EXPECT_TRUE(TCamVorel::edsObjectEvent(n, [](CamAdapter&) { return TCamVorel::EdsObjectKind::ReleasedImage; }));
    TCamVorel::prEvent(n, 0xC00A, 3, QByteArray());
    // Keeps pumping until the queue is empty, so every queued notification reaches a handler
    // before the list is compared.
    while (c.queuedEntries() > 0)
        c.PumpEvents();
    // Entries follow the order the notifications were raised; the unknown CD source still gives an
    // event, with source 0.
    EXPECT_EQ(seen, QStringList({"event 2 2", "event 3 8", "event 0 6", "remote 2 1 2", "remote 6 0 0",
                                 "remote 0 0 0", "event 1 14", "event 3 9", "remote 8 2 2", "event 2 3"}));

    // Releasing only to the camera reports no item count.
    EXPECT_ANY_THROW(c.EnterRemoteMode(ReleaseModeOnlyToCamera, ReleaseDataKindTakeOnlyPicture, caps, QString(), false));
    TCamVorel::cdReleaseEvent(n, 29, 5);
    c.PumpEvents();
    // The same release notification now reports a count of 0, because the mode is only-to-camera.
    EXPECT_EQ(seen.last(), QStringLiteral("remote 2 1 0"));

    // Without a handler nothing is queued, and an EOS object is handed back for release.
    c.OnRemoteEvent = nullptr;
    // The callback returns false when nothing is queued, so the caller keeps the object and
    // releases it.
    EXPECT_FALSE(TCamVorel::edsObjectEvent(n, [](CamAdapter&) { return TCamVorel::EdsObjectKind::CardImage; }));
    TCamVorel::cdReleaseEvent(n, 29, 5);
    EXPECT_EQ(c.queuedEntries(), 0u);
}

TEST_F(CamVorelTest, KeepAliveNotificationsCallTheAdapterAtOnce)
{
    TCamVorel& c = *rig.component;
    c.OnEvent = [](const EventCallbackType&) {};
    connectEos();
    // This state notification makes the component call the adapter's keepAlive at once, inside the
    // handler, instead of queueing an event.
    TCamVorel::edsStateEvent(c.instanceNumber(), 0x303);
    EXPECT_EQ(rig.state->calls.last(), QStringLiteral("EDS keepAlive"));
    EXPECT_EQ(c.queuedEntries(), 0u);
}

TEST_F(CamVorelTest, EventsStillArriveAfterStopTheSDKsAndAReconnect)
{
    TCamVorel& c = *rig.component;
    int events = 0;
    c.OnEvent = [&](const EventCallbackType&) { ++events; };
    connectEos();
    // Connecting starts the event pump; StopTheSDKs stops it, and the next Connect must start it
    // again.
    EXPECT_TRUE(c.pumpRunning());
    c.Disconnect();
    c.StopTheSDKs();
    EXPECT_FALSE(c.pumpRunning());
    ConnectInfoType info;
    c.EnumerateCameras();
    c.Connect(2, 0, info);
    EXPECT_TRUE(c.pumpRunning());
    TCamVorel::edsStateEvent(c.instanceNumber(), 0x301);
    // The test never calls PumpEvents, so the event can only arrive through the restarted pump
    // while qWaitFor runs the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return events == 1; }, 2000));
}

TEST_F(CamVorelTest, AHandlerForADestroyedComponentDoesNothing)
{
    int n = -1;
    {
        // A second rig whose component is destroyed inside this block; its instance number is kept
        // so handlers can target it afterwards.
        FakeRig other;
        other.component->OnEvent = [](const EventCallbackType&) { ADD_FAILURE() << "event after destruction"; };
        n = other.component->instanceNumber();
        other.eds->cameras = {QStringLiteral("Canon EOS 40D")};
        other.component->EnumerateCameras();
        ConnectInfoType info;
        other.component->Connect(2, 0, info);
        other.component->StopTheSDKs();
        // The destructor disconnects, which unregisters the adapter's callbacks.
        other.component.reset();
        // The destructor still disconnects even though StopTheSDKs has already run.
        EXPECT_EQ(other.state->calls.last(), QStringLiteral("EDS disconnect"));
    }
    // Notifications for the stale instance number must be ignored; if one reached the handler,
    // ADD_FAILURE would fail the test.
    TCamVorel::cdCameraEvent(n, 0x20001, 6);
    TCamVorel::edsStateEvent(n, 0x301);
    TCamVorel::prViewfinderFrame(n, "x", 1);
}

TEST_F(CamVorelTest, DirectModeFrameReachesItsHandlerOnTheMainThread)
{
    TCamVorel::setWindows6OrLater(false);
    TCamVorel& c = *rig.component;
    rig.pr->cameras = {QStringLiteral("PowerShot B")};
    c.EnumerateCameras();
    ConnectInfoType info;
    // With the flag cleared and no CD cameras, index 0 is the PR camera.
    c.Connect(1, 0, info);
    enterRemote();
    // Direct mode is requested; the handler is set afterwards, so it is looked up when the frame
    // is delivered.
    c.StartViewfinder(true);
    QThread* handlerThread = nullptr;
    c.OnViewfinderEvent = [&](const QByteArray&, const ViewfinderPositionType&) {
        handlerThread = QThread::currentThread();
    };
    const int n = c.instanceNumber();
    // Raises the frame on a separate thread, as an SDK would, and joins it before waiting for the
    // handler.
    std::thread sdk([n] { TCamVorel::prViewfinderFrame(n, "jpeg", 4); });
    sdk.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return handlerThread != nullptr; }, 2000));
    // The handler must run on the application's main thread, not on the thread that raised the
    // frame.
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
}

TEST_F(CamVorelTest, PRDownloadTruncatesTheFileAndNeedsAReleaseItem)
{
    TCamVorel::setWindows6OrLater(false);
    TCamVorel& c = *rig.component;
    c.OnRemoteEvent = [](RemoteEventCallbackType, const AdditionNotifyRemoteEventType&) {};
    rig.pr->cameras = {QStringLiteral("PowerShot B")};
    c.EnumerateCameras();
    ConnectInfoType info;
    c.Connect(1, 0, info);
    enterRemote();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.jpg"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // A 1000-byte file is left in place so the test can show that the download replaces it and
        // leaves no old bytes behind.
        old.write(QByteArray(1000, 'x'));
    }
    // Without a release item from the camera, the download fails with this index message.
    EXPECT_EQ(messageOf([&] { c.GetReleasedData(file, true); }), QStringLiteral("List index out of bounds (0)"));
    // This notification carries the item name that the later download asks for.
    TCamVorel::prEvent(c.instanceNumber(), 0xC008, 0, QByteArrayLiteral("item1"));
    rig.pr->onDownloadReleaseItem = [](int instance) {
        TCamVorel::prData(instance, 50, "new", 3);
        // The second call carries no bytes; only the three bytes of the first end up in the file.
        TCamVorel::prData(instance, 100, nullptr, 0);
    };
    c.GetReleasedData(file, true);
    EXPECT_EQ(rig.state->calls.last(), QStringLiteral("PR downloadReleaseItem item1"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("new"));
}

TEST_F(CamVorelTest, AHandlerThatThrowsIsReportedAndThePumpGoesOn)
{
    TCamVorel& c = *rig.component;
    QStringList errors;
    c.OnCameraError = [&](const QString& message) { errors << message; };
    // Every event handled makes OnEvent throw; the component must pass the message to
    // OnCameraError and keep pumping.
    c.OnEvent = [&](const EventCallbackType&) { throw ECamException(QStringLiteral("CDRelease errorcode 0x00010081")); };
    int frames = 0;
    c.OnViewfinderEvent = [&](const QByteArray&, const ViewfinderPositionType&) { ++frames; };
    const int n = c.instanceNumber();
    TCamVorel::edsStateEvent(n, 0x301);
    TCamVorel::cdViewfinderFrame(n, "one", 3);
    c.PumpEvents();
    // A second pump gives the frame queued after the throwing event a chance to be delivered.
    c.PumpEvents();
    EXPECT_EQ(errors, QStringList{QStringLiteral("CDRelease errorcode 0x00010081")});
    EXPECT_EQ(frames, 1);
}
