// Converts one file through MCTaskRunner::Convert, as a compression job does,
// so that the engine can be timed against the ffmpeg command line.

#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/convert_options.h"
#include "engine/task_runner.h"

namespace {

// A job always listens; this one never asks for a stop.
class QuietListener : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return false; }
    bool OnProgress(const std::wstring&, int64_t, int64_t) override { return false; }
    void OnMergeStep(int, int) override {}
};

}  // namespace

int main(int argc, char** argv) {
    ConvertCommand command;
    std::string error;
    if (!ParseConvertCommand(argc - 1, argv + 1, command, error)) {
        std::fprintf(stderr, "mc_convert: %s\n%s", error.c_str(), kConvertUsage);
        return 2;
    }
    // As quiet as the command line it is timed against ("-loglevel error").
    av_log_set_level(AV_LOG_ERROR);
    QuietListener listener;
    MCTaskRunner runner;
    runner.SetListener(&listener);
    const int result = runner.Convert(command.src, command.dst, command.param);
    if (result != 0) {
        const MCError last = runner.GetLastError();
        std::fprintf(stderr, "mc_convert: failed with code %d\nwhere=%s\nmessage=%s\n", result,
                     last.where.c_str(), last.message.c_str());
        return 1;
    }
    std::printf("result=0\n");
    return 0;
}
