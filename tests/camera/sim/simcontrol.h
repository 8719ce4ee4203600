#pragma once

// Control side of a simulated SDK library: what the tests script and what they read back. Every simulated
// library carries its own copy of this state.

#include <cstdint>
#include <string>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace sim {

// Appends "name" (and optional detail) to the call log.
void logCall(const char* name, const std::string& detail = {});
// A failure scripted for this entry point (sim_fail), or 0.
std::uint32_t scriptedFailure(const char* name);
// A short, varying pause before a callback, as a real SDK thread would take.
void jitter();
// Runs `fn` on a thread of the library's own; sim_wait_idle joins them all.
void onSdkThread(void (*fn)(void*), void* arg);
void waitIdle();

} // namespace sim

// Result of every entry point that the simulation does not model: "Not supported".
inline constexpr std::uint32_t SimNotSupported = 7;

SIM_EXPORT void sim_reset();
// The calls since the last reset, one per line, as "name" or "name detail".
SIM_EXPORT const char* sim_call_log();
// The next `times` calls of entry point `name` return `code` (times -1: every call).
SIM_EXPORT void sim_fail(const char* name, std::uint32_t code, int times);
// Waits until every callback thread started so far has finished.
SIM_EXPORT void sim_wait_idle();
