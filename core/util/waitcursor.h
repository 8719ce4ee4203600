#pragma once

// The busy cursor lives with the platform layer; this header keeps the old include path.
#include "platform/waitcursor.h"
