/*
 * Tests MCMuxerBase: the default codecs chosen from an output name, the rules AddStream applies to
 * stream parameters and time bases, and files written by remuxing test media and read back with
 * FFmpeg. It also tests the failure codes recorded in error, and CopyMetadata's merging of caller,
 * container and stream tags. Remux drives the muxer in the order it needs: InitOutputFmt,
 * AddStream for each stream, an optional hook, WriteHead, WritePacket for each packet, then
 * WriteTrailer. InputFile opens the written output with libavformat alone, so every check reads
 * what is actually on disk.
 */
#include "engine/io/muxer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "engine/av_ptr.h"
#include "engine/convert_param.h"
#include "engine/io/copy_metadata.h"
#include "engine/io/demuxer.h"
#include "platform/legacy_text.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

using PacketPtr = MCPacketPtr;
using ParametersPtr = MCCodecParametersPtr;

// Reads the whole file as raw bytes. Gives an empty string if the file cannot be opened.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An output read back with FFmpeg alone.
class InputFile {
public:
    // If opening fails, context_ stays null and Opened reports false. Stream info is probed so
    // that duration and codec ids are filled.
    explicit InputFile(const std::string& path) {
        if (avformat_open_input(&context_, path.c_str(), nullptr, nullptr) == 0) {
            avformat_find_stream_info(context_, nullptr);
        }
    }
    ~InputFile() { avformat_close_input(&context_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    AVFormatContext* operator->() const { return context_; }
    bool Opened() const { return context_ != nullptr; }
    // Converts the container duration from AV_TIME_BASE units (microseconds) to seconds. It
    // dereferences context_, so callers check Opened first.
    double Seconds() const { return static_cast<double>(context_->duration) / AV_TIME_BASE; }
    std::vector<AVCodecID> Codecs() const {
        std::vector<AVCodecID> codecs;
        for (unsigned i = 0; i < context_->nb_streams; ++i) {
            codecs.push_back(context_->streams[i]->codecpar->codec_id);
        }
        return codecs;
    }
    // A stream of -1 reads the container's tags, any other value that stream's tags. An absent key
    // gives "".
    std::string Tag(const char* key, int stream = -1) const {
        const AVDictionary* tags =
            stream < 0 ? context_->metadata : context_->streams[stream]->metadata;
        const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
        return entry != nullptr ? entry->value : "";
    }

private:
    AVFormatContext* context_ = nullptr;
};

// Copies every video, audio and subtitle stream of source into target with
// MCMuxerBase; prepare runs after the streams are added, before the header.
// Returns the first failing result, with the muxer's record in where.
int Remux(const std::string& source, const std::string& target, const char* format,
          std::string* where = nullptr,
          const std::function<void(MCDeMuxerBase&, MCMuxerBase&)>& prepare = nullptr) {
    MCDeMuxerBase demuxer;
    int result = demuxer.InitDeMuxer(source.c_str(), nullptr);
    if (result < 0) return result;
    MCMuxerBase muxer;
    const auto fail = [&](int code) {
        if (where != nullptr) *where = muxer.error.where;
        return code;
    };
    if ((result = muxer.InitOutputFmt(target.c_str(), format)) < 0) return fail(result);
    AVFormatContext* input = demuxer.FormatContext();
    // Maps input stream index to output index. Streams other than video, audio and subtitle keep
    // -1, and their packets are dropped in the loop below.
    std::vector<int> map(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO &&
            type != AVMEDIA_TYPE_SUBTITLE) {
            continue;
        }
        ParametersPtr parameters(avcodec_parameters_alloc());
        avcodec_parameters_copy(parameters.get(), stream->codecpar);
        // AddStream may change the time base through this pointer, so packets are later rescaled
        // to the muxer stream's own time base.
        AVRational timeBase = stream->time_base;
        const int index = muxer.AddStream(parameters.get(), &timeBase);
        if (index < 0) return fail(index);
        map[i] = index;
    }
    // The hook runs after every stream is added and before the header is written, the last point
    // at which tags can still reach the header.
    if (prepare) prepare(demuxer, muxer);
    if ((result = muxer.WriteHead(nullptr)) < 0) return fail(result);
    // Timestamps start at 0, as a conversion writes them.
    const int64_t start = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    PacketPtr packet(av_packet_alloc());
    while ((result = demuxer.GetStreamPacket(packet.get())) == 0) {
        const int out = map[packet->stream_index];
        if (out < 0) continue;
        const AVRational inBase = input->streams[packet->stream_index]->time_base;
        const int64_t shift = av_rescale_q(start, AV_TIME_BASE_Q, inBase);
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
        av_packet_rescale_ts(packet.get(), inBase, muxer.FormatContext()->streams[out]->time_base);
        packet->stream_index = out;
        // Clears the input's byte position so the muxer does not take it for a position in the
        // output.
        packet->pos = -1;
        if ((result = muxer.WritePacket(packet.get())) < 0) return fail(result);
    }
    // Any demuxer result other than end of file is returned without fail, so where is left
    // untouched in that case.
    if (result != AVERROR_EOF) return result;
    if ((result = muxer.WriteTrailer()) < 0) return fail(result);
    return 0;
}

// --- Default codecs ------------------------------------------------------------

struct DefaultCase {
    const char* name;
    const char* file;
    AVCodecID video;
    AVCodecID audio;
    // kNone marks a container with no default for that kind.
    AVCodecID textSubtitle;
    AVCodecID bitmapSubtitle;
};

void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

class DefaultCodecs : public ::testing::TestWithParam<DefaultCase> {};

// Each case lists what GetDefaultCodecs reports for an output name after InitOutputFmt with no
// explicit format. Every kind is checked, kNone included.
TEST_P(DefaultCodecs, FfmpegDefaultsWithTheEnginesPreferences) {
    const DefaultCase& c = GetParam();
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(c.file, nullptr), 0);
    int video = 0;
    int audio = 0;
    int text = 0;
    int bitmap = 0;
    muxer.GetDefaultCodecs(&video, &audio, &text, &bitmap);
    EXPECT_EQ(video, c.video) << avcodec_get_name(static_cast<AVCodecID>(video));
    EXPECT_EQ(audio, c.audio) << avcodec_get_name(static_cast<AVCodecID>(audio));
    EXPECT_EQ(text, c.textSubtitle) << avcodec_get_name(static_cast<AVCodecID>(text));
    EXPECT_EQ(bitmap, c.bitmapSubtitle) << avcodec_get_name(static_cast<AVCodecID>(bitmap));
}

