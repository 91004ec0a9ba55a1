#include "engine/video/video_filter.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

#include "engine/io/local_url.h"
#include "engine/video/subtitle_source.h"

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

AVFilterContext* CreateFilter(AVFilterGraph* graph, const char* filterName,
                              const std::string& instance, const std::string& args, int* result) {
    const AVFilter* filter = avfilter_get_by_name(filterName);
    if (filter == nullptr) {
        *result = AVERROR_FILTER_NOT_FOUND;
        return nullptr;
    }
    AVFilterContext* context = nullptr;
    *result = avfilter_graph_create_filter(&context, filter, instance.c_str(), args.c_str(),
                                           nullptr, graph);
    return *result < 0 ? nullptr : context;
}

std::string Numbered(const char* name, int number) {
    return std::string(name) + std::to_string(number);
}

}  // namespace

// One bitmap subtitle layer: its buffer source and the subtitles it shows. At
// every main frame the layer gets one picture stamped with the frame's time,
// the subtitle valid then or a transparent canvas, so the overlay never waits
// for the layer and a subtitle disappears at its end time.
struct MCVideoFilter::SubtitleLayer {
    std::unique_ptr<MCSubtitleSource> source;
    AVFilterContext* input = nullptr;
    MCFramePtr current;  // the latest subtitle that has started
    MCFramePtr ahead;    // the next subtitle, read ahead
    MCFramePtr blank;
    bool haveCurrent = false;
    bool haveAhead = false;
    bool sourceEnded = false;
    int64_t lastSent = INT64_MIN;  // microseconds
};

MCVideoFilter::MCVideoFilter() = default;

MCVideoFilter::~MCVideoFilter() {
    // The graph's filters point at the layers' buffer sources: graph first.
    graph.reset();
    layers_.clear();
}

int MCVideoFilter::InitGraph(void* callback) {
    int result = -1;
    if (graphInit != nullptr) {
        AVFilterGraph* newGraph = nullptr;
        result = graphInit->InitFilterGraph(callback, &newGraph, &bufferSrc, &bufferSink);
        graph.reset(newGraph);
    }
    tail = bufferSrc;
    return result;
}

int MCVideoFilter::AddSubtitles(const std::string& path, int codedWidth, int codedHeight,
                                AVRational sampleAspect, MCFilterPads* placed) {
    *placed = MCFilterPads{};
    if (!graph) {
        return 0;
    }
    auto source = std::make_unique<MCSubtitleSource>(path, ioStop);
    int result = source->Open();
    if (result < 0) {
        return result;
    }

    if (!source->IsBitmap()) {
        // libass reads the file itself. The name is an option of the filter,
        // never part of a text, so no character of it needs escaping.
        const AVFilter* subtitles = avfilter_get_by_name("subtitles");
        if (subtitles == nullptr) {
            return AVERROR_FILTER_NOT_FOUND;
        }
        AVFilterContext* filter = avfilter_graph_alloc_filter(
            graph.get(), subtitles, Numbered("subtitles", filterCount++).c_str());
        if (filter == nullptr) {
            return AVERROR(ENOMEM);
        }
        result =
            av_opt_set(filter, "filename", UrlOfLocalPath(path).c_str(), AV_OPT_SEARCH_CHILDREN);
        if (result >= 0 && sampleAspect.num > 0 && sampleAspect.den > 0 &&
            sampleAspect.num != sampleAspect.den && width > 0 && height > 0) {
            // libass draws for square pixels unless told the display size:
            // text on an anamorphic picture would come out stretched.
            result = av_opt_set_image_size(
                filter, "original_size",
                static_cast<int>(av_rescale(width, sampleAspect.num, sampleAspect.den)), height,
                AV_OPT_SEARCH_CHILDREN);
        }
        if (result >= 0) {
            result = avfilter_init_str(filter, nullptr);
        }
        if (result < 0) {
            return result;
        }
        *placed = {filter, 0, filter, 0};
        return 0;
    }

    // The canvas is the subtitle stream's own frame, in whose coordinates the
    // rectangles are given; failing that, the source picture's coded frame.
    MCSubtitleCanvas canvas = source->StreamSize();
    if (canvas.width <= 0 || canvas.height <= 0) {
        canvas = {codedWidth > 0 ? codedWidth : width, codedHeight > 0 ? codedHeight : height};
    }
    if (canvas.width <= 0 || canvas.height <= 0 || width <= 0 || height <= 0) {
        return AVERROR(EINVAL);
    }
    result = source->OpenDecoder(canvas.width, canvas.height);
    if (result < 0) {
        return result;
    }

    auto layer = std::make_unique<SubtitleLayer>();
    layer->current.reset(av_frame_alloc());
    layer->ahead.reset(av_frame_alloc());
    layer->blank.reset(av_frame_alloc());
    if (!layer->current || !layer->ahead || !layer->blank) {
        return AVERROR(ENOMEM);
    }
    result = MakeBlankSubtitleFrame(canvas, layer->blank.get());
    if (result < 0) {
        return result;
    }

    // Fit the canvas into the picture with its aspect kept, at the bottom
    // centre: the whole picture when both have the same shape, and upright
    // subtitles at the bottom of a picture that was turned.
    double scale = std::min(static_cast<double>(width) / canvas.width,
                            static_cast<double>(height) / canvas.height);
    int layerWidth = std::clamp(static_cast<int>(canvas.width * scale + 0.5), 1, width);
    int layerHeight = std::clamp(static_cast<int>(canvas.height * scale + 0.5), 1, height);
    int left = (width - layerWidth) / 2;
    int top = height - layerHeight;

    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=0/1",
                  canvas.width, canvas.height, static_cast<int>(AV_PIX_FMT_BGRA), kMicroseconds.num,
                  kMicroseconds.den);
    int number = filterCount;
    AVFilterContext* input =
        CreateFilter(graph.get(), "buffer", Numbered("in", number), args, &result);
    if (input == nullptr) {
        return result;
    }
    std::snprintf(args, sizeof args, "%d:%d", layerWidth, layerHeight);
    AVFilterContext* scaler =
        CreateFilter(graph.get(), "scale", Numbered("scale", number), args, &result);
    if (scaler == nullptr) {
        return result;
    }
    std::snprintf(args, sizeof args, "%d:%d", left, top);
    AVFilterContext* overlay =
        CreateFilter(graph.get(), "overlay", Numbered("overlay", number), args, &result);
    if (overlay == nullptr) {
        return result;
    }
    if ((result = avfilter_link(input, 0, scaler, 0)) < 0 ||
        (result = avfilter_link(scaler, 0, overlay, 1)) < 0) {
        return result;
    }
    ++filterCount;
    layer->source = std::move(source);
    layer->input = input;
    layers_.push_back(std::move(layer));
    *placed = {overlay, 0, overlay, 0};
    return 0;
}

