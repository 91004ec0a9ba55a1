/*
 * Checks the builder that creates FFmpeg filters one at a time between a buffer source and a
 * buffersink. For each operation it checks the filters made, the picture size the builder tracks,
 * and that FFmpeg then configures the graph to deliver that size. A recording subclass logs every
 * NewFilter call and then lets the base class make the filter, so tests compare filter name,
 * instance name and argument text exactly. InitBuffers has to come first. Without a graph, crop,
 * scale, pad, overlay, drawtext and deinterlace fail with EINVAL, and the other operations return
 * 0 and do nothing. Options read back from the configured graph show that file names and drawn
 * text reach the filters whole.
 */
#include "engine/video/video_filter_direct.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

// System DejaVu font path; the escaping test copies this file and skips when it is absent.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Every filter the builder creates: its name, instance name and argument text.
struct Made {
    std::string filter;
    std::string instance;
    std::string args;

    // The defaulted comparison lets EXPECT_EQ compare whole vectors of Made.
    bool operator==(const Made&) const = default;
};

// Lets gtest print a mismatching Made as filter name, quoted instance name and quoted argument
// text.
void PrintTo(const Made& m, std::ostream* out) {
    *out << m.filter << " \"" << m.instance << "\" \"" << m.args << "\"";
}

// Records every filter the base class makes through NewFilter and then lets the base make it, so
// the graph matches the one built without recording.
class RecordingBuilder final : public MCVideoFilterDirect {
public:
    std::vector<Made> made;

protected:
    int NewFilter(AVFilterContext** created, const char* filterName, const std::string& instance,
                  const std::string& args, const Values& values) override {
        // The entry is pushed before creation, so a filter whose creation fails still appears in
        // made.
        made.push_back({filterName, instance, args});
        return MCVideoFilterDirect::NewFilter(created, filterName, instance, args, values);
    }
};

std::string OptionOf(AVFilterContext* filter, const char* name) {
    uint8_t* value = nullptr;
    if (av_opt_get(filter, name, AV_OPT_SEARCH_CHILDREN, &value) < 0) return "<none>";
    std::string text(reinterpret_cast<char*>(value));
    av_free(value);
    return text;
}

// Collects the graph's filters of one type, in the order of the graph's filter array.
std::vector<AVFilterContext*> FiltersNamed(const AVFilterGraph* graph, const std::string& name) {
    std::vector<AVFilterContext*> found;
    for (unsigned i = 0; i < graph->nb_filters; ++i) {
        if (name == graph->filters[i]->filter->name) found.push_back(graph->filters[i]);
    }
    return found;
}

// ---- argument texts, tracked size, a graph FFmpeg configures -----------------

struct BuildCase {
    const char* name;
    // Applies the operations under test to a builder already holding 1280x720 yuv420p buffers;
    // returns the first negative result, or 0.
    std::function<int(MCVideoFilterDirect&)> build;
    // Filters expected from the operations alone, in creation order; the buffer and sink are left
    // out because the test clears made first.
    std::vector<Made> made;
    int width;  // tracked and delivered size, from 1280x720
    int height;
};

// Names each instance by its case name in gtest output.
void PrintTo(const BuildCase& c, std::ostream* out) {
    *out << c.name;
}

class DirectBuildTest : public ::testing::TestWithParam<BuildCase> {};

