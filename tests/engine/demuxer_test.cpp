/*
 * Tests for MCDeMuxerBase and its helpers against real and hand-built media. They cover opening
 * and best-stream choice, extension-forced MPEG-TS, repair of video codec tags, ADTS and SWF
 * duration rules, open failures, option handling, reading, discarding, seeking and stopping. The
 * last group plugs a file-backed MCIOBase into a small demuxer subclass to drive persistent I/O
 * errors and interrupts. Each test builds its own demuxer; the only shared state is the FFmpeg log
 * level and, in one test, the working directory.
 */
#include "engine/io/demuxer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "engine/av_ptr.h"
#include "engine/io/aac_fmt_bugfixer.h"
#include "engine/io/io_base.h"
#include "engine/io/media_info_lib.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

using PacketPtr = MCPacketPtr;

// Deleter for contexts built by hand with avformat_alloc_context and never opened;
// avformat_free_context also releases the streams added with avformat_new_stream and the
// av_malloc'd url.
struct ContextFree {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};

// Reads the whole file as raw bytes; an unopenable path yields an empty string instead of
// throwing.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream truncates the file, then writes and flushes when it is destroyed at the end
// of the statement, so the file is complete before the next line reads it.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives the comma-separated name FFmpeg reports for the input format, or an empty string when
// nothing is open, so a failed open makes the comparison fail instead of dereferencing null.
std::string FormatName(const MCDeMuxerBase& demuxer) {
    return demuxer.FormatContext() != nullptr ? demuxer.FormatContext()->iformat->name : "";
}

// --- Opening and stream choice -------------------------------------------

struct StreamCase {
    // Becomes the test name through the generator lambda, so it must hold only letters, digits and
    // underscores.
    const char* name;
    const char* file;
    const char* format;
    int video;  // expected index, -1: none
    int audio;
    int subtitle;
};

// Lets gtest print just the case name in failure output instead of dumping the struct bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class DemuxerStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DemuxerStreams, OpensAndPicksTheBestStreams) {
    const StreamCase& c = GetParam();
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath(c.file).c_str(), nullptr), 0)
        << demuxer.error.message;
    EXPECT_EQ(FormatName(demuxer), c.format);
    // Any negative index counts as "no stream", so the demuxer is not tied to -1 in particular.
    const auto expectIndex = [](int actual, int expected) {
        if (expected < 0) {
            EXPECT_LT(actual, 0);
        } else {
            EXPECT_EQ(actual, expected);
        }
    };
    expectIndex(demuxer.videoIndex, c.video);
    expectIndex(demuxer.audioIndex, c.audio);
    expectIndex(demuxer.subtitleIndex, c.subtitle);
    EXPECT_TRUE(demuxer.error.message.empty());
}

// In cover_tags.mp3 the cover picture is stream 1 and is expected as the video index, beside audio
// at 0.
INSTANTIATE_TEST_SUITE_P(
    Files, DemuxerStreams,
    ::testing::Values(StreamCase{"mp4", "main_640x360_30fps.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 0, 1,
                                 -1},
                      StreamCase{"no_audio", "no_audio.mp4", "mov,mp4,m4a,3gp,3g2,mj2", 0, -1, -1},
                      StreamCase{"mkv_with_subtitles", "subtitles.mkv", "matroska,webm", 0, 1, 2},
                      StreamCase{"ts", "small_320x240.ts", "mpegts", 0, 1, -1},
                      StreamCase{"adts", "adts_100frames.aac", "aac", -1, 0, -1},
                      StreamCase{"gif", "animated.gif", "gif", 0, -1, -1},
                      StreamCase{"mp3_with_cover", "cover_tags.mp3", "mp3", 1, 0, -1}),
    [](const auto& test) { return std::string(test.param.name); });

// An index set before InitDeMuxer must survive stream choice; 1 is a real audio stream in this
// file, so only its keeping is checked.
TEST(Demuxer, WantedStreamIsKept) {
    MCDeMuxerBase demuxer;
    demuxer.audioIndex = 1;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("subtitles.mkv").c_str(), nullptr), 0);
    EXPECT_EQ(demuxer.audioIndex, 1);
}

// --- Forced MPEG-TS by extension ------------------------------------------

struct ForcedCase {
    const char* name;
    const char* source;
    // Holding a folder part lets a dotted folder name be told apart from the file's own extension.
    const char* copyName;  // relative to a fresh folder; may hold a folder part
    const char* format;
};

void PrintTo(const ForcedCase& c, std::ostream* os) {
    *os << c.name;
}

class DemuxerForcedTs : public ::testing::TestWithParam<ForcedCase> {};

