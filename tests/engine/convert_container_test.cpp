// Every container of the test media through the application's compression
// settings: each input into mp4, and one input into each output container.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "e2e_support.h"
#include "support/test_media.h"

namespace {

using e2e::MediaFacts;
using e2e::StreamFacts;

double Span(const StreamFacts& stream) {
    return stream.EndSeconds() - stream.StartSeconds();
}

// The output's picture rate: the source's guessed rate thinned by the
// application's factor.
double ThinnedFps(double fps, int level) {
    // The factor goes through av_d2q with a denominator limit of 1000 before it multiplies, so a
    // factor of 1/3 is compared as the exact rational 1/3 rather than a truncated decimal. A 30
    // fps source then expects exactly 10 fps.
    const AVRational factor = av_d2q(e2e::AppFrameRateFactor(fps, level), 1000);
    return fps * av_q2d(factor);
}

// Pictures missing from the source's timeline (an AVI drops empty frames):
// the output shows the picture before them again, to keep time.
int MissingPictures(const StreamFacts& video, double fps) {
    std::vector<double> times;
    for (const e2e::PacketFacts& packet : video.packets) {
        // Packets without a pts fall back to their dts, so every packet gets a time.
        const int64_t t = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        times.push_back(static_cast<double>(t) * av_q2d(video.timeBase));
    }
    // Packets are stored in decode order, which can differ from presentation order, so gaps are
    // measured only after sorting.
    std::sort(times.begin(), times.end());
    int missing = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        // The gap is measured in frame periods. A gap above 1.5 periods counts round(periods) - 1
        // missing pictures. At 25 fps a 0.12 s gap is 3 periods and counts 2, while a 0.06 s gap
        // is exactly 1.5 and counts none.
        const double periods = (times[i] - times[i - 1]) * fps;
        if (periods > 1.5) missing += static_cast<int>(std::lround(periods)) - 1;
    }
    return missing;
}

// What every output of the road must show, given its source.
void ExpectRoadOutput(const std::string& source, const std::string& output, int level,
                      const char* audioCodec) {
    const MediaFacts in = e2e::ReadMedia(source);
    // Both files are read, so every expectation compares the output against what the source really
    // holds rather than against fixed numbers.
    const MediaFacts out = e2e::ReadMedia(output, true);
    ASSERT_TRUE(out.opened);
    const bool hasVideo = in.Count(AVMEDIA_TYPE_VIDEO) > 0;
    const bool hasAudio = in.Count(AVMEDIA_TYPE_AUDIO) > 0;
    // A source with several streams of one kind still gives exactly one, and streams of other
    // kinds are not kept, as the total check below enforces.
    EXPECT_EQ(out.Count(AVMEDIA_TYPE_VIDEO), hasVideo ? 1 : 0);
    EXPECT_EQ(out.Count(AVMEDIA_TYPE_AUDIO), hasAudio ? 1 : 0);
    EXPECT_EQ(out.streams.size(), static_cast<size_t>(hasVideo + hasAudio));

    if (hasVideo) {
        const StreamFacts& inVideo = in.First(AVMEDIA_TYPE_VIDEO);
        const StreamFacts& video = out.First(AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(video.codec, "h264");
        EXPECT_EQ(video.pixelFormat, "yuv420p");
        EXPECT_TRUE(video.TimestampsStrictlyIncrease());
        const e2e::SourceFacts facts = e2e::ReadSource(source);
        // The output may repeat pictures only to fill holes in the source's timeline, never beyond
        // them.
        EXPECT_LE(video.repeatedPictures, MissingPictures(inVideo, facts.fps));
        // A single-packet video, such as an mp3's cover art, has no meaningful rate or span, so
        // the timing checks below are skipped for it.
        if (inVideo.packets.size() == 1) {
            EXPECT_EQ(video.packets.size(), 1u);  // a cover picture stays one picture
        } else {
            const double fps = ThinnedFps(facts.fps, level);
            EXPECT_NEAR(av_q2d(video.frameRate), fps, 0.01);
            // The picture count must match the source's span at the thinned rate within one frame.
            // For example, 3 s at 15 fps expects 45 ± 1.
            EXPECT_NEAR(static_cast<double>(video.packets.size()), Span(inVideo) * fps, 1.0);
            EXPECT_NEAR(Span(video), Span(inVideo), 1 / fps + 0.01);
            // The output starts near zero even when the source does not, as with the ts case that
            // starts at 10 s.
            EXPECT_NEAR(video.StartSeconds(), 0, 0.1);
        }
    }
    if (hasAudio) {
        const StreamFacts& audio = out.First(AVMEDIA_TYPE_AUDIO);
        EXPECT_EQ(audio.codec, audioCodec);
        EXPECT_EQ(audio.sampleRate, 44100);
        EXPECT_TRUE(audio.TimestampsStrictlyIncrease());
        // Audio is held to 50 ms of the source's span, which is tighter than the video's one-frame
        // allowance.
        EXPECT_NEAR(Span(audio), Span(in.First(AVMEDIA_TYPE_AUDIO)), 0.05);
    }
}

struct InputCase {
    const char* name;
    const char* source;
};

// PrintTo makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class InputContainers : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputContainers, ConvertIntoMp4) {
    const InputCase& c = GetParam();
    const std::string source = fhtest::MediaPath(c.source);
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mp4");
    // The same level feeds the conversion settings and the expectations, so the expected thinned
    // rate matches what was asked for.
    constexpr int kLevel = 50;
    MCTaskRunner runner;

    // On failure the message carries the runner's recorded place and text.
    ASSERT_EQ(runner.Convert(source, output, e2e::AppParam(source, {0, false, kLevel, 300})), 0)
        << runner.GetLastError().where << " " << runner.GetLastError().message;
    ExpectRoadOutput(source, output, kLevel, "aac");
}

