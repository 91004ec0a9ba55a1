#pragma once

// The engine's front door. Each operation builds a fresh StateMachine with the
// hook that gives it its character, runs it to the end on the caller's thread
// and returns the machine's error code (0 for success). Progress reaches the
// listener through the throttle of MCBaseCodec; a listener stops a run with
// Stop, and the run then returns AVERROR_EXIT. A run that fails or is stopped
// after it created the destination file removes that file.

#include <cstdio>
#include <memory>
#include <string>

#include "engine/convert_param.h"
#include "engine/mc_error.h"
#include "engine/pipeline/base_codec.h"
#include "engine/pipeline/machine_hook.h"
#include "engine/pipeline/state_base.h"
#include "engine/pipeline/state_machine.h"

class MCTaskRunner : public MCBaseCodec {
public:
    MCTaskRunner() = default;
    // Every operation's machine runs the states this factory makes instead of
    // the operation's own.
    explicit MCTaskRunner(StateFactory states);
    ~MCTaskRunner() override;

    // Converts src into dst (UTF-8 paths). When logFile is given, a failure's
    // message and place are written to that file.
    int Convert(const std::string& src, const std::string& dst, const MCConvertParam& param,
                const char* logFile = nullptr);
    // Keeps the time ranges listed in param.cutRanges (microseconds of the
    // input, at least one, none ending before it starts) and joins them into
    // dst. With maxFrames above 0, stops after that many video frames and
    // fails when none was written: a ".png" dst with maxFrames 1 is a
    // thumbnail of the first picture.
    int Cut(const std::string& src, const std::string& dst, const MCConvertParam& param,
            int maxFrames = 0);

    // The last operation's error; {0, "", ""} before the first operation.
    MCError GetLastError() const;
    // Drops the machine and the hook, forgets both progress ratios and sets
    // runFlag. Every operation starts with this; the listener stays.
    void Reset();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using LogFile = std::unique_ptr<std::FILE, FileCloser>;

    int Finish(const std::string& src, std::FILE* log);
    void RemoveOutput();

    StateFactory states_;  // empty: each operation's own states
    std::unique_ptr<IStateMachineHook> hook;
    std::unique_ptr<StateMachine> machine;  // kept after a run for GetLastError
};
