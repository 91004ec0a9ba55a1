#include "engine/pipeline/title_hook.h"

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include "engine/codec/stream_helpers.h"
#include "engine/path_helpers.h"
#include "engine/pipeline/hook_support.h"
#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"
#include "platform/utf.h"

int TitlePageHook::StatePrepare(StateMachine& machine) {
    if (machine.nextState == kStateInit) {
        // The title picture and the shifted main input are re-encoded.
        machine.param.allowStreamCopy = false;
    }
    const bool titlePass = pass == 1;
    if (titlePass && machine.lastState == kStateEnCode && machine.nextState == kStateConvert) {
        // The title picture is in the encoder: on to the main input.
        machine.lastState = kStateInit;
        machine.nextState = kStateDeMux;
    }
    if (titlePass && machine.nextState == kStateFlush) SteerFlush(machine);

    if (machine.lastState == kStateInit && machine.nextState == kStateDeMux) {
        const int result = StateInit(machine);
        if (StopRequested()) machine.Stop();
        return result;
    }
    if (titlePass && machine.lastState == kStateDeMux && machine.nextState == kStateDeCode &&
        machine.curKind != AVMEDIA_TYPE_VIDEO) {
        // Only the title's pictures matter.
        machine.nextState = kStateDeMux;
    }
    if (titlePass && !titleDone && machine.lastState == kStateDeCode &&
        machine.nextState == kStateConvert) {
        TakeOrHold(machine);
    }
    if (machine.lastState == kStateConvert) AfterConvert(machine);
    if (StopRequested()) machine.Stop();
    return 0;
}

bool TitlePageHook::TitleFromSource(const StateMachine& machine) const {
    return SameFile(titlePath, machine.srcPath);
}

void TitlePageHook::SteerFlush(StateMachine& machine) {
    const bool hasVideo = machine.outStreams[AVMEDIA_TYPE_VIDEO] != nullptr;
    if (!flushing && hasVideo) {
        // The decoder may still hold the very picture wanted.
        flushing = true;
        AVPacket* packet = machine.packet.get();
        av_packet_unref(packet);
        const AVStream* in = machine.inStreams[AVMEDIA_TYPE_VIDEO];
        if (in != nullptr) packet->stream_index = in->index;
        machine.curKind = AVMEDIA_TYPE_VIDEO;
        machine.lastState = kStateDeMux;
        machine.nextState = kStateDeCode;
        return;
    }
    if (flushing && hasVideo && heldFrame && heldFrame->buf[0] != nullptr && machine.frame) {
        // The input ended before titleStart: its last picture is the title.
        titleDone = true;
        av_frame_unref(machine.frame.get());
        av_frame_move_ref(machine.frame.get(), heldFrame.get());
        machine.curKind = AVMEDIA_TYPE_VIDEO;
        machine.lastState = kStateDeCode;
        machine.nextState = kStateConvert;
        return;
    }
    machine.lastState = kStateInit;
    machine.nextState = kStateDeMux;
}

void TitlePageHook::TakeOrHold(StateMachine& machine) {
    AVFrame* frame = machine.frame.get();
    if (machine.curKind != AVMEDIA_TYPE_VIDEO || frame == nullptr) return;
    if (frame->pts == AV_NOPTS_VALUE) frame->pts = 0;
    const AVStream* in = machine.inStreams[AVMEDIA_TYPE_VIDEO];
    int64_t time = in != nullptr ? RescaleTime(frame->pts, in->time_base, AV_TIME_BASE_Q) : 0;
    // titleStart counts from the title input's start, as shifted frames do.
    if (!machine.param.shiftToZero) time = SaturatingSub(time, machine.startTime);
    if (time >= titleStart) {
        titleDone = true;
        return;
    }
    if (!heldFrame) return;
    av_frame_unref(heldFrame.get());
    av_frame_move_ref(heldFrame.get(), frame);
    machine.lastState = kStateConvert;
    machine.nextState = kStateDeCode;
}

void TitlePageHook::AfterConvert(StateMachine& machine) {
    // Also ends the gap filling switched on for the pass's first sound.
    const int kind = KindToEncode(machine);
    if (kind < 0) return;

    AVFrame* frame = machine.frame.get();
    const AVRational timeBase = EncoderTimeBase(machine, kind);
    const bool subtitle = kind == AVMEDIA_TYPE_SUBTITLE;
    if (pass == 1) {
        if (subtitle) {
            machine.subtitle.pts = 0;
        } else if (frame != nullptr) {
            frame->pts = 0;
            titleEncoded_ = true;
        }
    } else if (subtitle) {
        machine.subtitle.pts = SaturatingAdd(machine.subtitle.pts, titleOffset);
    } else if (frame != nullptr && frame->pts != AV_NOPTS_VALUE) {
        // The sound converter keeps the input's timeline (it starts with the
        // silence under the title), so sound moves like the pictures.
        frame->pts = SaturatingAdd(frame->pts, RescaleTime(titleOffset, AV_TIME_BASE_Q, timeBase));
    }

    if (--progressCountdown > 0) return;
    progressCountdown = machine.param.progressInterval;
    if (runner == nullptr) return;
    if (subtitle) {
        runner->ReportProgress(progressText, machine.subtitle.pts, totalDuration);
    } else if (frame != nullptr) {
        runner->ReportProgress(progressText, frame->pts,
                               RescaleTime(totalDuration, AV_TIME_BASE_Q, timeBase));
    }
}

