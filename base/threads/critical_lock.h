#pragma once

// A lock with the rules of a Windows critical section: the owning thread may
// enter again (it must leave as often), and a leave from a thread that does not
// own the lock does nothing.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ShareCode {

class CCriticalLock {
public:
    CCriticalLock() = default;
    ~CCriticalLock() = default;
    CCriticalLock(const CCriticalLock&) = delete;
    CCriticalLock& operator=(const CCriticalLock&) = delete;

    // The lock is ready from construction; Init and Delete are kept for
    // callers that pair them and do nothing further.
    void Init() {}
    void Delete() {}
    void Enter();
    bool TryEnter();
    void Leave();

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    uint32_t m_depth = 0;  // written only by the owner
};

}  // namespace ShareCode
