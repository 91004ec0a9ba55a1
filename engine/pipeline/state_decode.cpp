#include "engine/pipeline/state_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/pipeline/state_machine.h"

int StateDeCode::StateHandle(StateMachine& machine) {
    const int kind = machine.curKind;
    MCDeCoderBase* decoder =
        kind >= 0 && kind < kMCStreamKinds ? machine.decoders[kind].get() : nullptr;
    chosenState = kStateDeMux;
    if (decoder == nullptr) return AVERROR(EAGAIN);

    if (machine.lastState == kStateDeMux || machine.lastState == kStateFlush) {
        decoder->SendPacket(machine.packet.get());
    }
    // A subtitle not taken by the encoder is not kept.
    if (kind == AVMEDIA_TYPE_SUBTITLE) avsubtitle_free(&machine.subtitle);
    const int result = decoder->DeCodeFrame(machine.frame.get(), &machine.subtitle);
    if (result == 0) {
        chosenState = kStateConvert;
    } else if (result == AVERROR_EOF) {
        chosenState = kind == AVMEDIA_TYPE_SUBTITLE ? kStateDeMux : kStateFlush;
    }
    if (result == 0 || result == AVERROR_EOF) drainErrors_ = 0;
    if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF &&
        result != AVERROR_EXIT) {
        ++machine.decodeFailures;
        // A broken picture while draining (the last one of a cut file) must
        // not end the drain: the pictures after it and those the converter
        // and encoder hold still go out. A decoder that only fails is taken
        // as drained.
        if (decoder->IsDraining()) {
            chosenState = ++drainErrors_ < kMostDrainErrors ? kStateDeCode : kStateFlush;
        }
    }
    // AVERROR(EAGAIN) and decoding errors outside a drain: read on.
    return result;
}
