#include "engine/pipeline/cut_hook.h"

#include <algorithm>
#include <chrono>
#include <thread>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"
#include "engine/text_helpers.h"

namespace {

constexpr const char* kWhereNextRange = "CutHook::NextRange";

// Range ends may be INT64_MAX (open); sums and differences with them stay at
// the limits instead of wrapping.
int64_t SatAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t SatSub(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? INT64_MAX : INT64_MIN;
}

bool IsPositive(AVRational q) {
    return q.num > 0 && q.den > 0;
}

// Unset and limit values stay as they are.
int64_t Rescale(int64_t ts, AVRational from, AVRational to) {
    if (!IsPositive(from) || !IsPositive(to)) return ts;
    return av_rescale_q_rnd(ts, from, to,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

AVRational EncoderTimeBase(const StateMachine& machine, int kind) {
    const MCEnCoderBase* encoder = machine.encoders[kind].get();
    const AVCodecContext* context = encoder != nullptr ? encoder->CodecContext() : nullptr;
    return context != nullptr ? context->time_base : AVRational{0, 1};
}

// Time of the decoded frame or subtitle in hand; INT64_MIN when it has none.
int64_t DecodedTime(const StateMachine& machine, int kind) {
    if (kind == AVMEDIA_TYPE_SUBTITLE) return machine.subtitle.pts;  // already microseconds
    const AVFrame* frame = machine.frame.get();
    if (frame == nullptr || frame->pts == AV_NOPTS_VALUE) return INT64_MIN;
    AVRational timeBase{0, 1};
    if (kind == AVMEDIA_TYPE_VIDEO) {
        const AVStream* in = machine.inStreams[AVMEDIA_TYPE_VIDEO];
        if (in != nullptr) timeBase = in->time_base;
    } else {
        // Audio frames leave the decoder counted in samples of their own rate.
        int rate = frame->sample_rate;
        const MCDeCoderBase* decoder = machine.decoders[kind].get();
        if (rate <= 0 && decoder != nullptr && decoder->CodecContext() != nullptr) {
            rate = decoder->CodecContext()->sample_rate;
        }
        if (rate > 0) timeBase = AVRational{1, rate};
    }
    if (!IsPositive(timeBase)) return INT64_MIN;
    return Rescale(frame->pts, timeBase, AV_TIME_BASE_Q);
}

}  // namespace

int CutHook::StatePrepare(StateMachine& machine) {
    if (machine.nextState == kStateInit) {
        BeforeInit(machine);
    } else {
        if (machine.lastState == kStateDeCode && machine.nextState == kStateConvert) {
            AfterDecode(machine);
        } else if (machine.lastState == kStateConvert) {
            AfterConvert(machine);
        }
        SteerFlush(machine);
    }

    if (machine.lastState == kStateInit && machine.nextState == kStateDeMux) {
        NextRange(machine);
        return 0;
    }
    if (StopRequested()) machine.Stop();
    return 0;
}

void CutHook::BeforeInit(StateMachine& machine) {
    // A copied packet cannot start in the middle of a range.
    machine.param.allowStreamCopy = false;
    machine.param.shiftToZero = ranges.size() == 1 && ranges.front().first == 0;
}

void CutHook::AfterDecode(StateMachine& machine) {
    const int kind = machine.curKind;
    if (kind < 0 || kind >= kMCStreamKinds) return;
    const int64_t time = DecodedTime(machine, kind);
    const bool capped = maxFrames > 0 && framesDone >= maxFrames;
    const bool beyond = time > rangeEnd;
    if (!capped && !beyond && time >= rangeStart) return;

    // Dropped: as if the Convert state had asked the decoder for more.
    if (machine.frame) av_frame_unref(machine.frame.get());
    if (kind == AVMEDIA_TYPE_SUBTITLE) avsubtitle_free(&machine.subtitle);
    machine.lastState = kStateConvert;
    machine.nextState = kStateDeCode;
    if (!(beyond || capped) || kindDone[kind]) return;

    kindDone[kind] = true;
    if (++doneCount < kMCStreamKinds) return;
    if (RangesRemain()) {
        machine.lastState = kStateInit;
        machine.nextState = kStateDeMux;
    } else {
        machine.lastState = kStateDeMux;
        machine.nextState = kStateFlush;
    }
}

void CutHook::DropConverted(StateMachine& machine, int kind) {
    if (machine.frame) av_frame_unref(machine.frame.get());
    if (kind == AVMEDIA_TYPE_SUBTITLE) avsubtitle_free(&machine.subtitle);
    machine.lastState = kStateEnCode;
    machine.nextState = kind == AVMEDIA_TYPE_SUBTITLE ? kStateDeCode : kStateConvert;
}

void CutHook::AfterConvert(StateMachine& machine) {
    const int kind = machine.curKind;
    if (kind < 0 || kind >= kMCStreamKinds) return;
    if (kind == AVMEDIA_TYPE_AUDIO && !machine.param.fillGaps) {
        // Switched on by NextRange for the first frame of the range only.
        if (auto* audio = dynamic_cast<MCAudioConvertBase*>(machine.audioConverter.get())) {
            audio->SetFillGaps(false);
        }
    }
    if (machine.nextState != kStateEnCode) return;

    AVFrame* frame = machine.frame.get();
    const AVRational encoderBase = EncoderTimeBase(machine, kind);
    int64_t time = 0;
    if (kind == AVMEDIA_TYPE_SUBTITLE) {
        time = machine.subtitle.pts;
    } else if (kind == AVMEDIA_TYPE_VIDEO && frame != nullptr) {
        time = Rescale(frame->pts, encoderBase, AV_TIME_BASE_Q);
    }

    if (maxFrames > 0 && framesDone >= maxFrames) {
        DropConverted(machine, kind);
        return;
    }

    // Onto the output timeline: the range starts where the ranges before it
    // ended.
    const int64_t shift = SatSub(offset, rangeStart);
    int64_t stamped = 0;
    if (kind == AVMEDIA_TYPE_SUBTITLE) {
        stamped = SatAdd(shift, time);
        machine.subtitle.pts = stamped;
    } else if (frame != nullptr && frame->pts != AV_NOPTS_VALUE) {
        if (kind == AVMEDIA_TYPE_VIDEO) {
            stamped = Rescale(SatAdd(shift, time), AV_TIME_BASE_Q, encoderBase);
        } else {
            stamped = SatAdd(frame->pts, Rescale(shift, AV_TIME_BASE_Q, encoderBase));
        }
        frame->pts = stamped;
    } else {
        stamped = lastPts[kind];
    }

    lastPts[kind] = std::max(lastPts[kind], stamped);
    if (kind == AVMEDIA_TYPE_VIDEO && stamped > maxVideoPts) {
        ++framesDone;
        maxVideoPts = stamped;
    }

    if (runner == nullptr) return;
    if (maxFrames > 0) runner->ReportProgress(progressText, framesDone, maxFrames);
    const int64_t position = kind == AVMEDIA_TYPE_AUDIO
                                 ? Rescale(lastPts[kind], encoderBase, AV_TIME_BASE_Q)
                                 : SatAdd(shift, time);
    runner->ReportProgress(progressText, position, totalDuration);
}

void CutHook::SteerFlush(StateMachine& machine) {
    if (machine.nextState != kStateFlush || !RangesRemain()) return;
    const int last = machine.lastState;
    if (last == kStateDeCode) {
        // One decoder is drained; reading on meets the end again and the
        // next kind follows.
        machine.lastState = kStateFlush;
        machine.nextState = kStateDeMux;
        return;
    }
    if (last != kStateDeMux && last != kStateEnCode) return;

    machine.curKind = -1;
    while (++flushKind < AVMEDIA_TYPE_SUBTITLE) {
        if (machine.encoders[flushKind] && machine.decoders[flushKind] &&
            machine.inStreams[flushKind] != nullptr) {
            break;
        }
    }
    if (flushKind >= AVMEDIA_TYPE_SUBTITLE) {
        machine.lastState = kStateInit;
        machine.nextState = kStateDeMux;
        return;
    }
    // An empty packet makes the Decode state drain that decoder.
    machine.curKind = flushKind;
    AVPacket* packet = machine.packet.get();
    av_packet_unref(packet);
    packet->stream_index = machine.inStreams[flushKind]->index;
    machine.lastState = kStateFlush;
    machine.nextState = kStateDeCode;
}

int CutHook::NextRange(StateMachine& machine) {
    // Every kind is open again in the new range.
    doneCount = 0;
    kindDone.fill(false);

    if (totalDuration == 0) {
        const AVFormatContext* input =
            machine.demuxer ? machine.demuxer->FormatContext() : nullptr;
        const int64_t duration = input != nullptr ? input->duration : AV_NOPTS_VALUE;
        for (Range& range : ranges) {
            // An unknown duration leaves the range open to the end of the input.
            if (range.second == INT64_MAX && duration != AV_NOPTS_VALUE && duration > 0) {
                range.second = duration;
            }
            totalDuration = SatAdd(totalDuration, SatSub(range.second, range.first));
        }
        progressText = MCUtf8ToWide(machine.srcPath);
    }

    flushKind = -1;
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        if (machine.decoders[kind]) machine.decoders[kind]->FlushDeCoder();
        if (machine.outStreams[kind] == nullptr) {
            kindDone[kind] = true;
            ++doneCount;
        }
    }
    offset = SatAdd(offset, SatSub(rangeEnd, rangeStart));

    if (!RangesRemain()) {
        // Nothing left to cut: finish what was written.
        machine.lastState = kStateDeMux;
        machine.nextState = kStateFlush;
        return 0;
    }
    const Range& range = ranges[static_cast<size_t>(rangeIndex)];
    rangeStart = range.first;
    rangeEnd = range.second;
    if (!machine.param.shiftToZero) {
        rangeStart = SatAdd(rangeStart, machine.startTime);
        rangeEnd = SatAdd(rangeEnd, machine.startTime);
    }

    SeekToRange(machine);
    const int result = RestartConverters(machine);
    ++rangeIndex;
    if (result < 0) {
        // Without its converter the range would lose every frame and the run
        // would end as if it had succeeded.
        machine.nextState = kStateError;
    }
    return 0;
}

void CutHook::SeekToRange(StateMachine& machine) {
    MCDeMuxerBase* demuxer = machine.demuxer.get();
    if (demuxer == nullptr) return;
    // Nothing read yet and the range starts with the input: reading is
    // already where it has to begin. A seek there could only lose pictures
    // (a transport stream lands on a later key frame).
    const int64_t inputStart = machine.param.shiftToZero ? 0 : machine.startTime;
    if (machine.bytesRead == 0 && rangeStart <= inputStart) return;

    bool failed = false;
    for (int attempt = 0; attempt < kSeekAttempts; ++attempt) {
        if (attempt > 0) {
            if (StopRequested()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kSeekRetryMs));
        }
        if (demuxer->SeekStream(-1, rangeStart, true) == 0) {
            // A failed attempt before must not stand for the run's error.
            if (failed) demuxer->error = MCError{};
            return;
        }
        failed = true;
    }

