/*
 * Reads bitmap subtitles through a second demuxer and paints each one into a transparent BGRA
 * frame. Open records the container's start offset. OpenDecoder opens the decoder on the chosen
 * subtitle stream, fixes the canvas and discards every other stream. ReadFrame then loops over
 * packets, decodes one subtitle, shifts it by the start offset and hands it to
 * RenderBitmapSubtitle, which paints each rectangle through CopySubtitleRect onto a blank canvas
 * from MakeBlankSubtitleFrame. ReadFrame reports AVERROR_EOF until OpenDecoder has set a canvas,
 * and always after the decoder has been drained once.
 */
#include "engine/video/subtitle_source.h"

#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

#include "engine/codec/decoder.h"

namespace {

// An end display time of this value marks a subtitle without a stated end; it is shown for
// kOpenEndShownMs instead.
constexpr uint32_t kOpenEndTime = 0xFFFFFFFF;
constexpr uint32_t kOpenEndShownMs = 500;

// Frees the packet on every way out of ReadFrame.
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Frees the subtitle however the reading loop is left.
struct SubtitleGuard {
    AVSubtitle subtitle{};
    ~SubtitleGuard() { avsubtitle_free(&subtitle); }
};

}  // namespace

MCSubtitleSource::MCSubtitleSource(std::string path, MCIoStop* stop)
    : MCDeMuxerBase(stop),
      decoder_(std::make_unique<MCDeCoderBase>()),
      filePath_(std::move(path)) {}

MCSubtitleSource::~MCSubtitleSource() = default;

int MCSubtitleSource::Open() {
    int result = InitDeMuxer(filePath_.c_str(), nullptr);
    if (result < 0) {
        return result;
    }
    const AVFormatContext* context = FormatContext();
    startTime_ = 0;
    // With an unknown or non-positive start, startTime_ stays 0, so the later subtraction changes
    // nothing.
    if (context == nullptr || context->start_time == AV_NOPTS_VALUE || context->start_time <= 0) {
        return result;
    }
    // The start of a media file's timeline, which the main pictures were
    // moved by. A file of subtitles alone "starts" at its first subtitle:
    // its times already count from 0.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVMediaType type = context->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
            startTime_ = context->start_time;
            break;
        }
    }
    return result;
}

bool MCSubtitleSource::IsBitmap() const {
    const AVFormatContext* context = FormatContext();
    if (context == nullptr || subtitleIndex < 0 ||
        subtitleIndex >= static_cast<int>(context->nb_streams)) {
        return true;
    }
    const AVCodecDescriptor* descriptor =
        avcodec_descriptor_get(context->streams[subtitleIndex]->codecpar->codec_id);
    return descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_TEXT_SUB) == 0;
}

MCSubtitleCanvas MCSubtitleSource::StreamSize() const {
    const AVFormatContext* context = FormatContext();
    if (context == nullptr || subtitleIndex < 0 ||
        subtitleIndex >= static_cast<int>(context->nb_streams)) {
        return {};
    }
    const AVCodecParameters* parameters = context->streams[subtitleIndex]->codecpar;
    return {parameters->width, parameters->height};
}

int MCSubtitleSource::OpenDecoder(int canvasWidth, int canvasHeight) {
    const AVFormatContext* context = FormatContext();
    if (context == nullptr || subtitleIndex < 0 ||
        subtitleIndex >= static_cast<int>(context->nb_streams)) {
        return AVERROR_STREAM_NOT_FOUND;
    }
    const AVStream* stream = context->streams[subtitleIndex];
    int result = decoder_->InitDeCoder(stream->codecpar, stream->time_base, nullptr);
    if (result < 0) {
        return result;
    }
    // The canvas is set before the codec check, so a text codec still leaves ReadFrame a canvas to
    // paint on.
    canvas_ = MCSubtitleCanvas{canvasWidth, canvasHeight};
    streamIndex_ = stream->index;
    // Only the subtitle stream is wanted; the source's pictures and sound
    // need not be handed out a second time.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex_) {
            DiscardStream(static_cast<int>(i));
        }
    }
    const AVCodecDescriptor* descriptor =
        avcodec_descriptor_get(decoder_->CodecContext()->codec_id);
    // Checks the codec of the opened decoder, not the stream's parameters.
    if (descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_BITMAP_SUB) == 0) {
        return AVERROR_FILTER_NOT_FOUND;
    }
    return 0;
}

