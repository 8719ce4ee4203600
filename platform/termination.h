#pragma once

namespace kv {

// A termination signal asked the program to end. Set from any thread; the program checks it
// where an ended event loop could otherwise be started again (after start-up, before its main loop).
void requestTermination();
bool terminationRequested();

} // namespace kv
