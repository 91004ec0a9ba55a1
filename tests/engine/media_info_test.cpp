/*
 * Checks MCMediaInfoReader, which opens a file through the FFmpeg demuxer and builds an
 * MCMediaInfo record. The record holds the format name, duration, size, summaries of the main
 * video and audio streams, per-kind stream lists, tags and rotation. Most tests pass a MediaInfo
 * library that never loads, so every value comes from FFmpeg alone; tests needing the installed
 * library skip when it is absent. Other tests open a demuxer, overwrite its AVFormatContext or
 * AVStream fields, and call the static BuildMediaInfo to reach fallback branches the fixtures
 * cannot. Records from Open are owned by the caller and outlive the reader.
 */
#include "engine/media_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "engine/io/demuxer.h"
#include "engine/io/media_info_lib.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

// A library name that never loads: every MediaInfo fallback answers 0.
const MediaInfoLib& HiddenMediaInfo() {
    // A function-local static is built on first use and shared by every test, so the returned
    // reference stays valid.
    static const MediaInfoLib hidden("libmediainfo-not-installed.so.0");
    return hidden;
}

std::unique_ptr<MCMediaInfo> Probe(const std::string& path, const MediaInfoLib& lib) {
    MCMediaInfoReader reader;
    // The library is set before Open, because Open builds the record and any MediaInfo fallback is
    // consulted then.
    reader.SetMediaInfoLib(lib);
    return reader.Open(path.c_str());
}

// --- What the fixtures hold, read without MediaInfo ------------------------

constexpr uint64_t kAnyCount = std::numeric_limits<uint64_t>::max();

// Inclusive bit-rate bounds in kbit/s, checked with GE and LE; low == high demands one exact
// value.
struct Range {
    double low;
    double high;
};

// One row per generated fixture, holding the values FFmpeg alone must report for it.
struct FixtureCase {
    const char* name;
    const char* file;
    const wchar_t* formatName;
    double duration;  // seconds, +-0.03
    bool video;
    bool audio;
    bool subtitle;
    int width;
    int height;
    MCRational frameRate;
    uint64_t frameCount;  // kAnyCount: not checked
    Range videoKbps;
    int channels;
    int sampleRate;
    Range audioKbps;
    const char* videoCodec;
    const char* audioCodec;
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.name;
}

class FixtureFacts : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureFacts, MatchTheGeneratedClip) {
    const FixtureCase& c = GetParam();
    const std::string path = fhtest::MediaPath(c.file);
    // With the hidden library, no MediaInfo answer can fill a gap, so the row shows FFmpeg's
    // values.
    const auto info = Probe(path, HiddenMediaInfo());
    ASSERT_NE(info, nullptr);

    // The record keeps the path as a wide string converted from the UTF-8 path passed in.
    EXPECT_EQ(info->path, platform::Utf8ToWide(path));
    EXPECT_EQ(info->formatName, c.formatName);
    EXPECT_NEAR(info->duration, c.duration, 0.03);
    // fileSize must equal the byte count on disk.
    EXPECT_EQ(info->fileSize, static_cast<int64_t>(fs::file_size(path)));
    EXPECT_EQ(info->hasVideo, c.video);
    EXPECT_EQ(info->hasAudio, c.audio);
    EXPECT_EQ(info->hasSubtitle, c.subtitle);

