#include "support/poll_until.h"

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

}  // namespace fhtest
