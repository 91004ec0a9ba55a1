#pragma once

// The hook of reverse playback. The input is read in windows from its end
// towards its start: each window is read forward from a seek about five
// seconds before its end, its decoded frames are kept on two stacks, and then
// the stacks are emptied into the converters and encoders, so pictures come
// out last first and sound (reversed frame by frame as it is kept) backwards.
// The next window ends just before the earliest frame of the one before.
//   before Init       stream copy, shifting to zero and subtitle streams off
//   after DeCode      a frame before the window end is kept, a later one
//                     finishes its kind for this window
//   at Flush          (end of input inside a window) each decoder is drained
//                     into the stacks
//   before DeCode     once the window is read, the stacks are emptied one
//                     frame at a time; then the next window starts, or the
//                     ordinary Flush ends the run
// Times are microseconds of the input unless said otherwise.

#include <array>
#include <cstdint>
#include <string>

#include "engine/convert_param.h"
#include "engine/pipeline/base_codec.h"
#include "engine/pipeline/frame_stack.h"
#include "engine/pipeline/hook_support.h"
#include "engine/pipeline/machine_hook.h"
#include "engine/pipeline/state_ids.h"

class StateMachine;

class UpEndHook : public IStateMachineHook {
public:
    // Length of the input read before a window's end.
    static constexpr int64_t kWindowSpan = 5000000;
    // A window ends this much before the earliest frame of the one after it.
    static constexpr int64_t kWindowGap = 100;
    // Seek attempts per window and the pause between two of them.
    static constexpr int kSeekAttempts = kInputSeekAttempts;
    static constexpr int kSeekRetryMs = kInputSeekRetryMs;
    // Decoded data one window may hold.
    static constexpr double kMaxWindowBytes = 6442450944.0;  // 6 GiB

    UpEndHook() = default;

    int StatePrepare(StateMachine& machine) override;

    // Starts the window that ends before the current one: flushes the
    // decoders, restarts the picture converter and seeks. After ten failed
    // seeks the machine goes to the Error state.
    void NextWindow(StateMachine& machine);
    // End of the input inside a window: drains the next decoded kind, or,
    // when none is left, starts emptying the stacks.
    void SteerFlush(StateMachine& machine);
    // Hands the next kept frame to the Convert state; with both stacks empty,
    // starts the next window or ends the run.
    void PopNext(StateMachine& machine);

    MCBaseCodec* runner = nullptr;    // borrowed; progress and the run flag
    int64_t windowStart = INT64_MAX;  // the earliest time kept in the window
    int64_t windowEnd = INT64_MAX;    // frames from here on belong to later windows
    int doneCount = 0;                // kinds finished in the window
    int flushKind = -1;               // the kind drained last at the end of the input
    bool finished = false;            // everything has been handed out
    std::array<bool, kMCStreamKinds> kindDone{};
    int progressCountdown = 0;
    MCFrameStack videoFrames;
    MCFrameStack audioFrames;
    std::wstring progressText;  // the source path
    bool skipFirstAudio = false;
    // How far before the window end the seek goes; doubled after a window
    // that kept nothing (the seek landed too late), back to kWindowSpan after
    // one that kept frames.
    int64_t seekSpan = kWindowSpan;
    int64_t seekTarget = 0;  // where the current window was read from
    int windowCount = 0;     // windows started

private:
    void BeforeInit(StateMachine& machine);
    void AfterDecode(StateMachine& machine);
    void AfterConvert(StateMachine& machine);
    // Ends the run after an error of the hook itself.
    void Fail(StateMachine& machine, int code);
    // Everything is handed out: the ordinary Flush drains and ends the run.
    void Finish(StateMachine& machine);
    // True when the window grew past what it may hold (the run then fails).
    bool WindowTooLarge(const StateMachine& machine) const;
    // False after the last failed attempt, or when a stop cut the attempts short.
    bool SeekWindow(StateMachine& machine);
    bool StopRequested() const { return runner != nullptr && !runner->runFlag; }

    int64_t latestKept_ = INT64_MIN;  // the latest time kept in the window
};
