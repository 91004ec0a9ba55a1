#pragma once

// Wraps one FFmpeg decoder for one input stream. Video frames leave with a
// usable presentation timestamp, audio frames with one counted in samples of
// their own rate (continued from the previous frame when the input has none),
// and subtitles one step late, so that a subtitle without end time ends where
// the next one begins.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "engine/av_ptr.h"
#include "engine/mc_error.h"

class MCDeCoderBase {
public:
    MCDeCoderBase();
    virtual ~MCDeCoderBase();
    MCDeCoderBase(const MCDeCoderBase&) = delete;
    MCDeCoderBase& operator=(const MCDeCoderBase&) = delete;

    // Opens FFmpeg's decoder for the stream; packetTimeBase is the input
    // stream's time base. options may be null and keeps what the decoder did
    // not use. 0 or a negative code, recorded.
    virtual int InitDeCoder(const AVCodecParameters* parameters, AVRational packetTimeBase,
                            AVDictionary** options);
    // Hands a packet in; its reference is taken (the caller's packet comes
    // back blank). Null or empty means end of input and starts draining.
    // A packet the decoder cannot take yet waits until DeCodeFrame has made
    // room; nothing is dropped and nothing waits here.
    virtual void SendPacket(AVPacket* packet);
    // 0: a frame (video, audio) or subtitle delivered. AVERROR(EAGAIN):
    // nothing now, send the next packet. AVERROR_EOF: fully drained (the
    // decoder is flushed and takes packets again), or for subtitles the
    // packet is used up. Other codes come from FFmpeg's frame receiving.
    virtual int DeCodeFrame(AVFrame* frame, AVSubtitle* subtitle);
    // Leaves draining and drops FFmpeg's buffered data (after a seek).
    virtual void FlushDeCoder();
    // Set and cleared by the state machine's Stop and Resume. Nothing in the
    // decoder waits, so there is no loop to break; the flag only tells.
    virtual void Abort();
    virtual void Resume();

    bool IsAborted() const { return abortFlag_; }
    // The end of input was handed in and the decoder is not drained yet.
    bool IsDraining() const { return draining_; }
    AVCodecContext* CodecContext() const { return codecContext_.get(); }

    MCError error;

private:
    using PacketPtr = MCPacketPtr;

    AVMediaType MediaType() const;
    // Sends waiting packets until the decoder asks for its output to be
    // taken first. True when anything was handed over.
    bool SendWaiting();
    // Receives a frame; hands waiting packets and then the drain request in
    // whenever the decoder runs dry.
    int ReceiveFrame(AVFrame* frame);
    void StampVideo(AVFrame* frame) const;
    void StampAudio(AVFrame* frame);
    int DecodeSubtitle(AVSubtitle* subtitle);
    void DropHeldSubtitle();

    MCCodecContextPtr codecContext_;
    AVRational audioTimeBase_{0, 1};
    AVRational packetTimeBase_{0, 1};
    int64_t nextAudioPts_ = 0;
    PacketPtr heldPacket_;  // the subtitle packet handed in last
    AVSubtitle heldSubtitle_{};
    bool holdingSubtitle_ = false;
    std::deque<PacketPtr> waitingPackets_;  // video/audio not yet taken by FFmpeg
    bool drainWaiting_ = false;             // the drain request not yet sent
    std::atomic<bool> abortFlag_{false};
    bool draining_ = false;
};
