#pragma once

// Polling for state that comes without an event to wait on (another
// process's windows, files, exit): asks `found` until it answers or the
// time is up, and once more at the end.

#include <chrono>
#include <functional>

namespace fhtest {

bool PollUntil(const std::function<bool()>& found, std::chrono::milliseconds limit);

}  // namespace fhtest
