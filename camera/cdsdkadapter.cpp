/*
 * Drives cameras through a dynamically loaded CD-SDK: each method resolves an entry point with fn,
 * calls it on the open source handle and passes failure codes to CheckError. A process-wide device
 * list, rebuilt by enumerateCameras under a mutex, is what connect indexes into. SDK callbacks
 * carry the instance number as their context and are routed to static TCamVorel handlers.
 * enterRemoteMode can probe which values the camera accepts for each setting, listing them where
 * the SDK enumerates and otherwise trying each value. It then restores the settings read before
 * the probe and can cache the result in a file.
 */
#include "camera/cdsdkadapter.h"

#include "camera/camlib.h"
#include "camera/camvorel.h"

#include <QFile>

#include <cstring>
#include <mutex>

namespace camera {

using namespace cd;

namespace {

// The cameras of the last enumeration, shared by every component.
std::mutex deviceListMutex;
// Records are stored in enumeration order, so index i matches the i-th name enumerateCameras
// appended and is the index connect takes; erasing one shifts every later index down.
std::vector<cdSourceInfo> cdDevices;

// Reverses context(): the instance number was widened to cdContext when registering, and narrowing
// it back picks the TCamVorel instance the callback belongs to.
int instanceOf(cdContext context)
{
    return int(context);
}

// Each handler forwards to a static TCamVorel entry with the decoded instance and returns 0 to the
// SDK whatever that entry did.
cdError eventHandler(std::uint32_t eventId, std::uint32_t parameter, cdContext context)
{
    TCamVorel::cdCameraEvent(instanceOf(context), eventId, parameter);
    return 0;
}

cdError releaseEventHandler(std::uint32_t eventId, std::uint32_t dataItems, cdContext context)
{
    TCamVorel::cdReleaseEvent(instanceOf(context), eventId, dataItems);
    return 0;
}

cdError viewfinderHandler(const void* data, std::uint32_t size, cdContext context)
{
    TCamVorel::cdViewfinderFrame(instanceOf(context), data, size);
    return 0;
}

// The status argument is dropped; only the progress value goes on.
cdError releaseProgressHandler(std::uint32_t progress, std::uint32_t, cdContext context)
{
    TCamVorel::cdReleaseProgress(instanceOf(context), int(progress));
    return 0;
}

cdError downloadProgressHandler(std::uint32_t progress, std::uint32_t, cdContext context)
{
    TCamVorel::cdDownloadProgress(instanceOf(context), int(progress));
    return 0;
}

// strnlen stops at the array size, so a full 64-byte name with no terminator yields 64 characters
// instead of reading past the field; bytes are decoded with the local 8-bit encoding.
QString ansiText(const char* text, std::size_t size)
{
    return QString::fromLocal8Bit(text, qsizetype(strnlen(text, size)));
}

// The entry points of one enumerable setting.
struct Family
{
    // One CdEntry per role; the probe's family lambda uses reset, count, next and release to list
    // values and set to try them, while get is not used there.
    CdEntry set, get, reset, next, release, count;
};

const Family shootingMode{CdEntry::CDSetShootingMode, CdEntry::CDGetShootingMode, CdEntry::CDEnumShootingModeReset,
                          CdEntry::CDEnumShootingModeNext, CdEntry::CDEnumShootingModeRelease,
                          CdEntry::CDGetShootingModeCount};
const Family avValue{CdEntry::CDSetAvValue, CdEntry::CDGetAvValue, CdEntry::CDEnumAvValueReset,
                     CdEntry::CDEnumAvValueNext, CdEntry::CDEnumAvValueRelease, CdEntry::CDGetAvValueCount};
const Family tvValue{CdEntry::CDSetTvValue, CdEntry::CDGetTvValue, CdEntry::CDEnumTvValueReset,
                     CdEntry::CDEnumTvValueNext, CdEntry::CDEnumTvValueRelease, CdEntry::CDGetTvValueCount};
const Family exposureComp{CdEntry::CDSetExposureComp, CdEntry::CDGetExposureComp, CdEntry::CDEnumExposureCompReset,
                          CdEntry::CDEnumExposureCompNext, CdEntry::CDEnumExposureCompRelease,
                          CdEntry::CDGetExposureCompCount};
const Family wbSetting{CdEntry::CDSetWBSetting, CdEntry::CDGetWBSetting, CdEntry::CDEnumWBSettingReset,
                       CdEntry::CDEnumWBSettingNext, CdEntry::CDEnumWBSettingRelease, CdEntry::CDGetWBSettingCount};
const Family afDistance{CdEntry::CDSetAFDistanceSetting, CdEntry::CDGetAFDistanceSetting,
                        CdEntry::CDEnumAFDistanceSettingReset, CdEntry::CDEnumAFDistanceSettingNext,
                        CdEntry::CDEnumAFDistanceSettingRelease, CdEntry::CDGetAFDistanceSettingCount};

// Indexes the CD name table by the enum's ordinal, so CdEntry order must match that table; the
// name only labels error reports.
const char* entryName(CdEntry entry)
{
    return SdkEntryNames(CamSdk::CD)[std::size_t(entry)];
}

} // namespace

int CdDeviceCount()
{
    const std::lock_guard lock(deviceListMutex);
    return int(cdDevices.size());
}

// Indices outside the list are ignored rather than reported.
void CdDeviceRemove(int index)
{
    const std::lock_guard lock(deviceListMutex);
    if (index >= 0 && std::size_t(index) < cdDevices.size())
        cdDevices.erase(cdDevices.begin() + index);
}

TCDSDK::TCDSDK(SdkLibrary& library)
    : m_library(library)
{
}

// Tags the code with CamSdk::CD so the shared check reports it as a CD-SDK error.
void TCDSDK::CheckError(cdError code, const QString& functionName)
{
    CheckSdkError(CamSdk::CD, code, functionName);
}

// The instance number travels through every SDK callback as this value; instanceOf turns it back.
cdContext TCDSDK::context() const
{
    return cdContext(instanceNumber());
}

// Rows are picked by mode and columns by data kind, each capped at 2; for example mode 1 with kind
// 2 gives table[1][2] = 15, and mode 7 with kind 0 gives table[2][0] = 4.
std::uint32_t TCDSDK::releaseDataKindCode(ReleaseModeType mode, ReleaseDataKindType dataKind)
{
    static const std::uint32_t table[3][3] = {{1, 2, 3}, {5, 10, 15}, {4, 8, 12}};
    return table[std::min<int>(mode, 2)][std::min<int>(dataKind, 2)];
}

void TCDSDK::start()
{
    // The library has to be loaded before fn can resolve any entry point.
    m_library.load();
    cdVersionInfo version{};
    version.size = sizeof version;
    version.majorVersion = 7;
    version.minorVersion = 3;
    CheckError(fn<CDStartSDKFn>(CdEntry::CDStartSDK)(&version, 0), QStringLiteral("CDStartSDK"));
}

void TCDSDK::finish()
{
    {
        // The shared list is cleared even when the library was never loaded, so indices from an
        // earlier enumeration stop being valid.
        const std::lock_guard lock(deviceListMutex);
        cdDevices.clear();
    }
    // Skips the SDK call rather than loading the library only to shut it down.
    if (m_library.isLoaded())
        fn<CDFinishSDKFn>(CdEntry::CDFinishSDK)();
}

void TCDSDK::enumerateCameras(QStringList& names)
{
    m_library.load();
    cdHandle hEnum = 0;
    CheckError(fn<CDEnumDeviceResetFn>(CdEntry::CDEnumDeviceReset)(1, &hEnum), QStringLiteral("CDEnumDeviceReset"));
    std::uint32_t count = 0;
    CheckError(fn<CDGetDeviceCountFn>(CdEntry::CDGetDeviceCount)(hEnum, &count), QStringLiteral("CDGetDeviceCount"));
    // The lock is held while the list is rebuilt, so connect never copies from a half-filled list.
    const std::lock_guard lock(deviceListMutex);
    cdDevices.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        cdSourceInfo info{};
        CheckError(fn<CDEnumDeviceNextFn>(CdEntry::CDEnumDeviceNext)(hEnum, &info), QStringLiteral("CDEnumDeviceNext"));
        // Names are appended to the caller's list, which is not cleared here, so they line up with
        // device indices only when the list starts empty.
        names << ansiText(info.deviceName, sizeof info.deviceName);
        cdDevices.push_back(info);
    }
    CheckError(fn<CDEnumDeviceReleaseFn>(CdEntry::CDEnumDeviceRelease)(hEnum), QStringLiteral("CDEnumDeviceRelease"));
}

