// Cuts: thumbnails of the first picture, ranges joined into one output, stops
// and failures, read back with FFmpeg.

#include "engine/pipeline/cut_hook.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "e2e_support.h"
#include "engine/av_ptr.h"
#include "engine/io/demuxer.h"
#include "engine/pipeline/convert_states.h"
#include "engine/pipeline/state_init.h"
#include "engine/pipeline/state_machine.h"
#include "engine/task_runner.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

// Microseconds per second. Cut ranges are given in these units, so {kSecond, 2 * kSecond} is the
// second second of the input, and the long stop test compares written progress against them.
constexpr int64_t kSecond = 1000000;

// The encoders' statistics would bury the test output.
const bool kQuietFfmpeg = [] {
    // Runs during static initialisation, before any test body, so every FFmpeg call made by these
    // tests logs errors only.
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

// ---- reading pictures back -------------------------------------------------

// A decoded picture as packed RGB.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 3

    // A failed conversion and a time that no picture reaches both leave pixels empty, which
    // Difference scores as the maximum.
    bool empty() const { return pixels.empty(); }
};

struct ScaleFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

Rgb ToRgb(const AVFrame* frame) {
    Rgb rgb;
    // Input and output sizes are equal and point sampling is used, so only the pixel format
    // changes to packed RGB24 and no filtering alters the pixels being compared.
    std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr));
    // If the scaler cannot be built, width and height stay 0 and the picture is empty.
    if (!scale) return rgb;
    rgb.width = frame->width;
    rgb.height = frame->height;
    rgb.pixels.resize(static_cast<size_t>(rgb.width) * rgb.height * 3);
    // One packed plane whose stride is exactly width * 3, matching the buffer sized above, so rows
    // lie back to back with no padding.
    uint8_t* planes[4] = {rgb.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {rgb.width * 3, 0, 0, 0};
    sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return rgb;
}

// The first picture of the best video stream shown at least seconds after
// the stream's first picture.
Rgb PictureAt(const std::string& path, double seconds) {
    Rgb picture;
    bool first = true;
    double firstTime = 0;
    // Times are measured from the stream's first decoded picture, so an input whose timeline
    // starts late, such as one starting at 10 s, still has its first picture at 0.
    e2e::DecodeEach(path, AVMEDIA_TYPE_VIDEO, [&](AVFrame* frame, const AVStream* stream) {
        const int64_t ts = frame->best_effort_timestamp;
        const double time = ts == AV_NOPTS_VALUE ? 0.0 : ts * av_q2d(stream->time_base);
        if (first) firstTime = time;
        first = false;
        // The 1e-6 allowance keeps a picture at exactly the requested time from being skipped by
        // rounding; returning true asks for the next frame.
        if (time - firstTime + 1e-6 < seconds) return true;
        picture = ToRgb(frame);
        // Returning false ends decoding at the first picture that reaches the time; if none does,
        // the result stays empty.
        return false;
    });
    return picture;
}

// The display matrix of a "rotate=90" tag turns the picture a quarter
// counter-clockwise.
Rgb RotateCounterClockwise(const Rgb& in) {
    Rgb out;
    out.width = in.height;
    out.height = in.width;
    out.pixels.resize(in.pixels.size());
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            const size_t from = (static_cast<size_t>(y) * in.width + x) * 3;
            // Input pixel (x, y) goes to column y, row out.height - 1 - x. For a 320x180 input,
            // the top-left pixel (0, 0) lands at column 0, row 319, the bottom-left corner of the
            // 180x320 result.
            const size_t to = (static_cast<size_t>(out.height - 1 - x) * out.width + y) * 3;
            for (int c = 0; c < 3; ++c) out.pixels[to + c] = in.pixels[from + c];
        }
    }
    return out;
}

// Mean absolute difference per colour value; 255 when the sizes differ.
double Difference(const Rgb& a, const Rgb& b) {
    // An empty first picture or any size mismatch gives the maximum 255, so a missing or wrongly
    // sized picture fails every closeness check below.
    if (a.width != b.width || a.height != b.height || a.empty()) return 255;
    int64_t sum = 0;
    // The uint8_t values promote to int before the subtraction, so the difference keeps its sign
    // for abs; the sum is 64-bit.
    for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
    return static_cast<double>(sum) / static_cast<double>(a.pixels.size());
}

// ---- running cuts ---------------------------------------------------------

struct Progress {
    int64_t done = 0;
    int64_t total = 0;
};

