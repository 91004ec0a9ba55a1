#include "app/jobs/coder_closer.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/jobs/job_memory.h"

namespace {

struct Closing {
    std::mutex mutex;
    std::condition_variable closed;
    int pending = 0;
};

// Never destroyed: a close may outlive the program's static objects.
Closing& TheClosing() {
    static Closing* const closing = new Closing;
    return *closing;
}

void Close(std::unique_ptr<MCOpenCoders> coders) {
    {
        // What a stopped coder says while closing is news to nobody.
        const MCQuietLogScope quiet;
        const jobmemory::JobScope memory;
        coders.reset();
    }
    // As after a job: the freed pages go back to the system.
    jobmemory::ReturnFreePages();
}

}  // namespace

void CloseOffThread(std::unique_ptr<MCOpenCoders> coders) {
    if (!coders) {
        return;
    }
    Closing& closing = TheClosing();
    {
        std::lock_guard lock(closing.mutex);
        ++closing.pending;
    }
    const auto closed = [&closing] {
        std::lock_guard lock(closing.mutex);
        --closing.pending;
        closing.closed.notify_all();
    };
    try {
        std::thread([closed, held = std::move(coders)]() mutable {
            Close(std::move(held));
            closed();
        }).detach();
    } catch (const std::system_error&) {
        // The coders went with the thread that did not start, closed here.
        closed();
    }
}

bool WaitCodersClosed(std::chrono::milliseconds timeout) {
    Closing& closing = TheClosing();
    std::unique_lock lock(closing.mutex);
    return closing.closed.wait_for(lock, timeout, [&closing] { return closing.pending == 0; });
}