    const MCVideoInfo& v = info->video;
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    if (c.video) {
        // sizeText is width, an x, and height, e.g. 640x360 for the main clip.
        EXPECT_EQ(v.sizeText, std::to_wstring(c.width) + L"x" + std::to_wstring(c.height));
        // The video codec name is a wide string, unlike the audio codec name compared as a narrow
        // string below.
        EXPECT_EQ(v.codecName, platform::Utf8ToWide(c.videoCodec));
        EXPECT_GE(v.streamIndex, 0);
    } else {
        // Without video, the summary's stream index is -1 and its size text stays empty, while
        // width and height are still compared as 0.
        EXPECT_EQ(v.streamIndex, -1);
        EXPECT_TRUE(v.sizeText.empty());
    }
    EXPECT_EQ(v.frameRate, c.frameRate);
    // Rows with kAnyCount skip this check; the mp3 cover art uses it because its frame count is
    // not fixed.
    if (c.frameCount != kAnyCount) {
        EXPECT_EQ(v.frameCount, c.frameCount);
    }
    // The video bit rate is an integer count of kbit/s, cast only for the range comparison.
    EXPECT_GE(static_cast<double>(v.bitRate), c.videoKbps.low);
    EXPECT_LE(static_cast<double>(v.bitRate), c.videoKbps.high);

    const MCAudioInfo& a = info->audio;
    EXPECT_EQ(a.channels, c.channels);
    EXPECT_EQ(a.sampleRate, c.sampleRate);
    EXPECT_GE(a.bitRate, c.audioKbps.low);
    EXPECT_LE(a.bitRate, c.audioKbps.high);
    if (c.audio) {
        // Files without audio skip the name check, leaving only the -1 index.
        EXPECT_EQ(a.codecName, c.audioCodec);
    } else {
        EXPECT_EQ(a.streamIndex, -1);
    }
}

// kNoRate is the frame rate of files with no video; kZero requires a bit rate of exactly 0.
constexpr MCRational kNoRate{0, 0};
constexpr Range kZero{0, 0};

