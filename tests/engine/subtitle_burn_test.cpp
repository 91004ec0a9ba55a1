// Subtitle burn-in through the image converter: text subtitles (libass) and
// bitmap subtitles (DVD), on plain, rotated and anamorphic pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "engine/video/image_convert.h"
#include "engine/video/video_filter_plus.h"
#include "support/test_media.h"
#include "video_test_support.h"

namespace {

using videotest::ContextPtr;
using videotest::Luma;

// Luma of the plain input picture; a pixel counts as changed when its luma differs from this by
// more than 30.
constexpr uint8_t kGrey = 60;

// One test input. The input size and sample aspect go to the decoder and the frames; the output
// size goes to the encoder.
struct Source {
    int width = 640;
    int height = 360;
    AVRational aspect{1, 1};
    int outWidth = 640;
    int outHeight = 360;
    int frames = 30;  // at 10 fps
    bool interlaced = false;
};

// Grey frames at 10 fps through a converter with the effect; every output frame.
std::vector<MCFramePtr> Burn(const MCVideoEffectParam& effect, const Source& s,
                             std::vector<std::string>* path = nullptr) {
    // The time base of 1/10 matches the frame rate, so frame i has pts i, and i/10 s is its time.
    ContextPtr decoder = videotest::DecoderContext(s.width, s.height, AV_PIX_FMT_YUV420P, {10, 1},
                                                   {1, 10}, s.aspect);
    ContextPtr encoder =
        videotest::EncoderContext(s.outWidth, s.outHeight, AV_PIX_FMT_YUV420P, {10, 1});
    MCImageConvertBase converter(effect);
    EXPECT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0)
        << converter.error.message;
    std::vector<MCFramePtr> out;
    // Drains every ready frame. Any result other than 0 ends the loop and must equal endCode:
    // EAGAIN after each frame is sent, EOF after the flush.
    auto pull = [&](int endCode) {
        for (;;) {
            MCFramePtr frame(av_frame_alloc());
            int result = converter.GetFrameConvert(frame.get());
            if (result != 0) {
                EXPECT_EQ(result, endCode);
                return;
            }
            out.push_back(std::move(frame));
        }
    };
    for (int i = 0; i < s.frames; ++i) {
        MCFramePtr frame =
            videotest::SolidFrame(s.width, s.height, AV_PIX_FMT_YUV420P, i, kGrey, s.aspect);
        // Lets the filter-order test request interlaced input, which shows up as a yadif filter in
        // the chain.
        frame->interlaced_frame = s.interlaced;
        EXPECT_EQ(converter.SendFrameConvert(frame.get()), 0) << converter.error.message;
        pull(AVERROR(EAGAIN));
    }
    // A null frame is the flush; frames still held by the filters come out in the EOF pull.
    EXPECT_EQ(converter.SendFrameConvert(nullptr), 0);
    pull(AVERROR_EOF);
    // The filter names are read only after the flush, when the graph has already been built.
    if (path != nullptr && converter.Filter() != nullptr) {
        *path = videotest::MainFilters(converter.Filter()->Graph());
    }
    EXPECT_TRUE(converter.error.message.empty()) << converter.error.message;
    return out;
}

// Pixels of the band that differ from the grey picture.
int Changed(const AVFrame* frame, int x0, int y0, int x1, int y1) {
    int changed = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Uses the same threshold of 30 as ChangedBox.
            if (std::abs(Luma(frame, x, y) - kGrey) > 30) ++changed;
        }
    }
    return changed;
}

bool BottomBandChanged(const AVFrame* frame) {
    // The bottom quarter counts as changed when more than 20 of its pixels differ from the grey.
    return Changed(frame, 0, frame->height * 3 / 4, frame->width, frame->height) > 20;
}

// The cues of cues.srt and subtitles.mkv: 0.2-0.8, 1.0-1.6, 2.0-2.6 s.
enum class Cue { kShown, kHidden, kEdge };

Cue CueAt(int frameIndex) {
    // At 10 fps a frame index is also the time in tenths of a second.
    const int t = frameIndex;  // tenths of a second
    // Frames at cue starts and ends are left out, since a subtitle may or may not be shown on its
    // boundary frame.
    if (t == 2 || t == 8 || t == 10 || t == 16 || t == 20 || t == 26) return Cue::kEdge;
    bool shown = (t > 2 && t < 8) || (t > 10 && t < 16) || (t > 20 && t < 26);
    return shown ? Cue::kShown : Cue::kHidden;
}

