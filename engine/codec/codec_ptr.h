#pragma once

// Owners for the FFmpeg objects of the encoding side.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

struct MCAvFree {
    void operator()(void* memory) const { av_free(memory); }
};

struct MCCodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using MCCodecContextPtr = std::unique_ptr<AVCodecContext, MCCodecContextFree>;

struct MCCodecParametersFree {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
using MCCodecParametersPtr = std::unique_ptr<AVCodecParameters, MCCodecParametersFree>;

// An owned option dictionary that FFmpeg's AVDictionary** functions can fill.
class MCDictionary {
public:
    MCDictionary() = default;
    ~MCDictionary() { av_dict_free(&dict_); }
    MCDictionary(const MCDictionary&) = delete;
    MCDictionary& operator=(const MCDictionary&) = delete;

    AVDictionary* Get() const { return dict_; }
    AVDictionary** Address() { return &dict_; }
    // Replaces the content by a copy of source (empty for null). Returns 0 or AVERROR(ENOMEM).
    int CopyFrom(const AVDictionary* source) {
        av_dict_free(&dict_);
        return source != nullptr ? av_dict_copy(&dict_, source, 0) : 0;
    }

private:
    AVDictionary* dict_ = nullptr;
};
