// A simulated CD-SDK: PowerShot cameras with release-control faculty, settings that are listed, accepted or
// refused, release events and viewfinder frames from threads of the library's own, and downloads into a file.

#include "camera/cdsdkabi.h"
#include "simcontrol.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Simulates the CD-SDK C entry points for tests: sim_cd_* control functions add cameras, script
// settings, picture and frame bytes and fire events, and the CD* functions serve that state. All
// state is global and guarded by one recursive mutex. A camera's source handle is its index plus
// one, handed out as dataType by CDEnumDeviceNext and passed back unchanged by CDOpenSource.
// Settings sit per camera in a map keyed by family name, served by shared set, get and enumeration
// helpers. Events go through sim::onSdkThread as heap records the callee frees, and viewfinder
// frames come from one std::thread stopped by an atomic flag.
struct Setting
{
    // Current value returned by the CDGet entry points and overwritten by each accepted write.
    std::uint32_t value = 0;
    // When false, enumReset refuses the enumeration with error 7 and hands out no handle.
    bool listed = false;
    // Values an enumeration yields, in this order.
    std::vector<std::uint32_t> list;
    // When true every written value is stored; when false only members of accept are, so false
    // with an empty accept refuses every write.
    bool acceptAll = true;
    std::set<std::uint32_t> accept;
};

// One simulated camera; its source handle is its index in cameras plus one, which cameraOf maps
// back.
struct SimCamera
{
    std::string model;
    std::string listName;
    std::string owner;
    // Defaults here are overwritten by sim_cd_add_camera; CDGetDevicePropertyData and
    // CDGetReleaseControlFaculty report the two values as stored.
    std::uint32_t battery = 0x20000006;
    std::uint32_t faculty = 0x40000003;
    std::map<std::string, Setting> settings; // by family name, or "rel:<id>"
    // Read by sim_cd_fire_event when an event is queued; a null callback makes the queued event do
    // nothing.
    cdEventCallback eventCallback = nullptr;
    cdContext eventContext = 0;
    // Stored by CDEnterReleaseControl and copied into each ReleaseRun by CDRelease.
    cdReleaseEventCallback releaseCallback = nullptr;
    cdContext releaseContext = 0;
};

// Recursive, so a callback run while the lock is held, such as CDRelease's progress callback, can
// call these entry points on the same thread without deadlocking.
std::recursive_mutex mutex;
// Index is the control-API camera number; CD source handles are that index plus one.
std::vector<SimCamera> cameras;
std::string picture = "picture";
std::string frame = "frame";
// Item count CDRelease reports; sim_cd_clear restores this and the defaults around it.
int releaseItems = 1;
int frameCount = 3;
// Read by the viewfinder thread without the mutex, hence atomic.
std::atomic<bool> viewfinderRunning{false};
// Holds at most one viewfinder thread; it is joined before being replaced or cleared, because
// assigning to a joinable std::thread terminates the program.
std::thread viewfinderThread;

// Enumeration handles: the values still to hand out.
std::map<cdHandle, std::vector<std::uint32_t>> enums;
std::map<cdHandle, std::vector<std::pair<std::uint32_t, std::uint32_t>>> pairEnums;
// Pre-incremented, so the first handle is 101; device, property and setting enumerations all draw
// from it, and sim_cd_clear does not reset it.
cdHandle nextHandle = 100;

// Handle 0 and handles above the camera count give nullptr. With two cameras, handle 2 gives
// cameras[1] and handle 3 gives nullptr. Callers hold the mutex, because push_back in
// sim_cd_add_camera can move the vector's elements.
SimCamera* cameraOf(cdHandle source)
{
    if (source == 0 || source > cameras.size())
        return nullptr;
    return &cameras[source - 1];
}

// The map's operator[] creates a default Setting on first use, so an unconfigured name reads 0,
// accepts any value and refuses enumeration. Callers check cameraOf first.
Setting& setting(cdHandle source, const std::string& name)
{
    return cameraOf(source)->settings[name];
}

