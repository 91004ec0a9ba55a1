// The runner's title-page operation.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

extern "C" {
#include <libavutil/error.h>
}

#include "engine/path_helpers.h"
#include "engine/pipeline/state_machine.h"
#include "engine/pipeline/task_runner.h"
#include "engine/pipeline/title_hook.h"

namespace {

// Degrees handed on as a whole number; values no int holds count as none.
int TruncatedDegrees(double degrees) {
    if (!std::isfinite(degrees) || degrees <= INT32_MIN || degrees >= INT32_MAX) return 0;
    return static_cast<int>(degrees);
}

}  // namespace

int MCTaskRunner::TitlePage(const std::string& src, const std::string& dst,
                            const MCConvertParam& param) {
    Reset();
    NewMachine(param, src, dst);
    // Without a title there is nothing to put in front; a title written over
    // by the output would be gone before it is read; a negative length would
    // put the main input before its own title.
    if (param.titlePath.empty() || param.titleOffset < 0 || SameFile(param.titlePath, dst)) {
        SetMCError(&machine->error, AVERROR(EINVAL), "MCTaskRunner::TitlePage");
        return Finish(src, nullptr);
    }

    auto titleHook = std::make_unique<TitlePageHook>();
    titleHook->titlePath = param.titlePath;
    titleHook->titleStart = param.titleStart;
    titleHook->titleOffset = param.titleOffset;
    titleHook->titleKeepAspect = param.titleFlag;
    titleHook->titleRotation = TruncatedDegrees(param.titleValue);
    titleHook->runner = this;
    RunWith(std::move(titleHook));
    return Finish(src, nullptr);
}
