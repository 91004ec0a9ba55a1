#pragma once

// Job ends waiting for the window: each is kept under an id that the
// window's message carries, and the window takes it once, as a value.
// Thread-safe; ids start at 1, 0 names none.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "app/jobs/job_end.h"

class JobEndInbox {
public:
    // Keeps `end` (any thread) and returns its id.
    uint64_t Put(JobEnd end);
    // The end kept under `id`; none for 0 or an id already taken.
    std::optional<JobEnd> Take(uint64_t id);

private:
    std::mutex m_mutex;
    uint64_t m_lastId = 0;
    std::map<uint64_t, JobEnd> m_ends;
};