// The same count as CdDeviceCount, read under the same lock.
int TCDSDK::cameraCount() const
{
    const std::lock_guard lock(deviceListMutex);
    return int(cdDevices.size());
}

// Walks the property enumeration until propertyId appears, then reads up to 256 bytes of its data;
// the enumeration handle is released on both the normal and the exception path.
QByteArray TCDSDK::readDeviceProperty(std::uint32_t propertyId)
{
    cdHandle hEnum = 0;
    CheckError(fn<CDEnumDevicePropertyResetFn>(CdEntry::CDEnumDevicePropertyReset)(m_source, 0, &hEnum),
               QStringLiteral("CDEnumDevicePropertyReset"));
    QByteArray data;
    try {
        std::uint32_t id = 0;
        // The loop has no exit other than a matching id or an exception out of CheckError when a
        // Next call fails.
        do {
            CheckError(fn<CDEnumDevicePropertyNextFn>(CdEntry::CDEnumDevicePropertyNext)(hEnum, &id),
                       QStringLiteral("CDEnumDevicePropertyNext"));
        } while (id != propertyId);
        char buffer[256] = {};
        std::uint32_t size = sizeof buffer;
        CheckError(fn<CDGetDevicePropertyDataFn>(CdEntry::CDGetDevicePropertyData)(m_source, propertyId, &size, buffer, 0),
                   QStringLiteral("CDGetDevicePropertyData"));
        // Clamping guards against a reported size above the buffer: a report of 300 keeps 256
        // bytes.
        data = QByteArray(buffer, qsizetype(std::min<std::uint32_t>(size, sizeof buffer)));
    } catch (...) {
        fn<CDEnumDevicePropertyReleaseFn>(CdEntry::CDEnumDevicePropertyRelease)(hEnum);
        throw;
    }
    fn<CDEnumDevicePropertyReleaseFn>(CdEntry::CDEnumDevicePropertyRelease)(hEnum);
    return data;
}

