#pragma once

// Control side of a simulated SDK library: what the tests script and what they read back. Every simulated
// library carries its own copy of this state.

#include <cstdint>
#include <string>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace sim {

// Appends "name" (and optional detail) to the call log.
void logCall(const char* name, const std::string& detail = {});

} // namespace sim

// Result of every entry point that the simulation does not model: "Not supported".
inline constexpr std::uint32_t SimNotSupported = 7;

SIM_EXPORT void sim_reset();
// The calls since the last reset, one per line, as "name" or "name detail".
SIM_EXPORT const char* sim_call_log();
