/*
 * Checks MCEnCoderBase on subtitle streams: a text encoder (mov_text) that needs an ASS style
 * header copied from a decoder context, and a bitmap encoder (DVB) that emits two packets per cue.
 * The helpers build AVSubtitle cues by hand, with av_ allocations the encoder can take over. Each
 * test feeds cues through SendFrame(nullptr, &cue) and pulls packets with EnCodeFrame. It checks
 * pts and duration on the time base, the dropping of cues that do not advance, the 500 ms default
 * for open ends, and end-of-stream draining.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/mem.h>
}

#include "encode_support.h"
#include "engine/codec/encoder.h"

namespace {

using enctest::PacketPtr;

// One style named Default, which the text cues refer to by that name.
constexpr char kAssHeader[] =
    "[Script Info]\n"
    "ScriptType: v4.00+\n"
    "PlayResX: 384\n"
    "PlayResY: 288\n\n"
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Sans,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n\n"
    "[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// The decoder context whose subtitle header the encoder copies.
MCCodecContextPtr AssDecoder() {
    MCCodecContextPtr decoder(avcodec_alloc_context3(nullptr));
    const size_t size = std::strlen(kAssHeader);
    // One extra zeroed byte ends the header with NUL, while subtitle_header_size counts only the
    // text.
    decoder->subtitle_header = static_cast<uint8_t*>(av_mallocz(size + 1));
    std::memcpy(decoder->subtitle_header, kAssHeader, size);
    decoder->subtitle_header_size = static_cast<int>(size);
    return decoder;
}

MCCodecParametersPtr SubtitleParameters(AVCodecID codec) {
    MCCodecParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_SUBTITLE;
    parameters->codec_id = codec;
    parameters->width = 720;
    parameters->height = 576;
    return parameters;
}

// Grows the rect array by one and appends a zeroed rect, both allocated with av_ functions as
// avsubtitle_free expects when it releases them.
AVSubtitleRect* AddRect(AVSubtitle* subtitle, AVSubtitleType type) {
    subtitle->rects = static_cast<AVSubtitleRect**>(
        av_realloc_array(subtitle->rects, subtitle->num_rects + 1, sizeof(AVSubtitleRect*)));
    auto* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    rect->type = type;
    subtitle->rects[subtitle->num_rects++] = rect;
    return rect;
}

// A text cue at pts (microseconds) shown from start to end (milliseconds).
AVSubtitle TextCue(const char* text, int64_t pts, uint32_t start, uint32_t end) {
    AVSubtitle subtitle{};
    subtitle.pts = pts;
    subtitle.start_display_time = start;
    subtitle.end_display_time = end;
    // The text is prefixed with the event fields that come before Text, naming style Default, so
    // each rect holds a full ASS event line.
    AddRect(&subtitle, SUBTITLE_ASS)->ass =
        av_strdup((std::string("0,0,Default,,0,0,0,,") + text).c_str());
    return subtitle;
}

// A 4x2 two-colour bitmap cue.
AVSubtitle BitmapCue(int64_t pts, uint32_t start, uint32_t end) {
    AVSubtitle subtitle{};
    subtitle.pts = pts;
    subtitle.start_display_time = start;
    subtitle.end_display_time = end;
    AVSubtitleRect* rect = AddRect(&subtitle, SUBTITLE_BITMAP);
    rect->x = 10;
    rect->y = 500;
    rect->w = 4;
    rect->h = 2;
    rect->nb_colors = 4;
    rect->linesize[0] = 4;
    rect->data[0] = static_cast<uint8_t*>(av_mallocz(8));
    // Index 1 points at palette entry 1, set to all ones while the rest stay zero, so the bitmap
    // holds visible content.
    rect->data[0][1] = 1;
    rect->data[1] = static_cast<uint8_t*>(av_mallocz(4 * 4));
    reinterpret_cast<uint32_t*>(rect->data[1])[1] = 0xffffffff;
    return subtitle;
}

bool Holds(const AVPacket* packet, std::string_view text) {
    // Searches the raw packet bytes, so the test does not depend on the codec's framing.
    const std::string_view bytes(reinterpret_cast<const char*>(packet->data), packet->size);
    return bytes.find(text) != std::string_view::npos;
}

TEST(SubtitleEncoder, TextCueBecomesOnePacketOnTheTimeBase) {
    MCCodecContextPtr decoder = AssDecoder();
    MCCodecParametersPtr parameters = SubtitleParameters(AV_CODEC_ID_MOV_TEXT);
    MCEnCoderBase encoder;
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 1000}, nullptr, decoder.get()), 0)
        << encoder.error.message;
    // Text codecs take one pass per cue; DVB below takes two.
    EXPECT_EQ(encoder.SubtitlePasses(), 1);

    AVSubtitle cue = TextCue("Hello", 2000000, 500, 1500);
    ASSERT_EQ(encoder.SendFrame(nullptr, &cue), 0);
    // SendFrame takes the rects over and leaves the caller's cue empty, so freeing it afterwards
    // releases nothing twice.
    EXPECT_EQ(cue.num_rects, 0u) << "taken over";
    EXPECT_EQ(cue.rects, nullptr);
    PacketPtr packet(av_packet_alloc());
    ASSERT_EQ(encoder.EnCodeFrame(packet.get()), 0);
    // 2000000 microseconds on a 1/1000 time base is 2000, plus the 500 ms start gives 2500; the
    // duration is 1500 - 500 = 1000.
    EXPECT_EQ(packet->pts, 2500);  // pts + start display time
    EXPECT_EQ(packet->dts, 2500);
    EXPECT_EQ(packet->duration, 1000);  // end - start
    EXPECT_TRUE(Holds(packet.get(), "Hello"));
    EXPECT_NE(packet->buf, nullptr) << "the packet owns its bytes";
    // One cue yields exactly one packet, after which the encoder needs more input.
    EXPECT_EQ(encoder.EnCodeFrame(packet.get()), AVERROR(EAGAIN));

    // A cue that does not move forward is dropped, and released.
    AVSubtitle late = TextCue("Late", 1000000, 0, 1000);
    // Its display start of 1000 ms is behind the 2500 already sent, so it is refused with EAGAIN,
    // and its rects are still freed.
    EXPECT_EQ(encoder.SendFrame(nullptr, &late), AVERROR(EAGAIN));
    EXPECT_EQ(late.rects, nullptr);
    EXPECT_EQ(encoder.EnCodeFrame(packet.get()), AVERROR(EAGAIN));

    // An open end lasts 500 ms.
    AVSubtitle open = TextCue("Open", 5000000, 0, 0xFFFFFFFF);
    ASSERT_EQ(encoder.SendFrame(nullptr, &open), 0);
    ASSERT_EQ(encoder.EnCodeFrame(packet.get()), 0);
    EXPECT_EQ(packet->pts, 5000);
    EXPECT_EQ(packet->duration, 500);

    // The end of the stream: nothing more, and the drain ends.
    ASSERT_EQ(encoder.SendFrame(nullptr, nullptr), 0);
    EXPECT_EQ(encoder.EnCodeFrame(packet.get()), AVERROR_EOF);
    EXPECT_TRUE(encoder.error.message.empty());
}

TEST(SubtitleEncoder, OpenEndWithLateStartStillLasts500Ms) {
    MCCodecContextPtr decoder = AssDecoder();
    MCCodecParametersPtr parameters = SubtitleParameters(AV_CODEC_ID_MOV_TEXT);
    MCEnCoderBase encoder;
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 1000}, nullptr, decoder.get()), 0);
    // 1000000 microseconds is 1000 ms, plus a 200 ms start gives pts 1200. The open end still
    // yields 500 ms, not 0xFFFFFFFF minus the start.
    AVSubtitle cue = TextCue("Open", 1000000, 200, 0xFFFFFFFF);
    ASSERT_EQ(encoder.SendFrame(nullptr, &cue), 0);
    PacketPtr packet(av_packet_alloc());
    ASSERT_EQ(encoder.EnCodeFrame(packet.get()), 0);
    EXPECT_EQ(packet->pts, 1200);
    EXPECT_EQ(packet->duration, 500);
}

TEST(SubtitleEncoder, DvbCueShowsAndClears) {
    MCCodecParametersPtr parameters = SubtitleParameters(AV_CODEC_ID_DVB_SUBTITLE);
    MCEnCoderBase encoder;
    // DVB opens without a decoder context, since it needs no style header.
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 90000}, nullptr, nullptr), 0)
        << encoder.error.message;
    EXPECT_EQ(encoder.SubtitlePasses(), 2);

    AVSubtitle cue = BitmapCue(10000000, 0, 2000);
    ASSERT_EQ(encoder.SendFrame(nullptr, &cue), 0);
    PacketPtr shown(av_packet_alloc());
    PacketPtr cleared(av_packet_alloc());
    ASSERT_EQ(encoder.EnCodeFrame(shown.get()), 0);
    ASSERT_EQ(encoder.EnCodeFrame(cleared.get()), 0);
    PacketPtr none(av_packet_alloc());
    EXPECT_EQ(encoder.EnCodeFrame(none.get()), AVERROR(EAGAIN));
    // 10 s at 90 kHz is 900000 ticks, and 2000 ms is 180000 ticks.
    EXPECT_EQ(shown->pts, 900000);
    EXPECT_EQ(shown->duration, 180000);
    EXPECT_EQ(cleared->pts, 900000 + 180000);  // at the end display time
    EXPECT_EQ(cleared->dts, cleared->pts);
    // The clearing packet carries no bitmap.
    EXPECT_LT(cleared->size, shown->size);
}

TEST(SubtitleEncoder, TextEncoderWithoutStyleHeaderFailsToOpen) {
    MCCodecParametersPtr parameters = SubtitleParameters(AV_CODEC_ID_MOV_TEXT);
    MCEnCoderBase encoder;
    // With no decoder context there is no style header to copy, and mov_text refuses to open.
    EXPECT_LT(encoder.InitEnCoder(parameters.get(), {1, 1000}, nullptr, nullptr), 0);
    EXPECT_EQ(encoder.error.where, "MCEnCoderBase::InitEnCoder");
    EXPECT_EQ(encoder.CodecContext(), nullptr);
}

}  // namespace
