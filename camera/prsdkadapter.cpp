/*
 * Drives PR-SDK cameras and routes the SDK's event, viewfinder and data callbacks to TCamVorel by
 * instance number, which travels as the callback context. enumerateCameras stores raw device
 * records in a list shared by every component, and connect picks one by an index counted after the
 * CD cameras. connect opens the camera, reads owner, power and battery, registers the event
 * handler and loads the supported operation and property sets. enterRemoteMode depends on those
 * sets: it starts release control, sets the data kind and, when probing, turns each property's
 * allowed values into capability flags while reporting progress. start must come first, then
 * enumeration, then connect.
 */
#include "camera/prsdkadapter.h"

#include "camera/camlib.h"
#include "camera/camvorel.h"
#include "camera/cdsdkadapter.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace camera {

namespace {

// The cameras of the last enumeration, shared by every component.
std::mutex deviceListMutex;
// Each entry is one raw record of PrDeviceRecordSize bytes, kept in enumeration order.
std::vector<QByteArray> prDevices;

// Room for a 4-byte count plus 100 records: 4 + 100 * 1106 = 110604.
constexpr std::uint32_t deviceListBufferSize = 110604;
// One MiB for device info and property description datasets; replies are cut to the size the SDK
// reports.
constexpr std::uint32_t datasetBufferSize = 1024 * 1024;

// The context is the instance number written by context(), so it maps a callback back to its
// component.
int instanceOf(prContext context)
{
    return int(context);
}

prResponse eventHandler(prHandle, prContext context, const void* data)
{
    // Copying into a zeroed struct reads the code and first parameter without alignment
    // assumptions; the full 412 raw bytes are forwarded as well, because downloadReleaseItem later
    // reads the code and handle from them.
    prNotification n{};
    std::memcpy(&n, data, sizeof n);
    TCamVorel::prEvent(instanceOf(context), n.code, n.parameter1,
                       QByteArray(static_cast<const char*>(data), PrNotificationSize));
    return 0;
}

prResponse viewfinderHandler(prHandle, prContext context, std::uint32_t size, const void* data)
{
    TCamVorel::prViewfinderFrame(instanceOf(context), data, size);
    return 0;
}

prResponse dataHandler(prHandle, prContext context, const prProgress* progress)
{
    // When no data block comes with the progress record, the length sent is 0, so only the
    // percentage is reported.
    TCamVorel::prData(instanceOf(context), int(progress->percentComplete), progress->data,
                      progress->data ? progress->length : 0);
    return 0;
}

QString deviceName(const QByteArray& record)
{
    // The name may fill up to (1106 - 1024) / 2 = 41 UTF-16 units; the scan stops at the first
    // zero or at that limit when there is no terminator.
    const auto* text = reinterpret_cast<const char16_t*>(record.constData() + PrDeviceNameOffset);
    const qsizetype max = (PrDeviceRecordSize - PrDeviceNameOffset) / 2;
    qsizetype length = 0;
    while (length < max && text[length] != 0)
        ++length;
    return QString::fromUtf16(text, length);
}

// Width of a property's values in its description.
int valueWidth(std::uint16_t code)
{
    // Gives the byte width ReadPtpPropertyValues uses for each listed value: 2 for the codes
    // below, 1 for every other code.
    switch (code) {
    case 0xD01D: // Av
    case 0xD01E: // Tv
    case 0xD012: // AF focusing point
    case 0xD041: // AF light
    case 0xD01C: // ISO
    case 0xD040: // photo effect
        return 2;
    default:
        return 1;
    }
}

} // namespace

TPRSDK::TPRSDK(SdkLibrary& library)
    : m_library(library)
{
}

void TPRSDK::CheckError(prResponse code, const QString& functionName)
{
    CheckSdkError(CamSdk::PR, code, functionName);
}

prContext TPRSDK::context() const
{
    return prContext(instanceNumber());
}

void TPRSDK::start()
{
    // The library must be loaded before any entry point can be resolved.
    m_library.load();
    CheckError(fn<PR_StartSDKFn>(PrEntry::PR_StartSDK)(), QStringLiteral("PR_StartSDK"));
}

void TPRSDK::finish()
{
    // Makes finish callable even when start never loaded the library.
    if (m_library.isLoaded())
        fn<PR_FinishSDKFn>(PrEntry::PR_FinishSDK)();
}

