// Reverse playback end to end: outputs read back with FFmpeg against their
// sources, windows that come out empty, seeks that fail and windows too large
// to hold.

#include "engine/pipeline/up_end_hook.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "decoded_media.h"
#include "e2e_support.h"
#include "engine/io/demuxer.h"
#include "engine/pipeline/convert_states.h"
#include "engine/pipeline/state_init.h"
#include "engine/pipeline/state_machine.h"
#include "engine/task_runner.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

// Runs once at static initialisation, so FFmpeg logs only errors during these tests.
const bool kQuietFfmpeg = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

// Reverse playback, with the output fitted into a 160 by 120 frame.
MCConvertParam ReverseParam() {
    MCConvertParam param;
    param.effect.reverse = true;
    param.width = 160;
    param.height = 120;
    return param;
}

// Seeks as FFmpeg does and notes every target.
class SeekLogDeMuxer final : public MCDeMuxerBase {
public:
    explicit SeekLogDeMuxer(std::vector<int64_t>* targets) : targets_(targets) {}
    // Records the target, then seeks through the base class, so the run behaves as usual while the
    // test sees every target in order.
    int SeekStream(int stream, int64_t timestamp, bool toStart) override {
        targets_->push_back(timestamp);
        return MCDeMuxerBase::SeekStream(stream, timestamp, toStart);
    }

private:
    std::vector<int64_t>* targets_;
};

// An input on which every seek fails.
class NoSeekDeMuxer final : public MCDeMuxerBase {
public:
    explicit NoSeekDeMuxer(std::vector<int64_t>* targets) : targets_(targets) {}
    // Every seek records its target and fails with EIO, with an error that names this method, as
    // the failure test below expects.
    int SeekStream(int, int64_t timestamp, bool) override {
        targets_->push_back(timestamp);
        SetMCError(&error, AVERROR(EIO), "NoSeekDeMuxer::SeekStream");
        return AVERROR(EIO);
    }

private:
    std::vector<int64_t>* targets_;
};

template <typename DeMuxer>
class InitWith final : public StateInit {
public:
    explicit InitWith(std::vector<int64_t>* targets) : targets_(targets) {}

protected:
    int OpenInput(StateMachine& machine) override {
        // Installed before the base OpenInput runs, so that the base opens the input through the
        // test demuxer.
        machine.demuxer = std::make_unique<DeMuxer>(targets_);
        return StateInit::OpenInput(machine);
    }

private:
    std::vector<int64_t>* targets_;
};

template <typename DeMuxer>
StateFactory StatesWith(std::vector<int64_t>* targets) {
    // Each call builds the full conversion table with only the init state replaced; the targets
    // pointer is captured, so the vector must outlive the runner.
    return [targets] {
        StateTable table = MakeConvertStates();
        table[kStateInit] = std::make_unique<InitWith<DeMuxer>>(targets);
        return table;
    };
}

// ---- pictures and sound backwards ---------------------------------------------

struct ReverseCase {
    const char* name;
    const char* source;
    double secondsPerFrame;
};

void PrintTo(const ReverseCase& c, std::ostream* out) {
    *out << c.name;
}

class ReversePlaybackTest : public ::testing::TestWithParam<ReverseCase> {};

