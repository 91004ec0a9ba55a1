/*
 * Drives one FFmpeg decoder: video and audio through the send/receive calls, subtitles through
 * avcodec_decode_subtitle2. SendPacket queues video and audio packets in waitingPackets_ and
 * pushes as many as the decoder takes. DeCodeFrame pulls frames through ReceiveFrame, which
 * refills the decoder from the queue and sends the deferred drain request only once the queue is
 * empty, then stamps the frames. A subtitle packet waits in heldPacket_ until DeCodeFrame decodes
 * it, and each decoded subtitle waits in heldSubtitle_ until the next one arrives. InitDeCoder
 * resets all of this state for a new stream.
 */
#include "engine/codec/decoder.h"

#include <utility>

namespace {

constexpr const char* kInitWhere = "MCDeCoderBase::InitDeCoder";
// Compared with end_display_time to find a subtitle whose end the decoder did not know. Such a
// subtitle takes its end from the next subtitle's pts.
constexpr uint32_t kUnknownEndTime = 0xFFFFFFFF;

bool IsEndOfInput(const AVPacket* packet) {
    return packet == nullptr || packet->data == nullptr || packet->size == 0;
}

// After avsubtitle_free, the struct is zeroed and pts set to none, so the same AVSubtitle can be
// filled or swapped again.
void ResetSubtitle(AVSubtitle* subtitle) {
    avsubtitle_free(subtitle);
    *subtitle = AVSubtitle{};
    subtitle->pts = AV_NOPTS_VALUE;
}

}  // namespace

// If this allocation fails, heldPacket_ is null, and InitDeCoder then answers AVERROR(EINVAL).
MCDeCoderBase::MCDeCoderBase() : heldPacket_(av_packet_alloc()) {
    heldSubtitle_.pts = AV_NOPTS_VALUE;
}

MCDeCoderBase::~MCDeCoderBase() {
    avsubtitle_free(&heldSubtitle_);
}

AVMediaType MCDeCoderBase::MediaType() const {
    return codecContext_ ? codecContext_->codec_type : AVMEDIA_TYPE_UNKNOWN;
}

int MCDeCoderBase::InitDeCoder(const AVCodecParameters* parameters, AVRational packetTimeBase,
                               AVDictionary** options) {
    // Options the decoder did not use stay with the caller, unless it fails.
    MCDictionary local;
    // With null options, avcodec_open2 fills a local dictionary that is freed on return.
    AVDictionary** dictionary = options != nullptr ? options : local.Address();
    // Each failure records its code in error under kInitWhere and hands the dictionary to
    // MCDictionary::Take, whose result is discarded when fail returns.
    const auto fail = [&](int code) {
        const MCDictionary dropped = MCDictionary::Take(dictionary);
        SetMCError(&error, code, kInitWhere);
        return code;
    };
    // This is stored before the checks, so even a failed init keeps the new time base.
    packetTimeBase_ = packetTimeBase;
    if (parameters == nullptr || !heldPacket_) return fail(AVERROR(EINVAL));
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) return fail(AVERROR_DECODER_NOT_FOUND);
    MCCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return fail(AVERROR(ENOMEM));
    const int filled = avcodec_parameters_to_context(context.get(), parameters);
    if (filled < 0) return fail(filled);
    context->pkt_timebase = packetTimeBase;
    // FFmpeg's default is one thread; let it choose (a "threads" option wins).
    context->thread_count = 0;
    const int opened = avcodec_open2(context.get(), codec, dictionary);
    if (opened < 0) return fail(opened);
    // The context replaces an earlier one only after a successful open. The queue, drain flags,
    // audio clock and held subtitle are then reset for the new stream.
    codecContext_ = std::move(context);
    waitingPackets_.clear();
    drainWaiting_ = false;
    draining_ = false;
    audioTimeBase_ = AVRational{0, 1};
    nextAudioPts_ = 0;
    av_packet_unref(heldPacket_.get());
    ResetSubtitle(&heldSubtitle_);
    holdingSubtitle_ = false;
    return 0;
}

