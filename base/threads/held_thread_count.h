#pragma once

// A count of threads that a file system which stopped answering may hold
// for ever (folder walks, the output folder check, questions, jobs and add
// runs past their end's wait): their owners let them
// go, Running() tells the process whether it must end without them
// (_Exit), and an ordinary exit, whose static objects such a thread may
// still use, waits for them to end when it destroys the count.
//
//   HeldThreadCount& Walks() { static HeldThreadCount count; return count; }
//   Walks().Add();  // then, as the thread's last act: Walks().Done();

#include <condition_variable>
#include <cstddef>
#include <mutex>

class HeldThreadCount {
public:
    HeldThreadCount() = default;
    // Waits for every counted thread to end.
    ~HeldThreadCount();
    HeldThreadCount(const HeldThreadCount&) = delete;
    HeldThreadCount& operator=(const HeldThreadCount&) = delete;

    void Add();
    void Done();
    size_t Running() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    size_t m_running = 0;  // under m_mutex
};
