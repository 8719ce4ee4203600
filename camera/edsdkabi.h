/*
 * Declares, in C linkage, the function-pointer types and plain records the EOS adapter needs to
 * call an EDSDK library it binds at run time, plus the property, event, command and error numbers
 * it passes. Each entry returns an EdsError that the adapter compares with zero for success, and
 * every object travels as the opaque EdsBaseRef. The record layouts must match the library's byte
 * for byte, because the adapter hands their addresses and sizes straight to property reads.
 */
#pragma once

// The C interface through which the EOS adapter drives an EDSDK build: our own declarations of the entry points
// it calls and of the records it reads, kept to the fields the adapter relies on.

#include <cstdint>

extern "C" {

typedef std::uint32_t EdsError;
// EdsObject is never defined, so a handle can only be passed back to the library; cameras, lists,
// streams, directory items and live-view images all share this one type, and the adapter gives
// each one it obtains back through EdsRelease.
typedef struct EdsObject* EdsBaseRef;

// The adapter passes an instance number cast to void* as context, and each of its handlers returns
// zero.
typedef EdsError (*EdsObjectEventHandler)(std::uint32_t event, EdsBaseRef ref, void* context);
typedef EdsError (*EdsPropertyEventHandler)(std::uint32_t event, std::uint32_t propertyId, std::uint32_t param,
                                            void* context);
typedef EdsError (*EdsStateEventHandler)(std::uint32_t event, std::uint32_t param, void* context);
// The handler the adapter installs never writes through the cancel pointer.
typedef EdsError (*EdsProgressCallback)(std::uint32_t percent, void* context, std::int32_t* cancel);

// Filled by EdsGetDeviceInfo; the adapter reads the description with strnlen bounded by the
// 256-byte buffer, and a nonzero deviceSubType selects the newer image-quality coding.
struct EdsDeviceInfo
{
    char szPortName[256];
    char szDeviceDescription[256];
    std::uint32_t deviceSubType;
    std::uint32_t reserved;
};

// Answer to EdsGetPropertyDesc: numElements counts the listed values in propDesc, and the adapter
// copies at most 128 of them even when the count is larger.
struct EdsPropertyDesc
{
    std::int32_t form;
    std::int32_t access;
    std::int32_t numElements;
    std::int32_t propDesc[128];
};

struct EdsCapacity
{
    std::int32_t numberOfFreeClusters;
    std::int32_t bytesPerSector;
    std::int32_t reset;
};

// The 64-bit size is handed to EdsDownload as the transfer length, and the first letter of the
// file name's extension decides whether a new item counts as a movie.
struct EdsDirectoryItemInfo
{
    std::uint64_t size;
    std::int32_t isFolder;
    std::uint32_t groupID;
    std::uint32_t option;
    char szFileName[256];
    std::uint32_t format;
    std::uint32_t dateTime;
};

struct EdsPoint
{
    std::int32_t x;
    std::int32_t y;
};

struct EdsRect
{
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
};

struct EdsFocusPoint
{
    std::uint32_t valid;
    std::uint32_t selected;
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t reserved[2];
};

// Read whole through the focus-info property; pointNumber can exceed the 128 slots, so readers
// clamp it.
struct EdsFocusInfo
{
    EdsRect imageRect;
    std::uint32_t pointNumber;
    EdsFocusPoint focusPoint[128];
    std::uint32_t executeMode;
};
// 16 bytes of rectangle, 4 for pointNumber, 128 points of 32 bytes (4096) and 4 for executeMode
// make 4120.
static_assert(sizeof(EdsFocusInfo) == 4120);

typedef EdsError (*EdsInitializeSDKFn)();
typedef EdsError (*EdsTerminateSDKFn)();
typedef EdsError (*EdsReleaseFn)(EdsBaseRef ref);
typedef EdsError (*EdsGetChildCountFn)(EdsBaseRef ref, std::int32_t* count);
typedef EdsError (*EdsGetChildAtIndexFn)(EdsBaseRef ref, std::int32_t index, EdsBaseRef* child);
typedef EdsError (*EdsGetPropertyDataFn)(EdsBaseRef ref, std::uint32_t propertyId, std::int32_t param,
                                         std::uint32_t size, void* data);
typedef EdsError (*EdsSetPropertyDataFn)(EdsBaseRef ref, std::uint32_t propertyId, std::int32_t param,
                                         std::uint32_t size, const void* data);
typedef EdsError (*EdsGetPropertyDescFn)(EdsBaseRef ref, std::uint32_t propertyId, EdsPropertyDesc* desc);
typedef EdsError (*EdsGetCameraListFn)(EdsBaseRef* list);
typedef EdsError (*EdsGetDeviceInfoFn)(EdsBaseRef camera, EdsDeviceInfo* info);
typedef EdsError (*EdsOpenSessionFn)(EdsBaseRef camera);
typedef EdsError (*EdsCloseSessionFn)(EdsBaseRef camera);
typedef EdsError (*EdsSendCommandFn)(EdsBaseRef camera, std::uint32_t command, std::int32_t param);
typedef EdsError (*EdsSendStatusCommandFn)(EdsBaseRef camera, std::uint32_t command, std::int32_t param);
typedef EdsError (*EdsSetCapacityFn)(EdsBaseRef camera, EdsCapacity capacity);
typedef EdsError (*EdsGetDirectoryItemInfoFn)(EdsBaseRef item, EdsDirectoryItemInfo* info);
typedef EdsError (*EdsDownloadFn)(EdsBaseRef item, std::uint64_t size, EdsBaseRef stream);
typedef EdsError (*EdsDownloadCompleteFn)(EdsBaseRef item);
typedef EdsError (*EdsDownloadThumbnailFn)(EdsBaseRef item, EdsBaseRef stream);
typedef EdsError (*EdsCreateFileStreamFn)(const char* fileName, std::uint32_t createDisposition,
                                          std::uint32_t access, EdsBaseRef* stream);
typedef EdsError (*EdsCreateMemoryStreamFn)(std::uint64_t size, EdsBaseRef* stream);
typedef EdsError (*EdsGetPointerFn)(EdsBaseRef stream, void** pointer);
typedef EdsError (*EdsGetLengthFn)(EdsBaseRef stream, std::uint64_t* length);
typedef EdsError (*EdsSetProgressCallbackFn)(EdsBaseRef ref, EdsProgressCallback callback, std::uint32_t option,
                                             void* context);
typedef EdsError (*EdsCreateEvfImageRefFn)(EdsBaseRef stream, EdsBaseRef* image);
typedef EdsError (*EdsDownloadEvfImageFn)(EdsBaseRef camera, EdsBaseRef image);
typedef EdsError (*EdsSetObjectEventHandlerFn)(EdsBaseRef camera, std::uint32_t event, EdsObjectEventHandler handler,
                                               void* context);
typedef EdsError (*EdsSetPropertyEventHandlerFn)(EdsBaseRef camera, std::uint32_t event,
                                                 EdsPropertyEventHandler handler, void* context);
typedef EdsError (*EdsSetCameraStateEventHandlerFn)(EdsBaseRef camera, std::uint32_t event,
                                                    EdsStateEventHandler handler, void* context);

} // extern "C"