TEST_P(ReversePlaybackTest, PicturesComeLastFirstOnAForwardTimeline) {
    const ReverseCase& c = GetParam();
    const std::string source = fhtest::MediaPath(c.source);
    fhtest::TempDir dir;
    const std::string output = dir.File("reversed.mp4");
    MCTaskRunner runner;
    ASSERT_EQ(runner.Convert(source, output, ReverseParam()), 0) << runner.GetLastError().message;

    const std::vector<e2e::Picture> in = decoded::Pictures(source);
    const std::vector<e2e::Picture> out = decoded::Pictures(output);
    ASSERT_GE(in.size(), 10u);
    ASSERT_EQ(out.size(), in.size());
    // Index of the last picture.
    const size_t last = in.size() - 1;
    // Checks the first, second, middle and last output pictures.
    for (size_t i : {size_t{0}, size_t{1}, last / 2, last}) {
        SCOPED_TRACE(i);
        // Output picture i is source picture last - i, not one of its
        // neighbours (the source moves every frame).
        const size_t match = last - i;
        const double same = e2e::MeanDifference(out[i], in[match]);
        EXPECT_LT(same, 2.5);
        if (match > 0) {
            // Being closer to the match than to either neighbour shows that the exact picture was
            // chosen.
            EXPECT_LT(same, e2e::MeanDifference(out[i], in[match - 1]));
        }
        if (match < last) {
            EXPECT_LT(same, e2e::MeanDifference(out[i], in[match + 1]));
        }
    }

    const e2e::StreamFacts video = e2e::ReadMedia(output).First(AVMEDIA_TYPE_VIDEO);
    const e2e::StreamFacts sourceVideo = e2e::ReadMedia(source).First(AVMEDIA_TYPE_VIDEO);
    EXPECT_TRUE(video.TimestampsStrictlyIncrease());
    EXPECT_NEAR(video.StartSeconds(), 0, 1e-3);
    // The output lasts as long as the source's video span, within two frames.
    EXPECT_NEAR(video.EndSeconds(), sourceVideo.EndSeconds() - sourceVideo.StartSeconds(),
                c.secondsPerFrame * 2);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ReversePlaybackTest,
    ::testing::Values(ReverseCase{"TwelveSecondsInWindows", "reverse_12s.mp4", 0.1},
                      ReverseCase{"UnknownDurationInOneWindow", "unknown_duration.mkv", 0.04}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ReversePlayback, WindowsStepBackFromTheEnd) {
    const std::string source = fhtest::MediaPath("reverse_12s.mp4");
    fhtest::TempDir dir;
    std::vector<int64_t> seeks;
    MCTaskRunner runner(StatesWith<SeekLogDeMuxer>(&seeks));
    ASSERT_EQ(runner.Convert(source, dir.File("reversed.mp4"), ReverseParam()), 0);
    // The first window ends 100 us before the end and is read from 5 s
    // earlier; each next one ends before the earliest frame of the last.
    ASSERT_GE(seeks.size(), 2u);
    // For the 12 s source, 12000000 - 100 - 5000000 gives a first target of 6999900 us.
    EXPECT_EQ(seeks.front(), 12000000 - 100 - 5000000);
    // Each later target lies strictly before the one before it, with at most six seeks in all.
    for (size_t i = 1; i < seeks.size(); ++i) EXPECT_LT(seeks[i], seeks[i - 1]);
    EXPECT_LE(seeks.size(), 6u);
}

TEST(ReversePlayback, SoundPlaysBackwards) {
    const std::string source = fhtest::MediaPath("reverse_12s.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("reversed.mp4");
    MCTaskRunner runner;
    ASSERT_EQ(runner.Convert(source, output, ReverseParam()), 0) << runner.GetLastError().message;

    const decoded::Sound in = decoded::Samples(source);
    const decoded::Sound out = decoded::Samples(output);
    ASSERT_EQ(out.channels, 2);
    // Samples are interleaved, so dividing the count by channels and sample rate gives seconds.
    const double seconds = static_cast<double>(out.samples.size()) / out.channels / out.sampleRate;
    EXPECT_NEAR(seconds, 12, 0.2);
    // The source swells from silence; backwards it starts loud and fades out,
    // second by second.
    EXPECT_LT(decoded::Rms(in, 0, 1), decoded::Rms(in, 11, 12) / 5);
    double previous = 1e9;
    // Every other second from 0 to 10: output second s must match source second 11 - s to 12 - s
    // and be quieter than the last one checked; previous starts at 1e9, so the first check always
    // passes.
    for (int second = 0; second < 12; second += 2) {
        SCOPED_TRACE(second);
        const double level = decoded::Rms(out, second, second + 1);
        EXPECT_NEAR(level, decoded::Rms(in, 11 - second, 12 - second), 0.05);
        EXPECT_LT(level, previous);
        previous = level;
    }
}

struct SoundOnlyCase {
    const char* name;
    const char* source;
    const char* output;
    // Zero means sound alone; one means a single cover picture kept through the run.
    int covers;  // cover pictures in source and output
};

void PrintTo(const SoundOnlyCase& c, std::ostream* out) {
    *out << c.name;
}

class ReverseSoundOnlyTest : public ::testing::TestWithParam<SoundOnlyCase> {};

TEST_P(ReverseSoundOnlyTest, KeepsLengthAndCover) {
    const SoundOnlyCase& c = GetParam();
    const std::string source = fhtest::MediaPath(c.source);
    fhtest::TempDir dir;
    const std::string output = dir.File(c.output);
    MCTaskRunner runner;
    ASSERT_EQ(runner.Convert(source, output, ReverseParam()), 0) << runner.GetLastError().message;
    const e2e::MediaFacts facts = e2e::ReadMedia(output);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 1);
    EXPECT_NEAR(facts.duration, e2e::ReadMedia(source).duration, 0.06);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), c.covers);
    if (c.covers > 0) {
        // The cover stays a single packet rather than being repeated.
        EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO).packets.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ReverseSoundOnlyTest,
    ::testing::Values(SoundOnlyCase{"AacInMp4", "row_audio_only.m4a", "reversed.m4a", 0},
                      SoundOnlyCase{"Mp3WithCover", "cover_tags.mp3", "reversed.mp3", 1}),
    [](const auto& test) { return std::string(test.param.name); });

