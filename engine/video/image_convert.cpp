/*
 * Turns decoded pictures into frames ready for the encoder: a filter graph built from the effect
 * settings converts each picture, and the output is placed on slots at the encoder's frame rate.
 * InitConvert records decoder and encoder settings and builds the graph through ConfigureFilter.
 * SendFrameConvert feeds frames in and rebuilds the graph when a frame's shape changes.
 * GetFrameConvert pulls frames out, dropping pictures for a slot already sent and repeating the
 * last picture across gaps, so output timestamps in the encoder's time base only rise.
 */
#include "engine/video/image_convert.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

#include "engine/av_rational.h"
#include "engine/video/video_filter_plus.h"

namespace {

constexpr const char* kWhereInit = "MCImageConvertBase::InitConvert";
constexpr const char* kWhereSend = "MCImageConvertBase::SendFrameConvert";
constexpr const char* kWhereGet = "MCImageConvertBase::GetFrameConvert";
constexpr const char* kWhereConfigure = "MCImageConvertBase::ConfigureFilter";

// Rounds halves away from zero; PASS_MINMAX lets INT64_MIN and INT64_MAX through unchanged instead
// of rescaling them.
constexpr auto kNearest = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);

bool SameRational(AVRational a, AVRational b) {
    return a.num == b.num && a.den == b.den;
}

// Degrees in [0, 360).
int NormalisedDegrees(int degrees) {
    int angle = degrees % 360;
    return angle < 0 ? angle + 360 : angle;
}

}  // namespace

MCFitRect ComputeFitRect(int width, int height, int outWidth, int outHeight,
                         AVRational sampleAspect) {
    // A zero or negative sample aspect counts as square pixels.
    AVRational aspect{1, 1};
    if (sampleAspect.num != 0 && sampleAspect.den != 0 &&
        (sampleAspect.num > 0) == (sampleAspect.den > 0)) {
        aspect = sampleAspect;
    }
    MCFitRect rect;
    // Degenerate sizes give a rectangle at the origin that fills the output and is at least 1x1.
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) {
        rect.width = std::max(outWidth, 1);
        rect.height = std::max(outHeight, 1);
        return rect;
    }
    AVRational display = av_mul_q(aspect, AVRational{width, height});
    // Fits to the output height first with an even width, and fits to the width instead if that is
    // too wide. For example, 720x576 at aspect 16/15 into 1280x720 gives a display ratio of 4/3,
    // so w = 960 and h = 720, with left = 160 and top = 0.
    int64_t w = av_rescale(outHeight, display.num, display.den) & ~int64_t{1};
    int64_t h = outHeight;
    if (w > outWidth) {
        w = outWidth;
        h = av_rescale(outWidth, display.den, display.num) & ~int64_t{1};
    }
    rect.width = static_cast<int>(std::max<int64_t>(w, 1));
    rect.height = static_cast<int>(std::clamp<int64_t>(h, 1, outHeight));
    rect.left = (outWidth - rect.width) / 2;
    rect.top = (outHeight - rect.height) / 2;
    return rect;
}

MCImageConvertBase::MCImageConvertBase(const MCVideoEffectParam& effectParam)
    : effect(effectParam) {}

MCImageConvertBase::~MCImageConvertBase() = default;

int MCImageConvertBase::Record(int code, const char* where) {
    SetMCError(&error, code, where);
    return code;
}

// A positive encoder frame rate means output pictures sit on a regular grid. Without one, each
// picture keeps its own timestamp in the encoder's time base.
bool MCImageConvertBase::HasGrid() const {
    return IsPositive(outFrameRate_);
}

// With a grid, the slot is the frame period the time falls in. For example, at 25 fps a pts of 100
// in 1/1000 is 2.5 periods and rounds to slot 3. Without a grid, the slot is the timestamp in the
// encoder's time base.
int64_t MCImageConvertBase::SlotOf(int64_t pts, AVRational timeBase) const {
    AVRational unit = HasGrid() ? av_inv_q(outFrameRate_) : outTimeBase_;
    return av_rescale_q_rnd(pts, timeBase, unit, kNearest);
}