ConnectInfoType TCDSDK::connect(int index)
{
    m_library.load();
    {
        const std::lock_guard lock(deviceListMutex);
        // The record is copied under the lock, so a later enumeration or removal cannot change the
        // source this adapter opens.
        CheckConnectIndex(index, cdDevices.size(),
                          QStringLiteral("There seems to be no connected PowerShot cameras connected. Have you "
                                         "called the EnumerateCameras function before calling Connect?"),
                          QStringLiteral("Not valid value in parameter ConnectToCamera when calling Connect. "
                                         "There are only %1 PowerShot cameras connected. Currently is parameter "
                                         "ConnectToCamera = %2"));
        m_sourceInfo = cdDevices[std::size_t(index)];
    }
    // Cleared before opening, so no field of an earlier connection survives.
    m_info = ConnectInfoType();
    CheckError(fn<CDOpenSourceFn>(CdEntry::CDOpenSource)(&m_sourceInfo, &m_source), QStringLiteral("CDOpenSource"));
    // Kind 1 marks an open connection; disconnect sets it back to 0.
    m_info.Kind = 1;
    m_info.Name = ansiText(m_sourceInfo.modelName, sizeof m_sourceInfo.modelName);
    const QByteArray owner = readDeviceProperty(PropOwnerName);
    // Owner text is capped at 32 bytes and cut at the first zero byte.
    m_info.Owner = ansiText(owner.constData(), std::min<std::size_t>(32, std::size_t(owner.size())));
    QByteArray batteryData = readDeviceProperty(PropBattery);
    // Pads a short reply with zeros so the 4-byte copy below never reads past the data.
    batteryData.resize(4, '\0');
    std::uint32_t battery = 0;
    std::memcpy(&battery, batteryData.constData(), 4);
    // The top four bits give the power source, kept only when 1 to 5; the low four bits map 6, 4
    // and 3 to levels 1, 2 and 3. For example 0x20000004 gives source 2 and level 2, and
    // 0x70000006 gives source 0 and level 1.
    const std::uint32_t source = battery >> 28;
    m_info.PowerSource = std::uint8_t(source >= 1 && source <= 5 ? source : 0);
    switch (battery & 0xF) {
    case 6: m_info.BatteryLevel = 1; break;
    case 4: m_info.BatteryLevel = 2; break;
    case 3: m_info.BatteryLevel = 3; break;
    default: m_info.BatteryLevel = 0; break;
    }
    // Registered after m_info is filled, with this instance's context; the returned handle is what
    // disconnect unregisters.
    CheckError(fn<CDRegisterEventCallbackFunctionFn>(CdEntry::CDRegisterEventCallbackFunction)(
                   m_source, eventHandler, context(), &m_callbackHandle),
               QStringLiteral("CDRegisterEventCallbackFunction"));
    return m_info;
}

