// Silent tracks end to end: outputs of MCTaskRunner::PadAudio read back with
// FFmpeg.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/pipeline/pad_audio_hook.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "decoded_media.h"
#include "e2e_support.h"
#include "engine/io/muxer.h"
#include "engine/task_runner.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

// Runs once during static initialisation, before any test starts, so FFmpeg prints only errors;
// the bool only exists to run the lambda.
const bool kQuietFfmpeg = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

// One output variant: the name becomes the gtest case name, allowStreamCopy goes to
// MCConvertParam, and the extension of output selects the container.
struct PadCase {
    const char* name;
    bool allowStreamCopy;
    const char* output;
};

// gtest calls this to print the parameter, so failure messages show the case name and not raw
// struct bytes.
void PrintTo(const PadCase& c, std::ostream* out) {
    *out << c.name;
}

class SilentTrackTest : public ::testing::TestWithParam<PadCase> {};

// Pads a source that has no audio and checks that the output has one video and one 44100 Hz stereo
// audio track, that both tracks start and end within 0.1 s of each other, and that the decoded
// samples are near silent.
TEST_P(SilentTrackTest, LastsAsLongAsThePictures) {
    const PadCase& c = GetParam();
    const std::string source = fhtest::MediaPath("no_audio.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File(c.output);
    MCConvertParam param;
    param.allowStreamCopy = c.allowStreamCopy;
    MCTaskRunner runner;
    ASSERT_EQ(runner.PadAudio(source, output, param), 0) << runner.GetLastError().message;

    const e2e::MediaFacts facts = e2e::ReadMedia(output);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), 1);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 1);
    const e2e::StreamFacts& audio = facts.First(AVMEDIA_TYPE_AUDIO);
    const e2e::StreamFacts& video = facts.First(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.channels, 2);
    // The audio codec the engine gives the format.
    MCMuxerBase muxer;
    // A second muxer is opened on a probe file with the same extension only to ask which audio
    // codec the container gets by default; the distinct name keeps it apart from the real output.
    ASSERT_EQ(muxer.InitOutputFmt(dir.File(std::string("probe_") + c.output).c_str(), nullptr), 0);
    int videoCodec = 0;
    int audioCodec = 0;
    int textCodec = 0;
    int bitmapCodec = 0;
    muxer.GetDefaultCodecs(&videoCodec, &audioCodec, &textCodec, &bitmapCodec);
    EXPECT_EQ(audio.codec, avcodec_get_name(static_cast<AVCodecID>(audioCodec)));
    EXPECT_NEAR(audio.EndSeconds(), video.EndSeconds(), 0.1);
    EXPECT_NEAR(audio.StartSeconds(), video.StartSeconds(), 0.1);
    EXPECT_TRUE(audio.TimestampsStrictlyIncrease());

    const decoded::Sound sound = decoded::Samples(output);
    // Length in seconds from the decoded samples: total samples divided by channels and rate, e.g.
    // 441000 / 2 / 44100 = 5 s, which must match the video span within 0.1 s.
    EXPECT_NEAR(static_cast<double>(sound.samples.size()) / sound.channels / sound.sampleRate,
                video.EndSeconds() - video.StartSeconds(), 0.1);
    EXPECT_LT(decoded::Rms(sound, 0, 10), 1e-4);
}

// Stream copy is tried only into MP4; the last lambda turns each case name into its test name.
INSTANTIATE_TEST_SUITE_P(Outputs, SilentTrackTest,
                         ::testing::Values(PadCase{"CopiedPicturesIntoMp4", true, "padded.mp4"},
                                           PadCase{"EncodedPicturesIntoMp4", false, "padded.mp4"},
                                           PadCase{"EncodedPicturesIntoMatroska", false,
                                                   "padded.mkv"}),
                         [](const auto& test) { return std::string(test.param.name); });

// When the source already has sound, PadAudio adds nothing, keeps that track, and keeps the
// duration within 0.1 s.
TEST(SilentTrack, AnInputWithSoundKeepsItsOwn) {
    const std::string source = fhtest::MediaPath("small_320x240.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("padded.mp4");
    MCTaskRunner runner;
    ASSERT_EQ(runner.PadAudio(source, output, MCConvertParam{}), 0);
    const e2e::MediaFacts facts = e2e::ReadMedia(output);
    EXPECT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 1);
    // The 440 Hz tone, not silence.
    EXPECT_GT(decoded::Rms(decoded::Samples(output), 0, 1), 0.02);
    EXPECT_NEAR(facts.duration, e2e::ReadMedia(source).duration, 0.1);
}

// With keepAudio false, PadAudio still succeeds but the output has no audio track at all.
TEST(SilentTrack, NoneWhenSoundIsNotKept) {
    const std::string source = fhtest::MediaPath("no_audio.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("padded.mp4");
    MCConvertParam param;
    param.keepAudio = false;
    MCTaskRunner runner;
    ASSERT_EQ(runner.PadAudio(source, output, param), 0);
    EXPECT_EQ(e2e::ReadMedia(output).Count(AVMEDIA_TYPE_AUDIO), 0);
}

TEST(SilentTrack, AnAudioCodecWithoutEncoderFailsWithoutOutput) {
    const std::string source = fhtest::MediaPath("no_audio.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("padded.mkv");
    MCConvertParam param;
    // COOK can be decoded by FFmpeg but not encoded, so no audio encoder can be opened.
    param.codecIds[AVMEDIA_TYPE_AUDIO] = AV_CODEC_ID_COOK;  // decoded only
    MCTaskRunner runner;
    EXPECT_EQ(runner.PadAudio(source, output, param), AVERROR_ENCODER_NOT_FOUND);
    // The error records the state that failed, and no partial output file may be left behind.
    EXPECT_EQ(runner.GetLastError().where, "StateInitPadAudio::StateHandle");
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
