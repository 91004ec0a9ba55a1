#pragma once

// The outcome of the running batch: counts, failures and the usage-event
// data of the job that ended last. A plain value: copies leave the job
// manager, never the manager's own record.

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/json_builder.h"

// One failed job: its row's source and the reason.
struct JobFailure {
    std::wstring sourcePath;
    std::wstring text;
};

class BatchResult {
public:
    // Clears everything.
    void Reset();
    // Clears what one job's report carried: export format, result flag and
    // both JSON lists.
    void ResetEventData();

    int32_t finished = 0;   // jobs that ended, cancelled ones not counted
    int32_t succeeded = 0;  // ended without cancel and without failure
    int32_t cancelled = 0;  // ended by a stop or a cancel before their end
    std::vector<ShareCode::CjJsonCpp> jobParams;
    std::vector<ShareCode::CjJsonCpp> compressSizes;
    std::wstring exportFormat;  // the ended job's source extension
    bool resultFlag = false;    // the ended job succeeded
    // In the order the jobs ended; a source that failed again keeps its first text.
    std::vector<JobFailure> failures;
};