// Bit rates: the stream's own when FFmpeg knows it and it fits in the file's,
// else the file's whole rate for video; audio keeps what FFmpeg says.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureFacts,
    ::testing::Values(FixtureCase{"mp4_main",
                                  "main_640x360_30fps.mp4",
                                  L"mov,mp4,m4a,3gp,3g2,mj2",
                                  3.0,
                                  true,
                                  true,
                                  false,
                                  640,
                                  360,
                                  {30, 1},
                                  90,
                                  {300, 5000},
                                  2,
                                  48000,
                                  {180, 200},
                                  "h264",
                                  "aac"},
                      FixtureCase{"mp4_large",
                                  "large_1280x720.mp4",
                                  L"mov,mp4,m4a,3gp,3g2,mj2",
                                  2.0,
                                  true,
                                  true,
                                  false,
                                  1280,
                                  720,
                                  {30, 1},
                                  60,
                                  {300, 20000},
                                  2,
                                  48000,
                                  {100, 200},
                                  "h264",
                                  "aac"},
                      FixtureCase{"mp4_15fps",
                                  "rate_15fps.mp4",
                                  L"mov,mp4,m4a,3gp,3g2,mj2",
                                  2.0,
                                  true,
                                  true,
                                  false,
                                  320,
                                  240,
                                  {15, 1},
                                  30,
                                  {50, 3000},
                                  2,
                                  44100,
                                  {100, 200},
                                  "h264",
                                  "aac"},
                      FixtureCase{"mp4_60fps",
                                  "rate_60fps.mp4",
                                  L"mov,mp4,m4a,3gp,3g2,mj2",
                                  2.0,
                                  true,
                                  true,
                                  false,
                                  320,
                                  240,
                                  {60, 1},
                                  120,
                                  {50, 5000},
                                  2,
                                  44100,
                                  {100, 200},
                                  "h264",
                                  "aac"},
                      FixtureCase{"mp4_no_audio",
                                  "no_audio.mp4",
                                  L"mov,mp4,m4a,3gp,3g2,mj2",
                                  2.0,
                                  true,
                                  false,
                                  false,
                                  320,
                                  240,
                                  {25, 1},
                                  50,
                                  {50, 3000},
                                  0,
                                  0,
                                  kZero,
                                  "h264",
                                  ""},
                      // Matroska leaves the streams' own durations unknown: no frame count.
                      FixtureCase{"mkv",
                                  "small_320x240.mkv",
                                  L"matroska,webm",
                                  2.0,
                                  true,
                                  true,
                                  false,
                                  320,
                                  240,
                                  {25, 1},
                                  0,
                                  {100, 3000},
                                  2,
                                  44100,
                                  kZero,
                                  "h264",
                                  "aac"},
                      FixtureCase{"avi",
                                  "small_320x240.avi",
                                  L"avi",
                                  2.04,
                                  true,
                                  true,
                                  false,
                                  320,
                                  240,
                                  {25, 1},
                                  51,
                                  {100, 3000},
                                  2,
                                  44100,
                                  {127, 129},
                                  "h264",
                                  "aac"},
                      FixtureCase{"flv",
                                  "small_320x240.flv",
                                  L"flv",
                                  2.0,
                                  true,
                                  true,
                                  false,
                                  320,
                                  240,
                                  {25, 1},
                                  0,
                                  {100, 3000},
                                  2,
                                  44100,
                                  {127, 129},
                                  "h264",
                                  "aac"},
                      FixtureCase{"ts",
                                  "small_320x240.ts",
                                  L"mpegts",
                                  2.0,
                                  true,
                                  true,
                                  false,
                                  320,
                                  240,
                                  {25, 1},
                                  50,
                                  {100, 3000},
                                  2,
                                  44100,
                                  {100, 160},
                                  "h264",
                                  "aac"},
                      FixtureCase{"webm",
                                  "small_160x120.webm",
                                  L"matroska,webm",
                                  1.0,
                                  true,
                                  true,
                                  false,
                                  160,
                                  120,
                                  {10, 1},
                                  0,
                                  {50, 1000},
                                  2,
                                  44100,
                                  kZero,
                                  "vp8",
                                  "vorbis"},
                      FixtureCase{"mkv_subtitles",
                                  "subtitles.mkv",
                                  L"matroska,webm",
                                  2.6,
                                  true,
                                  true,
                                  true,
                                  640,
                                  360,
                                  {30, 1},
                                  0,
                                  {300, 5000},
                                  2,
                                  48000,
                                  kZero,
                                  "h264",
                                  "aac"},
                      // Coded size; the display rotation is reported in metadata.
                      FixtureCase{"mp4_rotated",
                                  "rotated_90.mp4",
                                  L"mov,mp4,m4a,3gp,3g2,mj2",
                                  2.0,
                                  true,
                                  false,
                                  false,
                                  320,
                                  180,
                                  {30, 1},
                                  60,
                                  {50, 3000},
                                  0,
                                  0,
                                  kZero,
                                  "h264",
                                  ""},
                      // The ADTS fixer counts 100 frames of 1024 samples at 44100 Hz.
                      FixtureCase{"adts",
                                  "adts_100frames.aac",
                                  L"aac",
                                  2.322,
                                  false,
                                  true,
                                  false,
                                  0,
                                  0,
                                  kNoRate,
                                  0,
                                  kZero,
                                  1,
                                  44100,
                                  {40, 120},
                                  "",
                                  "aac"},
                      FixtureCase{"gif",
                                  "animated.gif",
                                  L"gif",
                                  2.0,
                                  true,
                                  false,
                                  false,
                                  160,
                                  120,
                                  {10, 1},
                                  20,
                                  {50, 1000},
                                  0,
                                  0,
                                  kZero,
                                  "gif",
                                  ""},
                      // Cover art counts as video; its 90000 Hz rate is no frame rate.
                      FixtureCase{"mp3_cover",
                                  "cover_tags.mp3",
                                  L"mp3",
                                  1.045,
                                  true,
                                  true,
                                  false,
                                  64,
                                  64,
                                  {30, 1},
                                  kAnyCount,
                                  {60, 100},
                                  1,
                                  44100,
                                  {63, 65},
                                  "png",
                                  "mp3"},
                      // The stream's nominal 80 kbit/s is above the file's rate, and without
                      // MediaInfo nothing better is known.
                      FixtureCase{"ogg",
                                  "tags.ogg",
                                  L"ogg",
                                  1.0,
                                  false,
                                  true,
                                  false,
                                  0,
                                  0,
                                  kNoRate,
                                  0,
                                  kZero,
                                  1,
                                  44100,
                                  {80, 80},
                                  "",
                                  "vorbis"},
                      // FFmpeg knows no SWF duration and there is no MediaInfo to ask.
                      FixtureCase{"swf_without_mediainfo",
                                  "clip_2500ms.swf",
                                  L"swf",
                                  0.0,
                                  true,
                                  true,
                                  false,
                                  160,
                                  120,
                                  {10, 1},
                                  0,
                                  kZero,
                                  1,
                                  22050,
                                  {32, 32},
                                  "flv1",
                                  "mp3"},
                      // A subtitle file alone is media too.
                      FixtureCase{"srt_only", "cues.srt", L"srt", 0.0, false, false, true, 0, 0,
                                  kNoRate, 0, kZero, 0, 0, kZero, "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

// --- With the installed MediaInfo -------------------------------------------

TEST(MediaInfoWithLibrary, FillsWhatFfmpegLeavesOpen) {
    // Every check here needs a real MediaInfo, so the whole test is skipped without one.
    if (!MediaInfoLib::Default().Available()) GTEST_SKIP() << "libmediainfo.so.0 is missing";

    // The SWF duration comes from MediaInfo, cut to whole seconds by the fixer.
    const auto swf = Probe(fhtest::MediaPath("clip_2500ms.swf"), MediaInfoLib::Default());
    ASSERT_NE(swf, nullptr);
    // MediaInfo's 2.5 s becomes 2.0 after the cut to whole seconds.
    EXPECT_DOUBLE_EQ(swf->duration, 2.0);
    // The frame count follows from the cut duration: 2.0 s at the clip's 10 fps gives 20.
    EXPECT_EQ(swf->video.frameCount, 20u);

    // A subtitle file has no FFmpeg duration; MediaInfo measures the cues.
    const auto srt = Probe(fhtest::MediaPath("cues.srt"), MediaInfoLib::Default());
    ASSERT_NE(srt, nullptr);
    // The cue timing is only bounded, not pinned, since the measurement is MediaInfo's.
    EXPECT_GT(srt->duration, 2.0);
    EXPECT_LE(srt->duration, 2.6);
    // Summaries of streams the file does not have stay at their defaults.
    EXPECT_EQ(srt->video.duration, 0.0);
    EXPECT_EQ(srt->audio.duration, 0.0);

    // Values FFmpeg knows are the same either way.
    const std::string main = fhtest::MediaPath("main_640x360_30fps.mp4");
    // The same file is built both ways so the values FFmpeg already knows can be compared
    // directly.
    const auto with = Probe(main, MediaInfoLib::Default());
    const auto without = Probe(main, HiddenMediaInfo());
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(with->duration, without->duration);
    EXPECT_EQ(with->video.bitRate, without->video.bitRate);
    EXPECT_EQ(with->audio.bitRate, without->audio.bitRate);
}

// --- Streams, tags and rotation ---------------------------------------------

TEST(MediaInfoStreams, ListsEveryStreamInFileOrder) {
    const auto info = Probe(fhtest::MediaPath("subtitles.mkv"), HiddenMediaInfo());
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->videoStreams.size(), 1u);
    ASSERT_EQ(info->audioStreams.size(), 1u);
    ASSERT_EQ(info->subtitleStreams.size(), 1u);
    // Stream indexes follow file order: video 0, audio 1, subtitle 2.
    EXPECT_EQ(info->videoStreams[0].streamIndex, 0);
    EXPECT_EQ(info->audioStreams[0].streamIndex, 1);
    EXPECT_EQ(info->subtitleStreams[0].streamIndex, 2);
    EXPECT_EQ(info->subtitleStreams[0].codecName, "ass");
    // codecId holds FFmpeg's AVCodecID, and codecName holds the matching short name.
    EXPECT_EQ(info->subtitleStreams[0].codecId, AV_CODEC_ID_ASS);
    // Matroska keeps no stream duration FFmpeg would read.
    EXPECT_EQ(info->video.duration, 0.0);
    EXPECT_EQ(info->audio.duration, 0.0);

    const auto cover = Probe(fhtest::MediaPath("cover_tags.mp3"), HiddenMediaInfo());
    ASSERT_NE(cover, nullptr);
    ASSERT_EQ(cover->videoStreams.size(), 1u);
    // In the mp3, cover art at index 1 is listed as the video stream, while the audio summary
    // points at index 0.
    EXPECT_EQ(cover->videoStreams[0].streamIndex, 1);
    EXPECT_EQ(cover->videoStreams[0].codecId, AV_CODEC_ID_PNG);
    EXPECT_EQ(cover->audio.streamIndex, 0);
}

TEST(MediaInfoTags, ContainerThenAudioStreamsWithUpperCaseKeys) {
    const auto mp3 = Probe(fhtest::MediaPath("cover_tags.mp3"), HiddenMediaInfo());
    ASSERT_NE(mp3, nullptr);
    // GetTitle and GetArtist return wide strings built from the tags, so non-ASCII text must
    // survive the conversion.
    EXPECT_EQ(mp3->GetTitle(), L"源标题");
    EXPECT_EQ(mp3->GetArtist(), L"Artist A");
    EXPECT_TRUE(mp3->formatSet.contains(L"mp3"));

    // Ogg keeps its tags on the audio stream; they reach the file's tag set.
    const auto ogg = Probe(fhtest::MediaPath("tags.ogg"), HiddenMediaInfo());
    ASSERT_NE(ogg, nullptr);
    EXPECT_EQ(ogg->GetTitle(), L"Ogg Title");
    // The stream's own metadata keeps the narrow key and value as FFmpeg gave them.
    EXPECT_EQ(ogg->audio.metadata.at("title"), "Ogg Title");

    // A title on the audio stream replaces the container's.
    const auto mka = Probe(fhtest::MediaPath("stream_title.mka"), HiddenMediaInfo());
    ASSERT_NE(mka, nullptr);
    // stream_title.mka carries titles at both levels, and the stream's title is the one reported.
    EXPECT_EQ(mka->GetTitle(), L"Stream Title");
}

TEST(MediaInfoRotation, DisplayMatrixBecomesRotateEntry) {
    // ffprobe reads this fixture's matrix as 90 degrees counter-clockwise.
    const std::string path = fhtest::MediaPath("rotated_90.mp4");
    const auto fixture = Probe(path, HiddenMediaInfo());
    ASSERT_NE(fixture, nullptr);
    // The angle is written with six decimals; this fixture's matrix yields 270.
    EXPECT_EQ(fixture->video.metadata.at("rotate"), "270.000000");

    // A clockwise quarter turn, written into the opened stream.
    MCDeMuxerBase demuxer;
    // InitDeMuxer returns 0 on success; the test then borrows the demuxer's context and stream
    // directly.
    ASSERT_EQ(demuxer.InitDeMuxer(path.c_str(), nullptr), 0);
    AVStream* stream = demuxer.FormatContext()->streams[demuxer.videoIndex];
    size_t size = 0;
    auto* matrix = reinterpret_cast<int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    ASSERT_NE(matrix, nullptr);
    av_display_rotation_set(matrix, 90.0);
    // The static BuildMediaInfo reads an already opened demuxer, so edits made to its stream take
    // effect.
    const auto turned = MCMediaInfoReader::BuildMediaInfo(demuxer, HiddenMediaInfo());
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->video.metadata.at("rotate"), "90.000000");
    // The width stays the coded 320; rotation is reported only in metadata, not by swapping
    // dimensions.
    EXPECT_EQ(turned->video.width, 320);

    const auto plain = Probe(fhtest::MediaPath("unrotated_320x180.mp4"), HiddenMediaInfo());
    ASSERT_NE(plain, nullptr);
    // Without a display matrix no rotate key is written at all, rather than a zero angle.
    EXPECT_FALSE(plain->video.metadata.contains("rotate"));
}