TEST(TextSubtitleBurn, ChangesThePictureOnlyWhileACueIsShown) {
    MCVideoEffectParam effect;
    effect.subtitleFile = fhtest::MediaPath("cues.srt");
    std::vector<MCFramePtr> out = Burn(effect, {});
    // One output frame per input frame: the burn holds back no frames.
    ASSERT_EQ(out.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        Cue cue = CueAt(i);
        if (cue == Cue::kEdge) continue;
        EXPECT_EQ(BottomBandChanged(out[i].get()), cue == Cue::kShown) << "t=" << i / 10.0;
        // The top half must stay untouched even while a cue is shown.
        EXPECT_EQ(Changed(out[i].get(), 0, 0, 640, 180), 0) << "t=" << i / 10.0;
    }
}

// File names that break naive escaping; the subtitles filter must open the
// very file, and nothing but that one filter may come out of the name.
TEST(TextSubtitleBurn, HostileFileNamesOpenAndInjectNothing) {
    fhtest::TempDir dir;
    // Quotes, colons, commas, semicolons, brackets with pad labels, backslashes, equals signs, and
    // spaces with non-ASCII text.
    const char* names[] = {"it's.srt",           "a:b.srt",        "x,y;z.srt", "[in]null[o].srt",
                           "back\\slash=eq.srt", " 中文 字幕 .srt"};
    Source source;
    source.frames = 6;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::filesystem::path file = dir.path() / name;
        std::filesystem::copy_file(fhtest::MediaPath("cues.srt"), file);
        MCVideoEffectParam effect;
        effect.subtitleFile = file.string();
        std::vector<std::string> path;
        std::vector<MCFramePtr> out = Burn(effect, source, &path);
        // The chain must hold exactly one subtitles filter, so nothing in the name was read as
        // extra filter syntax.
        EXPECT_EQ(path, std::vector<std::string>{"subtitles"});
        ASSERT_EQ(out.size(), 6u);
        // Frame 1 (0.1 s) is before the first cue and frame 5 (0.5 s) is inside it.
        EXPECT_FALSE(BottomBandChanged(out[1].get()));
        EXPECT_TRUE(BottomBandChanged(out[5].get()));
    }
}

TEST(TextSubtitleBurn, FiltersSitInTheDocumentedOrder) {
    MCVideoEffectParam effect;
    effect.sourceSubtitleFile = fhtest::MediaPath("subtitles.mkv");
    effect.subtitleFile = fhtest::MediaPath("cues.srt");
    effect.redBalance = 0.1;
    effect.cropX = 0;
    effect.cropY = 0;
    effect.cropWidth = 320;
    effect.cropHeight = 180;
    Source source;
    source.frames = 2;
    source.interlaced = true;
    source.outWidth = 320;
    source.outHeight = 180;
    std::vector<std::string> path;
    Burn(effect, source, &path);
    // With no rotation: deinterlace, then the source's subtitles, the colour balance, the subtitle
    // file, and the crop last.
    EXPECT_EQ(path, (std::vector<std::string>{"yadif", "subtitles", "colorbalance", "subtitles",
                                              "crop"}));

    // With a rotation the source's subtitles follow it, upright.
    effect.rotation = 90;
    source.outWidth = 320;
    source.outHeight = 180;
    Burn(effect, source, &path);
    // The rotation moves the transpose ahead of both subtitle filters, so the text is drawn on the
    // already turned picture.
    EXPECT_EQ(path, (std::vector<std::string>{"yadif", "colorbalance", "transpose", "subtitles",
                                              "subtitles", "crop"}));
}

TEST(TextSubtitleBurn, RotatedSourceGetsUprightSubtitlesAtTheBottom) {
    MCVideoEffectParam effect;
    effect.extraRotation = 90;
    effect.sourceSubtitleFile = fhtest::MediaPath("subtitles.mkv");
    Source source;
    // The extra rotation of 90 turns the 640x360 input into a 360x640 output.
    source.outWidth = 360;
    source.outHeight = 640;
    source.frames = 6;
    std::vector<MCFramePtr> out = Burn(effect, source);
    ASSERT_EQ(out.size(), 6u);
    const AVFrame* shown = out[5].get();
    EXPECT_EQ(shown->width, 360);
    EXPECT_EQ(shown->height, 640);
    EXPECT_TRUE(BottomBandChanged(shown));
    // Burned before the turn, the text would run down the left edge.
    EXPECT_EQ(Changed(shown, 0, 0, 40, 480), 0);
    EXPECT_FALSE(BottomBandChanged(out[1].get()));
}