// Each test is named by its case, e.g. ConvertIntoMp4/ts_from_10s.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, InputContainers,
    ::testing::Values(InputCase{"mp4", "small_320x240.mp4"}, InputCase{"mkv", "small_320x240.mkv"},
                      InputCase{"avi", "small_320x240.avi"}, InputCase{"flv", "small_320x240.flv"},
                      InputCase{"ts", "small_320x240.ts"},
                      InputCase{"ts_from_10s", "ts_start_10s.ts"},
                      InputCase{"webm", "small_160x120.webm"}, InputCase{"swf", "clip_2500ms.swf"},
                      InputCase{"gif", "animated.gif"}, InputCase{"mpeg4_avi", "mpeg4_25fps.avi"},
                      InputCase{"video_only", "no_audio.mp4"},
                      InputCase{"mp3_with_cover", "cover_tags.mp3"}, InputCase{"ogg", "tags.ogg"},
                      InputCase{"adts", "adts_100frames.aac"},
                      InputCase{"large", "large_1280x720.mp4"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct OutputCase {
    const char* extension;
    const char* audioCodec;  // the container's default
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.extension;
}

class OutputContainers : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputContainers, TakeTheRoadsStreams) {
    const OutputCase& c = GetParam();
    const std::string source = fhtest::MediaPath("small_320x240.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File(std::string("out.") + c.extension);
    constexpr int kLevel = 50;
    MCConvertParam param = e2e::AppParam(source, {0, false, kLevel, 300});
    // A rate every container's audio codec has at 44100 Hz.
    param.audioBitRate = 128;
    MCTaskRunner runner;

    ASSERT_EQ(runner.Convert(source, output, param), 0)
        << runner.GetLastError().where << " " << runner.GetLastError().message;
    ExpectRoadOutput(source, output, kLevel, c.audioCodec);
}

// Each row pairs an extension with the audio codec its output is expected to carry: aac for mp4,
// mov and mkv, mp3 for avi and flv, and mp2 for ts.
INSTANTIATE_TEST_SUITE_P(Extensions, OutputContainers,
                         ::testing::Values(OutputCase{"mp4", "aac"}, OutputCase{"mov", "aac"},
                                           OutputCase{"mkv", "aac"}, OutputCase{"avi", "mp3"},
                                           OutputCase{"flv", "mp3"}, OutputCase{"ts", "mp2"}),
                         [](const auto& caseInfo) {
                             return std::string(caseInfo.param.extension);
                         });

}  // namespace
