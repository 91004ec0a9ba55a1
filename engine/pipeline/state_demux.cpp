/*
 * Reads one packet per step and picks where it goes. Packets of unused streams and attached
 * pictures loop back to DeMux, stream-copied packets are rescaled and sent to Mux, and the rest go
 * to DeCode. With shiftToZero, timestamps move by an offset that starts at minus the input's start
 * time and changes whenever RepairJumps joins a jump; nextDts_ holds each kind's expected next dts
 * in microseconds. The machine's readEndUs keeps the furthest unshifted packet end, and
 * lastReadDts the latest shifted dts.
 */
#include "engine/pipeline/state_demux.h"

#include <algorithm>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "engine/codec/stream_helpers.h"
#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"

namespace {

constexpr const char* kWhere = "StateDeMux::StateHandle";
// A discontinuous timeline (MPEG-TS) jumping by more than this is joined up.
constexpr int64_t kDiscontinuity = 10000000;
// Any other input jumping by more than 30 hours has a broken timestamp.
constexpr int64_t kBrokenJump = 108000000000;
// PASS_MINMAX leaves INT64_MIN and INT64_MAX unscaled, so AV_NOPTS_VALUE survives a rescale
// unchanged.
constexpr auto kNearest = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);

int64_t ToMicroseconds(int64_t ts, AVRational timeBase) {
    return av_rescale_q_rnd(ts, timeBase, AV_TIME_BASE_Q, kNearest);
}

int64_t FromMicroseconds(int64_t us, AVRational timeBase) {
    return av_rescale_q_rnd(us, AV_TIME_BASE_Q, timeBase, kNearest);
}

// True only for a jump strictly beyond plus or minus limit.
bool Outside(int64_t delta, int64_t limit) {
    return delta < -limit || delta > limit;
}

// The end of the packet on the source's clock, before any shift.
void NoteReadEnd(StateMachine& machine, const AVPacket& packet) {
    // pts is preferred. For example, pts 90000 with duration 3000 at 1/90000 ends at 1,033,333 µs;
    // negative durations count as 0.
    const int64_t stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (stamp == AV_NOPTS_VALUE || packet.stream_index < 0) return;
    const AVFormatContext* input = machine.demuxer->FormatContext();
    if (input == nullptr || packet.stream_index >= static_cast<int>(input->nb_streams)) return;
    const AVRational timeBase = input->streams[packet.stream_index]->time_base;
    const int64_t end = ToMicroseconds(stamp + std::max<int64_t>(packet.duration, 0), timeBase);
    if (end == AV_NOPTS_VALUE) return;
    if (machine.readEndUs == AV_NOPTS_VALUE || end > machine.readEndUs) machine.readEndUs = end;
}

}  // namespace

int StateDeMux::StateHandle(StateMachine& machine) {
    const AVStream* outVideo = machine.outStreams[AVMEDIA_TYPE_VIDEO];
    // Decided once per state object; -1 means not yet known.
    if (coverMode_ < 0) coverMode_ = IsAttachedPicture(outVideo) ? 1 : 0;

    AVPacket* packet = machine.packet.get();
    const int result = machine.demuxer->GetStreamPacket(packet);
    chosenState = kStateDeMux;
    if (result == AVERROR_EOF) {
        chosenState = kStateFlush;
        return result;
    }
    if (result < 0) {
        // A wait or a stop is not counted as a read failure.
        if (result != AVERROR(EAGAIN) && result != AVERROR_EXIT) ++machine.readFailures;
        // A stop, or a file that keeps failing, ends the run; a single bad
        // read is skipped.
        if (machine.demuxer->IsFatalReadError(result)) {
            RecordStateFailure(machine, &machine.demuxer->error, result, kWhere);
            chosenState = kStateError;
        }
        return result;
    }

    machine.bytesRead += packet->size;
    NoteReadEnd(machine, *packet);
    int kind = -1;
    for (int k = 0; k < kMCStreamKinds && kind < 0; ++k) {
        const AVStream* in = machine.inStreams[k];
        if (in != nullptr && in->index == packet->stream_index) kind = k;
    }
    // A packet of a stream not chosen as input is dropped by simply reading on.
    if (kind < 0) return result;
    // curKind is still set, but the packet goes no further than DeMux.
    if (machine.outStreams[kind] == nullptr || IsAttachedPicture(machine.inStreams[kind])) {
        machine.curKind = kind;
        return result;
    }

    chosenState = kStateDeCode;
    const AVRational timeBase = machine.inStreams[kind]->time_base;
    // The shift comes first, so lastPts_, lastDts_ and lastReadDts are on the shifted clock.
    if (machine.param.shiftToZero) ShiftTimestamps(machine, packet, kind);
    if (packet->pts != AV_NOPTS_VALUE) lastPts_[kind] = ToMicroseconds(packet->pts, timeBase);
    if (packet->dts != AV_NOPTS_VALUE) {
        lastDts_[kind] = ToMicroseconds(packet->dts, timeBase);
        machine.lastReadDts = lastDts_[kind];
    }
    if (machine.streamCopy[kind]) {
        // Copied packets skip the codecs and need the output stream's time base for the muxer.
        av_packet_rescale_ts(packet, timeBase, machine.outStreams[kind]->time_base);
        chosenState = kStateMux;
    }
    // In cover mode, video packets are read and dropped once the output's attached picture exists.
    if (coverMode_ == 1 && kind == AVMEDIA_TYPE_VIDEO && outVideo->attached_pic.data != nullptr) {
        chosenState = kStateDeMux;  // the one cover picture is written already
    }
    machine.curKind = kind;
    return result;
}