// The starting values make the box empty: right below left and bottom below top until a pixel is
// found.
struct Box {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// The bounding box of the pixels that differ from the grey picture.
Box ChangedBox(const AVFrame* frame) {
    Box box;
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            if (std::abs(Luma(frame, x, y) - kGrey) > 30) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

TEST(TextSubtitleBurn, AnamorphicSourceGetsTextOfTheRightShape) {
    MCVideoEffectParam effect;
    effect.subtitleFile = fhtest::MediaPath("cues.srt");
    // Both inputs show at 1024x576: the anamorphic one is 720 pixels wide with a 64:45 sample
    // aspect, and 720 * 64 / 45 = 1024.
    Source square{1024, 576, {1, 1}, 1024, 576, 6};
    Source anamorphic{720, 576, {64, 45}, 1024, 576, 6};
    std::vector<MCFramePtr> reference = Burn(effect, square);
    std::vector<MCFramePtr> stretched = Burn(effect, anamorphic);
    ASSERT_EQ(reference.size(), 6u);
    ASSERT_EQ(stretched.size(), 6u);
    Box want = ChangedBox(reference[5].get());
    Box got = ChangedBox(stretched[5].get());
    ASSERT_GT(want.right, want.left);
    const int wantWidth = want.right - want.left;
    const int gotWidth = got.right - got.left;
    // The anamorphic text may differ in width from the square-pixel text by at most a twentieth.
    EXPECT_NEAR(gotWidth, wantWidth, wantWidth / 20);  // 42 % wider without the correction
    EXPECT_NEAR(got.left, want.left, 8);
    EXPECT_NEAR(got.top, want.top, 8);
}

// --- Bitmap subtitles --------------------------------------------------------

struct Event {
    int64_t startMs;
    int64_t endMs;
    // Times are in milliseconds.
    int x, y, w, h;  // a white rectangle on a 720x576 canvas
};

// Writes a Matroska file holding one DVD subtitle stream with the events.
void WriteDvdSubtitles(const std::string& path, const std::vector<Event>& events) {
    // ASSERT in a void helper only returns from the helper; the caller goes on with whatever file
    // has been written so far.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    ASSERT_NE(codec, nullptr);
    ContextPtr encoder(avcodec_alloc_context3(codec));
    encoder->width = 720;
    encoder->height = 576;
    // Millisecond time base, the same as the stream's, so the packet times below are in
    // milliseconds.
    encoder->time_base = {1, 1000};
    ASSERT_EQ(avcodec_open2(encoder.get(), codec, nullptr), 0);

    AVFormatContext* format = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&format, nullptr, "matroska", path.c_str()), 0);
    // The deleter closes the output file before freeing the context; avio_closep also copes with a
    // file that was never opened.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(
        format, [](AVFormatContext* f) {
            avio_closep(&f->pb);
            avformat_free_context(f);
        });
    AVStream* stream = avformat_new_stream(format, nullptr);
    ASSERT_GE(avcodec_parameters_from_context(stream->codecpar, encoder.get()), 0);
    stream->time_base = {1, 1000};
    ASSERT_GE(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(format, nullptr), 0);

    // 1 MiB is the room given to each encoded subtitle.
    std::vector<uint8_t> buffer(1 << 20);
    for (const Event& e : events) {
        AVSubtitleRect rect{};
        rect.type = SUBTITLE_BITMAP;
        rect.x = e.x;
        rect.y = e.y;
        rect.w = e.w;
        rect.h = e.h;
        rect.nb_colors = 4;
        // Every pixel uses palette index 1, which the palette below gives as opaque white.
        std::vector<uint8_t> pixels(static_cast<size_t>(e.w) * e.h, 1);
        uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
        rect.data[0] = pixels.data();
        rect.linesize[0] = e.w;
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        AVSubtitleRect* rects[] = {&rect};
        AVSubtitle subtitle{};
        subtitle.num_rects = 1;
        subtitle.rects = rects;
        // AVSubtitle.pts is in microseconds, hence the factor of 1000; end_display_time is in
        // milliseconds from the start.
        subtitle.pts = e.startMs * 1000;
        subtitle.end_display_time = static_cast<uint32_t>(e.endMs - e.startMs);
        int size = avcodec_encode_subtitle(encoder.get(), buffer.data(),
                                           static_cast<int>(buffer.size()), &subtitle);
        ASSERT_GT(size, 0);
        AVPacket* packet = av_packet_alloc();
        ASSERT_GE(av_new_packet(packet, size), 0);
        std::memcpy(packet->data, buffer.data(), static_cast<size_t>(size));
        // Packet times are in the stream's millisecond time base.
        packet->pts = packet->dts = e.startMs;
        packet->duration = e.endMs - e.startMs;
        packet->stream_index = 0;
        packet->flags |= AV_PKT_FLAG_KEY;
        ASSERT_GE(av_interleaved_write_frame(format, packet), 0);
        av_packet_free(&packet);
    }
    ASSERT_GE(av_write_trailer(format), 0);
}

