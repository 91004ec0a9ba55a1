// The application's compression road end to end: MCTaskRunner::Convert with
// the parameters a compression job sets, the output read back with FFmpeg.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/rational.h>
}

#include "e2e_support.h"
#include "engine/pipeline/convert_states.h"
#include "engine/pipeline/state_init.h"
#include "engine/pipeline/state_machine.h"
#include "support/test_media.h"

namespace {

using e2e::AppRow;
using e2e::MediaFacts;
using e2e::StreamFacts;

// Mean video bit rate in kbit/s from summed packet payloads, without container overhead. Example:
// 2,250,000 bytes over 30 s gives 2,250,000*8/1000/30 = 600.
double VideoKbps(const StreamFacts& video, double seconds) {
    int64_t bytes = 0;
    for (const e2e::PacketFacts& packet : video.packets) bytes += packet.data.size();
    return static_cast<double>(bytes) * 8 / 1000 / seconds;
}

// Length of a stream's timeline in seconds.
double Span(const StreamFacts& stream) {
    return stream.EndSeconds() - stream.StartSeconds();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Reports of one kind never go backwards and never name an unknown total.
void ExpectMonotone(const std::vector<e2e::Report>& reports, bool write) {
    // last starts at -1, so the first report passes even at ratio 0.
    double last = -1;
    for (const e2e::Report& r : reports) {
        // Only reports of the asked kind are compared with each other, so read and write progress
        // each have their own order; the caller runs this once for each kind.
        if (r.write != write) continue;
        // ASSERT leaves the helper at the first report with no known total, before that total is
        // used as a divisor.
        ASSERT_GT(r.total, 0);
        const double ratio = static_cast<double>(r.done) / static_cast<double>(r.total);
        EXPECT_GE(ratio, last);
        EXPECT_LE(ratio, 1.0);
        last = ratio;
    }
}

// One compression method: the AppRow a job fills in and the option names that the x264 settings
// text must then show.
struct RoadCase {
    const char* name;
    // As the cases use it: method index, hardware flag, frame-rate level and video kbit/s, in that
    // order.
    AppRow row;
    std::vector<std::string> markers;  // in the x264 settings text
};

void PrintTo(const RoadCase& c, std::ostream* os) {
    *os << c.name;
}

class AppRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(AppRoad, CompressesAsTheJobAsks) {
    const RoadCase& c = GetParam();
    const std::string source = fhtest::MediaPath("main_640x360_30fps.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mp4");
    // AppParam derives the full parameter set from the source and the row, as a compression job
    // would.
    const MCConvertParam param = e2e::AppParam(source, c.row);
    MCTaskRunner runner;
    e2e::RecordingListener listener;
    runner.SetListener(&listener);

    // Success means a return of 0 and a last error equal to an empty MCError.
    ASSERT_EQ(runner.Convert(source, output, param), 0);
    EXPECT_EQ(runner.GetLastError(), MCError{});

    const MediaFacts in = e2e::ReadMedia(source);
    const MediaFacts out = e2e::ReadMedia(output, true);
    ASSERT_TRUE(out.opened);
    // Only video and audio reach the output; the source's picture size stays 640x360.
    ASSERT_EQ(out.streams.size(), 2u);
    const StreamFacts& video = out.First(AVMEDIA_TYPE_VIDEO);
    const StreamFacts& audio = out.First(AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.pixelFormat, "yuv420p");
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.height, 360);
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_LE(audio.bitRate, 130000);

    // 30 fps at level 30 keeps 19.5 pictures a second, each one different.
    EXPECT_EQ(av_cmp_q(video.frameRate, AVRational{39, 2}), 0)
        << video.frameRate.num << "/" << video.frameRate.den;
    // The picture count follows the reduced rate: a 10 s source would give about 195 packets,
    // within one.
    EXPECT_NEAR(static_cast<double>(video.packets.size()), in.duration * 19.5, 1.0);
    // Every packet decodes to a picture and none repeats the one before, so the rate is reached by
    // dropping pictures, not by duplicating them.
    EXPECT_EQ(video.decodedFrames, static_cast<int>(video.packets.size()));
    EXPECT_EQ(video.repeatedPictures, 0);
    EXPECT_TRUE(video.TimestampsStrictlyIncrease());
    EXPECT_TRUE(audio.TimestampsStrictlyIncrease());
    // Pictures land on the nearest slot of the output grid: the picture
    // track may end up to one output period late.
    EXPECT_NEAR(out.duration, in.duration, 1 / 19.5 + 0.01);
    // The audio span stays within 50 ms of the source, because thinning acts only on pictures.
    EXPECT_NEAR(Span(audio), Span(in.First(AVMEDIA_TYPE_AUDIO)), 0.05);
    // The bit rate must be within 30% of the row's target: 600 kbit/s allows 420 to 780.
    EXPECT_NEAR(VideoKbps(video, out.duration), static_cast<double>(c.row.videoKbps),
                0.3 * static_cast<double>(c.row.videoKbps));

    // libx264 in average bit rate mode with the engine's own choices on top
    // of the method's preset; with hardware asked for, the failed hardware
    // attempts leave these options as they were.
    const std::string settings = video.X264Settings();
    // Every case, the hardware ones included, must end on libx264, whose settings text the output
    // carries.
    ASSERT_FALSE(settings.empty());
    // The trailing space stops a prefix match: "bframes=2 " does not match inside "bframes=20".
    for (const char* common : {"bframes=2 ", "keyint=250 ", "qcomp=0.50 ", "rc=abr "}) {
        EXPECT_TRUE(Contains(settings, common)) << common << " missing in " << settings;
    }
    for (const std::string& marker : c.markers) {
        // Method markers get the same trailing space, so "subme=1" could not pass for "subme=10".
        EXPECT_TRUE(Contains(settings, marker + " ")) << marker << " missing in " << settings;
    }

    // Write progress and read progress are each checked for order on their own.
    ExpectMonotone(listener.reports, true);
    ExpectMonotone(listener.reports, false);
    ASSERT_FALSE(listener.reports.empty());
    // Counts write reports at exactly 100 of 100; there must be one, and it must also be the last
    // report.
    int finals = 0;
    for (const e2e::Report& r : listener.reports)
        finals += r.write && r.done == 100 && r.total == 100;
    EXPECT_EQ(finals, 1);
    EXPECT_TRUE(listener.reports.back().write && listener.reports.back().done == 100);
}

// Three methods, each with and without hardware. The hardware rows expect the same markers as
// their software twins.
INSTANTIATE_TEST_SUITE_P(
    Methods, AppRoad,
    ::testing::Values(RoadCase{"fast", {0, false, 30, 600}, {"subme=2", "mbtree=0"}},
                      RoadCase{"balanced", {1, false, 30, 600}, {"subme=7", "mbtree=1"}},
                      RoadCase{"small", {2, false, 30, 600}, {"subme=10", "deblock=1:-1:-1"}},
                      RoadCase{"fast_hw", {0, true, 30, 600}, {"subme=2", "mbtree=0"}},
                      RoadCase{"balanced_hw", {1, true, 30, 600}, {"subme=7", "mbtree=1"}},
                      RoadCase{"small_hw", {2, true, 30, 600}, {"subme=10", "deblock=1:-1:-1"}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A thinning case: a level chosen as a job would choose it, or level -1 with frameRateFactor set
// directly, plus the output rate that must result.
struct ThinningCase {
    const char* name;
    const char* source;
    int level;  // -1: factor below
    double factor;
    AVRational outputRate;  // expected
};

void PrintTo(const ThinningCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameThinning : public ::testing::TestWithParam<ThinningCase> {};

TEST_P(FrameThinning, EncodesEveryKeptPictureOnceAtTheReducedRate) {
    const ThinningCase& c = GetParam();
    const std::string source = fhtest::MediaPath(c.source);
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mp4");
    // For level -1 the row carries 50, and frameRateFactor is then set on the parameters by the
    // next line.
    MCConvertParam param = e2e::AppParam(source, {0, false, c.level < 0 ? 50 : c.level, 400});
    if (c.level < 0) param.frameRateFactor = c.factor;
    MCTaskRunner runner;

    ASSERT_EQ(runner.Convert(source, output, param), 0) << runner.GetLastError().message;
    const MediaFacts in = e2e::ReadMedia(source);
    const MediaFacts out = e2e::ReadMedia(output, true);
    const StreamFacts& video = out.First(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(av_cmp_q(video.frameRate, c.outputRate), 0)
        << video.frameRate.num << "/" << video.frameRate.den;
    // Expected picture count is duration times output rate: 4 s at 15/1 gives 60, within one.
    EXPECT_NEAR(static_cast<double>(video.packets.size()), in.duration * av_q2d(c.outputRate), 1.0);
    EXPECT_EQ(video.repeatedPictures, 0);
    EXPECT_TRUE(video.TimestampsStrictlyIncrease());
    // The picture track may end one output period late: at 15/1 that is up to 1/15 + 0.01, about
    // 0.077 s.
    EXPECT_NEAR(out.duration, in.duration, 1 / av_q2d(c.outputRate) + 0.01);
    EXPECT_NEAR(Span(out.First(AVMEDIA_TYPE_AUDIO)), Span(in.First(AVMEDIA_TYPE_AUDIO)), 0.05);
}

// Half of 30 gives 15. Level 0 takes 60 down to 15. Level 50 takes 25 to 20. A 15 fps source at
// level 0 stays at 15. Level 100 keeps 30.
INSTANTIATE_TEST_SUITE_P(
    Rates, FrameThinning,
    ::testing::Values(ThinningCase{"half_of_30", "main_640x360_30fps.mp4", -1, 0.5, {15, 1}},
                      ThinningCase{"level0_of_60", "rate_60fps.mp4", 0, 0, {15, 1}},
                      ThinningCase{"level50_of_25", "small_320x240.mp4", 50, 0, {20, 1}},
                      ThinningCase{"at_15_nothing", "rate_15fps.mp4", 0, 0, {15, 1}},
                      ThinningCase{"level100_of_30", "main_640x360_30fps.mp4", 100, 0, {30, 1}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Deinterlacing, EveryPictureReachesTheOutput) {
    // The deinterlacer gives a picture out only when the next one came in:
    // the last one is there only if the picture filters are drained.
    const std::string source = fhtest::MediaPath("interlaced_25fps.ts");
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mp4");
    MCTaskRunner runner;

    // Level 100 keeps the source rate, so every difference in count would come from the
    // deinterlacer alone.
    ASSERT_EQ(runner.Convert(source, output, e2e::AppParam(source, {0, false, 100, 400})), 0);
    const StreamFacts in = e2e::ReadMedia(source).First(AVMEDIA_TYPE_VIDEO);
    const StreamFacts out = e2e::ReadMedia(output, true).First(AVMEDIA_TYPE_VIDEO);
    // One output picture for each input picture, the last one included.
    EXPECT_EQ(out.packets.size(), in.packets.size());
    EXPECT_EQ(out.repeatedPictures, 0);
}

// Takes the frame rates of the input's video stream away before any stream
// is chosen, as some inputs come.
class UnknownRateInit : public StateInit {
protected:
    int OpenInput(StateMachine& machine) override {
        // The normal opening runs first; its error goes back unchanged and the streams are touched
        // only after success.
        const int result = StateInit::OpenInput(machine);
        if (result != 0) return result;
        AVFormatContext* input = machine.demuxer->FormatContext();
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            // Both rates become 0/0 on every stream, so no rate can be read from the input.
            input->streams[i]->r_frame_rate = AVRational{0, 0};
            input->streams[i]->avg_frame_rate = AVRational{0, 0};
        }
        return 0;
    }
};

TEST(UnknownFrameRate, KeepsEveryPictureAtTheFallbackRate) {
    const std::string source = fhtest::MediaPath("mpeg4_25fps.avi");
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mp4");
    MCConvertParam param = e2e::AppParam(source, {0, false, 50, 300});
    param.frameRateFactor = 0.5;  // nothing to thin against without a rate
    // The runner takes a factory for its state table: the normal convert states are kept and only
    // the init state is swapped for UnknownRateInit.
    MCTaskRunner runner([] {
        StateTable states = MakeConvertStates();
        states[kStateInit] = std::make_unique<UnknownRateInit>();
        return states;
    });

    ASSERT_EQ(runner.Convert(source, output, param), 0) << runner.GetLastError().message;
    const MediaFacts out = e2e::ReadMedia(output, true);
    const StreamFacts& video = out.First(AVMEDIA_TYPE_VIDEO);
    // With no input rate the output shows 25/1, and all 50 pictures remain with no repeats even
    // though a factor of 0.5 was asked for.
    EXPECT_EQ(av_cmp_q(video.frameRate, AVRational{25, 1}), 0);
    EXPECT_EQ(video.packets.size(), 50u);
    EXPECT_EQ(video.repeatedPictures, 0);
    EXPECT_TRUE(video.TimestampsStrictlyIncrease());
}

}  // namespace
