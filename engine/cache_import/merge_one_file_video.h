#pragma once

// Joins the segments of a cache file into one "mp4" by stream copy. As the
// hook of a state machine it replaces the Init state with its own set-up,
// opens the next segment whenever the current one ends, and keeps the copied
// timestamps continuous across segments.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/av_ptr.h"
#include "engine/cache_import/vo_video_analy.h"
#include "engine/convert_param.h"
#include "engine/pipeline/machine_hook.h"

class StateMachine;

class MergeOneFileVideo : public IStateMachineHook {
public:
    MergeOneFileVideo() = default;

    int StatePrepare(StateMachine& machine) override;
    // Moves on to the next segment: progress, skips the Flush state, opens
    // it. The result of OpenSegment.
    int NextSegment(StateMachine& machine);

    std::string ioName;  // the I/O context kind ("kux"); empty: a plain input
    int segmentIndex = 0;
    // Per stream kind, in the output stream's time base: the decoding time
    // expected next in the current segment, and the shift of the segment.
    std::array<int64_t, kMCStreamKinds> nextDts{};
    std::array<int64_t, kMCStreamKinds> dtsOffset{};
    std::atomic<bool> stopFlag{false};     // set by the owner from any thread
    IVoAnalyCallBack* callBack = nullptr;  // borrowed; null allowed

private:
    void InitMerge(StateMachine& machine);
    int OpenStreams(StateMachine& machine);
    int AddKind(StateMachine& machine, int kind);
    int OpenSegment(StateMachine& machine);
    // The streams of a later segment must be what the output was set up for.
    int CheckSegmentStreams(const StateMachine& machine) const;
    void KeepContinuous(StateMachine& machine);
    int SegmentCount(const StateMachine& machine) const;

    // The first segment's parameters of every kind with an output stream.
    std::array<MCCodecParametersPtr, kMCStreamKinds> firstParameters_;
};
