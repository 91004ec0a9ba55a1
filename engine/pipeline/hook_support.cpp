/*
 * Shared helpers of the machine's hooks: time arithmetic that clamps instead of overflowing,
 * rescaling, and lookups of time bases, picture periods and decoded times. The input helpers work
 * on the StateMachine's shared fields. DropInput releases the decoders before the demuxer.
 * OpenNextInput builds a new demuxer and a fresh read step. OpenInputDecoders opens each decoder
 * and then restarts its converter. NextDrainKind and DrainDecoder steer the machine into DeCode
 * with an empty packet so a decoder gives up what it holds.
 */
#include "engine/pipeline/hook_support.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "engine/av_rational.h"
#include "engine/codec/stream_helpers.h"
#include "engine/path_helpers.h"
#include "engine/pipeline/base_codec.h"
#include "engine/pipeline/state_demux.h"
#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"

namespace {}  // namespace

// On overflow the true sum lies beyond the end that b's sign points to, so it clamps there:
// INT64_MAX + 1 gives INT64_MAX.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

// Subtracting a negative b can only overflow upwards, a positive one only downwards: INT64_MIN - 1
// gives INT64_MIN.
int64_t SaturatingSub(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? INT64_MAX : INT64_MIN;
}

int64_t RescaleTime(int64_t ts, AVRational from, AVRational to) {
    // A zero or negative base leaves the value unchanged, as with the {0,1} EncoderTimeBase
    // returns without an encoder. PASS_MINMAX lets INT64_MIN (AV_NOPTS_VALUE) and INT64_MAX
    // through as markers. Other values round to nearest, with halves going away from zero.
    if (!IsPositive(from) || !IsPositive(to)) return ts;
    return av_rescale_q_rnd(ts, from, to,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

AVRational EncoderTimeBase(const StateMachine& machine, int kind) {
    if (kind < 0 || kind >= kMCStreamKinds) return AVRational{0, 1};
    const MCEnCoderBase* encoder = machine.encoders[kind].get();
    const AVCodecContext* context = encoder != nullptr ? encoder->CodecContext() : nullptr;
    return context != nullptr ? context->time_base : AVRational{0, 1};
}

int64_t VideoFramePeriod(const StateMachine& machine) {
    const MCEnCoderBase* encoder = machine.encoders[AVMEDIA_TYPE_VIDEO].get();
    const AVCodecContext* context = encoder != nullptr ? encoder->CodecContext() : nullptr;
    if (context == nullptr || !IsPositive(context->framerate) || !IsPositive(context->time_base)) {
        // Without a usable frame rate or time base, one picture counts as one tick.
        return 1;
    }
    // One picture in encoder ticks, never below 1: 25 fps in a 1/25 base gives 1, and in a 1/90000
    // base gives 3600.
    return std::max<int64_t>(1, RescaleTime(1, av_inv_q(context->framerate), context->time_base));
}

int64_t DecodedTime(const StateMachine& machine, int kind) {
    if (kind == AVMEDIA_TYPE_SUBTITLE) return machine.subtitle.pts;  // already microseconds
    const AVFrame* frame = machine.frame.get();
    // INT64_MIN marks a frame without a time; in a range check it lies below any range start.
    if (frame == nullptr || frame->pts == AV_NOPTS_VALUE) return INT64_MIN;
    AVRational timeBase{0, 1};
    if (kind == AVMEDIA_TYPE_VIDEO) {
        const AVStream* in = machine.inStreams[AVMEDIA_TYPE_VIDEO];
        if (in != nullptr) timeBase = in->time_base;
    } else {
        // Audio frames leave the decoder counted in samples of their own rate.
        int rate = frame->sample_rate;
        const MCDeCoderBase* decoder =
            kind >= 0 && kind < kMCStreamKinds ? machine.decoders[kind].get() : nullptr;
        // The frame's own rate is preferred; the decoder's rate is used only when the frame
        // carries none.
        if (rate <= 0 && decoder != nullptr && decoder->CodecContext() != nullptr) {
            rate = decoder->CodecContext()->sample_rate;
        }
        // For example, pts 96000 at 48000 Hz becomes 2000000 µs.
        if (rate > 0) timeBase = AVRational{1, rate};
    }
    // A video frame without an input stream, or audio without any rate, has no base and therefore
    // no time.
    if (!IsPositive(timeBase)) return INT64_MIN;
    return RescaleTime(frame->pts, timeBase, AV_TIME_BASE_Q);
}

int64_t InputDuration(const StateMachine& machine) {
    const AVFormatContext* input = machine.demuxer ? machine.demuxer->FormatContext() : nullptr;
    // 0 means unknown; NextRange then leaves open-ended ranges at INT64_MAX.
    if (input == nullptr || input->duration == AV_NOPTS_VALUE || input->duration <= 0) return 0;
    return input->duration;
}

void DropInput(StateMachine& machine) {
    if (machine.packet) av_packet_unref(machine.packet.get());
    if (machine.frame) av_frame_unref(machine.frame.get());
    avsubtitle_free(&machine.subtitle);
    // Decoders describe the demuxer's streams: they go first.
    for (auto& decoder : machine.decoders) decoder.reset();
    machine.demuxer.reset();
    // These pointed into the demuxer's context, so they are cleared along with it.
    machine.inStreams.fill(nullptr);
    machine.curKind = -1;
}

int OpenNextInput(StateMachine& machine, const std::string& path, const char* where) {
    // Assigning replaces any previous demuxer; the new one shares the machine's ioStop.
    machine.demuxer = std::make_unique<MCDeMuxerBase>(machine.ioStop);
    const int result = machine.demuxer->InitDeMuxer(path.c_str(), nullptr);
    if (result != 0) {
        machine.nextState = kStateError;
        return RecordStateFailure(machine, &machine.demuxer->error, result, where);
    }
    machine.inputSize = FileSize(path);
    // The read step remembers the previous input's timeline (its shift and
    // the timestamps it expects next); the new input starts on its own.
    const auto found = machine.states.find(kStateDeMux);
    // Only a read step that is a StateDeMux is replaced with a fresh one; a DeMux step of another
    // type, or a missing one, is left alone.
    if (found != machine.states.end() &&
        dynamic_cast<StateDeMux*>(found->second.get()) != nullptr) {
        machine.InstallState(std::make_unique<StateDeMux>());
    }
    return 0;
}

bool KeepsKind(const MCConvertParam& param, int kind) {
    switch (kind) {
        case AVMEDIA_TYPE_VIDEO:
            return param.keepVideo;
        case AVMEDIA_TYPE_AUDIO:
            return param.keepAudio;
        case AVMEDIA_TYPE_SUBTITLE:
            return param.keepSubtitle;
        default:
            return false;
    }
}

// The demuxer's chosen stream index for the kind; -1 for any other kind.
int BestStreamIndex(const MCDeMuxerBase& demuxer, int kind) {
    switch (kind) {
        case AVMEDIA_TYPE_VIDEO:
            return demuxer.videoIndex;
        case AVMEDIA_TYPE_AUDIO:
            return demuxer.audioIndex;
        case AVMEDIA_TYPE_SUBTITLE:
            return demuxer.subtitleIndex;
        default:
            return -1;
    }
}

AVStream* InputStreamOfKind(const StateMachine& machine, int index, int kind) {
    const AVFormatContext* input = machine.demuxer ? machine.demuxer->FormatContext() : nullptr;
    // The index < 0 test comes first, so the unsigned cast only compares valid non-negative
    // indices against nb_streams.
    if (input == nullptr || index < 0 || static_cast<unsigned>(index) >= input->nb_streams) {
        return nullptr;
    }
    AVStream* stream = input->streams[index];
    // A stream of another type gives nullptr rather than the wrong stream.
    return stream->codecpar->codec_type == kind ? stream : nullptr;
}

AVStream* BestInputStream(const StateMachine& machine, int kind) {
    if (!machine.demuxer) return nullptr;
    return InputStreamOfKind(machine, BestStreamIndex(*machine.demuxer, kind), kind);
}

int OpenInputDecoder(StateMachine& machine, int kind, const char* where) {
    // inStreams[kind] must be set; OpenInputDecoders checks this before calling.
    AVStream* in = machine.inStreams[kind];
    auto decoder = std::make_unique<MCDeCoderBase>();
    const int result = decoder->InitDeCoder(in->codecpar, in->time_base, nullptr);
    if (result != 0) {
        machine.nextState = kStateError;
        return RecordStateFailure(machine, &decoder->error, result, where);
    }
    if (kind == AVMEDIA_TYPE_VIDEO) {
        AVFormatContext* input = machine.demuxer->FormatContext();
        // Video decoders get the frame rate guessed from the container and the stream, passed
        // through AdjustFrameRate.
        decoder->CodecContext()->framerate =
            AdjustFrameRate(in, av_guess_frame_rate(input, in, nullptr));
    }
    // The decoder is installed only once it has opened; on failure the slot keeps what it held.
    machine.decoders[kind] = std::move(decoder);
    return 0;
}

int OpenInputDecoders(StateMachine& machine, const char* where,
                      const std::function<int(int kind)>& restart) {
    // Kinds are opened in this order, and the first failure stops the rest.
    constexpr int kKinds[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE};
    for (int kind : kKinds) {
        // A kind is opened only when it has an input stream, an output stream and an encoder.
        if (machine.inStreams[kind] == nullptr || machine.outStreams[kind] == nullptr ||
            !machine.encoders[kind]) {
            continue;
        }
        int result = OpenInputDecoder(machine, kind, where);
        // Subtitles have no converter, so restart runs only for video and audio.
        if (result == 0 && kind != AVMEDIA_TYPE_SUBTITLE) result = restart(kind);
        if (result != 0) return result;
    }
    return 0;
}

int RestartVideoConverter(StateMachine& machine, int64_t start, const char* where) {
    MCIImageConvert* converter = machine.videoConverter.get();
    const MCDeCoderBase* decoder = machine.decoders[AVMEDIA_TYPE_VIDEO].get();
    const MCEnCoderBase* encoder = machine.encoders[AVMEDIA_TYPE_VIDEO].get();
    // A missing converter, decoder or encoder is not an error: 0, and nothing is restarted.
    if (converter == nullptr || decoder == nullptr || encoder == nullptr) return 0;
    const int result =
        converter->InitConvert(decoder->CodecContext(), encoder->CodecContext(), start);
    // Only the failure is recorded; unlike opening an input, the machine's next state is left to
    // the caller.
    if (result < 0) return RecordStateFailure(machine, &converter->error, result, where);
    return 0;
}

int RestartAudioConverter(StateMachine& machine, int64_t startPts, const char* where) {
    MCIAudioConvert* converter = machine.audioConverter.get();
    const MCDeCoderBase* decoder = machine.decoders[AVMEDIA_TYPE_AUDIO].get();
    const MCEnCoderBase* encoder = machine.encoders[AVMEDIA_TYPE_AUDIO].get();
    if (converter == nullptr || decoder == nullptr || encoder == nullptr) return 0;
    const int result =
        converter->InitConvert(decoder->CodecContext(), encoder->CodecContext(), startPts);
    if (result < 0) return RecordStateFailure(machine, &converter->error, result, where);
    // A restarted audio converter fills gaps; KindToEncode turns this off again when
    // param.fillGaps is clear.
    if (auto* audio = dynamic_cast<MCAudioConvertBase*>(converter)) audio->SetFillGaps(true);
    return 0;
}

int SendLeadSilence(StateMachine& machine, int64_t startPts, const char* where) {
    auto* audio = dynamic_cast<MCAudioConvertBase*>(machine.audioConverter.get());
    const MCDeCoderBase* decoder = machine.decoders[AVMEDIA_TYPE_AUDIO].get();
    if (audio == nullptr || decoder == nullptr || decoder->CodecContext() == nullptr) return 0;
    const int rate = decoder->CodecContext()->sample_rate;
    // Written as a bound on startPts itself: negating INT64_MIN would wrap.
    if (startPts >= 0 || rate <= 0 ||
        startPts <= -(int64_t{rate} * MCAudioConvertBase::kMaxGapSeconds)) {
        return 0;
    }
    const int result = audio->SendSilence(static_cast<int>(-startPts));
    if (result < 0) return RecordStateFailure(machine, &audio->error, result, where);
    return 0;
}

int KindToEncode(StateMachine& machine) {
    const int kind = machine.curKind;
    if (kind < 0 || kind >= kMCStreamKinds) return -1;
    // Runs for each frame of the current kind, so gap filling switched on by a restart lasts only
    // while param.fillGaps asks for it.
    if (kind == AVMEDIA_TYPE_AUDIO && !machine.param.fillGaps) {
        if (auto* audio = dynamic_cast<MCAudioConvertBase*>(machine.audioConverter.get())) {
            audio->SetFillGaps(false);
        }
    }
    // -1 also when Convert did not send the machine on to EnCode next.
    return machine.nextState == kStateEnCode ? kind : -1;
}

void DropConverted(StateMachine& machine, int kind) {
    if (machine.frame) av_frame_unref(machine.frame.get());
    if (kind == AVMEDIA_TYPE_SUBTITLE) avsubtitle_free(&machine.subtitle);
    // Makes it look as if encoding had finished: subtitles go back to DeCode, other kinds to
    // Convert for the converter's next output.
    machine.lastState = kStateEnCode;
    machine.nextState = kind == AVMEDIA_TYPE_SUBTITLE ? kStateDeCode : kStateConvert;
}

int NextDrainKind(const StateMachine& machine, int kind) {
    // Looks only at kinds after kind and below AVMEDIA_TYPE_SUBTITLE that have an encoder, a
    // decoder and an input stream. It returns AVMEDIA_TYPE_SUBTITLE when none is left; e.g. from
    // -1 with only audio set up, video is skipped and audio returned.
    while (++kind < AVMEDIA_TYPE_SUBTITLE) {
        if (machine.encoders[kind] && machine.decoders[kind] &&
            machine.inStreams[kind] != nullptr) {
            break;
        }
    }
    return kind;
}

void DrainDecoder(StateMachine& machine, int kind) {
    AVPacket* packet = machine.packet.get();
    // The unreferenced packet keeps only the stream index, so DeCode gets no data for this kind
    // and its decoder is drained.
    av_packet_unref(packet);
    packet->stream_index = machine.inStreams[kind]->index;
    machine.curKind = kind;
    machine.lastState = kStateFlush;
    machine.nextState = kStateDeCode;
}

bool SeekInput(MCDeMuxerBase& demuxer, int64_t target, bool toStart, const MCBaseCodec* runner) {
    bool failed = false;
    // Up to kInputSeekAttempts tries, pausing kInputSeekRetryMs before each retry; a cleared run
    // flag between tries gives up at once with false.
    for (int attempt = 0; attempt < kInputSeekAttempts; ++attempt) {
        if (attempt > 0) {
            if (runner != nullptr && !runner->runFlag) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(kInputSeekRetryMs));
        }
        if (demuxer.SeekStream(-1, target, toStart) == 0) {
            // A failed attempt before must not stand for the run's error.
            if (failed) demuxer.error = MCError{};
            return true;
        }
        failed = true;
    }
    return false;
}

int64_t EarliestStart(const StateMachine& machine) {
    const AVFormatContext* input = machine.demuxer ? machine.demuxer->FormatContext() : nullptr;
    // Starts from the container's start time, 0 if unknown, and lowers it to any earlier start of
    // a decoded stream. A stream without a start counts as 0. E.g. a container at 1400000 µs with
    // audio starting at 1.2 s gives 1200000.
    int64_t start = input != nullptr && input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        const AVStream* in = machine.inStreams[kind];
        if (in == nullptr || !machine.decoders[kind]) continue;
        const int64_t streamStart =
            in->start_time == AV_NOPTS_VALUE
                ? 0
                : av_rescale_q(in->start_time, in->time_base, AV_TIME_BASE_Q);
        start = std::min(start, streamStart);
    }
    return start;
}