constexpr AVCodecID kNone = AV_CODEC_ID_NONE;

INSTANTIATE_TEST_SUITE_P(
    Extensions, DefaultCodecs,
    ::testing::Values(
        DefaultCase{"mp4", "o.mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT,
                    AV_CODEC_ID_DVD_SUBTITLE},
        DefaultCase{"mkv", "o.mkv", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_ASS,
                    AV_CODEC_ID_DVD_SUBTITLE},
        DefaultCase{"mov", "o.mov", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT, kNone},
        // 3gp's own AMR-NB when this FFmpeg can encode it, else AAC.
        DefaultCase{"3gp", "o.3gp", AV_CODEC_ID_H263,
                    avcodec_find_encoder(AV_CODEC_ID_AMR_NB) != nullptr ? AV_CODEC_ID_AMR_NB
                                                                        : AV_CODEC_ID_AAC,
                    AV_CODEC_ID_MOV_TEXT, kNone},
        DefaultCase{"avi", "o.avi", AV_CODEC_ID_H264, AV_CODEC_ID_MP3, kNone, kNone},
        DefaultCase{"flv", "o.flv", AV_CODEC_ID_H264, AV_CODEC_ID_MP3, kNone, kNone},
        DefaultCase{"ts", "o.ts", AV_CODEC_ID_H264, AV_CODEC_ID_MP2, kNone, kNone},
        DefaultCase{"m2ts_upper_case", "O.M2TS", AV_CODEC_ID_H264, AV_CODEC_ID_MP2, kNone, kNone},
        DefaultCase{"webm", "o.webm", AV_CODEC_ID_VP8, AV_CODEC_ID_VORBIS, AV_CODEC_ID_WEBVTT,
                    kNone},
        DefaultCase{"ogv", "o.ogv", AV_CODEC_ID_VP8, AV_CODEC_ID_VORBIS, kNone, kNone},
        DefaultCase{"wmv", "o.wmv", AV_CODEC_ID_MPEG4, AV_CODEC_ID_WMAV2, kNone, kNone},
        DefaultCase{"rm", "o.rm", AV_CODEC_ID_RV20, AV_CODEC_ID_AC3, kNone, kNone},
        DefaultCase{"wtv", "o.wtv", AV_CODEC_ID_H264, AV_CODEC_ID_AC3, kNone, kNone},
        DefaultCase{"wav", "o.wav", kNone, AV_CODEC_ID_PCM_S16LE, kNone, kNone},
        DefaultCase{"gif", "o.gif", AV_CODEC_ID_GIF, kNone, kNone, kNone},
        DefaultCase{"mp3", "o.mp3", AV_CODEC_ID_PNG, AV_CODEC_ID_MP3, kNone, kNone},
        // Image files get the codec their name says, not image2's JPEG.
        DefaultCase{"png_thumbnail", "/tmp/thumbs/1.png", AV_CODEC_ID_PNG, kNone, kNone, kNone},
        DefaultCase{"jpg", "o.jpg", AV_CODEC_ID_MJPEG, kNone, kNone, kNone}),
    [](const auto& test) { return std::string(test.param.name); });

