/*
 * Decodes the first frame of a file's video stream and turns it into a small premultiplied
 * 0xAARRGGBB picture. DecodeFirstPicture opens the demuxer, discards the other streams and decodes
 * on one thread through FirstFrame. It sizes the result from the display size with
 * FitPictureToHeight, then hands the frame to Scaled and the pixels to Turned. Scaling targets the
 * unrotated sides, so the later turn swaps them. Any failure along the way gives an empty
 * MCPicture.
 */
#include "engine/video/first_picture.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "engine/av_ptr.h"
#include "engine/codec/decoder.h"
#include "engine/codec/stream_helpers.h"
#include "engine/io/demuxer.h"
#include "engine/param_rules.h"

namespace {

struct SwsFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// The first frame the decoder gives for the video stream; null when the
// input ends or fails first.
MCFramePtr FirstFrame(MCDeMuxerBase& demuxer, MCDeCoderBase& decoder, int streamIndex) {
    MCFramePtr frame(av_frame_alloc());
    MCPacketPtr packet(av_packet_alloc());
    if (!frame || !packet) return nullptr;
    bool draining = false;
    // Each pass first asks the decoder for a frame; only on EAGAIN is another packet read. Once
    // draining has begun, a further EAGAIN means no frame will come.
    while (true) {
        const int decoded = decoder.DeCodeFrame(frame.get(), nullptr);
        if (decoded == 0) return frame;
        if (decoded != AVERROR(EAGAIN) || draining) return nullptr;
        const int read = demuxer.GetStreamPacket(packet.get());
        if (read == AVERROR_EOF || (read == 0 && packet->data == nullptr)) {
            // What the decoder still holds may be the picture.
            draining = true;
            decoder.SendPacket(nullptr);
        } else if (read == 0) {
            // Packets of other streams are released without being decoded; the unref lets the same
            // packet be reused on the next read.
            if (packet->stream_index == streamIndex) decoder.SendPacket(packet.get());
            av_packet_unref(packet.get());
        } else if (read != AVERROR(EAGAIN) && demuxer.IsFatalReadError(read)) {
            return nullptr;
        }
    }
}

// Clockwise quarter turns of the stream's display rotation, 0..3.
int QuarterTurns(const AVStream* stream) {
    // For example, a rotation of -90 gives -1 turns, which wraps to 3; a rotation of 135 gives
    // 1.5, which lround rounds away from zero to 2.
    const long turns = std::lround(GetRotation(stream) / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4);
}

// The frame at width x height as 0xAARRGGBB words, alpha premultiplied.
std::vector<uint32_t> Scaled(const AVFrame& frame, int width, int height) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    SwsPtr sws(sws_getContext(frame.width, frame.height, format, width, height, AV_PIX_FMT_RGB32,
                              SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws) return {};
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // Only non-RGB sources get their own YUV coefficients. The destination uses the default matrix
    // at full range, and brightness 0 with contrast and saturation at 1<<16 (1.0 in 16.16 fixed
    // point) leave levels unchanged.
    if (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
        // The frame's own matrix and range, as a converting filter reads them.
        const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(sws.get(), sws_getCoefficients(frame.colorspace), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // RGB32 packs each pixel into one native-order 32-bit word read as 0xAARRGGBB. The vector can
    // therefore serve as a single plane with a stride of width*4 bytes.
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    if (sws_scale(sws.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0) {
        return {};
    }
    // Premultiplies with rounding: alpha 128 and red 255 give (255*128+127)/255 = 128. Opaque
    // pixels are skipped.
    for (uint32_t& pixel : pixels) {
        const uint32_t alpha = pixel >> 24;
        if (alpha == 255) continue;
        const auto times = [alpha](uint32_t channel) { return (channel * alpha + 127) / 255; };
        pixel = (alpha << 24) | (times((pixel >> 16) & 0xFF) << 16) |
                (times((pixel >> 8) & 0xFF) << 8) | times(pixel & 0xFF);
    }
    return pixels;
}

// The width x height picture turned clockwise by `turns` quarters.
MCPicture Turned(std::vector<uint32_t> pixels, int width, int height, int turns) {
    MCPicture picture;
    if (turns == 0) {
        picture.width = width;
        picture.height = height;
        picture.pixels = std::move(pixels);
        return picture;
    }
    // Odd turns swap the sides. For one turn, destination column x reads source row height-1-x. A
    // 4x2 source becomes 2x4, and destination (0,0) takes source row 1, column 0, so the
    // bottom-left corner ends up top-left.
    const bool swapped = turns % 2 != 0;
    picture.width = swapped ? height : width;
    picture.height = swapped ? width : height;
    picture.pixels.resize(pixels.size());
    const auto at = [&](int row, int column) {
        return pixels[static_cast<size_t>(row) * static_cast<size_t>(width) +
                      static_cast<size_t>(column)];
    };
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            uint32_t value = 0;
            if (turns == 1) {
                value = at(height - 1 - x, y);
            } else if (turns == 2) {
                value = at(height - 1 - y, width - 1 - x);
            } else {
                value = at(x, width - 1 - y);
            }
            picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                           static_cast<size_t>(x)] = value;
        }
    }
    return picture;
}

}  // namespace