// --- Fallbacks when FFmpeg's own values are missing -------------------------

// Opens the main clip and lets the test take container facts away, as a
// container that does not know them would.
class FallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test when the clip fails to open; context is borrowed from
        // demuxer and lives as long as the fixture.
        ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("main_640x360_30fps.mp4").c_str(), nullptr),
                  0);
        context = demuxer.FormatContext();
    }
    MCDeMuxerBase demuxer;
    AVFormatContext* context = nullptr;
};

TEST_F(FallbackTest, UnknownFileBitRateKeepsTheStreamsOwn) {
    // codecpar bit_rate is in bit/s; integer division by 1000 gives whole kbit/s, e.g. 1234567
    // becomes 1234.
    const int64_t videoKbps = context->streams[demuxer.videoIndex]->codecpar->bit_rate / 1000;
    ASSERT_GT(videoKbps, 0);
    // A file rate of 0 means unknown, so there is no file rate to cap the stream's rate.
    context->bit_rate = 0;
    const auto info = MCMediaInfoReader::BuildMediaInfo(demuxer, HiddenMediaInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->video.bitRate, videoKbps);
    EXPECT_NEAR(info->audio.bitRate, 192.0, 10.0);
}

TEST_F(FallbackTest, StreamRateAboveTheFilesGivesWayToTheFiles) {
    // 100000 bit/s is 100 kbit/s, below the video stream's own rate, so the video summary takes
    // 100.
    context->bit_rate = 100000;
    const auto info = MCMediaInfoReader::BuildMediaInfo(demuxer, HiddenMediaInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->video.bitRate, 100);
    // Audio has no such rule: its value stands when MediaInfo has none.
    EXPECT_NEAR(info->audio.bitRate, 192.0, 10.0);
}

