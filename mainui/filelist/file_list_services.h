#pragma once

// What the file list reaches outside itself besides its owner: the tip
// dialog, the disks, folder creation, the file manager, the per-row
// settings dialogs, the analysis and the compressor. System() gives the
// program's own; tests replace single members.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/jobs/compress_backend.h"
#include "app/rows/item_analyzer.h"
#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"

namespace ShareCode {
class IDiskQuery;
}

// A tip dialog (SDlgTipChina) with texts already translated; an empty
// caption hides its button.
struct TipRequest {
    std::wstring title;
    std::vector<std::wstring> lines;
    std::wstring okText;
    std::wstring noText;
};

// The settings of one row as the settings dialogs give them back.
struct RowSettingsResult {
    CompressParam param;   // level, mode, pixscale as chosen
    int64_t bitrate = 0;   // video: bit/s
    int64_t estimate = 0;  // video: bytes
};

struct FileListServices {
    // Shows the dialog modally and returns its result (1 only is yes).
    std::function<int(const TipRequest&)> askTip;
    // Free bytes of paths (nearest existing folder).
    const ShareCode::IDiskQuery* disks = nullptr;
    // The writable root of the fixed drive with the most free bytes, with a
    // trailing "/"; empty when there is none.
    std::function<std::wstring()> mostFreeDrive;
    // Creates a folder with every missing level; true when it exists after.
    std::function<bool(const std::wstring&)> createFolderTree;
    std::function<std::wstring()> desktopDir;
    // Shows the file selected in the file manager.
    std::function<void(const std::wstring&)> revealFile;
    // Runs the settings dialog of the session for one row; true on OK.
    std::function<bool(int32_t session, const ItemFileList& row, const CompressParam& param,
                       int64_t recommendedBps, RowSettingsResult& result)>
        editRowSettings;
    AnalyServices analysis;
    std::shared_ptr<ICompressBackend> backend;

    static FileListServices System();
};
