// How streams travel through a conversion: turned pictures, subtitles kept as
// a stream or burned in, streams copied untouched, and input timelines that
// start late, jump or pause.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include "e2e_support.h"
#include "engine/av_ptr.h"
#include "engine/pipeline/convert_states.h"
#include "engine/pipeline/state_machine.h"
#include "support/test_media.h"

namespace {

using e2e::MediaFacts;
using e2e::Picture;
using e2e::StreamFacts;

// Quarter turn anticlockwise on luma: output row y, column x takes input row x, column width-1-y.
// For a 4x2 input the output is 2x4, and output (0,0) takes input row 0, column 3, so the
// top-right pixel lands top-left.
Picture TurnedAnticlockwise(const Picture& in) {
    Picture out;
    out.width = in.height;
    out.height = in.width;
    // The pixel count stays the same; only width and height swap.
    out.luma.resize(in.luma.size());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            out.luma[static_cast<size_t>(y) * out.width + x] =
                in.luma[static_cast<size_t>(x) * in.width + (in.width - 1 - y)];
        }
    }
    return out;
}

TEST(Rotation, TurnsThePicturesTheWayTheyAreShown) {
    // 320x180 pictures with a display matrix that turns them a quarter
    // anticlockwise.
    const std::string source = fhtest::MediaPath("rotated_90.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mp4");
    MCTaskRunner runner;

    ASSERT_EQ(runner.Convert(source, output, e2e::AppParam(source, {0, false, 50, 300})), 0);
    const MediaFacts out = e2e::ReadMedia(output);
    const StreamFacts& video = out.First(AVMEDIA_TYPE_VIDEO);
    // The 320x180 coded pictures come out turned, as 180x320.
    EXPECT_EQ(video.width, 180);
    EXPECT_EQ(video.height, 320);
    EXPECT_EQ(video.rotation, 0);  // turned in the pictures, not in the container

    const Picture expected =
        TurnedAnticlockwise(e2e::PictureAt(fhtest::MediaPath("unrotated_320x180.mp4"), 0));
    // A mean luma difference below 3 levels against the unrotated source, turned the same way,
    // leaves room only for coding noise.
    EXPECT_LT(e2e::MeanDifference(e2e::PictureAt(output, 0), expected), 3.0);
}

TEST(Rotation, CopiedPicturesKeepTheDisplayMatrix) {
    const std::string source = fhtest::MediaPath("rotated_90.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mp4");
    MCConvertParam param;
    param.width = 320;  // the coded size: nothing to re-encode
    param.height = 180;
    MCTaskRunner runner;

    ASSERT_EQ(runner.Convert(source, output, param), 0);
    const StreamFacts video = e2e::ReadMedia(output).First(AVMEDIA_TYPE_VIDEO);
    const StreamFacts input = e2e::ReadMedia(source).First(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 180);
    // When copying, the rotation stays in the container as a nonzero value. The first packet
    // matches byte for byte, so nothing was re-encoded.
    EXPECT_EQ(video.rotation, input.rotation);
    EXPECT_NE(video.rotation, 0);
    ASSERT_EQ(video.packets.size(), input.packets.size());
    EXPECT_EQ(video.packets.front().data, input.packets.front().data);
}

// The text cues of a mov_text stream: start (s), duration (s), text.
struct Cue {
    double start;
    double duration;
    std::string text;
};

// Each mov_text sample holds a 2-byte big-endian text length and then the text. Bytes 00 09
// followed by "first cue" give length 9.
std::vector<Cue> MovTextCues(const StreamFacts& stream) {
    std::vector<Cue> cues;
    for (const e2e::PacketFacts& packet : stream.packets) {
        if (packet.data.size() <= 2) continue;  // an empty sample between cues
        const size_t length =
            (static_cast<uint8_t>(packet.data[0]) << 8) | static_cast<uint8_t>(packet.data[1]);
        // pts and duration are converted to seconds through the stream time base: pts 200 at
        // 1/1000 gives 0.2 s.
        cues.push_back({static_cast<double>(packet.pts) * av_q2d(stream.timeBase),
                        static_cast<double>(packet.duration) * av_q2d(stream.timeBase),
                        packet.data.substr(2, length)});
    }
    return cues;
}

