#pragma once

// First-in first-out queue of missions on a ring of slots that grows by
// doubling when full. It never owns the missions it holds.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ShareCode {

class IThreadMission;

class RingQueue {
public:
    RingQueue() = default;
    RingQueue(const RingQueue&) = delete;
    RingQueue& operator=(const RingQueue&) = delete;

    // Gives room for `capacity` missions, keeping the queued ones in order.
    // Refuses a negative capacity or one below the current capacity.
    bool Resize(int64_t capacity);

    // Appends a mission, first doubling the capacity when the queue is full,
    // so a push never fails.
    void Push(IThreadMission* mission);
    // The oldest mission, or null when the queue is empty.
    IThreadMission* Pop();

    bool IsEmpty() const;
    bool IsFull() const;
    uint64_t Capacity() const;

private:
    bool ResizeLocked(uint64_t capacity);
    bool IsFullLocked() const;

    mutable std::mutex m_mutex;
    uint64_t m_capacity = 0;
    std::atomic<int32_t> m_read{0};
    std::atomic<int32_t> m_write{0};
    // capacity + 1 slots: one always stays free so that read == write means empty.
    std::vector<IThreadMission*> m_slots = std::vector<IThreadMission*>(1, nullptr);
};

}  // namespace ShareCode