// Each case checks the exact filters made, the tracked size, and that FFmpeg's configured sink
// delivers that size in yuv420p.
TEST_P(DirectBuildTest, WritesTheFiltersAndConfigures) {
    const BuildCase& c = GetParam();
    RecordingBuilder builder;
    ASSERT_EQ(builder.InitBuffers(AV_PIX_FMT_YUV420P, 1280, 720), 0);
    // Drops the buffer and buffersink entries that InitBuffers recorded, so made holds only the
    // case's own filters.
    builder.made.clear();
    ASSERT_EQ(c.build(builder), 0);
    EXPECT_EQ(builder.made, c.made);
    EXPECT_EQ(builder.width, c.width);
    EXPECT_EQ(builder.height, c.height);
    // Linking runs after the size checks; a graph FFmpeg rejects yields nullptr.
    AVFilterGraph* graph = builder.LinkAndConfigure();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(builder.configured);
    // The sink's negotiated size must equal the tracked size, e.g. 720x1280 after a quarter turn
    // of 1280x720.
    EXPECT_EQ(av_buffersink_get_w(builder.bufferSink), c.width);
    EXPECT_EQ(av_buffersink_get_h(builder.bufferSink), c.height);
    EXPECT_EQ(av_buffersink_get_format(builder.bufferSink), AV_PIX_FMT_YUV420P);
}

// Paths of images from the test media folder, used as overlay and palette input.
std::string Logo() {
    return fhtest::MediaPath("logo_64x32.png");
}

std::string PaletteImage() {
    return fhtest::MediaPath("palette_16x16.png");
}