TEST_F(FallbackTest, UnknownDurationAsksMediaInfo) {
    // AV_NOPTS_VALUE is FFmpeg's marker for an unknown duration.
    context->duration = AV_NOPTS_VALUE;
    const auto without = MCMediaInfoReader::BuildMediaInfo(demuxer, HiddenMediaInfo());
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->duration, 0.0);
    // The streams' own lengths are not thrown away for want of an answer.
    EXPECT_DOUBLE_EQ(without->video.duration, 3.0);
    EXPECT_DOUBLE_EQ(without->audio.duration, 3.0);
    // The frame count comes from the stream duration: 3.0 s at 30 fps gives 90.
    EXPECT_EQ(without->video.frameCount, 90u);

    // The checks above run even without the library; only the MediaInfo half is skipped.
    if (!MediaInfoLib::Default().Available()) GTEST_SKIP() << "libmediainfo.so.0 is missing";
    const auto with = MCMediaInfoReader::BuildMediaInfo(demuxer, MediaInfoLib::Default());
    ASSERT_NE(with, nullptr);
    EXPECT_NEAR(with->duration, 3.0, 0.05);
    // Once MediaInfo supplies the file's duration, both stream summaries take that same value.
    EXPECT_EQ(with->video.duration, with->duration);
    EXPECT_EQ(with->audio.duration, with->duration);
}