// Copies a source file under a new name into a fresh folder, so only the name differs from the
// original and the chosen format shows how that name was read.
TEST_P(DemuxerForcedTs, ChoosesTheFormat) {
    const ForcedCase& c = GetParam();
    fhtest::TempDir dir;
    const fs::path copy = dir.path() / c.copyName;
    // Needed for the "dir.ts/clip" case; for a plain name it just makes the temp folder itself,
    // which already exists.
    fs::create_directories(copy.parent_path());
    fs::copy_file(fhtest::MediaPath(c.source), copy);
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(copy.c_str(), nullptr), 0) << demuxer.error.message;
    EXPECT_EQ(FormatName(demuxer), c.format);
    EXPECT_GE(demuxer.videoIndex, 0);
}

// The cases expect case-blind matching (".M2TS"), ".ykv" to be treated like ".ts", a fallback to
// normal probing when forced MPEG-TS cannot open the bytes, and the extension to come only from
// the last path part.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemuxerForcedTs,
    ::testing::Values(ForcedCase{"upper_case_m2ts", "small_320x240.ts", "CLIP.M2TS", "mpegts"},
                      ForcedCase{"ykv", "small_320x240.ts", "clip.ykv", "mpegts"},
                      ForcedCase{"mp4_named_ts_falls_back", "small_320x240.mp4", "fake.ts",
                                 "mov,mp4,m4a,3gp,3g2,mj2"},
                      ForcedCase{"mp4_named_ykv_falls_back", "small_320x240.mp4", "fake.ykv",
                                 "mov,mp4,m4a,3gp,3g2,mj2"},
                      ForcedCase{"dot_only_in_folder", "small_320x240.mp4", "dir.ts/clip",
                                 "mov,mp4,m4a,3gp,3g2,mj2"}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Codec-tag repair ------------------------------------------------------

struct TagCase {
    const char* name;
    AVMediaType type;
    AVCodecID before;
    uint32_t tag;
    AVCodecID after;
};

void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

class CodecTagRepair : public ::testing::TestWithParam<TagCase> {};

// Needs no file: a bare context with one stream is enough to run RepairVideoCodecTags on its own.
TEST_P(CodecTagRepair, SetsTheCodecFromTheTag) {
    const TagCase& c = GetParam();
    std::unique_ptr<AVFormatContext, ContextFree> context(avformat_alloc_context());
    ASSERT_TRUE(context);
    AVStream* stream = avformat_new_stream(context.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    stream->codecpar->codec_type = c.type;
    stream->codecpar->codec_id = c.before;
    stream->codecpar->codec_tag = c.tag;
    RepairVideoCodecTags(context.get());
    EXPECT_EQ(stream->codecpar->codec_id, c.after);
}

// The cases expect a case-sensitive match for "H264" but both "X265" and "x265" mapped, and a
// change only when the stream is video and its codec is still unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodecTagRepair,
    ::testing::Values(TagCase{"H264", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_NONE,
                              MKTAG('H', '2', '6', '4'), AV_CODEC_ID_H264},
                      TagCase{"H265", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_NONE,
                              MKTAG('H', '2', '6', '5'), AV_CODEC_ID_HEVC},
                      TagCase{"X265", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_NONE,
                              MKTAG('X', '2', '6', '5'), AV_CODEC_ID_HEVC},
                      TagCase{"x265", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_NONE,
                              MKTAG('x', '2', '6', '5'), AV_CODEC_ID_HEVC},
                      TagCase{"HEVC", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_NONE,
                              MKTAG('H', 'E', 'V', 'C'), AV_CODEC_ID_HEVC},
                      TagCase{"lower_case_h264_unknown", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_NONE,
                              MKTAG('h', '2', '6', '4'), AV_CODEC_ID_NONE},
                      TagCase{"known_codec_kept", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4,
                              MKTAG('H', '2', '6', '4'), AV_CODEC_ID_MPEG4},
                      TagCase{"audio_untouched", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_NONE,
                              MKTAG('H', '2', '6', '4'), AV_CODEC_ID_NONE}),
    [](const auto& test) { return std::string(test.param.name); });

// FFmpeg knows no "X265" FourCC: an AVI that uses it opens as HEVC.
TEST(Demuxer, AviWithX265FourccOpensAsHevc) {
    // Every "H264" byte run in the AVI is rewritten; the search resumes at the same offset, which
    // is safe to do because "X265" cannot match "H264" again.
    fhtest::TempDir dir;
    std::string bytes = ReadAll(fhtest::MediaPath("small_320x240.avi"));
    size_t replaced = 0;
    for (size_t at = bytes.find("H264"); at != std::string::npos; at = bytes.find("H264", at)) {
        bytes.replace(at, 4, "X265");
        ++replaced;
    }
    // Proves the source really held the tag, so the test cannot pass on an untouched file.
    ASSERT_GT(replaced, 0u);
    const std::string path = dir.File("x265.avi");
    WriteAll(path, bytes);
    // Quiets FFmpeg's complaints about the unknown FourCC while probing, then restores the usual
    // level.
    av_log_set_level(AV_LOG_QUIET);
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(path.c_str(), nullptr), 0) << demuxer.error.message;
    av_log_set_level(AV_LOG_INFO);
    ASSERT_GE(demuxer.videoIndex, 0);
    EXPECT_EQ(demuxer.FormatContext()->streams[demuxer.videoIndex]->codecpar->codec_id,
              AV_CODEC_ID_HEVC);
}

