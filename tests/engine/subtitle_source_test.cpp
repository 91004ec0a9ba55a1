/*
 * Checks how RenderBitmapSubtitle paints an AVSubtitle's bitmap rectangles onto a BGRA frame of a
 * given canvas size and stamps the frame with the subtitle's display times. The Subtitle class
 * builds a subtitle the way a decoder would, so the result can be freed with avsubtitle_free. Also
 * checks that null frames are refused and that an MCSubtitleSource with no canvas reads nothing.
 */
#include "engine/video/subtitle_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "engine/av_ptr.h"

namespace {

// Expected colours are ARGB values; Pixel rebuilds the same order from the BGRA bytes.
constexpr uint32_t kWhite = 0xFFFFFFFF;  // ARGB
constexpr uint32_t kRed = 0xFFFF0000;

// A bitmap rectangle filled with palette index 1; index 0 is transparent.
struct Rect {
    int x, y, w, h;
    uint32_t colour;
};

// Owns the rectangles of a hand-made subtitle.
class Subtitle {
public:
    // start and end are milliseconds from pts, which is in microseconds.
    Subtitle(int64_t pts, uint32_t start, uint32_t end, const std::vector<Rect>& rects) {
        sub_.pts = pts;
        sub_.start_display_time = start;
        sub_.end_display_time = end;
        sub_.num_rects = static_cast<unsigned>(rects.size());
        // One extra slot, zeroed by av_calloc, so the pointer list ends in null.
        sub_.rects = static_cast<AVSubtitleRect**>(av_calloc(rects.size() + 1, sizeof(void*)));
        for (size_t i = 0; i < rects.size(); ++i) {
            auto* r = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
            r->type = SUBTITLE_BITMAP;
            r->x = rects[i].x;
            r->y = rects[i].y;
            r->w = rects[i].w;
            r->h = rects[i].h;
            r->nb_colors = 2;
            r->linesize[0] = rects[i].w;
            // Allocates at least one byte, so a rectangle of width or height 0 never calls
            // av_malloc with zero.
            r->data[0] = static_cast<uint8_t*>(av_malloc(std::max(1, rects[i].w * rects[i].h)));
            std::fill_n(r->data[0], rects[i].w * rects[i].h, 1);
            // A zeroed 256-entry palette: only index 1 has a colour, and any other index reads as
            // 0, transparent.
            auto* palette = static_cast<uint32_t*>(av_mallocz(256 * sizeof(uint32_t)));
            palette[1] = rects[i].colour;
            r->data[1] = reinterpret_cast<uint8_t*>(palette);
            sub_.rects[i] = r;
        }
    }
    // avsubtitle_free releases the rectangles, their pixel and palette buffers and the list, all
    // of which came from av_malloc.
    ~Subtitle() { avsubtitle_free(&sub_); }
    Subtitle(const Subtitle&) = delete;
    Subtitle& operator=(const Subtitle&) = delete;

    AVSubtitle& get() { return sub_; }

private:
    AVSubtitle sub_{};
};

uint32_t Pixel(const AVFrame* frame, int x, int y) {
    // Four bytes per pixel; the row offset is computed in ptrdiff_t so that it cannot overflow
    // int.
    const uint8_t* p = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0] + x * 4;
    // BGRA in memory.
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | p[0];
}

struct PaintCase {
    const char* name;
    int64_t pts;
    uint32_t start;
    uint32_t end;
    std::vector<Rect> rects;
    // Expected pts and duration in microseconds.
    int64_t framePts;
    int64_t duration;
    // Pixels expected after painting: x, y, ARGB.
    std::vector<std::tuple<int, int, uint32_t>> pixels;
};

void PrintTo(const PaintCase& c, std::ostream* os) {
    *os << c.name;
}

class Painting : public ::testing::TestWithParam<PaintCase> {};

