// A simulated EDSDK: cameras, properties and their refusals, releases that announce items from a thread of
// the library's own, downloads of a scripted picture, and live-view frames that may not be ready.

#include "camera/edsdkabi.h"
#include "simcontrol.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Simulates the EDSDK C entry points for tests: sim_eds_* control functions add cameras, script
// properties, refusals, accepted values, picture, thumbnail and frame bytes and live-view results,
// and the Eds* functions serve them. Each EdsBaseRef points to an EdsObject made by make() and
// owned by the global objects vector; EdsRelease never deletes one. Camera refs are created on
// first EdsGetChildAtIndex and cached. Property writes pass refusal counts, then accept lists,
// then store raw bytes. New items are announced, and state and property events fired, on the SDK
// thread through handlers read when each record is delivered.
struct EdsObject
{
    // The type decides which fields below are used; entry points check it before touching them.
    enum Type { CameraList, Camera, Item, FileStream, MemoryStream, EvfImage } type;
    // Index into cameras; -1 on other types makes cameraOf return nullptr.
    int camera = -1;        // Camera, Item
    std::string fileName;   // Item, FileStream
    std::string data;       // Item (picture), MemoryStream (bytes)
    std::FILE* file = nullptr;
    // The memory stream that EdsDownloadEvfImage fills with the frame bytes.
    EdsBaseRef stream = nullptr; // EvfImage
    // Set on a file stream by EdsSetProgressCallback and read by EdsDownload.
    EdsProgressCallback progress = nullptr;
    void* progressContext = nullptr;
};

namespace {

struct Refusal
{
    // 0 means writes go through; a positive count is decremented on each refused write, and -1 is
    // never decremented.
    int times = 0; // -1: always
};

struct SimCamera
{
    std::string name;
    std::string owner;
    std::uint32_t battery = 0xFF;
    std::uint32_t subType = 1;
    // Raw bytes per property id, read back zero-padded or cut to the reader's size.
    std::map<std::uint32_t, std::string> properties;
    std::map<std::uint32_t, std::vector<std::int32_t>> descriptions;
    // Writes of a listed id are checked against its set using the first 4 bytes of the data.
    std::map<std::uint32_t, std::set<std::uint32_t>> acceptOnly;
    std::map<std::uint32_t, Refusal> refusals;
    EdsObjectEventHandler objectHandler = nullptr;
    void* objectContext = nullptr;
    EdsPropertyEventHandler propertyHandler = nullptr;
    void* propertyContext = nullptr;
    EdsStateEventHandler stateHandler = nullptr;
    void* stateContext = nullptr;
    // Created on first EdsGetChildAtIndex; later calls return the same pointer.
    EdsObject* object = nullptr;
};

// Guards cameras, objects and the scripted data; announce and fireState lock it on the SDK thread
// only to copy a handler, then call it unlocked.
std::recursive_mutex mutex;
std::vector<SimCamera> cameras;
// Owns every object handed out; nothing erases entries, so refs stay valid for the life of the
// process.
std::vector<std::unique_ptr<EdsObject>> objects;
std::string picture = "picture";
std::string thumbnail = "thumbnail";
std::string frame = "frame";
// Scripted live-view results consumed one per EdsDownloadEvfImage, with evfNext as the cursor.
std::vector<EdsError> evfResults;
std::size_t evfNext = 0;
int releaseItems = 1;
// Numbers item file names across all cameras; sim_eds_clear does not reset it.
int itemCounter = 0;

// Callers hold the mutex. The returned pointer stays valid as the vector grows, since the
// unique_ptr, not the vector slot, holds the object.
EdsObject* make(EdsObject::Type type)
{
    objects.push_back(std::make_unique<EdsObject>());
    objects.back()->type = type;
    return objects.back().get();
}

// Uppercase hex without padding: 0x208 gives "0x208" and 255 gives "0xFF"; 16 bytes fit
// "0xFFFFFFFF" and the terminator.
std::string hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Null refs and refs of non-camera types give nullptr; a camera ref whose index is past the
// current camera count also does, e.g. after sim_eds_clear.
SimCamera* cameraOf(EdsBaseRef ref)
{
    if (!ref || ref->camera < 0 || std::size_t(ref->camera) >= cameras.size())
        return nullptr;
    return &cameras[std::size_t(ref->camera)];
}

struct Announce
{
    int camera;
    std::uint32_t event;
    EdsBaseRef item;
};

// The handler is read at delivery, so one registered or cleared after queueing takes effect; it
// runs after the lock is released, so other threads are not blocked while it runs.
void announce(void* arg)
{
    std::unique_ptr<Announce> a(static_cast<Announce*>(arg));
    EdsObjectEventHandler handler = nullptr;
    void* context = nullptr;
    {
        const std::lock_guard lock(mutex);
        handler = cameras[std::size_t(a->camera)].objectHandler;
        context = cameras[std::size_t(a->camera)].objectContext;
    }
    if (handler)
        handler(a->event, a->item, context);
}

struct StateFire
{
    int camera;
    std::uint32_t event;
    bool property;
};

// The property flag picks one handler pair, so only one of state and property is non-null; both
// receive 0 as their extra arguments.
void fireState(void* arg)
{
    std::unique_ptr<StateFire> f(static_cast<StateFire*>(arg));
    EdsStateEventHandler state = nullptr;
    EdsPropertyEventHandler property = nullptr;
    void* context = nullptr;
    {
        const std::lock_guard lock(mutex);
        SimCamera& c = cameras[std::size_t(f->camera)];
        if (f->property) {
            property = c.propertyHandler;
            context = c.propertyContext;
        } else {
            state = c.stateHandler;
            context = c.stateContext;
        }
    }
    if (state)
        state(f->event, 0, context);
    if (property)
        property(f->event, 0, 0, context);
}

} // namespace

