#pragma once

// The outcome of the running batch: counts, failures and the usage-event
// data of the job that ended last.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json/json_builder.h"

class ItemFileList;

class BatchResult {
public:
    // Clears everything.
    void Reset();
    // Clears what one job's report carried: last row, export format, result
    // flag and both JSON lists.
    void ResetEventData();

    int32_t finished = 0;   // jobs that ended, cancelled ones not counted
    int32_t succeeded = 0;  // ended without cancel and without failure
    std::wstring outputLocation;
    ItemFileList* lastRow = nullptr;  // the row paused or ended most recently
    bool nextToSource = false;
    std::vector<ShareCode::CjJsonCpp> jobParams;
    std::vector<ShareCode::CjJsonCpp> compressSizes;
    std::wstring exportFormat;  // the ended job's source extension
    bool resultFlag = false;    // the ended job succeeded
    std::map<ItemFileList*, std::wstring> failures;
};
