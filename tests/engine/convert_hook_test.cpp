/*
 * Tests ConvertHook, which the StateMachine consults around its steps: it sends read and write
 * progress to the runner's listener, thins decoded frames by frameRateFactor, stops the run once
 * the runner is stopped, and takes rate and duration from the demuxer. Scripted states replace the
 * real pipeline, so each test sets bytesRead, lastReadDts, packets and frames directly. ProbedHook
 * swaps the hook's view of the input and the encoder time base for a FakeMedia context. Each test
 * builds the machine from a Script, gives the hook a runner with a RecordingListener, attaches it
 * with SetHook, runs, and then compares the recorded reports or counts.
 */
#include "engine/pipeline/convert_hook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "engine/io/demuxer.h"
#include "engine/pipeline/base_codec.h"
#include "engine/pipeline/state_machine.h"
#include "platform/utf.h"
#include "recording_listener.h"
#include "scripted_states.h"
#include "support/test_media.h"

namespace {

using fhtest::Script;
using fhtest::ScriptedState;
using fhtest::StepOutcome;

using fhtest::RecordingListener;
using fhtest::Report;
using fhtest::Side;

// A hook whose view of the demuxer and encoders is set by the test.
class ProbedHook final : public ConvertHook {
public:
    // This context is returned in place of the demuxer's, so durations and rates come from
    // FakeMedia.
    AVFormatContext* input = nullptr;
    // This time base is used for the dts of encoded packets.
    AVRational encoderTimeBase{0, 0};

protected:
    AVFormatContext* InputFormat(StateMachine&) override { return input; }
    AVRational EncoderTimeBase(StateMachine&, int) override { return encoderTimeBase; }
};

struct FormatFree {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};

// A format context with a video stream (time base 1/90000) and a second
// stream (time base 1/1000) for the output side.
class FakeMedia {
public:
    // An output context is used only as a holder of streams. The duration is in AV_TIME_BASE
    // units, and any failed allocation leaves Ready false, which each test asserts.
    FakeMedia(AVRational frameRate, int64_t duration) {
        AVFormatContext* raw = nullptr;
        avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr);
        context_.reset(raw);
        if (!context_) return;
        video = avformat_new_stream(raw, nullptr);
        other = avformat_new_stream(raw, nullptr);
        if (video == nullptr || other == nullptr) return;
        video->time_base = AVRational{1, 90000};
        video->r_frame_rate = frameRate;
        video->avg_frame_rate = frameRate;
        other->time_base = AVRational{1, 1000};
        raw->duration = duration;
    }

    bool Ready() const { return context_ && video != nullptr && other != nullptr; }
    AVFormatContext* Context() const { return context_.get(); }

    AVStream* video = nullptr;
    AVStream* other = nullptr;

private:
    std::unique_ptr<AVFormatContext, FormatFree> context_;
};

struct CountdownCase {
    const char* name;
    Side side;
};