#define SIM_FAIL_IF_SCRIPTED(name) \
    if (const std::uint32_t scripted = sim::scriptedFailure(name)) \
    return scripted

// Control API.

SIM_EXPORT int sim_eds_add_camera(const char* name, const char* owner, std::uint32_t battery, std::uint32_t subType)
{
    // The returned index is also this camera's child index in EdsGetChildAtIndex.
    const std::lock_guard lock(mutex);
    SimCamera c;
    c.name = name;
    c.owner = owner;
    c.battery = battery;
    c.subType = subType;
    cameras.push_back(c);
    return int(cameras.size()) - 1;
}

SIM_EXPORT void sim_eds_clear()
{
    sim::waitIdle();
    const std::lock_guard lock(mutex);
    // Clearing cameras also drops their properties, refusals, handlers and cached camera refs;
    // objects and itemCounter are kept.
    cameras.clear();
    evfResults.clear();
    evfNext = 0;
    releaseItems = 1;
    picture = "picture";
    thumbnail = "thumbnail";
    frame = "frame";
}

SIM_EXPORT void sim_eds_set_property(int camera, std::uint32_t id, const void* data, std::uint32_t size)
{
    const std::lock_guard lock(mutex);
    // Stored as size raw bytes, so a later read with a larger buffer is zero-padded.
    cameras.at(std::size_t(camera)).properties[id] = std::string(static_cast<const char*>(data), size);
}

SIM_EXPORT void sim_eds_remove_property(int camera, std::uint32_t id)
{
    const std::lock_guard lock(mutex);
    cameras.at(std::size_t(camera)).properties.erase(id);
}

SIM_EXPORT void sim_eds_set_desc(int camera, std::uint32_t id, const std::int32_t* values, int count)
{
    const std::lock_guard lock(mutex);
    // EdsGetPropertyDesc reports at most 128 of these.
    cameras.at(std::size_t(camera)).descriptions[id] = std::vector<std::int32_t>(values, values + count);
}