void TCDSDK::disconnect()
{
    // Return codes are ignored, so disconnect runs to the end; the callback is unregistered before
    // the source it was registered on is closed.
    fn<CDUnregisterEventCallbackFunctionFn>(CdEntry::CDUnregisterEventCallbackFunction)(m_source, m_callbackHandle);
    m_info.Kind = 0;
    fn<CDCloseSourceFn>(CdEntry::CDCloseSource)(m_source);
}

bool TCDSDK::remoteSupported()
{
    std::uint32_t faculty = 0;
    // A failing faculty query counts as supported; otherwise bit 30 of the faculty decides.
    if (fn<CDGetReleaseControlFacultyFn>(CdEntry::CDGetReleaseControlFaculty)(m_source, &faculty) != 0)
        return true;
    return (faculty & 0x40000000) != 0;
}

std::uint32_t TCDSDK::relCamSetting(std::uint32_t id)
{
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    // The return code is ignored, so a failed read returns 0 unless the SDK wrote the value.
    fn<CDGetRelCamSettingDataFn>(CdEntry::CDGetRelCamSettingData)(m_source, id, &size, &value);
    return value;
}

void TCDSDK::setRelCamSetting(std::uint32_t id, std::uint32_t size, std::uint32_t value)
{
    fn<CDSetRelCamSettingDataFn>(CdEntry::CDSetRelCamSettingData)(m_source, id, size, &value);
}