void TPRSDK::enumerateCameras(QStringList& names)
{
    // Names already in the list come from other components; only that leading part is searched for
    // duplicates.
    int oldCount = int(names.size());
    QByteArray buffer(deviceListBufferSize, '\0');
    std::uint32_t size = deviceListBufferSize;
    CheckError(fn<PR_GetDeviceListFn>(PrEntry::PR_GetDeviceList)(&size, buffer.data()),
               QStringLiteral("PR_GetDeviceList"));
    std::uint32_t count = 0;
    // The count comes from the first 4 bytes and is capped at (110604 - 4) / 1106 = 100, so mid
    // never reads past the buffer.
    std::memcpy(&count, buffer.constData(), 4);
    count = std::min<std::uint32_t>(count, (deviceListBufferSize - 4) / PrDeviceRecordSize);
    // The list is rebuilt under the lock, so cameraCount and connect never see it half filled.
    const std::lock_guard lock(deviceListMutex);
    prDevices.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        const QByteArray record = buffer.mid(4 + qsizetype(i) * PrDeviceRecordSize, PrDeviceRecordSize);
        const QString name = deviceName(record);
        names << name;
        prDevices.push_back(record);
        // An earlier entry with the same name is dropped along with its CD device, and oldCount
        // shrinks to match. Example: names ["A","B"] and new "B" give j=1 a match, leaving
        // ["A","B"] with oldCount 1.
        for (int j = oldCount - 1; j >= 0 && oldCount > 0; --j) {
            if (names[j] == name) {
                names.removeAt(j);
                CdDeviceRemove(j);
                --oldCount;
            }
        }
    }
}

int TPRSDK::cameraCount() const
{
    const std::lock_guard lock(deviceListMutex);
    return int(prDevices.size());
}

QByteArray TPRSDK::propertyValue(std::uint16_t code, std::uint32_t size)
{
    // The buffer is zero filled and returned at the requested size, whatever length the SDK writes
    // back.
    QByteArray data(qsizetype(size), '\0');
    std::uint32_t length = size;
    CheckError(fn<PR_GetDevicePropValueFn>(PrEntry::PR_GetDevicePropValue)(m_camera, code, &length, data.data()),
               QStringLiteral("PR_GetDevicePropValue"));
    return data;
}

void TPRSDK::readDeviceInfo()
{
    m_operations.clear();
    m_properties.clear();
    QByteArray buffer(datasetBufferSize, '\0');
    std::uint32_t size = datasetBufferSize;
    CheckError(fn<PR_GetDeviceInfoFn>(PrEntry::PR_GetDeviceInfo)(m_camera, &size, buffer.data()),
               QStringLiteral("PR_GetDeviceInfo"));
    // Truncation only shrinks the buffer. If parsing fails, both sets stay empty and no operation
    // or property counts as supported.
    buffer.truncate(std::min<qsizetype>(size, buffer.size()));
    if (const auto info = ReadPtpDeviceInfo(buffer)) {
        m_operations = QSet<std::uint16_t>(info->operations.cbegin(), info->operations.cend());
        m_properties = QSet<std::uint16_t>(info->properties.cbegin(), info->properties.cend());
    }
}

