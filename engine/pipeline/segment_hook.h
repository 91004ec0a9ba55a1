#pragma once

// The hook of a split: one output file per time range of the input, written
// in one run of the machine. For each range the machine is reset, given the
// range's file name and steered by an inner CutHook that keeps just that
// range; the end of one segment becomes the Init of the next. Times are
// microseconds of the input.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/pipeline/base_codec.h"
#include "engine/pipeline/cut_hook.h"
#include "engine/pipeline/machine_hook.h"
#include "engine/pipeline/segment_name.h"

class StateMachine;

class SegMentHook : public IStateMachineHook {
public:
    using Range = CutHook::Range;

    SegMentHook() = default;
    ~SegMentHook() override;

    int StatePrepare(StateMachine& machine) override;

    // Resets the machine for the next range: new inner cut hook, new
    // destination name, Init next.
    void NextSegment(StateMachine& machine);
    // Every range has been started.
    bool IsDone() const { return segmentIndex == static_cast<int>(ranges.size()); }

    std::vector<Range> ranges{{0, INT64_MAX}};
    void* userData = nullptr;                    // handed to nameFn
    SegmentNameFn nameFn = MakeSegmentFileName;  // null: the destination stays
    std::string extension = "mp4";
    std::string dstPrefix;  // the runner's destination argument
    std::wstring progressText;
    MCBaseCodec* runner = nullptr;  // borrowed; progress and the run flag
    int64_t totalDuration = 0;      // sum of the range lengths; 0 until computed
    int64_t segmentStart = 0;       // start of the current range
    int progressCountdown = 0;
    int segmentIndex = 0;  // ranges started
    std::unique_ptr<CutHook> inner;
    int64_t offset = 0;  // total length of the ranges before the current one

private:
    bool StopRequested() const { return runner != nullptr && !runner->runFlag; }
    // Gives ranges that end at INT64_MAX the source's duration, when known.
    void ResolveOpenEnds(const std::string& src);
    void ReportProgress(StateMachine& machine);

    std::set<std::string> written_;  // names used by this run
};
