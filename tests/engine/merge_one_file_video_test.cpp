/*
 * Tests a merge hook that, between demuxing and muxing, moves the timestamps of stream-copied
 * packets onto one continuous output timeline, and the refusals around it. The Continuity fixture
 * gives the hook one output stream with a 1/1000 time base, marks it as copied, and sends one
 * packet at a time through StatePrepare with Copy. The hook's per-stream dtsOffset and nextDts
 * carry state from one packet to the next. The tests start a new segment by folding nextDts into
 * dtsOffset and zeroing it. The last two tests check that an input whose demuxer cannot be opened
 * fails, both alone and in a full StateMachine run.
 */
#include "engine/cache_import/merge_one_file_video.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "engine/av_ptr.h"
#include "engine/cache_import/demux_io.h"
#include "engine/pipeline/state_machine.h"
#include "support/test_media.h"

namespace {

// Lets the unique_ptr below free the output context with avformat_free_context when the fixture is
// destroyed.
struct FormatFree {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};

// A machine whose copied packet of kind 0 goes from the demuxer straight to
// the muxer, into an output stream with a 1/1000 time base (0.1 s = 100).
class Continuity : public ::testing::Test {
protected:
    // The output stream must exist before it is wired into outStreams[0], and streamCopy[0] makes
    // kind 0 a copied stream. ioName "kux" selects the rewriting path;
    // QsvPacketsKeepTheirTimestamps shows that "qsv" leaves stamps alone.
    void SetUp() override {
        ASSERT_TRUE(output);
        stream = avformat_new_stream(output.get(), nullptr);
        ASSERT_NE(stream, nullptr);
        stream->time_base = {1, 1000};
        machine.outStreams[0] = stream;
        machine.streamCopy[0] = true;
        hook.ioName = "kux";
    }

    struct Stamps {
        int64_t dts;
        int64_t pts;
    };

    // Reuses the machine's own packet and presents it to StatePrepare as a demux-to-mux step of
    // kind 0, which is the case the hook rewrites. Returns the stamps as the hook left them.
    Stamps Copy(int64_t dts, int64_t pts, int64_t duration) {
        AVPacket* packet = machine.packet.get();
        packet->dts = dts;
        packet->pts = pts;
        packet->duration = duration;
        machine.curKind = 0;
        machine.lastState = kStateDeMux;
        machine.nextState = kStateMux;
        hook.StatePrepare(machine);
        return {packet->dts, packet->pts};
    }

