/*
 * Push and Pop move the write and read positions around the slots under the mutex. A full ring is
 * regrown by ResizeLocked, which copies the queued missions oldest first into a larger ring and
 * restarts the positions at zero. IsEmpty compares the two atomic positions without taking the
 * mutex.
 */
#include "base/threads/ring_queue.h"

namespace ShareCode {

bool RingQueue::Resize(int64_t capacity) {
    if (capacity < 0) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    return ResizeLocked(static_cast<uint64_t>(capacity));
}

bool RingQueue::ResizeLocked(uint64_t capacity) {
    // Shrinking is refused, so the queued missions always fit the new ring.
    if (capacity < m_capacity) {
        return false;
    }
    // Copy the queued missions to the front of the new ring, oldest first, so
    // the order survives a ring that has wrapped.
    std::vector<IThreadMission*> slots(capacity + 1, nullptr);
    size_t count = 0;
    const size_t oldSize = m_slots.size();
    for (size_t i = static_cast<size_t>(m_read.load()); i != static_cast<size_t>(m_write.load());
         i = (i + 1) % oldSize) {
        slots[count++] = m_slots[i];
    }
    m_slots.swap(slots);
    m_capacity = capacity;
    m_read = 0;
    m_write = static_cast<int32_t>(count);
    return true;
}

bool RingQueue::IsFullLocked() const {
    const size_t next = (static_cast<size_t>(m_write.load()) + 1) % m_slots.size();
    return next == static_cast<size_t>(m_read.load());
}

void RingQueue::Push(IThreadMission* mission) {
    std::lock_guard lock(m_mutex);
    if (IsFullLocked()) {
        // Capacity 0 (one slot) grows to 1, then 2, 4, 8; e.g. capacity 2 holding 2 missions
        // becomes 4, leaving room for this push.
        ResizeLocked(m_capacity == 0 ? 1 : m_capacity * 2);
    }
    const size_t write = static_cast<size_t>(m_write.load());
    m_slots[write] = mission;
    m_write = static_cast<int32_t>((write + 1) % m_slots.size());
}

IThreadMission* RingQueue::Pop() {
    std::lock_guard lock(m_mutex);
    const size_t read = static_cast<size_t>(m_read.load());
    if (read == static_cast<size_t>(m_write.load())) {
        return nullptr;
    }
    IThreadMission* mission = m_slots[read];
    // Clearing the slot drops the ring's copy of the pointer.
    m_slots[read] = nullptr;
    m_read = static_cast<int32_t>((read + 1) % m_slots.size());
    return mission;
}

bool RingQueue::IsEmpty() const {
    return m_read.load() == m_write.load();
}

bool RingQueue::IsFull() const {
    std::lock_guard lock(m_mutex);
    return IsFullLocked();
}

uint64_t RingQueue::Capacity() const {
    std::lock_guard lock(m_mutex);
    return m_capacity;
}

}  // namespace ShareCode
