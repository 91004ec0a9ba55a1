/*
 * Checks the hardware-encoder support: how x264 preset, tune and crf choices are rewritten for the
 * NVENC, Quick Sync and AMF families, how a family is read from an encoder name, how a hardware
 * context is tuned, the AMF runtime version floor, and the candidate encoder and decoder lists per
 * codec. The InjectedCandidates fixture builds parameters and options through
 * BuildStreamParameters. Each test then gives MCEnCoderHw a lambda that stands in for the
 * candidate list, so fallback can be driven by name. Failing hardware candidates are expected to
 * leave no recorded error; only a failure of the final software open is recorded.
 */
#include "engine/codec/encoder_hw.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "encode_support.h"
#include "engine/codec/hw_presets.h"
#include "engine/codec/hw_probes.h"
#include "engine/codec/stream_parameters.h"

namespace {

using enctest::X264Setting;
using Options = std::map<std::string, std::string>;

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
// continues after it, so the loop visits all of them. A null dictionary yields an empty map.
Options ToMap(const AVDictionary* dict) {
    Options map;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        map[e->key] = e->value;
    }
    return map;
}

// Flags 0 make a repeated key overwrite the earlier value, so the dictionary ends up matching the
// map.
void Fill(MCDictionary* dict, const Options& options) {
    for (const auto& [key, value] : options) {
        av_dict_set(dict->Address(), key.c_str(), value.c_str(), 0);
    }
}

// The x264 preset and tune of compression methods 0 and 2; kMethod0 is also what AppParam(0, ...)
// yields in the fixture below.
const Options kMethod0{{"preset", "veryfast"}, {"tune", "zerolatency"}};
const Options kMethod2{{"preset", "veryslow"}, {"tune", "film"}};

// options go into the mapping and mapped is the dictionary expected afterwards. The last four
// fields are the expected QSCALE flag state and quality fields. For example nvenc_crf_23 expects
// crf 23 with preset slower to become preset medium, QSCALE set, qmin 21 and qmax 26.
struct PresetCase {
    const char* name;
    MCHwFamily family;
    const char* encoder;  // an FFmpeg encoder of the family, or null
    Options options;
    Options mapped;
    // 0: fixed quality off; otherwise the qmin/qmax or global_quality to expect.
    bool fixedQuality;
    int qmin;
    int qmax;
    int globalQuality;
};

void PrintTo(const PresetCase& c, std::ostream* os) {
    *os << c.name;
}

class MapPreset : public ::testing::TestWithParam<PresetCase> {};