void FitPictureToHeight(int displayWidth, int displayHeight, int boxHeight, int& width,
                        int& height) {
    width = displayWidth;
    height = displayHeight;
    // Non-positive sizes, or a picture no taller than the box, keep the display size unchanged.
    if (displayWidth <= 0 || displayHeight <= 0 || boxHeight <= 0 || displayHeight <= boxHeight) {
        return;
    }
    // For example, 1920x1080 in a box 120 high gives 1920*120/1080 = 213 wide. The 64-bit product
    // keeps large sizes from overflowing.
    width = static_cast<int>(int64_t{displayWidth} * boxHeight / displayHeight);
    if (width < 1) width = 1;
    height = boxHeight;
}

MCPicture DecodeFirstPicture(const char* path, int boxHeight) {
    MCDeMuxerBase demuxer;
    if (path == nullptr || demuxer.InitDeMuxer(path, nullptr) != 0) return {};
    AVFormatContext* input = demuxer.FormatContext();
    const int index = demuxer.videoIndex;
    if (input == nullptr || index < 0 || static_cast<unsigned>(index) >= input->nb_streams) {
        return {};
    }
    AVStream* stream = input->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) return {};
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (static_cast<int>(i) != index) demuxer.DiscardStream(static_cast<int>(i));
    }

    // One picture is not worth a pool of decoding threads.
    MCDictionary options;
    av_dict_set(options.Address(), "threads", "1", 0);
    MCDeCoderBase decoder;
    if (decoder.InitDeCoder(parameters, stream->time_base, options.Address()) != 0) return {};
    const MCFramePtr frame = FirstFrame(demuxer, decoder, index);
    if (!frame || frame->width <= 0 || frame->height <= 0) return {};

    const int turns = QuarterTurns(stream);
    // The display size is computed from the coded size, the guessed sample aspect ratio and the
    // rotation snapped to quarter turns.
    const MCSize display =
        RotatedDisplaySize(parameters->width, parameters->height,
                           av_guess_sample_aspect_ratio(input, stream, nullptr), turns * 90);
    int width = 0;
    int height = 0;
    FitPictureToHeight(display.width, display.height, boxHeight, width, height);
    if (width <= 0 || height <= 0) return {};
    // Scaled to the size before the turn, so the turn moves few pixels.
    const bool swapped = turns % 2 != 0;
    // For example, with one turn and a drawn size of 120x213, the frame is scaled to 213x120, and
    // Turned makes it 120x213.
    const int scaledWidth = swapped ? height : width;
    const int scaledHeight = swapped ? width : height;
    std::vector<uint32_t> pixels = Scaled(*frame, scaledWidth, scaledHeight);
    if (pixels.empty()) return {};
    return Turned(std::move(pixels), scaledWidth, scaledHeight, turns);
}