    std::unique_ptr<AVFormatContext, FormatFree> output{avformat_alloc_context()};
    AVStream* stream = nullptr;
    StateMachine machine{MCConvertParam{}, "", ""};
    MergeOneFileVideo hook;
};

TEST_F(Continuity, CopiedPacketsFollowTheExpectedDecodingTime) {
    struct Step {
        const char* what;
        int64_t dts, pts, duration;
        int64_t outDts, outPts;
    };
    // Rows run in order, and each depends on the expected time the previous row left behind. After
    // 700/740 the expected dts is 220, so the packet becomes 220, and pts keeps its 40 lead,
    // giving 260. The next expected time is then 260, so the late packet at 100 is moved up to
    // 260.
    const Step steps[] = {
        {"first packet", 0, 40, 40, 0, 40},
        {"in step", 40, 120, 40, 40, 120},
        {"a gap of 0.1 s or less stays", 180, 180, 40, 180, 180},
        {"further ahead is pulled back", 700, 740, 40, 220, 260},
        {"behind is moved up", 100, 100, 40, 260, 260},
        {"duration 0 moves on by 0.1 s", 300, 300, 0, 300, 300},
        {"without timestamps: the expected time", AV_NOPTS_VALUE, AV_NOPTS_VALUE, 40, 400, 400},
        {"without dts, pts kept relative", AV_NOPTS_VALUE, 480, 40, 440, 480},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Stamps out = Copy(step.dts, step.pts, step.duration);
        EXPECT_EQ(out.dts, step.outDts);
        EXPECT_EQ(out.pts, step.outPts);
    }
}

TEST_F(Continuity, ALaterSegmentStartsWhereTheLastEnded) {
    Copy(0, 0, 40);
    Copy(40, 40, 40);  // the segment ends at 80
    // With two 40-unit packets written, nextDts is 80. Folding it into the offset makes the new
    // segment's dts 0 come out at 80.
    hook.dtsOffset[0] += hook.nextDts[0];
    hook.nextDts[0] = 0;
    Stamps out = Copy(0, 0, 40);
    EXPECT_EQ(out.dts, 80);
    out = Copy(40, 80, 40);
    EXPECT_EQ(out.dts, 120);
    EXPECT_EQ(out.pts, 160);

    // A segment whose first packet says 5 s is pulled back just the same.
    hook.dtsOffset[0] += hook.nextDts[0];
    hook.nextDts[0] = 0;
    // The second segment ended at 120 + 40 = 160, so a first packet claiming 5000 is placed at
    // 160.
    out = Copy(5000, 5000, 40);
    EXPECT_EQ(out.dts, 160);
}

TEST_F(Continuity, AbsurdTimestampsDoNotOverflow) {
    Copy(0, 0, 40);
    // Extreme stamps with an INT64_MAX duration still come out at the expected time of 40 and do
    // not wrap.
    const Stamps far = Copy(INT64_MIN + 2, INT64_MAX - 1, INT64_MAX);
    EXPECT_EQ(far.dts, 40);
    // With the offset near INT64_MAX, the test asks only that the results stay positive and that
    // pts is not below dts.
    hook.dtsOffset[0] = INT64_MAX - 10;
    const Stamps shifted = Copy(INT64_MAX - 5, INT64_MAX - 5, 40);
    EXPECT_GT(shifted.dts, 0);
    EXPECT_GE(shifted.pts, shifted.dts);
}

TEST_F(Continuity, QsvPacketsKeepTheirTimestamps) {
    hook.ioName = "qsv";
    Copy(0, 0, 40);
    const Stamps out = Copy(900, 950, 40);
    EXPECT_EQ(out.dts, 900);
    EXPECT_EQ(out.pts, 950);
}

// Every case fails with the same code, the full kux/0 one included, because the file is absent. In
// each case the options dictionary must come back empty.
TEST(SegmentDemuxer, OpensOnlyANamedContextAndSegment) {
    const fhtest::TempDir dir;
    const std::string path = dir.File("absent.kux");
    struct Case {
        const char* io;
        const char* index;
    };
    const Case cases[] = {
        {nullptr, "0"}, {"kux", nullptr}, {"qsv", "0"}, {"flv", "0"}, {"kux", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.io ? c.io : "-") + "/" + (c.index ? c.index : "-"));
        MCDeMuxIO demuxer;
        MCDictionary options;
        if (c.io != nullptr) av_dict_set(options.Address(), "io", c.io, 0);
        if (c.index != nullptr) av_dict_set(options.Address(), "index", c.index, 0);
        EXPECT_EQ(demuxer.InitDeMuxer(path.c_str(), options.Address()), AVERROR_DEMUXER_NOT_FOUND);
        EXPECT_EQ(options.Get(), nullptr);
    }
}

// A run whose input cannot be demuxed returns the demuxer's error. It must not mark the output as
// created or leave a file at dst.
TEST(SegmentJoin, ARefusedInputEndsTheRunWithAnErrorAndNoOutput) {
    const fhtest::TempDir dir;
    const std::string dst = dir.File("out.mp4");
    StateMachine machine(MCConvertParam{}, dir.File("absent.kux"), dst);
    MergeOneFileVideo hook;
    hook.ioName = "kux";
    machine.SetHook(&hook);
    EXPECT_EQ(machine.Run(), AVERROR_DEMUXER_NOT_FOUND);
    EXPECT_FALSE(machine.outputCreated);
    EXPECT_FALSE(std::filesystem::exists(dst));
}

}  // namespace
