#pragma once

// The context of one conversion run and its loop over the states. The machine
// owns the whole pipeline of the run; states create its parts (Init) and move
// the one packet and the one frame through them; a borrowed hook steers before
// every step.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "engine/audio/audio_convert.h"
#include "engine/av_ptr.h"
#include "engine/codec/decoder.h"
#include "engine/codec/encoder.h"
#include "engine/convert_param.h"
#include "engine/io/demuxer.h"
#include "engine/io/muxer.h"
#include "engine/mc_error.h"
#include "engine/pipeline/convert_states.h"
#include "engine/pipeline/machine_hook.h"
#include "engine/pipeline/open_coders.h"
#include "engine/pipeline/state_base.h"
#include "engine/pipeline/state_ids.h"
#include "engine/video/image_convert.h"

class StateMachine {
public:
    using PacketPtr = MCPacketPtr;
    using FramePtr = MCFramePtr;
    using BsfPtr = MCBsfPtr;

    // Copies the parameters and paths and makes the states; opens nothing.
    StateMachine(const MCConvertParam& param, std::string src, std::string dst,
                 StateFactory makeStates = MakeConvertStates);
    ~StateMachine();
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // Runs steps until the end state or a stop; returns error's code.
    int Run();
    // Aborts every decoder and leaves the loop after the step already chosen.
    void Stop();
    // Undoes Stop.
    void Resume();
    void SetHook(IStateMachineHook* newHook) { hook = newHook; }
    // Releases everything the states opened and makes fresh states for another
    // pass. Keeps the parameters, paths, error, bytesRead and inputSize; the
    // hook installs itself again.
    void Reset();
    // Hands over the decoders and encoders of a finished run, still open; the
    // converters built on them are released first.
    std::unique_ptr<MCOpenCoders> TakeCoders();

    // Replaces the state with the same id (a null state is ignored).
    void InstallState(std::unique_ptr<StateBase> state);
    // The run loop stopped at kStateEnd rather than on a stop or a missing state.
    bool ReachedEnd() const { return nextState == kStateEnd; }

    // Pipeline, owned; created by the Init state.
    std::unique_ptr<MCDeMuxerBase> demuxer;
    std::unique_ptr<MCMuxerBase> muxer;
    std::array<AVStream*, kMCStreamKinds> inStreams{};   // borrowed from the demuxer
    std::array<AVStream*, kMCStreamKinds> outStreams{};  // borrowed from the muxer
    std::array<std::unique_ptr<MCEnCoderBase>, kMCStreamKinds> encoders;
    std::array<std::unique_ptr<MCDeCoderBase>, kMCStreamKinds> decoders;
    std::array<BsfPtr, kMCStreamKinds> bsfs;  // only video ever gets one
    std::array<bool, kMCStreamKinds> bsfActive{};
    std::array<bool, kMCStreamKinds> streamCopy{};
    std::array<int64_t, kMCStreamKinds> packetsWritten{};  // by the Mux state
    std::unique_ptr<MCIImageConvert> videoConverter;
    std::unique_ptr<MCIAudioConvert> audioConverter;

    MCConvertParam param;
    int curKind = -1;  // stream kind of the packet or frame in hand
    int lastState = kStateError;
    int nextState = kStateInit;
    PacketPtr packet;  // allocated here, never null after a successful construction
    FramePtr frame;    // allocated by Init
    AVSubtitle subtitle{};
    std::string srcPath;
    std::string dstPath;
    MCError error;
    int64_t startTime = 0;    // microseconds
    int64_t lastReadDts = 0;  // microseconds
    int64_t bytesRead = 0;
    int64_t inputSize = 0;
    // How far the run got, for MeasureCoverage: microseconds, AV_NOPTS_VALUE
    // until a packet was read, or one of that kind written.
    int64_t readEndUs = AV_NOPTS_VALUE;
    std::array<int64_t, kMCStreamKinds> writtenFirstUs = NoTimes();
    std::array<int64_t, kMCStreamKinds> writtenEndUs = NoTimes();
    int64_t readFailures = 0;    // failed reads other than the end of the file
    int64_t decodeFailures = 0;  // packets the decoders refused
    bool running = true;
    // The Init state opened dstPath for writing: a failed or stopped run
    // leaves a file there that is no result.
    bool outputCreated = false;
    IStateMachineHook* hook = nullptr;  // borrowed
    // Asked by the blocking FFmpeg calls of every input and output the run
    // opens; borrowed, may be null.
    MCIoStop* ioStop = nullptr;
    StateTable states;

private:
    static constexpr std::array<int64_t, kMCStreamKinds> NoTimes() {
        std::array<int64_t, kMCStreamKinds> times{};
        times.fill(AV_NOPTS_VALUE);
        return times;
    }

    void ReleasePipeline();
    void NoteUnrecordedFailure();
    void CompleteError();

    StateFactory makeStates_;
    // The last step that chose the Error state, and its result.
    int failedState_ = -1;
    int failedResult_ = 0;
};