TEST_P(MapPreset, TranslatesTheX264Choice) {
    const PresetCase& c = GetParam();
    // Each call builds a fresh context, so the two mapping routes start from the same state. qmin
    // and qmax of -1 and global_quality 0 act as "untouched" markers.
    const auto check = [&c](const std::function<void(AVCodecContext*, AVDictionary**)>& map) {
        MCCodecContextPtr context(avcodec_alloc_context3(nullptr));
        context->qmin = -1;
        context->qmax = -1;
        context->global_quality = 0;
        // Quick Sync contexts start with QSCALE set, so the cases show whether mapping keeps the
        // flag (qsv_slow) or clears it for global_quality (qsv_crf_23 ends with 23).
        if (c.family == MCHwFamily::kQsv) context->flags |= AV_CODEC_FLAG_QSCALE;
        MCDictionary options;
        Fill(&options, c.options);
        map(context.get(), options.Address());
        EXPECT_EQ(ToMap(options.Get()), c.mapped);
        EXPECT_EQ((context->flags & AV_CODEC_FLAG_QSCALE) != 0, c.fixedQuality);
        EXPECT_EQ(context->qmin, c.qmin);
        EXPECT_EQ(context->qmax, c.qmax);
        EXPECT_EQ(context->global_quality, c.globalQuality);
    };
    // First route: the family is passed explicitly, which is the only route for AMF cases that
    // have no encoder name.
    check([&c](AVCodecContext* context, AVDictionary** options) {
        MapPresetForHardware(c.family, context, options);
    });
    // The family taken from the encoder's name gives the same.
    if (c.encoder != nullptr) {
        // Second route: the family must be derived from context->codec. That needs the encoder
        // compiled into the FFmpeg build, otherwise the test is skipped.
        const AVCodec* encoder = avcodec_find_encoder_by_name(c.encoder);
        if (encoder == nullptr) GTEST_SKIP() << c.encoder << " is not built into this FFmpeg";
        EXPECT_EQ(HwFamilyOf(encoder->name), c.family);
        check([encoder](AVCodecContext* context, AVDictionary** options) {
            context->codec = encoder;
            MapPresetForHardware(context, options);
        });
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Families, MapPreset,
    ::testing::Values(
        // NVENC drops "refs" and "tune".
        PresetCase{"nvenc_method0", MCHwFamily::kNvenc, "h264_nvenc", kMethod0,
                   {{"preset", "fast"}}, false, -1, -1, 0},
        PresetCase{"nvenc_method1", MCHwFamily::kNvenc, "hevc_nvenc", {{"preset", "medium"}},
                   {{"preset", "medium"}}, false, -1, -1, 0},
        PresetCase{"nvenc_method2", MCHwFamily::kNvenc, "h264_nvenc", kMethod2,
                   {{"preset", "slow"}}, false, -1, -1, 0},
        // The fastest x264 presets map to NVENC's fastest lossy preset, never to lossless.
        PresetCase{"nvenc_ultrafast_lossy", MCHwFamily::kNvenc, "h264_nvenc",
                   {{"preset", "ultrafast"}}, {{"preset", "fast"}}, false, -1, -1, 0},
        PresetCase{"nvenc_superfast_lossy", MCHwFamily::kNvenc, "h264_nvenc",
                   {{"preset", "superfast"}}, {{"preset", "fast"}}, false, -1, -1, 0},
        PresetCase{"nvenc_crf_23", MCHwFamily::kNvenc, "h264_nvenc",
                   {{"crf", "23"}, {"preset", "slower"}}, {{"preset", "medium"}}, true, 21, 26, 0},
        PresetCase{"nvenc_own_preset_kept", MCHwFamily::kNvenc, "h264_nvenc",
                   {{"preset", "p5"}, {"refs", "3"}}, {{"preset", "p5"}}, false, -1, -1, 0},
        // Quick Sync keeps "tune" unconsumed.
        PresetCase{"qsv_method0", MCHwFamily::kQsv, "h264_qsv", kMethod0,
                   {{"preset", "veryfast"}, {"refs", "1"}, {"tune", "zerolatency"}},
                   true, -1, -1, 0},
        PresetCase{"qsv_method2", MCHwFamily::kQsv, "vp9_qsv", kMethod2,
                   {{"preset", "veryslow"}, {"refs", "16"}, {"tune", "film"}}, true, -1, -1, 0},
        PresetCase{"qsv_slow", MCHwFamily::kQsv, "hevc_qsv", {{"preset", "slow"}},
                   {{"preset", "slow"}, {"refs", "5"}}, true, -1, -1, 0},
        PresetCase{"qsv_crf_23", MCHwFamily::kQsv, "h264_qsv", {{"crf", "23"}}, {},
                   false, -1, -1, 23},
        // AMF has no encoder in this FFmpeg: the family is given by name.
        PresetCase{"amf_method0", MCHwFamily::kAmf, nullptr, kMethod0,
                   {{"preset", "speed"}, {"refs", "1"}, {"tune", "zerolatency"}},
                   false, -1, -1, 0},
        PresetCase{"amf_method2", MCHwFamily::kAmf, nullptr, kMethod2,
                   {{"preset", "quality"}, {"refs", "16"}, {"tune", "film"}}, false, -1, -1, 0},
        PresetCase{"amf_medium", MCHwFamily::kAmf, nullptr, {{"preset", "medium"}},
                   {{"preset", "balanced"}, {"refs", "2"}}, false, -1, -1, 0},
        PresetCase{"amf_crf_23", MCHwFamily::kAmf, nullptr, {{"crf", "23"}, {"preset", "faster"}},
                   {{"preset", "speed"}, {"refs", "2"}}, true, 21, 26, 0},
        // Not a hardware family: nothing changes.
        PresetCase{"software_untouched", MCHwFamily::kNone, "libx264rgb",
                   {{"crf", "23"}, {"preset", "veryfast"}, {"tune", "film"}},
                   {{"crf", "23"}, {"preset", "veryfast"}, {"tune", "film"}}, false, -1, -1, 0}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(HwFamily, ByNameEnding) {
    // Only the name's ending decides the family; an empty name or a software encoder gives kNone.
    EXPECT_EQ(HwFamilyOf("h264_nvenc"), MCHwFamily::kNvenc);
    EXPECT_EQ(HwFamilyOf("hevc_amf"), MCHwFamily::kAmf);
    EXPECT_EQ(HwFamilyOf("vp9_qsv"), MCHwFamily::kQsv);
    EXPECT_EQ(HwFamilyOf("libx264"), MCHwFamily::kNone);
    EXPECT_EQ(HwFamilyOf(""), MCHwFamily::kNone);
}

TEST(TuneHwEncoderContext, QuickSyncGetsNoBFrames) {
    // Runs the same tuning on one Quick Sync and one NVENC encoder so the B-frame difference
    // between families shows side by side.
    for (const char* name : {"h264_qsv", "h264_nvenc"}) {
        SCOPED_TRACE(name);
        const AVCodec* encoder = avcodec_find_encoder_by_name(name);
        if (encoder == nullptr) GTEST_SKIP() << name << " is not built into this FFmpeg";
        MCCodecContextPtr context(avcodec_alloc_context3(encoder));
        context->width = 320;
        context->height = 240;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = {1, 25};
        MCDictionary options;
        Fill(&options, kMethod0);
        // The first argument is null here, and the tuning still reads everything it needs from the
        // context and the options.
        TuneHwEncoderContext(nullptr, context.get(), options.Address());
        const bool qsv = HwFamilyOf(name) == MCHwFamily::kQsv;
        // Quick Sync is expected to get no B-frames at all, while NVENC gets up to 2, with
        // has_b_frames reporting 1 frame of reordering delay.
        EXPECT_EQ(context->max_b_frames, qsv ? 0 : 2);
        EXPECT_EQ(context->has_b_frames, qsv ? 0 : 1);
        // The tuning took the encoder's own pixel formats (Quick Sync: NV12 first).
        EXPECT_EQ(context->pix_fmt, qsv ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P);
        // The preset follows the family's mapping: NVENC turns veryfast into fast, as in
        // nvenc_method0, while Quick Sync keeps veryfast.
        EXPECT_EQ(ToMap(options.Get()).at("preset"), qsv ? "veryfast" : "fast");
    }
}

// usable is the expected answer of AmfRuntimeVersionUsable for version.
struct VersionCase {
    const char* name;
    MCFileVersion version;
    bool usable;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.name;
}

class AmfVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(AmfVersion, FromOneFourFourOn) {
    EXPECT_EQ(AmfRuntimeVersionUsable(GetParam().version), GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P(Cases, AmfVersion,
                         ::testing::Values(VersionCase{"v1_4_4", {1, 4, 4, 0}, true},
                                           VersionCase{"v1_4_10", {1, 4, 10, 0}, true},
                                           VersionCase{"v2_0_5_newer", {2, 0, 5, 0}, true},
                                           VersionCase{"v1_5_0", {1, 5, 0, 0}, true},
                                           VersionCase{"v1_4_3", {1, 4, 3, 999}, false},
                                           VersionCase{"v1_3_99", {1, 3, 99, 0}, false},
                                           VersionCase{"v0_9_9", {0, 9, 9, 9}, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Expects a test machine with no AMF runtime: the version read comes back empty, and the usability
// check agrees with it.
TEST(AmfVersion, NoRuntimeOnThisSystem) {
    EXPECT_FALSE(ReadAmfRuntimeVersion().has_value());
    EXPECT_FALSE(IsAmfRuntimeUsable());
}

TEST(HwCandidates, EncodersPerCodec) {
    using Names = std::vector<std::string>;
    // The order is NVENC first, then Quick Sync. VP9 has only Quick Sync, and audio codecs or
    // MPEG-4 get no hardware candidates.
    EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_H264), (Names{"h264_nvenc", "h264_qsv"}));
    EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_HEVC), (Names{"hevc_nvenc", "hevc_qsv"}));
    EXPECT_EQ(GetHwEncoderNames(AV_CODEC_ID_VP9), (Names{"vp9_qsv"}));
    EXPECT_TRUE(GetHwEncoderNames(AV_CODEC_ID_AAC).empty());
    EXPECT_TRUE(GetHwEncoderNames(AV_CODEC_ID_MPEG4).empty());
}

TEST(HwCandidates, DecodersWithoutDevices) {
    // Without a QSV or CUDA device only the software decoder name is expected, so a machine that
    // has one would give a different list.
    if (IsHwDeviceAvailable(AV_HWDEVICE_TYPE_QSV) || IsHwDeviceAvailable(AV_HWDEVICE_TYPE_CUDA)) {
        GTEST_SKIP() << "this machine has a hardware decoding device";
    }
    EXPECT_EQ(GetHwDecoderNames(AV_CODEC_ID_H264), std::vector<std::string>{"h264"});
    // An id no codec uses gives an empty list rather than a failure.
    EXPECT_TRUE(GetHwDecoderNames(987654).empty());
}

// A stream set up as the application's road sets it, for an injected candidate list.
class InjectedCandidates : public ::testing::Test {
protected:
    void SetUp() override {
        // The mp4 context only holds the source stream; nothing is written to it.
        input_ = enctest::NewOutput("mp4");
        AVStream* stream =
            enctest::AddVideoStream(input_.get(), AV_CODEC_ID_H264, 320, 240, {25, 1});
        // Builds parameters, options and time base as the application's Init state does, here for
        // method 0 at 300000 bit/s.
        ASSERT_EQ(BuildStreamParameters(enctest::AppParam(0, 300000), AV_CODEC_ID_H264, stream,
                                        &parameters_, options_.Address(), &timeBase_),
                  0);
    }

    int Open(MCEnCoderHw& encoder) {
        // Passes the fixture's own options so the tests can see afterwards which keys the opened
        // encoder left unconsumed.
        return encoder.InitEnCoder(parameters_.get(), timeBase_, options_.Address(), nullptr);
    }

    enctest::FormatContextPtr input_;
    MCCodecParametersPtr parameters_;
    MCDictionary options_;
    // An unset time base until BuildStreamParameters fills it in SetUp.
    AVRational timeBase_{0, 1};
};

TEST_F(InjectedCandidates, FirstThatOpensWinsWithTheCallersOptions) {
    // h264_nvenc fails without its driver after dropping "tune"; libx264rgb must
    // still get "tune" zerolatency.
    MCEnCoderHw encoder([](int) {
        // Three kinds of failure and success in order: a name FFmpeg cannot find, an encoder that
        // cannot open without its driver, and a software encoder that opens.
        return std::vector<std::string>{"no_such_encoder", "h264_nvenc", "libx264rgb"};
    });
    ASSERT_EQ(Open(encoder), 0);
    EXPECT_STREQ(encoder.CodecContext()->codec->name, "libx264rgb");
    EXPECT_TRUE(encoder.error.message.empty());
    // OpenOptions must be the caller's options as given, including the tune that the NVENC mapping
    // dropped, not a copy altered by the failed candidate.
    EXPECT_EQ(ToMap(encoder.OpenOptions()), kMethod0);
    // A null dictionary means libx264rgb consumed every key and none were left over.
    EXPECT_EQ(options_.Get(), nullptr) << "x264 took every option";
    const std::string settings = enctest::EncodeVideoAndReadX264Settings(encoder, 5);
    // subme 2 comes from veryfast and mbtree 0 from zerolatency, which proves the tune reached
    // x264; bframes 2 is the engine's own setting.
    EXPECT_EQ(X264Setting(settings, "subme"), "2") << settings;
    EXPECT_EQ(X264Setting(settings, "mbtree"), "0") << settings;
    EXPECT_EQ(X264Setting(settings, "bframes"), "2") << settings;
}

// When every candidate fails, the encoder falls back to libx264 for H.264 and the recorded error
// stays empty.
TEST_F(InjectedCandidates, AllFailingFallsBackToSoftwareWithoutRecording) {
    MCEnCoderHw encoder([](int) {
        return std::vector<std::string>{"no_such_encoder", "h264_nvenc", "h264_qsv"};
    });
    ASSERT_EQ(Open(encoder), 0);
    EXPECT_STREQ(encoder.CodecContext()->codec->name, "libx264");
    EXPECT_TRUE(encoder.error.message.empty());
    EXPECT_EQ(ToMap(encoder.OpenOptions()), kMethod0);
}

TEST_F(InjectedCandidates, OnlyTheSoftwareFailureIsRecorded) {
    // A preset no encoder accepts: NVENC fails for lack of a driver, then libx264 refuses the
    // preset with EINVAL.
    av_dict_set(options_.Address(), "preset", "no_such_preset", 0);
    MCEnCoderHw encoder([](int) {
        return std::vector<std::string>{"no_such_encoder", "h264_nvenc"};
    });
    EXPECT_EQ(Open(encoder), AVERROR(EINVAL));
    EXPECT_EQ(encoder.CodecContext(), nullptr);
    EXPECT_EQ(encoder.error.code, AVERROR(EINVAL));
    // The recorded place is the software open in the base class, not the hardware loop.
    EXPECT_EQ(encoder.error.where, "MCEnCoderBase::InitEnCoder");
}

TEST_F(InjectedCandidates, EmptyListGoesStraightToSoftware) {
    int asked = 0;
    // Counts calls so the test can check the list is asked for exactly once, with the stream's
    // codec id.
    MCEnCoderHw encoder([&asked](int codecId) {
        ++asked;
        EXPECT_EQ(codecId, AV_CODEC_ID_H264);
        return std::vector<std::string>{};
    });
    ASSERT_EQ(Open(encoder), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_STREQ(encoder.CodecContext()->codec->name, "libx264");
}

TEST(HwEncoderAudio, NoCandidateIsAskedForAudio) {
    enctest::FormatContextPtr input = enctest::NewOutput("mp4");
    AVStream* stream =
        enctest::AddAudioStream(input.get(), AV_CODEC_ID_AAC, 48000, 2, AV_SAMPLE_FMT_FLTP);
    MCConvertParam param;
    // The bit rate is given in kbit/s.
    param.audioBitRate = 128;
    MCCodecParametersPtr parameters;
    MCDictionary options;
    AVRational timeBase{0, 1};
    ASSERT_EQ(BuildStreamParameters(param, AV_CODEC_ID_AAC, stream, &parameters, options.Address(),
                                    &timeBase),
              0);
    int asked = 0;
    // Would offer libopus if it were asked; the encoder must still pick aac, since audio never
    // consults the hardware list.
    MCEnCoderHw encoder([&asked](int) {
        ++asked;
        return std::vector<std::string>{"libopus"};
    });
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), timeBase, nullptr, nullptr), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_STREQ(encoder.CodecContext()->codec->name, "aac");
}

}  // namespace