void TCDSDK::enterRemoteMode(ReleaseModeType mode, ReleaseDataKindType dataKind, RemoteCapabilityType& caps,
                             const QString& folder, bool probe)
{
    // Capabilities start all zero, so when probing is not requested only the Header bits below get
    // set.
    std::memset(&caps, 0, sizeof caps);
    CheckError(fn<CDEnterReleaseControlFn>(CdEntry::CDEnterReleaseControl)(m_source, releaseEventHandler, context()),
               QStringLiteral("CDEnterReleaseControl"));
    CheckError(fn<CDSelectReleaseDataKindFn>(CdEntry::CDSelectReleaseDataKind)(m_source,
                                                                                releaseDataKindCode(mode, dataKind)),
               QStringLiteral("CDSelectReleaseDataKind"));
    std::uint32_t faculty = 0;
    CheckError(fn<CDGetReleaseControlFacultyFn>(CdEntry::CDGetReleaseControlFaculty)(m_source, &faculty),
               QStringLiteral("CDGetReleaseControlFaculty"));
    // Bits 0 to 4 of the faculty become Header[0] to Header[4], each 0 or 1.
    for (int bit = 0; bit < 5; ++bit)
        caps.Header[bit] = (faculty >> bit) & 1;
    // Probing needs faculty bit 1 and a probe request; otherwise only the header is reported.
    if (!(faculty & 2) || !probe)
        return;

    auto setMode = fn<CDSetValueFn>(CdEntry::CDSetShootingMode);
    // The camera is put in shooting mode 1 first, and the mode read back afterwards becomes part
    // of the cache file name.
    setMode(m_source, 1);
    QString fileName;
    if (!folder.isEmpty()) {
        std::uint32_t current = 0;
        fn<CDGetValueFn>(CdEntry::CDGetShootingMode)(m_source, &current);
        fileName = RemoteSettingsFileName(folder, m_info.Name, ShootingModeFromCD(current));
        std::uint8_t flags[RemoteCapabilityFlagsSize];
        // A saved result for this folder, model and mode is used as is, and the probe with its
        // progress reports is skipped.
        if (LoadRemoteSettings(fileName, flags)) {
            std::memcpy(caps.flags(), flags, sizeof flags);
            setMode(m_source, 1);
            return;
        }
    }

    RemoteFormatType saved;
    // The settings before probing are kept so ApplyFormat can restore them once the trial sets
    // below have changed them.
    ReadFormat(saved);
    // count starts at 1 and the weights passed to progress total 16, so it reaches 17 before the
    // final 100 is reported.
    int count = 1;
    auto progress = [&](int weight) {
        count += weight;
        TCamVorel::probeProgress(instanceNumber(), ProbePercentage(count));
    };
    TCamVorel::probeProgress(instanceNumber(), ProbePercentage(count));
    // Slot 0 of each flag array is not a member: anyFlag looks from index 1, and close sets slot 0
    // to 1 only when no member was flagged.
    auto anyFlag = [](const std::uint8_t* flags, int size) {
        for (int i = 1; i < size; ++i)
            if (flags[i])
                return true;
        return false;
    };
    // Ordinals of 0, or at or beyond size, are dropped, so a code a converter maps to 0 flags
    // nothing.
    auto flag = [](std::uint8_t* flags, int size, int ordinal) {
        if (ordinal > 0 && ordinal < size)
            flags[ordinal] = 1;
    };
    auto close = [&](std::uint8_t* flags, int size) { flags[0] = anyFlag(flags, size) ? 0 : 1; };
    const QString none;

    // A setting read as a list when the SDK enumerates it; the Reset call decides.
    auto listed = [&](CdEntry resetEntry, CdEntry countEntry, CdEntry releaseEntry,
                      const std::function<void(cdHandle)>& next) {
        // Returning false leaves the flags untouched and lets the caller fall back to trying each
        // value.
        cdHandle hEnum = 0;
        if (fn<CDEnumResetFn>(resetEntry)(m_source, &hEnum) != 0)
            return false;
        std::uint32_t items = 0;
        CheckError(fn<CDEnumCountFn>(countEntry)(hEnum, &items), QString::fromLatin1(entryName(countEntry)));
        for (std::uint32_t i = 0; i < items; ++i)
            next(hEnum);
        CheckError(fn<CDEnumReleaseFn>(releaseEntry)(hEnum), QString::fromLatin1(entryName(releaseEntry)));
        return true;
    };
    // Lists a family's values when possible and otherwise, if mayProbe, sets each ordinal from 1
    // to lastMember and flags the ones the camera accepts; those trial sets change the camera's
    // current value.
    auto family = [&](const Family& f, std::uint8_t* flags, int size, int lastMember, std::uint8_t (*from)(std::uint32_t),
                      std::uint32_t (*to)(int), bool mayProbe) {
        const bool asList = listed(f.reset, f.count, f.release, [&](cdHandle hEnum) {
            std::uint32_t code = 0;
            CheckError(fn<CDEnumNextFn>(f.next)(hEnum, &code), QString::fromLatin1(entryName(f.next)));
            flag(flags, size, from(code));
        });
        if (!asList && mayProbe)
            for (int m = 1; m <= lastMember; ++m)
                if (fn<CDSetValueFn>(f.set)(m_source, to(m)) == 0)
                    flag(flags, size, m);
        close(flags, size);
    };

    // Quality and size.
    {
        const bool asList = listed(CdEntry::CDEnumImageFormatAttributeReset, CdEntry::CDGetImageFormatAttributeCount,
                                   CdEntry::CDEnumImageFormatAttributeRelease, [&](cdHandle hEnum) {
                                       std::uint32_t q = 0;
                                       std::uint32_t s = 0;
                                       CheckError(fn<CDEnumImageFormatAttributeNextFn>(
                                                      CdEntry::CDEnumImageFormatAttributeNext)(hEnum, &q, &s),
                                                  QStringLiteral("CDEnumImageFormatAttributeNext"));
                                       flag(caps.Quality, RemoteFormatQualityTypeCount, QualityFromCD(q));
                                       flag(caps.Size, RemoteFormatSizeTypeCount, SizeFromCD(s));
                                   });
        // Without a listing, every quality from 1 to 5 is paired with every size from 1 to 6, 30
        // trial sets; one accepted pair flags both its quality and its size.
        if (!asList)
            for (int q = 1; q <= 5; ++q)
                for (int s = 1; s <= 6; ++s)
                    if (fn<CDSetImageFormatAttributeFn>(CdEntry::CDSetImageFormatAttribute)(m_source, QualityToCD(q),
                                                                                            SizeToCD(s))
                        == 0) {
                        flag(caps.Quality, RemoteFormatQualityTypeCount, q);
                        flag(caps.Size, RemoteFormatSizeTypeCount, s);
                    }
        close(caps.Quality, RemoteFormatQualityTypeCount);
        close(caps.Size, RemoteFormatSizeTypeCount);
        progress(2);
    }
    family(shootingMode, caps.ShootingMode, RemoteFormatShootingModeTypeCount, 44, ShootingModeFromCD,
           ShootingModeToCD, true);
    progress(1);
    // Av and Tv can only be tried in manual mode.
    const bool manual = setMode(m_source, 4) == 0;
    family(avValue, caps.AV, RemoteFormatAVTypeCount, 40, AVFromCode, AVToCode, manual);
    progress(1);
    family(tvValue, caps.TV, RemoteFormatTVTypeCount, 59, TVFromCode, TVToCode, manual);
    // The remaining families are probed in shooting mode 1 again.
    setMode(m_source, 1);
    progress(1);
    family(exposureComp, caps.ExposureComp, RemoteFormatExposureCompTypeCount, 31, ExposureCompFromCD,
           ExposureCompToCD, true);
    progress(1);
    family(wbSetting, caps.WB, RemoteFormatWBTypeCount, 16, WBFromCD, WBToCD, true);
    progress(1);
    family(afDistance, caps.AFDist, RemoteFormatAFDistTypeCount, 12, AFDistFromCD, AFDistToCD, true);
    progress(1);
    {
        auto setFlash = fn<CDSetFlashSettingFn>(CdEntry::CDSetFlashSetting);
        // Flash mode is listed or tried with 255 as the compensation, while compensation is only
        // ever tried, with 255 as the mode, the same pairing ApplyFormat uses.
        const bool asList = listed(CdEntry::CDEnumFlashSettingReset, CdEntry::CDGetFlashSettingCount,
                                   CdEntry::CDEnumFlashSettingRelease, [&](cdHandle hEnum) {
                                       std::uint32_t code = 0;
                                       CheckError(fn<CDEnumNextFn>(CdEntry::CDEnumFlashSettingNext)(hEnum, &code),
                                                  QStringLiteral("CDEnumFlashSettingNext"));
                                       flag(caps.Flash, RemoteFormatFlashTypeCount, FlashFromCD(code));
                                   });
        if (!asList)
            for (int m = 1; m <= 7; ++m)
                if (setFlash(m_source, FlashToCD(m), 255) == 0)
                    flag(caps.Flash, RemoteFormatFlashTypeCount, m);
        close(caps.Flash, RemoteFormatFlashTypeCount);
        for (int c = 1; c <= 13; ++c)
            if (setFlash(m_source, 255, FlashCompToCD(c)) == 0)
                flag(caps.FlashComp, RemoteFormatFlashCompTypeCount, c);
        close(caps.FlashComp, RemoteFormatFlashCompTypeCount);
        progress(2);
    }
    // One release-camera setting: its id, the byte size it is sent and enumerated with, the flag
    // array to fill, the last ordinal to try, the code converters and its progress weight.
    struct RelSetting
    {
        std::uint32_t id;
        std::uint32_t size;
        std::uint8_t* flags;
        int count;
        int lastMember;
        std::uint8_t (*from)(std::uint32_t);
        std::uint32_t (*to)(int);
        int weight;
    };
    const RelSetting relSettings[] = {
        {RelMetering, 1, caps.Metering, RemoteFormatMLWeiTypeCount, 6, MeteringFromCD, MeteringToCD, 1},
        {RelISO, 2, caps.ISO, RemoteFormatISOTypeCount, 25, ISOFromCD, ISOToCD, 1},
        {RelLevel1, 1, caps.Level1, RemoteFormatLevelTypeCount, 3, Level12FromCD, Level12ToCD, 1},
        {RelLevel2, 1, caps.Level2, RemoteFormatLevelTypeCount, 3, Level12FromCD, Level12ToCD, 1},
        {RelLevel3, 1, caps.Level3, RemoteFormatLevelTypeCount, 3, Level3FromCD, Level3ToCD, 1},
        {RelPhotoEffect, 2, caps.PhotoEffect, RemoteFormatPhotoEffectTypeCount, 6, PhotoEffectFromCD, PhotoEffectToCD, 1},
        {RelBeep, 1, caps.Beep, RemoteFormatBeepTypeCount, 2, BeepFromCD, BeepToCD, 0},
    };
    // Each setting is listed when its enumeration opens and otherwise tried from 1 to lastMember;
    // Beep has weight 0, so it adds nothing to the progress count.
    for (const RelSetting& r : relSettings) {
        cdHandle hEnum = 0;
        if (fn<CDEnumRelCamSettingDataResetFn>(CdEntry::CDEnumRelCamSettingDataReset)(m_source, r.id, &hEnum) == 0) {
            std::uint32_t items = 0;
            CheckError(fn<CDEnumCountFn>(CdEntry::CDGetRelCamSettingDataCount)(hEnum, &items),
                       QStringLiteral("CDGetRelCamSettingDataCount"));
            for (std::uint32_t i = 0; i < items; ++i) {
                std::uint32_t code = 0;
                CheckError(fn<CDEnumRelCamSettingDataNextFn>(CdEntry::CDEnumRelCamSettingDataNext)(hEnum, r.size, &code),
                           QStringLiteral("CDEnumRelCamSettingDataNext"));
                flag(r.flags, r.count, r.from(code));
            }
            CheckError(fn<CDEnumReleaseFn>(CdEntry::CDEnumRelCamSettingDataRelease)(hEnum),
                       QStringLiteral("CDEnumRelCamSettingDataRelease"));
        } else {
            for (int m = 1; m <= r.lastMember; ++m) {
                const std::uint32_t code = r.to(m);
                if (fn<CDSetRelCamSettingDataFn>(CdEntry::CDSetRelCamSettingData)(m_source, r.id, r.size, &code) == 0)
                    flag(r.flags, r.count, m);
            }
        }
        close(r.flags, r.count);
        if (r.weight)
            progress(r.weight);
    }
    // Capabilities this adapter does not probe get slot 0 set, the same mark close leaves when no
    // member is supported.
    caps.SecondaryQuality[0] = caps.SecondarySize[0] = caps.DriveMode[0] = caps.AFMode[0] = 1;
    caps.AFFocusingPoint[0] = caps.AFLight[0] = caps.ColorSpace[0] = 1;

    // 100 is reported before the saved settings are restored.
    TCamVorel::probeProgress(instanceNumber(), 100);
    ApplyFormat(saved);
    // Only a completed probe is written to the cache, and only when a folder produced a file name.
    if (!fileName.isEmpty()) {
        std::uint8_t flags[RemoteCapabilityFlagsSize];
        std::memcpy(flags, caps.flags(), sizeof flags);
        SaveRemoteSettings(fileName, flags);
    }
    // Ends in shooting mode 1, as the cache path does.
    setMode(m_source, 1);
}

