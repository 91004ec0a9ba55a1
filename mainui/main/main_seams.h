#pragma once

// What the main window takes from the windows built around it: the handlers
// of its caption and bottom bars, the settings dialogs and what its file
// list and its batch control reach. Each is optional; a missing bar handler
// or dialog leaves its part empty or its command without effect, a missing
// list or batch service is the program's own.

#include <cstdint>
#include <functional>
#include <memory>

#include "app/batch/batch_services.h"
#include "kit/core/winshim.h"
#include "mainui/filelist/file_list_services.h"

class BatchResult;

namespace kit {
class ISCtrlPartHandler;
class SCtrlPart;
class SHostWnd;
}  // namespace kit

// The values the preferences dialog shows and returns.
struct CommonSetValues {
    int32_t missionnum = 2;    // jobs at once, 1..3
    bool hwconfig = true;      // hardware encoding allowed
    bool createdir = false;    // outputs into the product-named sub-folder
    bool hwAvailable = false;  // a hardware encoder was found (else the option is disabled)
};

// The settings dialogs, run by the main window, which applies the results.
class IMainDialogs {
public:
    virtual ~IMainDialogs() = default;
    // Compression settings of the whole video session (batch mode): method
    // and level in and out. The dialog's result; 1 accepts.
    virtual int RunCompressSettings(kit::HWND owner, int32_t& cmode, int32_t& level) = 0;
    // Preferences: the values in and out. The dialog's result; 1 accepts.
    virtual int RunPreferences(kit::HWND owner, CommonSetValues& values) = 0;
};

// Makes the handler of a bar. The host keeps it while the part lives.
using PartHandlerMaker = std::function<std::unique_ptr<kit::ISCtrlPartHandler>(
    kit::SHostWnd* host, kit::SCtrlPart* part)>;

struct MainWindowSeams {
    PartHandlerMaker captionHandler;  // "part_caption"
    PartHandlerMaker bottomHandler;   // "part_bottom"
    std::shared_ptr<IMainDialogs> dialogs;
    FileListServices list;  // empty members: FileListServices::System()
    BatchServices batch;    // empty members: the tip dialog, BatchServices::System()
    // The usage event of each ended job with the session it ran in; called
    // on pool workers under the job manager's locks, so it must only queue.
    // Empty: none.
    std::function<void(const BatchResult& record, int32_t sessionType)> reportJob;
};
