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

    // Each row counts once, by its last end in the batch: a row stopped and
    // run again counts as its run ended.
    int32_t finished = 0;   // rows that ended done or failed
    int32_t succeeded = 0;  // ended without cancel and without failure
    int32_t cancelled = 0;  // ended stopped, or cancelled before they ran
    std::vector<ShareCode::CjJsonCpp> jobParams;
    std::vector<ShareCode::CjJsonCpp> compressSizes;
    std::wstring exportFormat;  // the ended job's source extension
    bool resultFlag = false;    // the ended job succeeded
    // In the order the jobs ended; a source that failed again keeps its first
    // text, one that then ended otherwise leaves the list.
    std::vector<JobFailure> failures;
};