TEST_P(Painting, PaintsTheRectanglesAndStampsTheDisplayTime) {
    const PaintCase& c = GetParam();
    Subtitle subtitle(c.pts, c.start, c.end, c.rects);
    MCFramePtr frame(av_frame_alloc());
    // The canvas is 64x32. The frame is allocated empty, so RenderBitmapSubtitle has to size and
    // allocate its buffer.
    ASSERT_EQ(RenderBitmapSubtitle({64, 32}, subtitle.get(), frame.get()), 0);
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->height, 32);
    EXPECT_EQ(frame->format, AV_PIX_FMT_BGRA);
    EXPECT_EQ(frame->pts, c.framePts);
    EXPECT_EQ(frame->pkt_duration, c.duration);
    for (const auto& [x, y, argb] : c.pixels) {
        EXPECT_EQ(Pixel(frame.get(), x, y), argb) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Painting,
    ::testing::Values(
        PaintCase{"one_rectangle",
                  1000000,
                  0,
                  2000,
                  {{10, 5, 4, 3, kWhite}},
                  1000000,
                  2000000,
                  {{10, 5, kWhite}, {13, 7, kWhite}, {9, 5, 0}, {14, 5, 0}, {10, 8, 0}}},
        PaintCase{"open_end_lasts_500_ms", 0, 0, 0xFFFFFFFF, {{0, 0, 1, 1, kWhite}}, 0, 500000, {}},
        PaintCase{
            "display_start_counts_from_the_timestamp", 1000000, 200, 700, {}, 1200000, 500000, {}},
        PaintCase{"no_rectangles_is_transparent",
                  3000000,
                  0,
                  1000,
                  {},
                  3000000,
                  1000000,
                  {{0, 0, 0}, {63, 31, 0}}},
        PaintCase{"later_rectangle_on_top",
                  0,
                  0,
                  100,
                  {{0, 0, 8, 8, kWhite}, {4, 4, 8, 8, kRed}},
                  0,
                  100000,
                  {{1, 1, kWhite}, {5, 5, kRed}, {11, 11, kRed}}},
        PaintCase{"overflowing_rectangle_left_out",
                  0,
                  0,
                  100,
                  {{60, 0, 5, 2, kRed}, {0, 0, 2, 2, kWhite}},
                  0,
                  100000,
                  {{61, 0, 0}, {0, 0, kWhite}}},
        PaintCase{"huge_rectangle_does_not_wrap",
                  0,
                  0,
                  100,
                  {{0x7FFFFFF0, 0, 32, 1, kRed}},
                  0,
                  100000,
                  {{0, 0, 0}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Painting, PaletteIndexBeyondTheColoursIsTransparent) {
    Subtitle subtitle(0, 0, 100, {{0, 0, 2, 1, kWhite}});
    // Index 7 is at or past nb_colors, which is 2, so that pixel must come out transparent even
    // though the palette has 256 entries.
    subtitle.get().rects[0]->data[0][1] = 7;  // only two colours
    MCFramePtr frame(av_frame_alloc());
    ASSERT_EQ(RenderBitmapSubtitle({4, 4}, subtitle.get(), frame.get()), 0);
    EXPECT_EQ(Pixel(frame.get(), 0, 0), kWhite);
    EXPECT_EQ(Pixel(frame.get(), 1, 0), 0u);
}

TEST(Painting, MissingFrameIsRefused) {
    Subtitle subtitle(0, 0, 100, {});
    EXPECT_EQ(RenderBitmapSubtitle({4, 4}, subtitle.get(), nullptr), AVERROR(EINVAL));
    EXPECT_EQ(MakeBlankSubtitleFrame({4, 4}, nullptr), AVERROR(EINVAL));
}

TEST(SubtitleSource, NoCanvasMeansNothingToRead) {
    // A null canvas: Open fails, and the source reports the end of its frames instead of an error.
    MCSubtitleSource source("/nonexistent/subtitles.mkv", nullptr);
    EXPECT_LT(source.Open(), 0);
    MCFramePtr frame(av_frame_alloc());
    EXPECT_EQ(source.ReadFrame(frame.get()), AVERROR_EOF);
}

}  // namespace