// Logs before locking and before any check, so refused writes and unknown handles still appear in
// the log; the call name is built from the family, e.g. "CDSetrel:16".
cdError setValue(cdHandle source, const std::string& name, std::uint32_t value)
{
    sim::logCall(("CDSet" + name).c_str(), std::to_string(value));
    const std::lock_guard lock(mutex);
    if (!cameraOf(source))
        return 97;
    Setting& s = setting(source, name);
    // A setting never configured keeps acceptAll true and takes every value.
    if (!s.acceptAll && !s.accept.count(value))
        return 134; // device invalid parameter
    s.value = value;
    return 0;
}

// Writes nothing to *value on failure; callers that unpack the result then see their own initial
// 0.
cdError getValue(cdHandle source, const std::string& name, std::uint32_t* value)
{
    const std::lock_guard lock(mutex);
    if (!cameraOf(source))
        return 97;
    *value = setting(source, name).value;
    return 0;
}

// Stores the list reversed, so enumNext's pop_back yields the original order: list {1,2,3} is
// stored as {3,2,1} and back() gives 1 first.
cdError enumReset(cdHandle source, const std::string& name, cdHandle* hEnum)
{
    sim::logCall(("CDEnum" + name + "Reset").c_str());
    const std::lock_guard lock(mutex);
    if (!cameraOf(source))
        return 97;
    Setting& s = setting(source, name);
    if (!s.listed)
        return 7;
    *hEnum = ++nextHandle;
    enums[*hEnum] = std::vector<std::uint32_t>(s.list.rbegin(), s.list.rend());
    return 0;
}

// Counts only the values still to hand out, so the count drops by one after each enumNext.
cdError enumCount(cdHandle hEnum, std::uint32_t* count)
{
    const std::lock_guard lock(mutex);
    *count = std::uint32_t(enums[hEnum].size());
    return 0;
}

// Returns 0xF0 once the values run out and leaves *value unchanged.
cdError enumNext(cdHandle hEnum, std::uint32_t* value)
{
    const std::lock_guard lock(mutex);
    auto& items = enums[hEnum];
    if (items.empty())
        return 0xF0;
    *value = items.back();
    items.pop_back();
    return 0;
}

// Erasing a handle that is not present does nothing, so a double release still returns 0.
cdError enumRelease(cdHandle hEnum)
{
    const std::lock_guard lock(mutex);
    enums.erase(hEnum);
    return 0;
}

// Snapshot taken under the mutex, so the SDK thread needs neither the camera nor the lock.
struct ReleaseRun
{
    cdReleaseEventCallback callback;
    cdContext context;
    std::uint32_t items;
};

// The unique_ptr frees the record allocated by CDRelease. The first call carries 0 and the second
// carries the item count, with sim::jitter between them; a null callback skips both.
void announceRelease(void* arg)
{
    std::unique_ptr<ReleaseRun> r(static_cast<ReleaseRun*>(arg));
    if (r->callback) {
        r->callback(28, 0, r->context);
        sim::jitter();
        r->callback(29, r->items, r->context);
    }
}

// Snapshot of the registered callback at the time sim_cd_fire_event ran, so a later unregister
// does not affect an event already queued.
struct EventRun
{
    cdEventCallback callback;
    cdContext context;
    std::uint32_t event;
    std::uint32_t parameter;
};

// Takes ownership of the record new'ed in sim_cd_fire_event and frees it on return.
void fireEvent(void* arg)
{
    std::unique_ptr<EventRun> e(static_cast<EventRun*>(arg));
    if (e->callback)
        e->callback(e->event, e->parameter, e->context);
}

} // namespace

// A nonzero scripted code returns from the enclosing function at once; zero lets it go on. It
// expands to a bare if, so it must stand as its own statement.
#define SIM_FAIL_IF_SCRIPTED(name) \
    if (const std::uint32_t scripted = sim::scriptedFailure(name)) \
    return scripted

// Control API.

