#include "engine/pipeline/merge_hook.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
}

#include "engine/codec/stream_helpers.h"
#include "engine/pipeline/hook_support.h"
#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"
#include "platform/utf.h"

namespace {

constexpr const char* kWhereNextInput = "MergeHook::NextInput";
constexpr const char* kWhereSteerFlush = "MergeHook::SteerFlush";

}  // namespace

int MergeHook::StatePrepare(StateMachine& machine) {
    if (listener != nullptr) listener->OnMergeStep(inputIndex, machine.nextState);

    if (machine.nextState == kStateInit) {
        BeforeInit(machine);
    } else {
        if (machine.lastState == kStateDeMux && machine.nextState == kStateDeCode) {
            AfterRead(machine);
        }
        if (machine.nextState == kStateFlush) {
            if (doneCount < kMCStreamKinds && !LastInput()) {
                SteerFlush(machine);
            } else {
                DrainOrphanEncoders(machine);
            }
        }
        if (machine.lastState == kStateConvert) AfterConvert(machine);
    }

    int result = 0;
    if (machine.lastState == kStateInit && machine.nextState == kStateDeMux) {
        result = NextInput(machine);
    }
    if (StopRequested()) machine.Stop();
    return result;
}

void MergeHook::BeforeInit(StateMachine& machine) {
    // Copied packets cannot be moved onto the joined timeline.
    machine.param.allowStreamCopy = false;
    machine.param.shiftToZero = true;
}

void MergeHook::AfterRead(StateMachine& machine) {
    if (--readCountdown >= 0) return;
    readCountdown = machine.param.progressInterval;
    if (runner == nullptr) return;

    const int64_t duration = InputDuration(machine);
    if (duration <= 0) {
        runner->ReportReadProgress(progressText, machine.bytesRead, machine.inputSize);
        return;
    }
    const AVPacket* packet = machine.packet.get();
    const AVFormatContext* input = machine.demuxer->FormatContext();
    int64_t time = 0;
    if (packet->stream_index >= 0 &&
        static_cast<unsigned>(packet->stream_index) < input->nb_streams) {
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts != AV_NOPTS_VALUE) {
            time = RescaleTime(ts, input->streams[packet->stream_index]->time_base, AV_TIME_BASE_Q);
        }
    }
    runner->ReportReadProgress(progressText, time, duration);
}

void MergeHook::SteerFlush(StateMachine& machine) {
    if (runner != nullptr) {
        runner->ReportProgress(progressText, 100, 100);
        runner->ReportReadProgress(progressText, 100, 100);
    }

    const int last = machine.lastState;
    if (last == kStateDeMux || last == kStateEnCode) {
        machine.curKind = -1;
        flushKind = NextDrainKind(machine, flushKind);
        if (flushKind >= AVMEDIA_TYPE_SUBTITLE) {
            ++inputIndex;
            machine.lastState = kStateInit;
            machine.nextState = kStateDeMux;
            return;
        }
        const int kind = flushKind;
        AVStream* in = machine.inStreams[kind];
        AVPacket* packet = machine.packet.get();
        av_packet_unref(packet);
        if (kind == AVMEDIA_TYPE_VIDEO && IsAttachedPicture(in) &&
            IsAttachedPicture(machine.outStreams[kind]) &&
            machine.demuxer->GetAttachedPic(packet) == 0 && packet->data != nullptr) {
            // Cover art is never read as a packet: it is decoded here, once,
            // and the empty packet that follows drains it through.
            const int64_t at = RescaleTime(-offset, AV_TIME_BASE_Q, in->time_base);
            packet->pts = at;
            packet->dts = at;
            machine.decoders[kind]->SendPacket(packet);
        }
        DrainDecoder(machine, kind);
        return;
    }

    if (machine.curKind == AVMEDIA_TYPE_AUDIO && last == kStateDeCode && machine.audioConverter) {
        // The sound converter holds samples back until it is told the input
        // has ended.
        MCIAudioConvert& converter = *machine.audioConverter;
        const int result = converter.FlushConvert();
        if (result < 0) {
            RecordStateFailure(machine, &converter.error, result, kWhereSteerFlush);
            machine.nextState = kStateError;
            return;
        }
        machine.lastState = kStateFlush;
        machine.nextState = kStateConvert;
        return;
    }
    if (last == kStateDeCode || last == kStateConvert) {
        // This kind is drained; reading on meets the end again and the next
        // kind follows.
        machine.lastState = kStateFlush;
        machine.nextState = kStateDeMux;
    }
}

void MergeHook::DrainOrphanEncoders(StateMachine& machine) {
    if (machine.nextState != kStateFlush) return;
    if (machine.lastState != kStateDeMux && machine.lastState != kStateEnCode) return;
    for (int kind = 0; kind < AVMEDIA_TYPE_SUBTITLE; ++kind) {
        if (orphanDrained_[kind] || !machine.encoders[kind] ||
            machine.outStreams[kind] == nullptr || machine.streamCopy[kind] ||
            machine.decoders[kind]) {
            continue;
        }
        // The Flush state drains an encoder right away when the converter
        // is done; these encoders still hold the tail of an earlier input.
        orphanDrained_[kind] = true;
        machine.curKind = kind;
        machine.lastState = kStateConvert;
        return;
    }
}

