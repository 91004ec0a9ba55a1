#pragma once

// Wraps one FFmpeg encoder for one output stream: opens it with the stream's
// parameters (after TuneEncoderContext) and turns frames and subtitles into
// packets. Results are 0 or negative FFmpeg codes; AVERROR(EAGAIN) and
// AVERROR_EOF are flow signals and are never recorded in error.

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/av_ptr.h"
#include "engine/mc_error.h"

class MCEnCoderBase {
public:
    MCEnCoderBase() = default;
    virtual ~MCEnCoderBase();
    MCEnCoderBase(const MCEnCoderBase&) = delete;
    MCEnCoderBase& operator=(const MCEnCoderBase&) = delete;

    // Opens FFmpeg's default encoder for the parameters' codec ("libxvid" for
    // MPEG-4 part 2). options (may be null) goes to the open and comes back
    // holding what the encoder did not use. decoder (may be null) lends its
    // chroma location and, for subtitles, its subtitle header.
    virtual int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                            AVDictionary** options, const AVCodecContext* decoder);

    // Video/audio: a frame with data is encoded, a null or empty frame starts
    // draining. Subtitle encoders take a subtitle over (the caller's structure
    // comes back zeroed); a null subtitle ends the stream. A frame or subtitle
    // whose timestamp does not move forward is dropped with AVERROR(EAGAIN).
    // The frame is always unreferenced on return.
    virtual int SendFrame(AVFrame* frame, AVSubtitle* subtitle);

    // 0 with one packet, AVERROR(EAGAIN) when nothing is ready, AVERROR_EOF when drained.
    virtual int EnCodeFrame(AVPacket* packet);

    // Null until InitEnCoder succeeds.
    AVCodecContext* CodecContext() const { return codecContext.get(); }
    // The options as they were just before the last open.
    const AVDictionary* OpenOptions() const { return openOptions.Get(); }
    int SubtitlePasses() const { return subtitlePasses; }
    void SetSubtitlePasses(int passes) { subtitlePasses = passes; }

    MCError error;

protected:
    // A context for encoder (may be null) filled from the parameters: frame rate
    // 1/timeBase, time base timeBase, the decoder's chroma location, automatic
    // thread count. Returns 0 or a negative code.
    static int FillContext(const AVCodec* encoder, const AVCodecParameters* parameters,
                           AVRational timeBase, const AVCodecContext* decoder,
                           MCCodecContextPtr* context);

    MCCodecContextPtr codecContext;
    int64_t lastPts = AV_NOPTS_VALUE;
    int32_t subtitlePass = 0;
    int32_t subtitlePasses = 1;
    AVSubtitle heldSubtitle{};
    bool subtitleEnded = false;
    int32_t subtitleBufferSize = 0;
    std::unique_ptr<uint8_t, MCAvFree> subtitleBuffer;
    MCDictionary openOptions;

private:
    int SendSubtitle(AVSubtitle* subtitle);
    int EnCodeSubtitle(AVPacket* packet);
    static void ClampFloatSamples(AVFrame* frame, AVSampleFormat format);
};
