#pragma once

// Polling for state that comes without an event to wait on (another
// process's windows, files, exit): asks `found` until it answers or the
// time is up, and once more at the end. Bounds on another process pass
// through Scaled, which a slower build (sanitizers) stretches.

#include <chrono>
#include <functional>

namespace fhtest {

bool PollUntil(const std::function<bool()>& found, std::chrono::milliseconds limit);

// `limit` times FH_TEST_TIME_SCALE (a whole number; 1 when unset or not one).
std::chrono::milliseconds Scaled(std::chrono::milliseconds limit);

}  // namespace fhtest