    // Read from the start instead; the Decode check drops what lies before
    // the range. The demuxer goes there through FFmpeg's own seeking, which
    // keeps its packet queue and index in step with the file position.
    AVFormatContext* input = demuxer->FormatContext();
    if (input != nullptr) {
        const int64_t start = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
        if (avformat_seek_file(input, -1, INT64_MIN, start, start, AVSEEK_FLAG_BACKWARD) < 0 &&
            (input->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0) {
            avformat_seek_file(input, -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
        }
    }
    demuxer->error = MCError{};
}

int CutHook::RestartConverters(StateMachine& machine) {
    const int64_t joined = SatAdd(rangeStart, offset);
    const MCDeCoderBase* videoDecoder = machine.decoders[AVMEDIA_TYPE_VIDEO].get();
    const MCEnCoderBase* videoEncoder = machine.encoders[AVMEDIA_TYPE_VIDEO].get();
    if (machine.videoConverter && videoDecoder != nullptr && videoEncoder != nullptr) {
        const AVCodecContext* encoder = videoEncoder->CodecContext();
        const int64_t start =
            SatSub(Rescale(joined, AV_TIME_BASE_Q, EncoderTimeBase(machine, AVMEDIA_TYPE_VIDEO)),
                   lastPts[AVMEDIA_TYPE_VIDEO]);
        MCIImageConvert& converter = *machine.videoConverter;
        const int result = converter.InitConvert(videoDecoder->CodecContext(), encoder, start);
        if (result < 0) {
            return RecordStateFailure(machine, &converter.error, result, kWhereNextRange);
        }
    }

    const MCDeCoderBase* audioDecoder = machine.decoders[AVMEDIA_TYPE_AUDIO].get();
    const MCEnCoderBase* audioEncoder = machine.encoders[AVMEDIA_TYPE_AUDIO].get();
    if (machine.audioConverter && audioDecoder != nullptr && audioEncoder != nullptr) {
        const AVCodecContext* decoder = audioDecoder->CodecContext();
        const AVRational encoderBase = EncoderTimeBase(machine, AVMEDIA_TYPE_AUDIO);
        const int64_t encoderStart =
            SatSub(Rescale(joined, AV_TIME_BASE_Q, encoderBase), lastPts[AVMEDIA_TYPE_AUDIO]);
        const int rate = decoder != nullptr ? decoder->sample_rate : 0;
        const int64_t start =
            rate > 0 ? Rescale(encoderStart, encoderBase, AVRational{1, rate}) : encoderStart;
        MCIAudioConvert& converter = *machine.audioConverter;
        const int result = converter.InitConvert(decoder, audioEncoder->CodecContext(), start);
        if (result < 0) {
            return RecordStateFailure(machine, &converter.error, result, kWhereNextRange);
        }
        if (auto* audio = dynamic_cast<MCAudioConvertBase*>(&converter)) audio->SetFillGaps(true);
    }
    return 0;
}
