/*
 * Drives a conversion's progress reports and frame thinning from inside the state machine's loop.
 * StatePrepare runs between steps, looks at the state just left and calls the matching After step;
 * when that state is Init, it also sets the progress path and the frame interval. Read and write
 * reports each fire once their countdown drops below zero, after which the countdown restarts at
 * progressInterval. A decoded video frame whose interval slot is not past the last kept one is
 * unreferenced, and the machine goes back to decoding. A pending stop on the runner stops the
 * machine.
 */
#include "engine/pipeline/convert_hook.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "engine/av_rational.h"
#include "engine/codec/stream_helpers.h"
#include "engine/pipeline/state_machine.h"
#include "platform/utf.h"

namespace {

// Packet times become AV_TIME_BASE units (microseconds), so that they compare with the input's
// duration.
int64_t ToMicroseconds(int64_t ts, AVRational timeBase) {
    return av_rescale_q(ts, timeBase, AV_TIME_BASE_Q);
}

}  // namespace

AVRational ConvertHook::FrameInterval(AVRational rate, double frameRateFactor) {
    // An unknown rate (0/1 from FFmpeg's guess) would map every frame after
    // the first to slot 0 and drop it.
    if (!IsPositive(rate)) return AVRational{0, 0};
    // The factor as a fraction with terms up to 1000, e.g. 0.5 gives 1/2.
    AVRational factor = av_d2q(frameRateFactor, 1000);
    // A zero term means no usable factor; a negative one would drop every
    // frame after the first.
    if (!IsPositive(factor)) factor = AVRational{1, 1};
    // Frame length 1/rate divided by the factor: 25/1 at factor 1/2 gives (1/25) / (1/2) = 2/25
    // seconds, so 12.5 frames a second are kept.
    const AVRational interval = av_div_q(AVRational{rate.den, rate.num}, factor);
    return IsPositive(interval) ? interval : AVRational{0, 0};
}

AVFormatContext* ConvertHook::InputFormat(StateMachine& machine) {
    return machine.demuxer ? machine.demuxer->FormatContext() : nullptr;
}

AVRational ConvertHook::EncoderTimeBase(StateMachine& machine, int kind) {
    const MCEnCoderBase* encoder = machine.encoders[kind].get();
    const AVCodecContext* context = encoder != nullptr ? encoder->CodecContext() : nullptr;
    return context != nullptr ? context->time_base : AVRational{0, 0};
}

AVRational ConvertHook::AdjustRate(AVStream* stream, AVRational guessed) {
    return AdjustFrameRate(stream, guessed);
}

int ConvertHook::StatePrepare(StateMachine& machine) {
    // Init has no case in the switch; its setup runs when Init was the state just left.
    if (machine.lastState == kStateInit) AfterInit(machine);

    switch (machine.lastState) {
        case kStateDeMux:
            AfterRead(machine);
            break;
        case kStateDeCode:
            AfterDecode(machine);
            break;
        case kStateEnCode:
            AfterEncode(machine);
            break;
        default:
            break;
    }

    // Checked after every step, so a Stop call or a listener's stop request ends the machine
    // before its next state runs.
    if (runner != nullptr && runner->StopPending()) machine.Stop();
    return 0;
}

void ConvertHook::AfterInit(StateMachine& machine) {
    progressPath = platform::Utf8ToWide(machine.srcPath);
    AVStream* video = machine.inStreams[AVMEDIA_TYPE_VIDEO];
    AVFormatContext* input = InputFormat(machine);
    if (video == nullptr || input == nullptr) return;
    // Without a video stream or an input context, frameInterval stays {0, 0} and no frame is
    // thinned.
    const AVRational rate = AdjustRate(video, av_guess_frame_rate(input, video, nullptr));
    frameInterval = FrameInterval(rate, machine.param.frameRateFactor);
}

int64_t ConvertHook::KnownDuration(StateMachine& machine) {
    const AVFormatContext* input = InputFormat(machine);
    if (input == nullptr || input->duration == AV_NOPTS_VALUE) return 0;
    return input->duration;
}

void ConvertHook::AfterRead(StateMachine& machine) {
    // The countdown starts at 0, so the first packet reports; with progressInterval 4, every fifth
    // packet reports after that.
    if (--readCountdown >= 0) return;
    readCountdown = machine.param.progressInterval;
    if (runner == nullptr) return;

    const int64_t duration = KnownDuration(machine);
    // Without a known duration, progress falls back to bytes read over the input size.
    if (duration != 0) {
        runner->ReportReadProgress(progressPath, machine.lastReadDts, duration);
    } else {
        runner->ReportReadProgress(progressPath, machine.bytesRead, machine.inputSize);
    }

    // A copied packet goes straight to the muxer: it is written progress too.
    const int kind = machine.curKind;
    // Only a packet headed for the muxer, of a stream kind that is copied, counts as written; kind
    // is range-checked before streamCopy is indexed.
    if (machine.nextState != kStateMux || kind < 0 || kind >= kMCStreamKinds ||
        !machine.streamCopy[kind]) {
        return;
    }
    const AVStream* out = machine.outStreams[kind];
    if (duration != 0 && out != nullptr) {
        runner->ReportProgress(progressPath, ToMicroseconds(machine.packet->dts, out->time_base),
                               duration);
    } else {
        runner->ReportProgress(progressPath, machine.bytesRead, machine.inputSize);
    }
}

void ConvertHook::AfterDecode(StateMachine& machine) {
    AVFrame* frame = machine.frame.get();
    const AVStream* video = machine.inStreams[AVMEDIA_TYPE_VIDEO];
    if (machine.nextState != kStateConvert || machine.curKind != AVMEDIA_TYPE_VIDEO ||
        frame == nullptr || frame->pts == AV_NOPTS_VALUE || video == nullptr ||
        !IsPositive(frameInterval)) {
        return;
    }
    // The pts in interval units, rounded to nearest with halves up: at interval 2/25 and time base
    // 1/25, pts 0 to 4 give slots 0, 1, 1, 2, 2, so pts 0, 1 and 3 are kept.
    const int64_t slot = av_rescale_q(frame->pts, video->time_base, frameInterval);
    // lastKeptSlot starts at -1, so the first frame at slot 0 or above is always kept.
    if (slot > lastKeptSlot) {
        lastKeptSlot = slot;
        return;
    }
    // Dropped: as if the Convert state had asked the decoder for more.
    av_frame_unref(frame);
    // Rewriting both states makes the next step decode another frame instead of converting this
    // one.
    machine.lastState = kStateConvert;
    machine.nextState = kStateDeCode;
}

void ConvertHook::AfterEncode(StateMachine& machine) {
    // Only encoder output headed for the muxer counts; the countdown works as it does on the read
    // side.
    if (machine.nextState != kStateMux) return;
    if (--writeCountdown >= 0) return;
    writeCountdown = machine.param.progressInterval;
    if (runner == nullptr) return;

    const int64_t duration = KnownDuration(machine);
    const int kind = machine.curKind;
    const AVRational timeBase =
        kind >= 0 && kind < kMCStreamKinds ? EncoderTimeBase(machine, kind) : AVRational{0, 0};
    // Encoder DTS is used only with a positive encoder time base; otherwise bytes read stand in
    // for it.
    if (duration != 0 && IsPositive(timeBase)) {
        runner->ReportProgress(progressPath, ToMicroseconds(machine.packet->dts, timeBase),
                               duration);
    } else {
        runner->ReportProgress(progressPath, machine.bytesRead, machine.inputSize);
    }
}