int MCVideoFilter::SendFrame(AVFrame* frame) {
    if (frame == nullptr) {
        int result = bufferSrc != nullptr ? av_buffersrc_add_frame_flags(bufferSrc, nullptr, 0) : 0;
        for (auto& layer : layers_) {
            if (result < 0) {
                break;
            }
            if (layer->input != nullptr) {
                result = av_buffersrc_add_frame_flags(layer->input, nullptr, 0);
            }
        }
        return result;
    }
    int64_t time = frame->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                                : av_rescale_q(frame->pts, timeBase, kMicroseconds);
    if (bufferSrc != nullptr) {
        int result = av_buffersrc_add_frame_flags(bufferSrc, frame, 0);
        if (result != 0) {
            return result;
        }
    }
    if (time == AV_NOPTS_VALUE) {
        return 0;
    }
    for (auto& layer : layers_) {
        int result = SupplyLayer(*layer, time);
        if (result < 0) {
            return result;
        }
    }
    return 0;
}

int MCVideoFilter::SupplyLayer(SubtitleLayer& layer, int64_t time) {
    if (layer.input == nullptr || time <= layer.lastSent) {
        return 0;  // a frame that goes back in time is covered already
    }
    // Move on to the latest subtitle that has started by now.
    for (;;) {
        if (!layer.haveAhead && !layer.sourceEnded) {
            int result = layer.source->ReadFrame(layer.ahead.get());
            if (result == AVERROR_EOF) {
                layer.sourceEnded = true;
            } else if (result < 0) {
                return result;
            } else {
                layer.haveAhead = true;
            }
        }
        if (layer.haveAhead && layer.ahead->pts <= time) {
            std::swap(layer.current, layer.ahead);
            av_frame_unref(layer.ahead.get());
            layer.haveCurrent = true;
            layer.haveAhead = false;
            continue;
        }
        break;
    }
    bool visible = layer.haveCurrent && time < layer.current->pts + layer.current->pkt_duration;
    MCFramePtr piece(av_frame_alloc());
    if (!piece) {
        return AVERROR(ENOMEM);
    }
    int result = av_frame_ref(piece.get(), visible ? layer.current.get() : layer.blank.get());
    if (result < 0) {
        return result;
    }
    piece->pts = time;
    result = av_buffersrc_add_frame_flags(layer.input, piece.get(), 0);
    if (result < 0) {
        return result;
    }
    layer.lastSent = time;
    return 0;
}

void MCVideoFilter::ForgetFilters() {
    bufferSrc = nullptr;
    bufferSink = nullptr;
    tail = nullptr;
    for (auto& layer : layers_) {
        layer->input = nullptr;
    }
    configured = false;
}