TEST(Subtitles, TextCuesTravelAsAStream) {
    const std::string source = fhtest::MediaPath("subtitles.mkv");
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mp4");
    const MCConvertParam param = e2e::AppParam(source, {0, false, 50, 400});
    // The job's parameters must keep subtitles, or there would be no stream to check.
    ASSERT_TRUE(param.keepSubtitle);
    MCTaskRunner runner;

    ASSERT_EQ(runner.Convert(source, output, param), 0) << runner.GetLastError().message;
    const MediaFacts out = e2e::ReadMedia(output);
    // The output holds video, audio and the subtitle stream.
    EXPECT_EQ(out.streams.size(), 3u);
    const StreamFacts& subtitles = out.First(AVMEDIA_TYPE_SUBTITLE);
    // Text subtitles written to MP4 become mov_text.
    EXPECT_EQ(subtitles.codec, "mov_text");
    const std::vector<Cue> cues = MovTextCues(subtitles);
    ASSERT_EQ(cues.size(), 3u);  // the last one too, held back by the decoder until the end
    const Cue expected[] = {
        {0.2, 0.6, "first cue"}, {1.0, 0.6, "second cue"}, {2.0, 0.6, "third cue"}};
    for (size_t i = 0; i < 3; ++i) {
        // The whole timeline moves by the source's audio priming (21 ms).
        EXPECT_NEAR(cues[i].start, expected[i].start, 0.03) << i;
        EXPECT_NEAR(cues[i].duration, expected[i].duration, 0.02) << i;
        EXPECT_EQ(cues[i].text, expected[i].text);
    }
}

// Two ways in: burn-in asked for directly, or a 90 degree rotation with burnSubtitle false. The
// test expects the text drawn into the pictures in both.
struct BurnCase {
    const char* name;
    int rotation;
    bool burnSubtitle;
};

void PrintTo(const BurnCase& c, std::ostream* os) {
    *os << c.name;
}

// Pixels whose luma differs by more than coding noise does: drawn text.
int StrongDifferences(const Picture& a, const Picture& b) {
    // Pictures of different sizes give -1, which fails the later check that during is above 200.
    if (a.luma.size() != b.luma.size()) return -1;
    int count = 0;
    // The threshold is 64 luma levels: black text on white counts, a shift from 100 to 120 does
    // not.
    for (size_t i = 0; i < a.luma.size(); ++i) count += std::abs(a.luma[i] - b.luma[i]) > 64;
    return count;
}

class SubtitleBurnIn : public ::testing::TestWithParam<BurnCase> {};

TEST_P(SubtitleBurnIn, DrawsTheCuesIntoThePictures) {
    const BurnCase& c = GetParam();
    const std::string source = fhtest::MediaPath("subtitles.mkv");
    fhtest::TempDir dir;
    MCConvertParam param = e2e::AppParam(source, {0, false, 100, 800});
    param.effect.rotation = c.rotation;
    param.burnSubtitle = c.burnSubtitle;
    // The same job without subtitles, so the two outputs differ only by drawn text and encoder
    // noise.
    MCConvertParam plain = param;
    plain.keepSubtitle = false;
    MCTaskRunner runner;

    ASSERT_EQ(runner.Convert(source, dir.File("burned.mp4"), param), 0)
        << runner.GetLastError().message;
    ASSERT_EQ(runner.Convert(source, dir.File("plain.mp4"), plain), 0);
    const MediaFacts burned = e2e::ReadMedia(dir.File("burned.mp4"));
    // After burn-in no subtitle stream is left, only video and audio.
    EXPECT_EQ(burned.Count(AVMEDIA_TYPE_SUBTITLE), 0);
    EXPECT_EQ(burned.streams.size(), 2u);

    // Inside the first cue the pictures differ where the text is; between
    // cues only the encoding differs, a little.
    const int during = StrongDifferences(e2e::PictureAt(dir.File("burned.mp4"), 0.5),
                                         e2e::PictureAt(dir.File("plain.mp4"), 0.5));
    const int between = StrongDifferences(e2e::PictureAt(dir.File("burned.mp4"), 0.9),
                                          e2e::PictureAt(dir.File("plain.mp4"), 0.9));
    // 0.5 s lies inside the first cue (0.2 to 0.8 s), and 0.9 s lies before the second (1.0 s).
    // With 300 differences during the cue, at most 29 may appear between cues.
    EXPECT_GT(during, 200);
    EXPECT_LT(between * 10, during) << during << " " << between;
}

