/*
 * Moves frames through the current kind's converter. A frame just decoded is sent in and one
 * converted frame taken out; after Flush, the state only takes out what the converter still holds.
 * Audio frame times are rescaled from samples to the encoder's time base before EnCode.
 */
#include "engine/pipeline/state_convert.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"

namespace {

constexpr const char* kWhere = "StateConvert::StateHandle";

}  // namespace

int StateConvert::StateHandle(StateMachine& machine) {
    // The default choice, DeCode, applies when the converter wants more input outside a drain.
    chosenState = kStateDeCode;
    const int kind = machine.curKind;
    MCIImageConvert* video = kind == AVMEDIA_TYPE_VIDEO ? machine.videoConverter.get() : nullptr;
    MCIAudioConvert* audio = kind == AVMEDIA_TYPE_AUDIO ? machine.audioConverter.get() : nullptr;
    if (video == nullptr && audio == nullptr) {
        chosenState = kStateEnCode;  // subtitles are not converted
        return 0;
    }
    const MCError& record = video != nullptr ? video->error : audio->error;
    AVFrame* frame = machine.frame.get();

    int result = 0;
    if (machine.lastState == kStateDeCode) {
        // A new frame means the converter is not draining; draining_ is set again only after a
        // Flush.
        draining_ = false;
        result = video != nullptr ? video->SendFrameConvert(frame) : audio->SendFrameConvert(frame);
        if (result == AVERROR(EINVAL)) {
            // Refused (no picture graph for it): the frame is dropped.
            av_frame_unref(frame);
            return AVERROR(EAGAIN);
        }
    } else if (machine.lastState == kStateFlush) {
        draining_ = true;
    }
    if (result == 0) {
        result = video != nullptr ? video->GetFrameConvert(frame) : audio->GetFrameConvert(frame);
    }

    if (result == 0) {
        if (audio != nullptr && frame->pts != AV_NOPTS_VALUE) {
            const AVCodecContext* encoder = machine.encoders[kind]->CodecContext();
            // pts counts samples at the encoder's rate; for example, 44100 at 44100 Hz with a time
            // base of 1/1000 becomes 1000.
            frame->pts =
                av_rescale_q(frame->pts, AVRational{1, encoder->sample_rate}, encoder->time_base);
        }
        chosenState = kStateEnCode;
    } else if (result == AVERROR_EOF || (result == AVERROR(EAGAIN) && draining_)) {
        // A drained converter that asks for input has nothing left either.
        chosenState = kStateFlush;
    } else if (result != AVERROR(EAGAIN)) {
        RecordStateFailure(machine, &record, result, kWhere);
        chosenState = kStateError;
    }
    // EAGAIN goes back to DeCode without failing; the caller sees the raw code.
    return result;
}