// Only these values of the property are taken; others are refused.
SIM_EXPORT void sim_eds_accept_only(int camera, std::uint32_t id, const std::uint32_t* values, int count)
{
    const std::lock_guard lock(mutex);
    cameras.at(std::size_t(camera)).acceptOnly[id] = std::set<std::uint32_t>(values, values + count);
}

// The next `times` writes of the property are refused as "Device busy" (-1: all of them).
SIM_EXPORT void sim_eds_refuse(int camera, std::uint32_t id, int times)
{
    const std::lock_guard lock(mutex);
    // times 0 lifts the refusal, since writes are refused only while the count is nonzero.
    cameras.at(std::size_t(camera)).refusals[id].times = times;
}

SIM_EXPORT void sim_eds_set_data(const void* pictureData, int pictureSize, const void* thumbData, int thumbSize,
                                 const void* frameData, int frameSize)
{
    const std::lock_guard lock(mutex);
    picture.assign(static_cast<const char*>(pictureData), std::size_t(pictureSize));
    thumbnail.assign(static_cast<const char*>(thumbData), std::size_t(thumbSize));
    frame.assign(static_cast<const char*>(frameData), std::size_t(frameSize));
}

SIM_EXPORT void sim_eds_set_release_items(int count)
{
    const std::lock_guard lock(mutex);
    releaseItems = count;
}

// Results of the next live-view downloads, in order; 0 once they are used up.
SIM_EXPORT void sim_eds_set_evf_results(const std::uint32_t* results, int count)
{
    const std::lock_guard lock(mutex);
    // Restarts the cursor, so the new list is used from its first entry.
    evfResults.assign(results, results + count);
    evfNext = 0;
}

SIM_EXPORT void sim_eds_fire_state(int camera, std::uint32_t event)
{
    // The handler is looked up when the SDK thread delivers the event, not now.
    sim::onSdkThread(fireState, new StateFire{camera, event, false});
}

SIM_EXPORT void sim_eds_fire_property(int camera, std::uint32_t event)
{
    sim::onSdkThread(fireState, new StateFire{camera, event, true});
}

// An item created on the card, announced as the camera would.
SIM_EXPORT void sim_eds_fire_item(int camera, std::uint32_t event, const char* fileName)
{
    EdsObject* item = nullptr;
    {
        const std::lock_guard lock(mutex);
        // The item takes a copy of the current picture, so later sim_eds_set_data does not change
        // it.
        item = make(EdsObject::Item);
        item->camera = camera;
        item->fileName = fileName;
        item->data = picture;
    }
    // Queued after the lock is released, with the new item ref carried to the handler.
    sim::onSdkThread(announce, new Announce{camera, event, item});
}

// Entry points.

SIM_EXPORT EdsError EdsInitializeSDK()
{
    sim::logCall("EdsInitializeSDK");
    SIM_FAIL_IF_SCRIPTED("EdsInitializeSDK");
    return 0;
}

SIM_EXPORT EdsError EdsTerminateSDK()
{
    sim::logCall("EdsTerminateSDK");
    return 0;
}

SIM_EXPORT EdsError EdsGetCameraList(EdsBaseRef* list)
{
    sim::logCall("EdsGetCameraList");
    SIM_FAIL_IF_SCRIPTED("EdsGetCameraList");
    const std::lock_guard lock(mutex);
    *list = make(EdsObject::CameraList);
    return 0;
}

SIM_EXPORT EdsError EdsGetChildCount(EdsBaseRef ref, std::int32_t* count)
{
    sim::logCall("EdsGetChildCount");
    SIM_FAIL_IF_SCRIPTED("EdsGetChildCount");
    const std::lock_guard lock(mutex);
    *count = ref && ref->type == EdsObject::CameraList ? std::int32_t(cameras.size()) : 0;
    return 0;
}

