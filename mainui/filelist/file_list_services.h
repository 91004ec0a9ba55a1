#pragma once

// What the file list reaches outside itself besides its owner: the tip
// dialog, the file manager, the per-row settings dialogs and the analysis.
// System() gives the program's own; tests replace single members.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/rows/item_analyzer.h"
#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"
#include "uiext/tip/tip_request.h"

// The settings of one row as the settings dialogs give them back.
struct RowSettingsResult {
    CompressParam param;   // level, mode, pixscale as chosen
    int64_t bitrate = 0;   // video: bit/s
    int64_t estimate = 0;  // video: bytes
};

struct FileListServices {
    // Shows the dialog modally and returns its result (1 only is yes).
    std::function<int(const TipRequest&)> askTip;
    // Shows the file selected in the file manager.
    // False when no file manager answered.
    std::function<bool(const std::wstring&)> revealFile;
    // Runs the settings dialog of the session for one row; true on OK.
    std::function<bool(int32_t session, const ItemFileList& row, const CompressParam& param,
                       int64_t recommendedBps, RowSettingsResult& result)>
        editRowSettings;
    AnalyServices analysis;

    static FileListServices System();
};