// Stores each write report in order and hands it to onWrite, while read progress and merge steps
// are ignored. Every callback returns false; the stop tests halt a run through the runner's Stop
// instead.
class Listener final : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return false; }
    bool OnProgress(const std::wstring&, int64_t done, int64_t total) override {
        writes.push_back({done, total});
        // onWrite sees the report just stored, so a hook can react once progress reaches a chosen
        // amount.
        if (onWrite) onWrite(writes.back());
        return false;
    }
    void OnMergeStep(int, int) override {}

    std::function<void(const Progress&)> onWrite;
    std::vector<Progress> writes;
};

MCConvertParam CutParam(std::vector<std::pair<int64_t, int64_t>> ranges) {
    MCConvertParam param;
    // Software encoding only; the ranges are pairs of microsecond start and end.
    param.useHwEncoder = false;
    param.cutRanges = std::move(ranges);
    return param;
}

MCConvertParam ThumbnailParam() {
    // A single range from 0 to the largest value, so it covers the whole input; the thumbnail
    // tests pass it with a final argument of 1 to Cut.
    return CutParam({{0, INT64_MAX}});
}

// A picture source whose every restart fails, as a converter that cannot be
// built for the new range would.
class UnrestartableConvert final : public MCIImageConvert {
public:
    int InitConvert(const AVCodecContext*, const AVCodecContext*, int64_t) override {
        // The error goes into the inherited error member before returning, and the failure test
        // below expects its where to reach the runner's last error.
        SetMCError(&error, AVERROR(EINVAL), "UnrestartableConvert::InitConvert");
        return AVERROR(EINVAL);
    }
    // Unconfigured: every frame is refused, and there is nothing to drain.
    int SendFrameConvert(AVFrame* frame) override {
        // A null frame is a drain request and succeeds with nothing to give. A real frame is
        // unreferenced so its buffers are released, then refused.
        if (frame == nullptr) return 0;
        av_frame_unref(frame);
        return AVERROR(EINVAL);
    }
    int GetFrameConvert(AVFrame*) override { return AVERROR(EAGAIN); }
};

class BrokenConverterInit final : public StateInit {
public:
    int StateHandle(StateMachine& machine) override {
        const int result = StateInit::StateHandle(machine);
        // The converter is swapped only after the base Init succeeds, so opening and decoder setup
        // run normally and the failure comes from this converter's InitConvert.
        if (result == 0) machine.videoConverter = std::make_unique<UnrestartableConvert>();
        return result;
    }
};

// An input on which every seek fails.
class NoSeekDeMuxer final : public MCDeMuxerBase {
public:
    int SeekStream(int, int64_t, bool) override {
        ++attempts;
        SetMCError(&error, AVERROR(ENOSYS), "NoSeekDeMuxer::SeekStream");
        return AVERROR(ENOSYS);
    }
    int attempts = 0;
};

class NoSeekInit final : public StateInit {
protected:
    int OpenInput(StateMachine& machine) override {
        // The demuxer is put in place before the base OpenInput runs, so the base finds this
        // subclass already installed.
        machine.demuxer = std::make_unique<NoSeekDeMuxer>();
        return StateInit::OpenInput(machine);
    }
};

template <typename Init>
StateFactory StatesWith() {
    // Each call of the factory builds the normal convert states anew and replaces only the Init
    // state, so every other state runs unchanged.
    return [] {
        StateTable table = MakeConvertStates();
        table[kStateInit] = std::make_unique<Init>();
        return table;
    };
}

// ---- the steering before Init ----------------------------------------------

struct PrepareCase {
    const char* name;
    std::vector<CutHook::Range> ranges;
    bool shiftToZero;
};

std::ostream& operator<<(std::ostream& out, const PrepareCase& c) {
    return out << c.name;
}

class CutBeforeInitTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(CutBeforeInitTest, ForbidsCopyAndShiftsOnlyASingleRangeFromZero) {
    MCConvertParam param;
    // Copy is allowed beforehand so the test sees StatePrepare turn it off in every case.
    param.allowStreamCopy = true;
    // Starting from the opposite of the expected value shows that StatePrepare sets shiftToZero in
    // both directions rather than leaving it as it was.
    param.shiftToZero = !GetParam().shiftToZero;
    StateMachine machine(param, "in.mp4", "out.mp4");
    CutHook hook;
    hook.ranges = GetParam().ranges;
    hook.StatePrepare(machine);
    EXPECT_FALSE(machine.param.allowStreamCopy);
    EXPECT_EQ(machine.param.shiftToZero, GetParam().shiftToZero);
}