SIM_EXPORT int sim_cd_add_camera(const char* model, const char* listName, const char* owner, std::uint32_t battery,
                                 std::uint32_t faculty)
{
    // The returned index is the control-API number used by sim_cd_setting and sim_cd_fire_event;
    // the CD handle for the same camera is this index plus one.
    const std::lock_guard lock(mutex);
    SimCamera c;
    c.model = model;
    c.listName = listName;
    c.owner = owner;
    c.battery = battery;
    c.faculty = faculty;
    cameras.push_back(c);
    return int(cameras.size()) - 1;
}

SIM_EXPORT void sim_cd_clear()
{
    // sim::waitIdle runs first, then the viewfinder is stopped and joined before the mutex is
    // taken.
    sim::waitIdle();
    viewfinderRunning = false;
    if (viewfinderThread.joinable())
        viewfinderThread.join();
    const std::lock_guard lock(mutex);
    // Only enums is cleared here, and nextHandle keeps counting across clears.
    cameras.clear();
    enums.clear();
    releaseItems = 1;
    frameCount = 3;
    picture = "picture";
    frame = "frame";
}

// A setting by family name ("ShootingMode", "AvValue", "WBSetting", "FlashSetting", "ImageFormatAttribute",
// "rel:<id>" ...): its value, the list its enumeration gives (listed false: the enumeration is refused), and
// the values it takes (acceptCount -1: all).
SIM_EXPORT void sim_cd_setting(int camera, const char* name, std::uint32_t value, int listed,
                               const std::uint32_t* list, int listCount, const std::uint32_t* accept, int acceptCount)
{
    // camera is the 0-based control index; at() throws on an index past the end.
    const std::lock_guard lock(mutex);
    Setting& s = cameras.at(std::size_t(camera)).settings[name];
    s.value = value;
    s.listed = listed != 0;
    // listCount 0 gives an empty list, so an enumeration is allowed but counts 0 and its first
    // Next returns 0xF0.
    s.list.assign(list, list + listCount);
    // acceptCount -1 accepts all values; 0 leaves acceptAll false with an empty set, so every
    // write returns 134; a positive count accepts only the given values.
    s.acceptAll = acceptCount < 0;
    s.accept = acceptCount > 0 ? std::set<std::uint32_t>(accept, accept + acceptCount) : std::set<std::uint32_t>();
}

SIM_EXPORT void sim_cd_set_data(const void* pictureData, int pictureSize, const void* frameData, int frameSize,
                                int frames, int items)
{
    const std::lock_guard lock(mutex);
    // Copied by size, so the bytes may include zeros; a size of 0 gives empty data.
    picture.assign(static_cast<const char*>(pictureData), std::size_t(pictureSize));
    frame.assign(static_cast<const char*>(frameData), std::size_t(frameSize));
    // frameCount applies from the next CDStartViewfinder, and releaseItems from the next
    // CDRelease.
    frameCount = frames;
    releaseItems = items;
}

SIM_EXPORT void sim_cd_fire_event(int camera, std::uint32_t event, std::uint32_t parameter)
{
    const std::lock_guard lock(mutex);
    const SimCamera& c = cameras.at(std::size_t(camera));
    // The callback and context are captured now, under the lock.
    sim::onSdkThread(fireEvent, new EventRun{c.eventCallback, c.eventContext, event, parameter});
}

// Entry points.

SIM_EXPORT cdError CDStartSDK(const cdVersionInfo* version, std::uint32_t option)
{
    // The version argument is dereferenced unchecked, so callers must pass one.
    sim::logCall("CDStartSDK", std::to_string(version->size) + " " + std::to_string(version->majorVersion) + "."
                                   + std::to_string(version->minorVersion));
    SIM_FAIL_IF_SCRIPTED("CDStartSDK");
    return 0;
}

SIM_EXPORT cdError CDFinishSDK()
{
    sim::logCall("CDFinishSDK");
    return 0;
}

