// A simulated PR-SDK: newer PowerShot cameras described by PTP datasets, release notifications from a thread of
// the library's own, and downloads handed over in blocks.

#include "camera/prsdkabi.h"
#include "simcontrol.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One simulated camera. The SDK addresses it by handle, which is its index in cameras plus one;
// the control API uses the plain index that sim_pr_add_camera returns.
struct SimCamera
{
    // Filled from the control name one byte at a time, each byte becoming one UTF-16 unit of the
    // same value.
    std::u16string name;
    std::string owner;
    std::uint16_t power = 2;
    std::uint32_t battery = 1;
    std::vector<std::uint16_t> operations;
    std::vector<std::uint16_t> properties;
    // Per property code, the values PR_GetDevicePropDesc lists; the first also serves as default
    // and current value.
    std::map<std::uint16_t, std::vector<std::uint32_t>> descriptions;
    // PR_RC_Release copies callback and context when it is called, so a later change does not
    // reach a notification already scheduled.
    prEventCallback callback = nullptr;
    prContext context = 0;
};

// Recursive mutex over cameras, picture, frame and frameCount; the viewfinder flag and thread are
// used outside it.
std::recursive_mutex mutex;
std::vector<SimCamera> cameras;
std::string picture = "picture";
std::string frame = "frame";
// Frames one viewfinder session delivers before its thread ends on its own.
int frameCount = 3;
std::atomic<bool> viewfinderRunning{false};
std::thread viewfinderThread;

// Handle 1 maps to cameras[0]; 0 and any handle past the list give null. The pointer points into
// the vector, so callers hold mutex while they use it.
SimCamera* cameraOf(prHandle camera)
{
    if (camera == 0 || camera > cameras.size())
        return nullptr;
    return &cameras[camera - 1];
}

// Appends the low `width` bytes of value, least significant first: put(s, 0x1234, 2) appends 0x34,
// then 0x12.
void put(std::string& out, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// Byte width of a property's values in PR_GetDevicePropDesc: the six listed codes take two bytes,
// every other code one.
int widthOf(std::uint16_t code)
{
    switch (code) {
    case 0xD01D: case 0xD01E: case 0xD012: case 0xD041: case 0xD01C: case 0xD040: return 2;
    default: return 1;
    }
}

// Arguments of one release notification, allocated by PR_RC_Release, passed through onSdkThread as
// void* and deleted by notify.
struct Notify
{
    prEventCallback callback;
    prHandle camera;
    prContext context;
    std::uint16_t code;
    std::uint32_t parameter;
};

void notify(void* arg)
{
    // Owning the record here frees it even when no callback was set.
    std::unique_ptr<Notify> n(static_cast<Notify*>(arg));
    prNotification data{};
    data.length = sizeof data;
    data.code = n->code;
    data.parameter1 = n->parameter;
    if (n->callback)
        n->callback(n->camera, n->context, &data);
}

} // namespace

// Returns the scripted code from the enclosing entry point when sim_fail armed one; a scripted
// code of 0 reads as no failure.
#define SIM_FAIL_IF_SCRIPTED(name) \
    if (const std::uint32_t scripted = sim::scriptedFailure(name)) \
    return scripted

// Control API.

SIM_EXPORT int sim_pr_add_camera(const char* name, const char* owner, std::uint16_t power, std::uint32_t battery)
{
    const std::lock_guard lock(mutex);
    SimCamera c;
    for (const char* p = name; *p; ++p)
        c.name += char16_t(static_cast<unsigned char>(*p));
    c.owner = owner;
    c.power = power;
    c.battery = battery;
    cameras.push_back(c);
    // The index, not the SDK handle: tests pass it to sim_pr_support and sim_pr_desc, while the
    // SDK sees this plus one.
    return int(cameras.size()) - 1;
}

SIM_EXPORT void sim_pr_clear()
{
    // Pending release notifications finish first, so none from earlier scripting reaches a later
    // test.
    sim::waitIdle();
    viewfinderRunning = false;
    // The viewfinder thread works on its own copies and never takes mutex, so it is stopped and
    // joined before the lock is taken.
    if (viewfinderThread.joinable())
        viewfinderThread.join();
    const std::lock_guard lock(mutex);
    cameras.clear();
    // Back to the values these globals start with.
    picture = "picture";
    frame = "frame";
    frameCount = 3;
}