// Only a single range that begins at 0 keeps shiftToZero; a later start or a second range turns it
// off.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CutBeforeInitTest,
    ::testing::Values(PrepareCase{"whole", {{0, INT64_MAX}}, true},
                      PrepareCase{"fromZero", {{0, 2 * kSecond}}, true},
                      PrepareCase{"later", {{kSecond, 2 * kSecond}}, false},
                      PrepareCase{"two", {{0, kSecond}, {2 * kSecond, 3 * kSecond}}, false}),
    [](const auto& item) { return std::string(item.param.name); });

// ---- thumbnails -------------------------------------------------------------

struct ThumbnailCase {
    const char* file;
    int width;  // display size
    int height;
    bool rotated;  // shown turned a quarter
};

std::ostream& operator<<(std::ostream& out, const ThumbnailCase& c) {
    return out << c.file;
}

class ThumbnailTest : public ::testing::TestWithParam<ThumbnailCase> {};

TEST_P(ThumbnailTest, IsAPngOfTheFirstPictureAtTheDisplaySize) {
    const ThumbnailCase& c = GetParam();
    const std::string source = fhtest::MediaPath(c.file);
    fhtest::TempDir dir;
    const std::string png = dir.File("1.png");

    MCTaskRunner runner;
    Listener listener;
    runner.SetListener(&listener);
    const int result = runner.Cut(source, png, ThumbnailParam(), 1);
    ASSERT_EQ(result, 0) << runner.GetLastError().message << " " << runner.GetLastError().where;
    ASSERT_TRUE(fs::exists(png));

    const e2e::MediaFacts facts = e2e::ReadMedia(png);
    ASSERT_TRUE(facts.opened);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO).codec, "png");
    // Exactly one video packet, since the PNG holds a single picture.
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO).packets.size(), 1U);

    const Rgb thumbnail = PictureAt(png, 0);
    ASSERT_FALSE(thumbnail.empty());
    EXPECT_EQ(thumbnail.width, c.width);
    EXPECT_EQ(thumbnail.height, c.height);

    Rgb first = PictureAt(source, 0);
    ASSERT_FALSE(first.empty());
    // The source picture is decoded in its stored orientation, so it is turned to match the
    // thumbnail, which has the display size.
    if (c.rotated) first = RotateCounterClockwise(first);
    const double toFirst = Difference(thumbnail, first);
    // 20 of 255 mean error allows for encoding loss while still requiring the same picture.
    EXPECT_LT(toFirst, 20.0);
    // The test pattern moves: a later picture is told apart clearly.
    Rgb later = PictureAt(source, 0.5);
    // An input with no picture half a second after its first, such as a single cover image, skips
    // this check.
    if (!later.empty()) {
        if (c.rotated) later = RotateCounterClockwise(later);
        // The later picture must differ at least twice as much as the first does, so a thumbnail
        // taken from a later moment cannot pass.
        EXPECT_LT(toFirst * 2, Difference(thumbnail, later));
    }

    // The first report counts pictures: one of one.
    ASSERT_FALSE(listener.writes.empty());
    EXPECT_EQ(listener.writes.front().done, 1);
    EXPECT_EQ(listener.writes.front().total, 1);
}