SIM_EXPORT cdError CDEnumDeviceReset(std::uint32_t kind, cdHandle* hEnum)
{
    // kind only reaches the log; every camera is listed.
    sim::logCall("CDEnumDeviceReset", std::to_string(kind));
    SIM_FAIL_IF_SCRIPTED("CDEnumDeviceReset");
    const std::lock_guard lock(mutex);
    *hEnum = ++nextHandle;
    std::vector<std::uint32_t> all;
    // Indices are pushed in descending order so pop_back yields 0 first: three cameras give
    // {2,1,0}, and Next returns 0, 1, 2.
    for (std::size_t i = cameras.size(); i > 0; --i)
        all.push_back(std::uint32_t(i - 1));
    enums[*hEnum] = all;
    return 0;
}

SIM_EXPORT cdError CDGetDeviceCount(cdHandle hEnum, std::uint32_t* count)
{
    return enumCount(hEnum, count);
}

SIM_EXPORT cdError CDEnumDeviceNext(cdHandle hEnum, cdSourceInfo* info)
{
    std::uint32_t index = 0;
    // enumNext takes and releases the lock itself; on its error info is left untouched.
    if (const cdError e = enumNext(hEnum, &index))
        return e;
    const std::lock_guard lock(mutex);
    std::memset(info, 0, sizeof *info);
    // dataType carries index plus one, which CDOpenSource returns as the source handle that
    // cameraOf expects.
    info->dataType = index + 1;
    std::snprintf(info->modelName, sizeof info->modelName, "%s", cameras[index].model.c_str());
    std::snprintf(info->deviceName, sizeof info->deviceName, "%s", cameras[index].listName.c_str());
    return 0;
}

SIM_EXPORT cdError CDEnumDeviceRelease(cdHandle hEnum)
{
    return enumRelease(hEnum);
}

SIM_EXPORT cdError CDOpenSource(const cdSourceInfo* info, cdHandle* source)
{
    sim::logCall("CDOpenSource", info->modelName);
    SIM_FAIL_IF_SCRIPTED("CDOpenSource");
    *source = info->dataType;
    return 0;
}

SIM_EXPORT cdError CDCloseSource(cdHandle source)
{
    sim::logCall("CDCloseSource");
    return 0;
}

SIM_EXPORT cdError CDRegisterEventCallbackFunction(cdHandle source, cdEventCallback callback, cdContext context,
                                                   cdHandle* handle)
{
    sim::logCall("CDRegisterEventCallbackFunction");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(source);
    if (!c)
        return 97;
    // One callback per camera; registering again replaces it, and the returned handle is always
    // 77.
    c->eventCallback = callback;
    c->eventContext = context;
    *handle = 77;
    return 0;
}

SIM_EXPORT cdError CDUnregisterEventCallbackFunction(cdHandle source, cdHandle handle)
{
    sim::logCall("CDUnregisterEventCallbackFunction", std::to_string(handle));
    const std::lock_guard lock(mutex);
    // Clears only the callback; the handle argument is only logged.
    if (SimCamera* c = cameraOf(source))
        c->eventCallback = nullptr;
    return 0;
}

SIM_EXPORT cdError CDEnumDevicePropertyReset(cdHandle source, std::uint32_t option, cdHandle* hEnum)
{
    sim::logCall("CDEnumDevicePropertyReset");
    const std::lock_guard lock(mutex);
    if (!cameraOf(source))
        return 97;
    *hEnum = ++nextHandle;
    // Popped from the back, these come out as 0x01, then 0x0800000C, then 0x0F;
    // CDGetDevicePropertyData answers 0x01 with 80.
    enums[*hEnum] = {0x0F, 0x0800000C, 0x01};
    return 0;
}

SIM_EXPORT cdError CDEnumDevicePropertyNext(cdHandle hEnum, std::uint32_t* id)
{
    // Checked before enumNext, so a scripted failure does not use up a value.
    SIM_FAIL_IF_SCRIPTED("CDEnumDevicePropertyNext");
    return enumNext(hEnum, id);
}

SIM_EXPORT cdError CDEnumDevicePropertyRelease(cdHandle hEnum)
{
    sim::logCall("CDEnumDevicePropertyRelease");
    return enumRelease(hEnum);
}