// The inverse of SlotOf: for example, slot 3 at 25 fps in a 1/12800 time base gives pts 1536.
int64_t MCImageConvertBase::SlotPts(int64_t slot) const {
    return HasGrid() ? av_rescale_q_rnd(slot, av_inv_q(outFrameRate_), outTimeBase_, kNearest)
                     : slot;
}

int MCImageConvertBase::InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder,
                                    int64_t startPts) {
    if (decoder == nullptr || encoder == nullptr) {
        return Record(AVERROR(EINVAL), kWhereInit);
    }
    inHeight_ = decoder->height;
    inWidth_ = decoder->width;
    // An unset decoder pixel format is recorded as 0. SendFrameConvert rebuilds the graph once a
    // frame's format differs from the recorded one.
    inPixFmt_ = decoder->pix_fmt == AV_PIX_FMT_NONE ? 0 : decoder->pix_fmt;
    inFrameRate_ = decoder->framerate;
    inTimeBase_ = decoder->pkt_timebase;
    inSampleAspect_ = decoder->sample_aspect_ratio;
    outHeight_ = encoder->height;
    outWidth_ = encoder->width;
    outPixFmt_ = encoder->pix_fmt;
    outFrameRate_ = encoder->framerate;
    outTimeBase_ = encoder->time_base;
    if (!IsPositive(inTimeBase_) || !IsPositive(outTimeBase_)) {
        return Record(AVERROR(EINVAL), kWhereInit);
    }
    // Both frame buffers survive later InitConvert calls, so a new input still has the last
    // picture available to fill gaps.
    if (!lastFrame_) {
        lastFrame_.reset(av_frame_alloc());
    }
    if (!nextFrame_) {
        nextFrame_.reset(av_frame_alloc());
    }
    if (!lastFrame_ || !nextFrame_) {
        return Record(AVERROR(ENOMEM), kWhereInit);
    }
    // Timestamps of the delivered frames are counted in the encoder's time
    // base; a new input never rescales them.
    if (startPts != -1) {
        expectedSlot_ = SlotOf(startPts, outTimeBase_);
        gridStarted_ = true;
        lastPts_ = INT64_MIN;
        if (haveNext_) {
            nextSlot_ = expectedSlot_;
        }
    }
    inputEnded_ = false;
    return ConfigureFilter();
}

int MCImageConvertBase::InitFilterGraph(void* /*callback*/, AVFilterGraph** graph,
                                        AVFilterContext** bufferSrc, AVFilterContext** bufferSink) {
    MCFilterGraphPtr newGraph(avfilter_graph_alloc());
    if (!newGraph) {
        return AVERROR(ENOMEM);
    }
    char args[512];
    // These are the buffer source's arguments; frame_rate is appended only when the decoder
    // reports one.
    int length = std::snprintf(args, sizeof args,
                               "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                               inWidth_, inHeight_, inPixFmt_, inTimeBase_.num, inTimeBase_.den,
                               inSampleAspect_.num, inSampleAspect_.den);
    if (inFrameRate_.num != 0 && inFrameRate_.den != 0) {
        std::snprintf(args + length, sizeof args - length, ":frame_rate=%d/%d", inFrameRate_.num,
                      inFrameRate_.den);
    }
    if (effect.gifPalette) {
        newGraph->scale_sws_opts = av_strdup("flags=bilinear");
        if (newGraph->scale_sws_opts == nullptr) {
            return AVERROR(ENOMEM);
        }
    }
    AVFilterContext* source = nullptr;
    int result = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "bufferh",
                                              args, nullptr, newGraph.get());
    if (result < 0) {
        return result;
    }
    AVFilterContext* sink = nullptr;
    result = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "buffersinkh",
                                          nullptr, nullptr, newGraph.get());
    if (result < 0) {
        return result;
    }
    // The sink accepts only the encoder's pixel format, so the graph converts to that format.
    const AVPixelFormat formats[] = {static_cast<AVPixelFormat>(outPixFmt_), AV_PIX_FMT_NONE};
    result =
        av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    if (result < 0) {
        return result;
    }
    *graph = newGraph.release();
    *bufferSrc = source;
    *bufferSink = sink;
    return 0;
}

