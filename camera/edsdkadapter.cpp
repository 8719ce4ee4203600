/*
 * Drives EOS cameras through an EDSDK library bound at run time, implementing the CamAdapter
 * operations of enumeration, session setup, remote-mode probing, format read and write, release,
 * download and live view. A process-wide camera list, guarded by its own mutex, is filled by
 * enumerateCameras and indexed by connect, so enumeration must come first. SDK callbacks carry
 * only an instance number and route through TCamVorel back to the adapter, which queues released
 * images, movies and card images under m_itemsMutex for download to consume. Cleanup steps run
 * through FirstError so references are released even after a failure, and the first error is
 * rethrown at the end.
 */
#include "camera/edsdkadapter.h"

#include "camera/camlib.h"
#include "camera/camvorel.h"

#include <QFile>
#include <QThread>

#include <cstring>
#include <vector>

namespace camera {

using namespace eds;

namespace {

// The cameras of the last enumeration, shared by every component.
std::mutex cameraListMutex;
// Holds the SDK camera references between enumerations: each new enumeration releases the previous
// ones before refilling, and connect copies one out by index.
std::vector<EdsBaseRef> eosCameras;

// Recovers the instance number that context() packed into the callback's void pointer.
int instanceOf(void* context)
{
    return int(reinterpret_cast<std::intptr_t>(context));
}

// A transfer request becomes a released image; a created item whose extension begins with M or m
// becomes a movie, and any other created item a card image. All other events yield no kind.
EdsError objectHandler(std::uint32_t event, EdsBaseRef ref, void* context)
{
    const bool taken = TCamVorel::edsObjectEvent(instanceOf(context), [&](CamAdapter& adapter) {
        auto& eos = static_cast<TEDSDK&>(adapter);
        std::optional<TCamVorel::EdsObjectKind> kind;
        if (event == ObjectEventDirItemRequestTransfer) {
            eos.addReleasedImage(ref);
            kind = TCamVorel::EdsObjectKind::ReleasedImage;
        } else if (event == ObjectEventDirItemCreated) {
            EdsDirectoryItemInfo info{};
            EDSDKLibrary().function<EdsGetDirectoryItemInfoFn>(EdsEntry::EdsGetDirectoryItemInfo)(ref, &info);
            const char* dot = std::strrchr(info.szFileName, '.');
            if (dot && (dot[1] == 'M' || dot[1] == 'm')) {
                eos.addReleasedMovie(ref);
                kind = TCamVorel::EdsObjectKind::Movie;
            } else {
                eos.addCardImage(ref);
                kind = TCamVorel::EdsObjectKind::CardImage;
            }
        }
        return kind;
    });
    // When the dispatcher reports the event was not taken, nothing holds the reference, so it is
    // released here.
    if (!taken && ref)
        EDSDKLibrary().function<EdsReleaseFn>(EdsEntry::EdsRelease)(ref);
    return 0;
}

EdsError propertyHandler(std::uint32_t event, std::uint32_t, std::uint32_t, void* context)
{
    TCamVorel::edsPropertyEvent(instanceOf(context), event);
    return 0;
}

EdsError stateHandler(std::uint32_t event, std::uint32_t, void* context)
{
    TCamVorel::edsStateEvent(instanceOf(context), event);
    return 0;
}

EdsError progressHandler(std::uint32_t percent, void* context, std::int32_t*)
{
    // The lambda lets the dispatcher ask the adapter whether a full download is in progress before
    // it reports the percentage.
    TCamVorel::edsDownloadProgress(instanceOf(context), int(percent), [](CamAdapter& adapter) {
        return static_cast<TEDSDK&>(adapter).transferring();
    });
    return 0;
}

QString fromSdkText(const char* text, std::size_t size)
{
    // strnlen stops at size, so a buffer with no terminator yields at most size characters,
    // decoded in the local 8-bit encoding.
    return QString::fromLocal8Bit(text, qsizetype(strnlen(text, size)));
}

// A step that must run after a failure too: its own error counts only when nothing failed before.
struct FirstError
{
    std::optional<ECamException> error;
    // Every ECamException from step is caught and only the first is kept, so the next cleanup step
    // still runs.
    void run(const std::function<void()>& step)
    {
        try {
            step();
        } catch (const ECamException& e) {
            if (!error)
                error = e;
        }
    }
    // Call after the last step; rethrows the kept exception, if any.
    void raise()
    {
        if (error)
            throw *error;
    }
};

} // namespace

// Every wait in probing, retries and viewfinder start goes through the sleep member.
TEDSDK::TEDSDK(SdkLibrary& library)
    : sleep([](int ms) { QThread::msleep(ms); })
    , m_library(library)
{
}

TEDSDK::~TEDSDK() = default;

void TEDSDK::CheckError(EdsError code, const QString& functionName)
{
    CheckSdkError(CamSdk::EDS, code, functionName);
}

void* TEDSDK::context() const
{
    // The instance number itself, not an address: a late callback can never follow a dangling pointer.
    return reinterpret_cast<void*>(std::intptr_t(instanceNumber()));
}

void TEDSDK::start()
{
    // The library must be bound before EdsInitializeSDK, whose failure is raised.
    m_library.load();
    CheckError(fn<EdsInitializeSDKFn>(EdsEntry::EdsInitializeSDK)(), QStringLiteral("EdsInitializeSDK"));
}

void TEDSDK::finish()
{
    // Checking for a loaded library lets finish run after a failed start.
    if (m_library.isLoaded())
        fn<EdsTerminateSDKFn>(EdsEntry::EdsTerminateSDK)();
}

// Holds cameraListMutex for the whole refresh. Old references are released first; then each child
// of the SDK list is fetched, its description appended to names and its reference kept. The list
// is released even when a child read throws, and the first error wins; cameras gathered before a
// failure stay listed. A failing EdsGetCameraList throws before anything is added.
void TEDSDK::enumerateCameras(QStringList& names)
{
    const std::lock_guard lock(cameraListMutex);
    for (EdsBaseRef camera : eosCameras)
        fn<EdsReleaseFn>(EdsEntry::EdsRelease)(camera);
    eosCameras.clear();
    EdsBaseRef list = nullptr;
    CheckError(fn<EdsGetCameraListFn>(EdsEntry::EdsGetCameraList)(&list), QStringLiteral("EdsGetCameraList"));
    FirstError errors;
    errors.run([&] {
        std::int32_t count = 0;
        CheckError(fn<EdsGetChildCountFn>(EdsEntry::EdsGetChildCount)(list, &count), QStringLiteral("EdsGetChildCount"));
        for (std::int32_t i = 0; i < count; ++i) {
            EdsBaseRef camera = nullptr;
            CheckError(fn<EdsGetChildAtIndexFn>(EdsEntry::EdsGetChildAtIndex)(list, i, &camera),
                       QStringLiteral("EdsGetChildAtIndex"));
            EdsDeviceInfo info{};
            CheckError(fn<EdsGetDeviceInfoFn>(EdsEntry::EdsGetDeviceInfo)(camera, &info),
                       QStringLiteral("EdsGetDeviceInfo"));
            names << fromSdkText(info.szDeviceDescription, sizeof info.szDeviceDescription);
            eosCameras.push_back(camera);
        }
    });
    errors.run([&] { CheckError(fn<EdsReleaseFn>(EdsEntry::EdsRelease)(list), QStringLiteral("EdsRelease")); });
    errors.raise();
}

int TEDSDK::cameraCount() const
{
    const std::lock_guard lock(cameraListMutex);
    return int(eosCameras.size());
}

// Needs a prior enumerateCameras; CheckConnectIndex rejects an empty list or an out-of-range
// index. Handlers are registered before the session opens, so events from its start reach this
// instance; name, owner and battery are then read, and any failing read throws.
ConnectInfoType TEDSDK::connect(int index)
{
    m_library.load();
    {
        const std::lock_guard lock(cameraListMutex);
        CheckConnectIndex(index, eosCameras.size(),
                          QStringLiteral("There seems to be no connected EOS cameras connected. Have you called "
                                         "the EnumerateCameras function before calling Connect?"),
                          QStringLiteral("Not valid value in parameter ConnectToCamera when calling Connect. "
                                         "There are only %1 EOS cameras connected. Currently is parameter "
                                         "ConnectToCamera = %2"));
        // The reset and the pick happen under the lock, so a concurrent enumeration cannot release
        // the reference while it is copied.
        m_info = ConnectInfoType();
        m_camera = eosCameras[std::size_t(index)];
    }
    CheckError(fn<EdsSetObjectEventHandlerFn>(EdsEntry::EdsSetObjectEventHandler)(m_camera, ObjectEventAll,
                                                                                   objectHandler, context()),
               QStringLiteral("EdsSetObjectEventHandler"));
    CheckError(fn<EdsSetPropertyEventHandlerFn>(EdsEntry::EdsSetPropertyEventHandler)(m_camera, PropertyEventAll,
                                                                                       propertyHandler, context()),
               QStringLiteral("EdsSetPropertyEventHandler"));
    CheckError(fn<EdsSetCameraStateEventHandlerFn>(EdsEntry::EdsSetCameraStateEventHandler)(m_camera, StateEventAll,
                                                                                             stateHandler, context()),
               QStringLiteral("EdsSetCameraStateEventHandler"));
    CheckError(fn<EdsOpenSessionFn>(EdsEntry::EdsOpenSession)(m_camera), QStringLiteral("EdsOpenSession"));
    m_info.Kind = 2;
    EdsDeviceInfo device{};
    CheckError(fn<EdsGetDeviceInfoFn>(EdsEntry::EdsGetDeviceInfo)(m_camera, &device), QStringLiteral("EdsGetDeviceInfo"));
    m_info.Name = fromSdkText(device.szDeviceDescription, sizeof device.szDeviceDescription);
    char owner[256] = {};
    CheckError(fn<EdsGetPropertyDataFn>(EdsEntry::EdsGetPropertyData)(m_camera, PropOwnerName, 0, sizeof owner, owner),
               QStringLiteral("EdsGetPropertyData, kEdsPropID_OwnerName"));
    m_info.Owner = fromSdkText(owner, sizeof owner);
    std::uint32_t battery = 0;
    CheckError(fn<EdsGetPropertyDataFn>(EdsEntry::EdsGetPropertyData)(m_camera, PropBatteryLevel, 0, sizeof battery,
                                                                      &battery),
               QStringLiteral("EdsGetPropertyData, kEdsPropID_BatteryLevel"));
    // Only the low byte counts: 0xFF gives source 1 and level 1; 0x50, 0x31 and 0x09 give source 2
    // with levels 1, 2 and 3; any other byte gives 0 and 0.
    switch (battery & 0xFF) {
    case 0xFF: m_info.PowerSource = 1; m_info.BatteryLevel = 1; break;
    case 0x50: m_info.PowerSource = 2; m_info.BatteryLevel = 1; break;
    case 0x31: m_info.PowerSource = 2; m_info.BatteryLevel = 2; break;
    case 0x09: m_info.PowerSource = 2; m_info.BatteryLevel = 3; break;
    default: m_info.PowerSource = 0; m_info.BatteryLevel = 0; break;
    }
    return m_info;
}

void TEDSDK::disconnect()
{
    // Handlers are removed before the session closes, and none of these return codes is checked.
    if (!m_camera)
        return;
    // No notification may reach the component once it let the camera go.
    fn<EdsSetObjectEventHandlerFn>(EdsEntry::EdsSetObjectEventHandler)(m_camera, ObjectEventAll, nullptr, nullptr);
    fn<EdsSetPropertyEventHandlerFn>(EdsEntry::EdsSetPropertyEventHandler)(m_camera, PropertyEventAll, nullptr, nullptr);
    fn<EdsSetCameraStateEventHandlerFn>(EdsEntry::EdsSetCameraStateEventHandler)(m_camera, StateEventAll, nullptr,
                                                                                 nullptr);
    fn<EdsCloseSessionFn>(EdsEntry::EdsCloseSession)(m_camera);
}

// Asked anew on every call; a nonzero deviceSubType selects the newer image-quality coding and the
// listed-values probe.
bool TEDSDK::newCoding()
{
    EdsDeviceInfo device{};
    CheckError(fn<EdsGetDeviceInfoFn>(EdsEntry::EdsGetDeviceInfo)(m_camera, &device), QStringLiteral("EdsGetDeviceInfo"));
    return device.deviceSubType != 0;
}

// Reports success as a boolean instead of throwing, for properties a camera may not have.
bool TEDSDK::setProperty(std::uint32_t id, std::uint32_t value)
{
    return fn<EdsSetPropertyDataFn>(EdsEntry::EdsSetPropertyData)(m_camera, id, 0, sizeof value, &value) == 0;
}

bool TEDSDK::getProperty(std::uint32_t id, std::uint32_t& value)
{
    // Cleared first, so a failed read leaves 0.
    value = 0;
    return fn<EdsGetPropertyDataFn>(EdsEntry::EdsGetPropertyData)(m_camera, id, 0, sizeof value, &value) == 0;
}

// Copies the listed values, clamped to the record's 128 slots; a failed description throws.
QList<std::int32_t> TEDSDK::describe(std::uint32_t id)
{
    EdsPropertyDesc desc{};
    CheckError(fn<EdsGetPropertyDescFn>(EdsEntry::EdsGetPropertyDesc)(m_camera, id, &desc),
               QStringLiteral("EdsGetPropertyDesc"));
    QList<std::int32_t> values;
    for (int i = 0; i < std::min(desc.numElements, 128); ++i)
        values << desc.propDesc[i];
    return values;
}

void TEDSDK::queueProbeProgress(int count)
{
    TCamVorel::probeProgress(instanceNumber(), ProbePercentage(count));
}

// Sets where images are saved, fills caps and locks the camera UI. The save target is 2 for PC
// only, 3 for both and 1 otherwise. With probe set, caps comes from a cached settings file when
// one loads; otherwise each setting is tried on the camera, changing it, and the format read
// beforehand is written back by ApplyFormat at the end.
void TEDSDK::enterRemoteMode(ReleaseModeType mode, ReleaseDataKindType, RemoteCapabilityType& caps,
                             const QString& folder, bool probe)
{
    std::memset(&caps, 0, sizeof caps);
    const std::uint32_t saveTo = mode == ReleaseModeOnlyToPC ? 2 : mode == ReleaseModeBothPCAndCamera ? 3 : 1;
    CheckError(fn<EdsSetPropertyDataFn>(EdsEntry::EdsSetPropertyData)(m_camera, PropSaveTo, 0, sizeof saveTo, &saveTo),
               QStringLiteral("EdsSetPropertyData, kEdsPropID_SaveTo"));
    caps.Header[1] = 1;
    const bool isNew = newCoding();
    // A readable live-view output device marks Header[2], which m_subTypeFlag keeps for
    // ApplyFormat's live-view white balance.
    if (isNew) {
        std::uint32_t device = 0;
        if (getProperty(PropEvfOutputDevice, device))
            caps.Header[2] = 1;
        const EdsCapacity capacity{0x7FFFFFFF, 4096, 1};
        CheckError(fn<EdsSetCapacityFn>(EdsEntry::EdsSetCapacity)(m_camera, capacity), QStringLiteral("EdsSetCapacity"));
    }
    m_subTypeFlag = caps.Header[2] != 0;
    fn<EdsSendStatusCommandFn>(EdsEntry::EdsSendStatusCommand)(m_camera, StatusUILock, 0);
    if (!probe)
        return;

    QString fileName;
    if (!folder.isEmpty()) {
        std::uint32_t aeMode = 0;
        const int modeOrdinal = getProperty(PropAEMode, aeMode) ? ShootingModeFromEDS(aeMode) : 0;
        // The cache key includes the current shooting mode, so each mode keeps its own capability
        // flags.
        fileName = RemoteSettingsFileName(folder, m_info.Name, modeOrdinal);
        std::uint8_t flags[RemoteCapabilityFlagsSize];
        if (LoadRemoteSettings(fileName, flags)) {
            std::memcpy(caps.flags(), flags, sizeof flags);
            return;
        }
    }

    // Read before any probe writes; fields found unsupported are set to their not-used value so
    // the final ApplyFormat skips them.
    RemoteFormatType saved;
    ReadFormat(saved);
    int count = 1;
    queueProbeProgress(count);

    // Scans from index 1, returning true as soon as one entry is set; index 0 is the mark written
    // when a setting is unsupported.
    auto noneFlagged = [](const std::uint8_t* flags, int size) {
        for (int i = 1; i < size; ++i)
            if (flags[i])
                return true;
        return false;
    };
    // Ordinals of 0, or of size and above, are dropped, so an unmapped code sets no flag.
    auto flag = [](std::uint8_t* flags, int size, int ordinal) {
        if (ordinal > 0 && ordinal < size)
            flags[ordinal] = 1;
    };

    // Image quality.
    if (isNew) {
        // Each listed word unpacks to four bytes: p = 0x02010304 flags quality 4, secondary
        // quality 3, size 1 and secondary size 2.
        for (std::int32_t word : describe(PropImageQuality)) {
            const std::uint32_t p = UnpackEdsImageQuality(std::uint32_t(word), true);
            flag(caps.Quality, RemoteFormatQualityTypeCount, p & 0xFF);
            flag(caps.SecondaryQuality, RemoteFormatQualityTypeCount, (p >> 8) & 0xFF);
            flag(caps.Size, RemoteFormatSizeTypeCount, (p >> 16) & 0xFF);
            flag(caps.SecondarySize, RemoteFormatSizeTypeCount, (p >> 24) & 0xFF);
        }
        count += 3;
        queueProbeProgress(count);
    } else {
        // A word counts only if the camera accepts it and, after 50 ms, reads back the same word.
        auto tryWord = [&](std::uint32_t word) {
            if (!setProperty(PropImageQuality, word))
                return false;
            sleep(50);
            std::uint32_t back = 0;
            return getProperty(PropImageQuality, back) && back == word;
        };
        // Five qualities by six sizes, 30 writes; a RAW success flags only the quality.
        for (int q = 1; q <= 5; ++q)
            for (int s = 1; s <= 6; ++s)
                if (tryWord(PackEdsImageQuality(std::uint32_t(q) | std::uint32_t(s) << 16, false))) {
                    flag(caps.Quality, RemoteFormatQualityTypeCount, q);
                    if (q != RemoteFormatQualityRAW)
                        flag(caps.Size, RemoteFormatSizeTypeCount, s);
                }
        count += 2;
        queueProbeProgress(count);
        // RAW at large size paired with secondary qualities 1 to 4 and sizes 1 to 6, 24 writes.
        for (int q = 1; q <= 4; ++q)
            for (int s = 1; s <= 6; ++s)
                if (tryWord(PackEdsImageQuality(RemoteFormatQualityRAW | std::uint32_t(q) << 8
                                                    | std::uint32_t(RemoteFormatSizeLarge) << 16
                                                    | std::uint32_t(s) << 24,
                                                false))) {
                    flag(caps.SecondaryQuality, RemoteFormatQualityTypeCount, q);
                    flag(caps.SecondarySize, RemoteFormatSizeTypeCount, s);
                }
        count += 1;
        queueProbeProgress(count);
        // No secondary pairing worked, so the secondary fields are marked unsupported and left out
        // of the restore.
        if (!noneFlagged(caps.SecondaryQuality, RemoteFormatQualityTypeCount)) {
            caps.SecondaryQuality[0] = 1;
            caps.SecondarySize[0] = 1;
            saved.SecondaryQuality = RemoteFormatQualityNotUsed;
            saved.SecondarySize = RemoteFormatSizeNotUsed;
        }
    }
    if (!noneFlagged(caps.Quality, RemoteFormatQualityTypeCount)) {
        caps.Quality[0] = 1;
        caps.Size[0] = 1;
        saved.Quality = RemoteFormatQualityNotUsed;
        saved.Size = RemoteFormatSizeNotUsed;
    }

    // Settings whose supported values the camera lists.
    auto fromList = [&](std::uint32_t id, std::uint8_t* flags, int size, std::uint8_t (*map)(std::uint32_t),
                        std::uint8_t& savedField) {
        // Maps each code the camera lists to an ordinal and flags it; when none maps, index 0 is
        // set and the saved field, written as a byte through a reinterpreted reference, is zeroed.
        for (std::int32_t code : describe(id))
            flag(flags, size, map(std::uint32_t(code)));
        if (!noneFlagged(flags, size)) {
            flags[0] = 1;
            savedField = 0;
        }
        count += 1;
        queueProbeProgress(count);
    };
    // Only the low byte of the exposure-compensation code is mapped.
    auto exposureComp = [](std::uint32_t code) { return ExposureCompFromEDS(code & 0xFF); };
    fromList(PropAEMode, caps.ShootingMode, RemoteFormatShootingModeTypeCount, ShootingModeFromEDS,
             reinterpret_cast<std::uint8_t&>(saved.ShootingMode));
    fromList(PropAv, caps.AV, RemoteFormatAVTypeCount, AVFromCode, reinterpret_cast<std::uint8_t&>(saved.AV));
    fromList(PropTv, caps.TV, RemoteFormatTVTypeCount, TVFromCode, reinterpret_cast<std::uint8_t&>(saved.TV));
    fromList(PropExposureCompensation, caps.ExposureComp, RemoteFormatExposureCompTypeCount, exposureComp,
             reinterpret_cast<std::uint8_t&>(saved.ExposureComp));

    // Settings probed by trying each value.
    auto probeEach = [&](std::uint32_t id, std::uint8_t* flags, int size, const std::vector<int>& members,
                         std::uint32_t (*map)(int), std::uint32_t noCode, std::uint8_t& savedField,
                         const std::function<void()>& after = {}) {
        // Each member's code is written and the member flagged when the write succeeds; a code
        // equal to noCode is skipped only when noCode is nonzero, so a drive-mode code of 0 is
        // still tried.
        for (int m : members) {
            const std::uint32_t code = map(m);
            if (code == noCode && noCode != 0)
                continue;
            if (setProperty(id, code))
                flag(flags, size, m);
            if (after)
                after();
        }
        if (!noneFlagged(flags, size)) {
            flags[0] = 1;
            savedField = 0;
        }
        count += 1;
        queueProbeProgress(count);
    };
    // Inclusive: range(1, 16) gives 16 members.
    auto range = [](int from, int to) {
        std::vector<int> r;
        for (int i = from; i <= to; ++i)
            r.push_back(i);
        return r;
    };
    // White balance members whose code is 246 are not tried.
    probeEach(PropWhiteBalance, caps.WB, RemoteFormatWBTypeCount, range(1, 16), WBToEDS, 246,
              reinterpret_cast<std::uint8_t&>(saved.WB));

    std::int32_t shift[2] = {};
    // Supported when the shift reads back and neither component is 0x7FFFFFFF.
    caps.WBShift = fn<EdsGetPropertyDataFn>(EdsEntry::EdsGetPropertyData)(m_camera, PropWhiteBalanceShift, 0,
                                                                           sizeof shift, shift)
                           == 0
                       && shift[0] != 0x7FFFFFFF && shift[1] != 0x7FFFFFFF;
    count += 1;
    queueProbeProgress(count);

    // Manual AF is flagged without a try; only the other three modes are written.
    caps.AFMode[RemoteFormatAFModeManual] = 1;
    probeEach(PropAFMode, caps.AFMode, RemoteFormatAFModeTypeCount,
              {RemoteFormatAFModeOneShot, RemoteFormatAFModeAIServo, RemoteFormatAFModeAIFocus}, AFModeToEDS, EdsNoCode,
              reinterpret_cast<std::uint8_t&>(saved.AFMode));
    // After each drive-mode try the camera goes back to single frame.
    probeEach(PropDriveMode, caps.DriveMode, RemoteFormatDriveModeTypeCount, range(1, 7), DriveModeToEDS, 0,
              reinterpret_cast<std::uint8_t&>(saved.DriveMode),
              [&] { setProperty(PropDriveMode, DriveModeToEDS(RemoteFormatDriveModeSingleFrame)); });
    fromList(PropMeteringMode, caps.Metering, RemoteFormatMLWeiTypeCount, MeteringFromEDS,
             reinterpret_cast<std::uint8_t&>(saved.Metering));
    probeEach(PropColorSpace, caps.ColorSpace, RemoteFormatColorSpaceTypeCount,
              {RemoteFormatColorSpaceSRGB, RemoteFormatColorSpaceAdobeRGB}, ColorSpaceToEDS, EdsNoCode,
              reinterpret_cast<std::uint8_t&>(saved.ColorSpace));
    fromList(PropISOSpeed, caps.ISO, RemoteFormatISOTypeCount, ISOFromEDS, reinterpret_cast<std::uint8_t&>(saved.ISO));

    std::int32_t styleDesc[6] = {};
    // Supported when the six-word style description can be read.
    caps.PictureStyleParameters = fn<EdsGetPropertyDataFn>(EdsEntry::EdsGetPropertyData)(
                                      m_camera, PropPictureStyleDesc, 0, sizeof styleDesc, styleDesc)
        == 0;
    count += 1;
    queueProbeProgress(count);

    // The probe marks levels 1 to 3 unsupported without trying them and keeps them out of the
    // restore.
    caps.Level1[0] = caps.Level2[0] = caps.Level3[0] = 1;
    saved.Level1 = saved.Level2 = saved.Level3 = RemoteFormatLevelNotUsed;
    queueProbeProgress(count);

    probeEach(PropPhotoEffect, caps.PhotoEffect, RemoteFormatPhotoEffectTypeCount, range(1, 6), PhotoEffectToEDS, 99,
              reinterpret_cast<std::uint8_t&>(saved.PhotoEffect));

    // These settings are likewise marked unsupported without any camera call.
    caps.AFDist[0] = caps.AFFocusingPoint[0] = caps.AFLight[0] = caps.Flash[0] = caps.FlashComp[0] = caps.Beep[0] = 1;
    saved.AFDist = RemoteFormatAFDistNotUsed;
    saved.AFFocusingPoint = RemoteFormatAFFocusingPointNotUsed;
    saved.AFLight = RemoteFormatAFLightNotUsed;
    saved.Flash = RemoteFormatFlashNotUsed;
    saved.FlashComp = RemoteFormatFlashCompNotUsed;
    saved.Beep = RemoteFormatBeepNotUsed;

    // Restores the pre-probe format, then stores the flags so a later probe with the same key
    // loads them.
    ApplyFormat(saved);
    if (!fileName.isEmpty()) {
        std::uint8_t flags[RemoteCapabilityFlagsSize];
        std::memcpy(flags, caps.flags(), sizeof flags);
        SaveRemoteSettings(fileName, flags);
    }
}

// Resets v, then fills only the fields whose property reads succeed; the rest keep their defaults.
void TEDSDK::ReadFormat(RemoteFormatType& v)
{
    v = RemoteFormatType();
    const bool isNew = newCoding();
    std::uint32_t code = 0;
    if (getProperty(PropImageQuality, code)) {
        const std::uint32_t p = UnpackEdsImageQuality(code, isNew);
        v.Quality = RemoteFormatQualityType(p & 0xFF);
        v.SecondaryQuality = RemoteFormatQualityType((p >> 8) & 0xFF);
        v.Size = RemoteFormatSizeType((p >> 16) & 0xFF);
        v.SecondarySize = RemoteFormatSizeType((p >> 24) & 0xFF);
    }
    if (getProperty(PropAEMode, code))
        v.ShootingMode = RemoteFormatShootingModeType(ShootingModeFromEDS(code));
    if (getProperty(PropAv, code))
        v.AV = RemoteFormatAVType(AVFromCode(code));
    if (getProperty(PropTv, code))
        v.TV = RemoteFormatTVType(TVFromCode(code));
    if (getProperty(PropExposureCompensation, code))
        v.ExposureComp = RemoteFormatExposureCompType(ExposureCompFromEDS(code & 0xFF));
    if (getProperty(PropWhiteBalance, code))
        v.WB = RemoteFormatWBType(WBFromEDS(code));
    // Colour temperature is read only under Kelvin white balance.
    if (v.WB == RemoteFormatWBKelvin && getProperty(PropColorTemperature, code))
        v.ColorTemperature = std::int32_t(code);
    std::int32_t shift[2] = {};
    if (fn<EdsGetPropertyDataFn>(EdsEntry::EdsGetPropertyData)(m_camera, PropWhiteBalanceShift, 0, sizeof shift, shift)
            == 0
        && shift[0] != 0x7FFFFFFF && shift[1] != 0x7FFFFFFF) {
        v.WBShiftValid = true;
        // Each shift keeps its low byte as a signed value: -3 is 0xFFFFFFFD, whose low byte 0xFD
        // reads back as -3.
        v.WBShiftA = std::int8_t(shift[0] & 0xFF);
        v.WBShiftB = std::int8_t(shift[1] & 0xFF);
    }
    if (getProperty(PropAFMode, code))
        v.AFMode = RemoteFormatAFModeType(AFModeFromEDS(code));
    if (getProperty(PropDriveMode, code))
        v.DriveMode = RemoteFormatDriveModeType(DriveModeFromEDS(code));
    if (getProperty(PropMeteringMode, code))
        v.Metering = RemoteFormatMLWeiType(MeteringFromEDS(code));
    if (getProperty(PropColorSpace, code))
        v.ColorSpace = RemoteFormatColorSpaceType(ColorSpaceFromEDS(code));
    if (getProperty(PropISOSpeed, code))
        v.ISO = RemoteFormatISOType(ISOFromEDS(code));
    if (getProperty(PropPictureStyle, code)) {
        v.PictureStyleValid = true;
        v.PictureStyle = PictureStyleFromEDS(code);
    }
    std::int32_t style[6] = {};
    // Saturation and colour tone of 0x7FFFFFFF and effects of -1 mark missing values; the Valid
    // flags record that, and ApplyFormat writes the same values back.
    if (fn<EdsGetPropertyDataFn>(EdsEntry::EdsGetPropertyData)(m_camera, PropPictureStyleDesc, 0, sizeof style, style)
        == 0) {
        v.PictureStyleValid = true;
        v.StyleContrast = std::int8_t(style[0] & 0xFF);
        v.StyleSharpness = std::int8_t(style[1] & 0xFF);
        if (style[2] != 0x7FFFFFFF) {
            v.StyleSaturation = std::int8_t(style[2]);
            v.StyleSaturationValid = true;
        }
        if (style[3] != 0x7FFFFFFF) {
            v.StyleColorTone = std::int8_t(style[3]);
            v.StyleColorToneValid = true;
        }
        if (style[4] != -1) {
            v.StyleFilterEffect = std::int8_t(style[4]);
            v.StyleFilterEffectValid = true;
        }
        if (style[5] != -1) {
            v.StyleToningEffect = std::int8_t(style[5]);
            v.StyleToningEffectValid = true;
        }
    }
    if (getProperty(PropPhotoEffect, code))
        v.PhotoEffect = RemoteFormatPhotoEffectType(PhotoEffectFromEDS(code));
}

void TEDSDK::applyProperty(std::uint32_t id, const void* data, std::uint32_t size)
{
    // The camera may be busy for a while after a change: about five seconds of tries, then give up quietly.
    auto set = fn<EdsSetPropertyDataFn>(EdsEntry::EdsSetPropertyData);
    // At most 51 writes, sleeping only between them, so a write that never succeeds costs 50
    // sleeps; the caller gets no sign of the failure.
    for (int attempt = 0; attempt < 51; ++attempt) {
        if (set(m_camera, id, 0, size, data) == 0)
            return;
        if (attempt < 50)
            sleep(100);
    }
}

void TEDSDK::ApplyFormat(const RemoteFormatType& v)
{
    // Skips fields at ordinal 0 and fields whose mapped code equals the no-code value.
    auto write = [&](std::uint32_t id, int ordinal, std::uint32_t code, std::uint32_t noCode) {
        if (ordinal != 0 && code != noCode)
            applyValue(id, code);
    };
    // Written when both quality and size are set, or for RAW with no size; the four ordinals pack
    // one per byte, quality lowest, before conversion to the camera's coding.
    if ((v.Quality != 0 && v.Size != 0) || v.Quality == RemoteFormatQualityRAW) {
        const bool isNew = newCoding();
        const std::uint32_t packed = std::uint32_t(v.Quality) | std::uint32_t(v.SecondaryQuality) << 8
            | std::uint32_t(v.Size) << 16 | std::uint32_t(v.SecondarySize) << 24;
        applyValue(PropImageQuality, PackEdsImageQuality(packed, isNew));
    }
    write(PropAEMode, v.ShootingMode, ShootingModeToEDS(v.ShootingMode), EdsNoCode);
    write(PropAv, v.AV, AVToCode(v.AV), AvTvNoCode);
    write(PropTv, v.TV, TVToCode(v.TV), AvTvNoCode);
    write(PropExposureCompensation, v.ExposureComp, ExposureCompToEDS(v.ExposureComp), 255);
    // Code 246 is skipped as in probing; when remote mode set m_subTypeFlag, the live-view white
    // balance follows.
    if (v.WB != 0 && WBToEDS(v.WB) != 246) {
        applyValue(PropWhiteBalance, WBToEDS(v.WB));
        if (m_subTypeFlag)
            applyValue(PropEvfWhiteBalance, WBToEDS(v.WB));
    }
    if (v.WB == RemoteFormatWBKelvin)
        applyValue(PropColorTemperature, std::uint32_t(v.ColorTemperature / 100 * 100));
    if (v.WBShiftValid) {
        const std::int32_t shift[2] = {v.WBShiftA, v.WBShiftB};
        applyProperty(PropWhiteBalanceShift, shift, sizeof shift);
    }
    write(PropAFMode, v.AFMode, AFModeToEDS(v.AFMode), EdsNoCode);
    // Every drive mode has a code; single frame's is 0.
    if (v.DriveMode != 0)
        applyValue(PropDriveMode, DriveModeToEDS(v.DriveMode));
    write(PropMeteringMode, v.Metering, MeteringToEDS(v.Metering), EdsNoCode);
    write(PropColorSpace, v.ColorSpace, ColorSpaceToEDS(v.ColorSpace), EdsNoCode);
    write(PropISOSpeed, v.ISO, ISOToEDS(v.ISO), 255);
    if (v.PictureStyleValid) {
        applyValue(PropPictureStyle, PictureStyleToEDS(v.PictureStyle));
        const std::int32_t style[6] = {v.StyleContrast,
                                       v.StyleSharpness,
                                       v.StyleSaturationValid ? v.StyleSaturation : 0x7FFFFFFF,
                                       v.StyleColorToneValid ? v.StyleColorTone : 0x7FFFFFFF,
                                       v.StyleFilterEffectValid ? v.StyleFilterEffect : -1,
                                       v.StyleToningEffectValid ? v.StyleToningEffect : -1};
        applyProperty(PropPictureStyleDesc, style, sizeof style);
    }
    write(PropPhotoEffect, v.PhotoEffect, PhotoEffectToEDS(v.PhotoEffect), 99);
}

void TEDSDK::release()
{
    // Images from the release arrive later through objectHandler.
    CheckError(fn<EdsSendCommandFn>(EdsEntry::EdsSendCommand)(m_camera, CommandTakePicture, 0),
               QStringLiteral("EdsSendCommand"));
}

void TEDSDK::keepAlive()
{
    CheckError(fn<EdsSendCommandFn>(EdsEntry::EdsSendCommand)(m_camera, CommandExtendShutDownTimer, 0),
               QStringLiteral("EdsSendCommand"));
}

void TEDSDK::addReleasedImage(EdsBaseRef item)
{
    // Called from objectHandler; the mutex guards the queues that download reads.
    const std::lock_guard lock(m_itemsMutex);
    m_releasedImages.push_back(item);
}

void TEDSDK::addReleasedMovie(EdsBaseRef item)
{
    const std::lock_guard lock(m_itemsMutex);
    m_releasedMovies.push_back(item);
}

void TEDSDK::addCardImage(EdsBaseRef item)
{
    const std::lock_guard lock(m_itemsMutex);
    m_cardImages.push_back(item);
}

std::size_t TEDSDK::releasedImageCount() const
{
    const std::lock_guard lock(m_itemsMutex);
    return m_releasedImages.size();
}

// Downloads the oldest released image. A thumbnail leaves it queued, so a full download can
// follow; a full download reports progress, then calls EdsDownloadComplete and releases the item
// even after a failure, dropping it from the queue only if it is still at the front.
void TEDSDK::download(const QString& fileName, bool full)
{
    EdsBaseRef item = nullptr;
    {
        const std::lock_guard lock(m_itemsMutex);
        if (m_releasedImages.empty())
            throw ECamException(QStringLiteral("There are no pictures to download"));
        // Only peeked; the item stays queued while the transfer runs without the lock.
        item = m_releasedImages.front();
    }
    // Names over 254 characters are rejected before a stream is created.
    if (fileName.size() > 254)
        throw ECamException(QStringLiteral("Filename ") + fileName + QStringLiteral(" too long"));
    EdsBaseRef stream = nullptr;
    CheckError(fn<EdsCreateFileStreamFn>(EdsEntry::EdsCreateFileStream)(QFile::encodeName(fileName).constData(), 1, 1,
                                                                        &stream),
               QStringLiteral("EdsCreateFileStream"));
    FirstError errors;
    errors.run([&] {
        if (!full) {
            CheckError(fn<EdsDownloadThumbnailFn>(EdsEntry::EdsDownloadThumbnail)(item, stream),
                       QStringLiteral("EdsDownloadThumbnail"));
            return;
        }
        EdsDirectoryItemInfo info{};
        CheckError(fn<EdsGetDirectoryItemInfoFn>(EdsEntry::EdsGetDirectoryItemInfo)(item, &info),
                   QStringLiteral("EdsGetDirectoryItemInfo"));
        CheckError(fn<EdsSetProgressCallbackFn>(EdsEntry::EdsSetProgressCallback)(stream, progressHandler, 2, context()),
                   QStringLiteral("EdsSetProgressCallback"));
        // Set only around EdsDownload; progressHandler sees it through transferring().
        m_transferState.store(1);
        CheckError(fn<EdsDownloadFn>(EdsEntry::EdsDownload)(item, info.size, stream), QStringLiteral("EdsDownload"));
    });
    // Cleared before cleanup, so it drops back even when the download threw.
    m_transferState.store(0);
    errors.run([&] { CheckError(fn<EdsReleaseFn>(EdsEntry::EdsRelease)(stream), QStringLiteral("EdsRelease")); });
    if (full) {
        errors.run([&] {
            CheckError(fn<EdsDownloadCompleteFn>(EdsEntry::EdsDownloadComplete)(item),
                       QStringLiteral("EdsDownloadComplete"));
        });
        errors.run([&] { CheckError(fn<EdsReleaseFn>(EdsEntry::EdsRelease)(item), QStringLiteral("EdsRelease")); });
        const std::lock_guard lock(m_itemsMutex);
        if (!m_releasedImages.empty() && m_releasedImages.front() == item)
            m_releasedImages.pop_front();
    }
    errors.raise();
}

// Turns live view on and routes it to output device 2: one write, up to five more one second
// apart, then a last write whose error is raised. The UI lock is sent again without checking its
// result.
void TEDSDK::startViewfinder()
{
    const std::uint32_t on = 1;
    CheckError(fn<EdsSetPropertyDataFn>(EdsEntry::EdsSetPropertyData)(m_camera, PropEvfMode, 0, sizeof on, &on),
               QStringLiteral("EdsSetPropertyData, kEdsPropID_Evf_Mode"));
    const std::uint32_t pc = 2;
    auto set = [&] {
        return fn<EdsSetPropertyDataFn>(EdsEntry::EdsSetPropertyData)(m_camera, PropEvfOutputDevice, 0, sizeof pc, &pc);
    };
    bool taken = set() == 0;
    for (int retry = 0; retry < 5 && !taken; ++retry) {
        sleep(1000);
        taken = set() == 0;
    }
    if (!taken)
        CheckError(set(), QStringLiteral("EdsSetPropertyData, kEdsPropID_Evf_OutputDevice"));
    fn<EdsSendStatusCommandFn>(EdsEntry::EdsSendStatusCommand)(m_camera, StatusUILock, 0);
}

void TEDSDK::stopViewfinder()
{
    // The output device is cleared before live view is switched off; both results are ignored.
    setProperty(PropEvfOutputDevice, 0);
    setProperty(PropEvfMode, 0);
}

// Fetches one live-view frame and its geometry. Returns false without error when the camera is not
// ready or busy; the image and stream are released in every case and the first error is rethrown.
bool TEDSDK::getLiveViewFrame(QByteArray& jpeg, ViewfinderPositionType& position)
{
    EdsBaseRef stream = nullptr;
    CheckError(fn<EdsCreateMemoryStreamFn>(EdsEntry::EdsCreateMemoryStream)(0, &stream),
               QStringLiteral("EdsCreateMemoryStream"));
    EdsBaseRef image = nullptr;
    FirstError errors;
    bool delivered = false;
    errors.run([&] {
        CheckError(fn<EdsCreateEvfImageRefFn>(EdsEntry::EdsCreateEvfImageRef)(stream, &image),
                   QStringLiteral("EdsCreateEvfImageRef"));
        const EdsError result = fn<EdsDownloadEvfImageFn>(EdsEntry::EdsDownloadEvfImage)(m_camera, image);
        if (result == ErrNotReady || result == ErrDeviceBusy || result == ErrObjectNotReady)
            return;
        CheckError(result, QStringLiteral("EdsDownloadEvfImage"));
        auto get = fn<EdsGetPropertyDataFn>(EdsEntry::EdsGetPropertyData);
        position.Valid = 1;
        // A geometry field that fails to read is zeroed instead of raising.
        auto read = [&](std::uint32_t id, void* target, std::uint32_t size) {
            if (get(image, id, 0, size, target) != 0)
                std::memset(target, 0, size);
        };
        read(PropEvfZoomPosition, &position.ZoomPosition, sizeof position.ZoomPosition);
        read(PropEvfZoomRect, &position.ZoomRect, sizeof position.ZoomRect);
        read(PropEvfImagePosition, &position.ImagePosition, sizeof position.ImagePosition);
        read(PropEvfCoordinateSystem, &position.CoordinateSystem, sizeof position.CoordinateSystem);
        get(image, PropEvfHistogram, 0, sizeof position.Histogram, position.Histogram);
        void* pointer = nullptr;
        std::uint64_t length = 0;
        CheckError(fn<EdsGetPointerFn>(EdsEntry::EdsGetPointer)(stream, &pointer), QStringLiteral("EdsGetPointer"));
        CheckError(fn<EdsGetLengthFn>(EdsEntry::EdsGetLength)(stream, &length), QStringLiteral("EdsGetLength"));
        // Copied out before the stream is released, because the pointer comes from the stream.
        jpeg = QByteArray(static_cast<const char*>(pointer), qsizetype(length));
        delivered = true;
    });
    if (image)
        errors.run([&] { CheckError(fn<EdsReleaseFn>(EdsEntry::EdsRelease)(image), QStringLiteral("EdsRelease(evfImage)")); });
    errors.run([&] { CheckError(fn<EdsReleaseFn>(EdsEntry::EdsRelease)(stream), QStringLiteral("EdsRelease(stream)")); });
    errors.raise();
    return delivered;
}

// Clears info, then, when focus info reads, copies the frame size and each point; PointCount keeps
// the camera's count while at most 128 points are copied, and only bit 0 of selected counts.
void TEDSDK::getFocusInfo(ViewfinderInfoType& info)
{
    info.ImageWidth = info.ImageHeight = info.PointCount = 0;
    for (ViewfinderPointType& p : info.Points)
        p.Present = false;
    EdsFocusInfo focus{};
    if (fn<EdsGetPropertyDataFn>(EdsEntry::EdsGetPropertyData)(m_camera, PropFocusInfo, 0, sizeof focus, &focus) != 0)
        return;
    info.ImageWidth = focus.imageRect.width;
    info.ImageHeight = focus.imageRect.height;
    info.PointCount = std::int32_t(focus.pointNumber);
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(focus.pointNumber, 128); ++i) {
        const EdsFocusPoint& s = focus.focusPoint[i];
        ViewfinderPointType& p = info.Points[i];
        p.Present = true;
        p.Valid = s.valid != 0;
        p.Selected = (s.selected & 1) != 0;
        p.X = s.x;
        p.Y = s.y;
        p.Width = s.width;
        p.Height = s.height;
    }
}

} // namespace camera