// 1001 ms at 30000/1001 is 30 and 16016 ms at 24000/1001 is 384. 2040 ms at 25 is 51. 1999 ms at
// 30 is 59.97 and becomes 59, so the count is truncated, not rounded. A 0/0 rate yields 0 instead
// of dividing by zero.
TEST(MediaInfoFrameCount, DurationTimesRealRateLosesNoFrameToRounding) {
    struct Row {
        int64_t ms;
        AVRational rate;
        uint64_t frames;
    };
    // Products that floating point puts a hair below the whole number.
    const Row rows[] = {{1001, {30000, 1001}, 30},
                        {16016, {24000, 1001}, 384},
                        {2040, {25, 1}, 51},
                        {1999, {30, 1}, 59},
                        {3000, {0, 0}, 0}};
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("no_audio.mp4").c_str(), nullptr), 0);
    AVStream* stream = demuxer.FormatContext()->streams[demuxer.videoIndex];
    for (const Row& row : rows) {
        // A 1/1000 time base makes the stream duration a plain millisecond count; each row
        // rewrites the same opened stream.
        stream->time_base = {1, 1000};
        stream->duration = row.ms;
        stream->r_frame_rate = row.rate;
        const auto info = MCMediaInfoReader::BuildMediaInfo(demuxer, HiddenMediaInfo());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->video.frameCount, row.frames) << row.ms << " ms";
    }
}