// --- Duration fixers ---------------------------------------------------------

TEST(Demuxer, AdtsDurationCountsFrames) {
    // The file holds 100 AAC frames at 44100 Hz, so the duration must come from counting frames.
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("adts_100frames.aac").c_str(), nullptr), 0);
    AVFormatContext* context = demuxer.FormatContext();
    // 100 x ceil(1024 x 1000000 / 44100) = 100 x 23220.
    EXPECT_EQ(context->duration, 2322000);
    const AVStream* audio = context->streams[demuxer.audioIndex];
    // The stream duration is the same span rescaled to the stream's own time base.
    EXPECT_EQ(audio->duration, av_rescale_q(2322000, AVRational{1, 1000000}, audio->time_base));
}

// Builds an ADTS header (MPEG-4 AAC LC, stereo, no CRC).
std::string AdtsHeader(int rateIndex, int frameLength) {
    // Frame length is a 13-bit value split over bytes 3 to 5; e.g. 16 gives byte 3 low bits 0,
    // byte 4 = 16 >> 3 = 2, byte 5 = 0x1F.
    std::string header(7, '\0');
    header[0] = static_cast<char>(0xFF);
    header[1] = static_cast<char>(0xF1);
    // The sample-rate index fills bits 2 to 5; per the cases below, index 4 yields 44100 Hz and 3
    // yields 48000 Hz.
    header[2] = static_cast<char>((1 << 6) | (rateIndex << 2));
    // The high bits set the channel field; the low two carry bits 11 and 12 of the frame length.
    header[3] = static_cast<char>((2 << 6) | ((frameLength >> 11) & 0x03));
    header[4] = static_cast<char>((frameLength >> 3) & 0xFF);
    header[5] = static_cast<char>(((frameLength & 0x07) << 5) | 0x1F);
    header[6] = static_cast<char>(0xFC);
    return header;
}

// Concatenates count frames, each a header plus frameLength - 7 filler bytes, so frameLength must
// be at least 7 here; 3 frames of the default 16 give 48 bytes.
std::string AdtsFrames(int count, int rateIndex, int frameLength = 16) {
    std::string frames;
    for (int i = 0; i < count; ++i) {
        frames += AdtsHeader(rateIndex, frameLength);
        frames += std::string(frameLength - 7, '\x11');
    }
    return frames;
}

struct AdtsCase {
    const char* name;
    std::string bytes;
    bool fixed;
    // Microseconds, at ceil(1024 x 1000000 / rate) per frame: 23220 at 44100 Hz and 21334 at 48000
    // Hz.
    int64_t duration;  // expected when fixed
};

void PrintTo(const AdtsCase& c, std::ostream* os) {
    *os << c.name;
}

class AdtsFixer : public ::testing::TestWithParam<AdtsCase> {};

