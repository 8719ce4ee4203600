/*
 * Puts one operation set over the three SDK adapters and turns their notifications into events
 * raised on the main thread. A process-wide registry maps instance numbers to live components; the
 * static SDK handlers look a component up through withInstance, translate SDK codes into small
 * payloads and push them onto m_queue, and a 25 ms pump timer pops one entry per tick and dispatch
 * calls the matching On… handler. Calls are expected in the order EnumerateCameras, Connect,
 * EnterRemoteMode, then viewfinder, release and download, then StopViewfinder, ExitRemoteMode,
 * Disconnect and StopTheSDKs. The SDK-started flags and both camera-name lists are static, so
 * every component shares them.
 */
#include "camera/camvorel.h"

#include "platform/filefailure.h"

#include <QFile>
#include <QThread>

#include <condition_variable>
#include <cstring>
#include <map>
#include <vector>

namespace camera {

namespace {

// Process-wide state shared by every component.
std::mutex registryMutex;
// Live components by instance number. Numbers are never handed out twice, so a late SDK callback for a
// destroyed component cannot reach a newer one.
// Never destroyed: a component may still unregister itself while the program exits.
std::map<int, TCamVorel*>& instances = *new std::map<int, TCamVorel*>;
// Taken and incremented only under registryMutex, so instance numbers start at 0 and each one is
// handed out once.
int nextInstanceNumber = 0;
std::condition_variable callbacksDone; // with registryMutex: a component's last running callback ended
// Created by StartTheSDKs and deleted by StopTheSDKs; the pointers EnumerateCameras returns stay
// valid only until then.
QStringList* powerShotNames = nullptr;
QStringList* eosNames = nullptr;
// Once set, StartTheSDKs returns at once until StopTheSDKs clears it, so an SDK installed later is
// not started in between.
bool sdksStarted = false;
// Which SDKs StartTheSDKs started: one whose files are not installed is left alone.
bool cdStarted = false;
bool prStarted = false;
bool edsStarted = false;
// Static spin flags: Connect calls of all components run one at a time, and so do destructors.
std::atomic<bool> connectBusy{false};
std::atomic<bool> destructorBusy{false};
// Starts true, so the PR-SDK is neither started nor used for connecting until
// setWindows6OrLater(false).
std::atomic<bool> isNT6{true};
// One process-wide lock for the m_viewfinderPosition of every component.
std::mutex positionMutex;

// Spins with 50 ms sleeps until it swaps the flag from false to true; a failed
// compare_exchange_weak writes the current value into expected, so it is reset each round. There
// is no timeout.
void acquire(std::atomic<bool>& busy)
{
    bool expected = false;
    while (!busy.compare_exchange_weak(expected, true)) {
        expected = false;
        QThread::msleep(50);
    }
}

// Holds the flag for its scope and clears it on every exit, exceptions included.
struct BusyGuard
{
    explicit BusyGuard(std::atomic<bool>& flag)
        : busy(flag)
    {
        acquire(busy);
    }
    ~BusyGuard() { busy.store(false); }
    std::atomic<bool>& busy;
};

// The four bytes of the value in host byte order; payloadInt reads them back.
QByteArray intPayload(std::int32_t value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

std::int32_t payloadInt(const QByteArray& payload)
{
    std::int32_t value = 0;
    // Copies at most four bytes; the bytes not copied stay zero, so an empty payload reads as 0.
    std::memcpy(&value, payload.constData(), std::min<std::size_t>(sizeof value, std::size_t(payload.size())));
    return value;
}

} // namespace

// Registers itself before the adapters learn the number, so the first callback carrying that
// number already finds the component.
TCamVorel::TCamVorel(std::unique_ptr<CamAdapter> cd, std::unique_ptr<CamAdapter> pr, std::unique_ptr<CamAdapter> eds,
                     QObject* parent)
    : QObject(parent)
    , m_cd(std::move(cd))
    , m_pr(std::move(pr))
    , m_eds(std::move(eds))
{
    {
        const std::lock_guard lock(registryMutex);
        m_instanceNumber = nextInstanceNumber++;
        instances[m_instanceNumber] = this;
    }
    // Each adapter is handed the number it passes back to the static handlers; all three adapters
    // must be non-null here.
    for (CamAdapter* a : {m_cd.get(), m_pr.get(), m_eds.get()})
        a->setInstanceNumber(m_instanceNumber);
    m_eosTimer.setObjectName(QStringLiteral("TimerEOSViewfinder"));
    // Started only by StartViewfinder on an EOS camera.
    connect(&m_eosTimer, &QTimer::timeout, this, &TCamVorel::TimerEOSViewfinderTimer);
}

TCamVorel::~TCamVorel()
{
    // Held until the destructor returns, including the wait for running callbacks, so destructors
    // of different components never overlap.
    const BusyGuard busy(destructorBusy);
    // Unregister the SDK callbacks first, so no late notification reaches a half-destroyed component.
    if (m_connectInfo.Kind != 0) {
        try {
            // Errors are logged, not thrown, so the destructor always finishes; only
            // std::exception is caught.
            Disconnect();
        } catch (const std::exception& e) {
            qWarning("Camera disconnect while destroying: %s", e.what());
        }
    }
    // No new callback finds this component; wait for those already running on SDK threads.
    std::unique_lock lock(registryMutex);
    instances.erase(m_instanceNumber);
    // The wait releases the lock; each Done destructor in withInstance decrements the count and
    // notifies. After the erase the count can only fall.
    callbacksDone.wait(lock, [this] { return m_callbacksRunning == 0; });
}

void TCamVorel::setWindows6OrLater(bool on)
{
    isNT6.store(on);
}

bool TCamVorel::windows6OrLater()
{
    return isNT6.load();
}

bool TCamVorel::withInstance(int instance, const std::function<void(TCamVorel&)>& fn)
{
    // The registry lock is not held while the handler runs: a handler may call back into the SDK (keep-alive),
    // and an SDK may hold its own lock while calling us. The count keeps the component alive meanwhile.
    TCamVorel* component = nullptr;
    {
        const std::lock_guard lock(registryMutex);
        const auto it = instances.find(instance);
        if (it == instances.end())
            return false;
        component = it->second;
        ++component->m_callbacksRunning;
    }
    // Decrements the count even when fn throws, so a destructor waiting on it is still woken.
    struct Done
    {
        TCamVorel* c;
        ~Done()
        {
            const std::lock_guard lock(registryMutex);
            if (--c->m_callbacksRunning == 0)
                callbacksDone.notify_all();
        }
    } done{component};
    // An exception from fn passes on to the SDK handler that called withInstance.
    fn(*component);
    return true;
}

// Reads the atomic kind, which Disconnect clears first, not m_connectInfo, so it also serves the
// keep-alive on SDK threads.
void TCamVorel::checkConnected() const
{
    if (m_connectedKind.load() == 0)
        throw ECamException(QStringLiteral("No camera is connected"));
}

void TCamVorel::checkRemoteMode() const
{
    if (!m_remoteMode)
        throw ECamException(QStringLiteral("Camera not in remote mode"));
}

// EnumerateCameras lists CD cameras before PR cameras in one list, so lower indices belong to the
// CD-SDK. Example: with two CD cameras, index 2 is the first PR camera.
bool TCamVorel::powerShotIsCD() const
{
    return m_cameraIndex < m_cd->cameraCount();
}

CamAdapter& TCamVorel::powerShotAdapter() const
{
    return powerShotIsCD() ? *m_cd : *m_pr;
}

void TCamVorel::ensurePump()
{
    // Made whenever missing: after StopTheSDKs a reconnect still gets its events.
    if (!m_pump) {
        m_pump = new QTimer(this);
        // One entry per tick, so at most 40 events a second reach the handlers.
        m_pump->setInterval(25);
        connect(m_pump, &QTimer::timeout, this, &TCamVorel::PumpEvents);
    }
    if (!m_pump->isActive())
        m_pump->start();
}

CameraLists TCamVorel::EnumerateCameras()
{
    // A frame flag left set by a queue cleared elsewhere would block every later PowerShot frame.
    m_frameQueued.store(false);
    StartTheSDKs();
    // Refilled on each call so names do not pile up; CD names first, then PR names, the order
    // powerShotIsCD relies on.
    powerShotNames->clear();
    eosNames->clear();
    if (cdStarted)
        m_cd->enumerateCameras(*powerShotNames);
    if (prStarted)
        m_pr->enumerateCameras(*powerShotNames);
    if (edsStarted)
        m_eds->enumerateCameras(*eosNames);
    ensurePump();
    return {powerShotNames, eosNames};
}

void TCamVorel::StartTheSDKs()
{
    if (sdksStarted)
        return;
    if (!powerShotNames)
        powerShotNames = new QStringList;
    if (!eosNames)
        eosNames = new QStringList;
    // Start what is installed. With nothing installed the first SDK is started all the same, so its error
    // tells what is missing.
    const bool pr = !isNT6.load();
    const bool none = !m_cd->installed() && !(pr && m_pr->installed()) && !m_eds->installed();
    if (!cdStarted && (none || m_cd->installed())) {
        m_cd->start();
        cdStarted = true;
    }
    if (!prStarted && pr && m_pr->installed()) {
        m_pr->start();
        prStarted = true;
    }
    if (!edsStarted && m_eds->installed()) {
        m_eds->start();
        edsStarted = true;
    }
    sdksStarted = true;
}

// Kind 1 connects a PowerShot through the CD-SDK or PR-SDK, kind 2 an EOS camera. Any other kind,
// or a PR camera on Windows 6 or later, leaves Kind 0 in info without an exception.
void TCamVorel::Connect(int kind, int connectToCamera, ConnectInfoType& info)
{
    const BusyGuard busy(connectBusy);
    if (m_connectInfo.Kind != 0)
        throw ECamException(QStringLiteral("Camera already connected."));
    // Stored before the branch because powerShotIsCD reads it.
    m_cameraIndex = connectToCamera;
    if (kind == 1) {
        if (powerShotIsCD())
            m_connectInfo = m_cd->connect(connectToCamera);
        else if (!isNT6.load())
            m_connectInfo = m_pr->connect(connectToCamera);
    } else if (kind == 2) {
        m_connectInfo = m_eds->connect(connectToCamera);
    }
    if (m_connectInfo.Kind != 0)
        ensurePump();
    // Published only after m_connectInfo is set, so a keep-alive on an SDK thread never starts
    // before the connection exists.
    m_connectedKind.store(m_connectInfo.Kind);
    info = m_connectInfo;
}

bool TCamVorel::RemoteSupported()
{
    checkConnected();
    // Only a PowerShot asks its SDK; EOS cameras always count as supported.
    if (m_connectInfo.Kind == 1)
        return powerShotAdapter().remoteSupported();
    return true;
}

void TCamVorel::EnterRemoteMode(ReleaseModeType mode, ReleaseDataKindType dataKind,
                                RemoteCapabilityType& capabilities, const QString& folder, bool probe)
{
    // Stored before the connection check, so they change even when it throws; cdReleaseEvent reads
    // them on SDK threads, hence atomics.
    m_releaseDataKind.store(dataKind);
    m_releaseMode.store(mode);
    checkConnected();
    CamAdapter& adapter = m_connectInfo.Kind == 1 ? powerShotAdapter() : *m_eds;
    adapter.enterRemoteMode(mode, dataKind, capabilities, folder, probe);
    // Set only when the adapter returns normally.
    m_remoteMode = true;
}

void TCamVorel::StartViewfinder(bool direct)
{
    // Stored before the checks; prViewfinderFrame reads it on an SDK thread.
    m_directViewfinder.store(direct);
    checkRemoteMode();
    checkConnected();
    // Set before the SDK starts: its first frames may arrive before the start call returns.
    m_viewfinderRunning = true;
    try {
        if (m_connectInfo.Kind == 1) {
            powerShotAdapter().startViewfinder();
        } else {
            m_eds->startViewfinder();
            // EOS live view is polled by m_eosTimer; with an interval of 0 or less no timer runs
            // and no EOS frames arrive.
            if (EOSViewfinderRefreshInterval > 0) {
                m_eosTimer.setInterval(EOSViewfinderRefreshInterval);
                m_eosTimer.start();
            }
        }
    } catch (...) {
        // Cleared so prViewfinderFrame drops frames from a viewfinder that never started.
        m_viewfinderRunning = false;
        throw;
    }
}

void TCamVorel::GetViewfinderInfo(ViewfinderInfoType& info)
{
    // Zeroed first, so a caller that catches the exception still sees an empty result.
    info.ImageWidth = 0;
    info.ImageHeight = 0;
    info.PointCount = 0;
    if (!m_viewfinderRunning)
        throw ECamException(QStringLiteral("Camera not in viewfinder mode"));
    checkConnected();
    if (m_connectInfo.Kind == 1)
        throw ECamException(QStringLiteral("Not supported by PowerShot cameras"));
    m_eds->getFocusInfo(info);
}

void TCamVorel::Release()
{
    checkRemoteMode();
    checkConnected();
    if (m_connectInfo.Kind == 1)
        powerShotAdapter().release();
    else
        m_eds->release();
}

void TCamVorel::GetReleasedData(const QString& fileName, bool full)
{
    checkRemoteMode();
    checkConnected();
    // EOS and CD-SDK cameras download directly; a PR-SDK camera takes the oldest release item
    // recorded by prEvent and streams its data to the file through prData.
    if (m_connectInfo.Kind == 2) {
        m_eds->download(fileName, full);
        return;
    }
    if (powerShotIsCD()) {
        m_cd->download(fileName, full);
        return;
    }
    PRReleaseItem item;
    {
        const std::lock_guard lock(m_prMutex);
        if (m_prReleaseItems.empty())
            throw ECamException(QStringLiteral("List index out of bounds (0)"));
        // Created or truncated: a shorter picture must not keep the tail of an older one.
        auto file = std::make_unique<QFile>(fileName);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EInOutError(QStringLiteral("Kan het bestand %1 niet maken: %2").arg(fileName, kv::fileWriteFailure(fileName, *file)));
        // Replacing the pointer closes any earlier file; prData writes to the new one.
        m_prFile = std::move(file);
        m_prDataWritten = false;
        item = m_prReleaseItems.front();
        // Items are used oldest first, in the order the camera reported its releases.
        m_prReleaseItems.pop_front();
    }
    // Called outside m_prMutex so prData, which takes that lock for each block of data it
    // delivers, is not blocked.
    m_pr->downloadReleaseItem(item);
}

void TCamVorel::KeepAlive()
{
    // The whole keep-alive runs under the lock, which Disconnect also takes; cdCameraEvent and
    // edsStateEvent call this on SDK threads.
    const std::lock_guard lock(m_keepAliveMutex);
    checkConnected();
    if (m_connectedKind.load() == 1)
        powerShotAdapter().keepAlive();
    else
        m_eds->keepAlive();
}

void TCamVorel::StopViewfinder()
{
    if (!m_viewfinderRunning)
        return;
    // Cleared before the SDK stops, so a late PR frame is dropped by prViewfinderFrame.
    m_viewfinderRunning = false;
    if (m_connectInfo.Kind == 1) {
        powerShotAdapter().stopViewfinder();
    } else if (m_connectInfo.Kind == 2) {
        // The timer stops first so no poll reaches an EOS live view being stopped.
        m_eosTimer.stop();
        m_eds->stopViewfinder();
    }
}

void TCamVorel::ExitRemoteMode()
{
    if (m_connectInfo.Kind == 0)
        return;
    // Cleared before the adapter call, so the flag is false even when that call throws.
    m_remoteMode = false;
    if (m_connectInfo.Kind == 1)
        powerShotAdapter().exitRemoteMode();
    else
        m_eds->exitRemoteMode();
}

void TCamVorel::Disconnect()
{
    {
        const std::lock_guard lock(m_keepAliveMutex);
        // Taken under the keep-alive lock: a running keep-alive finishes first, and any later one
        // throws in checkConnected.
        m_connectedKind.store(0);
    }
    if (m_connectInfo.Kind == 1) {
        if (powerShotIsCD())
            m_cd->disconnect();
        else if (!isNT6.load())
            m_pr->disconnect();
    } else if (m_connectInfo.Kind == 2) {
        m_eds->disconnect();
    }
    // Cleared last, only when the adapter call returns; if it throws, Kind stays set while
    // m_connectedKind is already 0.
    m_connectInfo.Kind = 0;
}

void TCamVorel::StopTheSDKs()
{
    // Static state: this stops the SDKs and frees the name lists for every component, not only
    // this one.
    if (sdksStarted) {
        delete powerShotNames;
        powerShotNames = nullptr;
        delete eosNames;
        eosNames = nullptr;
        if (cdStarted)
            m_cd->finish();
        if (prStarted)
            m_pr->finish();
        if (edsStarted)
            m_eds->finish();
        sdksStarted = cdStarted = prStarted = edsStarted = false;
    }
    if (m_pump) {
        m_pump->stop();
        // Queued events are dropped; ensurePump restarts the pump on the next enumerate or
        // connect.
        m_queue.clear();
        m_frameQueued.store(false);
    }
}

void TCamVorel::reportError(const std::exception& error)
{
    // The EOS timer stops first so the same error is not reported again each tick.
    m_eosTimer.stop();
    const auto* camError = dynamic_cast<const ECamException*>(&error);
    // An ECamException keeps its own message; other exceptions use what() read as local 8-bit
    // text.
    const QString message = camError ? camError->message() : QString::fromLocal8Bit(error.what());
    if (OnCameraError)
        OnCameraError(message);
    else
        qWarning("Camera: %s", qPrintable(message));
}

void TCamVorel::PumpEvents()
{
    std::optional<CamQueueEntry> entry = m_queue.pop();
    if (!entry)
        return;
    // Runs from a timer: nothing may leave it.
    try {
        dispatch(*entry);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TCamVorel::dispatch(const CamQueueEntry& entry)
{
    // Layouts: Event is two bytes, source then code; RemoteEvent is twelve bytes, the event at
    // byte 0 and AdditionNotifyRemoteEventType from byte 4; the other kinds carry one 32-bit int.
    // Shorter Event and RemoteEvent payloads are ignored.
    const QByteArray& p = entry.payload;
    switch (entry.kind) {
    case CamQueueKind::Event:
        if (OnEvent && p.size() >= 2)
            OnEvent(EventCallbackType{std::uint8_t(p[0]), std::uint8_t(p[1])});
        break;
    case CamQueueKind::ViewfinderFrame:
        if (OnViewfinderEvent) {
            ViewfinderPositionType position;
            {
                const std::lock_guard lock(positionMutex);
                position = m_viewfinderPosition;
            }
            OnViewfinderEvent(p, position);
        }
        // Cleared even without a handler so queueFrame accepts the next frame.
        m_frameQueued.store(false);
        break;
    case CamQueueKind::RemoteEvent:
        if (OnRemoteEvent && p.size() >= 12) {
            AdditionNotifyRemoteEventType data;
            std::memcpy(&data, p.constData() + 4, sizeof data);
            OnRemoteEvent(RemoteEventCallbackType(std::uint8_t(p[0])), data);
        }
        break;
    case CamQueueKind::RemoteTakePicture:
        if (OnRemoteTakePictureEvent)
            OnRemoteTakePictureEvent(payloadInt(p));
        break;
    case CamQueueKind::RemoteGetPicture:
        if (OnRemoteGetPictureEvent)
            OnRemoteGetPictureEvent(payloadInt(p));
        break;
    case CamQueueKind::RemoteGetMovie:
        if (OnRemoteGetMovieEvent)
            OnRemoteGetMovieEvent(payloadInt(p));
        break;
    case CamQueueKind::GetPicture:
        if (OnGetPictureEvent)
            OnGetPictureEvent(payloadInt(p));
        break;
    case CamQueueKind::RemoteProbeParam:
        if (OnRemoteProbeParamEvent)
            OnRemoteProbeParamEvent(payloadInt(p));
        break;
    case CamQueueKind::RawDevelop:
        if (OnRawDevelopEvent)
            OnRawDevelopEvent(payloadInt(p));
        break;
    }
}

void TCamVorel::TimerEOSViewfinderTimer()
{
    // Stops the timer for later ticks but still polls this one.
    if (EOSViewfinderRefreshInterval <= 0)
        m_eosTimer.stop();
    if (!OnViewfinderEvent || m_connectInfo.Kind == 0)
        return;
    // Runs from a timer: a camera error (a pulled cable) is reported, never thrown into the event loop.
    try {
        QByteArray jpeg;
        ViewfinderPositionType position;
        {
            const std::lock_guard lock(positionMutex);
            position = m_viewfinderPosition;
        }
        // False means no new frame this tick; nothing is raised.
        if (!m_eds->getLiveViewFrame(jpeg, position))
            return;
        {
            const std::lock_guard lock(positionMutex);
            m_viewfinderPosition = position;
        }
        OnViewfinderEvent(jpeg, position);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TCamVorel::queueRemoteEvent(RemoteEventCallbackType event, std::uint8_t infoType, std::int32_t value)
{
    // Zero-filled, so bytes 1 to 3 stay zero between the event and the data.
    QByteArray payload(12, '\0');
    payload[0] = char(event);
    AdditionNotifyRemoteEventType data;
    data.InfoType = infoType;
    data.Value = value;
    std::memcpy(payload.data() + 4, &data, sizeof data);
    m_queue.push(CamQueueKind::RemoteEvent, payload);
}

void TCamVorel::queueInt(CamQueueKind kind, int value)
{
    m_queue.push(kind, intPayload(value));
}

void TCamVorel::queueFrame(const void* data, std::size_t size)
{
    // One PowerShot frame in flight: later frames are dropped until the pump delivered it.
    bool expected = false;
    // Sets the flag only when it was clear; dispatch clears it after raising the frame.
    if (!m_frameQueued.compare_exchange_strong(expected, true))
        return;
    m_queue.push(CamQueueKind::ViewfinderFrame, QByteArray(static_cast<const char*>(data), qsizetype(size)));
}

// Bits 16 to 19 of eventId choose the source (0→1, 2→2, 4→3, else 0) and the low 16 bits the code;
// code 1 splits further on the low four bits of parameter. Example: 0x20003 gives source 2, code
// 6. Unknown ids are still queued with code 0; id 5 only runs a keep-alive.
void TCamVorel::cdCameraEvent(int instance, std::uint32_t eventId, std::uint32_t parameter)
{
    withInstance(instance, [&](TCamVorel& c) {
        if (!c.OnEvent)
            return;
        std::uint8_t source = 0;
        switch ((eventId >> 16) & 0xF) {
        case 0: source = 1; break;
        case 2: source = 2; break;
        case 4: source = 3; break;
        default: break;
        }
        std::uint8_t code = 0;
        switch (eventId & 0xFFFF) {
        case 1:
            switch (parameter & 0xF) {
            case 6: code = 1; break;
            case 4: code = 2; break;
            case 3: code = 3; break;
            case 2: code = 4; break;
            default: break;
            }
            break;
        case 2: code = 5; break;
        case 3: code = 6; break;
        case 4: code = 7; break;
        case 13: code = 8; break;
        case 6: code = 9; break;
        case 7: code = 10; break;
        case 11: code = 11; break;
        case 5:
            try {
                c.KeepAlive();
            } catch (const std::exception& e) {
                qWarning("Camera keep-alive: %s", e.what());
            }
            return;
        default: break;
        }
        const char bytes[2] = {char(source), char(code)};
        c.m_queue.push(CamQueueKind::Event, QByteArray(bytes, 2));
    });
}

// Unknown ids are still queued, as RemoteEventCallbackNotUsed with zero data.
void TCamVorel::cdReleaseEvent(int instance, std::uint32_t eventId, std::uint32_t dataItems)
{
    withInstance(instance, [&](TCamVorel& c) {
        if (!c.OnRemoteEvent)
            return;
        RemoteEventCallbackType event = RemoteEventCallbackNotUsed;
        std::uint8_t infoType = 0;
        std::int32_t value = 0;
        switch (eventId) {
        case 28: event = RemoteEventCallbackReleaseStart; break;
        case 29:
            event = RemoteEventCallbackReleaseComplete;
            infoType = 1;
            if (c.m_releaseMode.load() != ReleaseModeOnlyToCamera) {
                // The SDK's data-item count; with both thumbnail and picture it is halved, so 4
                // items give 2. In OnlyToCamera mode the value stays 0.
                value = std::int32_t(dataItems);
                if (c.m_releaseDataKind.load() == ReleaseDataKingTakeBothThumbAndPic)
                    value /= 2;
            }
            break;
        case 10: event = RemoteEventCallbackResetHWError; break;
        case 27: event = RemoteEventCallbackChangedByUI; break;
        case 30: event = RemoteEventCallbackCamReleaseOn; break;
        case 32: event = RemoteEventCallbackViewfinderOff; break;
        case 33: event = RemoteEventCallbackViewfinderOn; break;
        default: break;
        }
        c.queueRemoteEvent(event, infoType, value);
    });
}

// CD-SDK frames always go through the queue, one frame in flight.
void TCamVorel::cdViewfinderFrame(int instance, const void* data, std::size_t size)
{
    withInstance(instance, [&](TCamVorel& c) {
        if (c.OnViewfinderEvent)
            c.queueFrame(data, size);
    });
}

void TCamVorel::cdDownloadProgress(int instance, int progress)
{
    withInstance(instance, [&](TCamVorel& c) {
        if (c.OnRemoteGetPictureEvent)
            c.queueInt(CamQueueKind::RemoteGetPicture, progress);
    });
}

void TCamVorel::cdReleaseProgress(int instance, int progress)
{
    withInstance(instance, [&](TCamVorel& c) {
        if (c.OnRemoteTakePictureEvent)
            c.queueInt(CamQueueKind::RemoteTakePicture, progress);
    });
}

// Two independent mappings: a source of -1 queues no event, while 0xC00A with an unknown parameter
// queues source 0, code 0. Release items are stored only when OnRemoteEvent is set, because the
// function returns before the second switch otherwise.
void TCamVorel::prEvent(int instance, std::uint16_t eventCode, std::uint32_t parameter, const QByteArray& notification)
{
    withInstance(instance, [&](TCamVorel& c) {
        if (c.OnEvent) {
            int source = -1;
            int code = 0;
            switch (eventCode) {
            case 0xC001: source = 3; code = 6; break;
            case 0xC00A:
                switch (parameter) {
                case 1: source = 1; code = 1; break;
                case 2: source = 2; code = 2; break;
                case 3: source = 2; code = 3; break;
                case 4: source = 3; code = 4; break;
                default: source = 0; code = 0; break;
                }
                break;
            case 0xD001: source = 3; code = 8; break;
            default: break;
            }
            if (source >= 0) {
                const char bytes[2] = {char(source), char(code)};
                c.m_queue.push(CamQueueKind::Event, QByteArray(bytes, 2));
            }
        }
        if (!c.OnRemoteEvent)
            return;
        switch (eventCode) {
        case 0x4006:
        case 0xC00C:
        case 0xC00E: c.queueRemoteEvent(RemoteEventCallbackChangedByUI, 0, 0); break;
        case 0xC005: c.queueRemoteEvent(RemoteEventCallbackResetHWError, 0, 0); break;
        case 0xC006: c.queueRemoteEvent(RemoteEventCallbackViewfinderOff, 0, 0); break;
        case 0xC007: c.queueRemoteEvent(RemoteEventCallbackViewfinderOn, 0, 0); break;
        case 0xC00B: c.queueRemoteEvent(RemoteEventCallbackCamReleaseOn, 0, 0); break;
        case 0xC008: {
            const std::lock_guard lock(c.m_prMutex);
            // Every 0xC008 and 0xC009 notification becomes one item for GetReleasedData; only
            // 0xC008 also reports a completion, with value 1.
            c.m_prReleaseItems.push_back(notification);
        }
            c.queueRemoteEvent(RemoteEventCallbackReleaseComplete, 1, 1);
            break;
        case 0xC009: {
            const std::lock_guard lock(c.m_prMutex);
            c.m_prReleaseItems.push_back(notification);
            break;
        }
        default: break;
        }
    });
}

void TCamVorel::prData(int instance, int progress, const void* data, std::size_t size)
{
    withInstance(instance, [&](TCamVorel& c) {
        if (c.OnRemoteTakePictureEvent)
            c.queueInt(CamQueueKind::RemoteTakePicture, progress);
        const std::lock_guard lock(c.m_prMutex);
        if (!c.m_prFile)
            return;
        // Blocks are written under m_prMutex on the SDK thread; a zero-size call after data closes
        // the file, while one before any data is ignored and the file stays open.
        if (size > 0) {
            c.m_prFile->write(static_cast<const char*>(data), qint64(size));
            c.m_prDataWritten = true;
        } else if (c.m_prDataWritten) {
            c.m_prFile.reset();
        }
    });
}

void TCamVorel::prViewfinderFrame(int instance, const void* data, std::size_t size)
{
    withInstance(instance, [&](TCamVorel& c) {
        {
            const std::lock_guard lock(positionMutex);
            // Cleared on every frame, even dropped ones: PR frames carry no position.
            c.m_viewfinderPosition.Valid = 0;
        }
        if (!c.m_viewfinderRunning || !c.OnViewfinderEvent)
            return;
        if (!c.m_directViewfinder.load()) {
            c.queueFrame(data, size);
            return;
        }
        // Direct mode still raises the event on the main thread, at once rather than through the pump.
        QByteArray frame(static_cast<const char*>(data), qsizetype(size));
        // The component is the call's context object, so Qt discards the call if the component is
        // destroyed before it runs.
        QMetaObject::invokeMethod(
            &c,
            [component = &c, frame] {
                if (!component->OnViewfinderEvent)
                    return;
                ViewfinderPositionType position;
                {
                    const std::lock_guard lock(positionMutex);
                    position = component->m_viewfinderPosition;
                }
                try {
                    component->OnViewfinderEvent(frame, position);
                } catch (const std::exception& e) {
                    component->reportError(e);
                }
            },
            Qt::QueuedConnection);
    });
}

void TCamVorel::edsPropertyEvent(int instance, std::uint32_t event)
{
    withInstance(instance, [&](TCamVorel& c) {
        if (!c.OnEvent)
            return;
        // Source 1; only 0x101 (code 11) and 0x102 (code 14) are queued, any other event is
        // dropped.
        char bytes[2] = {1, 0};
        if (event == 0x101)
            bytes[1] = 11;
        else if (event == 0x102)
            bytes[1] = 14;
        else
            return;
        c.m_queue.push(CamQueueKind::Event, QByteArray(bytes, 2));
    });
}

void TCamVorel::edsStateEvent(int instance, std::uint32_t event)
{
    withInstance(instance, [&](TCamVorel& c) {
        if (!c.OnEvent)
            return;
        // Source 3; 0x303 only runs a keep-alive, and unknown events are dropped.
        char bytes[2] = {3, 0};
        switch (event) {
        case 0x301: bytes[1] = 13; break;
        case 0x305: bytes[1] = 12; break;
        case 0x306: bytes[1] = 9; break;
        case 0x303:
            try {
                c.KeepAlive();
            } catch (const std::exception& e) {
                qWarning("Camera keep-alive: %s", e.what());
            }
            return;
        default: return;
        }
        c.m_queue.push(CamQueueKind::Event, QByteArray(bytes, 2));
    });
}

bool TCamVorel::edsObjectEvent(int instance,
                               const std::function<std::optional<EdsObjectKind>(CamAdapter&)>& keep)
{
    bool taken = false;
    withInstance(instance, [&](TCamVorel& c) {
        if (!c.OnRemoteEvent)
            return;
        // Set as soon as a handler exists, even when keep names no kind; false only for a vanished
        // component or one without a handler.
        taken = true;
        const std::optional<EdsObjectKind> kind = keep(*c.m_eds);
        if (!kind)
            return;
        switch (*kind) {
        // A released image reports infoType 2 and value 2; the other kinds carry zeros.
        case EdsObjectKind::ReleasedImage: c.queueRemoteEvent(RemoteEventCallbackReleaseImageReady, 2, 2); break;
        case EdsObjectKind::Movie: c.queueRemoteEvent(RemoteEventCallbackReleaseMovieReady, 0, 0); break;
        case EdsObjectKind::CardImage: c.queueRemoteEvent(RemoteEventCallbackReleaseImageFromCFCardReady, 0, 0); break;
        }
    });
    return taken;
}

void TCamVorel::edsDownloadProgress(int instance, int percentage,
                                    const std::function<bool(CamAdapter&)>& transferring)
{
    withInstance(instance, [&](TCamVorel& c) {
        // `transferring` is asked only when a handler is set, thanks to the short-circuit.
        if (c.OnRemoteTakePictureEvent && transferring(*c.m_eds))
            c.queueInt(CamQueueKind::RemoteTakePicture, percentage);
    });
}

void TCamVorel::probeProgress(int instance, int percentage)
{
    withInstance(instance, [&](TCamVorel& c) {
        if (c.OnRemoteProbeParamEvent)
            c.queueInt(CamQueueKind::RemoteProbeParam, percentage);
    });
}

} // namespace camera
