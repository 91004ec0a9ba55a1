#pragma once

// Frames, codec contexts and graph walks for the picture-pipeline tests.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include "engine/av_ptr.h"

namespace videotest {

using ContextPtr = MCCodecContextPtr;

// A decoder context as the Init state leaves it: size, format, rate and the
// packet time base; nothing is opened.
inline ContextPtr DecoderContext(int width, int height, AVPixelFormat format, AVRational rate,
                                 AVRational timeBase, AVRational aspect = {0, 1}) {
    ContextPtr context(avcodec_alloc_context3(nullptr));
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->framerate = rate;
    context->pkt_timebase = timeBase;
    context->sample_aspect_ratio = aspect;
    return context;
}

// An encoder context: size, format, frame rate and time base 1/rate unless given.
inline ContextPtr EncoderContext(int width, int height, AVPixelFormat format, AVRational rate,
                                 AVRational timeBase = {0, 0}) {
    ContextPtr context(avcodec_alloc_context3(nullptr));
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->framerate = rate;
    context->time_base = timeBase.den != 0 ? timeBase : av_inv_q(rate);
    return context;
}

// A picture whose planes are filled with value (chroma neutral).
inline MCFramePtr SolidFrame(int width, int height, AVPixelFormat format, int64_t pts,
                             uint8_t value, AVRational aspect = {0, 1}) {
    MCFramePtr frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = format;
    frame->pts = pts;
    frame->sample_aspect_ratio = aspect;
    av_frame_get_buffer(frame.get(), 0);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
        int rows = plane == 0 || plane == 3 ? height : AV_CEIL_RSHIFT(height, desc->log2_chroma_h);
        uint8_t fill = plane == 0 ? value : 128;
        for (int y = 0; y < rows; ++y) {
            std::memset(frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane],
                        fill, static_cast<size_t>(frame->linesize[plane]));
        }
    }
    return frame;
}

// Luma of one pixel of an 8-bit planar YUV frame.
inline int Luma(const AVFrame* frame, int x, int y) {
    return frame->data[0][static_cast<ptrdiff_t>(y) * frame->linesize[0] + x];
}

// A hash of the visible luma plane.
inline uint64_t LumaHash(const AVFrame* frame) {
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < frame->height; ++y) {
        const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            hash = (hash ^ row[x]) * 1099511628211ull;
        }
    }
    return hash;
}

// The filters from the buffer source called sourceName to the sink, following
// output pad 0: the filter names, or the instance names of the source, the
// sink and the converters FFmpeg inserts itself ("auto_...").
inline std::vector<std::string> MainPath(const AVFilterGraph* graph,
                                         const std::string& sourceName = "bufferh") {
    std::vector<std::string> names;
    const AVFilterContext* filter = nullptr;
    for (unsigned i = 0; i < graph->nb_filters; ++i) {
        if (sourceName == graph->filters[i]->name) {
            filter = graph->filters[i];
        }
    }
    while (filter != nullptr) {
        std::string instance = filter->name;
        names.push_back(instance.rfind("auto_", 0) == 0 || instance == "bufferh" ||
                                instance == "buffersinkh"
                            ? instance
                            : std::string(filter->filter->name));
        if (filter->nb_outputs == 0 || filter->outputs[0] == nullptr) {
            break;
        }
        filter = filter->outputs[0]->dst;
    }
    return names;
}

// Names of the filters in the main path, without the source, the sink and
// the converters FFmpeg inserts itself.
inline std::vector<std::string> MainFilters(const AVFilterGraph* graph) {
    std::vector<std::string> names;
    std::vector<std::string> path = MainPath(graph);
    for (const std::string& name : path) {
        if (name.rfind("auto_", 0) != 0 && name != "bufferh" && name != "buffersinkh") {
            names.push_back(name);
        }
    }
    return names;
}

// Every video frame of the file's best video stream, decoded; each frame
// handed to sink with the stream's time base. False when the file cannot be read.
inline bool DecodeVideo(const std::string& path,
                        const std::function<void(AVFrame*, const AVCodecContext*)>& sink,
                        ContextPtr* decoderOut = nullptr) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    MCInputFormatPtr input(format);
    if (avformat_find_stream_info(format, nullptr) < 0) {
        return false;
    }
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return false;
    }
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    ContextPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    decoder->pkt_timebase = stream->time_base;
    decoder->framerate = av_guess_frame_rate(format, stream, nullptr);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return false;
    }
    MCPacketPtr owned(av_packet_alloc());
    AVPacket* packet = owned.get();
    MCFramePtr frame(av_frame_alloc());
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            frame->pts = frame->best_effort_timestamp;
            sink(frame.get(), decoder.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder.get(), packet);
            receive();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    if (decoderOut != nullptr) {
        *decoderOut = std::move(decoder);
    }
    return true;
}

}  // namespace videotest
