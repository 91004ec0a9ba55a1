#include "app/output/work_file_touch.h"

#include <sys/stat.h>

WorkFileTouch::WorkFileTouch(int fd, std::chrono::milliseconds period) {
    thread_ = std::jthread([this, fd, period](const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        while (true) {
            // Wakes at once when stopped: a stop never waits for a period.
            wake_.wait_for(lock, stop, period, [] { return false; });
            if (stop.stop_requested()) return;
            // A failed touch fails no job: its file may only be swept sooner.
            ::futimens(fd, nullptr);
        }
    });
}