// Before InitOutputFmt nothing is written. For wav, video and text subtitles have no default, so
// the caller's 7 and -5 survive. Null pointers are simply skipped.
TEST(DefaultCodecs, KindsWithoutDefaultKeepTheCallersValue) {
    MCMuxerBase muxer;
    int video = 7;
    int audio = 7;
    muxer.GetDefaultCodecs(&video, &audio, nullptr, nullptr);  // no output yet
    EXPECT_EQ(video, 7);
    ASSERT_EQ(muxer.InitOutputFmt("o.wav", nullptr), 0);
    int text = -5;
    muxer.GetDefaultCodecs(&video, &audio, &text, nullptr);
    EXPECT_EQ(video, 7);
    EXPECT_EQ(audio, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(text, -5);
}

struct SupportCase {
    const char* extension;
    bool supported;
};

void PrintTo(const SupportCase& c, std::ostream* os) {
    *os << (*c.extension != '\0' ? c.extension : "empty");
}

class VideoFormatSupport : public ::testing::TestWithParam<SupportCase> {};

// Takes a bare extension with no dot. The table fixes the answer for each one: 3gp, gif, rm and
// mp3 are false even though DefaultCodecs gives them a video codec, and unknown or empty
// extensions are false.
TEST_P(VideoFormatSupport, ByTheContainersDefaultVideoCodec) {
    EXPECT_EQ(IsVideoFormatSupported(GetParam().extension), GetParam().supported);
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, VideoFormatSupport,
    ::testing::Values(SupportCase{"webm", true}, SupportCase{"mp4", true}, SupportCase{"mkv", true},
                      SupportCase{"mov", true}, SupportCase{"avi", true}, SupportCase{"flv", true},
                      SupportCase{"ts", true}, SupportCase{"wmv", true}, SupportCase{"ogv", true},
                      SupportCase{"mpg", true}, SupportCase{"3gp", false},
                      SupportCase{"wav", false}, SupportCase{"mp3", false},
                      SupportCase{"gif", false}, SupportCase{"rm", false},
                      SupportCase{"png", false}, SupportCase{"xyz", false}, SupportCase{"", false}),
    [](const auto& test) {
        // An empty extension would give an empty test name, so it is named "empty" here and in
        // PrintTo.
        return std::string(*test.param.extension != '\0' ? test.param.extension : "empty");
    });

// --- Stream rules -----------------------------------------------------------

struct AudioRuleCase {
    const char* name;
    const char* file;
    int rate;
    int channels;
    int expectedRate;
    int expectedChannels;
};

void PrintTo(const AudioRuleCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioRules : public ::testing::TestWithParam<AudioRuleCase> {};

// AddStream writes its adjustments both into the new stream and back into the caller's parameters.
// It clears codec_tag in both so the container can choose its own tag. The audio time base passed
// in comes back unchanged even when the rate changes.
TEST_P(AudioRules, FitTheStreamAndTellTheCaller) {
    const AudioRuleCase& c = GetParam();
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(c.file, nullptr), 0);
    ParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_AAC;
    parameters->codec_tag = MKTAG('m', 'p', '4', 'a');
    parameters->sample_rate = c.rate;
    av_channel_layout_default(&parameters->ch_layout, c.channels);
    // Example: flv at 48000 Hz with 6 channels becomes 44100 Hz stereo, while 22050 Hz is kept.
    // The time base stays 1/48000 in the first case.
    AVRational timeBase{1, c.rate};
    const int index = muxer.AddStream(parameters.get(), &timeBase);
    ASSERT_EQ(index, 0) << muxer.error.message;
    const AVStream* stream = muxer.FormatContext()->streams[index];
    EXPECT_EQ(stream->codecpar->sample_rate, c.expectedRate);
    EXPECT_EQ(stream->codecpar->ch_layout.nb_channels, c.expectedChannels);
    EXPECT_EQ(stream->codecpar->codec_tag, 0u);
    EXPECT_EQ(parameters->sample_rate, c.expectedRate);
    EXPECT_EQ(parameters->ch_layout.nb_channels, c.expectedChannels);
    EXPECT_EQ(parameters->codec_tag, 0u);
    EXPECT_EQ(av_cmp_q(timeBase, AVRational{1, c.rate}), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, AudioRules,
    ::testing::Values(AudioRuleCase{"flv_48k_6ch", "o.flv", 48000, 6, 44100, 2},
                      AudioRuleCase{"flv_22050_kept", "o.flv", 22050, 2, 22050, 2},
                      AudioRuleCase{"swf_32k", "o.swf", 32000, 1, 44100, 1},
                      AudioRuleCase{"mxf_44100", "o.mxf", 44100, 2, 48000, 2},
                      AudioRuleCase{"wtv_22050", "o.wtv", 22050, 2, 44100, 2},
                      AudioRuleCase{"wtv_48k_kept", "o.wtv", 48000, 2, 48000, 2},
                      AudioRuleCase{"amv_stereo", "o.amv", 44100, 2, 22050, 1},
                      AudioRuleCase{"mp4_no_rule", "o.mp4", 48000, 6, 48000, 6}),
    [](const auto& test) { return std::string(test.param.name); });

// A reduced layout must survive opening a codec context from the parameters
// (FFmpeg 5.1 still reads the old channel fields there).
TEST(AudioRules, ReducedLayoutSurvivesAnEncoderContext) {
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt("o.flv", nullptr), 0);
    // Parameters as FFmpeg fills them from a 5.1 decoder: old and new fields.
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    // Parameters are filled from a codec context, so they carry everything a context would set,
    // not just the fields set by hand.
    AVCodecContext* source = avcodec_alloc_context3(encoder);
    source->sample_rate = 48000;
    source->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&source->ch_layout, 6);
    ParametersPtr parameters(avcodec_parameters_alloc());
    ASSERT_EQ(avcodec_parameters_from_context(parameters.get(), source), 0);
    avcodec_free_context(&source);
    AVRational timeBase{1, 48000};
    ASSERT_GE(muxer.AddStream(parameters.get(), &timeBase), 0);
    AVCodecContext* context = avcodec_alloc_context3(encoder);
    // The adjusted parameters are turned back into an encoder context. Opening it must see 2
    // channels at 44100 Hz, not the original 6 channels at 48000 Hz.
    ASSERT_EQ(avcodec_parameters_to_context(context, parameters.get()), 0);
    // The time base uses the adjusted rate, 1/44100.
    context->time_base = AVRational{1, parameters->sample_rate};
    ASSERT_EQ(avcodec_open2(context, encoder, nullptr), 0);
    EXPECT_EQ(context->ch_layout.nb_channels, 2);
    EXPECT_EQ(context->sample_rate, 44100);
    avcodec_free_context(&context);
}