int MCImageConvertBase::ConfigureFilter() {
    // Each call replaces the whole graph; assigning the new MCVideoFilterPlus destroys the
    // previous one.
    filter_ = std::make_unique<MCVideoFilterPlus>();
    filter_->graphInit = this;
    filter_->ioStop = effect.ioStop;
    int result = filter_->InitGraph(nullptr);
    if (result != 0) {
        return Record(result < 0 ? result : AVERROR_UNKNOWN, kWhereConfigure);
    }
    MCVideoFilterPlus& f = *filter_;
    f.width = inWidth_;
    f.height = inHeight_;
    f.timeBase = inTimeBase_;
    f.sampleAspect = inSampleAspect_;

    // Subtitles of the source belong to the picture as the source shows it:
    // burned in behind its display rotation, so they stay upright.
    int rotation = NormalisedDegrees(effect.TotalRotation());
    auto burnSource = [&] {
        return f.BurnSubtitles(effect.sourceSubtitleFile, inWidth_, inHeight_, f.sampleAspect);
    };

    if (interlaced_) {
        f.Deinterlace();
    }
    if (!effect.sourceSubtitleFile.empty() && rotation == 0 && (result = burnSource()) < 0) {
        return Record(result, kWhereConfigure);
    }
    if (effect.redBalance != 0 || effect.greenBalance != 0 || effect.blueBalance != 0) {
        f.ColorBalance(effect.redBalance, effect.greenBalance, effect.blueBalance);
    }
    if (effect.contrast != 1 || effect.brightness != 0 || effect.saturation != 1) {
        f.Equalize(effect.contrast, effect.brightness, effect.saturation);
    }
    if (rotation != 0) {
        f.Rotate(rotation);
        if (!effect.sourceSubtitleFile.empty() && (result = burnSource()) < 0) {
            return Record(result, kWhereConfigure);
        }
    }
    if (!effect.subtitleFile.empty()) {
        result = f.BurnSubtitles(effect.subtitleFile, inWidth_, inHeight_, f.sampleAspect);
        if (result < 0) {
            return Record(result, kWhereConfigure);
        }
    }
    if (effect.cropX != -1) {
        f.Crop(effect.cropWidth, effect.cropHeight, effect.cropX, effect.cropY);
    }
    if (effect.speed != 1) {
        f.SetSpeed(effect.speed);
    }
    // A non-empty balance marks a user chain. It is spliced from the current output label to
    // "makerout", which then becomes the current label.
    if (!effect.userChain.balance.empty()) {
        // A chain that does not fit leaves "makerout" dangling: Configure fails.
        f.chain.Splice({f.current}, effect.userChain, {"makerout"});
        f.current = "makerout";
    }
    if (effect.overlayEnabled && (result = AddOverlays()) != 0) {
        return Record(result, kWhereConfigure);
    }
    // Scaling and padding to the encoder size come after every effect, and the palette step after
    // those, so the palette sees the final picture.
    FitToEncoder();
    if (effect.gifPalette) {
        f.Palette(!effect.paletteImage.empty(), effect.paletteImage);
    }
    if (f.Configure() == nullptr) {
        return Record(AVERROR_UNKNOWN, kWhereConfigure);
    }
    return 0;
}

int MCImageConvertBase::AddOverlays() {
    MCVideoFilterPlus& f = *filter_;
    const int w = f.width;
    const int h = f.height;
    // These positions are overlay expressions: margins of a tenth of the overlay height from the
    // top-left and bottom-right corners.
    std::string topLeft = "overlay_h/10:overlay_h/10";
    std::string bottomRight = "main_w-overlay_w-overlay_h/10:main_h-overlay_h-overlay_h/10";
    if (effect.overlayMode == 0) {
        int overlayHeight = static_cast<int>(h * 0.1);
        f.AddOverlay(effect.overlayImage, overlayHeight, topLeft);
        f.AddOverlay(effect.overlayImage, overlayHeight, bottomRight);
        return 0;
    }
    const int64_t imageWidth = effect.overlayImageWidth;
    const int64_t imageHeight = effect.overlayImageHeight;
    if (imageWidth <= 0 || imageHeight <= 0) {
        return AVERROR(EINVAL);  // the image size decides the placement
    }
    int64_t overlayHeight = h / 10;
    // If a mark a tenth of the picture high would be too wide, it is sized to three tenths of the
    // picture width, with margins following its width. For example, at 1920x1080 with a 100x10
    // image, 10 + 100*108/10 = 1090 ≤ 1920, so the height stays 108.
    if (h / 10 / 10 + imageWidth * overlayHeight / imageHeight > w) {
        overlayHeight = (int64_t{w} * 3 / 10) * imageHeight / imageWidth;
        topLeft = "overlay_w/10:overlay_w/10";
        bottomRight = "main_w-overlay_w-overlay_w/10:main_h-overlay_h-overlay_w/10";
    }
    int height = static_cast<int>(overlayHeight);
    f.AddOverlay(effect.overlayImage, height, topLeft);
    f.AddOverlay(effect.overlayImage, height, bottomRight);
    f.AddOverlay(effect.overlayImage, height, "(main_w-overlay_w)/2:(main_h-overlay_h)/2");
    return 0;
}