// The expected texts show these rules. Odd crop sizes become even, so 641x361 becomes 640x360.
// Scale, pad, movie, overlay and drawtext get a running number, while other filters keep one name.
// A half turn is hflip then vflip. Speed 0.5 becomes 2.000000*PTS. Colorbalance repeats each
// colour's value three times. Other angles use rotate with a bounding size: 1280·cos30°+720·sin30°
// ≈ 1468.5 and 1280·sin30°+720·cos30° ≈ 1263.5, kept as 1468x1263.
INSTANTIATE_TEST_SUITE_P(
    Operations, DirectBuildTest,
    ::testing::Values(
        BuildCase{"NothingLinksTheSourceToTheSink", [](auto&) { return 0; }, {}, 1280, 720},
        BuildCase{"CropsMakeEvenSizesAndShareOneName",
                  [](auto& b) {
                      // The second crop runs only if the first succeeded; both share the instance
                      // name crop, and the tracked size ends at the last crop's 320x180.
                      const int first = b.Crop(641, 361, 10, 20);
                      return first < 0 ? first : b.Crop(320, 180, 0, 0);
                  },
                  {{"crop", "crop", "640:360:10:20"}, {"crop", "crop", "320:180:0:0"}},
                  320,
                  180},
        BuildCase{"ScalesAreNumbered",
                  [](auto& b) {
                      // Two identical scales get scale0 and scale1, so repeated filters do not
                      // clash by instance name.
                      const int first = b.Scale(640, 360);
                      return first < 0 ? first : b.Scale(640, 360);
                  },
                  {{"scale", "scale0", "640:360"}, {"scale", "scale1", "640:360"}},
                  640,
                  360},
        BuildCase{"PadIsBlack",
                  [](auto& b) { return b.Pad(1280, 800, 0, 40); },
                  {{"pad", "pad0", "1280:800:0:40:black"}},
                  1280,
                  800},
        BuildCase{"RotateByNinety",
                  [](auto& b) { return b.Rotate(90.0); },
                  {{"transpose", "transpose", "clock"}},
                  720,
                  1280},
        BuildCase{"RotateByHalfATurn",
                  [](auto& b) { return b.Rotate(180.0); },
                  {{"hflip", "hflip", ""}, {"vflip", "vflip", ""}},
                  1280,
                  720},
        BuildCase{"RotateByTwoSeventy",
                  [](auto& b) { return b.Rotate(270.4); },
                  {{"transpose", "transpose", "cclock"}},
                  720,
                  1280},
        BuildCase{"RotateByThirty",
                  [](auto& b) { return b.Rotate(30.0); },
                  {{"rotate", "rotate", "30.000000*PI/180:out_w=1468:out_h=1263"}},
                  1468,
                  1263},
        BuildCase{"RotateWithinADegreeOfZeroDoesNothing",
                  [](auto& b) { return b.Rotate(0.5); },
                  {},
                  1280,
                  720},
        BuildCase{"RotateByTextInRadians",
                  [](auto& b) { return b.Rotate(std::string("90")); },
                  {{"rotate", "rotate", "1.570796:out_w=720:out_h=1280"}},
                  720,
                  1280},
        BuildCase{"ColorBalanceThreeTimesEachColour",
                  [](auto& b) { return b.ColorBalance(0.1, 0, -0.25); },
                  {{"colorbalance", "colorbalance",
                    "rs=0.100000:rm=0.100000:rh=0.100000:gs=0.000000:gm=0.000000:gh=0.000000:"
                    "bs=-0.250000:bm=-0.250000:bh=-0.250000"}},
                  1280,
                  720},
        BuildCase{"SpeedIsAPtsFactor",
                  [](auto& b) { return b.SetSpeed(0.5); },
                  {{"setpts", "setpts", "2.000000*PTS"}},
                  1280,
                  720},
        BuildCase{"Equalize",
                  [](auto& b) { return b.Equalize(1.5, 0.1, 1); },
                  {{"eq", "eq", "contrast=1.500000:brightness=0.100000:saturation=1.000000"}},
                  1280,
                  720},
        BuildCase{"PalettePerFrame",
                  [](auto& b) { return b.Palette(false, ""); },
                  {{"split", "split", ""},
                   {"palettegen", "palettegen", "stats_mode=single:reserve_transparent=0"},
                   {"paletteuse", "paletteuse", "new=1"}},
                  1280,
                  720},
        BuildCase{"PaletteFromAnImage",
                  [](auto& b) { return b.Palette(true, PaletteImage()); },
                  {{"movie", "moviepal", ""}, {"paletteuse", "paletteuse", "diff_mode=rectangle"}},
                  1280,
                  720},
        BuildCase{"Deinterlace",
                  [](auto& b) { return b.Deinterlace(); },
                  {{"w3fdif", "deinterlace", ""}},
                  1280,
                  720},
        BuildCase{"OverlayAtAPlace",
                  [](auto& b) { return b.AddOverlay(Logo(), 64, 32, 10, 20); },
                  {{"movie", "movie0", ""},
                   {"scale", "scale0", "64:32"},
                   {"overlay", "overlay0", "10:20"}},
                  1280,
                  720},
        BuildCase{"OverlaysByExpressionAreNumbered",
                  [](auto& b) {
                      // Overlays placed by expression have empty argument text because the
                      // position is set as options. The scale of -1:36 keeps the logo's aspect at
                      // height 36.
                      const int first = b.AddOverlay(Logo(), 36, "overlay_h/10:overlay_h/10");
                      return first < 0 ? first : b.AddOverlay(Logo(), 36, "(main_w-overlay_w)/2");
                  },
                  {{"movie", "movie0", ""},
                   {"scale", "scale0", "-1:36"},
                   {"overlay", "overlay0", ""},
                   {"movie", "movie1", ""},
                   {"scale", "scale1", "-1:36"},
                   {"overlay", "overlay1", ""}},
                  1280,
                  720},
        BuildCase{"TextInAFontFile",
                  [](auto& b) { return b.DrawText("hello", kFont, 20, 4, 5); },
                  {{"drawtext", "drawtext0", "fontcolor=0xFFFFFF@1:x=4:y=5:fontsize=20"}},
                  1280,
                  720},
        BuildCase{"TextInANamedFont",
                  [](auto& b) { return b.DrawText("hello", MCFontName{"DejaVu Sans"}, 20, 4, 5); },
                  {{"drawtext", "drawtext0", "fontcolor=0xFFFFFF@1:x=4:y=5:fontsize=20"}},
                  1280,
                  720}),
    [](const auto& test) { return std::string(test.param.name); });