SIM_EXPORT void sim_pr_support(int camera, const std::uint16_t* operations, int operationCount,
                               const std::uint16_t* properties, int propertyCount)
{
    const std::lock_guard lock(mutex);
    // at() throws std::out_of_range for an index sim_pr_add_camera never returned.
    SimCamera& c = cameras.at(std::size_t(camera));
    c.operations.assign(operations, operations + operationCount);
    c.properties.assign(properties, properties + propertyCount);
}

SIM_EXPORT void sim_pr_desc(int camera, std::uint16_t code, const std::uint32_t* values, int count)
{
    const std::lock_guard lock(mutex);
    // Replaces the whole list for this code; a count of 0 leaves an empty list, which
    // PR_GetDevicePropDesc sends as zeros and no values.
    cameras.at(std::size_t(camera)).descriptions[code] = std::vector<std::uint32_t>(values, values + count);
}

SIM_EXPORT void sim_pr_set_data(const void* pictureData, int pictureSize, const void* frameData, int frameSize,
                                int frames)
{
    const std::lock_guard lock(mutex);
    // Copied by length, so the data may hold zero bytes.
    picture.assign(static_cast<const char*>(pictureData), std::size_t(pictureSize));
    frame.assign(static_cast<const char*>(frameData), std::size_t(frameSize));
    frameCount = frames;
}

// Entry points.

SIM_EXPORT prResponse PR_StartSDK()
{
    sim::logCall("PR_StartSDK");
    SIM_FAIL_IF_SCRIPTED("PR_StartSDK");
    return 0;
}

SIM_EXPORT prResponse PR_FinishSDK()
{
    sim::logCall("PR_FinishSDK");
    return 0;
}

SIM_EXPORT prResponse PR_GetDeviceList(std::uint32_t* bufferSize, void* buffer)
{
    sim::logCall("PR_GetDeviceList", std::to_string(*bufferSize));
    const std::lock_guard lock(mutex);
    // A four-byte count, then one fixed-size record per camera: two cameras need 4 + 2 *
    // PrDeviceRecordSize bytes.
    const std::uint32_t needed = 4 + std::uint32_t(cameras.size()) * PrDeviceRecordSize;
    // A short buffer gets 99 with nothing written and *bufferSize left as it was.
    if (*bufferSize < needed)
        return 99;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::uint32_t count = std::uint32_t(cameras.size());
    std::memcpy(out, &count, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* record = out + 4 + i * PrDeviceRecordSize;
        std::memset(record, 0, PrDeviceRecordSize);
        // Handle i + 1 so that cameraOf maps it back to cameras[i] and 0 stays invalid.
        const std::uint32_t handle = i + 1;
        std::memcpy(record, &handle, 4);
        const std::u16string& name = cameras[i].name;
        // The name is cut so the record's last two bytes stay zero from the memset and end the
        // name.
        std::memcpy(record + PrDeviceNameOffset, name.data(),
                    std::min<std::size_t>(name.size() * 2, PrDeviceRecordSize - PrDeviceNameOffset - 2));
    }
    *bufferSize = needed;
    return 0;
}

SIM_EXPORT prResponse PR_CreateCameraObject(const void* record, prHandle* camera)
{
    sim::logCall("PR_CreateCameraObject");
    // The handle is the first four bytes of a PR_GetDeviceList record; it is not checked here, and
    // an unknown one gets 34 from PR_ConnectCamera.
    std::memcpy(camera, record, 4);
    return 0;
}

SIM_EXPORT prResponse PR_DestroyCameraObject(prHandle camera)
{
    sim::logCall("PR_DestroyCameraObject");
    return 0;
}

SIM_EXPORT prResponse PR_ConnectCamera(prHandle camera)
{
    sim::logCall("PR_ConnectCamera");
    SIM_FAIL_IF_SCRIPTED("PR_ConnectCamera");
    return cameraOf(camera) ? 0 : 34;
}

SIM_EXPORT prResponse PR_DisconnectCamera(prHandle camera)
{
    sim::logCall("PR_DisconnectCamera");
    return 0;
}

SIM_EXPORT prResponse PR_SetEventCallBack(prHandle camera, prContext context, prEventCallback callback)
{
    sim::logCall("PR_SetEventCallBack");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(camera);
    if (!c)
        return 34;
    c->callback = callback;
    c->context = context;
    return 0;
}

