#pragma once

// Polling for state that comes without an event to wait on (another
// process's windows, files, exit): asks `found` until it answers or the
// time is up, and once more at the end. Bounds on another process pass
// through Scaled, which a slower build (sanitizers) or a busy machine
// stretches.

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

namespace fhtest {

bool PollUntil(const std::function<bool()>& found, std::chrono::milliseconds limit);

// `limit` times FH_TEST_TIME_SCALE (a whole number; 1 when unset or not one)
// times how busy the machine is now (MachineBusyFactor).
std::chrono::milliseconds Scaled(std::chrono::milliseconds limit);

// How many runnable tasks each core has now, at least 1: the larger of the
// one-minute load and the tasks running this moment, over the cores this
// process may use. Capped, so a runaway reading cannot make a hang endless.
double MachineBusyFactor();

// The pieces, for tests: the factor for a /proc/loadavg line and a
// /proc/stat text on `cores` cores.
double BusyFactorOf(std::string_view loadavg, std::string_view stat, unsigned cores);

}  // namespace fhtest