// With expression places, x and y become the overlay's own options: a text with a colon is split
// into x and y, and one without a colon sets x only, leaving y at 0.
TEST(DirectBuild, ExpressionPlacesAreTheOverlaysOwnOptions) {
    MCVideoFilterDirect builder;
    ASSERT_EQ(builder.InitBuffers(AV_PIX_FMT_YUV420P, 320, 180), 0);
    ASSERT_EQ(builder.AddOverlay(Logo(), 18, "main_w-overlay_w:main_h-overlay_h"), 0);
    ASSERT_EQ(builder.AddOverlay(Logo(), 18, "10"), 0);
    ASSERT_NE(builder.LinkAndConfigure(), nullptr);
    // The checks below rely on graph order following the order of the AddOverlay calls.
    const auto overlays = FiltersNamed(builder.Graph(), "overlay");
    ASSERT_EQ(overlays.size(), 2u);
    EXPECT_EQ(OptionOf(overlays[0], "x"), "main_w-overlay_w");
    EXPECT_EQ(OptionOf(overlays[0], "y"), "main_h-overlay_h");
    EXPECT_EQ(OptionOf(overlays[1], "x"), "10");
    EXPECT_EQ(OptionOf(overlays[1], "y"), "0");
}

// ---- buffers -------------------------------------------------------------------

