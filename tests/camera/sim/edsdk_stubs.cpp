// Every exported name of the simulated library. An entry point the simulation models is defined as a strong
// symbol elsewhere in the library and replaces its weak stub here.

#include "camera/sdkentrypoints.h"
#include "simcontrol.h"

#define SIM_STUB(name) \
    extern "C" __attribute__((weak, visibility("default"))) std::uint32_t name() \
    { \
        sim::logCall(#name); \
        return SimNotSupported; \
    }

KV_EDSDK_ENTRY_POINTS(SIM_STUB)
