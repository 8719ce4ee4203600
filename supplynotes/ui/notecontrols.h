#pragma once

#include "platform/ui/lookupcombo.h"
#include "supplynotes/notelookups.h"

namespace kv::supplynotes {

using kv::ui::LookupCombo;

} // namespace kv::supplynotes