int MCImageConvertBase::FitToEncoder() {
    MCVideoFilterPlus& f = *filter_;
    if (outWidth_ <= 0 || outHeight_ <= 0) {
        return 0;
    }
    AVRational aspect = f.sampleAspect;
    bool square = aspect.num == 0 || aspect.den == 0 || aspect.num == aspect.den;
    if (f.width == outWidth_ && f.height == outHeight_ && square) {
        return 0;
    }
    // Without keepAspect the picture is stretched to the encoder size. With it, ComputeFitRect
    // gives the scaled size and Pad centres it with borders.
    if (!effect.keepAspect) {
        return f.Scale(outWidth_, outHeight_);
    }
    MCFitRect rect = ComputeFitRect(f.width, f.height, outWidth_, outHeight_, aspect);
    f.Scale(rect.width, rect.height);
    return f.Pad(outWidth_, outHeight_, rect.left, rect.top);
}

int MCImageConvertBase::SendFrameConvert(AVFrame* frame) {
    if (frame == nullptr) {
        inputEnded_ = true;
        // End of input before any graph exists is accepted silently, and EOF from the graph is not
        // recorded as an error.
        if (!filter_ || !filter_->configured) {
            return 0;
        }
        int result = filter_->SendFrame(nullptr);
        if (result < 0 && result != AVERROR_EOF) {
            return Record(result, kWhereSend);
        }
        return 0;
    }
    // A frame without a timestamp cannot be placed on the grid, so it is released and EAGAIN is
    // returned.
    if (frame->pts == AV_NOPTS_VALUE) {
        av_frame_unref(frame);
        return AVERROR(EAGAIN);
    }
    if (!lastFrame_) {
        return AVERROR(EINVAL);  // InitConvert has not run
    }
    // Only frames that carry data are compared. A change in size, format, interlacing or sample
    // aspect rebuilds the graph from the new values.
    if (frame->buf[0] != nullptr || frame->data[0] != nullptr) {
        bool frameInterlaced = frame->interlaced_frame != 0;
        if (frame->width != inWidth_ || frame->height != inHeight_ || frame->format != inPixFmt_ ||
            frameInterlaced != interlaced_ ||
            !SameRational(frame->sample_aspect_ratio, inSampleAspect_)) {
            // Pictures still inside the old graph (a deinterlacer holds one)
            // are kept, not thrown away with it.
            DrainGraph();
            inWidth_ = frame->width;
            inHeight_ = frame->height;
            inPixFmt_ = frame->format;
            interlaced_ = frameInterlaced;
            inSampleAspect_ = frame->sample_aspect_ratio;
            int result = ConfigureFilter();
            if (result != 0) {
                return result;
            }
        }
    }
    if (!filter_ || !filter_->configured) {
        return AVERROR(EINVAL);
    }
    int result = filter_->SendFrame(frame);
    // EAGAIN and EOF go back to the caller without being recorded.
    if (result != 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        Record(result, kWhereSend);
    }
    return result;
}

