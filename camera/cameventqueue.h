#pragma once

// The component's event queue: SDK threads append, the main thread's pump takes the oldest entry.

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace camera {

enum class CamQueueKind : std::uint8_t {
    Event = 0,             // EventCallbackType
    ViewfinderFrame = 1,   // one JPEG frame
    RemoteEvent = 2,       // event (padded to 4) + AdditionNotifyRemoteEventType
    RemoteTakePicture = 3, // PercentageDone
    RemoteGetPicture = 4,
    RemoteGetMovie = 5,
    GetPicture = 6,
    RemoteProbeParam = 7,
    RawDevelop = 8,
};

struct CamQueueEntry
{
    CamQueueKind kind = CamQueueKind::Event;
    QByteArray payload;
};

class CamEventQueue
{
public:
    void push(CamQueueKind kind, QByteArray payload);
    std::optional<CamQueueEntry> pop();
    void clear();
    std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::deque<CamQueueEntry> m_entries;
};

} // namespace camera