int TitlePageHook::StateInit(StateMachine& machine) {
    ++pass;
    if (pass == 1 && totalDuration == 0) {
        // The machine's Init opened the main input.
        const int64_t duration = InputDuration(machine);
        if (duration > 0) totalDuration = SaturatingAdd(duration, titleOffset);
    }
    auto* video = dynamic_cast<MCImageConvertBase*>(machine.videoConverter.get());
    if (pass == 1 && video != nullptr && TitleFromSource(machine)) {
        // Subtitles burned into the source stay burned into its title picture.
        savedSubtitleFile = video->effect.sourceSubtitleFile;
    }

    DropInput(machine);
    progressText = platform::Utf8ToWide(machine.srcPath);
    const std::string& path = pass == 1 ? titlePath : machine.srcPath;
    int result = OpenNextInput(machine, path, kWhereInit);
    if (result != 0) return result;
    if (pass == 1 && TitleFromSource(machine) &&
        machine.demuxer->SeekStream(-1, titleStart, false) != 0) {
        // Reading from the start finds the picture too, only later.
        machine.demuxer->error = MCError{};
    }

    if (!heldFrame) heldFrame.reset(av_frame_alloc());
    if (!heldFrame) {
        machine.nextState = kStateError;
        return RecordStateFailure(machine, nullptr, AVERROR(ENOMEM), kWhereInit);
    }

    machine.inStreams[AVMEDIA_TYPE_VIDEO] = BestInputStream(machine, AVMEDIA_TYPE_VIDEO);
    if (pass != 1) {
        // The title pass skips everything but pictures: a sound or subtitle
        // stream it cannot decode must not fail the run.
        machine.inStreams[AVMEDIA_TYPE_AUDIO] = BestInputStream(machine, AVMEDIA_TYPE_AUDIO);
        machine.inStreams[AVMEDIA_TYPE_SUBTITLE] = BestInputStream(machine, AVMEDIA_TYPE_SUBTITLE);
    }
    result = OpenDecoders(machine);
    machine.startTime = EarliestStart(machine);
    if (result != 0) {
        machine.nextState = kStateError;
        return result;
    }
    if (pass == 1) titleStart = SaturatingSub(titleStart, machine.startTime);
    return 0;
}

int TitlePageHook::OpenDecoders(StateMachine& machine) {
    return OpenInputDecoders(machine, kWhereInit, [this, &machine](int kind) {
        return kind == AVMEDIA_TYPE_VIDEO ? RestartVideo(machine) : RestartAudio(machine);
    });
}

int TitlePageHook::RestartVideo(StateMachine& machine) {
    if (auto* base = dynamic_cast<MCImageConvertBase*>(machine.videoConverter.get())) {
        MCVideoEffectParam& effect = base->effect;
        // Each pass shows its own input as that input is displayed: the turn
        // comes from this input's display matrix and replaces the last one.
        effect.extraRotation =
            static_cast<int32_t>(GetRotation(machine.inStreams[AVMEDIA_TYPE_VIDEO]));
        effect.sourceSubtitleFile = savedSubtitleFile;
        effect.keepAspect = pass == 1 ? titleKeepAspect : machine.param.effect.keepAspect;
        effect.rotation = pass == 1 ? titleRotation : machine.param.effect.rotation;
    }
    int64_t start = -1;  // the title picture: the new grid starts where it lands
    if (pass != 1) {
        // The main pictures follow the title picture, which stays on screen
        // until the first of them.
        const int64_t shift =
            RescaleTime(titleOffset, AV_TIME_BASE_Q, EncoderTimeBase(machine, AVMEDIA_TYPE_VIDEO));
        start = SaturatingSub(titleEncoded_ ? VideoFramePeriod(machine) : 0, shift);
    }
    return RestartVideoConverter(machine, start, kWhereInit);
}

int TitlePageHook::RestartAudio(StateMachine& machine) {
    if (!machine.audioConverter) return 0;
    const int rate = machine.decoders[AVMEDIA_TYPE_AUDIO]->CodecContext()->sample_rate;
    const int64_t lead =
        rate > 0 ? RescaleTime(titleOffset, AV_TIME_BASE_Q, AVRational{1, rate}) : 0;
    // The sound starts after silence under the title.
    const int result = RestartAudioConverter(machine, -lead, kWhereInit);
    return result != 0 ? result : SendLeadSilence(machine, -lead, kWhereInit);
}
