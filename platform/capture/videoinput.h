// The video input a setting names (inside the capture library only).
#pragma once

#include <QCameraDevice>
#include <optional>

namespace kv::capture {

// Input `index` of the system's list; inputs of one name are told apart by their instance number (the
// instance-th input with that name). None when the index is outside the list.
std::optional<QCameraDevice> videoInput(int index, int instance);

} // namespace kv::capture
