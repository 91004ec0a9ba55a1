/*
 * Builds encoder-test inputs without a real file. Streams added to an output context stand in for
 * demuxed inputs and carry fixed codec parameters. VideoFrame generates a pattern that changes
 * with pts. EncodeVideoAndReadX264Settings pushes such frames through an opened MCEnCoderBase,
 * drains it, and keeps the first settings text found, which X264Setting then queries by key.
 */
#include "encode_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/common.h>
#include <libavutil/pixdesc.h>
}

namespace enctest {

FormatContextPtr NewOutput(const char* format, const char* fileName) {
    AVFormatContext* context = nullptr;
    // If allocation fails the context stays null and the returned pointer is empty.
    avformat_alloc_output_context2(&context, nullptr, format != nullptr ? format : "mp4", fileName);
    return FormatContextPtr(context);
}

AVStream* AddVideoStream(AVFormatContext* output, AVCodecID codec, int width, int height,
                         AVRational frameRate) {
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr) return nullptr;
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = codec;
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    stream->codecpar->format = AV_PIX_FMT_YUV420P;
    stream->r_frame_rate = frameRate;
    stream->avg_frame_rate = frameRate;
    // A 90 kHz time base is given to every video stream, whatever its frame rate.
    stream->time_base = {1, 90000};
    return stream;
}

AVStream* AddAudioStream(AVFormatContext* output, AVCodecID codec, int sampleRate, int channels,
                         AVSampleFormat format) {
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr) return nullptr;
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = codec;
    stream->codecpar->sample_rate = sampleRate;
    stream->codecpar->format = format;
    av_channel_layout_default(&stream->codecpar->ch_layout, channels);
    // The time base counts samples; a rate of 0 falls back to 1/1 to avoid a zero denominator.
    stream->time_base = {1, sampleRate > 0 ? sampleRate : 1};
    return stream;
}

MCConvertParam AppParam(int method, int64_t videoBitRate) {
    MCConvertParam param;
    param.allowStreamCopy = false;
    param.quality = 0;
    param.videoBitRate = videoBitRate;
    param.sampleRate = 44100;
    param.audioBitRate = 128;
    param.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_H264;
    // Method 0 is veryfast with zerolatency, 1 is medium, and every other value gets veryslow with
    // film.
    if (method == 0) {
        param.videoOptions = {{"preset", "veryfast"}, {"tune", "zerolatency"}};
    } else if (method == 1) {
        param.videoOptions = {{"preset", "medium"}};
    } else {
        param.videoOptions = {{"preset", "veryslow"}, {"tune", "film"}};
    }
    return param;
}

FramePtr VideoFrame(int width, int height, int64_t pts, AVPixelFormat format) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Returns null when no buffer can be allocated.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 4 && frame->data[plane] != nullptr; ++plane) {
        // In palette formats plane 1 holds the palette, so only the index plane is filled.
        if (plane == 1 && (desc->flags & AV_PIX_FMT_FLAG_PAL)) break;  // the palette
        const bool chroma = (plane == 1 || plane == 2) && (desc->flags & AV_PIX_FMT_FLAG_PLANAR);
        // Chroma planes have fewer rows; with 4:2:0 a height of 101 rounds up to 51 rows.
        const int rows = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
            // Fills the whole linesize, padding included.
            for (int x = 0; x < frame->linesize[plane]; ++x) {
                // Luma is a diagonal gradient that shifts by 3 per pts, wrapping at 256. Chroma is
                // flat at 128 + plane × pts, so pts 2 gives 130 and 132.
                row[x] = static_cast<uint8_t>(plane == 0 ? x + y + pts * 3 : 128 + plane * pts);
            }
        }
    }
    frame->pts = pts;
    return frame;
}

namespace {

void CollectSettings(const AVPacket* packet, std::string* settings) {
    // Only the first settings text found is kept.
    if (!settings->empty()) return;
    const std::string_view bytes(reinterpret_cast<const char*>(packet->data), packet->size);
    const size_t at = bytes.find("x264 - core");
    if (at == std::string_view::npos) return;
    const size_t end = bytes.find('\0', at);
    *settings = std::string(bytes.substr(at, end == std::string_view::npos ? end : end - at));
}

}  // namespace

std::string EncodeVideoAndReadX264Settings(MCEnCoderBase& encoder, int count, int* packets) {
    AVCodecContext* context = encoder.CodecContext();
    std::string settings;
    int produced = 0;
    PacketPtr packet(av_packet_alloc());
    // Pulls packets until EnCodeFrame returns non-zero, then hands back that code.
    const auto receive = [&]() {
        for (;;) {
            const int result = encoder.EnCodeFrame(packet.get());
            if (result != 0) return result;
            ++produced;
            CollectSettings(packet.get(), &settings);
        }
    };
    for (int i = 0; i < count; ++i) {
        FramePtr frame = VideoFrame(context->width, context->height, i, context->pix_fmt);
        EXPECT_EQ(encoder.SendFrame(frame.get(), nullptr), 0);
        // After each frame the encoder is expected to have run dry and to be waiting for more
        // input.
        EXPECT_EQ(receive(), AVERROR(EAGAIN));
    }
    // A null frame starts draining, and the following receive must end with AVERROR_EOF.
    EXPECT_EQ(encoder.SendFrame(nullptr, nullptr), 0);
    EXPECT_EQ(receive(), AVERROR_EOF);
    if (packets != nullptr) *packets = produced;
    return settings;
}

std::string X264Setting(const std::string& settings, const std::string& key) {
    // The leading space stops key "me" from matching inside "subme=". The value runs to the next
    // space, so " bframes=3 b_pyramid=2" gives "3" for bframes.
    const std::string needle = " " + key + "=";
    const size_t at = settings.find(needle);
    if (at == std::string::npos) return "";
    const size_t start = at + needle.size();
    const size_t end = settings.find(' ', start);
    return settings.substr(start, end == std::string::npos ? end : end - start);
}

}  // namespace enctest
