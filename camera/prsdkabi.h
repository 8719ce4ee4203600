#pragma once

// The C interface through which the PR-SDK adapter drives a PR-SDK build: our own declarations of the entry points
// it calls and of the records it reads, kept to the fields the adapter relies on.

#include <cstdint>

extern "C" {

typedef std::uint32_t prResponse;
typedef std::uint32_t prHandle;
typedef std::uintptr_t prContext;

inline constexpr int PrDeviceRecordSize = 1106;
inline constexpr int PrDeviceNameOffset = 1024; // UTF-16, up to 41 characters
inline constexpr int PrNotificationSize = 412;

// A release or camera notification: the event code at 6, its first parameter (an object handle for a release)
// at 12.
struct prNotification
{
    std::uint32_t length;
    std::uint16_t type;
    std::uint16_t code;
    std::uint32_t transactionId;
    std::uint32_t parameter1;
    std::uint32_t parameter2;
    std::uint32_t parameter3;
    std::uint8_t reserved[388];
};
static_assert(sizeof(prNotification) == PrNotificationSize);

struct prProgress
{
    std::uint32_t message;
    std::uint32_t status;
    std::uint32_t percentComplete;
    std::uint32_t offset;
    std::uint32_t length;
    const std::uint8_t* data;
};

typedef prResponse (*prEventCallback)(prHandle camera, prContext context, const void* notification);
typedef prResponse (*prViewfinderCallback)(prHandle camera, prContext context, std::uint32_t size, const void* data);
typedef prResponse (*prGetFileDataCallback)(prHandle camera, prContext context, const prProgress* progress);

typedef prResponse (*PR_StartSDKFn)();
typedef prResponse (*PR_FinishSDKFn)();
// Buffer: a 32-bit count, then one device record per camera.
typedef prResponse (*PR_GetDeviceListFn)(std::uint32_t* bufferSize, void* buffer);
typedef prResponse (*PR_CreateCameraObjectFn)(const void* deviceRecord, prHandle* camera);
typedef prResponse (*PR_CameraFn)(prHandle camera);
typedef prResponse (*PR_SetEventCallBackFn)(prHandle camera, prContext context, prEventCallback callback);
typedef prResponse (*PR_GetDeviceInfoFn)(prHandle camera, std::uint32_t* bufferSize, void* buffer);
typedef prResponse (*PR_RC_GetReleasedDataFn)(prHandle camera, std::uint32_t objectHandle, std::uint16_t eventCode,
                                              std::uint32_t blockSize, prContext context,
                                              prGetFileDataCallback callback);
typedef prResponse (*PR_RC_StartViewFinderFn)(prHandle camera, prContext context, prViewfinderCallback callback);
typedef prResponse (*PR_GetDevicePropDescFn)(prHandle camera, std::uint16_t code, std::uint32_t* bufferSize,
                                             void* buffer);
typedef prResponse (*PR_GetDevicePropValueFn)(prHandle camera, std::uint16_t code, std::uint32_t* bufferSize,
                                              void* buffer);
typedef prResponse (*PR_SetDevicePropValueFn)(prHandle camera, std::uint16_t code, std::uint32_t size,
                                              const void* data);

} // extern "C"
