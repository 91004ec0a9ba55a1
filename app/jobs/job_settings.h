#pragma once

// What one job runs with, as a plain value: the session, the row's own
// record, where the output goes and whether hardware encoding is allowed.
// The caller takes it from the settings store when the job starts; the job
// never sees the store.

#include <cstdint>
#include <memory>
#include <string>

#include "app/output/work_file_sweep.h"
#include "app/settings/compress_param.h"
#include "app/settings/out_param_manager.h"

struct JobSettings {
    int32_t session = kSessionVideo;  // kSessionVideo or kSessionGif
    CompressParam param;              // the row's own record
    // The folder outputs go into unless they go next to their sources; it
    // already holds the product sub-folder when one was chosen.
    std::wstring outputDir;
    bool nextToSource = false;      // each output beside its source
    bool productSubfolder = false;  // beside the source: in the product-named sub-folder
    bool hardwareAllowed = true;    // replaces the record's own flag
    // The product sub-folder beside the source, made before the start (off
    // the window's thread); empty: made when the output is planned.
    std::wstring subfolderBeside;
    // The batch's sweep of leftover work files, shared by its jobs; without
    // one a job sweeps its output folder itself.
    std::shared_ptr<WorkFileSweep> sweep;
};

// The store's session, output choices and hardware flag with `row` as the
// record. With outputs not next to their sources and the sub-folder chosen,
// the output folder is the product folder inside the chosen one.
JobSettings MakeJobSettings(const OutParamManager& store, const CompressParam& row);
