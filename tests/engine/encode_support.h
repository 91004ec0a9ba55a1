#pragma once

// Helpers for the encoder tests: input streams made directly in an output
// context, generated frames, and the settings text libx264 writes into its
// first packet.

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/codec/encoder.h"
#include "engine/convert_param.h"

namespace enctest {

struct FormatContextFree {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextFree>;

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// An output context of the format ("mp4" when null), file name optional.
FormatContextPtr NewOutput(const char* format, const char* fileName = nullptr);

// A stream of output that plays the part of an input stream.
AVStream* AddVideoStream(AVFormatContext* output, AVCodecID codec, int width, int height,
                         AVRational frameRate);
AVStream* AddAudioStream(AVFormatContext* output, AVCodecID codec, int sampleRate, int channels,
                         AVSampleFormat format);

// The application's compression settings for a method (0, 1, 2).
MCConvertParam AppParam(int method, int64_t videoBitRate);

// A picture that changes with pts, in the given format.
FramePtr VideoFrame(int width, int height, int64_t pts, AVPixelFormat format = AV_PIX_FMT_YUV420P);

// Feeds frames 0..count-1 of the context's size to the opened video encoder,
// drains it and returns the "x264 - core ..." settings text of the packets
// (empty when there is none). packets counts the packets produced.
std::string EncodeVideoAndReadX264Settings(MCEnCoderBase& encoder, int count,
                                           int* packets = nullptr);

// The value of "key=" in an x264 settings text ("" when absent).
std::string X264Setting(const std::string& settings, const std::string& key);

}  // namespace enctest