SIM_EXPORT cdError CDGetDevicePropertyData(cdHandle source, std::uint32_t id, std::uint32_t* size, void* data,
                                           std::uint32_t option)
{
    sim::logCall("CDGetDevicePropertyData", std::to_string(id));
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(source);
    if (!c)
        return 97;
    if (id == 0x0800000C) {
        // Copies the owner with its terminator, cut to the caller's *size, and reports the bytes
        // written: a 3-character owner gives 4 with a 16-byte buffer, but 2 and no terminator with
        // a 2-byte buffer.
        const std::size_t n = std::min<std::size_t>(*size, c->owner.size() + 1);
        std::memcpy(data, c->owner.c_str(), n);
        *size = std::uint32_t(n);
    } else if (id == 0x0F) {
        // Always writes 4 bytes, whatever *size says.
        std::memcpy(data, &c->battery, 4);
        *size = 4;
    } else {
        return 80;
    }
    return 0;
}

SIM_EXPORT cdError CDGetReleaseControlFaculty(cdHandle source, std::uint32_t* faculty)
{
    // The scripted failure is checked before the handle, so it applies to any source.
    SIM_FAIL_IF_SCRIPTED("CDGetReleaseControlFaculty");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(source);
    if (!c)
        return 97;
    *faculty = c->faculty;
    return 0;
}

SIM_EXPORT cdError CDEnterReleaseControl(cdHandle source, cdReleaseEventCallback callback, cdContext context)
{
    sim::logCall("CDEnterReleaseControl");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(source);
    if (!c)
        return 97;
    // Kept until replaced; CDExitReleaseControl does not clear it, so later releases still
    // announce to it.
    c->releaseCallback = callback;
    c->releaseContext = context;
    return 0;
}

SIM_EXPORT cdError CDExitReleaseControl(cdHandle source)
{
    sim::logCall("CDExitReleaseControl");
    return 0;
}

SIM_EXPORT cdError CDSelectReleaseDataKind(cdHandle source, std::uint32_t kind)
{
    sim::logCall("CDSelectReleaseDataKind", std::to_string(kind));
    return 0;
}

SIM_EXPORT cdError CDStartViewfinder(cdHandle source, std::uint32_t format, cdViewfinderCallback callback,
                                     cdContext context)
{
    sim::logCall("CDStartViewfinder");
    SIM_FAIL_IF_SCRIPTED("CDStartViewfinder");
    // Stops and joins any earlier thread first, because assigning a new thread to a joinable one
    // terminates the program.
    if (viewfinderThread.joinable()) {
        viewfinderRunning = false;
        viewfinderThread.join();
    }
    // Set before the thread starts, so its loop sees true from its first check.
    viewfinderRunning = true;
    std::string bytes;
    int count = 0;
    {
        const std::lock_guard lock(mutex);
        bytes = frame;
        count = frameCount;
    }
    // Delivers count frames with jitter before each and stops early once viewfinderRunning is
    // false; finished threads stay joinable until CDTermViewfinder or the next start. callback is
    // called unchecked, so it must be non-null.
    viewfinderThread = std::thread([callback, context, bytes, count] {
        for (int i = 0; i < count && viewfinderRunning; ++i) {
            sim::jitter();
            callback(bytes.data(), std::uint32_t(bytes.size()), context);
        }
    });
    return 0;
}

SIM_EXPORT cdError CDTermViewfinder(cdHandle source)
{
    sim::logCall("CDTermViewfinder");
    // Clearing the flag and joining waits for any frame callback still running, so none arrives
    // after this returns.
    viewfinderRunning = false;
    if (viewfinderThread.joinable())
        viewfinderThread.join();
    return 0;
}

