#pragma once

// Audio converter between a decoder and an encoder: turns the decoder's
// sample format, channels and rate into the encoder's, applies the sound
// effects, cuts the result into frames of the encoder's frame size and, when
// asked, fills timestamp gaps with silence. Timestamps of input frames are in
// 1/input rate, those of output frames in 1/output rate. One converter per
// re-encoded audio stream, used on one thread.
//
// Calling order: InitConvert; per decoded frame SendFrameConvert, then
// GetFrameConvert until it answers AVERROR(EAGAIN); after the decoder is
// drained FlushConvert once, then GetFrameConvert until AVERROR_EOF.

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "engine/audio/audio_effect_param.h"
#include "engine/audio/audio_filter.h"
#include "engine/av_ptr.h"
#include "engine/mc_error.h"

class MCIAudioConvert {
public:
    virtual ~MCIAudioConvert() = default;

    // Takes the input format from the decoder context and the output format
    // from the encoder context; startPts (in input samples, -1 for none)
    // becomes the timestamp expected of the next input sample. 0, or -5 when
    // the chain cannot be built.
    virtual int InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder,
                            int64_t startPts) = 0;
    // One decoded frame. The frame may be re-stamped; the caller keeps it.
    virtual int SendFrameConvert(AVFrame* frame) = 0;
    // 0 with a frame of exactly the encoder's frame size; AVERROR(EAGAIN)
    // when more input is needed; AVERROR_EOF when flushed and empty; -5 when
    // the chain gives no frame; another negative code on failure.
    virtual int GetFrameConvert(AVFrame* frame) = 0;
    // Ends the input; the remaining samples then come out of GetFrameConvert.
    virtual int FlushConvert() = 0;

    MCError error;
};

class MCAudioConvertBase : public MCIAudioConvert {
public:
    explicit MCAudioConvertBase(MCAudioEffectParam settings = {});
    ~MCAudioConvertBase() override;
    MCAudioConvertBase(const MCAudioConvertBase&) = delete;
    MCAudioConvertBase& operator=(const MCAudioConvertBase&) = delete;

    int InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder,
                    int64_t startPts) override;
    int SendFrameConvert(AVFrame* frame) override;
    int GetFrameConvert(AVFrame* frame) override;
    int FlushConvert() override;

    // Builds a new chain for the current formats from `settings` (the stored
    // settings are not changed). 0 or -5.
    int ConfigureFilter(MCAudioEffectParam settings);
    // Inserts `samples` silent samples at the expected timestamp.
    int SendSilence(int samples);
    // When on, a timestamp gap of more than 100 ms (before the first frame of
    // a conversion: of any length) is filled with silence and
    // frames are stamped back to back.
    void SetFillGaps(bool on) { fillGaps_ = on; }
    bool FillGaps() const { return fillGaps_; }

    const MCAudioEffectParam& Settings() const { return settings_; }
    int FrameSize() const { return frameSize_; }
    // Timestamp, in input samples, that the next input sample should carry.
    int64_t NextPts() const { return nextPts_; }

    // Gaps at or beyond this length are taken for broken timestamps and not
    // filled.
    static constexpr int64_t kMaxGapSeconds = 3600;
    // Silence goes into the chain in pieces of at most this many samples,
    // only as fast as frames are taken out.
    static constexpr int64_t kSilencePiece = 4096;

private:
    using FramePtr = MCFramePtr;

    VAE::AEAudioFormat InputFormat() const;
    VAE::AEAudioFormat OutputFormat() const;
    bool HasPending() const { return pendingSilence_ > 0 || pendingFrame_ != nullptr; }
    // Gives the chain the next piece of pending silence or the held frame;
    // with `all`, everything pending. 1 when something was given, 0 when
    // nothing was pending, or a negative code.
    int FeedPending(bool all);
    int SendSilentPiece(int samples);
    void ClearPending();

    MCAudioEffectParam settings_;
    bool fillGaps_ = false;
    bool initialised_ = false;
    bool leading_ = false;  // the next frame is the first of the conversion
    AVRational nextPtsTimeBase_{0, 1};
    uint64_t inLayout_ = 0;  // native channel mask, 0 when not known
    int inFormat_ = -1;
    int inChannels_ = 0;
    int inRate_ = 0;
    uint64_t outLayout_ = 0;
    int outFormat_ = -1;
    int outChannels_ = 0;
    int outRate_ = 0;
    int frameSize_ = 0;
    int64_t nextPts_ = 0;
    std::unique_ptr<MCAudioFilter> filter_;

    // Gap filling waits for the caller to take frames out: silence still to
    // give (from silencePts_ on) and the frame that follows it.
    int64_t pendingSilence_ = 0;
    int64_t silencePts_ = 0;
    FramePtr pendingFrame_;
    bool flushRequested_ = false;
    FramePtr silence_;  // scratch
};
