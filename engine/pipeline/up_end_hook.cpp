#include "engine/pipeline/up_end_hook.h"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include "engine/av_rational.h"
#include "engine/codec/stream_helpers.h"
#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"
#include "engine/video/image_convert.h"
#include "platform/utf.h"

namespace {

constexpr const char* kWherePrepare = "UpEndHook::StatePrepare";
constexpr const char* kWhereNextWindow = "UpEndHook::NextWindow";

AVFormatContext* InputFormat(const StateMachine& machine) {
    return machine.demuxer ? machine.demuxer->FormatContext() : nullptr;
}

// The end of the input on its own timeline (container start plus duration);
// INT64_MAX when the duration is unknown.
int64_t InputEnd(const StateMachine& machine) {
    const int64_t duration = InputDuration(machine);
    if (duration <= 0) return INT64_MAX;
    const AVFormatContext* input = InputFormat(machine);
    const int64_t start = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    return SaturatingAdd(start, duration);
}

// Bytes the decoded frames of span microseconds take, as the window would
// hold them: pictures at the guessed frame rate and 3 bytes a pixel, or, for
// an input without pictures, the sound's samples.
double WindowBytes(const StateMachine& machine, int64_t span) {
    const double seconds = static_cast<double>(span) / AV_TIME_BASE;
    const MCDeCoderBase* video = machine.decoders[AVMEDIA_TYPE_VIDEO].get();
    AVStream* videoStream = machine.inStreams[AVMEDIA_TYPE_VIDEO];
    if (video != nullptr && video->CodecContext() != nullptr && videoStream != nullptr) {
        const AVCodecContext* context = video->CodecContext();
        AVRational rate = AdjustFrameRate(
            videoStream, av_guess_frame_rate(InputFormat(machine), videoStream, nullptr));
        if (!IsPositive(rate)) rate = AVRational{30, 1};
        return seconds * av_q2d(rate) * context->width * context->height * 3.0;
    }
    const MCDeCoderBase* audio = machine.decoders[AVMEDIA_TYPE_AUDIO].get();
    if (audio != nullptr && audio->CodecContext() != nullptr) {
        const AVCodecContext* context = audio->CodecContext();
        return seconds * context->sample_rate * av_get_bytes_per_sample(context->sample_fmt) *
               context->ch_layout.nb_channels;
    }
    return 0;
}

}  // namespace

int UpEndHook::StatePrepare(StateMachine& machine) {
    if (machine.nextState == kStateInit) {
        if (machine.lastState == kStateError) progressText = platform::Utf8ToWide(machine.srcPath);
        BeforeInit(machine);
    } else {
        // Once everything is handed out, the ordinary Flush runs as in a plain
        // conversion (it decodes a cover picture once).
        if (machine.lastState == kStateDeCode && machine.nextState == kStateConvert && !finished) {
            AfterDecode(machine);
        }
        if (machine.nextState == kStateFlush && !finished) SteerFlush(machine);
        if (machine.nextState == kStateDeCode && doneCount >= kMCStreamKinds && !finished) {
            PopNext(machine);
        }
        if (machine.lastState == kStateInit && machine.nextState == kStateDeMux) {
            NextWindow(machine);
        }
        if (machine.lastState == kStateConvert && machine.nextState == kStateEnCode) {
            AfterConvert(machine);
        }
    }
    if (StopRequested()) machine.Stop();
    return 0;
}

void UpEndHook::BeforeInit(StateMachine& machine) {
    MCConvertParam& param = machine.param;
    // Every frame is decoded and re-stamped on the reversed timeline.
    param.allowStreamCopy = false;
    param.shiftToZero = false;
    // Subtitles cannot be kept in frame stacks, and a subtitle stream would
    // hold every window open until the end of the input.
    param.keepSubtitle = false;
}

void UpEndHook::AfterDecode(StateMachine& machine) {
    const int kind = machine.curKind;
    AVFrame* frame = machine.frame.get();
    // Nothing goes from the decoder straight on: decode the next frame.
    machine.lastState = kStateConvert;
    machine.nextState = kStateDeCode;
    if (frame == nullptr) return;

    const int64_t time = kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO
                             ? DecodedTime(machine, kind)
                             : INT64_MIN;
    if (time == INT64_MIN) {
        av_frame_unref(frame);
        return;
    }
    if (time >= windowEnd) {
        // The windows already played hold it.
        if (!kindDone[kind]) {
            kindDone[kind] = true;
            ++doneCount;
        }
        av_frame_unref(frame);
        return;
    }
    if (kind == AVMEDIA_TYPE_AUDIO && skipFirstAudio) {
        // The first sound after a seek into the middle may be cut short.
        skipFirstAudio = false;
        av_frame_unref(frame);
        return;
    }

    MCFrameStack& stack = kind == AVMEDIA_TYPE_AUDIO ? audioFrames : videoFrames;
    const int result = stack.Push(frame);
    if (result < 0) {
        av_frame_unref(frame);
        Fail(machine, result);
        return;
    }
    const bool open = windowEnd == INT64_MAX;
    if (time < windowStart || open) {
        windowStart = std::min(windowStart, time);
        latestKept_ = std::max(latestKept_, time);
        if (WindowTooLarge(machine)) Fail(machine, AVERROR(ENOMEM));
    }
}