SIM_EXPORT cdError CDRelease(cdHandle source, std::int32_t sync, cdProgressCallback callback, cdContext context,
                             std::uint32_t option, std::uint32_t* numberOfData)
{
    sim::logCall("CDRelease", std::to_string(option));
    SIM_FAIL_IF_SCRIPTED("CDRelease");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(source);
    if (!c)
        return 97;
    // The progress callback runs on the caller's thread while the mutex is held, before this
    // returns.
    if (callback)
        callback(100, 0, context);
    *numberOfData = std::uint32_t(releaseItems);
    // Release events are announced from the SDK thread with a copy of the registered callback, not
    // inside this call.
    sim::onSdkThread(announceRelease, new ReleaseRun{c->releaseCallback, c->releaseContext, *numberOfData});
    return 0;
}

SIM_EXPORT cdError CDGetReleasedData(cdHandle source, cdProgressCallback callback, cdContext context,
                                     std::uint32_t option, cdReleaseImageInfo* info, const cdStgMedium* medium)
{
    sim::logCall("CDGetReleasedData", std::to_string(option));
    SIM_FAIL_IF_SCRIPTED("CDGetReleasedData");
    std::string bytes;
    {
        const std::lock_guard lock(mutex);
        bytes = picture;
    }
    // Overwrites medium->fileName with the whole picture; fopen failure returns 35 before info is
    // touched.
    std::FILE* file = std::fopen(medium->fileName, "wb");
    if (!file)
        return 35;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::memset(info, 0, sizeof *info);
    info->dataSize = std::uint32_t(bytes.size());
    // Progress 50 then 100, on the caller's thread, after the file is closed.
    if (callback) {
        callback(50, 0, context);
        callback(100, 0, context);
    }
    return 0;
}

// Image format: pairs of quality and size.
SIM_EXPORT cdError CDSetImageFormatAttribute(cdHandle source, std::uint32_t quality, std::uint32_t size)
{
    // Quality in the high 16 bits and size in the low 16: quality 3 with size 2 stores 0x00030002,
    // and sim_cd_setting list entries use the same packing.
    return setValue(source, "ImageFormatAttribute", quality << 16 | size);
}

SIM_EXPORT cdError CDGetImageFormatAttribute(cdHandle source, std::uint32_t* quality, std::uint32_t* size)
{
    std::uint32_t v = 0;
    // Unpacked even when getValue fails, giving 0 and 0 with the error.
    const cdError e = getValue(source, "ImageFormatAttribute", &v);
    *quality = v >> 16;
    *size = v & 0xFFFF;
    return e;
}

SIM_EXPORT cdError CDEnumImageFormatAttributeReset(cdHandle source, cdHandle* hEnum)
{
    return enumReset(source, "ImageFormatAttribute", hEnum);
}

SIM_EXPORT cdError CDGetImageFormatAttributeCount(cdHandle hEnum, std::uint32_t* count)
{
    return enumCount(hEnum, count);
}

SIM_EXPORT cdError CDEnumImageFormatAttributeNext(cdHandle hEnum, std::uint32_t* quality, std::uint32_t* size)
{
    std::uint32_t v = 0;
    // An exhausted enumeration yields quality 0 and size 0 along with 0xF0.
    const cdError e = enumNext(hEnum, &v);
    *quality = v >> 16;
    *size = v & 0xFFFF;
    return e;
}

SIM_EXPORT cdError CDEnumImageFormatAttributeRelease(cdHandle hEnum)
{
    return enumRelease(hEnum);
}

// Flash: mode and compensation, 255 keeps either as it is.
SIM_EXPORT cdError CDSetFlashSetting(cdHandle source, std::uint32_t mode, std::uint32_t compensation)
{
    // Only one value is stored per call: a mode whose low 16 bits are 0xFF writes compensation to
    // FlashComp, e.g. mode 0x00FF; any other mode, e.g. 0x0001, writes FlashSetting and ignores
    // compensation.
    if ((mode & 0xFFFF) != 0xFF)
        return setValue(source, "FlashSetting", mode);
    return setValue(source, "FlashComp", compensation);
}

SIM_EXPORT cdError CDGetFlashSetting(cdHandle source, std::uint32_t* mode, std::uint32_t* compensation)
{
    // The FlashComp result is dropped; only the FlashSetting result is returned.
    getValue(source, "FlashComp", compensation);
    return getValue(source, "FlashSetting", mode);
}

