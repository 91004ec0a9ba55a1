#include "engine/pipeline/state_mux.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/error.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

#include "engine/codec/stream_helpers.h"
#include "engine/pipeline/state_machine.h"

namespace {

// Switches the Annex B filter on for the first packet that is not in Annex B
// form already.
bool NeedsAnnexB(const AVPacket* packet, const AVStream* out) {
    const uint32_t head = AV_RB32(packet->data);
    if (head == 1) return false;
    const AVCodecParameters* parameters = out->codecpar;
    const bool avcExtradata = parameters->extradata_size > 0 && parameters->extradata[0] == 1;
    return !((head >> 8) == 1 && !avcExtradata);
}

// The span of the stream's timestamps in the output; the writer may take the
// packet.
void NoteWritten(StateMachine& machine, int kind, const AVPacket& packet, AVRational timeBase) {
    const int64_t stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (stamp == AV_NOPTS_VALUE) return;
    const int64_t start = av_rescale_q(stamp, timeBase, AV_TIME_BASE_Q);
    const int64_t end =
        av_rescale_q(stamp + std::max<int64_t>(packet.duration, 0), timeBase, AV_TIME_BASE_Q);
    // A packet that begins before zero holds an encoder's lead-in (AAC's
    // priming), which playback cuts away: it adds nothing to the length.
    const int64_t first = start < 0 && end >= 0 ? 0 : start;
    int64_t& firstSoFar = machine.writtenFirstUs[kind];
    int64_t& endSoFar = machine.writtenEndUs[kind];
    if (firstSoFar == AV_NOPTS_VALUE || first < firstSoFar) firstSoFar = first;
    if (endSoFar == AV_NOPTS_VALUE || end > endSoFar) endSoFar = end;
}

}  // namespace

int StateMux::StateHandle(StateMachine& machine) {
    const int kind = machine.curKind;
    AVStream* out = kind >= 0 && kind < kMCStreamKinds ? machine.outStreams[kind] : nullptr;
    AVPacket* packet = machine.packet.get();
    const bool copied = out != nullptr && machine.streamCopy[kind];
    int result = 0;
    bool write = true;

    if (out == nullptr) {
        result = AVERROR(EINVAL);
        write = false;
    } else {
        packet->stream_index = out->index;
        AVBSFContext* bsf = machine.bsfs[kind].get();
        if (bsf != nullptr && packet->size >= 5) {
            if (kind == AVMEDIA_TYPE_VIDEO && !machine.bsfActive[kind]) {
                machine.bsfActive[kind] = NeedsAnnexB(packet, out);
            }
            if (machine.bsfActive[kind]) {
                result = av_bsf_send_packet(bsf, packet);
                if (result >= 0) result = av_bsf_receive_packet(bsf, packet);
                if (result == AVERROR(EAGAIN)) result = 0;  // nothing to write for now
                write = result >= 0 && packet->data != nullptr;
            }
        }
    }
    if (write) {
        if (!copied) {
            const AVCodecContext* encoder = machine.encoders[kind]->CodecContext();
            av_packet_rescale_ts(packet, encoder->time_base, out->time_base);
        }
        if (kind == AVMEDIA_TYPE_VIDEO && IsAttachedPicture(out) &&
            out->attached_pic.data == nullptr) {
            result = av_packet_ref(&out->attached_pic, packet);
        }
        if (result >= 0 && !IsAttachedPicture(out)) {
            NoteWritten(machine, kind, *packet, out->time_base);
        }
        if (result >= 0) result = machine.muxer->WritePacket(packet);
        if (result >= 0) ++machine.packetsWritten[kind];
    }
    if (!machine.param.copyErrorsFatal && copied && result != AVERROR(ENOSPC)) result = 0;

    if (result < 0) {
        // The write that failed is the run's error, whatever a component
        // recorded before it.
        if (machine.error.code == 0) SetMCError(&machine.error, result, "StateMux::StateHandle");
        chosenState = kStateError;
        return result;
    }
    chosenState = copied ? kStateDeMux : kStateEnCode;
    return result;
}