struct ContextFree {
    // avcodec_free_context takes the pointer's address and clears it; the deleter passes its own
    // copy of the pointer.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;

// Builds a codec context carrying size, format, a 1/25 packet time base and square pixels, the
// values that appear in the buffer's argument text below.
ContextPtr Context(int width, int height, AVPixelFormat format) {
    ContextPtr context(avcodec_alloc_context3(nullptr));
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->pkt_timebase = AVRational{1, 25};
    context->sample_aspect_ratio = AVRational{1, 1};
    return context;
}

// The buffer source describes the decoder's pictures and the sink takes the encoder's format;
// without an encoder the sink keeps the decoder's format, and a null decoder fails with -1.
TEST(DirectBuffers, DescribeTheDecodersPicturesAndTakeTheEncodersFormat) {
    ContextPtr decoder = Context(320, 240, AV_PIX_FMT_YUV420P);
    ContextPtr encoder = Context(320, 240, AV_PIX_FMT_RGB24);
    RecordingBuilder builder;
    ASSERT_EQ(builder.InitBuffers(decoder.get(), encoder.get()), 0);
    // InitBuffers makes exactly two filters: the source named in and the sink named out.
    ASSERT_EQ(builder.made.size(), 2u);
    EXPECT_EQ(
        builder.made[0],
        (Made{"buffer", "in", "video_size=320x240:pix_fmt=0:time_base=1/25:pixel_aspect=1/1"}));
    EXPECT_EQ(builder.made[1], (Made{"buffersink", "out", ""}));
    // The builder keeps the decoder context and its width, and its chain tail starts at the
    // source.
    EXPECT_EQ(builder.decoderContext, decoder.get());
    EXPECT_EQ(builder.width, 320);
    EXPECT_EQ(builder.tail, builder.bufferSrc);
    ASSERT_NE(builder.LinkAndConfigure(), nullptr);
    // The encoder's RGB24 reaches the sink although the source is yuv420p, because FFmpeg inserts
    // the conversion while configuring.
    EXPECT_EQ(av_buffersink_get_format(builder.bufferSink), AV_PIX_FMT_RGB24);

    // The same builder is initialised again, this time without an encoder.
    ASSERT_EQ(builder.InitBuffers(decoder.get()), 0);
    ASSERT_NE(builder.LinkAndConfigure(), nullptr);
    EXPECT_EQ(av_buffersink_get_format(builder.bufferSink), AV_PIX_FMT_YUV420P);

    // A null decoder is refused with -1 whether or not an encoder is given.
    EXPECT_EQ(builder.InitBuffers(nullptr, encoder.get()), -1);
    EXPECT_EQ(builder.InitBuffers(nullptr), -1);
}

// Without codec contexts, InitBuffers uses a 1/30 time base and a 0/1 pixel aspect, and writes the
// format as its enum number.
TEST(DirectBuffers, GivenFormatRunsAtThirtyWithoutAspect) {
    RecordingBuilder builder;
    ASSERT_EQ(builder.InitBuffers(AV_PIX_FMT_GRAY8, 64, 48), 0);
    ASSERT_FALSE(builder.made.empty());
    EXPECT_EQ(builder.made[0].args, "video_size=64x48:pix_fmt=8:time_base=1/30:pixel_aspect=0/1");
}

// ---- failures ------------------------------------------------------------------

struct NoGraphCase {
    const char* name;
    // Operation run on a builder that has no graph.
    std::function<int(MCVideoFilterDirect&)> operation;
    // The return value expected from that operation.
    int result;
};

void PrintTo(const NoGraphCase& c, std::ostream* out) {
    *out << c.name;
}

class DirectNoGraphTest : public ::testing::TestWithParam<NoGraphCase> {};

// Without InitBuffers, every operation must leave the builder untouched: no graph, no tail, the
// hand-set size kept, and nothing to configure.
TEST_P(DirectNoGraphTest, DoesNothing) {
    MCVideoFilterDirect builder;
    // The size is set by hand so that any change made by the operation would show.
    builder.width = 64;
    builder.height = 48;
    EXPECT_EQ(GetParam().operation(builder), GetParam().result);
    EXPECT_EQ(builder.Graph(), nullptr);
    EXPECT_EQ(builder.tail, nullptr);
    EXPECT_EQ(builder.width, 64);
    EXPECT_EQ(builder.height, 48);
    EXPECT_EQ(builder.LinkAndConfigure(), nullptr);
}

// The first six operations return 0 with no graph; crop, scale, pad, overlay, drawtext and
// deinterlace return EINVAL.
INSTANTIATE_TEST_SUITE_P(
    Operations, DirectNoGraphTest,
    ::testing::Values(
        NoGraphCase{"Rotate", [](auto& b) { return b.Rotate(30.0); }, 0},
        NoGraphCase{"RotateText", [](auto& b) { return b.Rotate(std::string("90")); }, 0},
        NoGraphCase{"ColorBalance", [](auto& b) { return b.ColorBalance(1, 1, 1); }, 0},
        NoGraphCase{"SetSpeed", [](auto& b) { return b.SetSpeed(2); }, 0},
        NoGraphCase{"Equalize", [](auto& b) { return b.Equalize(1, 0, 1); }, 0},
        NoGraphCase{"Palette", [](auto& b) { return b.Palette(false, ""); }, 0},
        NoGraphCase{"Crop", [](auto& b) { return b.Crop(32, 32, 0, 0); }, AVERROR(EINVAL)},
        NoGraphCase{"Scale", [](auto& b) { return b.Scale(32, 32); }, AVERROR(EINVAL)},
        NoGraphCase{"Pad", [](auto& b) { return b.Pad(96, 96, 0, 0); }, AVERROR(EINVAL)},
        NoGraphCase{"Overlay", [](auto& b) { return b.AddOverlay("/x.png", 8, "0:0"); },
                    AVERROR(EINVAL)},
        NoGraphCase{"DrawText", [](auto& b) { return b.DrawText("a", kFont, 8, 0, 0); },
                    AVERROR(EINVAL)},
        NoGraphCase{"Deinterlace", [](auto& b) { return b.Deinterlace(); }, AVERROR(EINVAL)}),
    [](const auto& test) { return std::string(test.param.name); });

// A failed operation keeps the tail and the filter numbering, and the builder stays usable: a
// later scale still links and configures.
TEST(DirectFailure, AFilterThatCannotBeMadeKeepsTailAndSize) {
    MCVideoFilterDirect builder;
    ASSERT_EQ(builder.InitBuffers(AV_PIX_FMT_YUV420P, 320, 180), 0);
    // The tail right after InitBuffers is the buffer source.
    AVFilterContext* source = builder.tail;
    // The movie source opens its file when it is made.
    EXPECT_LT(builder.AddOverlay("/nonexistent/logo.png", 10, 10, 0, 0), 0);
    EXPECT_EQ(builder.tail, source);
    // filterCount stays 0, so the failed movie used up no number.
    EXPECT_EQ(builder.filterCount, 0);
    // Rotation text that is not a number gives EINVAL and leaves the tail unchanged.
    EXPECT_EQ(builder.Rotate(std::string("ninety")), AVERROR(EINVAL));
    EXPECT_EQ(builder.tail, source);
    EXPECT_EQ(builder.Scale(160, 90), 0);
    EXPECT_NE(builder.LinkAndConfigure(), nullptr);
}

// ---- names that break naive quoting -------------------------------------------

TEST(DirectEscaping, HostileNamesOpenTheVeryFileAndInjectNothing) {
    // Skips when the system font is missing, because it is copied under each name.
    if (!fs::exists(kFont)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    fhtest::TempDir dir;
    // These names contain quotes, colons, filter separators, brackets, a backslash with an equals
    // sign, non-ASCII text, and one shaped like a further movie filter.
    const char* names[] = {"it's",           "a:b",       "x,y;[z]",
                           "back\\slash=eq", "中文 logo", "x'[e];movie=filename=y[e]"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const fs::path image = dir.path() / (std::string(name) + ".png");
        const fs::path font = dir.path() / (std::string(name) + ".ttf");
        const fs::path palette = dir.path() / (std::string(name) + ".pal.png");
        fs::copy_file(Logo(), image);
        fs::copy_file(PaletteImage(), palette);
        fs::copy_file(kFont, font);
        // The drawn text also carries separators and a quoted text= fragment.
        const std::string text = std::string(name) + " : text='x' [t];";

        MCVideoFilterDirect builder;
        ASSERT_EQ(builder.InitBuffers(AV_PIX_FMT_YUV420P, 320, 180), 0);
        // Each name goes through both overlay forms, drawtext and the palette image.
        ASSERT_EQ(builder.AddOverlay(image.string(), 20, 30, 1, 2), 0);
        ASSERT_EQ(builder.AddOverlay(image.string(), 18, "0:0"), 0);
        ASSERT_EQ(builder.DrawText(text, font.string(), 12, 0, 0), 0);
        ASSERT_EQ(builder.Palette(true, palette.string()), 0);
        ASSERT_NE(builder.LinkAndConfigure(), nullptr);

        // The two overlay movies come first and the palette movie last, in the order added; each
        // must have opened exactly the path given.
        const auto movies = FiltersNamed(builder.Graph(), "movie");
        ASSERT_EQ(movies.size(), 3u);
        EXPECT_EQ(OptionOf(movies[0], "filename"), image.string());
        EXPECT_EQ(OptionOf(movies[1], "filename"), image.string());
        EXPECT_EQ(OptionOf(movies[2], "filename"), palette.string());
        const auto texts = FiltersNamed(builder.Graph(), "drawtext");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(OptionOf(texts[0], "fontfile"), font.string());
        // The text option must equal the input exactly, with no escaping left in it.
        EXPECT_EQ(OptionOf(texts[0], "text"), text);
        // buffer, sink, 3 movies, 2 scales, 2 overlays, drawtext, paletteuse,
        // and the format converters FFmpeg inserts; nothing else.
        for (unsigned i = 0; i < builder.Graph()->nb_filters; ++i) {
            // A filter type outside this list would mean part of a name was read as a filter.
            const std::string filter = builder.Graph()->filters[i]->filter->name;
            EXPECT_TRUE(filter == "buffer" || filter == "buffersink" || filter == "movie" ||
                        filter == "scale" || filter == "overlay" || filter == "drawtext" ||
                        filter == "paletteuse" || filter == "format")
                << filter;
        }
    }
}

}  // namespace
