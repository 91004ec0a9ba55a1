#include "engine/pipeline/cut_hook.h"

#include <algorithm>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
}

#include "engine/pipeline/hook_support.h"
#include "engine/pipeline/state_machine.h"
#include "platform/utf.h"

namespace {

constexpr const char* kWhereNextRange = "CutHook::NextRange";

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

void CutHook::AfterConvert(StateMachine& machine) {
    // Also ends the gap filling NextRange switched on for the range's first sound.
    const int kind = KindToEncode(machine);
    if (kind < 0) return;

    AVFrame* frame = machine.frame.get();
    const AVRational encoderBase = EncoderTimeBase(machine, kind);
    int64_t time = 0;
    if (kind == AVMEDIA_TYPE_SUBTITLE) {
        time = machine.subtitle.pts;
    } else if (kind == AVMEDIA_TYPE_VIDEO && frame != nullptr) {
        time = RescaleTime(frame->pts, encoderBase, AV_TIME_BASE_Q);
    }

    if (maxFrames > 0 && framesDone >= maxFrames) {
        DropConverted(machine, kind);
        return;
    }

    // Onto the output timeline: the range starts where the ranges before it
    // ended.
    const int64_t shift = SaturatingSub(offset, rangeStart);
    int64_t stamped = 0;
    if (kind == AVMEDIA_TYPE_SUBTITLE) {
        stamped = SaturatingAdd(shift, time);
        machine.subtitle.pts = stamped;
    } else if (frame != nullptr && frame->pts != AV_NOPTS_VALUE) {
        if (kind == AVMEDIA_TYPE_VIDEO) {
            stamped = RescaleTime(SaturatingAdd(shift, time), AV_TIME_BASE_Q, encoderBase);
        } else {
            stamped = SaturatingAdd(frame->pts, RescaleTime(shift, AV_TIME_BASE_Q, encoderBase));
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
                                 ? RescaleTime(lastPts[kind], encoderBase, AV_TIME_BASE_Q)
                                 : SaturatingAdd(shift, time);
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
    flushKind = NextDrainKind(machine, flushKind);
    if (flushKind >= AVMEDIA_TYPE_SUBTITLE) {
        machine.lastState = kStateInit;
        machine.nextState = kStateDeMux;
        return;
    }
    DrainDecoder(machine, flushKind);
}

int CutHook::NextRange(StateMachine& machine) {
    // Every kind is open again in the new range.
    doneCount = 0;
    kindDone.fill(false);

    if (totalDuration == 0) {
        const int64_t duration = InputDuration(machine);
        for (Range& range : ranges) {
            // An unknown duration leaves the range open to the end of the input.
            if (range.second == INT64_MAX && duration > 0) {
                range.second = duration;
            }
            totalDuration = SaturatingAdd(totalDuration, SaturatingSub(range.second, range.first));
        }
        progressText = platform::Utf8ToWide(machine.srcPath);
    }

    flushKind = -1;
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        if (machine.decoders[kind]) machine.decoders[kind]->FlushDeCoder();
        if (machine.outStreams[kind] == nullptr) {
            kindDone[kind] = true;
            ++doneCount;
        }
    }
    offset = SaturatingAdd(offset, SaturatingSub(rangeEnd, rangeStart));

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
        rangeStart = SaturatingAdd(rangeStart, machine.startTime);
        rangeEnd = SaturatingAdd(rangeEnd, machine.startTime);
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

    if (SeekInput(*demuxer, rangeStart, true, runner)) return;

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
    const int64_t joined = SaturatingAdd(rangeStart, offset);
    const int64_t videoStart = SaturatingSub(
        RescaleTime(joined, AV_TIME_BASE_Q, EncoderTimeBase(machine, AVMEDIA_TYPE_VIDEO)),
        lastPts[AVMEDIA_TYPE_VIDEO]);
    const int result = RestartVideoConverter(machine, videoStart, kWhereNextRange);
    if (result != 0) return result;

    const MCDeCoderBase* audioDecoder = machine.decoders[AVMEDIA_TYPE_AUDIO].get();
    const AVCodecContext* decoder =
        audioDecoder != nullptr ? audioDecoder->CodecContext() : nullptr;
    const AVRational encoderBase = EncoderTimeBase(machine, AVMEDIA_TYPE_AUDIO);
    const int64_t encoderStart = SaturatingSub(RescaleTime(joined, AV_TIME_BASE_Q, encoderBase),
                                               lastPts[AVMEDIA_TYPE_AUDIO]);
    const int rate = decoder != nullptr ? decoder->sample_rate : 0;
    const int64_t audioStart =
        rate > 0 ? RescaleTime(encoderStart, encoderBase, AVRational{1, rate}) : encoderStart;
    return RestartAudioConverter(machine, audioStart, kWhereNextRange);
}