// --- Extension check and stream times ---------------------------------------

struct ExtensionCase {
    const char* name;
    const char* source;
    const char* copy;  // relative to a fresh folder; may hold a sub-folder
    bool matches;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtensionMatch : public ::testing::TestWithParam<ExtensionCase> {};

// The fixture is copied under the case's name, so only the file name differs between cases.
TEST_P(ExtensionMatch, ComparesTheExtensionWithTheDemuxerNames) {
    const ExtensionCase& c = GetParam();
    fhtest::TempDir dir;
    const fs::path copy = dir.path() / c.copy;
    // Names such as folder.mp4/clip need their sub-folder made before the copy.
    fs::create_directories(copy.parent_path());
    fs::copy_file(fhtest::MediaPath(c.source), copy);

    const auto info = Probe(copy.string(), HiddenMediaInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->path, platform::Utf8ToWide(copy.string()));
    // The cases show the outcomes. mp4, upper-case M4R, webm and mp2 on an mp3 file match. An
    // extension seen only in a folder name does not match, nor does mkv against matroska,webm. A
    // backslash is treated as part of the file name, so a.mp4\clip does not match either.
    EXPECT_EQ(info->MatchesExtension(), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionMatch,
    ::testing::Values(
        ExtensionCase{"mp4", "main_640x360_30fps.mp4", "clip.mp4", true},
        ExtensionCase{"ringtone_upper_case", "main_640x360_30fps.mp4", "song.M4R", true},
        ExtensionCase{"dot_only_in_folder", "main_640x360_30fps.mp4", "folder.mp4/clip", false},
        ExtensionCase{"backslash_is_a_name_character", "main_640x360_30fps.mp4", "a.mp4\\clip",
                      false},
        ExtensionCase{"mp2_is_read_as_mp3", "cover_tags.mp3", "sound.mp2", true},
        ExtensionCase{"webm", "small_160x120.webm", "clip.webm", true},
        ExtensionCase{"mkv_is_not_a_demuxer_name", "small_320x240.mkv", "clip.mkv", false},
        ExtensionCase{"hostile_name", "main_640x360_30fps.mp4", "it's a:b; $(x) 视频.mp4", true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(MediaInfoStreamTime, MillisecondsInTheMainStreamsTimeBase) {
    const auto info = Probe(fhtest::MediaPath("main_640x360_30fps.mp4"), HiddenMediaInfo());
    ASSERT_NE(info, nullptr);
    // The audio time base is 1/48000, so 1500 ms with -1 becomes 1500 × 48000 / 1000 = 72000.
    EXPECT_EQ(info->audio.timeBase, (MCRational{1, 48000}));
    EXPECT_EQ(info->MsToStreamTime(1500, -1), 72000);
    ASSERT_EQ(info->video.timeBase.num, 1);
    // With stream 0 and a numerator of 1, one second is exactly den ticks.
    EXPECT_EQ(info->MsToStreamTime(1000, 0), info->video.timeBase.den);

    const auto silent = Probe(fhtest::MediaPath("no_audio.mp4"), HiddenMediaInfo());
    ASSERT_NE(silent, nullptr);
    // Without an audio stream, the -1 conversion has no time base and answers AV_NOPTS_VALUE.
    EXPECT_EQ(silent->MsToStreamTime(1000, -1), AV_NOPTS_VALUE);
}

// --- Failures ---------------------------------------------------------------

struct FailureCase {
    const char* name;
    // Makes the input in dir; returns its path.
    std::function<std::string(const fhtest::TempDir& dir)> input;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Write(const fhtest::TempDir& dir, const char* name, const std::string& bytes) {
    const std::string path = dir.File(name);
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before its path is returned; empty bytes give an empty file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

class OpenFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenFailure, GivesNoRecord) {
    fhtest::TempDir dir;
    // Each case builds its input inside dir, which exists until the test ends.
    const std::string path = GetParam().input(dir);
    MCMediaInfoReader reader;
    reader.SetMediaInfoLib(HiddenMediaInfo());
    EXPECT_EQ(reader.Open(path.c_str()), nullptr);
    // A failed Open leaves no open file, so the reader's own BuildMediaInfo also answers nullptr.
    EXPECT_EQ(reader.BuildMediaInfo(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    ::testing::Values(
        FailureCase{"missing_file", [](const auto& d) { return d.File("missing.mp4"); }},
        FailureCase{"text_named_mp4",
                    [](const auto&) { return fhtest::MediaPath("not_media.mp4"); }},
        FailureCase{"truncated_mp4",
                    [](const auto&) { return fhtest::MediaPath("truncated.mp4"); }},
        FailureCase{"empty_file", [](const auto& d) { return Write(d, "empty.mp4", ""); }},
        // FFmpeg opens it, but it holds no stream at all.
        FailureCase{"no_stream",
                    [](const auto& d) { return Write(d, "tags.txt", ";FFMETADATA1\ntitle=x\n"); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(MediaInfoReader, NullPathGivesNoRecord) {
    MCMediaInfoReader reader;
    EXPECT_EQ(reader.Open(nullptr), nullptr);
    EXPECT_EQ(reader.BuildMediaInfo(), nullptr);
}

TEST(MediaInfoReader, StoppedReaderOpensNothingUntilResumed) {
    const std::string path = fhtest::MediaPath("main_640x360_30fps.mp4");
    MCMediaInfoReader reader;
    reader.SetMediaInfoLib(HiddenMediaInfo());
    // Stop makes every later Open return nullptr until Resume is called.
    reader.Stop();
    EXPECT_EQ(reader.Open(path.c_str()), nullptr);
    reader.Resume();
    EXPECT_NE(reader.Open(path.c_str()), nullptr);
}

TEST(MediaInfoReader, RecordsOutliveTheReaderAndEachOther) {
    std::unique_ptr<MCMediaInfo> first;
    std::unique_ptr<MCMediaInfo> second;
    {
        MCMediaInfoReader reader;
        reader.SetMediaInfoLib(HiddenMediaInfo());
        // Each Open hands its record to the caller, so the second Open must not disturb the first
        // record.
        first = reader.Open(fhtest::MediaPath("main_640x360_30fps.mp4").c_str());
        second = reader.Open(fhtest::MediaPath("animated.gif").c_str());
        // BuildMediaInfo without arguments works on the file the reader currently has open, here
        // the gif.
        ASSERT_NE(reader.BuildMediaInfo(), nullptr);
        reader.Close();
        // After Close the reader has no open file, yet both records it returned stay valid and are
        // checked below.
        EXPECT_EQ(reader.BuildMediaInfo(), nullptr);
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->video.width, 640);
    EXPECT_EQ(second->formatName, L"gif");
}

}  // namespace
