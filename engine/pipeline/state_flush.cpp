/*
 * Drains the coders at the end of the input, one re-encoded kind at a time. On entry from DeMux or
 * EnCode (the last kind's encoder reached EOF), NextKind picks the next kind and sends the run to
 * DeCode. When no kind is left, the trailer is written. On entry from DeCode it drains the audio
 * or video converter, or sends the encoder a null frame; from Convert it sends the encoder a null
 * frame. flushKind_ only grows, so each kind is drained at most once.
 */
#include "engine/pipeline/state_flush.h"

extern "C" {
#include <libavutil/error.h>
}

#include "engine/codec/stream_helpers.h"
#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"

namespace {

constexpr const char* kWhere = "StateFlush::StateHandle";

}  // namespace

bool StateFlush::NextKind(StateMachine& machine) {
    // curKind stays -1 once no kind is left, so no stream is current while the trailer is written.
    machine.curKind = -1;
    // Subtitles are drained too: their decoder holds the last one back.
    while (++flushKind_ < kMCStreamKinds) {
        const int kind = flushKind_;
        // Only kinds with an output stream that are not copied and have both a decoder and an
        // encoder are drained; copied streams are skipped.
        if (machine.outStreams[kind] != nullptr && !machine.streamCopy[kind] &&
            machine.decoders[kind] && machine.encoders[kind]) {
            break;
        }
    }
    if (flushKind_ >= kMCStreamKinds) return false;

    const int kind = flushKind_;
    machine.curKind = kind;
    AVPacket* packet = machine.packet.get();
    // The packet is emptied and tagged with the input stream's index, ready for the DeCode step
    // that follows.
    av_packet_unref(packet);
    packet->stream_index = machine.inStreams[kind]->index;
    const AVStream* out = machine.outStreams[kind];
    if (kind == AVMEDIA_TYPE_VIDEO && IsAttachedPicture(machine.inStreams[kind]) &&
        out->attached_pic.data == nullptr && machine.demuxer->GetAttachedPic(packet) == 0 &&
        packet->data != nullptr) {
        // The cover is decoded and encoded once; the empty packet that
        // follows drains it through.
        packet->pts = 0;
        packet->dts = 0;
        machine.decoders[kind]->SendPacket(packet);
    }
    return true;
}

int StateFlush::StateHandle(StateMachine& machine) {
    const int last = machine.lastState;
    if (last == kStateDeMux || last == kStateEnCode) {
        if (NextKind(machine)) {
            chosenState = kStateDeCode;
            return 0;
        }
        const int result = machine.muxer->WriteTrailer();
        if (result < 0) {
            RecordStateFailure(machine, &machine.muxer->error, result, kWhere);
            chosenState = kStateError;
            return result;
        }
        chosenState = kStateEnd;
        return 0;
    }

    const int kind = machine.curKind;
    // A kind without an encoder has nothing to drain: the step returns 0 and chosenState keeps its
    // earlier value.
    if (kind < 0 || kind >= kMCStreamKinds || !machine.encoders[kind]) return 0;
    MCEnCoderBase& encoder = *machine.encoders[kind];
    const MCError* record = nullptr;
    int result = 0;
    if (last == kStateDeCode && kind == AVMEDIA_TYPE_AUDIO && machine.audioConverter) {
        record = &machine.audioConverter->error;
        result = machine.audioConverter->FlushConvert();
        chosenState = kStateConvert;
    } else if (last == kStateDeCode && kind == AVMEDIA_TYPE_VIDEO && machine.videoConverter) {
        // Filters hold pictures back (a deinterlacer one, the frame grid
        // one): they are given out before the encoder drains.
        record = &machine.videoConverter->error;
        result = machine.videoConverter->SendFrameConvert(nullptr);
        chosenState = kStateConvert;
    } else if (last == kStateDeCode || last == kStateConvert) {
        record = &encoder.error;
        result = encoder.SendFrame(nullptr, nullptr);
        chosenState = kStateEnCode;
    }
    // EOF and EAGAIN are normal results while draining; the next state chosen above handles them.
    if (result < 0 && result != AVERROR_EOF && result != AVERROR(EAGAIN)) {
        RecordStateFailure(machine, record, result, kWhere);
        chosenState = kStateError;
    }
    return result;
}