ConnectInfoType TPRSDK::connect(int index)
{
    // Indices below cdCount belong to the CD cameras. Example: with 2 CD cameras, index 3 selects
    // prDevices[1].
    const int cdCount = CdDeviceCount();
    if (index < cdCount)
        throw ECamException(QStringLiteral("Not valid value in parameter ConnectToCamera when calling Connect (PR). "
                                           "Value must be at least zero. Currently ConnectToCamera = %1 and%2 old "
                                           "Powershot cameras connected")
                                .arg(index)
                                .arg(cdCount));
    // The record is copied under the lock, so the SDK calls below run without holding it.
    QByteArray record;
    {
        const std::lock_guard lock(deviceListMutex);
        if (prDevices.empty())
            throw ECamException(QStringLiteral("There seems to be no connected PowerShot cameras (newer than S80) "
                                               "connected. Have you called the EnumerateCameras function before "
                                               "calling Connect?"));
        if (std::size_t(index - cdCount) >= prDevices.size())
            throw ECamException(QStringLiteral("Not valid value in parameter ConnectToCamera when calling Connect (PR). "
                                               "There are only %1 new PowerShot cameras connected. Currently is "
                                               "parameter ConnectToCamera = %2 and%3 old Powershot cameras connected")
                                    .arg(prDevices.size())
                                    .arg(index)
                                    .arg(cdCount));
        record = prDevices[std::size_t(index - cdCount)];
    }
    // Resetting first leaves no stale fields from an earlier camera.
    m_info = ConnectInfoType();
    CheckError(fn<PR_CreateCameraObjectFn>(PrEntry::PR_CreateCameraObject)(record.constData(), &m_camera),
               QStringLiteral("PR_CreateCameraObject"));
    CheckError(fn<PR_CameraFn>(PrEntry::PR_ConnectCamera)(m_camera), QStringLiteral("PR_ConnectCamera"));
    m_info.Kind = 1;
    m_info.Name = deviceName(record);
    const QByteArray owner = propertyValue(0xD033, 260);
    // The owner text is read in the local 8-bit encoding, stopping at the first zero or after 256
    // bytes.
    m_info.Owner = QString::fromLocal8Bit(owner.constData(), qsizetype(strnlen(owner.constData(), 256)));
    const QByteArray power = propertyValue(0xD002, 2);
    // Little-endian 16 bits; anything outside 1..5 becomes 0. Example: bytes 02 00 give 2.
    const int source = std::uint8_t(power[0]) | std::uint8_t(power[1]) << 8;
    m_info.PowerSource = std::uint8_t(source >= 1 && source <= 5 ? source : 0);
    const QByteArray battery = propertyValue(0xD003, 4);
    std::uint32_t level = 0;
    std::memcpy(&level, battery.constData(), 4);
    // Battery levels outside 1..3 become 0.
    m_info.BatteryLevel = std::uint8_t(level >= 1 && level <= 3 ? level : 0);
    CheckError(fn<PR_SetEventCallBackFn>(PrEntry::PR_SetEventCallBack)(m_camera, context(), eventHandler),
               QStringLiteral("PR_SetEventCallBack"));
    // Fills the operation and property sets that supports and remoteSupported consult.
    readDeviceInfo();
    return m_info;
}

void TPRSDK::disconnect()
{
    // Disconnect ignores every SDK result and clears the callback before disconnecting and
    // destroying the camera object.
    fn<PR_CameraFn>(PrEntry::PR_ClearEventCallBack)(m_camera);
    m_info.Kind = 0;
    fn<PR_CameraFn>(PrEntry::PR_DisconnectCamera)(m_camera);
    fn<PR_CameraFn>(PrEntry::PR_DestroyCameraObject)(m_camera);
}

bool TPRSDK::remoteSupported()
{
    // Stays false until readDeviceInfo has filled the operation set.
    return m_operations.contains(0x9008);
}

