/*
 * Converts a ".kux" file into one "mp4" by running a StateMachine with the MergeOneFileVideo hook
 * set to the "kux" I/O context. A failed or stopped run deletes any output the machine created.
 * Stop may be called from another thread and only sets the hook's flag.
 */
#include "engine/cache_import/kux_parser.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/convert_param.h"
#include "engine/pipeline/state_machine.h"
#include "platform/utf.h"

bool MCKuxParser::Convert(const wchar_t* src, const wchar_t* dst) {
    if (src == nullptr || dst == nullptr) return false;
    return Convert(std::wstring(src), std::wstring(dst));
}

bool MCKuxParser::Convert(const std::wstring& src, const std::wstring& dst) {
    // Stopped before it started: nothing is opened.
    if (merger.stopFlag) return false;

    MCConvertParam param;
    param.format = "mp4";
    const std::string output = platform::WideToUtf8(dst);
    bool created = false;
    bool joined = false;
    {
        // The scope ends the machine before the removal below.
        StateMachine machine(param, platform::WideToUtf8(src), output);
        merger.ioName = "kux";
        merger.callBack = callBack;
        machine.SetHook(&merger);
        const int result = machine.Run();
        // Success needs a zero result, the end reached and no stop.
        joined = result == 0 && machine.ReachedEnd() && !merger.stopFlag;
        created = machine.outputCreated;
    }
    // The machine has closed the file: a partial output is no work copy.
    if (!joined && created) {
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
    }
    return joined;
}

void MCKuxParser::Stop() {
    merger.stopFlag = true;
}

void MCKuxParser::SetCallBack(IVoAnalyCallBack* newCallBack) {
    callBack = newCallBack;
}
