#pragma once

// The hook of a plain conversion: reports read and write progress every
// progressInterval + 1 packets, thins decoded video to the parameters'
// frameRateFactor, and stops the machine once the runner's flag is cleared.

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

#include "engine/pipeline/base_codec.h"
#include "engine/pipeline/machine_hook.h"

class StateMachine;

class ConvertHook : public IStateMachineHook {
public:
    ConvertHook() = default;

    int StatePrepare(StateMachine& machine) override;

    // Interval between kept video frames for a source rate and a rate factor;
    // {0, 0} (keep every frame) when the rate is not a positive, finite value.
    // A factor that is not positive counts as 1.
    static AVRational FrameInterval(AVRational rate, double frameRateFactor);

    MCBaseCodec* runner = nullptr;  // borrowed; set by the creator
    int64_t lastKeptSlot = -1;      // frame-interval index of the last kept video frame
    std::wstring progressPath;      // the source path as wide text
    int32_t readCountdown = 0;
    int32_t writeCountdown = 0;
    AVRational frameInterval{0, 0};  // {0, 0}: no thinning

protected:
    // What the hook reads of the pipeline; tests replace these.
    // The demuxer's format context, null when there is none.
    virtual AVFormatContext* InputFormat(StateMachine& machine);
    // Time base of the encoder of a stream kind; {0, 0} when unknown.
    virtual AVRational EncoderTimeBase(StateMachine& machine, int kind);
    // AdjustFrameRate: repairs a guessed frame rate that arrived as a time base.
    virtual AVRational AdjustRate(AVStream* stream, AVRational guessed);

private:
    void AfterInit(StateMachine& machine);
    void AfterRead(StateMachine& machine);
    void AfterDecode(StateMachine& machine);
    void AfterEncode(StateMachine& machine);
    // Input duration in microseconds; 0 when unknown.
    int64_t KnownDuration(StateMachine& machine);
};