void PrintTo(const CountdownCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertHookCountdown : public ::testing::TestWithParam<CountdownCase> {};

// Every packet adds one byte, so a report's done value names the packet.
TEST_P(ConvertHookCountdown, ReportsThe1st12thAnd23rdPacket) {
    const CountdownCase& c = GetParam();
    // The input size is 1000. Init sends the run into the read loop or the encode-and-mux loop,
    // depending on the side under test.
    const auto init = [&c](StateMachine& m) {
        m.inputSize = 1000;
        return StepOutcome{0, c.side == Side::kRead ? kStateDeMux : kStateEnCode};
    };
    const auto demux = [](StateMachine& m) {
        ++m.bytesRead;
        // Packets are counted 1 to 25, and the 25th ends the run.
        return StepOutcome{0, m.bytesRead < 25 ? kStateDeMux : kStateEnd};
    };
    const auto encode = [](StateMachine& m) {
        ++m.bytesRead;
        return StepOutcome{0, kStateMux};
    };
    const auto mux = [](StateMachine& m) {
        return StepOutcome{0, m.bytesRead < 25 ? kStateEnCode : kStateEnd};
    };
    MCConvertParam param;
    // With an interval of 10 the expected reports fall at packets 1, 12 and 23, and the last
    // packets are never reported.
    param.progressInterval = 10;
    StateMachine machine(
        param, "in.mp4", "out.mp4",
        Script(
            {{kStateInit, init}, {kStateDeMux, demux}, {kStateEnCode, encode}, {kStateMux, mux}}));
    MCBaseCodec runner;
    RecordingListener listener;
    runner.SetListener(&listener);
    ConvertHook hook;
    hook.runner = &runner;
    machine.SetHook(&hook);

    ASSERT_EQ(machine.Run(), 0);
    const Side other = c.side == Side::kRead ? Side::kWrite : Side::kRead;
    const std::vector<Report> expected{
        {c.side, L"in.mp4", 1, 1000}, {c.side, L"in.mp4", 12, 1000}, {c.side, L"in.mp4", 23, 1000}};
    EXPECT_EQ(listener.Of(c.side), expected);
    EXPECT_TRUE(listener.Of(other).empty());
}

INSTANTIATE_TEST_SUITE_P(Sides, ConvertHookCountdown,
                         ::testing::Values(CountdownCase{"Read", Side::kRead},
                                           CountdownCase{"Write", Side::kWrite}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ReportCase {
    const char* name;
    int64_t duration;
    int state;  // the step that hands over the packet
    int next;
    bool copied;
    // Copied packets use the output stream's 1/1000 base. Encoded packets use the hook's 1/90000
    // encoder base.
    int64_t dts;  // the packet's, in the output stream's (copied) or encoder's time base
    std::optional<Report> read;
    std::optional<Report> write;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertHookReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ConvertHookReports, MeasureAgainstDurationOrFileSize) {
    const ReportCase& c = GetParam();
    FakeMedia media(AVRational{25, 1}, c.duration);
    ASSERT_TRUE(media.Ready());

    const auto handOver = [&c, &media](StateMachine& m) {
        // Progress stands at 500 of 1000 bytes and 2 s of read time in microseconds. The packet is
        // audio, and its stream copy flag comes from the row.
        m.bytesRead = 500;
        m.inputSize = 1000;
        m.lastReadDts = 2'000'000;
        m.curKind = AVMEDIA_TYPE_AUDIO;
        m.streamCopy[AVMEDIA_TYPE_AUDIO] = c.copied;
        m.outStreams[AVMEDIA_TYPE_AUDIO] = media.other;
        m.packet->dts = c.dts;
        return StepOutcome{0, c.next};
    };
    const auto end = [](StateMachine&) { return StepOutcome{0, kStateEnd}; };
    // DeCode and Mux end the run immediately, so each case yields at most one report per side.
    std::map<int, ScriptedState::Step> steps{{kStateDeCode, end}, {kStateMux, end}};
    steps[kStateInit] = [&c](StateMachine&) { return StepOutcome{0, c.state}; };
    steps[c.state] = handOver;
    StateMachine machine(MCConvertParam{}, "片.mp4", "out.mp4", Script(steps));

    MCBaseCodec runner;
    RecordingListener listener;
    runner.SetListener(&listener);
    ProbedHook hook;
    hook.runner = &runner;
    hook.input = media.Context();
    hook.encoderTimeBase = AVRational{1, 90000};
    machine.SetHook(&hook);

    ASSERT_EQ(machine.Run(), 0);
    const std::vector<Report> reads = listener.Of(Side::kRead);
    const std::vector<Report> writes = listener.Of(Side::kWrite);
    ASSERT_EQ(reads.size(), c.read ? 1u : 0u);
    ASSERT_EQ(writes.size(), c.write ? 1u : 0u);
    if (c.read) {
        EXPECT_TRUE(reads[0] == *c.read);
    }
    if (c.write) {
        EXPECT_TRUE(writes[0] == *c.write);
    }
}

// This is ten seconds in AV_TIME_BASE units, the same unit as the read and write dts values in the
// reports.
constexpr int64_t kTenSeconds = 10'000'000;
constexpr Side R = Side::kRead;
constexpr Side W = Side::kWrite;

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertHookReports,
    ::testing::Values(
        ReportCase{"KnownDurationReadsDts", kTenSeconds, kStateDeMux, kStateDeCode, false, 0,
                   Report{R, L"片.mp4", 2'000'000, kTenSeconds}, std::nullopt},
        ReportCase{"UnknownDurationReadsBytes", AV_NOPTS_VALUE, kStateDeMux, kStateDeCode, false, 0,
                   Report{R, L"片.mp4", 500, 1000}, std::nullopt},
        ReportCase{"ZeroDurationReadsBytes", 0, kStateDeMux, kStateDeCode, false, 0,
                   Report{R, L"片.mp4", 500, 1000}, std::nullopt},
        ReportCase{"CopiedPacketIsWrittenToo", kTenSeconds, kStateDeMux, kStateMux, true, 3000,
                   Report{R, L"片.mp4", 2'000'000, kTenSeconds},
                   Report{W, L"片.mp4", 3'000'000, kTenSeconds}},
        ReportCase{"CopiedPacketWithoutDuration", AV_NOPTS_VALUE, kStateDeMux, kStateMux, true,
                   3000, Report{R, L"片.mp4", 500, 1000}, Report{W, L"片.mp4", 500, 1000}},
        ReportCase{"EncodedPacketInEncoderTimeBase", kTenSeconds, kStateEnCode, kStateMux, false,
                   450'000, std::nullopt, Report{W, L"片.mp4", 5'000'000, kTenSeconds}},
        ReportCase{"EncodedPacketWithoutDuration", AV_NOPTS_VALUE, kStateEnCode, kStateMux, false,
                   450'000, std::nullopt, Report{W, L"片.mp4", 500, 1000}}),
    [](const auto& row) { return std::string(row.param.name); });

struct ThinCase {
    const char* name;
    AVRational rate;
    double factor;
    int keptTimed;  // of the 58 frames that carry a pts
};

void PrintTo(const ThinCase& c, std::ostream* os) {
    *os << c.name;
}

class ConvertHookThinning : public ::testing::TestWithParam<ThinCase> {};

// 60 decoded frames of a 30 fps stream; frames 10 and 31 carry no pts.
TEST_P(ConvertHookThinning, DropsFramesToTheFactorButNeverUntimedOnes) {
    const ThinCase& c = GetParam();
    // The stream's rate comes from the row, so a rate of 0/1 leaves the hook without a known rate.
    FakeMedia media(c.rate, 2'000'000);
    ASSERT_TRUE(media.Ready());

    constexpr int kFrames = 60;
    int decoded = 0;
    int keptTimed = 0;
    int keptUntimed = 0;
    int heldOnEntry = 0;  // DeCode found the frame still holding a picture
    int emptyConverted = 0;
    const auto init = [&media](StateMachine& m) {
        m.inStreams[AVMEDIA_TYPE_VIDEO] = media.video;
        m.frame.reset(av_frame_alloc());
        return StepOutcome{0, kStateDeCode};
    };
    const auto decode = [&](StateMachine& m) {
        if (m.frame->buf[0] != nullptr) ++heldOnEntry;
        if (decoded == kFrames) return StepOutcome{0, kStateEnd};
        AVFrame* frame = m.frame.get();
        av_frame_unref(frame);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = 16;
        frame->height = 16;
        if (av_frame_get_buffer(frame, 0) < 0) return StepOutcome{-1, kStateEnd};
        // Timed frames step by 3000 in the 1/90000 base, one 30 fps period each.
        frame->pts = decoded == 10 || decoded == 31 ? AV_NOPTS_VALUE : decoded * 3000;
        ++decoded;
        m.curKind = AVMEDIA_TYPE_VIDEO;
        return StepOutcome{0, kStateConvert};
    };
    const auto convert = [&](StateMachine& m) {
        if (m.frame->buf[0] == nullptr) ++emptyConverted;
        // Only frames that reach Convert are counted, so the difference from 60 is what the hook
        // dropped.
        ++(m.frame->pts == AV_NOPTS_VALUE ? keptUntimed : keptTimed);
        av_frame_unref(m.frame.get());  // taken by the converter
        return StepOutcome{0, kStateDeCode};
    };
    MCConvertParam param;
    param.frameRateFactor = c.factor;
    StateMachine machine(
        param, "in.mp4", "out.mp4",
        Script({{kStateInit, init}, {kStateDeCode, decode}, {kStateConvert, convert}}));
    ProbedHook hook;
    hook.input = media.Context();
    machine.SetHook(&hook);

    ASSERT_EQ(machine.Run(), 0);
    EXPECT_EQ(decoded, kFrames);
    EXPECT_EQ(keptTimed, c.keptTimed);
    EXPECT_EQ(keptUntimed, 2);
    EXPECT_EQ(heldOnEntry, 0) << "a dropped frame kept its picture";
    EXPECT_EQ(emptyConverted, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertHookThinning,
                         ::testing::Values(ThinCase{"HalfOf30Fps", {30, 1}, 0.5, 31},
                                           ThinCase{"ThirdOf30Fps", {30, 1}, 1.0 / 3.0, 21},
                                           ThinCase{"FactorOneKeepsAll", {30, 1}, 1.0, 58},
                                           ThinCase{"UnknownRateKeepsAll", {0, 1}, 0.5, 58},
                                           ThinCase{"ZeroFactorCountsAsOne", {30, 1}, 0.0, 58},
                                           ThinCase{
                                               "NegativeFactorCountsAsOne", {30, 1}, -0.5, 58}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ConvertHookStop, ClearedRunFlagStopsBeforeTheNextStep) {
    int reads = 0;
    StateMachine machine(MCConvertParam{}, "in.mp4", "out.mp4",
                         Script({{kStateInit,
                                  [](StateMachine&) {
                                      return StepOutcome{0, 1};
                                  }},
                                 {kStateDeMux, [&](StateMachine&) {
                                      ++reads;
                                      return StepOutcome{0, kStateDeMux};
                                  }}}));
    MCBaseCodec runner;
    ConvertHook hook;
    hook.runner = &runner;
    machine.SetHook(&hook);
    // The runner is stopped before the run begins.
    runner.Stop();

    // A stop is not an error, so Run returns 0.
    EXPECT_EQ(machine.Run(), 0);
    EXPECT_EQ(reads, 0);  // only Init, the step chosen before the stop was seen
    EXPECT_FALSE(machine.running);
}

// The hook's own view of a real input: the guessed rate and the duration come
// from the demuxer's format context.
TEST(ConvertHookInput, RateAndDurationComeFromTheDemuxer) {
    const std::string path = fhtest::MediaPath("main_640x360_30fps.mp4");
    int64_t duration = 0;
    const auto init = [&](StateMachine& m) {
        m.demuxer = std::make_unique<MCDeMuxerBase>();
        const int result = m.demuxer->InitDeMuxer(path.c_str(), nullptr);
        if (result < 0) return StepOutcome{result, kStateEnd};
        AVFormatContext* input = m.demuxer->FormatContext();
        m.inStreams[AVMEDIA_TYPE_VIDEO] = input->streams[m.demuxer->videoIndex];
        duration = input->duration;
        return StepOutcome{0, kStateDeMux};
    };
    const auto demux = [](StateMachine& m) {
        m.lastReadDts = 1'000'000;
        return StepOutcome{0, kStateEnd};
    };
    MCConvertParam param;
    param.frameRateFactor = 0.5;
    StateMachine machine(param, path, "out.mp4",
                         Script({{kStateInit, init}, {kStateDeMux, demux}}));
    MCBaseCodec runner;
    RecordingListener listener;
    runner.SetListener(&listener);
    ConvertHook hook;
    hook.runner = &runner;
    machine.SetHook(&hook);

    ASSERT_EQ(machine.Run(), 0);
    // A 30 fps source with a factor of 0.5 gives a 1/15 s interval between kept frames.
    EXPECT_EQ(hook.frameInterval.num, 1);
    EXPECT_EQ(hook.frameInterval.den, 15);
    EXPECT_EQ(hook.progressPath, platform::Utf8ToWide(path));
    ASSERT_GT(duration, 0);
    // The report's total is the duration read from the real format context, and its done value is
    // the dts set in DeMux.
    const std::vector<Report> expected{
        {Side::kRead, platform::Utf8ToWide(path), 1'000'000, duration}};
    EXPECT_EQ(listener.reports, expected);
}

}  // namespace