void MCDeCoderBase::SendPacket(AVPacket* packet) {
    const bool end = IsEndOfInput(packet);
    const AVMediaType type = MediaType();
    // draining_ is set for every media type; DecodeSubtitle is the one that reads it.
    if (end) draining_ = true;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
        if (end) {
            // Sent by ReceiveFrame once the decoder has taken everything.
            if (packet != nullptr) av_packet_unref(packet);
            drainWaiting_ = true;
            return;
        }
        PacketPtr waiting(av_packet_alloc());
        if (!waiting) {
            av_packet_unref(packet);
            return;
        }
        av_packet_move_ref(waiting.get(), packet);
        waitingPackets_.push_back(std::move(waiting));
        // SendWaiting always takes from the front, which keeps packet order. A packet behind one
        // refused with EAGAIN stays queued.
        SendWaiting();
        return;
    }
    // Subtitles (and anything else) wait for DeCodeFrame.
    if (heldPacket_) av_packet_unref(heldPacket_.get());
    if (packet == nullptr) return;
    if (heldPacket_ && !end) {
        av_packet_move_ref(heldPacket_.get(), packet);
    } else {
        av_packet_unref(packet);
    }
}

bool MCDeCoderBase::SendWaiting() {
    bool handedOver = false;
    while (!waitingPackets_.empty()) {
        const int result = avcodec_send_packet(codecContext_.get(), waitingPackets_.front().get());
        if (result == AVERROR(EAGAIN)) return handedOver;
        // Taken, or refused for good: a broken packet is skipped like any
        // other decoding error.
        waitingPackets_.pop_front();
        handedOver = true;
    }
    return handedOver;
}

int MCDeCoderBase::ReceiveFrame(AVFrame* frame) {
    for (;;) {
        const int result = avcodec_receive_frame(codecContext_.get(), frame);
        // A frame (0) and every error other than EAGAIN, AVERROR_EOF after the drain included, go
        // straight to the caller.
        if (result != AVERROR(EAGAIN)) return result;
        if (!waitingPackets_.empty()) {
            // The decoder has room now that its output is taken.
            if (!SendWaiting()) {
                // Neither side moves: skip the packet rather than spin on it.
                waitingPackets_.pop_front();
            }
            continue;
        }
        if (drainWaiting_) {
            // Only now is every packet inside the decoder decoded: FFmpeg
            // drops a packet still queued in it when the drain request comes.
            drainWaiting_ = false;
            avcodec_send_packet(codecContext_.get(), nullptr);
            continue;
        }
        return result;
    }
}

void MCDeCoderBase::StampVideo(AVFrame* frame) const {
    // best_effort_timestamp is preferred. With neither value set, the frame keeps the pts it had.
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        frame->pts = frame->best_effort_timestamp;
    } else if (frame->pkt_dts != AV_NOPTS_VALUE) {
        frame->pts = frame->pkt_dts;
    }
}

void MCDeCoderBase::StampAudio(AVFrame* frame) {
    if (frame->sample_rate <= 0) return;
    // For example, with packet time base 1/90000, pts 90000 and 48000 Hz, pts becomes 48000. A
    // following frame with no pts, after 1024 samples, gets 49024.
    const AVRational samples{1, frame->sample_rate};
    if (frame->pts != AV_NOPTS_VALUE) {
        frame->pts = av_rescale_q(frame->pts, packetTimeBase_, samples);
    } else if (nextAudioPts_ != AV_NOPTS_VALUE) {
        frame->pts = av_rescale_q(nextAudioPts_, audioTimeBase_, samples);
    }
    if (frame->pts == AV_NOPTS_VALUE) return;
    audioTimeBase_ = samples;
    nextAudioPts_ = frame->pts + frame->nb_samples;
    frame->best_effort_timestamp = frame->pts;
}

