/*
 * Add and Done change the count under the mutex; Done wakes the destructor's wait, which returns
 * only once the count is back at zero.
 */
#include "base/threads/held_thread_count.h"

HeldThreadCount::~HeldThreadCount() {
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_running == 0; });
}

void HeldThreadCount::Add() {
    const std::lock_guard lock(m_mutex);
    ++m_running;
}

void HeldThreadCount::Done() {
    const std::lock_guard lock(m_mutex);
    --m_running;
    m_ended.notify_all();
}

size_t HeldThreadCount::Running() const {
    const std::lock_guard lock(m_mutex);
    return m_running;
}
