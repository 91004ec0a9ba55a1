#pragma once

// The hook of a merge: joins a list of inputs into one output in one run.
// The machine's Init opens one input to shape the output; the hook then reads
// the inputs in order. At the end of each input but the last it drains the
// decoders (and the sound converter) and switches the machine to the next
// file, whose timestamps follow the length already written plus a gap.
//   before Init       stream copy off, every input shifted to start at 0
//   after DeMux       read progress
//   at Flush          drain and switch inputs while inputs remain
//   after Convert     timestamps move to the output timeline; the length
//                     limit and the one cover picture are kept
// Times are microseconds unless said otherwise.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/convert_param.h"
#include "engine/pipeline/base_codec.h"
#include "engine/pipeline/machine_hook.h"
#include "engine/pipeline/progress_handler.h"

class StateMachine;

class MergeHook : public IStateMachineHook {
public:
    // Gap after an input when the parameters list none for it.
    static constexpr int64_t kDefaultGap = 100000;

    MergeHook() = default;

    int StatePrepare(StateMachine& machine) override;

    // Switches the machine to inputs[inputIndex]: new demuxer and decoders,
    // converters restarted where the output has got to. 0 or the failure, with
    // the machine sent to the Error state.
    int NextInput(StateMachine& machine);
    // At the end of an input that is not the last: drains each decoded kind,
    // then moves to the next input.
    void SteerFlush(StateMachine& machine);

    MCBaseCodec* runner = nullptr;         // borrowed; progress and the run flag
    IProgressHandler* listener = nullptr;  // the runner's listener, told of every step
    std::vector<std::string> inputs;
    std::string outputPath;
    int64_t lengthLimit = INT64_MAX;  // microseconds of output; INT64_MAX: none
    int inputIndex = 0;
    int64_t offset = 0;  // where the current input starts in the output
    // Highest output timestamp written per kind, in the encoder's time base
    // (subtitles in microseconds): video and subtitles their last timestamp,
    // audio the end of its last frame.
    std::array<int64_t, kMCStreamKinds> lastPts{};
    std::wstring progressText;  // the current input's path
    int flushKind = -1;         // the kind drained last
    int readCountdown = 0;
    int writeCountdown = 0;
    int doneCount = 0;  // kinds finished
    bool coverPending = true;
    std::array<bool, kMCStreamKinds> kindDone{};

private:
    bool StopRequested() const { return runner != nullptr && !runner->runFlag; }
    bool LastInput() const { return inputIndex + 1 >= static_cast<int>(inputs.size()); }
    void BeforeInit(StateMachine& machine);
    void AfterRead(StateMachine& machine);
    void AfterConvert(StateMachine& machine);
    // At the end of the last input: drains the encoders of kinds whose
    // decoders went with an earlier input, which the Flush state would skip.
    void DrainOrphanEncoders(StateMachine& machine);
    // True when the kind was not counted yet.
    bool CountDone(int kind);
    static int64_t GapBefore(const MCConvertParam& param, int index);
    int OpenDecoders(StateMachine& machine);
    int RestartVideo(StateMachine& machine);
    int RestartAudio(StateMachine& machine);
    void ChooseSubtitle(StateMachine& machine);

    bool videoWritten_ = false;  // lastPts[video] holds a written picture
    std::array<bool, kMCStreamKinds> orphanDrained_{};
};