class BitmapSubtitleBurn : public ::testing::Test {
protected:
    void SetUp() override {
        // The name contains a space, so the path must also survive being passed to the filters.
        file_ = dir_.File("dvd subs.mkv");
        // 1.0-2.0 s low in the frame, 3.0-3.5 s high up.
        WriteDvdSubtitles(file_,
                          {{1000, 2000, 100, 400, 200, 50}, {3000, 3500, 400, 100, 100, 100}});
    }

    fhtest::TempDir dir_;
    std::string file_;
};

bool Bright(const AVFrame* frame, int x, int y) {
    // Well above the grey input's luma of 60, so only the white subtitle pixels count as bright.
    return Luma(frame, x, y) > 150;
}

// On a 16:15 anamorphic source the rectangles sit where the subtitle stream
// puts them, in its own coordinates, stretched with the picture; each
// disappears at its end time.
TEST_F(BitmapSubtitleBurn, ShownInPlaceAndClearedAtTheEndOnAnAnamorphicSource) {
    MCVideoEffectParam effect;
    effect.subtitleFile = file_;
    // 720 * 16 / 15 = 768, the output width.
    Source source{720, 576, {16, 15}, 768, 576, 50};
    std::vector<std::string> path;
    std::vector<MCFramePtr> out = Burn(effect, source, &path);
    // Bitmap subtitles go through overlay, scale and pad instead of the subtitles filter used for
    // text.
    EXPECT_EQ(path, (std::vector<std::string>{"overlay", "scale", "pad"}));
    ASSERT_EQ(out.size(), 50u);  // the layer holds nothing back at the end
    // First rectangle: x 100..299 -> 107..318 after the 768/720 stretch, y 400..449.
    auto first = [&](int i) { return Bright(out[i].get(), 210, 425); };
    auto second = [&](int i) { return Bright(out[i].get(), 480, 150); };
    // Frames outside 1.0-2.0 s; 2.1 s shows the rectangle is gone after its end time.
    for (int i : {5, 9, 21, 25, 29, 36, 40, 49}) EXPECT_FALSE(first(i)) << "t=" << i / 10.0;
    for (int i : {11, 15, 19}) EXPECT_TRUE(first(i)) << "t=" << i / 10.0;
    for (int i : {25, 29, 36, 40, 45, 49}) EXPECT_FALSE(second(i)) << "t=" << i / 10.0;
    // Frames 3.1 s and 3.3 s, inside the 3.0-3.5 s event.
    for (int i : {31, 33}) EXPECT_TRUE(second(i)) << "t=" << i / 10.0;
    // The left edge of the first rectangle: stretched, not squeezed towards the left.
    EXPECT_TRUE(Bright(out[15].get(), 112, 425));
    // x 100 is where the rectangle starts on the canvas; after the stretch it starts at 107, so x
    // 100 must still be grey.
    EXPECT_FALSE(Bright(out[15].get(), 100, 425));
}

TEST_F(BitmapSubtitleBurn, RotatedSourceGetsUprightSubtitlesAtTheBottom) {
    MCVideoEffectParam effect;
    effect.extraRotation = 90;
    effect.subtitleFile = file_;
    // A 90-degree rotation turns 720x576 into 576x720.
    Source source{720, 576, {1, 1}, 576, 720, 20};
    std::vector<MCFramePtr> out = Burn(effect, source);
    ASSERT_EQ(out.size(), 20u);
    // The 720x576 canvas fits the 576-wide picture at 0.8, at the bottom:
    // 576x461 from y 259. The first rectangle lands at x 80..239, y 579..618.
    EXPECT_TRUE(Bright(out[15].get(), 160, 598));
    EXPECT_FALSE(Bright(out[5].get(), 160, 598));
    // Everything above y 500 is untouched, so the canvas was not drawn rotated or high in the
    // frame.
    EXPECT_EQ(Changed(out[15].get(), 0, 0, 576, 500), 0);
}

}  // namespace