bool MergeHook::CountDone(int kind) {
    if (kindDone[kind]) return false;
    kindDone[kind] = true;
    ++doneCount;
    return true;
}

void MergeHook::AfterConvert(StateMachine& machine) {
    // Also ends the gap filling NextInput switched on for the input's first sound.
    const int kind = KindToEncode(machine);
    if (kind < 0) return;

    AVFrame* frame = machine.frame.get();
    const AVRational timeBase = EncoderTimeBase(machine, kind);
    const bool stamped =
        kind == AVMEDIA_TYPE_SUBTITLE || (frame != nullptr && frame->pts != AV_NOPTS_VALUE);
    int64_t decoded = 0;  // the frame's own time, microseconds
    int64_t end = 0;      // where the output has got to, microseconds
    int64_t newLast = lastPts[kind];
    if (kind == AVMEDIA_TYPE_SUBTITLE) {
        decoded = machine.subtitle.pts;
        machine.subtitle.pts = SaturatingAdd(machine.subtitle.pts, offset);
        newLast = std::max(newLast, static_cast<int64_t>(machine.subtitle.pts));
        end = machine.subtitle.pts;
    } else if (!stamped) {
        end = RescaleTime(lastPts[kind], timeBase, AV_TIME_BASE_Q);
    } else if (kind == AVMEDIA_TYPE_VIDEO) {
        decoded = RescaleTime(frame->pts, timeBase, AV_TIME_BASE_Q);
        end = SaturatingAdd(decoded, offset);
        frame->pts = RescaleTime(end, AV_TIME_BASE_Q, timeBase);
        newLast = videoWritten_ ? std::max(newLast, frame->pts) : frame->pts;
    } else {
        frame->pts = SaturatingAdd(frame->pts, RescaleTime(offset, AV_TIME_BASE_Q, timeBase));
        if (frame->pts >= lastPts[kind]) {
            const int rate = frame->sample_rate > 0 ? frame->sample_rate : timeBase.den;
            newLast = SaturatingAdd(frame->pts,
                                    RescaleTime(frame->nb_samples, AVRational{1, rate}, timeBase));
        }
        end = RescaleTime(newLast, timeBase, AV_TIME_BASE_Q);
        decoded = SaturatingSub(end, offset);
    }

    if (end > lengthLimit) {
        DropConverted(machine, kind);
        // Only the kind that completes the count sends the run to its end;
        // drops during that final drain must not start it again.
        if (CountDone(kind) && doneCount >= kMCStreamKinds) {
            machine.lastState = kStateDeMux;
            machine.nextState = kStateFlush;
            DrainOrphanEncoders(machine);
        }
        return;
    }
    if (kind == AVMEDIA_TYPE_VIDEO && IsAttachedPicture(machine.outStreams[kind])) {
        if (!coverPending) {
            // One cover picture per output.
            if (frame != nullptr) av_frame_unref(frame);
            av_packet_unref(machine.packet.get());
            machine.lastState = kStateDeCode;
            machine.nextState = kStateDeMux;
            return;
        }
        coverPending = false;
    }
    lastPts[kind] = newLast;
    if (kind == AVMEDIA_TYPE_VIDEO && stamped) videoWritten_ = true;

    if (--writeCountdown >= 0) return;
    writeCountdown = machine.param.progressInterval;
    if (runner == nullptr) return;
    const int64_t duration = InputDuration(machine);
    if (duration > 0) {
        runner->ReportProgress(progressText, decoded, duration);
    } else {
        runner->ReportProgress(progressText, machine.bytesRead, machine.inputSize);
    }
}

int64_t MergeHook::GapBefore(const MCConvertParam& param, int index) {
    const size_t entry = static_cast<size_t>(index - 1);
    if (index <= 0 || entry >= param.mergeGaps.size()) return kDefaultGap;
    // Inputs cannot overlap on one timeline: a negative gap counts as none.
    return std::max<int64_t>(0, param.mergeGaps[entry]);
}