// Fields read through get calls change only when the call succeeds and otherwise keep their
// defaults; the release-camera fields below are always written from whatever relCamSetting
// returns.
void TCDSDK::ReadFormat(RemoteFormatType& v)
{
    v = RemoteFormatType();
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    if (fn<CDGetImageFormatAttributeFn>(CdEntry::CDGetImageFormatAttribute)(m_source, &a, &b) == 0) {
        v.Quality = RemoteFormatQualityType(QualityFromCD(a));
        v.Size = RemoteFormatSizeType(SizeFromCD(b));
    }
    auto get = [&](CdEntry entry) {
        std::uint32_t value = 0;
        return fn<CDGetValueFn>(entry)(m_source, &value) == 0 ? std::optional<std::uint32_t>(value) : std::nullopt;
    };
    if (auto c = get(CdEntry::CDGetShootingMode))
        v.ShootingMode = RemoteFormatShootingModeType(ShootingModeFromCD(*c));
    if (auto c = get(CdEntry::CDGetAvValue))
        v.AV = RemoteFormatAVType(AVFromCode(*c));
    if (auto c = get(CdEntry::CDGetTvValue))
        v.TV = RemoteFormatTVType(TVFromCode(*c));
    if (auto c = get(CdEntry::CDGetExposureComp))
        v.ExposureComp = RemoteFormatExposureCompType(ExposureCompFromCD(*c));
    if (auto c = get(CdEntry::CDGetWBSetting))
        v.WB = RemoteFormatWBType(WBFromCD(*c));
    // Colour temperature is read only under Kelvin white balance, from the low 16 bits.
    if (v.WB == RemoteFormatWBKelvin)
        v.ColorTemperature = std::int32_t(relCamSetting(RelColorTemperature) & 0xFFFF);
    if (auto c = get(CdEntry::CDGetAFDistanceSetting))
        v.AFDist = RemoteFormatAFDistType(AFDistFromCD(*c));
    if (fn<CDGetFlashSettingFn>(CdEntry::CDGetFlashSetting)(m_source, &a, &b) == 0) {
        v.Flash = RemoteFormatFlashType(FlashFromCD(a));
        v.FlashComp = RemoteFormatFlashCompType(FlashCompFromCD(b));
    }
    // The masks keep only the low byte or low 16 bits of these settings before conversion; the
    // Level settings are converted unmasked.
    v.Metering = RemoteFormatMLWeiType(MeteringFromCD(relCamSetting(RelMetering) & 0xFF));
    v.ISO = RemoteFormatISOType(ISOFromCD(relCamSetting(RelISO) & 0xFF));
    v.Level1 = RemoteFormatLevelType(Level12FromCD(relCamSetting(RelLevel1)));
    v.Level2 = RemoteFormatLevelType(Level12FromCD(relCamSetting(RelLevel2)));
    v.Level3 = RemoteFormatLevelType(Level3FromCD(relCamSetting(RelLevel3)));
    v.PhotoEffect = RemoteFormatPhotoEffectType(PhotoEffectFromCD(relCamSetting(RelPhotoEffect) & 0xFFFF));
    v.Beep = RemoteFormatBeepType(BeepFromCD(relCamSetting(RelBeep) & 0xFF));
}