void MCImageConvertBase::DrainGraph() {
    // Flushes the old graph and keeps every frame it still holds, each with the sink's time base,
    // so PullNext returns them before any frame of the new graph.
    if (!filter_ || !filter_->configured || filter_->SendFrame(nullptr) < 0) {
        return;
    }
    AVRational timeBase = av_buffersink_get_time_base(filter_->bufferSink);
    for (;;) {
        MCFramePtr frame(av_frame_alloc());
        if (!frame || av_buffersink_get_frame(filter_->bufferSink, frame.get()) < 0) {
            return;
        }
        drained_.push_back({std::move(frame), timeBase});
    }
}

int MCImageConvertBase::PullNext() {
    for (;;) {
        AVRational timeBase;
        if (!drained_.empty()) {
            av_frame_move_ref(nextFrame_.get(), drained_.front().frame.get());
            timeBase = drained_.front().timeBase;
            drained_.pop_front();
        } else {
            if (!filter_ || !filter_->configured) {
                return inputEnded_ ? AVERROR_EOF : AVERROR(EAGAIN);
            }
            int result = av_buffersink_get_frame(filter_->bufferSink, nextFrame_.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return result;
            }
            if (result < 0) {
                return Record(result, kWhereGet);
            }
            timeBase = av_buffersink_get_time_base(filter_->bufferSink);
        }
        if (nextFrame_->pts == AV_NOPTS_VALUE) {
            av_frame_unref(nextFrame_.get());  // cannot be placed on the grid
            continue;
        }
        // The slot is computed with the time base the frame came out with, which for a drained
        // frame is its old graph's.
        nextSlot_ = SlotOf(nextFrame_->pts, timeBase);
        haveNext_ = true;
        return 0;
    }
}

int MCImageConvertBase::GetFrameConvert(AVFrame* frame) {
    if (frame == nullptr) {
        return Record(AVERROR(EINVAL), kWhereGet);
    }
    // The caller's frame is unreferenced first and receives a picture only when the call returns
    // 0.
    av_frame_unref(frame);
    if (!lastFrame_ || !nextFrame_) {
        return AVERROR(EAGAIN);  // not initialised: nothing can have come in
    }
    for (;;) {
        if (!haveNext_) {
            int result = PullNext();
            if (result < 0) {
                return result;
            }
        }
        if (!gridStarted_) {
            // The grid starts at 0; a first picture before 0 starts it there.
            expectedSlot_ = HasGrid() ? std::min<int64_t>(0, nextSlot_) : nextSlot_;
            gridStarted_ = true;
        }
        if (nextSlot_ < expectedSlot_) {
            // That slot went out already: a second picture for it would give
            // the encoder an equal timestamp.
            av_frame_unref(nextFrame_.get());
            haveNext_ = false;
            continue;
        }
        if (HasGrid() && nextSlot_ > expectedSlot_) {
            // A gap in the source: the previous picture stays on screen (the
            // first picture fills the time before it).
            AVFrame* shown = lastFrame_->buf[0] != nullptr ? lastFrame_.get() : nextFrame_.get();
            // Each gap call sends one repeated picture and advances expectedSlot_, while the
            // pending picture waits in nextFrame_. A slot whose time is not after the last one
            // sent is skipped.
            int64_t pts = SlotPts(expectedSlot_++);
            if (pts <= lastPts_) {
                continue;
            }
            int result = av_frame_ref(frame, shown);
            if (result < 0) {
                return Record(result, kWhereGet);
            }
            frame->pts = pts;
            lastPts_ = pts;
            return 0;
        }
        // The pending picture fills its own slot, and the next expected slot is the one after it.
        int64_t pts = SlotPts(nextSlot_);
        expectedSlot_ = nextSlot_ + 1;
        haveNext_ = false;
        if (pts <= lastPts_) {
            av_frame_unref(nextFrame_.get());  // the encoder's time base cannot tell them apart
            continue;
        }
        // lastFrame_ keeps its own reference to the delivered picture for later gaps, while the
        // caller takes over nextFrame_'s reference.
        av_frame_unref(lastFrame_.get());
        int result = av_frame_ref(lastFrame_.get(), nextFrame_.get());
        if (result < 0) {
            av_frame_unref(nextFrame_.get());
            return Record(result, kWhereGet);
        }
        av_frame_move_ref(frame, nextFrame_.get());
        frame->pts = pts;
        lastPts_ = pts;
        return 0;
    }
}