void TPRSDK::enterRemoteMode(ReleaseModeType mode, ReleaseDataKindType dataKind, RemoteCapabilityType& caps,
                             const QString& folder, bool probe)
{
    // Zeroing means any flag the probe does not set reads as 0.
    std::memset(&caps, 0, sizeof caps);
    CheckError(fn<PR_CameraFn>(PrEntry::PR_InitiateReleaseControl)(m_camera), QStringLiteral("PR_InitiateReleaseControl"));
    if (mode == ReleaseModeBothPCAndCamera)
        throw ECamException(QStringLiteral("Release to both camera and PC does not work for the connected camera"));
    // Row 0 is for PC-only release, row 1 for every other mode; the column is dataKind capped at
    // 2. Example: PC-only with dataKind 1 gives 2, any other mode with dataKind 5 gives 12.
    static const std::uint16_t kinds[2][3] = {{1, 2, 3}, {4, 8, 12}};
    const std::uint16_t kindCode = kinds[mode == ReleaseModeOnlyToPC ? 0 : 1][std::min<int>(dataKind, 2)];
    auto setProp = fn<PR_SetDevicePropValueFn>(PrEntry::PR_SetDevicePropValue);
    CheckError(setProp(m_camera, 0xD029, 2, &kindCode), QStringLiteral("PR_SetDevicePropValue"));
    const std::uint8_t program = std::uint8_t(ShootingModeToPR(RemoteFormatShootingModeProgram));
    const std::uint8_t manual = std::uint8_t(ShootingModeToPR(RemoteFormatShootingModeManual));
    // Switches the shooting mode property to program; its result is not checked.
    setProp(m_camera, 0xD00C, 1, &program);
    readDeviceInfo();
    // Header[1] is always 1 and Header[3] stays 0.
    caps.Header[0] = supports(0xD02A);
    caps.Header[1] = 1;
    caps.Header[2] = m_operations.contains(0x900B);
    caps.Header[4] = m_operations.contains(0x9014);
    if (!probe)
        return;

    // Progress runs from 1 to 21: each of the 20 property blocks below adds one.
    int count = 1;
    TCamVorel::probeProgress(instanceNumber(), ProbePercentage(count, 21));
    // Ordinal 0 is reserved for the unsupported marker, and ordinals at or past the array size are
    // dropped, so unmapped values leave no flag.
    auto flag = [](std::uint8_t* flags, int size, int ordinal) {
        if (ordinal > 0 && ordinal < size)
            flags[ordinal] = 1;
    };
    // A description that fails to parse yields an empty list, so no values get flagged.
    auto values = [&](std::uint16_t code) {
        QByteArray buffer(datasetBufferSize, '\0');
        std::uint32_t size = datasetBufferSize;
        CheckError(fn<PR_GetDevicePropDescFn>(PrEntry::PR_GetDevicePropDesc)(m_camera, code, &size, buffer.data()),
                   QStringLiteral("PR_GetDevicePropDesc"));
        buffer.truncate(std::min<qsizetype>(size, buffer.size()));
        return ReadPtpPropertyValues(buffer, valueWidth(code)).value_or(QList<std::uint32_t>());
    };
    // flags[0] is 1 only for an unsupported property; between runs after the values are read and
    // before progress is reported.
    auto step = [&](std::uint16_t code, std::uint8_t* flags, int size, std::uint8_t (*map)(std::uint32_t),
                    const std::function<void()>& between = {}) {
        const bool supported = supports(code);
        if (supported)
            for (std::uint32_t v : values(code))
                flag(flags, size, map(v));
        flags[0] = supported ? 0 : 1;
        ++count;
        if (between)
            between();
        TCamVorel::probeProgress(instanceNumber(), ProbePercentage(count, 21));
    };

    step(0xD008, caps.Size, RemoteFormatSizeTypeCount, SizeFromPR);
    {
        // Quality merges two properties: values of 0xD006 go through QualityFromPR, and a 0xD007
        // value of 2 marks RAW. It counts as unsupported only when neither property is supported.
        const bool supported = supports(0xD006) || supports(0xD007);
        if (supports(0xD006))
            for (std::uint32_t v : values(0xD006))
                flag(caps.Quality, RemoteFormatQualityTypeCount, QualityFromPR(v));
        if (supports(0xD007))
            for (std::uint32_t v : values(0xD007))
                if (v == 2)
                    caps.Quality[RemoteFormatQualityRAW] = 1;
        caps.Quality[0] = supported ? 0 : 1;
        ++count;
        TCamVorel::probeProgress(instanceNumber(), ProbePercentage(count, 21));
    }
    // The camera switches to manual after reading shooting modes, so AV and TV are read in manual;
    // after TV it returns to program.
    step(0xD00C, caps.ShootingMode, RemoteFormatShootingModeTypeCount, ShootingModeFromPR,
         [&] { setProp(m_camera, 0xD00C, 1, &manual); });
    step(0xD01D, caps.AV, RemoteFormatAVTypeCount, AVFromCode);
    step(0xD01E, caps.TV, RemoteFormatTVTypeCount, TVFromCode, [&] { setProp(m_camera, 0xD00C, 1, &program); });
    step(0xD01F, caps.ExposureComp, RemoteFormatExposureCompTypeCount, ExposureCompFromCD);
    step(0xD013, caps.WB, RemoteFormatWBTypeCount, WBFromPR);
    step(0xD011, caps.AFDist, RemoteFormatAFDistTypeCount, AFDistFromPR);
    step(0xD012, caps.AFFocusingPoint, RemoteFormatAFFocusingPointTypeCount, AFFocusingPointFromPR);
    step(0xD041, caps.AFLight, RemoteFormatAFLightTypeCount, AFLightFromPR);
    step(0xD00A, caps.Flash, RemoteFormatFlashTypeCount, FlashFromCD);
    step(0xD020, caps.FlashComp, RemoteFormatFlashCompTypeCount, FlashCompFromCD);
    {
        const bool supported = supports(0xD00E);
        if (supported)
            for (std::uint32_t v : values(0xD00E)) {
                flag(caps.DriveMode, RemoteFormatDriveModeTypeCount, DriveModeFromPR(v));
                // Besides its mapped flag, value 2 enables both self-timer flags.
                if (v == 2) {
                    caps.DriveMode[RemoteFormatDriveMode10SecSelfTimer] = 1;
                    caps.DriveMode[RemoteFormatDriveMode2SecSelfTimer] = 1;
                }
            }
        caps.DriveMode[0] = supported ? 0 : 1;
        ++count;
        TCamVorel::probeProgress(instanceNumber(), ProbePercentage(count, 21));
    }
    step(0xD010, caps.Metering, RemoteFormatMLWeiTypeCount, MeteringFromCD);
    step(0xD01C, caps.ISO, RemoteFormatISOTypeCount, ISOFromCD);
    step(0xD017, caps.Level1, RemoteFormatLevelTypeCount, Level12FromCD);
    step(0xD018, caps.Level2, RemoteFormatLevelTypeCount, Level12FromCD);
    step(0xD019, caps.Level3, RemoteFormatLevelTypeCount, Level12FromCD);
    step(0xD040, caps.PhotoEffect, RemoteFormatPhotoEffectTypeCount, PhotoEffectFromPR);
    step(0xD00B, caps.Beep, RemoteFormatBeepTypeCount, BeepFromCD);

    // These four groups are never probed and are always marked unsupported.
    caps.SecondaryQuality[0] = caps.SecondarySize[0] = caps.ColorSpace[0] = caps.AFMode[0] = 1;
    // Flags are saved only when a folder is given, under a name built from the folder, the camera
    // name and 0.
    if (!folder.isEmpty()) {
        std::uint8_t flags[RemoteCapabilityFlagsSize];
        std::memcpy(flags, caps.flags(), sizeof flags);
        SaveRemoteSettings(RemoteSettingsFileName(folder, m_info.Name, 0), flags);
    }
    // The probe ends with the camera back in program mode.
    setProp(m_camera, 0xD00C, 1, &program);
}