void TCDSDK::ApplyFormat(const RemoteFormatType& v)
{
    // Quality and size go in one call, so both must be known; for every field here an ordinal of 0
    // means leave it as is, and return codes are ignored, so one refused value does not stop the
    // rest.
    if (v.Quality != 0 && v.Size != 0)
        fn<CDSetImageFormatAttributeFn>(CdEntry::CDSetImageFormatAttribute)(m_source, QualityToCD(v.Quality),
                                                                            SizeToCD(v.Size));
    auto set = [&](CdEntry entry, int ordinal, std::uint32_t code) {
        if (ordinal != 0)
            fn<CDSetValueFn>(entry)(m_source, code);
    };
    set(CdEntry::CDSetShootingMode, v.ShootingMode, ShootingModeToCD(v.ShootingMode));
    set(CdEntry::CDSetAvValue, v.AV, AVToCode(v.AV));
    set(CdEntry::CDSetTvValue, v.TV, TVToCode(v.TV));
    set(CdEntry::CDSetExposureComp, v.ExposureComp, ExposureCompToCD(v.ExposureComp));
    set(CdEntry::CDSetWBSetting, v.WB, WBToCD(v.WB));
    // Written with 2 bytes, only when Kelvin white balance is applied, after the white balance
    // itself.
    if (v.WB == RemoteFormatWBKelvin)
        setRelCamSetting(RelColorTemperature, 2, std::uint32_t(v.ColorTemperature) & 0xFFFF);
    set(CdEntry::CDSetAFDistanceSetting, v.AFDist, AFDistToCD(v.AFDist));
    auto setFlash = fn<CDSetFlashSettingFn>(CdEntry::CDSetFlashSetting);
    // Mode and compensation go in separate calls, each with 255 (0x00FF) in the other slot.
    if (v.Flash != 0)
        setFlash(m_source, FlashToCD(v.Flash), 255);
    if (v.FlashComp != 0)
        setFlash(m_source, 0x00FF, FlashCompToCD(v.FlashComp));
    if (v.Metering != 0)
        setRelCamSetting(RelMetering, 1, MeteringToCD(v.Metering));
    if (v.ISO != 0)
        setRelCamSetting(RelISO, 2, ISOToCD(v.ISO));
    if (v.Level1 != 0)
        setRelCamSetting(RelLevel1, 1, Level12ToCD(v.Level1));
    if (v.Level2 != 0)
        setRelCamSetting(RelLevel2, 1, Level12ToCD(v.Level2));
    if (v.Level3 != 0)
        setRelCamSetting(RelLevel3, 1, Level3ToCD(v.Level3));
    if (v.PhotoEffect != 0)
        setRelCamSetting(RelPhotoEffect, 2, PhotoEffectToCD(v.PhotoEffect));
    if (v.Beep != 0)
        setRelCamSetting(RelBeep, 1, BeepToCD(v.Beep));
}