SIM_EXPORT EdsError EdsGetChildAtIndex(EdsBaseRef ref, std::int32_t index, EdsBaseRef* child)
{
    sim::logCall("EdsGetChildAtIndex", std::to_string(index));
    const std::lock_guard lock(mutex);
    // 99 for a null or non-list ref or an index outside the camera vector.
    if (!ref || ref->type != EdsObject::CameraList || index < 0 || std::size_t(index) >= cameras.size())
        return 99;
    SimCamera& c = cameras[std::size_t(index)];
    if (!c.object) {
        c.object = make(EdsObject::Camera);
        c.object->camera = index;
    }
    *child = c.object;
    return 0;
}

SIM_EXPORT EdsError EdsGetDeviceInfo(EdsBaseRef camera, EdsDeviceInfo* info)
{
    sim::logCall("EdsGetDeviceInfo");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(camera);
    if (!c)
        return 97;
    std::memset(info, 0, sizeof *info);
    // The port name is "usb:" plus the camera index, e.g. "usb:0".
    std::snprintf(info->szPortName, sizeof info->szPortName, "usb:%d", camera->camera);
    std::snprintf(info->szDeviceDescription, sizeof info->szDeviceDescription, "%s", c->name.c_str());
    info->deviceSubType = c->subType;
    return 0;
}

// Only file streams do work here: the file is closed so its bytes reach disk, and the object
// itself stays in objects.
SIM_EXPORT EdsError EdsRelease(EdsBaseRef ref)
{
    const std::lock_guard lock(mutex);
    std::string kind = "?";
    if (ref) {
        switch (ref->type) {
        case EdsObject::CameraList: kind = "list"; break;
        case EdsObject::Camera: kind = "camera"; break;
        case EdsObject::Item: kind = "item " + ref->fileName; break;
        case EdsObject::FileStream:
            kind = "file";
            if (ref->file) {
                std::fclose(ref->file);
                ref->file = nullptr;
            }
            break;
        case EdsObject::MemoryStream: kind = "memory"; break;
        case EdsObject::EvfImage: kind = "evf"; break;
        }
    }
    sim::logCall("EdsRelease", kind);
    // Checked after the file is closed, so a scripted failure still closes it.
    SIM_FAIL_IF_SCRIPTED("EdsRelease");
    return 0;
}

SIM_EXPORT EdsError EdsSetObjectEventHandler(EdsBaseRef camera, std::uint32_t event, EdsObjectEventHandler handler,
                                             void* context)
{
    // A null handler is logged as "none"; each camera keeps one handler whatever the event id,
    // which is only logged.
    sim::logCall("EdsSetObjectEventHandler", handler ? hex(event) : "none");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(camera);
    if (!c)
        return 97;
    c->objectHandler = handler;
    c->objectContext = context;
    return 0;
}

SIM_EXPORT EdsError EdsSetPropertyEventHandler(EdsBaseRef camera, std::uint32_t event,
                                               EdsPropertyEventHandler handler, void* context)
{
    sim::logCall("EdsSetPropertyEventHandler", handler ? hex(event) : "none");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(camera);
    if (!c)
        return 97;
    c->propertyHandler = handler;
    c->propertyContext = context;
    return 0;
}

SIM_EXPORT EdsError EdsSetCameraStateEventHandler(EdsBaseRef camera, std::uint32_t event, EdsStateEventHandler handler,
                                                  void* context)
{
    sim::logCall("EdsSetCameraStateEventHandler", handler ? hex(event) : "none");
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(camera);
    if (!c)
        return 97;
    c->stateHandler = handler;
    c->stateContext = context;
    return 0;
}

SIM_EXPORT EdsError EdsOpenSession(EdsBaseRef camera)
{
    sim::logCall("EdsOpenSession");
    SIM_FAIL_IF_SCRIPTED("EdsOpenSession");
    // Checks only that the ref is a current camera; no session state is kept.
    return cameraOf(camera) ? 0 : 97;
}