SIM_EXPORT prResponse PR_ClearEventCallBack(prHandle camera)
{
    sim::logCall("PR_ClearEventCallBack");
    const std::lock_guard lock(mutex);
    if (SimCamera* c = cameraOf(camera))
        c->callback = nullptr;
    return 0;
}

SIM_EXPORT prResponse PR_GetDeviceInfo(prHandle camera, std::uint32_t* bufferSize, void* buffer)
{
    sim::logCall("PR_GetDeviceInfo");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(camera);
    if (!c)
        return 34;
    // Built little-endian with put: fixed leading fields, the camera's operations as a four-byte
    // count and two-byte codes, one event code, its properties the same way, and an empty
    // capture-format list.
    std::string data;
    put(data, 100, 2);
    put(data, 0x0B, 4);
    put(data, 100, 2);
    put(data, 2, 1);
    put(data, 'C', 2);
    put(data, 'a', 2);
    put(data, 0, 2);
    put(data, std::uint32_t(c->operations.size()), 4);
    for (std::uint16_t op : c->operations)
        put(data, op, 2);
    // The only event listed is 0xC008, the code PR_RC_Release notifies.
    put(data, 1, 4);
    put(data, 0xC008, 2);
    put(data, std::uint32_t(c->properties.size()), 4);
    for (std::uint16_t p : c->properties)
        put(data, p, 2);
    put(data, 0, 4); // capture formats, skipped by the reader
    // Checked after building, once the size is known; a short buffer gets 99 and nothing is
    // copied.
    if (*bufferSize < data.size())
        return 99;
    std::memcpy(buffer, data.data(), data.size());
    *bufferSize = std::uint32_t(data.size());
    return 0;
}

SIM_EXPORT prResponse PR_GetDevicePropDesc(prHandle camera, std::uint16_t code, std::uint32_t* bufferSize, void* buffer)
{
    sim::logCall("PR_GetDevicePropDesc", std::to_string(code));
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(camera);
    if (!c)
        return 34;
    const int width = widthOf(code);
    // operator[] adds an empty list for an unscripted code, which then reads as default and
    // current 0 with no values.
    const std::vector<std::uint32_t>& values = c->descriptions[code];
    std::string data;
    put(data, code, 2);
    // Written as 4 for two-byte properties and 2 for one-byte ones.
    put(data, width == 2 ? 4 : 2, 2);
    put(data, 1, 1);
    // Default and current value are both the first scripted value. Code 0xD01D with values {5, 7}
    // gives 2+2+1+2+2+1+2+2+2 = 16 bytes.
    put(data, values.empty() ? 0 : values.front(), width);
    put(data, values.empty() ? 0 : values.front(), width);
    put(data, 2, 1);
    put(data, std::uint32_t(values.size()), 2);
    for (std::uint32_t v : values)
        put(data, v, width);
    if (*bufferSize < data.size())
        return 99;
    std::memcpy(buffer, data.data(), data.size());
    *bufferSize = std::uint32_t(data.size());
    return 0;
}

SIM_EXPORT prResponse PR_GetDevicePropValue(prHandle camera, std::uint16_t code, std::uint32_t* bufferSize,
                                            void* buffer)
{
    sim::logCall("PR_GetDevicePropValue", std::to_string(code));
    SIM_FAIL_IF_SCRIPTED("PR_GetDevicePropValue");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(camera);
    if (!c)
        return 34;
    // The whole buffer is zeroed first and the owner copy stops one byte short of its end, so the
    // owner text always ends in a zero byte.
    std::memset(buffer, 0, *bufferSize);
    // Only owner, power and battery have values; power copies at most 2 bytes, battery at most 4,
    // and any other code gets 0x200A after the zeroing.
    if (code == 0xD033)
        std::memcpy(buffer, c->owner.c_str(), std::min<std::size_t>(*bufferSize - 1, c->owner.size()));
    else if (code == 0xD002)
        std::memcpy(buffer, &c->power, std::min<std::uint32_t>(*bufferSize, 2));
    else if (code == 0xD003)
        std::memcpy(buffer, &c->battery, std::min<std::uint32_t>(*bufferSize, 4));
    else
        return 0x200A;
    return 0;
}

