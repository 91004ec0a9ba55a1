#pragma once

// Owners for the FFmpeg objects the engine allocates; one set for every module.

#include <memory>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

struct MCAvFree {
    void operator()(void* memory) const { av_free(memory); }
};

struct MCFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using MCFramePtr = std::unique_ptr<AVFrame, MCFrameFree>;

struct MCPacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using MCPacketPtr = std::unique_ptr<AVPacket, MCPacketFree>;

struct MCCodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using MCCodecContextPtr = std::unique_ptr<AVCodecContext, MCCodecContextFree>;

struct MCCodecParametersFree {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
using MCCodecParametersPtr = std::unique_ptr<AVCodecParameters, MCCodecParametersFree>;

struct MCBsfFree {
    void operator()(AVBSFContext* bsf) const { av_bsf_free(&bsf); }
};
using MCBsfPtr = std::unique_ptr<AVBSFContext, MCBsfFree>;

struct MCSwrFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using MCSwrPtr = std::unique_ptr<SwrContext, MCSwrFree>;

struct MCFilterGraphFree {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using MCFilterGraphPtr = std::unique_ptr<AVFilterGraph, MCFilterGraphFree>;

struct MCInputFormatClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// An input opened with avformat_open_input.
using MCInputFormatPtr = std::unique_ptr<AVFormatContext, MCInputFormatClose>;

struct MCFilterInOutFree {
    void operator()(AVFilterInOut* list) const { avfilter_inout_free(&list); }
};
using MCFilterInOutPtr = std::unique_ptr<AVFilterInOut, MCFilterInOutFree>;

// An owned option dictionary that FFmpeg's AVDictionary** functions can fill.
class MCDictionary {
public:
    MCDictionary() = default;
    // Owns dictionary from now on.
    explicit MCDictionary(AVDictionary* dictionary) : dict_(dictionary) {}
    ~MCDictionary() { av_dict_free(&dict_); }
    MCDictionary(const MCDictionary&) = delete;
    MCDictionary& operator=(const MCDictionary&) = delete;
    MCDictionary(MCDictionary&& other) noexcept : dict_(other.Release()) {}
    MCDictionary& operator=(MCDictionary&& other) noexcept {
        if (this != &other) {
            av_dict_free(&dict_);
            dict_ = other.Release();
        }
        return *this;
    }

    // Takes what *owner holds and leaves it empty; a null owner gives an empty
    // dictionary. For functions that consume their caller's options.
    static MCDictionary Take(AVDictionary** owner) {
        MCDictionary taken;
        if (owner != nullptr) std::swap(taken.dict_, *owner);
        return taken;
    }

    AVDictionary* Get() const { return dict_; }
    AVDictionary** Address() { return &dict_; }
    // Hands the dictionary over to the caller, who frees it.
    AVDictionary* Release() { return std::exchange(dict_, nullptr); }
    // Replaces the content by a copy of source (empty for null). Returns 0 or AVERROR(ENOMEM).
    int CopyFrom(const AVDictionary* source) {
        av_dict_free(&dict_);
        return source != nullptr ? av_dict_copy(&dict_, source, 0) : 0;
    }

private:
    AVDictionary* dict_ = nullptr;
};