SIM_EXPORT EdsError EdsCloseSession(EdsBaseRef camera)
{
    sim::logCall("EdsCloseSession");
    return 0;
}

SIM_EXPORT EdsError EdsGetPropertyData(EdsBaseRef ref, std::uint32_t id, std::int32_t param, std::uint32_t size,
                                       void* data)
{
    const std::lock_guard lock(mutex);
    // Live-view refs answer every id without looking at a camera.
    if (ref && ref->type == EdsObject::EvfImage) {
        // Live-view metadata: a recognisable pattern per property.
        std::memset(data, 0, size);
        // Id 0x50A stays all zero; any other id with size 4 or more gets its low byte as an int32,
        // so id 0x501 reads 1.
        if (id != 0x50A && size >= 4) {
            const std::int32_t v = std::int32_t(id & 0xFF);
            std::memcpy(data, &v, 4);
        }
        return 0;
    }
    SimCamera* c = cameraOf(ref);
    if (!c)
        return 97;
    auto it = c->properties.find(id);
    // insert keeps an existing entry, so a value set via sim_eds_set_property or
    // EdsSetPropertyData wins, and the first read stores owner or battery for later reads.
    if (id == 0x04)
        it = c->properties.insert({0x04, c->owner}).first;
    if (id == 0x08)
        it = c->properties.insert({0x08, std::string(reinterpret_cast<const char*>(&c->battery), 4)}).first;
    if (it == c->properties.end())
        return 80; // properties unavailable
    // Zero-padded or truncated: 2 stored bytes read with size 4 give those 2 bytes and then two
    // zeros.
    std::memset(data, 0, size);
    std::memcpy(data, it->second.data(), std::min<std::size_t>(size, it->second.size()));
    return 0;
}

SIM_EXPORT EdsError EdsSetPropertyData(EdsBaseRef ref, std::uint32_t id, std::int32_t param, std::uint32_t size,
                                       const void* data)
{
    // value and detail only feed the log and the accept check; 8-byte writes are logged as two
    // signed ints joined by a comma.
    std::uint32_t value = 0;
    std::memcpy(&value, data, std::min<std::uint32_t>(size, 4));
    std::string detail = hex(id) + " " + std::to_string(value);
    if (size == 8) {
        std::int32_t pair[2];
        std::memcpy(pair, data, 8);
        detail = hex(id) + " " + std::to_string(pair[0]) + "," + std::to_string(pair[1]);
    }
    sim::logCall("EdsSetPropertyData", detail);
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(ref);
    if (!c)
        return 97;
    auto refusal = c->refusals.find(id);
    // Refusals come before the accept check: with times 2 the first two writes return 0x81 and
    // change nothing, and the third is checked normally.
    if (refusal != c->refusals.end() && refusal->second.times != 0) {
        if (refusal->second.times > 0)
            --refusal->second.times;
        return 0x81;
    }
    auto accept = c->acceptOnly.find(id);
    // Compared on the first 4 bytes only, so 8-byte writes are judged by their first int.
    if (accept != c->acceptOnly.end() && !accept->second.count(value))
        return 0x201C;
    // Stores the whole data, replacing any auto-filled owner or battery entry.
    c->properties[id] = std::string(static_cast<const char*>(data), size);
    return 0;
}

SIM_EXPORT EdsError EdsGetPropertyDesc(EdsBaseRef ref, std::uint32_t id, EdsPropertyDesc* desc)
{
    sim::logCall("EdsGetPropertyDesc", hex(id));
    const std::lock_guard lock(mutex);
    SimCamera* c = cameraOf(ref);
    if (!c)
        return 97;
    std::memset(desc, 0, sizeof *desc);
    auto it = c->descriptions.find(id);
    // Without a scripted description the call succeeds with zero elements.
    if (it == c->descriptions.end())
        return 0;
    // Capped at 128 elements of 4 bytes each, matching the copy below.
    desc->numElements = std::int32_t(std::min<std::size_t>(it->second.size(), 128));
    std::memcpy(desc->propDesc, it->second.data(), std::size_t(desc->numElements) * 4);
    return 0;
}