// Crafted headers must end the count instead of holding it in place.
TEST_P(AdtsFixer, CountsFramesAndEnds) {
    const AdtsCase& c = GetParam();
    fhtest::TempDir dir;
    const std::string path = dir.File("crafted.aac");
    WriteAll(path, c.bytes);

    std::unique_ptr<AVFormatContext, ContextFree> context(avformat_alloc_context());
    ASSERT_TRUE(context);
    context->iformat = av_find_input_format("aac");
    // The url is duplicated with av_strdup because avformat_free_context frees it with the FFmpeg
    // allocator.
    context->url = av_strdup(path.c_str());
    AVStream* audio = avformat_new_stream(context.get(), nullptr);
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->time_base = AVRational{1, 44100};
    AVStream* video = avformat_new_stream(context.get(), nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->time_base = AVRational{1, 25};
    context->duration = 777;
    audio->duration = video->duration = 777;

    MCaacFmtBugfixer fixer;
    EXPECT_EQ(fixer.GetName(), "aac");
    // FixFormat returns whether it wrote durations; on false every field must still hold 777.
    EXPECT_EQ(fixer.FixFormat(context.get()), c.fixed);
    EXPECT_EQ(context->duration, c.fixed ? c.duration : 777);
    EXPECT_EQ(audio->duration,
              c.fixed ? av_rescale_q(c.duration, AVRational{1, 1000000}, audio->time_base) : 777);
    EXPECT_EQ(video->duration, 777);
}

// Zero or sub-header frame lengths stop the count even if valid frames follow; no counted frame, a
// reserved rate index or no sync word gives false; a truncated last header and trailing garbage
// are not counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdtsFixer,
    ::testing::Values(
        AdtsCase{"plain_44100", AdtsFrames(3, 4), true, 3 * 23220},
        AdtsCase{"rate_48000", AdtsFrames(2, 3), true, 2 * 21334},
        AdtsCase{"frame_length_zero_ends_the_count",
                 AdtsFrames(3, 4) + AdtsHeader(4, 0) + std::string(64, '\0'), true, 3 * 23220},
        AdtsCase{"frame_length_below_header_ends_the_count",
                 AdtsFrames(2, 4) + AdtsHeader(4, 3) + AdtsFrames(5, 4), true, 2 * 23220},
        AdtsCase{"only_a_zero_length_frame", AdtsHeader(4, 0) + std::string(32, '\0'), false, 0},
        AdtsCase{"reserved_rate_index", AdtsFrames(2, 13), false, 0},
        // The sync word straddles the first 1024-byte block.
        AdtsCase{"sync_across_blocks", std::string(1023, '\0') + AdtsFrames(4, 4), true, 4 * 23220},
        AdtsCase{"no_sync", std::string(3000, '\x42'), false, 0},
        AdtsCase{"last_header_cut_short", AdtsFrames(2, 4) + AdtsHeader(4, 64).substr(0, 4), true,
                 2 * 23220},
        AdtsCase{"garbage_after_frames", AdtsFrames(2, 4) + "not a header at all", true,
                 2 * 23220}),
    [](const auto& test) { return std::string(test.param.name); });

// Scans 2000 zero bytes, then 0xFF 0x10 at offsets 2000 and 2001, which is rejected, so the first
// real header sits at 2002.
TEST(AdtsScan, FindsTheFirstSyncWord) {
    fhtest::TempDir dir;
    const std::string path = dir.File("scan.aac");
    // 0xFF followed by a byte without the sync bits is no sync word.
    WriteAll(path, std::string(2000, '\0') + "\xFF\x10" + AdtsFrames(1, 4));
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FindFirstAdtsSync(file), 2002);
    // Counting starts at the offset the scan returned and also reports the rate read from the
    // header, here index 4, i.e. 44100.
    const AdtsFrameCount count = CountAdtsFrames(file, 2002);
    EXPECT_EQ(count.frames, 1);
    EXPECT_EQ(count.sampleRate, 44100);
    fclose(file);
}

// Skipped when the MediaInfo library cannot be loaded, since the SWF duration comes from it.
TEST(Demuxer, SwfDurationFromMediaInfoInWholeSeconds) {
    if (!MediaInfoLib::Default().Available()) GTEST_SKIP() << "libmediainfo.so.0 missing";
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("clip_2500ms.swf").c_str(), nullptr), 0);
    AVFormatContext* context = demuxer.FormatContext();
    EXPECT_STREQ(context->iformat->name, "swf");
    // MediaInfo says 2.5 s; whole seconds are kept.
    EXPECT_EQ(context->duration, 2000000);
    // Every stream, not just audio or video, gets the same span in its own time base.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        EXPECT_EQ(stream->duration,
                  av_rescale_q(2000000, AVRational{1, 1000000}, stream->time_base));
    }
}

// A MediaInfoLib bound to a library name that is not installed reports itself unavailable, so the
// second demuxer has to keep FFmpeg's own figure.
TEST(Demuxer, SwfWithoutMediaInfoKeepsFfmpegsDuration) {
    const MediaInfoLib hidden("libmediainfo-not-installed.so.0");
    MCDeMuxerBase plain;
    ASSERT_EQ(plain.InitDeMuxer(fhtest::MediaPath("clip_2500ms.swf").c_str(), nullptr), 0);
    MCDeMuxerBase demuxer;
    // Set before InitDeMuxer, since the duration is settled while opening.
    demuxer.SetMediaInfoLib(hidden);
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("clip_2500ms.swf").c_str(), nullptr), 0);
    EXPECT_NE(demuxer.FormatContext()->duration, 0);
    // Without the default library both demuxers used FFmpeg's duration, so the comparison would be
    // meaningless.
    if (!MediaInfoLib::Default().Available()) return;
    EXPECT_NE(demuxer.FormatContext()->duration, plain.FormatContext()->duration);
}

// --- Failures --------------------------------------------------------------

