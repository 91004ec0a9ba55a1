#include "support/poll_until.h"

#include <cstdlib>
#include <thread>

namespace fhtest {

bool PollUntil(const std::function<bool()>& found, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (found()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return found();
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds limit) {
    const char* value = std::getenv("FH_TEST_TIME_SCALE");
    if (value == nullptr) return limit;
    char* end = nullptr;
    const long scale = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || scale < 1 || scale > 100) return limit;
    return limit * scale;
}

}  // namespace fhtest