struct VideoRuleCase {
    const char* name;
    const char* file;
    AVRational timeBase;
    AVRational expectedTimeBase;
    bool cover;
};

void PrintTo(const VideoRuleCase& c, std::ostream* os) {
    *os << c.name;
}

class VideoRules : public ::testing::TestWithParam<VideoRuleCase> {};

// Video rules rewrite the time base in both the stream and the caller's variable. Cover containers
// mark the stream as an attached picture.
TEST_P(VideoRules, FitTheStreamAndTellTheCaller) {
    const VideoRuleCase& c = GetParam();
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(c.file, nullptr), 0);
    ParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_H264;
    parameters->codec_tag = MKTAG('a', 'v', 'c', '1');
    parameters->width = 320;
    parameters->height = 240;
    AVRational timeBase = c.timeBase;
    // GIF rates are capped and made whole: 1/120 becomes 1/100, 30000/1001 (about 29.97 fps)
    // becomes 1/29, and 2/1 (0.5 fps) is kept. MXF snaps 18 fps to 1/24 and 30000/1001 to 1/30.
    const int index = muxer.AddStream(parameters.get(), &timeBase);
    ASSERT_EQ(index, 0) << muxer.error.message;
    const AVStream* stream = muxer.FormatContext()->streams[index];
    EXPECT_EQ(av_cmp_q(stream->time_base, c.expectedTimeBase), 0)
        << stream->time_base.num << "/" << stream->time_base.den;
    EXPECT_EQ(av_cmp_q(timeBase, c.expectedTimeBase), 0);
    EXPECT_EQ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0, c.cover);
    EXPECT_EQ(parameters->codec_tag, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, VideoRules,
    ::testing::Values(VideoRuleCase{"gif_120fps_capped", "o.gif", {1, 120}, {1, 100}, false},
                      VideoRuleCase{"gif_ntsc_whole_rate", "o.gif", {1001, 30000}, {1, 29}, false},
                      VideoRuleCase{"gif_10fps_kept", "o.gif", {1, 10}, {1, 10}, false},
                      VideoRuleCase{"gif_below_one_fps_kept", "o.gif", {2, 1}, {2, 1}, false},
                      VideoRuleCase{"mxf_25fps", "o.mxf", {1, 25}, {1, 25}, false},
                      VideoRuleCase{"mxf_50fps", "o.mxf", {1, 50}, {1, 50}, false},
                      VideoRuleCase{"mxf_18fps", "o.mxf", {1, 18}, {1, 24}, false},
                      VideoRuleCase{"mxf_ntsc", "o.mxf", {1001, 30000}, {1, 30}, false},
                      VideoRuleCase{"mp3_cover", "o.mp3", {1, 90000}, {1, 90000}, true},
                      VideoRuleCase{"flac_cover", "o.flac", {1, 90000}, {1, 90000}, true},
                      VideoRuleCase{"wma_cover", "o.wma", {1, 1000}, {1, 1000}, true},
                      VideoRuleCase{"wmv_no_cover", "o.wmv", {1, 1000}, {1, 1000}, false},
                      VideoRuleCase{"mp4_no_rule", "o.mp4", {1, 12800}, {1, 12800}, false}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Written files read back -------------------------------------------------------

struct RemuxCase {
    const char* name;
    const char* source;
    const char* target;
    const char* readFormat;
    std::vector<AVCodecID> codecs;
};

void PrintTo(const RemuxCase& c, std::ostream* os) {
    *os << c.name;
}

class MuxerReadBack : public ::testing::TestWithParam<RemuxCase> {};

// The written file must open with FFmpeg alone and show the expected demuxer name and the codecs
// in stream order. Its duration must be within 0.15 s of the source.
TEST_P(MuxerReadBack, WritesAPlayableFile) {
    const RemuxCase& c = GetParam();
    fhtest::TempDir dir;
    const std::string target = dir.File(c.target);
    std::string where;
    ASSERT_EQ(Remux(fhtest::MediaPath(c.source), target, nullptr, &where), 0) << where;
    const InputFile source(fhtest::MediaPath(c.source));
    const InputFile written(target);
    ASSERT_TRUE(written.Opened());
    EXPECT_STREQ(written->iformat->name, c.readFormat);
    EXPECT_EQ(written.Codecs(), c.codecs);
    EXPECT_NEAR(written.Seconds(), source.Seconds(), 0.15);
}

// readFormat is the name FFmpeg gives the demuxer it picks for the output. For mp4 and mov this is
// the shared family name.
const RemuxCase kRemuxCases[] = {
    {"mp4",
     "small_320x240.mkv",
     "out.mp4",
     "mov,mp4,m4a,3gp,3g2,mj2",
     {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}},
    {"mov",
     "small_320x240.mp4",
     "out.mov",
     "mov,mp4,m4a,3gp,3g2,mj2",
     {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}},
    {"mkv", "small_320x240.mp4", "out.mkv", "matroska,webm", {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}},
    {"mkv_with_subtitles",
     "subtitles.mkv",
     "out.mkv",
     "matroska,webm",
     {AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_ASS}},
    {"avi", "small_320x240.ts", "out.avi", "avi", {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}},
    {"flv", "small_320x240.mp4", "out.flv", "flv", {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}},
    {"ts", "small_320x240.mp4", "out.ts", "mpegts", {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}},
    {"webm",
     "small_160x120.webm",
     "out.webm",
     "matroska,webm",
     {AV_CODEC_ID_VP8, AV_CODEC_ID_VORBIS}},
    {"gif", "animated.gif", "out.gif", "gif", {AV_CODEC_ID_GIF}},
    {"mp3_with_cover", "cover_tags.mp3", "out.mp3", "mp3", {AV_CODEC_ID_MP3, AV_CODEC_ID_PNG}},
};

INSTANTIATE_TEST_SUITE_P(Containers, MuxerReadBack, ::testing::ValuesIn(kRemuxCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The transport stream's tag (its stream type, 0x1B) is not carried into AVI.
TEST(MuxerReadBack, AviGetsItsOwnH264Tag) {
    fhtest::TempDir dir;
    const std::string target = dir.File("out.avi");
    const std::string source = fhtest::MediaPath("small_320x240.ts");
    {
        MCDeMuxerBase input;
        ASSERT_EQ(input.InitDeMuxer(source.c_str(), nullptr), 0);
        // Checks first that the source really carries tag 0x1B, so the AVI check below proves the
        // tag was replaced. The block ends the demuxer before Remux runs.
        ASSERT_EQ(input.FormatContext()->streams[input.videoIndex]->codecpar->codec_tag, 0x1Bu);
    }
    ASSERT_EQ(Remux(source, target, nullptr), 0);
    const InputFile written(target);
    ASSERT_TRUE(written.Opened());
    EXPECT_EQ(written->streams[0]->codecpar->codec_tag, MKTAG('H', '2', '6', '4'));
}

// The cover becomes an attached picture and the tags are ID3v2.3.
TEST(MuxerReadBack, Mp3CoverAndId3v23) {
    fhtest::TempDir dir;
    const std::string target = dir.File("out.mp3");
    ASSERT_EQ(Remux(fhtest::MediaPath("cover_tags.mp3"), target, nullptr), 0);
    // An ID3v2 header begins with "ID3" followed by the major version byte, which is 3 here.
    const std::string bytes = ReadAll(target);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 3), "ID3");
    EXPECT_EQ(bytes[3], 3);
    const InputFile written(target);
    ASSERT_TRUE(written.Opened());
    ASSERT_EQ(written->nb_streams, 2u);
    // The cover comes out as the second stream, marked as an attached picture.
    EXPECT_NE(written->streams[1]->disposition & AV_DISPOSITION_ATTACHED_PIC, 0);
}

TEST(MuxerReadBack, ExplicitContainerNameWinsOverTheExtension) {
    fhtest::TempDir dir;
    const std::string target = dir.File("out.bin");
    // The explicit "matroska" format overrides the ".bin" extension.
    ASSERT_EQ(Remux(fhtest::MediaPath("small_320x240.mp4"), target, "matroska"), 0);
    const InputFile written(target);
    ASSERT_TRUE(written.Opened());
    EXPECT_STREQ(written->iformat->name, "matroska,webm");
}

// A relative name with a colon is created as a file in the current folder.
TEST(MuxerReadBack, RelativePathWithColonIsAFile) {
    fhtest::TempDir dir;
    const std::string source = fhtest::MediaPath("small_320x240.mp4");
    const fs::path previous = fs::current_path();
    // The working folder is restored right after Remux and before any check, so later tests run in
    // the original folder.
    fs::current_path(dir.path());
    std::string where;
    // The colon could be read as a protocol prefix; the test expects an ordinary file named
    // "a:b.mkv".
    const int result = Remux(source, "a:b.mkv", nullptr, &where);
    fs::current_path(previous);
    EXPECT_EQ(result, 0) << where;
    EXPECT_TRUE(fs::exists(dir.path() / "a:b.mkv"));
}

// --- Failures -------------------------------------------------------------------

TEST(MuxerFailures, RecordCodeAndWhere) {
    fhtest::TempDir dir;
    {
        MCMuxerBase muxer;
        // An unknown extension and a null path both give EINVAL, with where naming the function.
        // The remaining calls then run on a muxer with no output open, and each records its own
        // name in where.
        EXPECT_EQ(muxer.InitOutputFmt(dir.File("out.xyz").c_str(), nullptr), AVERROR(EINVAL));
        EXPECT_EQ(muxer.error.where, "MCMuxerBase::InitOutputFmt");
        EXPECT_EQ(muxer.InitOutputFmt(nullptr, "mp4"), AVERROR(EINVAL));
        AVRational timeBase{1, 25};
        ParametersPtr parameters(avcodec_parameters_alloc());
        EXPECT_EQ(muxer.AddStream(parameters.get(), &timeBase), AVERROR(EINVAL));
        EXPECT_EQ(muxer.error.where, "MCMuxerBase::AddStream");
        EXPECT_EQ(muxer.WriteHead(nullptr), AVERROR(EINVAL));
        EXPECT_EQ(muxer.error.where, "MCMuxerBase::WriteHead");
        EXPECT_EQ(muxer.WriteTrailer(), AVERROR(EINVAL));
        EXPECT_EQ(muxer.error.where, "MCMuxerBase::WriteTrailer");
        PacketPtr packet(av_packet_alloc());
        EXPECT_EQ(muxer.WritePacket(packet.get()), AVERROR(EINVAL));
        EXPECT_EQ(muxer.error.where, "MCMuxerBase::WritePacket");
    }
    // The file is created by WriteHead, which fails in a missing folder.
    std::string where;
    // The missing folder only surfaces when WriteHead creates the file, so the code is ENOENT and
    // where names WriteHead, not InitOutputFmt.
    EXPECT_EQ(
        Remux(fhtest::MediaPath("small_320x240.mp4"), dir.File("missing/out.mp4"), nullptr, &where),
        AVERROR(ENOENT));
    EXPECT_EQ(where, "MCMuxerBase::WriteHead");
}

// A packet above 1 GiB is refused before FFmpeg sees it, as too large rather
// than as a full disk.
TEST(MuxerFailures, HugePacketIsRefusedAsTooLarge) {
    fhtest::TempDir dir;
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(dir.File("out.mkv").c_str(), nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    uint8_t byte = 0;
    // The data pointer points at one local byte, and the size claims one byte over kMaxPacketSize.
    packet->data = &byte;  // never read: the size alone is refused
    packet->size = static_cast<int>(MCMuxerBase::kMaxPacketSize + 1);
    EXPECT_EQ(muxer.WritePacket(packet.get()), AVERROR(EFBIG));
    // Detaches the packet from the local byte before PacketPtr releases it.
    packet->data = nullptr;
    packet->size = 0;
    EXPECT_EQ(muxer.error.code, AVERROR(EFBIG));
    EXPECT_EQ(muxer.error.where, "MCMuxerBase::WritePacket");
    EXPECT_EQ(muxer.error.message, "文件过大");
    // No header was written, so the refused packet leaves no file behind.
    EXPECT_FALSE(fs::exists(dir.File("out.mkv")));
}

// --- Tags ------------------------------------------------------------------------

TEST(CopyMetadata, CallersTagsWinOverTheInputs) {
    fhtest::TempDir dir;
    const std::string target = dir.File("out.mkv");
    MCConvertParam param;
    param.metadataTags.SetTitle(L"Caller title");
    std::string where;
    // CopyMetadata runs in the hook window between AddStream and WriteHead. It updates
    // param.metadataTags in place: the caller's title is kept and the input's artist is added.
    ASSERT_EQ(Remux(fhtest::MediaPath("cover_tags.mp3"), target, nullptr, &where,
                    [&](MCDeMuxerBase& demuxer, MCMuxerBase& muxer) {
                        EXPECT_EQ(CopyMetadata(param, demuxer, muxer), 0);
                    }),
              0)
        << where;
    EXPECT_EQ(param.metadataTags.GetTitle(), L"Caller title");
    EXPECT_EQ(param.metadataTags.GetArtist(), L"Artist A");
    const InputFile written(target);
    ASSERT_TRUE(written.Opened());
    EXPECT_EQ(written.Tag("TITLE"), "Caller title");
    EXPECT_EQ(written.Tag("ARTIST"), "Artist A");
}

// Ogg keeps its tags on the audio stream; they reach the output container and,
// for Ogg input, the output audio stream.
TEST(CopyMetadata, OggTagsComeFromTheAudioStream) {
    fhtest::TempDir dir;
    MCConvertParam param;
    MCMuxerBase muxer;
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("tags.ogg").c_str(), nullptr), 0);
    ASSERT_EQ(muxer.InitOutputFmt(dir.File("out.mka").c_str(), nullptr), 0);
    ParametersPtr parameters(avcodec_parameters_alloc());
    avcodec_parameters_copy(parameters.get(),
                            demuxer.FormatContext()->streams[demuxer.audioIndex]->codecpar);
    AVRational timeBase{1, 44100};
    ASSERT_EQ(muxer.AddStream(parameters.get(), &timeBase), 0);
    // Tags read from the Ogg audio stream go to the output container and to output stream 0.
    EXPECT_EQ(CopyMetadata(param, demuxer, muxer), 0);
    EXPECT_EQ(param.metadataTags.GetTitle(), L"Ogg Title");
    const AVFormatContext* output = muxer.FormatContext();
    const AVDictionaryEntry* title = av_dict_get(output->metadata, "TITLE", nullptr, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->value, "Ogg Title");
    const AVDictionaryEntry* streamTitle =
        av_dict_get(output->streams[0]->metadata, "TITLE", nullptr, 0);
    ASSERT_NE(streamTitle, nullptr);
    EXPECT_STREQ(streamTitle->value, "Ogg Title");
}

// The input audio stream's own tags follow it without replacing set ones.
TEST(CopyMetadata, AudioStreamTagsFollowWithoutOverwriting) {
    fhtest::TempDir dir;
    MCConvertParam param;
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("main_640x360_30fps.mp4").c_str(), nullptr), 0);
    const AVDictionaryEntry* handler = av_dict_get(
        demuxer.FormatContext()->streams[demuxer.audioIndex]->metadata, "handler_name", nullptr, 0);
    ASSERT_NE(handler, nullptr);
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(dir.File("out.mkv").c_str(), nullptr), 0);
    ParametersPtr parameters(avcodec_parameters_alloc());
    avcodec_parameters_copy(parameters.get(),
                            demuxer.FormatContext()->streams[demuxer.audioIndex]->codecpar);
    AVRational timeBase{1, 48000};
    ASSERT_EQ(muxer.AddStream(parameters.get(), &timeBase), 0);
    AVStream* out = muxer.FormatContext()->streams[0];
    av_dict_set(&out->metadata, "language", "chi", 0);
    // The output already says "chi" and the input is set to "eng", so a conflict exists.
    // CopyMetadata must add handler_name and leave language as "chi".
    av_dict_set(&demuxer.FormatContext()->streams[demuxer.audioIndex]->metadata, "language", "eng",
                0);
    EXPECT_EQ(CopyMetadata(param, demuxer, muxer), 0);
    const AVDictionaryEntry* copied = av_dict_get(out->metadata, "handler_name", nullptr, 0);
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->value, handler->value);
    EXPECT_STREQ(av_dict_get(out->metadata, "language", nullptr, 0)->value, "chi");
}

