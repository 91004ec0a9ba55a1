#pragma once

// The hook of a title page: a still picture in front of a video. After the
// machine's Init has opened the main input and the output, the hook reads
// the title input (another file, or the source itself from a position),
// keeps one picture of it, encodes it at time 0, and then reads the main
// input with every timestamp moved back by the title's length, so the
// picture stays on screen until the main video starts.
//   pass 1 (title)  only pictures are decoded; the first at or after
//                   titleStart is the title, else the last one before it
//   pass 2 (main)   the whole input, shifted by titleOffset; sound starts
//                   with silence under the title
// Times are microseconds.

#include <cstdint>
#include <string>

#include "engine/av_ptr.h"
#include "engine/pipeline/base_codec.h"
#include "engine/pipeline/machine_hook.h"

class StateMachine;

class TitlePageHook : public IStateMachineHook {
public:
    TitlePageHook() = default;

    int StatePrepare(StateMachine& machine) override;

    // Switches the machine to the next pass's input. 0, or the failure with
    // the machine sent to the Error state.
    int StateInit(StateMachine& machine);
    // The end of the title input: drains the picture decoder, then uses the
    // last picture held, then starts the main pass.
    void SteerFlush(StateMachine& machine);

    std::string titlePath;
    int64_t titleStart = 0;         // where in the title input the picture is taken
    int64_t titleOffset = 0;        // the title's length
    bool titleKeepAspect = false;   // keepAspect of the title picture
    int titleRotation = 0;          // requested rotation of the title picture, degrees
    MCBaseCodec* runner = nullptr;  // borrowed; progress and the run flag
    std::string savedSubtitleFile;  // burn-in source kept when the title is the source
    std::wstring progressText;
    bool titleDone = false;
    bool flushing = false;
    int progressCountdown = 0;
    int pass = 0;               // 1 while the title input is read, 2 for the main input
    MCFramePtr heldFrame;       // the latest picture before titleStart
    int64_t totalDuration = 0;  // main duration + titleOffset; 0 while unknown

private:
    static constexpr const char* kWhereInit = "TitlePageHook::StateInit";

    bool StopRequested() const { return runner != nullptr && !runner->runFlag; }
    bool TitleFromSource(const StateMachine& machine) const;
    void TakeOrHold(StateMachine& machine);
    void AfterConvert(StateMachine& machine);
    int OpenDecoders(StateMachine& machine);
    int RestartVideo(StateMachine& machine);
    int RestartAudio(StateMachine& machine);

    bool titleEncoded_ = false;  // a title picture went to the encoder
};