void TPRSDK::exitRemoteMode()
{
    fn<PR_CameraFn>(PrEntry::PR_TerminateReleaseControl)(m_camera);
}

void TPRSDK::startViewfinder()
{
    CheckError(fn<PR_RC_StartViewFinderFn>(PrEntry::PR_RC_StartViewFinder)(m_camera, context(), viewfinderHandler),
               QStringLiteral("PR_RC_StartViewFinder"));
}

void TPRSDK::stopViewfinder()
{
    fn<PR_CameraFn>(PrEntry::PR_RC_TermViewFinder)(m_camera);
}

void TPRSDK::release()
{
    CheckError(fn<PR_CameraFn>(PrEntry::PR_RC_Release)(m_camera), QStringLiteral("PR_RC_Release"));
}

void TPRSDK::keepAlive()
{
    // Reads the owner property and discards it; a failed read still reaches CheckError.
    propertyValue(0xD033, 260);
}

void TPRSDK::download(const QString&, bool)
{
    // A PR-SDK download goes through the component's release items (downloadReleaseItem).
}

void TPRSDK::downloadReleaseItem(const PRReleaseItem& item)
{
    prNotification n{};
    // Copies at most the struct's size; a shorter item leaves the trailing fields zero. The first
    // parameter serves as the object handle, and data arrives through dataHandler in 100000-byte
    // blocks.
    std::memcpy(&n, item.constData(), std::min<std::size_t>(sizeof n, std::size_t(item.size())));
    CheckError(fn<PR_RC_GetReleasedDataFn>(PrEntry::PR_RC_GetReleasedData)(m_camera, n.parameter1, n.code, 100000,
                                                                            context(), dataHandler),
               QStringLiteral("PR_RC_GetReleasedData"));
}

} // namespace camera