void StateDeMux::ShiftTimestamps(StateMachine& machine, AVPacket* packet, int kind) {
    if (!tsOffsetSet_) {
        // Fixed by the first shifted packet of any kind; later changes come only from jump
        // corrections.
        tsOffset_ = -machine.startTime;
        tsOffsetSet_ = true;
    }
    const AVRational timeBase = machine.inStreams[kind]->time_base;
    // The offset is kept in microseconds and converted to each stream's own time base.
    const int64_t offset = FromMicroseconds(tsOffset_, timeBase);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
    RepairJumps(machine, packet, kind);
}

void StateDeMux::RepairJumps(StateMachine& machine, AVPacket* packet, int kind) {
    const AVRational timeBase = machine.inStreams[kind]->time_base;
    const AVFormatContext* input = machine.demuxer->FormatContext();
    const bool discontinuous = (input->iformat->flags & AVFMT_TS_DISCONT) != 0;
    const bool timed = kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO;
    const int64_t d = ToMicroseconds(packet->dts, timeBase);

    // Lowering tsOffset_ carries the correction to every later packet of every kind, and this
    // packet is moved by the same delta.
    const auto correct = [&](int64_t delta) {
        tsOffset_ -= delta;
        const int64_t shift = FromMicroseconds(delta, timeBase);
        packet->dts -= shift;
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
    };

    if (timed && packet->dts != AV_NOPTS_VALUE) {
        // The first packet of a kind has no expectation of its own, so it is compared with the
        // last dts read from any kind.
        if (nextDts_[kind] == AV_NOPTS_VALUE) {
            if (discontinuous && machine.lastReadDts != AV_NOPTS_VALUE) {
                const int64_t delta = d - machine.lastReadDts;
                if (Outside(delta, kDiscontinuity)) correct(delta);
            }
        } else {
            const int64_t delta = d - nextDts_[kind];
            if (discontinuous) {
                // A discontinuous input is also rejoined when the dts falls more than 0.1 s behind
                // the largest pts or dts already seen for this kind.
                if (Outside(delta, kDiscontinuity) ||
                    d + 100000 < std::max(lastPts_[kind], lastDts_[kind])) {
                    correct(delta);
                }
            } else if (Outside(delta, kBrokenJump)) {
                packet->dts = AV_NOPTS_VALUE;
                if (packet->pts != AV_NOPTS_VALUE &&
                    Outside(ToMicroseconds(packet->pts, timeBase) - nextDts_[kind], kBrokenJump)) {
                    packet->pts = AV_NOPTS_VALUE;
                }
            }
        }
    }

    // A known dts becomes the new reference; a missing one is filled from the expected value.
    if (packet->dts != AV_NOPTS_VALUE) {
        nextDts_[kind] = ToMicroseconds(packet->dts, timeBase);
    } else if (nextDts_[kind] != AV_NOPTS_VALUE) {
        packet->dts = FromMicroseconds(nextDts_[kind], timeBase);
    }
    if (timed) {
        // For example, audio with duration 1024 at 1/48000 advances the expectation by 21333 µs.
        // An unknown duration clears it, so the next packet is not checked against a stale value.
        nextDts_[kind] = packet->duration != 0 && nextDts_[kind] != AV_NOPTS_VALUE
                             ? nextDts_[kind] + ToMicroseconds(packet->duration, timeBase)
                             : AV_NOPTS_VALUE;
    }
}