SIM_EXPORT prResponse PR_SetDevicePropValue(prHandle camera, std::uint16_t code, std::uint32_t size, const void* data)
{
    std::uint32_t value = 0;
    // Up to four bytes read in host order, only for the log line "PR_SetDevicePropValue code
    // value"; nothing is stored, so reads still return the scripted values.
    std::memcpy(&value, data, std::min<std::uint32_t>(size, 4));
    sim::logCall("PR_SetDevicePropValue", std::to_string(code) + " " + std::to_string(value));
    return 0;
}

SIM_EXPORT prResponse PR_InitiateReleaseControl(prHandle camera)
{
    sim::logCall("PR_InitiateReleaseControl");
    return 0;
}

SIM_EXPORT prResponse PR_TerminateReleaseControl(prHandle camera)
{
    sim::logCall("PR_TerminateReleaseControl");
    return 0;
}

SIM_EXPORT prResponse PR_RC_Release(prHandle camera)
{
    sim::logCall("PR_RC_Release");
    SIM_FAIL_IF_SCRIPTED("PR_RC_Release");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(camera);
    if (!c)
        return 34;
    // Returns before delivery: notify runs later on a library thread after a random pause and
    // passes code 0xC008 with parameter1 0x1234. A null callback yields no call; sim_wait_idle
    // waits for delivery.
    sim::onSdkThread(notify, new Notify{c->callback, camera, c->context, 0xC008, 0x1234});
    return 0;
}

SIM_EXPORT prResponse PR_RC_GetReleasedData(prHandle camera, std::uint32_t objectHandle, std::uint16_t eventCode,
                                            std::uint32_t blockSize, prContext context, prGetFileDataCallback callback)
{
    sim::logCall("PR_RC_GetReleasedData", std::to_string(objectHandle) + " " + std::to_string(eventCode) + " "
                                              + std::to_string(blockSize));
    SIM_FAIL_IF_SCRIPTED("PR_RC_GetReleasedData");
    std::string bytes;
    {
        const std::lock_guard lock(mutex);
        // The transfer works on a copy taken under the lock, so the callbacks run without the lock
        // held.
        bytes = picture;
    }
    // Handed over in two blocks from the SDK's thread, then a closing notification without data.
    std::thread transfer([&] {
        // For the default 7-byte "picture", half is 3: bytes 0–2 at 50%, then 4 bytes from offset
        // 3 at 100%, then a call with null data and length 0 whose offset and percent stay 3 and
        // 100.
        const std::size_t half = bytes.size() / 2;
        prProgress p{};
        p.data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        p.length = std::uint32_t(half);
        p.percentComplete = 50;
        callback(camera, context, &p);
        p.data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + half;
        p.offset = std::uint32_t(half);
        p.length = std::uint32_t(bytes.size() - half);
        p.percentComplete = 100;
        callback(camera, context, &p);
        p.data = nullptr;
        p.length = 0;
        callback(camera, context, &p);
    });
    // Joined before returning, so all three callbacks have run when the call returns, and the
    // references the lambda captured live through its whole run.
    transfer.join();
    return 0;
}

SIM_EXPORT prResponse PR_RC_StartViewFinder(prHandle camera, prContext context, prViewfinderCallback callback)
{
    sim::logCall("PR_RC_StartViewFinder");
    // A running session is stopped and joined first, since assigning to a joinable std::thread
    // calls std::terminate.
    if (viewfinderThread.joinable()) {
        viewfinderRunning = false;
        viewfinderThread.join();
    }
    std::string bytes;
    int count = 0;
    {
        const std::lock_guard lock(mutex);
        bytes = frame;
        count = frameCount;
    }
    viewfinderRunning = true;
    // Captures by value because the thread outlives the call. It sends the frame `count` times, a
    // random pause before each, and stops early once viewfinderRunning is cleared; it stays
    // joinable until the next start, stop or clear.
    viewfinderThread = std::thread([=] {
        for (int i = 0; i < count && viewfinderRunning; ++i) {
            sim::jitter();
            callback(camera, context, std::uint32_t(bytes.size()), bytes.data());
        }
    });
    return 0;
}

SIM_EXPORT prResponse PR_RC_TermViewFinder(prHandle camera)
{
    sim::logCall("PR_RC_TermViewFinder");
    // After the join no frame callback runs once this returns.
    viewfinderRunning = false;
    if (viewfinderThread.joinable())
        viewfinderThread.join();
    return 0;
}
