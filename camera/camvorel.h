#pragma once

// The tethered-camera component: one operation set over the three Canon SDK adapters. SDK notifications,
// possibly on SDK threads, are queued; a 25 ms pump on the main thread raises one event per tick.

#include "camera/camadapter.h"
#include "camera/camdefines.h"
#include "camera/cameventqueue.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QFile;

namespace camera {

struct CameraLists
{
    const QStringList* PowerShot = nullptr;
    const QStringList* EOS = nullptr;
};

class TCamVorel : public QObject
{
    Q_OBJECT

public:
    // Over the three SDK adapters of the program.
    explicit TCamVorel(QObject* parent);
    // The adapters of the three SDKs, in the order CD-SDK, PR-SDK, EDSDK.
    TCamVorel(std::unique_ptr<CamAdapter> cd, std::unique_ptr<CamAdapter> pr, std::unique_ptr<CamAdapter> eds,
              QObject* parent = nullptr);
    ~TCamVorel() override;

    // Published properties.
    float Version = 7.3f;
    int EOSViewfinderRefreshInterval = 50;
    std::function<void(const EventCallbackType&)> OnEvent;
    std::function<void(int)> OnGetPictureEvent;
    std::function<void(RemoteEventCallbackType, const AdditionNotifyRemoteEventType&)> OnRemoteEvent;
    std::function<void(int)> OnRemoteTakePictureEvent;
    std::function<void(int)> OnRemoteGetPictureEvent;
    std::function<void(int)> OnRemoteGetMovieEvent;
    std::function<void(int)> OnRemoteProbeParamEvent;
    std::function<void(int)> OnRawDevelopEvent;
    std::function<void(const QByteArray&, const ViewfinderPositionType&)> OnViewfinderEvent;
    // A camera error raised in a timer or while raising an event, on the main thread. The live-view timer is
    // stopped first; the handler decides what else stops. Without a handler the error is only logged.
    std::function<void(const QString&)> OnCameraError;
    ReleaseDataKindType releaseDataKind() const { return m_releaseDataKind; }
    ReleaseModeType releaseMode() const { return m_releaseMode; }

    // Operations, in the caller's order.
    CameraLists EnumerateCameras();
    void StartTheSDKs();
    void Connect(int kind, int connectToCamera, ConnectInfoType& info);
    bool RemoteSupported();
    void EnterRemoteMode(ReleaseModeType mode, ReleaseDataKindType dataKind, RemoteCapabilityType& capabilities,
                         const QString& folder, bool probe);
    void StartViewfinder(bool direct);
    void GetViewfinderInfo(ViewfinderInfoType& info);
    void Release();
    void GetReleasedData(const QString& fileName, bool full);
    void KeepAlive();
    void StopViewfinder();
    void ExitRemoteMode();
    void Disconnect();
    void StopTheSDKs();

    // State, for the caller and the tests.
    const ConnectInfoType& connectInfo() const { return m_connectInfo; }
    int cameraIndex() const { return m_cameraIndex; }
    bool remoteMode() const { return m_remoteMode; }
    bool viewfinderRunning() const { return m_viewfinderRunning.load(); }
    int instanceNumber() const { return m_instanceNumber; }
    bool pumpRunning() const { return m_pump && m_pump->isActive(); }
    bool eosTimerRunning() const { return m_eosTimer.isActive(); }
    std::size_t queuedEntries() const { return m_queue.size(); }
    // Takes the oldest queued entry and raises its event; the pump timer calls this every 25 ms.
    void PumpEvents();
    // One tick of the EOS live-view timer.
    void TimerEOSViewfinderTimer();

    // On Linux the system counts as "Windows 6 or later": the PR-SDK is never started. Tests turn it off.
    static void setWindows6OrLater(bool on);
    static bool windows6OrLater();

    // SDK handlers: called on any thread with the instance number the adapter registered. A handler whose
    // component is gone, or whose event has no handler assigned, does nothing.
    static void cdCameraEvent(int instance, std::uint32_t eventId, std::uint32_t parameter);
    static void cdReleaseEvent(int instance, std::uint32_t eventId, std::uint32_t dataItems);
    static void cdViewfinderFrame(int instance, const void* data, std::size_t size);
    static void cdDownloadProgress(int instance, int progress);
    static void cdReleaseProgress(int instance, int progress);
    static void prEvent(int instance, std::uint16_t eventCode, std::uint32_t parameter, const QByteArray& notification);
    static void prData(int instance, int progress, const void* data, std::size_t size);
    static void prViewfinderFrame(int instance, const void* data, std::size_t size);
    static void edsPropertyEvent(int instance, std::uint32_t event);
    static void edsStateEvent(int instance, std::uint32_t event);
    enum class EdsObjectKind { ReleasedImage, Movie, CardImage };
    // `keep` runs with the component's EOS adapter, files the object and names its kind (none: nothing queued).
    // Returns false when the component takes no remote events: the caller then releases the object.
    static bool edsObjectEvent(int instance,
                               const std::function<std::optional<EdsObjectKind>(CamAdapter&)>& keep);
    // Reported only while `transferring` says the EOS adapter's download runs.
    static void edsDownloadProgress(int instance, int percentage,
                                    const std::function<bool(CamAdapter&)>& transferring);
    static void probeProgress(int instance, int percentage);

private:
    static bool withInstance(int instance, const std::function<void(TCamVorel&)>& fn);
    void checkConnected() const;
    void reportError(const std::exception& error);
    void dispatch(const CamQueueEntry& entry);
    void checkRemoteMode() const;
    CamAdapter& powerShotAdapter() const;
    bool powerShotIsCD() const;
    void ensurePump();
    void queueRemoteEvent(RemoteEventCallbackType event, std::uint8_t infoType, std::int32_t value);
    void queueInt(CamQueueKind kind, int value);
    void queueFrame(const void* data, std::size_t size);

    std::unique_ptr<CamAdapter> m_cd;
    std::unique_ptr<CamAdapter> m_pr;
    std::unique_ptr<CamAdapter> m_eds;
    int m_instanceNumber = -1;
    int m_callbacksRunning = 0; // SDK callbacks inside this component; guarded by the registry lock
    ConnectInfoType m_connectInfo;
    // The connected kind, read by keep-alive on SDK threads; a keep-alive runs whole under the lock, so a
    // disconnect waits for it and none starts on a camera being let go.
    std::atomic<int> m_connectedKind{0};
    std::mutex m_keepAliveMutex;
    int m_cameraIndex = 0;
    bool m_remoteMode = false;
    std::atomic<bool> m_viewfinderRunning{false};
    std::atomic<bool> m_directViewfinder{false};
    std::atomic<bool> m_frameQueued{false};
    std::atomic<ReleaseDataKindType> m_releaseDataKind{ReleaseDataKindTakeOnlyThumbnail};
    std::atomic<ReleaseModeType> m_releaseMode{ReleaseModeOnlyToPC};
    CamEventQueue m_queue;
    QTimer* m_pump = nullptr;
    QTimer m_eosTimer;
    std::mutex m_prMutex; // guards the PR release items and the PR download file
    std::deque<PRReleaseItem> m_prReleaseItems;
    std::unique_ptr<QFile> m_prFile;
    bool m_prDataWritten = false;
    ViewfinderPositionType m_viewfinderPosition;
};

} // namespace camera