// rotated_90.mp4 decodes at 320x180 and is expected at its 180x320 display size; every other case
// expects its decoded size, which the comparison with the first picture requires.
INSTANTIATE_TEST_SUITE_P(Sources, ThumbnailTest,
                         ::testing::Values(ThumbnailCase{"small_320x240.mp4", 320, 240, false},
                                           ThumbnailCase{"small_320x240.mkv", 320, 240, false},
                                           ThumbnailCase{"small_320x240.avi", 320, 240, false},
                                           ThumbnailCase{"ts_start_10s.ts", 320, 240, false},
                                           ThumbnailCase{"rotated_90.mp4", 180, 320, true},
                                           ThumbnailCase{"cover_tags.mp3", 64, 64, false},
                                           ThumbnailCase{"animated.gif", 160, 120, false},
                                           ThumbnailCase{"interlaced_25fps.ts", 320, 240, false},
                                           ThumbnailCase{"subtitles.mkv", 640, 360, false},
                                           ThumbnailCase{"unknown_duration.mkv", 160, 120, false}),
                         [](const auto& item) {
                             std::string name = item.param.file;
                             for (char& ch : name) {
                                 // Test names may hold only letters, digits and underscores, so
                                 // each dot of a file name becomes '_', as in small_320x240_mp4.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(ThumbnailFailureTest, NoPictureInTheRangeIsAnErrorAndLeavesNoFile) {
    fhtest::TempDir dir;
    const std::string png = dir.File("1.png");
    MCTaskRunner runner;
    // The range starts at 100 s, and the test expects no picture in it: Cut reports ENODATA under
    // its own where and no PNG is left.
    const int result = runner.Cut(fhtest::MediaPath("small_320x240.mp4"), png,
                                  CutParam({{100 * kSecond, INT64_MAX}}), 1);
    EXPECT_EQ(result, AVERROR(ENODATA));
    EXPECT_EQ(runner.GetLastError().where, "MCTaskRunner::Cut");
    EXPECT_FALSE(fs::exists(png));
}

TEST(ThumbnailFailureTest, AConverterThatCannotRestartFailsTheRunWithItsError) {
    fhtest::TempDir dir;
    const std::string png = dir.File("1.png");
    MCTaskRunner runner(StatesWith<BrokenConverterInit>());
    const int result = runner.Cut(fhtest::MediaPath("small_320x240.mp4"), png, ThumbnailParam(), 1);
    EXPECT_EQ(result, AVERROR(EINVAL));
    // The converter's own where reaches the runner's last error unchanged.
    EXPECT_EQ(runner.GetLastError().where, "UnrestartableConvert::InitConvert");
    EXPECT_FALSE(fs::exists(png));
}

TEST(ThumbnailFailureTest, BadRangesAreRefusedBeforeAnythingIsOpened) {
    fhtest::TempDir dir;
    const std::string png = dir.File("1.png");
    // An empty list, and a range ending before it starts (2 s to 1 s), each fail with EINVAL and
    // leave no file.
    const std::vector<std::vector<CutHook::Range>> cases = {{}, {{2 * kSecond, kSecond}}};
    for (const auto& ranges : cases) {
        MCTaskRunner runner;
        EXPECT_EQ(runner.Cut(fhtest::MediaPath("small_320x240.mp4"), png, CutParam(ranges), 1),
                  AVERROR(EINVAL));
        EXPECT_FALSE(fs::exists(png));
    }
}

// ---- stopping ---------------------------------------------------------------

TEST(CutStopTest, StoppedThumbnailReturnsExitAndLeavesNoFile) {
    fhtest::TempDir dir;
    const std::string png = dir.File("1.png");
    MCTaskRunner runner;
    Listener listener;
    // Stop is called from inside the first write report; the run must end with AVERROR_EXIT and
    // leave no PNG.
    listener.onWrite = [&runner](const Progress&) { runner.Stop(); };
    runner.SetListener(&listener);
    EXPECT_EQ(runner.Cut(fhtest::MediaPath("small_320x240.mp4"), png, ThumbnailParam(), 1),
              AVERROR_EXIT);
    EXPECT_FALSE(fs::exists(png));
}

TEST(CutStopTest, StopInTheMiddleOfALongCutEndsItEarly) {
    fhtest::TempDir dir;
    const std::string out = dir.File("out.mp4");
    MCTaskRunner runner;
    Listener listener;
    listener.onWrite = [&runner](const Progress& p) {
        // Stop once the reported done reaches one second, counted in microseconds.
        if (p.done >= kSecond) runner.Stop();
    };
    runner.SetListener(&listener);
    const int result = runner.Cut(fhtest::MediaPath("cut_12s.mp4"), out,
                                  CutParam({{0, 4 * kSecond}, {6 * kSecond, 12 * kSecond}}));
    EXPECT_EQ(result, AVERROR_EXIT);
    EXPECT_FALSE(fs::exists(out));
    ASSERT_FALSE(listener.writes.empty());
    // Nothing is passed on after the stop.
    EXPECT_LT(listener.writes.back().done, 2 * kSecond);
}

// ---- joining ranges -----------------------------------------------------------

struct JoinCase {
    const char* name;
    const char* file;
    std::vector<CutHook::Range> ranges;  // microseconds from the input's start
    double seconds;                      // length of the output
    // A moment of the output, the moment of the input shown there, and the
    // moment the input uncut shows at that time (seconds from the first
    // picture).
    double outputAt;
    double inputAt;
    double uncutAt;
    // When true, the runner is built with NoSeekInit and every seek fails.
    bool seekFails = false;
};

std::ostream& operator<<(std::ostream& out, const JoinCase& c) {
    return out << c.name;
}

class JoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinTest, RangesFollowEachOtherOnOneTimeline) {
    const JoinCase& c = GetParam();
    const std::string source = fhtest::MediaPath(c.file);
    fhtest::TempDir dir;
    const std::string out = dir.File("out.mp4");

    // An empty StateFactory gives the runner its default states.
    MCTaskRunner runner(c.seekFails ? StatesWith<NoSeekInit>() : StateFactory{});
    Listener listener;
    runner.SetListener(&listener);
    ASSERT_EQ(runner.Cut(source, out, CutParam(c.ranges)), 0)
        << runner.GetLastError().message << " " << runner.GetLastError().where;
    // A successful run leaves no error recorded, even in the cases where seeks failed.
    EXPECT_EQ(runner.GetLastError().code, 0);

    const e2e::MediaFacts facts = e2e::ReadMedia(out);
    ASSERT_TRUE(facts.opened);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), 1);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 1);
    for (const e2e::StreamFacts& stream : facts.streams) {
        SCOPED_TRACE(stream.codec);
        EXPECT_TRUE(stream.TimestampsStrictlyIncrease());
        // Every stream of the joined output starts at 0 within 50 ms and ends at the summed length
        // of the ranges within 100 ms.
        EXPECT_NEAR(stream.StartSeconds(), 0.0, 0.05);
        EXPECT_NEAR(stream.EndSeconds(), c.seconds, 0.1);
    }

    const Rgb shown = PictureAt(out, c.outputAt);
    const double toCut = Difference(shown, PictureAt(source, c.inputAt));
    const double toUncut = Difference(shown, PictureAt(source, c.uncutAt));
    // The output picture must be at least twice as close to the expected input moment as to what
    // the uncut input shows at that time. In farApart, output 2.5 s lies 0.5 s into the second
    // range, so it shows input 10.5 s, not 2.5 s.
    EXPECT_LT(toCut * 2, toUncut);

    for (const Progress& p : listener.writes) {
        // No report may have a negative done, and each must carry a positive total.
        EXPECT_GE(p.done, 0);
        EXPECT_GT(p.total, 0);
    }
}