// A seek into the transport stream lands where nothing can be decoded before
// the window's end: the next window reaches further back instead of creeping
// 100 us at a time.
TEST(ReversePlayback, EmptyWindowsWidenTheSeek) {
    const std::string source = fhtest::MediaPath("one_keyframe_6s.ts");
    fhtest::TempDir dir;
    const std::string output = dir.File("reversed.mp4");
    std::vector<int64_t> seeks;
    MCTaskRunner runner(StatesWith<SeekLogDeMuxer>(&seeks));
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(runner.Convert(source, output, ReverseParam()), 0) << runner.GetLastError().message;
    // Finishing within 30 s and four seeks shows the windows widened instead of stepping 100 us at
    // a time.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    EXPECT_LE(seeks.size(), 4u);

    const std::vector<e2e::Picture> in = decoded::Pictures(source);
    const std::vector<e2e::Picture> out = decoded::Pictures(output);
    ASSERT_EQ(out.size(), in.size());
    // The first output picture matches the source's last.
    EXPECT_LT(e2e::MeanDifference(out.front(), in.back()), 4.0);
}

// ---- failures leave no output ----------------------------------------------------

TEST(ReversePlaybackFailure, TenFailedSeeksFailTheRun) {
    const std::string source = fhtest::MediaPath("reverse_12s.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("reversed.mp4");
    std::vector<int64_t> seeks;
    MCTaskRunner runner(StatesWith<NoSeekDeMuxer>(&seeks));
    EXPECT_EQ(runner.Convert(source, output, ReverseParam()), AVERROR(EIO));
    // Exactly kSeekAttempts seeks are tried before the run gives up with EIO.
    EXPECT_EQ(seeks.size(), static_cast<size_t>(UpEndHook::kSeekAttempts));
    EXPECT_EQ(runner.GetLastError().where, "NoSeekDeMuxer::SeekStream");
    EXPECT_FALSE(fs::exists(output));
}

TEST(ReversePlaybackFailure, AWindowTooLargeToHoldFails) {
    const std::string source = fhtest::MediaPath("sparse_4k_60fps.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("reversed.mp4");
    MCTaskRunner runner;
    // The failure comes with ENOMEM from UpEndHook::StatePrepare, and no output file is created.
    EXPECT_EQ(runner.Convert(source, output, ReverseParam()), AVERROR(ENOMEM));
    EXPECT_EQ(runner.GetLastError().where, "UpEndHook::StatePrepare");
    EXPECT_FALSE(fs::exists(output));
}

TEST(ReversePlaybackFailure, AStoppedRunLeavesNoOutput) {
    const std::string source = fhtest::MediaPath("reverse_12s.mp4");
    fhtest::TempDir dir;
    const std::string output = dir.File("reversed.mp4");
    MCTaskRunner runner;
    e2e::RecordingListener listener;
    // Stopped at the first picture written: windows are still to come.
    listener.onReport = [&runner](const e2e::Report& report) {
        // Stops at the first write report and answers true for it.
        if (report.write) runner.Stop();
        return report.write;
    };
    runner.SetListener(&listener);
    EXPECT_EQ(runner.Convert(source, output, ReverseParam()), AVERROR_EXIT);
    // The stopped run removes or never creates its output.
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
