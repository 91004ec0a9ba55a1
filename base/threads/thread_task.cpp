/*
 * Gives threadtask a number for a thread id, and writes its self-join diagnostic.
 */
#include "base/threads/thread_task.h"

#include <sstream>

#include "base/system/debug_sink.h"

namespace ShareCode::thread_task_detail {

uint64_t ThreadIdNumber(const std::thread::id& id) {
    // The default id means no thread, and 0 is the value threadtask's wait treats as never
    // started.
    if (id == std::thread::id()) {
        return 0;
    }
    std::ostringstream text;
    text << id;
    try {
        return std::stoull(text.str());
    } catch (const std::exception&) {
        // Text with no leading number throws, so the standard hash of the id is used instead.
        return std::hash<std::thread::id>{}(id);
    }
}

uint64_t CurrentThreadIdNumber() {
    return ThreadIdNumber(std::this_thread::get_id());
}

void ReportSelfJoin() {
    DebugOutput(L"threadtask: thread id is same; the thread is detached, not joined\r\n");
}

}  // namespace ShareCode::thread_task_detail
