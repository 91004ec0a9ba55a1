/*
 * Enter and TryEnter lock the recursive mutex, then record the caller as owner and count one more
 * level; Leave checks the owner first, so a non-owner's call unlocks nothing.
 */
#include "base/threads/critical_lock.h"

namespace ShareCode {

void CCriticalLock::Enter() {
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id());
    ++m_depth;
}

bool CCriticalLock::TryEnter() {
    if (!m_mutex.try_lock()) {
        return false;
    }
    m_owner.store(std::this_thread::get_id());
    ++m_depth;
    return true;
}

void CCriticalLock::Leave() {
    if (m_owner.load() != std::this_thread::get_id()) {
        return;
    }
    if (--m_depth == 0) {
        m_owner.store(std::thread::id());
    }
    m_mutex.unlock();
}

}  // namespace ShareCode
