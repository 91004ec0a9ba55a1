#pragma once

// What the batch control reaches outside itself besides its host: the
// user's answers, the disks, folder creation, the desktop and the
// compressor. System() gives the program's own; tests replace single members.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/jobs/compress_backend.h"

namespace ShareCode {
class IDiskQuery;
}

// A question put to the user before a start, its texts translated; an empty
// button text hides that button.
struct BatchQuestion {
    std::wstring title;
    std::vector<std::wstring> lines;
    std::wstring okText;
    std::wstring noText;
};

struct BatchServices {
    // Asks the user and returns the answer: 1 only is yes (okText), 8 the
    // question closed unanswered, anything else no. The windows show a tip
    // dialog; System() has nobody to ask and answers 0.
    std::function<int(const BatchQuestion&)> askTip;
    // Free bytes of paths (nearest existing folder); none where the file
    // system gives no figure.
    const ShareCode::IDiskQuery* disks = nullptr;
    // The user's own folder on the fixed drive with the most free bytes
    // (GetMostFreeDrive), with a trailing "/"; empty when there is none.
    std::function<std::wstring()> mostFreeDrive;
    // Creates a folder with every missing level; true when it exists after.
    std::function<bool(const std::wstring&)> createFolderTree;
    std::function<std::wstring()> desktopDir;
    std::shared_ptr<ICompressBackend> backend;
    // Removes a folder's work files that nobody holds, once per folder and
    // batch; the entries it read (RemoveStaleWorkFiles).
    std::function<size_t(const std::wstring&)> sweepWorkFiles;

    static BatchServices System();
    // These services with every empty member the program's own.
    BatchServices OrSystem() const;
};