int MCDeCoderBase::DeCodeFrame(AVFrame* frame, AVSubtitle* subtitle) {
    const AVMediaType type = MediaType();
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
        if (frame == nullptr) return AVERROR(EINVAL);
        const int result = ReceiveFrame(frame);
        if (result == 0) {
            if (type == AVMEDIA_TYPE_VIDEO) {
                StampVideo(frame);
            } else {
                StampAudio(frame);
            }
        } else if (result == AVERROR_EOF) {
            // The drained decoder is flushed, which lets it take packets again.
            FlushDeCoder();
        }
        return result;
    }
    if (type == AVMEDIA_TYPE_SUBTITLE) {
        if (subtitle == nullptr) return AVERROR(EINVAL);
        return DecodeSubtitle(subtitle);
    }
    return AVERROR(EAGAIN);
}

void MCDeCoderBase::DropHeldSubtitle() {
    ResetSubtitle(&heldSubtitle_);
    holdingSubtitle_ = false;
}

int MCDeCoderBase::DecodeSubtitle(AVSubtitle* subtitle) {
    // After end of input, nothing more is decoded. A held subtitle comes out once, and the next
    // call flushes and answers AVERROR_EOF.
    if (draining_) {
        if (holdingSubtitle_) {
            std::swap(*subtitle, heldSubtitle_);
            DropHeldSubtitle();
            return 0;
        }
        FlushDeCoder();
        return AVERROR_EOF;
    }
    int got = 0;
    // A decoding error is treated as no output for now.
    if (avcodec_decode_subtitle2(codecContext_.get(), subtitle, &got, heldPacket_.get()) < 0) {
        return AVERROR(EAGAIN);
    }
    bool produced = got != 0;
    // A bitmap rect with zero width or height makes the whole subtitle count as empty; ASS text
    // rects are exempt.
    for (unsigned i = 0; produced && i < subtitle->num_rects; ++i) {
        const AVSubtitleRect* rect = subtitle->rects[i];
        if ((rect->w == 0 || rect->h == 0) && rect->type != SUBTITLE_ASS) produced = false;
    }
    if (got != 0 && !produced) ResetSubtitle(subtitle);
    if (produced) {
        if (subtitle->pts == AV_NOPTS_VALUE && heldPacket_->pts != AV_NOPTS_VALUE &&
            packetTimeBase_.num != 0) {
            // When the decoder left pts unset, it comes from the packet, rescaled to
            // AV_TIME_BASE_Q (microseconds).
            subtitle->pts = av_rescale_q(heldPacket_->pts, packetTimeBase_, AV_TIME_BASE_Q);
        }
        av_packet_unref(heldPacket_.get());
        if (!holdingSubtitle_) {
            // The first one waits for its successor; the caller gets nothing.
            ResetSubtitle(&heldSubtitle_);
            std::swap(*subtitle, heldSubtitle_);
            holdingSubtitle_ = true;
        } else {
            if (heldSubtitle_.end_display_time == kUnknownEndTime &&
                heldSubtitle_.pts != AV_NOPTS_VALUE && subtitle->pts != AV_NOPTS_VALUE) {
                // For example, a held pts of 1000000 and a next pts of 3500000 give an end display
                // time of 2500 ms.
                heldSubtitle_.end_display_time = static_cast<uint32_t>(
                    av_rescale_q(subtitle->pts - heldSubtitle_.pts, AV_TIME_BASE_Q, {1, 1000}));
            }
            // The caller receives the older subtitle, and the new one becomes the held one.
            std::swap(*subtitle, heldSubtitle_);
            return 0;
        }
    }
    // A packet that gave nothing keeps its data and answers EAGAIN. Once the packet is used up, or
    // when none was held, the decoder is flushed and the answer is AVERROR_EOF.
    if (heldPacket_->data != nullptr) return AVERROR(EAGAIN);
    FlushDeCoder();
    return AVERROR_EOF;
}

void MCDeCoderBase::FlushDeCoder() {
    draining_ = false;
    if (!codecContext_) return;
    // Queued packets and a pending drain request belong to the old position and are dropped.
    // draining_ is cleared even when no decoder exists yet.
    waitingPackets_.clear();
    drainWaiting_ = false;
    avcodec_flush_buffers(codecContext_.get());
}

void MCDeCoderBase::Abort() {
    abortFlag_ = true;
}

void MCDeCoderBase::Resume() {
    abortFlag_ = false;
}