SIM_EXPORT EdsError EdsSendCommand(EdsBaseRef camera, std::uint32_t command, std::int32_t param)
{
    sim::logCall("EdsSendCommand", std::to_string(command));
    SIM_FAIL_IF_SCRIPTED("EdsSendCommand");
    const std::lock_guard lock(mutex);
    if (!cameraOf(camera))
        return 97;
    // Only command 0 makes items; every other command is only logged.
    if (command == 0) {
        for (int i = 0; i < releaseItems; ++i) {
            EdsObject* item = make(EdsObject::Item);
            item->camera = camera->camera;
            // Names come from the shared counter: with the counter at 0 and releaseItems 2, the
            // items are IMG_1.JPG and IMG_2.JPG.
            item->fileName = "IMG_" + std::to_string(++itemCounter) + ".JPG";
            item->data = picture;
            // Each item is announced separately, queued while the lock is held; announce takes the
            // lock only when it runs.
            sim::onSdkThread(announce, new Announce{camera->camera, 0x208, item});
        }
    }
    return 0;
}

SIM_EXPORT EdsError EdsSendStatusCommand(EdsBaseRef camera, std::uint32_t command, std::int32_t param)
{
    sim::logCall("EdsSendStatusCommand", std::to_string(command));
    return 0;
}

SIM_EXPORT EdsError EdsSetCapacity(EdsBaseRef camera, EdsCapacity capacity)
{
    sim::logCall("EdsSetCapacity", std::to_string(capacity.numberOfFreeClusters) + " "
                                       + std::to_string(capacity.bytesPerSector) + " " + std::to_string(capacity.reset));
    return 0;
}

SIM_EXPORT EdsError EdsGetDirectoryItemInfo(EdsBaseRef item, EdsDirectoryItemInfo* info)
{
    sim::logCall("EdsGetDirectoryItemInfo");
    const std::lock_guard lock(mutex);
    // Only item refs carry a file name and size.
    if (!item || item->type != EdsObject::Item)
        return 97;
    std::memset(info, 0, sizeof *info);
    // The size of the picture copied into the item when it was made.
    info->size = item->data.size();
    std::snprintf(info->szFileName, sizeof info->szFileName, "%s", item->fileName.c_str());
    return 0;
}

SIM_EXPORT EdsError EdsCreateFileStream(const char* fileName, std::uint32_t disposition, std::uint32_t access,
                                        EdsBaseRef* stream)
{
    sim::logCall("EdsCreateFileStream", std::to_string(disposition) + " " + std::to_string(access));
    SIM_FAIL_IF_SCRIPTED("EdsCreateFileStream");
    const std::lock_guard lock(mutex);
    // Opened "wb" whatever disposition and access say; fopen failure returns 35 before any object
    // is made.
    std::FILE* file = std::fopen(fileName, "wb");
    if (!file)
        return 35;
    EdsObject* s = make(EdsObject::FileStream);
    s->file = file;
    s->fileName = fileName;
    *stream = s;
    return 0;
}

SIM_EXPORT EdsError EdsSetProgressCallback(EdsBaseRef ref, EdsProgressCallback callback, std::uint32_t option,
                                           void* context)
{
    sim::logCall("EdsSetProgressCallback", std::to_string(option));
    const std::lock_guard lock(mutex);
    // ref is dereferenced unchecked; EdsDownload reads these fields from the stream ref.
    ref->progress = callback;
    ref->progressContext = context;
    return 0;
}

