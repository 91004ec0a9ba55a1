#pragma once

// What the main window shows of a running batch and where its results are,
// as plain functions of the rows' states: the total progress strip
// ("progress_all", "P%", "done/total") and the folder "Go to the output
// folder" opens.

#include <cstdint>
#include <string>
#include <vector>

#include "app/settings/out_param_manager.h"

// One row as the strip and the result folder read it.
struct BatchRowView {
    int32_t state = 0;     // ItemFileList state bits
    int64_t progress = 0;  // percent
    std::wstring output;   // the row's output path
};

struct TotalProgress {
    int percent = 0;
    int done = 0;   // jobs of the batch that ended
    int total = 0;  // ended jobs and running rows
};

// `finished` ended jobs and every running row at its progress. With nothing
// ended and nothing running the strip reads 0 % "0/0".
TotalProgress ComputeTotalProgress(int32_t finished, const std::vector<BatchRowView>& rows);

// The folder of the first succeeded row's output (it holds the product
// sub-folder when outputs go there). Without one: the output folder of the
// settings, with the sub-folder when set (created with `create`), or ""
// when the outputs sit next to their sources.
std::wstring BatchResultFolder(const std::vector<BatchRowView>& rows,
                               const OutParamManager& settings, bool create = true);
