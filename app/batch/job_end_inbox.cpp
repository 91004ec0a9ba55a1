/*
 * Keeps job ends under ids that rise from 1, behind one mutex. Put returns the new id, and Take
 * hands an end out once and erases it.
 */
#include "app/batch/job_end_inbox.h"

#include <utility>

uint64_t JobEndInbox::Put(JobEnd end) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t id = ++m_lastId;
    m_ends.emplace(id, std::move(end));
    return id;
}

std::optional<JobEnd> JobEndInbox::Take(uint64_t id) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_ends.find(id);
    if (found == m_ends.end()) return std::nullopt;
    JobEnd end = std::move(found->second);
    m_ends.erase(found);
    return end;
}