bool UpEndHook::WindowTooLarge(const StateMachine& machine) const {
    // A window of unknown end holds what it kept so far.
    const int64_t end = windowEnd == INT64_MAX ? latestKept_ : windowEnd;
    return WindowBytes(machine, SaturatingSub(end, windowStart)) > kMaxWindowBytes;
}

void UpEndHook::Fail(StateMachine& machine, int code) {
    RecordStateFailure(machine, nullptr, code, kWherePrepare);
    machine.lastState = kStateError;
    machine.nextState = kStateEnd;
}

void UpEndHook::SteerFlush(StateMachine& machine) {
    const int last = machine.lastState;
    if (last != kStateDeMux && last != kStateDeCode) return;

    machine.curKind = -1;
    flushKind = NextDrainKind(machine, flushKind);
    if (flushKind >= AVMEDIA_TYPE_SUBTITLE) {
        // Every decoder is drained: the window is read.
        doneCount = kMCStreamKinds;
        machine.lastState = kStateConvert;
        machine.nextState = kStateDeCode;
        return;
    }
    DrainDecoder(machine, flushKind);
}

void UpEndHook::PopNext(StateMachine& machine) {
    AVFrame* frame = machine.frame.get();
    if (frame != nullptr && audioFrames.Pop(frame) == 0) {
        machine.curKind = AVMEDIA_TYPE_AUDIO;
    } else if (frame != nullptr && videoFrames.Pop(frame) == 0) {
        machine.curKind = AVMEDIA_TYPE_VIDEO;
    } else {
        // The window is played out.
        const bool kept = windowStart < windowEnd;
        bool earlier = false;
        if (kept) {
            seekSpan = kWindowSpan;
            earlier = windowStart > machine.startTime;
        } else {
            // The seek landed after the window's end, so nothing was kept:
            // seek further back next time. A window read from the very start
            // that keeps nothing means nothing earlier exists.
            seekSpan = SaturatingAdd(seekSpan, seekSpan);
            earlier = seekTarget > machine.startTime;
        }
        if (earlier) {
            machine.lastState = kStateInit;
            machine.nextState = kStateDeMux;
        } else {
            Finish(machine);
        }
        return;
    }
    machine.lastState = kStateDeCode;
    machine.nextState = kStateConvert;
}

void UpEndHook::Finish(StateMachine& machine) {
    finished = true;
    // What the decoders still hold lies in windows already played.
    for (auto& decoder : machine.decoders) {
        if (decoder) decoder->FlushDeCoder();
    }
    machine.lastState = kStateDeMux;
    machine.nextState = kStateFlush;
}

void UpEndHook::NextWindow(StateMachine& machine) {
    if (windowCount++ == 0) {
        const int64_t end = InputEnd(machine);
        windowEnd = end == INT64_MAX ? INT64_MAX : SaturatingSub(end, kWindowGap);
    } else {
        windowEnd = SaturatingSub(windowStart, kWindowGap);
    }
    windowStart = windowEnd;
    latestKept_ = INT64_MIN;
    flushKind = -1;
    doneCount = 0;
    kindDone.fill(false);
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        if (machine.decoders[kind]) machine.decoders[kind]->FlushDeCoder();
        // A cover picture is not read with the packets: it is written at the end.
        if (machine.outStreams[kind] == nullptr || IsAttachedPicture(machine.inStreams[kind])) {
            kindDone[kind] = true;
            ++doneCount;
        }
    }

    // Burned-in source subtitles are read forward in time; backwards they
    // would have to be read anew for every window.
    if (auto* image = dynamic_cast<MCImageConvertBase*>(machine.videoConverter.get())) {
        image->effect.sourceSubtitleFile.clear();
    }
    if (RestartVideoConverter(machine, -1, kWhereNextWindow) != 0) {
        machine.nextState = kStateError;
        return;
    }

    // An input of unknown length is one window, read from its start.
    seekTarget = windowEnd == INT64_MAX
                     ? machine.startTime
                     : std::max(SaturatingSub(windowEnd, seekSpan), machine.startTime);
    skipFirstAudio = seekTarget > machine.startTime;
    if (!SeekWindow(machine) && !StopRequested()) {
        machine.lastState = kStateInit;
        machine.nextState = kStateError;
    }
}

bool UpEndHook::SeekWindow(StateMachine& machine) {
    MCDeMuxerBase* demuxer = machine.demuxer.get();
    if (demuxer == nullptr) return false;
    // Nothing read yet and the window is read from the start: reading is
    // already there.
    if (machine.bytesRead == 0 && seekTarget <= machine.startTime) return true;

    return SeekInput(*demuxer, seekTarget, false, runner);
}

void UpEndHook::AfterConvert(StateMachine& machine) {
    if (--progressCountdown > 0) return;
    progressCountdown = machine.param.progressInterval;
    const int kind = machine.curKind;
    const AVFrame* frame = machine.frame.get();
    const int64_t duration = InputDuration(machine);
    if (runner == nullptr || frame == nullptr || frame->pts == AV_NOPTS_VALUE ||
        (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO) || duration <= 0) {
        return;
    }
    const AVRational timeBase = EncoderTimeBase(machine, kind);
    if (!IsPositive(timeBase)) return;
    const int64_t time = av_rescale_q(frame->pts, timeBase, AV_TIME_BASE_Q);
    // Output time counted in input time.
    const auto done = static_cast<int64_t>(static_cast<double>(time) * machine.param.effect.speed);
    runner->ReportProgress(progressText, done, duration);
}
