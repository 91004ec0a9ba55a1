#pragma once

// What the batch control reaches outside itself besides its host: the tip
// dialog, the disks, folder creation, the desktop and the compressor.
// System() gives the program's own; tests replace single members.

#include <functional>
#include <memory>
#include <string>

#include "app/jobs/compress_backend.h"
#include "uiext/tip/tip_request.h"

namespace ShareCode {
class IDiskQuery;
}

struct BatchServices {
    // Shows the dialog modally and returns its result (1 only is yes).
    std::function<int(const TipRequest&)> askTip;
    // Free bytes of paths (nearest existing folder).
    const ShareCode::IDiskQuery* disks = nullptr;
    // The user's own folder on the fixed drive with the most free bytes
    // (GetMostFreeDrive), with a trailing "/"; empty when there is none.
    std::function<std::wstring()> mostFreeDrive;
    // Creates a folder with every missing level; true when it exists after.
    std::function<bool(const std::wstring&)> createFolderTree;
    std::function<std::wstring()> desktopDir;
    std::shared_ptr<ICompressBackend> backend;

    static BatchServices System();
    // These services with every empty member the program's own.
    BatchServices OrSystem() const;
};
