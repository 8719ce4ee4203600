/*
 * Declares the C types, callback signatures and entry-point pointer types that the CD-SDK adapter
 * resolves in the loaded library and calls, plus the property and setting ids it passes. Each
 * entry point is a function-pointer typedef rather than a function declaration, so the adapter
 * looks the symbol up by name and casts it to the matching type. Every call returns a cdError, and
 * the adapter treats zero as success.
 */
#pragma once

// The C interface through which the CD-SDK adapter drives a CD-SDK build: our own declarations of the entry points
// it calls and of the records it reads, kept to the fields the adapter relies on.

#include <cstdint>

extern "C" {

// Handles are 32-bit values the SDK hands out and takes back, for enumerations, open sources and
// registered callbacks.
typedef std::uint32_t cdError;
typedef std::uint32_t cdHandle;
// Pointer-sized so it can carry the instance number the adapter registers and gets back in every
// callback.
typedef std::uintptr_t cdContext;

// The adapter's handlers always return 0 from each of these callbacks.
typedef cdError (*cdEventCallback)(std::uint32_t eventId, std::uint32_t parameter, cdContext context);
typedef cdError (*cdReleaseEventCallback)(std::uint32_t eventId, std::uint32_t dataItems, cdContext context);
typedef cdError (*cdViewfinderCallback)(const void* data, std::uint32_t size, cdContext context);
typedef cdError (*cdProgressCallback)(std::uint32_t progress, std::uint32_t status, cdContext context);

// start fills size with sizeof this record, 40 bytes, next to the requested version.
struct cdVersionInfo
{
    std::uint16_t size;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    std::uint8_t reserved[34];
};
// The size checks pin each layout, so a changed field fails to compile instead of shifting the
// offsets the SDK writes.
static_assert(sizeof(cdVersionInfo) == 40);

// The source-information record of one camera: the model name at 8, the name the device list shows at 72.
struct cdSourceInfo
{
    std::uint32_t dataType;
    std::uint32_t portType;
    char modelName[64];
    char deviceName[64];
    // Padding brings the record to 400 bytes; the adapter copies whole records and hands them back
    // to CDOpenSource, so the full size must match.
    std::uint8_t reserved[264];
};
static_assert(sizeof(cdSourceInfo) == 400);

// Filled by CDGetReleasedData; the adapter passes a zeroed record and reads none of its fields.
struct cdReleaseImageInfo
{
    std::uint32_t sequenceId;
    std::uint32_t dataType;
    std::uint32_t format;
    std::uint32_t dataSize;
    std::uint32_t reserved;
};
static_assert(sizeof(cdReleaseImageInfo) == 20);

// No size check here, since the layout depends on pointer size; fileName must stay valid for the
// whole call that reads it.
struct cdStgMedium
{
    std::uint32_t type; // 0: a file
    const char* fileName;
};

typedef cdError (*CDStartSDKFn)(const cdVersionInfo* version, std::uint32_t option);
typedef cdError (*CDFinishSDKFn)();
typedef cdError (*CDEnumDeviceResetFn)(std::uint32_t kind, cdHandle* hEnum);
typedef cdError (*CDGetDeviceCountFn)(cdHandle hEnum, std::uint32_t* count);
typedef cdError (*CDEnumDeviceNextFn)(cdHandle hEnum, cdSourceInfo* info);
typedef cdError (*CDEnumDeviceReleaseFn)(cdHandle hEnum);
typedef cdError (*CDOpenSourceFn)(const cdSourceInfo* info, cdHandle* source);
typedef cdError (*CDCloseSourceFn)(cdHandle source);
// The handle returned here is the one the unregister call needs later.
typedef cdError (*CDRegisterEventCallbackFunctionFn)(cdHandle source, cdEventCallback callback, cdContext context,
                                                     cdHandle* handle);
typedef cdError (*CDUnregisterEventCallbackFunctionFn)(cdHandle source, cdHandle handle);
typedef cdError (*CDEnumDevicePropertyResetFn)(cdHandle source, std::uint32_t option, cdHandle* hEnum);
typedef cdError (*CDEnumDevicePropertyNextFn)(cdHandle hEnum, std::uint32_t* propertyId);
typedef cdError (*CDEnumDevicePropertyReleaseFn)(cdHandle hEnum);
// size goes in as the caller's buffer capacity and comes back as the length of the data.
typedef cdError (*CDGetDevicePropertyDataFn)(cdHandle source, std::uint32_t propertyId, std::uint32_t* size,
                                             void* data, std::uint32_t option);
typedef cdError (*CDGetReleaseControlFacultyFn)(cdHandle source, std::uint32_t* faculty);
typedef cdError (*CDEnterReleaseControlFn)(cdHandle source, cdReleaseEventCallback callback, cdContext context);
typedef cdError (*CDExitReleaseControlFn)(cdHandle source);
typedef cdError (*CDSelectReleaseDataKindFn)(cdHandle source, std::uint32_t kind);
typedef cdError (*CDStartViewfinderFn)(cdHandle source, std::uint32_t format, cdViewfinderCallback callback,
                                       cdContext context);
typedef cdError (*CDTermViewfinderFn)(cdHandle source);
// numberOfData receives a count of released data items.
typedef cdError (*CDReleaseFn)(cdHandle source, std::int32_t sync, cdProgressCallback callback, cdContext context,
                               std::uint32_t option, std::uint32_t* numberOfData);
typedef cdError (*CDGetReleasedDataFn)(cdHandle source, cdProgressCallback callback, cdContext context,
                                       std::uint32_t option, cdReleaseImageInfo* info, const cdStgMedium* medium);
typedef cdError (*CDSetImageFormatAttributeFn)(cdHandle source, std::uint32_t quality, std::uint32_t size);
typedef cdError (*CDGetImageFormatAttributeFn)(cdHandle source, std::uint32_t* quality, std::uint32_t* size);
// Each step yields one quality and size pair rather than a single value.
typedef cdError (*CDEnumImageFormatAttributeNextFn)(cdHandle hEnum, std::uint32_t* quality, std::uint32_t* size);
// Mode and compensation travel together; the adapter passes 255 in whichever slot it is not
// changing.
typedef cdError (*CDSetFlashSettingFn)(cdHandle source, std::uint32_t mode, std::uint32_t compensation);
typedef cdError (*CDGetFlashSettingFn)(cdHandle source, std::uint32_t* mode, std::uint32_t* compensation);
// One-value settings (shooting mode, Av, Tv, exposure compensation, white balance, AF distance).
typedef cdError (*CDSetValueFn)(cdHandle source, std::uint32_t value);
typedef cdError (*CDGetValueFn)(cdHandle source, std::uint32_t* value);
// Enumerations of supported values.
typedef cdError (*CDEnumResetFn)(cdHandle source, cdHandle* hEnum);
typedef cdError (*CDEnumNextFn)(cdHandle hEnum, std::uint32_t* value);
typedef cdError (*CDEnumCountFn)(cdHandle hEnum, std::uint32_t* count);
typedef cdError (*CDEnumReleaseFn)(cdHandle hEnum);
// size is in and out for the read, but only an input for the write; the adapter uses 1 or 2 bytes
// for its 4-byte codes.
typedef cdError (*CDGetRelCamSettingDataFn)(cdHandle source, std::uint32_t id, std::uint32_t* size, void* data);
typedef cdError (*CDSetRelCamSettingDataFn)(cdHandle source, std::uint32_t id, std::uint32_t size, const void* data);
typedef cdError (*CDEnumRelCamSettingDataResetFn)(cdHandle source, std::uint32_t id, cdHandle* hEnum);
// size is the byte width of each enumerated value, which the adapter writes into a 4-byte code.
typedef cdError (*CDEnumRelCamSettingDataNextFn)(cdHandle hEnum, std::uint32_t size, void* data);

} // extern "C"

namespace camera::cd {

// PropOwnerName and RelISO share a value but go to different calls: the first to the
// device-property enumeration, the second to the release-camera setting calls.
inline constexpr std::uint32_t PropOwnerName = 0x0800000C;
inline constexpr std::uint32_t PropBattery = 0x0F;
inline constexpr std::uint32_t RelColorTemperature = 0x1100;
inline constexpr std::uint32_t RelMetering = 0x08000004;
inline constexpr std::uint32_t RelISO = 0x0800000C;
inline constexpr std::uint32_t RelLevel1 = 0x08000008;
inline constexpr std::uint32_t RelLevel2 = 0x08000009;
inline constexpr std::uint32_t RelLevel3 = 0x0800000A;
inline constexpr std::uint32_t RelPhotoEffect = 0x08000B00;
inline constexpr std::uint32_t RelBeep = 0x08000002;
inline constexpr cdError ErrEnumNotApplicable = 0xF0;

} // namespace camera::cd