// Each output moment maps to its offset within a range. backwards plays 6 to 8 s and then 1 to 3
// s, so output 2.5 s is 0.5 s into the second range, which is input 1.5 s. lateStart joins two
// half-second ranges, so output 0.75 s is input 1.25 s.
INSTANTIATE_TEST_SUITE_P(
    Cuts, JoinTest,
    ::testing::Values(JoinCase{"farApart",
                               "cut_12s.mp4",
                               {{0, 2 * kSecond}, {10 * kSecond, 12 * kSecond}},
                               4.0,
                               2.5,
                               10.5,
                               2.5},
                      // The ranges count from the input's start, 10 s into its timeline.
                      JoinCase{"lateStart",
                               "ts_start_10s.ts",
                               {{0, kSecond / 2}, {kSecond, kSecond * 3 / 2}},
                               1.0,
                               0.75,
                               1.25,
                               0.75},
                      // Open to the end of an input of unknown length that starts at 1 s.
                      JoinCase{"openEnd",
                               "unknown_duration.mkv",
                               {{0, kSecond / 2}, {kSecond, INT64_MAX}},
                               1.5,
                               0.75,
                               1.25,
                               0.75},
                      JoinCase{"backwards",
                               "cut_12s.mp4",
                               {{6 * kSecond, 8 * kSecond}, {kSecond, 3 * kSecond}},
                               4.0,
                               2.5,
                               1.5,
                               2.5},
                      // Every seek fails: the input is read again from its start.
                      JoinCase{"seekFails",
                               "cut_12s.mp4",
                               {{0, 2 * kSecond}, {10 * kSecond, 12 * kSecond}},
                               4.0,
                               2.5,
                               10.5,
                               2.5,
                               true},
                      JoinCase{"backwardsSeekFails",
                               "cut_12s.mp4",
                               {{6 * kSecond, 8 * kSecond}, {kSecond, 3 * kSecond}},
                               4.0,
                               2.5,
                               1.5,
                               2.5,
                               true}),
    [](const auto& item) { return std::string(item.param.name); });

}  // namespace