struct FailureCase {
    const char* name;
    const char* file;  // in the media folder; null: a missing file
    int code;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DemuxerOpenFailure : public ::testing::TestWithParam<FailureCase> {};

// The option dictionary is freed even on failure, the error names code, place and message, and no
// context is left behind.
TEST_P(DemuxerOpenFailure, RecordsCodeWhereAndMessage) {
    const FailureCase& c = GetParam();
    fhtest::TempDir dir;
    // A name inside a brand-new temp folder, so the file surely does not exist.
    const std::string path = c.file != nullptr ? fhtest::MediaPath(c.file) : dir.File("gone.mp4");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "1000000", 0);
    MCDeMuxerBase demuxer;
    EXPECT_EQ(demuxer.InitDeMuxer(path.c_str(), &options), c.code);
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(demuxer.error.code, c.code);
    EXPECT_EQ(demuxer.error.where, "MCDeMuxerBase::InitDeMuxer");
    EXPECT_EQ(demuxer.error.message, c.message);
    EXPECT_EQ(demuxer.FormatContext(), nullptr);

    // Nothing open: reads answer 0 with an empty packet.
    PacketPtr packet(av_packet_alloc());
    // Reading from a demuxer with nothing open is expected to return 0 with an empty packet, not
    // an error.
    EXPECT_EQ(demuxer.GetStreamPacket(packet.get()), 0);
    EXPECT_EQ(packet->size, 0);
}

// Messages are compared byte for byte, so any change to the recorded text must be mirrored here.
INSTANTIATE_TEST_SUITE_P(Cases, DemuxerOpenFailure,
                         ::testing::Values(FailureCase{"missing_file", nullptr, AVERROR(ENOENT),
                                                       "未找到对应文件或文件夹"},
                                           FailureCase{"text_named_mp4", "not_media.mp4",
                                                       AVERROR_INVALIDDATA,
                                                       "检测到无效数据输入(检测输入文件)"}),
                         [](const auto& test) { return std::string(test.param.name); });

// A null path is rejected as EINVAL and still frees the caller's options.
TEST(Demuxer, NullPathIsInvalid) {
    MCDeMuxerBase demuxer;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "1000000", 0);
    EXPECT_EQ(demuxer.InitDeMuxer(nullptr, &options), AVERROR(EINVAL));
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(demuxer.error.where, "MCDeMuxerBase::InitDeMuxer");
}

// --- Options ----------------------------------------------------------------

TEST(Demuxer, CallerOptionsWinAndAreConsumed) {
    const std::string file = fhtest::MediaPath("main_640x360_30fps.mp4");
    MCDeMuxerBase defaults;
    ASSERT_EQ(defaults.InitDeMuxer(file.c_str(), nullptr), 0);
    // With no options the demuxer applies its own probesize of 100000000.
    EXPECT_EQ(defaults.FormatContext()->probesize, 100000000);

    MCDeMuxerBase given;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "5000000", 0);
    // An option FFmpeg does not know would normally be handed back in the dictionary; the demuxer
    // must free it too, so options ends null.
    av_dict_set(&options, "no_such_option", "1", 0);
    ASSERT_EQ(given.InitDeMuxer(file.c_str(), &options), 0);
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(given.FormatContext()->probesize, 5000000);
}

// A relative name with a colon is a file, not a protocol.
TEST(Demuxer, RelativePathWithColonIsAFile) {
    fhtest::TempDir dir;
    fs::copy_file(fhtest::MediaPath("small_320x240.mp4"), dir.path() / "a:b.mp4");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    MCDeMuxerBase demuxer;
    const int result = demuxer.InitDeMuxer("a:b.mp4", nullptr);
    // Restored before any check, so a failure cannot leave later tests in the temp folder.
    fs::current_path(previous);
    EXPECT_EQ(result, 0) << demuxer.error.message;
    // Path() keeps the name exactly as given, colon included.
    EXPECT_EQ(demuxer.Path(), "a:b.mp4");
}

// A non-ASCII folder and a file name with a space must reach FFmpeg intact; the duration check
// proves the ADTS file was really read.
TEST(Demuxer, OpensNonAsciiPaths) {
    fhtest::TempDir dir;
    const fs::path copy = dir.path() / "视频" / "片段 1.aac";
    fs::create_directories(copy.parent_path());
    fs::copy_file(fhtest::MediaPath("adts_100frames.aac"), copy);
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(copy.c_str(), nullptr), 0);
    EXPECT_EQ(demuxer.FormatContext()->duration, 2322000);
}

// --- Reading ---------------------------------------------------------------