TEST(CopyMetadata, NeedsBothSidesOpen) {
    MCConvertParam param;
    MCDeMuxerBase demuxer;
    MCMuxerBase muxer;
    // Neither side was opened, so CopyMetadata refuses with EINVAL.
    EXPECT_EQ(CopyMetadata(param, demuxer, muxer), AVERROR(EINVAL));
}

// WAV takes its tags in the legacy code page.
TEST(CopyMetadata, WavGetsLegacyCodePageTags) {
    fhtest::TempDir dir;
    const std::string target = dir.File("out.wav");
    MCConvertParam param;
    MCDeMuxerBase demuxer;
    ASSERT_EQ(demuxer.InitDeMuxer(fhtest::MediaPath("cover_tags.mp3").c_str(), nullptr), 0);
    MCMuxerBase muxer;
    ASSERT_EQ(muxer.InitOutputFmt(target.c_str(), nullptr), 0);
    ParametersPtr parameters(avcodec_parameters_alloc());
    // Mono 16-bit PCM at 8000 Hz gives a block align of 2 bytes.
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_PCM_S16LE;
    parameters->sample_rate = 8000;
    parameters->format = AV_SAMPLE_FMT_S16;
    parameters->bits_per_coded_sample = 16;
    parameters->block_align = 2;
    av_channel_layout_default(&parameters->ch_layout, 1);
    AVRational timeBase{1, 8000};
    ASSERT_EQ(muxer.AddStream(parameters.get(), &timeBase), 0);
    ASSERT_EQ(CopyMetadata(param, demuxer, muxer), 0);
    ASSERT_EQ(muxer.WriteHead(nullptr), 0) << muxer.error.message;
    PacketPtr packet(av_packet_alloc());
    // Ten packets of 1600 bytes each hold 800 samples, 8000 samples in all, which is the 1.0 s
    // checked below.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(av_new_packet(packet.get(), 1600), 0);
        std::fill_n(packet->data, 1600, 0);
        packet->pts = packet->dts = i * 800;
        packet->duration = 800;
        ASSERT_EQ(muxer.WritePacket(packet.get()), 0);
    }
    ASSERT_EQ(muxer.WriteTrailer(), 0);

    const std::string bytes = ReadAll(target);
    // The source title must appear in the file as legacy code-page bytes and never as UTF-8.
    EXPECT_NE(bytes.find(platform::WideToGb18030(L"源标题")), std::string::npos);
    EXPECT_EQ(bytes.find("源标题"), std::string::npos);
    const InputFile written(target);
    ASSERT_TRUE(written.Opened());
    EXPECT_EQ(written.Codecs(), std::vector<AVCodecID>{AV_CODEC_ID_PCM_S16LE});
    EXPECT_NEAR(written.Seconds(), 1.0, 0.01);
}

}  // namespace
