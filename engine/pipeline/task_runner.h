#pragma once

// The engine's front door. Each operation builds a fresh StateMachine with the
// hook that gives it its character, runs it to the end on the caller's thread
// and returns the machine's error code (0 for success). Progress reaches the
// listener through the throttle of MCBaseCodec; a listener stops a run with
// Stop, and the run then returns AVERROR_EXIT. A run that fails or is stopped
// after it created the destination file removes that file. A stopped run
// leaves its decoders and encoders open for the caller to close where the
// wait does no harm (TakeOpenCoders).

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/convert_param.h"
#include "engine/mc_error.h"
#include "engine/pipeline/base_codec.h"
#include "engine/pipeline/coverage.h"
#include "engine/pipeline/open_coders.h"
#include "engine/pipeline/segment_name.h"
#include "engine/pipeline/state_base.h"

// The pipeline stays behind the runner: callers see neither.
class IStateMachineHook;
class StateMachine;

class MCTaskRunner : public MCBaseCodec {
public:
    MCTaskRunner();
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
    // Joins inputs into dst, one after the other, each starting after the
    // one before it plus a gap (param.mergeGaps, 0.1 s by default). The output
    // takes its streams from inputs[first]; the end of the first of
    // param.cutRanges, when there is one, limits its length. No inputs: 0
    // without running. logFile as for Convert.
    int Merge(const std::vector<std::string>& inputs, const std::string& dst,
              const MCConvertParam& param, int first = 0, const char* logFile = nullptr);
    // Writes one file per range of param.cutRanges (at least one), named by
    // nameFn (null: MakeSegmentFileName) from dst and ext (null: "mp4").
    // Finished segments stay when a later one fails or the run is stopped.
    int Segment(const std::string& src, const std::string& dst, const char* ext, void* userData,
                SegmentNameFn nameFn, const MCConvertParam& param);
    // Puts one picture of param.titlePath (from param.titleStart on) in front
    // of src for param.titleOffset microseconds.
    int TitlePage(const std::string& src, const std::string& dst, const MCConvertParam& param);

    // Converts src into dst as Convert does and, when src has no sound, gives
    // dst a silent track as long as the pictures (stereo 44100 Hz, the output
    // format's audio codec).
    int PadAudio(const std::string& src, const std::string& dst, const MCConvertParam& param);

    // The last operation's error; {0, "", ""} before the first operation.
    MCError GetLastError() const;
    // How much of its source the last Convert got through; all unknown
    // before one, after a stopped or failed one and after other operations.
    MCCoverage GetCoverage() const { return coverage_; }
    // The decoders and encoders of the last operation when it was stopped,
    // still open; null after any other run and once taken. Coders not taken
    // are closed by the next operation or the runner's destruction.
    std::unique_ptr<MCOpenCoders> TakeOpenCoders() { return std::move(openCoders_); }
    // Drops the machine and the hook, forgets both progress ratios and sets
    // runFlag. Every operation starts with this; the listener stays.
    void Reset();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using LogFile = std::unique_ptr<std::FILE, FileCloser>;

    // A fresh machine for src and dst with the runner's states.
    void NewMachine(const MCConvertParam& param, const std::string& src, const std::string& dst);
    // Runs the machine to its end under next, which the runner keeps.
    void RunWith(std::unique_ptr<IStateMachineHook> next);
    int Finish(const std::string& src, std::FILE* log);
    void RemoveOutput();
    // Fails a finished conversion that wrote no packet, or no picture of a
    // source with video.
    void RequireContent();
    // Fails a finished conversion whose output holds clearly less of the
    // source than the source announces (cut or damaged input).
    void RequireWholeSource();

    StateFactory states_;  // empty: each operation's own states
    std::unique_ptr<IStateMachineHook> hook;
    std::unique_ptr<StateMachine> machine;  // kept after a run for GetLastError
    MCCoverage coverage_;
    std::unique_ptr<MCOpenCoders> openCoders_;
};
