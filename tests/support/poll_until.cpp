/*
 * Waits for conditions by polling, and stretches time limits by how loaded the machine is. Scaled
 * multiplies a limit by the FH_TEST_TIME_SCALE setting and by MachineBusyFactor. MachineBusyFactor
 * reads /proc/loadavg and /proc/stat and hands both texts to BusyFactorOf.
 */
#include "support/poll_until.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fhtest {

namespace {

// Upper bound on the busy factor, so a scaled limit is at most ten times the limit times the
// manual scale.
constexpr double kMaxBusyFactor = 10.0;

std::string ReadWhole(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the CPUs in this process's affinity mask, falling back on hardware_concurrency. It never
// returns less than 1.
unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// from_chars reads the number at the very start and ignores the rest, so "0.52 0.58 0.59 1/345
// 6789" gives 0.52. Text that does not start with a number, or an infinite or NaN value, gives 0.
double LeadingNumber(std::string_view text) {
    double value = 0;
    const auto begin = text.data();
    const auto [end, error] = std::from_chars(begin, begin + text.size(), value);
    return error == std::errc() && std::isfinite(value) ? value : 0.0;
}

int ManualScale() {
    const char* value = std::getenv("FH_TEST_TIME_SCALE");
    if (value == nullptr) return 1;
    char* end = nullptr;
    const long scale = std::strtol(value, &end, 10);
    // The whole value must be a whole number from 1 to 100, so "3x", "0" and "" all give 1.
    if (end == value || *end != '\0' || scale < 1 || scale > 100) return 1;
    return static_cast<int>(scale);
}

}  // namespace

bool PollUntil(const std::function<bool()>& found, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (found()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last check after the deadline, so a limit of zero still asks once.
    return found();
}

double BusyFactorOf(std::string_view loadavg, std::string_view stat, unsigned cores) {
    const double load = LeadingNumber(loadavg);
    double running = 0;
    constexpr std::string_view kRunning = "procs_running ";
    if (const auto at = stat.find(kRunning); at != std::string_view::npos) {
        running = LeadingNumber(stat.substr(at + kRunning.size()));
    }
    // Example: load 6.0, 3 running, 4 cores gives 6.0 / 4 = 1.5. An idle machine gives less than
    // 1, which is raised to 1.
    const double perCore = std::max(load, running) / std::max(1u, cores);
    return std::clamp(perCore, 1.0, kMaxBusyFactor);
}

double MachineBusyFactor() {
    return BusyFactorOf(ReadWhole("/proc/loadavg"), ReadWhole("/proc/stat"), UsableCores());
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds limit) {
    const double factor = ManualScale() * MachineBusyFactor();
    // Rounded up: 1000 ms with scale 2 and factor 1.5 becomes 3000 ms.
    return std::chrono::milliseconds(
        static_cast<std::chrono::milliseconds::rep>(std::ceil(limit.count() * factor)));
}

}  // namespace fhtest