void TCDSDK::exitRemoteMode()
{
    // Errors from leaving release control are ignored.
    fn<CDExitReleaseControlFn>(CdEntry::CDExitReleaseControl)(m_source);
}

void TCDSDK::startViewfinder()
{
    CheckError(fn<CDStartViewfinderFn>(CdEntry::CDStartViewfinder)(m_source, 0, viewfinderHandler, context()),
               QStringLiteral("CDStartViewfinder"));
}

void TCDSDK::stopViewfinder()
{
    fn<CDTermViewfinderFn>(CdEntry::CDTermViewfinder)(m_source);
}

void TCDSDK::release()
{
    std::uint32_t numberOfData = 0;
    // The count of released data items is fetched but not used; progress arrives through
    // releaseProgressHandler.
    CheckError(fn<CDReleaseFn>(CdEntry::CDRelease)(m_source, 0, releaseProgressHandler, context(), 3, &numberOfData),
               QStringLiteral("CDRelease"));
}

// The second argument is ignored; the file name is converted with QFile::encodeName and kept in
// name for the whole call, since medium only points at it.
void TCDSDK::download(const QString& fileName, bool)
{
    cdReleaseImageInfo info{};
    const QByteArray name = QFile::encodeName(fileName);
    const cdStgMedium medium{0, name.constData()};
    CheckError(fn<CDGetReleasedDataFn>(CdEntry::CDGetReleasedData)(m_source, downloadProgressHandler, context(), 3,
                                                                    &info, &medium),
               QStringLiteral("CDGetReleasedData"));
}

void TCDSDK::keepAlive()
{
    // Performs a full property read and discards the data; failures still reach CheckError.
    readDeviceProperty(PropOwnerName);
}

} // namespace camera