int MergeHook::NextInput(StateMachine& machine) {
    flushKind = -1;
    auto* video = dynamic_cast<MCImageConvertBase*>(machine.videoConverter.get());
    if (video != nullptr) {
        video->effect.sourceSubtitleFile.clear();
        video->effect.extraRotation = 0;
    }
    if (runner != nullptr) runner->ResetProgress();

    if (inputIndex > 0 && machine.lastReadDts >= 0) {
        // The container's length when it knows one, else as far as reading got.
        const int64_t length = std::max(machine.lastReadDts, InputDuration(machine));
        offset = SaturatingAdd(offset, SaturatingAdd(length, GapBefore(machine.param, inputIndex)));
    }

    DropInput(machine);
    machine.lastReadDts = 0;
    machine.bytesRead = 0;
    doneCount = 0;
    kindDone.fill(false);
    if (inputIndex < 0 || inputIndex >= static_cast<int>(inputs.size())) {
        machine.nextState = kStateError;
        return RecordStateFailure(machine, nullptr, AVERROR(EINVAL), kWhereNextInput);
    }
    const std::string& path = inputs[static_cast<size_t>(inputIndex)];
    progressText = platform::Utf8ToWide(path);

    int result = OpenNextInput(machine, path, kWhereNextInput);
    if (result != 0) return result;

    if (coverPending) {
        machine.inStreams[AVMEDIA_TYPE_VIDEO] = BestInputStream(machine, AVMEDIA_TYPE_VIDEO);
    }
    machine.inStreams[AVMEDIA_TYPE_AUDIO] = BestInputStream(machine, AVMEDIA_TYPE_AUDIO);
    if (machine.param.keepSubtitle) {
        machine.inStreams[AVMEDIA_TYPE_SUBTITLE] = BestInputStream(machine, AVMEDIA_TYPE_SUBTITLE);
    }
    ChooseSubtitle(machine);

    result = OpenDecoders(machine);
    machine.startTime = EarliestStart(machine);
    // A kind this input does not feed cannot hold the length limit open.
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        if (!machine.decoders[kind]) CountDone(kind);
    }
    if (result != 0) machine.nextState = kStateError;
    return result;
}

void MergeHook::ChooseSubtitle(StateMachine& machine) {
    const AVStream* in = machine.inStreams[AVMEDIA_TYPE_SUBTITLE];
    if (in == nullptr) return;
    const bool inText = IsTextSubtitleCodec(in->codecpar->codec_id);
    const AVStream* out = machine.outStreams[AVMEDIA_TYPE_SUBTITLE];
    if (out != nullptr && inText == IsTextSubtitleCodec(out->codecpar->codec_id)) return;

    // The output cannot carry this input's subtitles as a stream: text is
    // burned into the picture, bitmaps are left out.
    auto* video = dynamic_cast<MCImageConvertBase*>(machine.videoConverter.get());
    if (inText && video != nullptr) {
        video->effect.sourceSubtitleFile = inputs[static_cast<size_t>(inputIndex)];
    }
    machine.inStreams[AVMEDIA_TYPE_SUBTITLE] = nullptr;
}

int MergeHook::OpenDecoders(StateMachine& machine) {
    return OpenInputDecoders(machine, kWhereNextInput, [this, &machine](int kind) {
        return kind == AVMEDIA_TYPE_VIDEO ? RestartVideo(machine) : RestartAudio(machine);
    });
}

int MergeHook::RestartVideo(StateMachine& machine) {
    const AVStream* in = machine.inStreams[AVMEDIA_TYPE_VIDEO];
    if (auto* base = dynamic_cast<MCImageConvertBase*>(machine.videoConverter.get())) {
        // This input's own turn, not the sum of every input's.
        base->effect.extraRotation = static_cast<int32_t>(GetRotation(in));
    }
    const AVRational timeBase = EncoderTimeBase(machine, AVMEDIA_TYPE_VIDEO);
    int64_t start = -1;  // a cover picture keeps its own time
    if (!IsAttachedPicture(machine.outStreams[AVMEDIA_TYPE_VIDEO])) {
        // The picture grid goes on one picture after the last one written;
        // a gap before this input shows the last picture.
        const int64_t shift = RescaleTime(offset, AV_TIME_BASE_Q, timeBase);
        const int64_t next =
            videoWritten_ ? SaturatingAdd(lastPts[AVMEDIA_TYPE_VIDEO], VideoFramePeriod(machine))
                          : 0;
        start = SaturatingSub(next, shift);
    }
    return RestartVideoConverter(machine, start, kWhereNextInput);
}

int MergeHook::RestartAudio(StateMachine& machine) {
    if (!machine.audioConverter) return 0;
    const AVCodecContext* decoder = machine.decoders[AVMEDIA_TYPE_AUDIO]->CodecContext();
    const AVRational timeBase = EncoderTimeBase(machine, AVMEDIA_TYPE_AUDIO);
    const int64_t encoderStart =
        SaturatingSub(lastPts[AVMEDIA_TYPE_AUDIO], RescaleTime(offset, AV_TIME_BASE_Q, timeBase));
    const int rate = decoder->sample_rate;
    const int64_t start =
        rate > 0 ? RescaleTime(encoderStart, timeBase, AVRational{1, rate}) : encoderStart;
    // The sound of this input starts where its pictures do: silence fills
    // from the end of the sound written so far.
    const int result = RestartAudioConverter(machine, start, kWhereNextInput);
    return result != 0 ? result : SendLeadSilence(machine, start, kWhereNextInput);
}
