#include "engine/pipeline/state_machine.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

StateMachine::StateMachine(const MCConvertParam& convertParam, std::string src, std::string dst,
                           StateFactory makeStates)
    : param(convertParam),
      packet(av_packet_alloc()),
      srcPath(std::move(src)),
      dstPath(std::move(dst)),
      makeStates_(std::move(makeStates)) {
    if (makeStates_) states = makeStates_();
}

StateMachine::~StateMachine() {
    ReleasePipeline();
}

void StateMachine::ReleasePipeline() {
    // A part goes before what it borrows: the video converter keeps the
    // decoder context it was built on. Everything else holds copies (the
    // coders and bit-stream filters their streams' parameters) or references
    // FFmpeg counts (the frame and packet in hand), so past the converters the
    // order is free. The muxer closes the output without a trailer.
    videoConverter.reset();
    audioConverter.reset();
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        decoders[kind].reset();
        encoders[kind].reset();
        bsfs[kind].reset();
    }
    muxer.reset();
    demuxer.reset();
    inStreams.fill(nullptr);
    outStreams.fill(nullptr);
    frame.reset();
    if (packet) av_packet_unref(packet.get());
    avsubtitle_free(&subtitle);
    states.clear();
}

std::unique_ptr<MCOpenCoders> StateMachine::TakeCoders() {
    videoConverter.reset();
    audioConverter.reset();
    std::vector<std::unique_ptr<MCDeCoderBase>> takenDecoders;
    std::vector<std::unique_ptr<MCEnCoderBase>> takenEncoders;
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        if (decoders[kind]) takenDecoders.push_back(std::move(decoders[kind]));
        if (encoders[kind]) takenEncoders.push_back(std::move(encoders[kind]));
    }
    return std::make_unique<MCOpenCoders>(std::move(takenDecoders), std::move(takenEncoders));
}

void StateMachine::Reset() {
    ReleasePipeline();
    bsfActive.fill(false);
    streamCopy.fill(false);
    subtitle = AVSubtitle{};
    curKind = -1;
    lastState = kStateError;
    nextState = kStateInit;
    if (makeStates_) states = makeStates_();
    startTime = 0;
    lastReadDts = 0;
    running = true;
    hook = nullptr;
    failedState_ = -1;
    failedResult_ = 0;
}

void StateMachine::InstallState(std::unique_ptr<StateBase> state) {
    if (!state) return;
    const int id = state->GetStateId();
    states[id] = std::move(state);
}

void StateMachine::Stop() {
    for (auto& decoder : decoders) {
        if (decoder) decoder->Abort();
    }
    running = false;
}

void StateMachine::Resume() {
    for (auto& decoder : decoders) {
        if (decoder) decoder->Resume();
    }
    running = true;
}

int StateMachine::Run() {
    if (!packet) {
        if (error.code == 0) SetMCError(&error, AVERROR(ENOMEM), "StateMachine::Run");
        return error.code;
    }
    while (running) {
        if (hook != nullptr) hook->StatePrepare(*this);
        if (nextState == kStateEnd) break;

        const auto found = states.find(nextState);
        if (found == states.end() || !found->second) {
            // A missing step ends the run with a record instead of running on.
            if (error.code == 0) SetMCError(&error, AVERROR(ENOSYS), "StateMachine::Run");
            break;
        }
        StateBase& state = *found->second;
        const int result = state.StateHandle(*this);
        nextState = state.GetNextState();
        lastState = state.GetStateId();

        if (lastState == kStateError) {
            NoteUnrecordedFailure();
        } else if (nextState == kStateError) {
            failedState_ = lastState;
            failedResult_ = result;
        }
    }
    CompleteError();
    return error.code;
}

void StateMachine::NoteUnrecordedFailure() {
    // Some failures reach the Error state without any component having noted
    // them; the run must still not read as a success.
    if (error.code == 0) {
        const char* name = StateClassName(failedState_ >= 0 ? failedState_ : kStateError);
        const std::string where =
            std::string(name != nullptr ? name : "StateError") + "::StateHandle";
        SetMCError(&error, failedResult_ < 0 ? failedResult_ : AVERROR_UNKNOWN, where.c_str());
    }
    failedState_ = -1;
    failedResult_ = 0;
}

void StateMachine::CompleteError() {
    // Callers take an empty message for success: a failing code always
    // carries its text and a place.
    if (error.code == 0) return;
    if (error.message.empty()) {
        MCError filled;
        SetMCError(&filled, error.code, nullptr);
        error.message = filled.message;
    }
    if (error.where.empty()) error.where = "StateMachine::Run";
}
