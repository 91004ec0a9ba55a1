#pragma once

// The picture converter between the video decoder and the video encoder of a
// conversion whose video is re-encoded. Every frame runs through one filter
// graph built from the effect settings (deinterlacing, subtitle burn-in,
// colour, rotation, crop, speed, a caller's chain, overlays, fitting to the
// encoder's size, GIF palette) and leaves in the encoder's size and pixel
// format, stamped on the encoder's frame grid.
//
// Calling protocol (one thread):
//   InitConvert(decoderContext, encoderContext, -1)     once, after both are open
//   for each decoded frame:
//     SendFrameConvert(frame)        0: taken; AVERROR(EAGAIN): no timestamp,
//                                    dropped; AVERROR(EINVAL): no graph, drop
//                                    the frame and decode on; other: failure
//     while GetFrameConvert(out) == 0: encode out
//                                    AVERROR(EAGAIN): needs the next frame
//   at the end of the input (decoder drained):
//     SendFrameConvert(nullptr)      end of input; filters give out what they hold
//     while GetFrameConvert(out) == 0: encode out
//                                    AVERROR_EOF: everything delivered; drain the encoder
// Failures are recorded in error; AVERROR(EAGAIN) and AVERROR_EOF never are.
//
// The frame grid: the slot of a frame is its time in encoder frame periods
// (1 / the encoder's frame rate), rounded to nearest with halves away from
// zero, exactly like the conversion hook's frame thinning, so frames the hook
// kept for a reduced rate fall on consecutive slots. Each slot is delivered
// once, with the slot's start as timestamp (encoder time base): a frame whose
// slot was delivered already is dropped, a gap of whole slots shows the
// previous picture again (a source with variable rate stays in step with the
// grid). Timestamps out are strictly increasing. Without a valid encoder frame
// rate, frames keep their own times and only non-increasing ones are dropped.

#include <cstdint>
#include <deque>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include "engine/av_ptr.h"
#include "engine/mc_error.h"
#include "engine/video/video_effect_param.h"
#include "engine/video/video_filter.h"

class MCVideoFilterPlus;

class MCIImageConvert {
public:
    virtual ~MCIImageConvert() = default;

    // Takes from the decoder context: width, height, pix_fmt, framerate,
    // pkt_timebase, sample_aspect_ratio; from the encoder context: width,
    // height, pix_fmt, framerate, time_base. Builds the graph. startPts -1
    // keeps the output grid where it is (0 for a new converter); another value
    // (encoder time base) makes the grid continue from that time, as when a
    // hook switches to another input.
    virtual int InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder,
                            int64_t startPts) = 0;
    // Takes the frame's reference (frame is left empty). Null: end of input.
    virtual int SendFrameConvert(AVFrame* frame) = 0;
    // Releases what frame held and fills it with the next frame for the
    // encoder. 0, AVERROR(EAGAIN), AVERROR_EOF after the end of input, or a
    // recorded failure.
    virtual int GetFrameConvert(AVFrame* frame) = 0;

    MCError error;
};

// Where a picture of W x H with sample aspect S lands inside the encoder's
// frame when its display aspect is kept: size and offset of the scaled
// picture, the rest being padding.
struct MCFitRect {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;

    bool operator==(const MCFitRect&) const = default;
};

MCFitRect ComputeFitRect(int width, int height, int outWidth, int outHeight,
                         AVRational sampleAspect);

class MCImageConvertBase : public MCIImageConvert, public IVideoFilterInit {
public:
    explicit MCImageConvertBase(const MCVideoEffectParam& effectParam = {});
    ~MCImageConvertBase() override;
    MCImageConvertBase(const MCImageConvertBase&) = delete;
    MCImageConvertBase& operator=(const MCImageConvertBase&) = delete;

    int InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder,
                    int64_t startPts) override;
    int SendFrameConvert(AVFrame* frame) override;
    int GetFrameConvert(AVFrame* frame) override;

    // Builds a new graph from the current settings; failures are recorded.
    int ConfigureFilter();
    int InitFilterGraph(void* callback, AVFilterGraph** graph, AVFilterContext** bufferSrc,
                        AVFilterContext** bufferSink) override;

    // The builder of the current graph; null before the first configuration.
    const MCVideoFilterPlus* Filter() const { return filter_.get(); }

    MCVideoEffectParam effect;

private:
    struct Drained {
        MCFramePtr frame;
        AVRational timeBase;
    };

    int Record(int code, const char* where);
    bool HasGrid() const;
    int64_t SlotOf(int64_t pts, AVRational timeBase) const;
    int64_t SlotPts(int64_t slot) const;
    // Puts the next picture the graph gives out into nextFrame_.
    int PullNext();
    // Moves everything the current graph still holds to drained_.
    void DrainGraph();
    int AddOverlays();
    int FitToEncoder();

    int inHeight_ = 0;
    int inWidth_ = 0;
    MCFramePtr lastFrame_;  // the picture delivered last, shown again in gaps
    MCFramePtr nextFrame_;  // taken from the graph, not yet delivered
    int inPixFmt_ = 0;
    AVRational inFrameRate_{0, 1};
    AVRational inTimeBase_{0, 1};
    AVRational outFrameRate_{0, 1};
    AVRational outTimeBase_{0, 1};
    AVRational inSampleAspect_{0, 1};
    int outHeight_ = 0;
    int outWidth_ = 0;
    int outPixFmt_ = AV_PIX_FMT_NONE;
    std::unique_ptr<MCVideoFilterPlus> filter_;
    bool interlaced_ = false;

    bool haveNext_ = false;
    int64_t nextSlot_ = 0;      // slot of nextFrame_
    bool gridStarted_ = false;  // expectedSlot_ is set
    int64_t expectedSlot_ = 0;  // the next slot to deliver
    int64_t lastPts_ = INT64_MIN;
    bool inputEnded_ = false;
    std::deque<Drained> drained_;  // pictures of a replaced graph, in order
};