// Each family gets six entry points keyed by the stringified name, so sim_cd_setting with
// "AvValue" configures CDSetAvValue, CDEnumAvValueReset and the rest.
#define SIM_FAMILY(name) \
    SIM_EXPORT cdError CDSet##name(cdHandle source, std::uint32_t value) { return setValue(source, #name, value); } \
    SIM_EXPORT cdError CDGet##name(cdHandle source, std::uint32_t* value) { return getValue(source, #name, value); } \
    SIM_EXPORT cdError CDEnum##name##Reset(cdHandle source, cdHandle* hEnum) { return enumReset(source, #name, hEnum); } \
    SIM_EXPORT cdError CDEnum##name##Next(cdHandle hEnum, std::uint32_t* value) { return enumNext(hEnum, value); } \
    SIM_EXPORT cdError CDEnum##name##Release(cdHandle hEnum) { return enumRelease(hEnum); } \
    SIM_EXPORT cdError CDGet##name##Count(cdHandle hEnum, std::uint32_t* count) { return enumCount(hEnum, count); }

SIM_FAMILY(ShootingMode)
SIM_FAMILY(AvValue)
SIM_FAMILY(TvValue)
SIM_FAMILY(ExposureComp)
SIM_FAMILY(WBSetting)
SIM_FAMILY(AFDistanceSetting)

SIM_EXPORT cdError CDEnumFlashSettingReset(cdHandle source, cdHandle* hEnum)
{
    // Enumerates the FlashSetting list only; FlashComp has no enumeration.
    return enumReset(source, "FlashSetting", hEnum);
}

SIM_EXPORT cdError CDEnumFlashSettingNext(cdHandle hEnum, std::uint32_t* value)
{
    return enumNext(hEnum, value);
}

SIM_EXPORT cdError CDEnumFlashSettingRelease(cdHandle hEnum)
{
    return enumRelease(hEnum);
}

SIM_EXPORT cdError CDGetFlashSettingCount(cdHandle hEnum, std::uint32_t* count)
{
    return enumCount(hEnum, count);
}

// Release-camera settings, named "rel:<id>" in the control API.
SIM_EXPORT cdError CDGetRelCamSettingData(cdHandle source, std::uint32_t id, std::uint32_t* size, void* data)
{
    std::uint32_t v = 0;
    // The key uses the decimal id, so id 0x10 reads "rel:16".
    const cdError e = getValue(source, "rel:" + std::to_string(id), &v);
    // Copies at most 4 bytes, limited by *size, and leaves *size as it was; on error the copied
    // value is 0.
    std::memcpy(data, &v, std::min<std::uint32_t>(*size, 4));
    return e;
}

SIM_EXPORT cdError CDSetRelCamSettingData(cdHandle source, std::uint32_t id, std::uint32_t size, const void* data)
{
    std::uint32_t v = 0;
    // Shorter data leaves the remaining bytes of v at zero before the write.
    std::memcpy(&v, data, std::min<std::uint32_t>(size, 4));
    return setValue(source, "rel:" + std::to_string(id), v);
}

SIM_EXPORT cdError CDEnumRelCamSettingDataReset(cdHandle source, std::uint32_t id, cdHandle* hEnum)
{
    return enumReset(source, "rel:" + std::to_string(id), hEnum);
}

SIM_EXPORT cdError CDGetRelCamSettingDataCount(cdHandle hEnum, std::uint32_t* count)
{
    return enumCount(hEnum, count);
}

SIM_EXPORT cdError CDEnumRelCamSettingDataNext(cdHandle hEnum, std::uint32_t size, void* data)
{
    std::uint32_t v = 0;
    const cdError e = enumNext(hEnum, &v);
    // Copies even when the enumeration is exhausted, writing the 0 in v.
    std::memcpy(data, &v, std::min<std::uint32_t>(size, 4));
    return e;
}

SIM_EXPORT cdError CDEnumRelCamSettingDataRelease(cdHandle hEnum)
{
    return enumRelease(hEnum);
}
