#pragma once

// The hook of a cut: keeps only a list of time ranges of the input and joins
// them into one output, optionally stopping after a number of video frames
// (a one-frame cut is a thumbnail). Everything happens before the machine's
// steps:
//   before Init       stream copy off; timestamps shifted to 0 only for the
//                     single range starting at 0
//   after DeCode      frames outside the range or beyond the cap are dropped;
//                     once every kind has passed the range end, the next
//                     range starts (or the run drains and ends)
//   after Convert     timestamps move to the output timeline
//   at Flush          while ranges remain, each decoder is drained and the
//                     next range starts
// Times are microseconds of the input unless said otherwise.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/convert_param.h"
#include "engine/pipeline/base_codec.h"
#include "engine/pipeline/hook_support.h"
#include "engine/pipeline/machine_hook.h"

class StateMachine;

class CutHook : public IStateMachineHook {
public:
    using Range = std::pair<int64_t, int64_t>;

    // Seek attempts per range and the pause between two of them.
    static constexpr int kSeekAttempts = kInputSeekAttempts;
    static constexpr int kSeekRetryMs = kInputSeekRetryMs;

    CutHook() = default;

    int StatePrepare(StateMachine& machine) override;

    // Starts the next range: flushes the decoders, seeks and restarts the
    // converters on the joined timeline. Always 0; a converter that cannot be
    // restarted sends the machine to the Error state with its record.
    int NextRange(StateMachine& machine);
    // At the end of the input while ranges remain: drains each decoded kind
    // in turn, then starts the next range.
    void SteerFlush(StateMachine& machine);

    // (start, end); an end of INT64_MAX runs to the end of the input.
    std::vector<Range> ranges{{0, INT64_MAX}};
    MCBaseCodec* runner = nullptr;  // borrowed; progress and the run flag
    int maxFrames = 0;              // cap on video frames written; 0: none
    int64_t offset = 0;             // output time taken by the finished ranges
    int64_t rangeStart = 0;
    int64_t rangeEnd = 0;
    int64_t totalDuration = 0;  // sum of the range lengths; 0 until the first range starts
    // Highest output timestamp written per kind: video and audio in their
    // encoder's time base, subtitles in microseconds.
    std::array<int64_t, kMCStreamKinds> lastPts{};
    std::wstring progressText;  // the source path
    int rangeIndex = 0;         // ranges started
    int doneCount = 0;          // kinds finished in the current range
    std::array<bool, kMCStreamKinds> kindDone{};
    int flushKind = -1;  // the kind drained last at the end of the input
    int framesDone = 0;  // video frames written
    int64_t maxVideoPts = INT64_MIN;

private:
    void BeforeInit(StateMachine& machine);
    void AfterDecode(StateMachine& machine);
    void AfterConvert(StateMachine& machine);
    bool RangesRemain() const { return rangeIndex < static_cast<int>(ranges.size()); }
    bool StopRequested() const { return runner != nullptr && !runner->runFlag; }
    void SeekToRange(StateMachine& machine);
    int RestartConverters(StateMachine& machine);
};
