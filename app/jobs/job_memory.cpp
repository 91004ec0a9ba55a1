#include "app/jobs/job_memory.h"

#include <malloc.h>

#include <mutex>

namespace jobmemory {
namespace {

// glibc's own starting values. Setting them turns the allocator's dynamic
// threshold off: left to itself it raises the threshold to the largest block
// freed so far, a job's pictures then land in the arenas of the engine's
// threads, each of which keeps up to twice that at its top, out of
// malloc_trim's reach, and the process grows from job to job.
constexpr int kJobMappingBytes = 128 * 1024;
constexpr int kJobTrimBytes = 128 * 1024;

// Above the largest codec context, below a decoded 1080p picture.
constexpr int kIdleMappingBytes = 1024 * 1024;
// An arena keeps this much at its top between files.
constexpr int kIdleTrimBytes = 4 * 1024 * 1024;

// Every call into glibc's allocator settings goes under it: where a
// sanitizer's allocator stands in for glibc's, the first such call sets up
// glibc's arenas, which is not safe from two threads at once.
std::mutex g_mutex;
int g_running = 0;
bool g_idleWanted = false;

void Apply(int mappingBytes, int trimBytes) {
    mallopt(M_MMAP_THRESHOLD, mappingBytes);
    mallopt(M_TRIM_THRESHOLD, trimBytes);
}

}  // namespace

void UseIdleSetting() {
    std::lock_guard lock(g_mutex);
    g_idleWanted = true;
    if (g_running == 0) {
        Apply(kIdleMappingBytes, kIdleTrimBytes);
    }
}

void ReturnFreePages() {
    std::lock_guard lock(g_mutex);
    malloc_trim(0);
}

JobScope::JobScope() {
    std::lock_guard lock(g_mutex);
    if (g_running++ == 0) {
        Apply(kJobMappingBytes, kJobTrimBytes);
    }
}

JobScope::~JobScope() {
    std::lock_guard lock(g_mutex);
    if (--g_running == 0 && g_idleWanted) {
        Apply(kIdleMappingBytes, kIdleTrimBytes);
    }
}

}  // namespace jobmemory
