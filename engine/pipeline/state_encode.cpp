/*
 * Runs one encode step for the kind in machine.curKind. Entered from Convert, it hands the
 * converted frame and the subtitle to the encoder and then pulls a packet. Entered from any other
 * state, such as Flush after it sent the encoder a null frame, it only pulls. The encoder's result
 * picks the next state.
 */
#include "engine/pipeline/state_encode.h"

extern "C" {
#include <libavutil/error.h>
}

#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"

namespace {

constexpr const char* kWhere = "StateEnCode::StateHandle";

}  // namespace

int StateEnCode::StateHandle(StateMachine& machine) {
    const int kind = machine.curKind;
    MCEnCoderBase* encoder =
        kind >= 0 && kind < kMCStreamKinds ? machine.encoders[kind].get() : nullptr;
    if (encoder == nullptr) {
        chosenState = kStateError;
        return RecordStateFailure(machine, nullptr, AVERROR(EINVAL), kWhere);
    }

    int result = 0;
    if (machine.lastState == kStateConvert) {
        result = encoder->SendFrame(machine.frame.get(), &machine.subtitle);
        if (result == 0) result = encoder->EnCodeFrame(machine.packet.get());
    } else {
        result = encoder->EnCodeFrame(machine.packet.get());
    }

    if (result == 0) {
        chosenState = kStateMux;
    } else if (result == AVERROR(EAGAIN)) {
        // EAGAIN means the encoder needs more input before it gives a packet: subtitles go back to
        // DeCode, video and audio to Convert.
        chosenState = kind == AVMEDIA_TYPE_SUBTITLE ? kStateDeCode : kStateConvert;
    } else if (result == AVERROR_EOF) {
        chosenState = kStateFlush;
    } else {
        RecordStateFailure(machine, &encoder->error, result, kWhere);
        chosenState = kStateError;
    }
    return result;
}