int MCSubtitleSource::ReadFrame(AVFrame* frame) {
    if (!canvas_ || drained_) {
        return AVERROR_EOF;
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) {
        return AVERROR(ENOMEM);
    }
    for (;;) {
        // A fresh guard on each pass frees a subtitle that was skipped for lacking a pts before
        // the next decode; on return it frees the subtitle after its pixels were copied into
        // frame.
        SubtitleGuard decoded;
        int result = GetStreamPacket(packet.get());
        // A successful read that yields an empty packet counts as the end of input.
        if (result == 0 && packet->data == nullptr && packet->size == 0) {
            result = AVERROR_EOF;  // nothing open
        }
        if (result == AVERROR_EOF) {
            // One drain gives out the subtitle the decoder still holds.
            drained_ = true;
            // drained_ is set before the drain, so every later call returns AVERROR_EOF at once,
            // even when this drain fails.
            decoder_->SendPacket(nullptr);
            result = decoder_->DeCodeFrame(nullptr, &decoded.subtitle);
            if (result != 0) {
                // EAGAIN from the draining decoder means it held nothing more, so the subtitles
                // are over.
                return result == AVERROR(EAGAIN) ? AVERROR_EOF : result;
            }
        } else if (result == AVERROR(EAGAIN)) {
            // The demuxer asks to be called again.
            continue;
        } else if (result < 0) {
            return result;
        } else if (packet->stream_index != streamIndex_) {
            // Packets of other streams are released and skipped.
            av_packet_unref(packet.get());
            continue;
        } else {
            decoder_->SendPacket(packet.get());
            result = decoder_->DeCodeFrame(nullptr, &decoded.subtitle);
            // The decoder needs more packets or gave nothing out; read on.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                continue;
            }
            if (result < 0) {
                return result;
            }
        }
        if (decoded.subtitle.pts == AV_NOPTS_VALUE) {
            if (drained_) {
                // The drained subtitle has no time either: nothing is left.
                return AVERROR_EOF;
            }
            continue;  // cannot be placed in time
        }
        // Both are in AV_TIME_BASE units: start time 1,400,000 and pts 5,000,000 give 3,600,000.
        decoded.subtitle.pts -= startTime_;
        return RenderBitmapSubtitle(*canvas_, decoded.subtitle, frame);
    }
}

int MakeBlankSubtitleFrame(const MCSubtitleCanvas& canvas, AVFrame* frame) {
    if (frame == nullptr) {
        return AVERROR(EINVAL);
    }
    // Drops what frame held; av_frame_get_buffer needs the size and format set first.
    av_frame_unref(frame);
    frame->width = canvas.width;
    frame->height = canvas.height;
    frame->format = AV_PIX_FMT_BGRA;
    int result = av_frame_get_buffer(frame, 0);
    if (result < 0) {
        return result;
    }
    // Zeroes whole rows including padding; all-zero BGRA pixels are transparent.
    for (int y = 0; y < frame->height; ++y) {
        std::memset(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], 0,
                    static_cast<size_t>(frame->linesize[0]));
    }
    return 0;
}

int CopySubtitleRect(uint8_t* destination, int lineSize, int width, int height,
                     const AVSubtitleRect& rect) {
    // data[0] holds one palette index per pixel and data[1] the palette, so both must be present.
    if (rect.type != SUBTITLE_BITMAP || rect.data[0] == nullptr || rect.data[1] == nullptr) {
        av_log(nullptr, AV_LOG_WARNING, "sub2video: non-bitmap subtitle\n");
        return AVERROR(EINVAL);
    }
    // 64-bit sums: positions and sizes come from the file.
    if (rect.x < 0 || rect.y < 0 || rect.w < 0 || rect.h < 0 || int64_t{rect.x} + rect.w > width ||
        int64_t{rect.y} + rect.h > height) {
        av_log(nullptr, AV_LOG_WARNING, "sub2video: rectangle (%d %d %d %d) overflowing %d %d\n",
               rect.x, rect.y, rect.w, rect.h, width, height);
        return AVERROR(EINVAL);
    }
    // The palette entries are 32-bit BGRA values, written to the canvas as they are.
    const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
    const int colours = rect.nb_colors;
    for (int y = 0; y < rect.h; ++y) {
        const uint8_t* source = rect.data[0] + static_cast<ptrdiff_t>(y) * rect.linesize[0];
        // Row rect.y + y of the canvas, moved right by rect.x four-byte pixels: with rect.x 10,
        // rect.y 20 and lineSize 7680, row 0 starts at byte 153,640.
        auto* row = reinterpret_cast<uint32_t*>(destination +
                                                static_cast<ptrdiff_t>(rect.y + y) * lineSize) +
                    rect.x;
        for (int x = 0; x < rect.w; ++x) {
            const int index = source[x];
            // An index past nb_colors is painted transparent instead of being read beyond the
            // palette.
            row[x] = index < colours ? palette[index] : 0;
        }
    }
    return 0;
}

int RenderBitmapSubtitle(const MCSubtitleCanvas& canvas, const AVSubtitle& subtitle,
                         AVFrame* frame) {
    int result = MakeBlankSubtitleFrame(canvas, frame);
    if (result < 0) {
        return result;
    }
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        if (subtitle.rects[i] != nullptr) {
            // The result is not checked: a bad rectangle is left out while the others are still
            // painted.
            CopySubtitleRect(frame->data[0], frame->linesize[0], canvas.width, canvas.height,
                             *subtitle.rects[i]);
        }
    }
    // The display times count from the subtitle's timestamp, as the
    // command-line tool reads them.
    const int64_t start = subtitle.start_display_time;
    // Display times are milliseconds after pts; an open end gives start + 500.
    const int64_t end = subtitle.end_display_time == kOpenEndTime ? start + kOpenEndShownMs
                                                                  : subtitle.end_display_time;
    // Milliseconds become microseconds: pts 3,600,000 with start 200 gives 3,800,000, and end
    // 2,200 gives a duration of 2,000,000.
    frame->pts = subtitle.pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : subtitle.pts + start * 1000;
    // An end not after the start gives a duration of 0.
    frame->pkt_duration = end > start ? (end - start) * 1000 : 0;
    return 0;
}