TEST(Demuxer, ReadsEveryPacketThenKeepsAnsweringEof) {
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("small_320x240.mp4").c_str(), nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    int video = 0;
    int audio = 0;
    int result = 0;
    // Stops at the first nonzero result, which must be end of file and not an error.
    while ((result = demuxer.GetStreamPacket(packet.get())) == 0) {
        EXPECT_NE(packet->pts, AV_NOPTS_VALUE);
        if (packet->stream_index == demuxer.videoIndex) ++video;
        if (packet->stream_index == demuxer.audioIndex) ++audio;
    }
    EXPECT_EQ(result, AVERROR_EOF);
    // The file has 50 video frames; the audio count is only bounded since it depends on
    // packetisation.
    EXPECT_EQ(video, 50);
    EXPECT_GT(audio, 80);
    // After end of file, each further call again answers EOF and leaves the packet empty.
    EXPECT_EQ(demuxer.GetStreamPacket(packet.get()), AVERROR_EOF);
    EXPECT_EQ(packet->size, 0);
    // End of file is a flow signal: only the code is noted.
    EXPECT_EQ(demuxer.error.code, AVERROR_EOF);
    EXPECT_EQ(demuxer.error.where, "");
    EXPECT_EQ(demuxer.error.message, "");
    EXPECT_FALSE(demuxer.IsFatalReadError(AVERROR_EOF));
}

// Discarding audio should stop its packets; -1 and 99 are out of range and must be ignored without
// harm.
TEST(Demuxer, DiscardedStreamIsNotRead) {
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("small_320x240.mp4").c_str(), nullptr), 0);
    demuxer.DiscardStream(demuxer.audioIndex);
    demuxer.DiscardStream(-1);
    demuxer.DiscardStream(99);
    PacketPtr packet(av_packet_alloc());
    int video = 0;
    int audio = 0;
    while (demuxer.GetStreamPacket(packet.get()) == 0) {
        if (packet->stream_index == demuxer.videoIndex) ++video;
        if (packet->stream_index == demuxer.audioIndex) ++audio;
    }
    EXPECT_EQ(video, 50);
    // Only what FFmpeg read ahead while probing still comes (of about 90).
    EXPECT_LT(audio, 5);
}

// The cover starts with the PNG signature, whose bytes 1 to 3 read "PNG"; a size above 8 makes
// sure those bytes exist.
TEST(Demuxer, AttachedPictureOrEmptyPacket) {
    PacketPtr packet(av_packet_alloc());
    MCDeMuxerBase withCover;
    ASSERT_EQ(withCover.InitDeMuxer(fhtest::MediaPath("cover_tags.mp3").c_str(), nullptr), 0);
    ASSERT_EQ(withCover.GetAttachedPic(packet.get()), 0);
    ASSERT_GT(packet->size, 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet->data) + 1, 3), "PNG");

    MCDeMuxerBase without;
    ASSERT_EQ(without.InitDeMuxer(fhtest::MediaPath("small_320x240.mp4").c_str(), nullptr), 0);
    // With no cover the call still succeeds and hands back an empty packet.
    EXPECT_EQ(without.GetAttachedPic(packet.get()), 0);
    EXPECT_EQ(packet->size, 0);
}

TEST(Demuxer, SeekBackToTheStart) {
    PacketPtr packet(av_packet_alloc());
    // A transport stream starting at 10 s goes back to its container start.
    MCDeMuxerBase ts;
    ASSERT_EQ(ts.InitDeMuxer(fhtest::MediaPath("ts_start_10s.ts").c_str(), nullptr), 0);
    // Reads ahead first so the seek has real work to undo.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(ts.GetStreamPacket(packet.get()), 0);
    ASSERT_EQ(ts.SeekStream(-1, 0, true), 0) << ts.error.message;
    ASSERT_EQ(ts.GetStreamPacket(packet.get()), 0);
    const AVStream* stream = ts.FormatContext()->streams[packet->stream_index];
    // The first packet after the seek is rescaled to microseconds and must land within 0.1 s of
    // start_time, which is at least 10 s; so target 0 means the container start, not timestamp
    // zero.
    const int64_t first = av_rescale_q(packet->dts, stream->time_base, AVRational{1, 1000000});
    const int64_t start = ts.FormatContext()->start_time;
    EXPECT_GE(start, 10000000);
    EXPECT_NEAR(static_cast<double>(first), static_cast<double>(start), 0.1e6);

    MCDeMuxerBase mp4;
    ASSERT_EQ(mp4.InitDeMuxer(fhtest::MediaPath("small_320x240.mp4").c_str(), nullptr), 0);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(mp4.GetStreamPacket(packet.get()), 0);
    // Audio packets may come first after the seek, so the loop skips ahead to the first video
    // packet.
    ASSERT_EQ(mp4.SeekStream(mp4.videoIndex, 0, true), 0);
    do {
        ASSERT_EQ(mp4.GetStreamPacket(packet.get()), 0);
    } while (packet->stream_index != mp4.videoIndex);
    EXPECT_LE(packet->pts, 0);
}

// With no input open there is nothing to seek in, so the call fails and records where.
TEST(Demuxer, SeekWithoutInputFails) {
    MCDeMuxerBase demuxer;
    EXPECT_EQ(demuxer.SeekStream(-1, 0, false), AVERROR(EINVAL));
    EXPECT_EQ(demuxer.error.where, "MCDeMuxerBase::SeekStream");
}

// --- Stopping -----------------------------------------------------------------