INSTANTIATE_TEST_SUITE_P(Cases, SubtitleBurnIn,
                         ::testing::Values(BurnCase{"rotated_90", 90, false},
                                           BurnCase{"asked_for", 0, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Runs a plain conversion on a machine the test can look into afterwards.
std::unique_ptr<StateMachine> RunMachine(const MCConvertParam& param, const std::string& source,
                                         const std::string& output) {
    // The StateMachine is built directly, not through MCTaskRunner, so its decoders, encoders,
    // filters and copy flags can be read after Run.
    auto machine = std::make_unique<StateMachine>(param, source, output, MakeConvertStates);
    // Run's outcome is not checked here; callers read machine->error.
    machine->Run();
    return machine;
}

// Asks for H.264 video and AAC audio, which lets both streams be copied in the tests that use it.
MCConvertParam CopyParam() {
    MCConvertParam param;
    param.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_H264;
    param.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_AAC;
    return param;
}

// Stream copy must leave every decoder, encoder and converter slot empty for each stream kind.
void ExpectNoCoders(const StateMachine& machine) {
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        EXPECT_FALSE(machine.decoders[kind]) << kind;
        EXPECT_FALSE(machine.encoders[kind]) << kind;
    }
    EXPECT_FALSE(machine.videoConverter);
    EXPECT_FALSE(machine.audioConverter);
}

TEST(StreamCopy, IntoMatroskaKeepsEveryPacketAsItIs) {
    const std::string source = fhtest::MediaPath("small_320x240.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mkv");

    const auto machine = RunMachine(CopyParam(), source, output);
    ASSERT_EQ(machine->error, MCError{});
    EXPECT_TRUE(machine->streamCopy[AVMEDIA_TYPE_VIDEO]);
    EXPECT_TRUE(machine->streamCopy[AVMEDIA_TYPE_AUDIO]);
    ExpectNoCoders(*machine);
    // Matroska takes the MP4 packets as they are, so no video bitstream filter is set up.
    EXPECT_FALSE(machine->bsfs[AVMEDIA_TYPE_VIDEO]);

    const MediaFacts in = e2e::ReadMedia(source);
    const MediaFacts out = e2e::ReadMedia(output);
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        const StreamFacts& a = in.First(type);
        const StreamFacts& b = out.First(type);
        // Same packet count, and every packet equal byte for byte in order, for both video and
        // audio.
        ASSERT_EQ(a.packets.size(), b.packets.size()) << type;
        for (size_t i = 0; i < a.packets.size(); ++i) {
            ASSERT_EQ(a.packets[i].data, b.packets[i].data) << type << " packet " << i;
        }
        EXPECT_TRUE(b.TimestampsStrictlyIncrease());
    }
}

// The input's video packets in Annex B form.
std::vector<std::string> AnnexBPackets(const std::string& path) {
    std::vector<std::string> packets;
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + path;
    // If the input cannot be opened, the list comes back empty.
    if (avformat_open_input(&raw, url.c_str(), nullptr, nullptr) < 0) return packets;
    MCInputFormatPtr input(raw);
    avformat_find_stream_info(raw, nullptr);
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVBSFContext* bsf = nullptr;
    // h264_mp4toannexb rewrites length-prefixed NAL units into start-code form, using the stream
    // parameters copied into par_in before init.
    av_bsf_alloc(av_bsf_get_by_name("h264_mp4toannexb"), &bsf);
    // The custom deleter frees the filter context on every path out of the function.
    std::unique_ptr<AVBSFContext, void (*)(AVBSFContext*)> filter(
        bsf, [](AVBSFContext* b) { av_bsf_free(&b); });
    avcodec_parameters_copy(bsf->par_in, raw->streams[index]->codecpar);
    av_bsf_init(bsf);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(raw, packet) >= 0) {
        // Only video packets are sent. One send can yield zero or more filtered packets, and the
        // inner loop drains them all.
        if (packet->stream_index == index && av_bsf_send_packet(bsf, packet) >= 0) {
            while (av_bsf_receive_packet(bsf, packet) >= 0) {
                packets.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
                // Each received packet is released before the next receive reuses the same
                // AVPacket.
                av_packet_unref(packet);
            }
        }
        // Releasing the packet here leaves it empty for the next av_read_frame, whether it was
        // filtered or skipped.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return packets;
}

// The size check comes first, so text.size() - tail.size() cannot wrap around; EndsWith("abc",
// "bc") is true.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(StreamCopy, IntoTransportStreamWritesAnnexB) {
    const std::string source = fhtest::MediaPath("small_320x240.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("out.ts");

    const auto machine = RunMachine(CopyParam(), source, output);
    ASSERT_EQ(machine->error, MCError{});
    EXPECT_TRUE(machine->streamCopy[AVMEDIA_TYPE_VIDEO]);
    ExpectNoCoders(*machine);
    // A transport stream needs Annex B, so the copy path sets up a video bitstream filter and uses
    // it.
    EXPECT_TRUE(machine->bsfs[AVMEDIA_TYPE_VIDEO]);
    EXPECT_TRUE(machine->bsfActive[AVMEDIA_TYPE_VIDEO]);

    const std::vector<std::string> expected = AnnexBPackets(source);
    const StreamFacts video = e2e::ReadMedia(output).First(AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(video.packets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& data = video.packets[i].data;
        // Each packet must begin with a four-byte start code.
        ASSERT_EQ(data.substr(0, 4), std::string("\0\0\0\1", 4)) << i;
        // The transport stream puts an access unit delimiter in front.
        EXPECT_TRUE(EndsWith(data, expected[i])) << "packet " << i;
    }
    EXPECT_TRUE(video.TimestampsStrictlyIncrease());
}

struct TimelineCase {
    const char* name;
    const char* source;
    double duration;  // of the output, seconds
};

void PrintTo(const TimelineCase& c, std::ostream* os) {
    *os << c.name;
}

class TransportTimelines : public ::testing::TestWithParam<TimelineCase> {};

// Largest step between consecutive packet start times: starts 0, 0.021 and 0.043 give about 0.022.
double LongestGap(const StreamFacts& stream) {
    std::vector<double> starts;
    for (const e2e::PacketFacts& packet : stream.packets) {
        starts.push_back(static_cast<double>(packet.pts) * av_q2d(stream.timeBase));
    }
    // Sorting first means packets stored out of order are still measured in time order.
    std::sort(starts.begin(), starts.end());
    double gap = 0;
    for (size_t i = 1; i < starts.size(); ++i) gap = std::max(gap, starts[i] - starts[i - 1]);
    return gap;
}

TEST_P(TransportTimelines, StartAtZeroAndJoinJumps) {
    const TimelineCase& c = GetParam();
    const std::string source = fhtest::MediaPath(c.source);
    fhtest::TempDir dir;
    const std::string output = dir.File("out.mp4");
    MCTaskRunner runner;

    ASSERT_EQ(runner.Convert(source, output, e2e::AppParam(source, {0, false, 100, 300})), 0);
    const MediaFacts out = e2e::ReadMedia(output);
    const StreamFacts& video = out.First(AVMEDIA_TYPE_VIDEO);
    const StreamFacts& audio = out.First(AVMEDIA_TYPE_AUDIO);
    // Both tracks start at 0 within 50 ms, even when the source timestamps begin at 10 s.
    EXPECT_NEAR(video.StartSeconds(), 0, 0.05);
    EXPECT_NEAR(audio.StartSeconds(), 0, 0.05);
    EXPECT_NEAR(out.duration, c.duration, 0.15);
    EXPECT_TRUE(video.TimestampsStrictlyIncrease());
    EXPECT_TRUE(audio.TimestampsStrictlyIncrease());
    // Sound keeps pace with the pictures: a pause is filled with silence.
    EXPECT_LT(LongestGap(audio), 0.03);
    // Audio and video end within 0.1 s of each other.
    EXPECT_NEAR(audio.EndSeconds(), video.EndSeconds(), 0.1);
}

// A jump of 20 s back or ahead still gives a 2 s output, so the jump is joined. A 5 s pause gives
// 7 s, so the pause is kept.
INSTANTIATE_TEST_SUITE_P(Inputs, TransportTimelines,
                         ::testing::Values(TimelineCase{"starting_at_10s", "ts_start_10s.ts", 2.0},
                                           TimelineCase{"jumping_back_20s", "ts_jump_back.ts", 2.0},
                                           TimelineCase{"jumping_ahead_20s", "ts_jump_forward.ts",
                                                        2.0},
                                           TimelineCase{"pausing_5s", "ts_gap_5s.ts", 7.0}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
