/*
 * Checks the builder that writes a filter chain as FFmpeg graph text with labelled links, then has
 * FFmpeg parse and configure it. The chain sits between a buffer source and a buffersink supplied
 * through IVideoFilterInit. Golden cases compare the finished text and the tracked size for each
 * operation, then check that the configured sink delivers that size. Other tests cover decimal
 * points under a comma locale, quoting of file names and drawn text, a chain with an unresolved
 * label, and calls made before any graph exists. Tests set graphInit and call InitGraph before
 * setting the size and adding filters.
 */
#include "engine/video/video_filter_plus.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <string>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "support/test_media.h"
#include "video_test_support.h"

namespace {

// A graph of a yuv420p buffer source of the given size and an open sink.
class TestGraphInit : public IVideoFilterInit {
public:
    // Stores the size the buffer source will announce.
    TestGraphInit(int width, int height) : width_(width), height_(height) {}

    // Builds a new graph with a buffer named bufferh and a sink named buffersinkh. The unique
    // pointer frees the graph if either filter cannot be made, and ownership passes to the caller
    // only on success.
    int InitFilterGraph(void*, AVFilterGraph** graph, AVFilterContext** src,
                        AVFilterContext** sink) override {
        MCFilterGraphPtr g(avfilter_graph_alloc());
        std::string args = "video_size=" + std::to_string(width_) + "x" + std::to_string(height_) +
                           ":pix_fmt=0:time_base=1/25:pixel_aspect=1/1";
        int r = avfilter_graph_create_filter(src, avfilter_get_by_name("buffer"), "bufferh",
                                             args.c_str(), nullptr, g.get());
        if (r < 0) return r;
        r = avfilter_graph_create_filter(sink, avfilter_get_by_name("buffersink"), "buffersinkh",
                                         nullptr, nullptr, g.get());
        if (r < 0) return r;
        *graph = g.release();
        return 0;
    }

private:
    int width_;
    int height_;
};

// One golden case: the source size, the operations to apply, and the expected text and tracked
// size.
struct TextCase {
    const char* name;
    int width;
    int height;
    std::function<void(MCVideoFilterPlus&)> build;
    // Expected finished chain text; empty when no filter is added.
    std::string text;
    // Size the builder should track afterwards and the sink should deliver.
    int trackedWidth;
    int trackedHeight;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class BuilderText : public ::testing::TestWithParam<TextCase> {};

// The text is exact, it configures in FFmpeg, and the picture that leaves the
// graph has the tracked size.
TEST_P(BuilderText, WritesTheTextAndTracksTheSize) {
    const TextCase& c = GetParam();
    TestGraphInit init(c.width, c.height);
    MCVideoFilterPlus builder;
    builder.graphInit = &init;
    // InitGraph gets the graph, source and sink through graphInit; width and height are then set
    // to the source's size as the starting tracked size.
    ASSERT_EQ(builder.InitGraph(nullptr), 0);
    builder.width = c.width;
    builder.height = c.height;
    c.build(builder);

    std::string text;
    // Finishing a copy leaves builder.chain unfinished for Configure below.
    MCFilterChain copy = builder.chain;
    // Finish joins the chain to the in label at its start and the current label at its end,
    // writing the whole text.
    ASSERT_EQ(copy.Finish({"in"}, {builder.current}, &text), 0);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(builder.width, c.trackedWidth);
    EXPECT_EQ(builder.height, c.trackedHeight);

    // On failure lastResult is printed with the message.
    ASSERT_NE(builder.Configure(), nullptr) << builder.lastResult;
    EXPECT_TRUE(builder.configured);
    EXPECT_EQ(av_buffersink_get_w(builder.bufferSink), c.trackedWidth);
    EXPECT_EQ(av_buffersink_get_h(builder.bufferSink), c.trackedHeight);
}

// Each output label is the filter's name plus a counter shared by all filters in the chain, e.g.
// yadif0, transpose1, crop2. Rotating 1920x1080 by 30° gives 1920·cos30°+1080·sin30° ≈ 2202.8 and
// 1920·sin30°+1080·cos30° ≈ 1895.3, written as 2202x1895. Turns of 0.5° and 360°, and rotation
// text that is not a number, add nothing. Colorbalance and eq use the shortest number form; setpts
// and rotate use six decimals.
INSTANTIATE_TEST_SUITE_P(
    Goldens, BuilderText,
    ::testing::Values(
        TextCase{"no_filter", 640, 360, [](MCVideoFilterPlus&) {}, "", 640, 360},
        TextCase{"fit_1920x1080_into_1280x1080", 1920, 1080,
                 [](MCVideoFilterPlus& b) {
                     // Scales 1920x1080 to 1280x720, then pads 180 rows above and, with the 1080
                     // height, 180 below.
                     b.Scale(1280, 720);
                     b.Pad(1280, 1080, 0, 180);
                 },
                 "[in]scale=w=1280:h=720[scale0];[scale0]pad=w=1280:h=1080:x=0:y=180:color=#000000["
                 "pad1]",
                 1280, 1080},
        TextCase{"rotate_90", 1920, 1080, [](MCVideoFilterPlus& b) { b.Rotate(90); },
                 "[in]transpose=dir=clock[transpose0]", 1080, 1920},
        TextCase{"rotate_minus_90", 1920, 1080, [](MCVideoFilterPlus& b) { b.Rotate(-90); },
                 "[in]transpose=dir=cclock[transpose0]", 1080, 1920},
        TextCase{"rotate_270_text", 320, 180, [](MCVideoFilterPlus& b) { b.RotateText("270"); },
                 "[in]transpose=dir=cclock[transpose0]", 180, 320},
        TextCase{"rotate_180", 1920, 1080, [](MCVideoFilterPlus& b) { b.Rotate(180); },
                 "[in]hflip[hflip0];[hflip0]vflip[vflip1]", 1920, 1080},
        TextCase{"rotate_30", 1920, 1080, [](MCVideoFilterPlus& b) { b.Rotate(30); },
                 "[in]rotate=angle=30.000000*PI/180:out_w=2202:out_h=1895[rotate0]", 2202, 1895},
        TextCase{"rotate_half_degree", 1920, 1080, [](MCVideoFilterPlus& b) { b.Rotate(0.5); }, "",
                 1920, 1080},
        TextCase{"rotate_full_turn", 640, 360, [](MCVideoFilterPlus& b) { b.Rotate(360); }, "", 640,
                 360},
        TextCase{"rotate_text_not_a_number", 640, 360,
                 [](MCVideoFilterPlus& b) { b.RotateText("ninety"); }, "", 640, 360},
        TextCase{"speed_half", 640, 360, [](MCVideoFilterPlus& b) { b.SetSpeed(0.5); },
                 "[in]setpts=2.000000*PTS[setpts0]", 640, 360},
        TextCase{"crop_odd_size", 1280, 720, [](MCVideoFilterPlus& b) { b.Crop(641, 361, 0, 0); },
                 "[in]crop=w=640:h=360:x=0:y=0[crop0]", 640, 360},
        TextCase{"deinterlace", 640, 360, [](MCVideoFilterPlus& b) { b.Deinterlace(); },
                 "[in]yadif[yadif0]", 640, 360},
        TextCase{"colorbalance_shortest_numbers", 640, 360,
                 [](MCVideoFilterPlus& b) { b.ColorBalance(0.1, -0.25, 1e-7); },
                 "[in]colorbalance=rs=0.1:rm=0.1:rh=0.1:gs=-0.25:gm=-0.25:gh=-0.25:bs=1e-07:bm=1e-"
                 "07:bh=1e-07[colorbalance0]",
                 640, 360},
        TextCase{"equalize", 640, 360, [](MCVideoFilterPlus& b) { b.Equalize(1.5, 0, 1); },
                 "[in]eq=contrast=1.5:brightness=0:saturation=1[eq0]", 640, 360},
        TextCase{"gif_palette_per_frame", 1280, 720,
                 [](MCVideoFilterPlus& b) {
                     // Scale and pad give a 320x180 picture. The palette step splits it, makes a
                     // palette per frame from one copy and applies it to the other.
                     b.Scale(320, 180);
                     b.Pad(320, 180, 0, 0);
                     b.Palette(false, "");
                 },
                 "[in]scale=w=320:h=180[scale0];[scale0]pad=w=320:h=180:x=0:y=0:color=#000000["
                 "pad1];[pad1]split[split2][split3];[split2]palettegen=stats_mode=single:reserve_"
                 "transparent=0[palettegen4];[split3][palettegen4]paletteuse=new=1[paletteuse5]",
                 320, 180},
        TextCase{"labels_count_across_filters", 1920, 1080,
                 [](MCVideoFilterPlus& b) {
                     // The quarter turn makes 1920x1080 into 1080x1920 before the 1000x1000 crop
                     // at 40,460.
                     b.Deinterlace();
                     b.Rotate(90);
                     b.Crop(1000, 1000, 40, 460);
                 },
                 "[in]yadif[yadif0];[yadif0]transpose=dir=clock[transpose1];[transpose1]crop=w="
                 "1000:h=1000:x=40:y=460[crop2]",
                 1000, 1000}),
    [](const auto& param) { return std::string(param.param.name); });

// Without a graph the text is still written. A position without a colon gives x=0:y=0, and the
// image path is quoted with escaped quotes. The chain keeps a trailing separator because it is not
// finished.
TEST(BuilderText, OverlayPositionWithoutColonPlacesAtTheOrigin) {
    MCVideoFilterPlus builder;
    builder.AddOverlay("/img/logo.png", 36, "10");
    EXPECT_EQ(builder.chain.text,
              "movie=filename=\\'/img/logo.png\\'[movie0];[movie0]scale=w=-1:h=36[scale1];[in]["
              "scale1]overlay=x=0:y=0[overlay2];");
    // The overlay's output label becomes the current end of the chain.
    EXPECT_EQ(builder.current, "overlay2");
}

// A filter reading the label nowhere, which no filter produces, leaves the chain unbalanced, so
// Configure fails and configured stays false.
TEST(BuilderText, UnbalancedChainFailsToConfigure) {
    TestGraphInit init(64, 64);
    MCVideoFilterPlus builder;
    builder.graphInit = &init;
    ASSERT_EQ(builder.InitGraph(nullptr), 0);
    builder.chain.AddFilter({"nowhere"}, "null", {}, {"x"});
    // Makes x the chain's end, so the only fault is the unresolved input.
    builder.current = "x";
    EXPECT_EQ(builder.Configure(), nullptr);
    EXPECT_FALSE(builder.configured);
}

// Under a locale with a decimal comma, numbers in the chain must still be written with a point,
// since the graph syntax treats a comma as a separator.
TEST(BuilderText, NumbersIgnoreTheNumericLocale) {
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    // Remembers the current numeric locale so it can be restored.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* set = nullptr;
    for (const char* name : commaLocales) {
        // Uses the first of these locales that is installed.
        if ((set = std::setlocale(LC_NUMERIC, name)) != nullptr) break;
    }
    if (set == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    MCVideoFilterPlus builder;
    builder.width = 640;
    builder.height = 360;
    builder.SetSpeed(0.5);
    builder.Equalize(1.5, 0, 1);
    builder.Rotate(30.5);
    // Restores the locale before the checks, so a failing expectation cannot leave it changed for
    // later tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_NE(builder.chain.text.find("2.000000*PTS"), std::string::npos);
    EXPECT_NE(builder.chain.text.find("contrast=1.5"), std::string::npos);
    EXPECT_NE(builder.chain.text.find("angle=30.500000*PI/180"), std::string::npos);
}

// A font path and a text full of quotes, brackets, separators and a backslash must reach drawtext
// unchanged.
TEST(BuilderText, DrawTextKeepsTextAndFontPathWhole) {
    const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) {
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    fhtest::TempDir dir;
    std::filesystem::path fontCopy = dir.path() / "it's a:font,[x].ttf";
    std::filesystem::copy_file(font, fontCopy);
    const std::string text = "Tom's [best]; a:b, c=d \\ e";
    TestGraphInit init(320, 180);
    MCVideoFilterPlus builder;
    builder.graphInit = &init;
    ASSERT_EQ(builder.InitGraph(nullptr), 0);
    builder.width = 320;
    builder.height = 180;
    builder.DrawText(text, fontCopy.string(), 20, 4, 4);
    ASSERT_NE(builder.Configure(), nullptr) << builder.lastResult;
    AVFilterContext* drawtext = nullptr;
    // Only one drawtext may exist; a second would mean the text had been split into another
    // filter.
    for (unsigned i = 0; i < builder.Graph()->nb_filters; ++i) {
        if (std::string(builder.Graph()->filters[i]->filter->name) == "drawtext") {
            EXPECT_EQ(drawtext, nullptr);
            drawtext = builder.Graph()->filters[i];
        }
    }
    ASSERT_NE(drawtext, nullptr);
    uint8_t* value = nullptr;
    // av_opt_get allocates the returned string, which is freed after the comparison.
    ASSERT_GE(av_opt_get(drawtext, "text", AV_OPT_SEARCH_CHILDREN, &value), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(value)), text);
    av_free(value);
}

// Subtitles need a graph: without one both calls return 0, the placed pads are cleared, and the
// chain stays empty at in.
TEST(BuilderText, SubtitlesWithoutAGraphAddNothing) {
    MCVideoFilterPlus builder;
    MCFilterPads placed;
    placed.inFilter = reinterpret_cast<AVFilterContext*>(&builder);  // must be cleared
    // The path does not exist, which does not matter here because no graph is present.
    EXPECT_EQ(builder.AddSubtitles("/nonexistent.srt", 64, 64, {1, 1}, &placed), 0);
    EXPECT_EQ(placed.inFilter, nullptr);
    EXPECT_EQ(builder.BurnSubtitles("/nonexistent.srt", 64, 64, {1, 1}), 0);
    // current is still the start label in, so nothing was added.
    EXPECT_EQ(builder.current, "in");
    EXPECT_TRUE(builder.chain.balance.empty());
}

// The image of an overlay under a name that breaks naive quoting: the graph
// opens that very file and holds exactly the filters written.
TEST(BuilderOverlay, HostileImageNamesOpenAndInjectNothing) {
    const std::string logo = fhtest::MediaPath("logo_64x32.png");
    fhtest::TempDir dir;
    const char* names[] = {"it's.png", "a:b.png", "x,y;[z].png", "back\\slash=eq.png",
                           "中文 logo.png"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Each name is a copy of the logo in a temporary folder.
        std::filesystem::path image = dir.path() / name;
        std::filesystem::copy_file(logo, image);
        TestGraphInit init(320, 180);
        MCVideoFilterPlus builder;
        builder.graphInit = &init;
        ASSERT_EQ(builder.InitGraph(nullptr), 0);
        builder.width = 320;
        builder.height = 180;
        // An expression position with a colon sets both x and y.
        builder.AddOverlay(image.string(), 18, "overlay_h/10:overlay_h/10");
        ASSERT_NE(builder.Configure(), nullptr) << builder.lastResult;
        // buffer, sink, movie, scale, overlay and FFmpeg's own format
        // converters; never another movie or any filter from the name.
        int movies = 0;
        for (unsigned i = 0; i < builder.Graph()->nb_filters; ++i) {
            std::string filter = builder.Graph()->filters[i]->filter->name;
            EXPECT_TRUE(filter == "buffer" || filter == "buffersink" || filter == "movie" ||
                        filter == "scale" || filter == "overlay" || filter == "format")
                << filter;
            // Each movie's filename must contain the name as given.
            if (filter == "movie") {
                ++movies;
                uint8_t* opened = nullptr;
                ASSERT_GE(av_opt_get(builder.Graph()->filters[i], "filename",
                                     AV_OPT_SEARCH_CHILDREN, &opened),
                          0);
                EXPECT_NE(std::string(reinterpret_cast<char*>(opened)).find(name),
                          std::string::npos);
                av_free(opened);
            }
        }
        // Exactly one movie per overlay, so no part of the name became a second movie source.
        EXPECT_EQ(movies, 1);
    }
}

}  // namespace