namespace camera::eds {

// Property identifiers.
inline constexpr std::uint32_t PropOwnerName = 0x04;
inline constexpr std::uint32_t PropBatteryLevel = 0x08;
inline constexpr std::uint32_t PropSaveTo = 0x0B;
inline constexpr std::uint32_t PropImageQuality = 0x100;
inline constexpr std::uint32_t PropFocusInfo = 0x104;
inline constexpr std::uint32_t PropWhiteBalance = 0x106;
inline constexpr std::uint32_t PropColorTemperature = 0x107;
inline constexpr std::uint32_t PropWhiteBalanceShift = 0x108;
inline constexpr std::uint32_t PropColorSpace = 0x10D;
inline constexpr std::uint32_t PropPhotoEffect = 0x10F;
inline constexpr std::uint32_t PropPictureStyle = 0x114;
inline constexpr std::uint32_t PropPictureStyleDesc = 0x115;
inline constexpr std::uint32_t PropAEMode = 0x400;
inline constexpr std::uint32_t PropDriveMode = 0x401;
inline constexpr std::uint32_t PropISOSpeed = 0x402;
inline constexpr std::uint32_t PropMeteringMode = 0x403;
inline constexpr std::uint32_t PropAFMode = 0x404;
inline constexpr std::uint32_t PropAv = 0x405;
inline constexpr std::uint32_t PropTv = 0x406;
inline constexpr std::uint32_t PropExposureCompensation = 0x407;
inline constexpr std::uint32_t PropEvfOutputDevice = 0x500;
inline constexpr std::uint32_t PropEvfMode = 0x501;
inline constexpr std::uint32_t PropEvfWhiteBalance = 0x502;
// The Evf ids from the zoom position onward are read from a live-view image reference, not from
// the camera.
inline constexpr std::uint32_t PropEvfZoomPosition = 0x508;
inline constexpr std::uint32_t PropEvfHistogram = 0x50A;
inline constexpr std::uint32_t PropEvfImagePosition = 0x50B;
inline constexpr std::uint32_t PropEvfCoordinateSystem = 0x540;
inline constexpr std::uint32_t PropEvfZoomRect = 0x541;

// Events.
inline constexpr std::uint32_t ObjectEventAll = 0x200;
// Registration asks for every object event, but the adapter's handler acts only on these two.
inline constexpr std::uint32_t ObjectEventDirItemCreated = 0x204;
inline constexpr std::uint32_t ObjectEventDirItemRequestTransfer = 0x208;
inline constexpr std::uint32_t PropertyEventAll = 0x100;
inline constexpr std::uint32_t StateEventAll = 0x300;

// Commands and results.
inline constexpr std::uint32_t CommandTakePicture = 0;
inline constexpr std::uint32_t CommandExtendShutDownTimer = 1;
inline constexpr std::uint32_t StatusUILock = 1;
// These three results from a live-view download mean no frame is ready; the adapter returns
// without an image instead of raising them.
inline constexpr EdsError ErrDeviceBusy = 0x81;
inline constexpr EdsError ErrNotReady = 0x61;
inline constexpr EdsError ErrObjectNotReady = 0xA102;

} // namespace camera::eds