namespace {

struct Progress
{
    EdsProgressCallback callback;
    void* context;
};

// Frees the record and reports 50 then 100; the cancel flag is never read afterwards.
void reportProgress(void* arg)
{
    std::unique_ptr<Progress> p(static_cast<Progress*>(arg));
    std::int32_t cancel = 0;
    for (std::uint32_t percent : {50u, 100u})
        p->callback(percent, p->context, &cancel);
}

} // namespace

SIM_EXPORT EdsError EdsDownload(EdsBaseRef item, std::uint64_t size, EdsBaseRef stream)
{
    sim::logCall("EdsDownload", std::to_string(size));
    SIM_FAIL_IF_SCRIPTED("EdsDownload");
    EdsProgressCallback callback = nullptr;
    void* context = nullptr;
    {
        const std::lock_guard lock(mutex);
        // The checks come after the scripted failure, so a scripted code is returned even for bad
        // refs.
        if (!item || item->type != EdsObject::Item || !stream || !stream->file)
            return 97;
        // Writes the smaller of the requested size and the item's data: size 3 with a 7-byte
        // picture writes 3 bytes.
        std::fwrite(item->data.data(), 1, std::min<std::size_t>(size, item->data.size()), stream->file);
        callback = stream->progress;
        context = stream->progressContext;
    }
    // The lock is already released before queueing and sim::waitIdle, since queued work such as
    // announce locks the mutex on the SDK thread.
    if (callback) {
        sim::onSdkThread(reportProgress, new Progress{callback, context});
        sim::waitIdle();
    }
    return 0;
}

SIM_EXPORT EdsError EdsDownloadThumbnail(EdsBaseRef item, EdsBaseRef stream)
{
    sim::logCall("EdsDownloadThumbnail", item ? item->fileName : std::string());
    SIM_FAIL_IF_SCRIPTED("EdsDownloadThumbnail");
    const std::lock_guard lock(mutex);
    if (!item || item->type != EdsObject::Item || !stream || !stream->file)
        return 97;
    // Writes the whole current thumbnail, regardless of the item.
    std::fwrite(thumbnail.data(), 1, thumbnail.size(), stream->file);
    return 0;
}

SIM_EXPORT EdsError EdsDownloadComplete(EdsBaseRef item)
{
    sim::logCall("EdsDownloadComplete", item ? item->fileName : std::string());
    return 0;
}

SIM_EXPORT EdsError EdsCreateMemoryStream(std::uint64_t size, EdsBaseRef* stream)
{
    sim::logCall("EdsCreateMemoryStream");
    const std::lock_guard lock(mutex);
    *stream = make(EdsObject::MemoryStream);
    return 0;
}

SIM_EXPORT EdsError EdsCreateEvfImageRef(EdsBaseRef stream, EdsBaseRef* image)
{
    sim::logCall("EdsCreateEvfImageRef");
    const std::lock_guard lock(mutex);
    EdsObject* evf = make(EdsObject::EvfImage);
    // EdsDownloadEvfImage writes the frame into this stream.
    evf->stream = stream;
    *image = evf;
    return 0;
}

SIM_EXPORT EdsError EdsDownloadEvfImage(EdsBaseRef camera, EdsBaseRef image)
{
    const std::lock_guard lock(mutex);
    EdsError result = 0;
    // Once the scripted results run out, result stays 0.
    if (evfNext < evfResults.size())
        result = evfResults[evfNext++];
    sim::logCall("EdsDownloadEvfImage", hex(result));
    // A nonzero result leaves the stream data as it was, so an earlier frame remains readable.
    if (result == 0)
        image->stream->data = frame;
    return result;
}

SIM_EXPORT EdsError EdsGetPointer(EdsBaseRef stream, void** pointer)
{
    const std::lock_guard lock(mutex);
    *pointer = stream->data.data();
    return 0;
}

SIM_EXPORT EdsError EdsGetLength(EdsBaseRef stream, std::uint64_t* length)
{
    const std::lock_guard lock(mutex);
    *length = stream->data.size();
    return 0;
}