TEST(Demuxer, ClearedContinueFlagInterruptsTheOpen) {
    // The continue flag is false before opening, so the interrupt fires during the open itself.
    std::atomic<bool> keepGoing{false};
    MCDeMuxerBase demuxer(&keepGoing);
    EXPECT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("small_320x240.mp4").c_str(), nullptr),
              AVERROR_EXIT);
    EXPECT_EQ(demuxer.error.code, AVERROR_EXIT);
    EXPECT_EQ(demuxer.error.where, "MCDeMuxerBase::InitDeMuxer");
}

// A stop ends reading at once, even while FFmpeg still has buffered bytes, and
// the answer tells the caller not to try again.
TEST(Demuxer, StopEndsReadingAtOnce) {
    // Two ways to stop: clearing the shared continue flag, or calling Abort(); both demuxers first
    // read one packet so FFmpeg holds buffered data.
    std::atomic<bool> keepGoing{true};
    MCDeMuxerBase flagged(&keepGoing);
    MCDeMuxerBase aborted;
    const std::string file = fhtest::MediaPath("small_320x240.mp4");
    ASSERT_EQ(flagged.InitDeMuxer(file.c_str(), nullptr), 0);
    ASSERT_EQ(aborted.InitDeMuxer(file.c_str(), nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    ASSERT_EQ(flagged.GetStreamPacket(packet.get()), 0);
    ASSERT_EQ(aborted.GetStreamPacket(packet.get()), 0);

    keepGoing = false;
    aborted.Abort();
    for (MCDeMuxerBase* demuxer : {&flagged, &aborted}) {
        const int result = demuxer->GetStreamPacket(packet.get());
        EXPECT_EQ(result, AVERROR_EXIT);
        EXPECT_TRUE(demuxer->IsFatalReadError(result));
        EXPECT_EQ(demuxer->error.where, "MCDeMuxerBase::GetStreamPacket");
        EXPECT_EQ(demuxer->error.message, "接收到退出请求");
        // The static callback takes the demuxer as its opaque pointer, as FFmpeg would pass it.
        EXPECT_EQ(MCDeMuxerBase::InterruptCallback(demuxer), 1);
    }
    // A stop through the flag is undone by setting it again: reading resumes and the callback
    // reports 0.
    keepGoing = true;
    EXPECT_EQ(flagged.GetStreamPacket(packet.get()), 0);
    EXPECT_EQ(MCDeMuxerBase::InterruptCallback(&flagged), 0);
}

// --- Custom I/O and read errors -------------------------------------------

// Reads a file through custom I/O; every read past failAfter bytes fails with
// an I/O error.
class FailingFileIO : public MCIOBase {
public:
    // failAfter is a byte offset; reads starting at or past it fail, and INT64_MAX means never.
    FailingFileIO(std::string bytes, int64_t failAfter)
        : bytes_(std::move(bytes)), failAfter_(failAfter) {}
    // avio_context_free leaves the buffer alone, and FFmpeg may have replaced it, so the current
    // io_->buffer is what gets freed.
    ~FailingFileIO() override {
        if (io_ != nullptr) av_freep(&io_->buffer);
        avio_context_free(&io_);
    }

    // Ignores path and segment, serves bytes_ through a 4096-byte read-only buffer and reports a
    // single segment.
    AVIOContext* Open(const std::wstring& /*path*/, int /*segmentIndex*/) override {
        constexpr int kBufferSize = 4096;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        io_ = avio_alloc_context(buffer, kBufferSize, 0, this, &Read, nullptr, &Seek);
        segmentCount = 1;
        return io_;
    }

    // Counts every call, failed and interrupted ones included.
    int reads = 0;

private:
    // The stop is checked before the failure offset, so a stop reports AVERROR_EXIT even where
    // reads would fail with EIO.
    static int Read(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<FailingFileIO*>(opaque);
        ++self->reads;
        if (self->Interrupted()) return AVERROR_EXIT;
        // position_ never moves on failure, so each later Read fails too until a Seek moves it
        // back.
        if (self->position_ >= self->failAfter_) return AVERROR(EIO);
        const int64_t left = static_cast<int64_t>(self->bytes_.size()) - self->position_;
        if (left <= 0) return AVERROR_EOF;
        // E.g. 10000 bytes at position 9000 with size 4096 leave 1000, so 1000 bytes are copied.
        const int count = static_cast<int>(std::min<int64_t>(size, left));
        std::copy_n(self->bytes_.data() + self->position_, count, buffer);
        self->position_ += count;
        return count;
    }
    // AVSEEK_SIZE asks for the length; the AVSEEK_FORCE bit is stripped so it cannot spoil the
    // whence match.
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<FailingFileIO*>(opaque);
        const auto size = static_cast<int64_t>(self->bytes_.size());
        if (whence == AVSEEK_SIZE) return size;
        whence &= ~AVSEEK_FORCE;
        const int64_t target = whence == SEEK_SET   ? offset
                               : whence == SEEK_CUR ? self->position_ + offset
                               : whence == SEEK_END ? size + offset
                                                    : -1;
        // Negative targets and unknown whence values are refused; a target past the end is kept
        // and then reads as EOF.
        if (target < 0) return AVERROR(EINVAL);
        self->position_ = target;
        return target;
    }

    std::string bytes_;
    int64_t failAfter_;
    int64_t position_ = 0;
    AVIOContext* io_ = nullptr;
};

// A demuxer that reads through FailingFileIO, the way importers subclass the
// base.
class FailingIODemuxer : public MCDeMuxerBase {
public:
    // Keeps a reference, so io must outlive the demuxer.
    explicit FailingIODemuxer(FailingFileIO& io) : io_(io) {}

    // Opens through the custom AVIOContext instead of a file, then hands the context to the base
    // so reading, stopping and error counting work as in the base class.
    int InitDeMuxer(const char* path, AVDictionary** options) override {
        path_ = path;
        FormatContextPtr context = NewFormatContext();
        context->pb = io_.Open(platform::Utf8ToWide(path), 0);
        // Points the I/O at the context's interrupt callback so Read can see a stop; the context
        // object stays put when ownership later moves.
        io_.interruptCallback = &context->interrupt_callback;
        // avformat_open_input frees the context and nulls the pointer on failure, so ownership is
        // released first and taken back from raw to avoid a double free.
        AVFormatContext* raw = context.release();
        // No url is given because pb already supplies the bytes.
        int result = avformat_open_input(&raw, nullptr, nullptr, options);
        context.reset(raw);
        if (result == 0) result = avformat_find_stream_info(context.get(), nullptr);
        if (result < 0) {
            SetMCError(&error, result, "FailingIODemuxer::InitDeMuxer");
            return result;
        }
        // AdoptInput must come before ChooseBestStreams, which reads the adopted context.
        AdoptInput(std::move(context));
        ChooseBestStreams();
        return 0;
    }

private:
    FailingFileIO& io_;
};

// Reads fail from half the file on, after probing has succeeded on the first half.
TEST(DemuxerCustomIO, PersistentReadErrorsEndReading) {
    const std::string bytes = ReadAll(fhtest::MediaPath("small_320x240.ts"));
    FailingFileIO io(bytes, static_cast<int64_t>(bytes.size() / 2));
    FailingIODemuxer demuxer(io);
    ASSERT_EQ(demuxer.InitDeMuxer("segment.ts", nullptr), 0) << demuxer.error.message;
    EXPECT_EQ(io.segmentCount, 1);
    PacketPtr packet(av_packet_alloc());
    int packets = 0;
    int failures = 0;
    int result = 0;
    // A caller that retries every failure until the demuxer says it is final.
    for (int calls = 0; calls < 100000; ++calls) {
        result = demuxer.GetStreamPacket(packet.get());
        if (result == 0) {
            ++packets;
            continue;
        }
        ++failures;
        if (result == AVERROR_EOF || demuxer.IsFatalReadError(result)) break;
    }
    EXPECT_GT(packets, 0);
    // FFmpeg answers every further read with the same error.
    EXPECT_EQ(result, AVERROR(EIO));
    EXPECT_TRUE(demuxer.IsFatalReadError(result));
    // The count of failures shows the demuxer calls a repeating error final after exactly
    // kMaxReadErrors tries, not on the first one.
    EXPECT_EQ(failures, MCDeMuxerBase::kMaxReadErrors);
    EXPECT_EQ(demuxer.error.where, "MCDeMuxerBase::GetStreamPacket");
    EXPECT_EQ(demuxer.error.message, "IO端口异常");
}

// The callback the custom I/O sees answers 0 before Abort and 1 after it, and the next read then
// returns AVERROR_EXIT.
TEST(DemuxerCustomIO, ReadCallbacksSeeTheStop) {
    const std::string bytes = ReadAll(fhtest::MediaPath("small_320x240.ts"));
    FailingFileIO io(bytes, INT64_MAX);
    FailingIODemuxer demuxer(io);
    ASSERT_EQ(demuxer.InitDeMuxer("segment.ts", nullptr), 0) << demuxer.error.message;
    ASSERT_NE(io.interruptCallback, nullptr);
    EXPECT_EQ(io.interruptCallback->callback(io.interruptCallback->opaque), 0);
    demuxer.Abort();
    EXPECT_EQ(io.interruptCallback->callback(io.interruptCallback->opaque), 1);
    PacketPtr packet(av_packet_alloc());
    EXPECT_EQ(demuxer.GetStreamPacket(packet.get()), AVERROR_EXIT);
}

}  // namespace
