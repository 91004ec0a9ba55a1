// When a finished conversion counts as short of its source: the AVI main
// header's length, which files say they were cut, the rule that weighs them,
// and a cut source converted to what it still holds, drain included.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "engine/codec/decoder.h"
#include "engine/info/avi_header.h"
#include "engine/info/cut_file.h"
#include "engine/pipeline/coverage.h"
#include "engine/pipeline/progress_handler.h"
#include "engine/pipeline/state_decode.h"
#include "engine/pipeline/state_machine.h"
#include "engine/pipeline/task_runner.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

constexpr int64_t kSecond = 1000000;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A file cut anywhere, even in its last bytes, says so; the length the
// writer announced stays readable while the header list is whole.
TEST(AviHeader, TellsTheAnnouncedLengthAndACut) {
    fhtest::TempDir dir;
    const std::string whole = dir.File("whole.avi");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                           "testsrc=size=160x120:rate=25 -t 6 -c:v mpeg4 '" +
                           whole + "'")
                              .c_str()),
              0);
    const std::string bytes = ReadAll(whole);
    struct Case {
        const char* name;
        size_t size;
        bool cut;
    };
    const Case cases[] = {
        {"whole", bytes.size(), false},
        {"95 %", bytes.size() * 95 / 100, true},
        {"last byte gone", bytes.size() - 1, true},
        {"10 %", bytes.size() / 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("cut.avi");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, c.size);
        const MCAviHeader header = MCReadAviHeader(path);
        EXPECT_EQ(header.announcedUs, 6 * kSecond);
        EXPECT_EQ(header.cut, c.cut);
    }
    EXPECT_EQ(MCReadAviHeader(dir.File("missing.avi")).announcedUs, -1);
}

// Which files say they were cut: any cut of a container that states its
// size, down to its last byte; never a whole file, nor one whose container
// states no size (Matroska written to a pipe).
TEST(CutFile, AFileShorterThanItsContainerSays) {
    fhtest::TempDir dir;
    const struct {
        const char* name;
        const char* format;  // FFmpeg's name of the reader
        const char* writing;
        bool sizeKnown;
    } containers[] = {
        {"clip.avi", "avi", "-c:v mpeg4 -c:a mp2", true},
        {"clip.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "-c:v libx264 -c:a aac -movflags +faststart", true},
        {"back.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "-c:v libx264 -c:a aac", true},
        {"frag.mp4", "mov,mp4,m4a,3gp,3g2,mj2",
         "-c:v libx264 -c:a aac -movflags +frag_keyframe+empty_moov", true},
        {"clip.mkv", "matroska,webm", "-c:v libx264 -c:a aac", true},
        {"clip.webm", "matroska,webm", "-c:v libvpx -deadline realtime -c:a libopus", true},
        {"clip.flv", "flv", "-c:v flv1 -c:a aac", true},
        {"pipe.mkv", "matroska,webm", "-c:v libx264 -c:a aac -f matroska", false},
        {"pipe.flv", "flv", "-c:v flv1 -c:a aac -f flv", true},
        {"clip.ts", "mpegts", "-c:v libx264 -c:a aac", false},
    };
    const int perMille[] = {500, 930, 999};
    for (const auto& container : containers) {
        SCOPED_TRACE(container.name);
        const std::string whole = dir.File(container.name);
        const std::string into = std::string(container.name).rfind("pipe", 0) == 0
                                     ? "- > '" + whole + "'"
                                     : "'" + whole + "'";
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                               "testsrc=size=64x48:rate=25 -f lavfi -i sine -t 1 -preset "
                               "ultrafast " +
                               std::string(container.writing) + " " + into)
                                  .c_str()),
                  0);
        EXPECT_FALSE(MCIsCutFile(whole, container.format)) << "whole";
        const std::string bytes = ReadAll(whole);
        std::vector<size_t> sizes = {bytes.size() - 1};
        for (const int share : perMille) sizes.push_back(bytes.size() * share / 1000);
        for (const size_t size : sizes) {
            SCOPED_TRACE(size);
            const std::string cut = dir.File("cut_" + std::string(container.name));
            std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, size);
            EXPECT_EQ(MCIsCutFile(cut, container.format), container.sizeKnown);
        }
    }
    EXPECT_FALSE(MCIsCutFile(dir.File("missing.mp4"), "mov,mp4,m4a,3gp,3g2,mj2"));
}

// A source that says it was cut ends early unless the result reaches its
// announced length within two pictures, a tenth of a second at least: only
// what followed the last picture may be lost. Other sources announce their
// length loosely: only a result below nine tenths ends early, and only when
// the source was not got through (read short, or reads failed).
TEST(EndsEarly, ACutSourceWithinTwoPicturesOthersWithinTheTolerance) {
    struct Case {
        const char* name;
        int64_t announced;  // milliseconds, as the lengths below
        int64_t read;
        int64_t written;
        int64_t readFailures;
        int64_t frame;
        bool cut;
        bool endsEarly;
    };
    const Case cases[] = {
        {"cut, 95 % written", 10000, 9500, 9500, 0, 40, true, true},
        {"cut, all written", 10000, 10000, 10000, 0, 40, true, false},
        {"cut, a little more written than announced", 10000, 10100, 10100, 0, 40, true, false},
        {"cut, 90 % written", 10000, 9000, 9000, 0, 40, true, true},
        {"cut, read through, 85 % written", 10000, 10000, 8500, 0, 40, true, true},
        {"cut, 50 % read and written", 10000, 5000, 5000, 0, 40, true, true},
        {"cut, 99 % written", 10000, 9900, 9899, 0, 40, true, true},
        {"cut, two pictures at 25 fps short, under the floor", 10000, 9920, 9920, 0, 40, true,
         false},
        {"cut, a tenth of a second short at 25 fps", 10000, 9900, 9900, 0, 40, true, false},
        {"cut, two pictures at 10 fps short", 10000, 9800, 9800, 0, 100, true, false},
        {"cut, more than two pictures at 10 fps short", 10000, 9800, 9799, 0, 100, true, true},
        {"cut, no pictures, a tenth of a second short", 10000, 9900, 9900, 0, 0, true, false},
        {"cut, no pictures, more than a tenth short", 10000, 9900, 9899, 0, 0, true, true},
        {"cut, no length announced", -1, 9500, 9500, 0, 40, true, false},
        {"95 % read and written", 10000, 9500, 9500, 0, 40, false, false},
        {"85 % read and written", 10000, 8500, 8500, 0, 40, false, true},
        {"read through, 85 % written", 10000, 10000, 8500, 0, 40, false, false},
        {"read through with failures, 85 % written", 10000, 10000, 8500, 2, 40, false, true},
        {"no length announced", -1, 1000, 1000, 0, 40, false, false},
    };
    constexpr int64_t kMillisecond = kSecond / 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MCCoverage coverage;
        coverage.announcedUs = c.announced < 0 ? -1 : c.announced * kMillisecond;
        coverage.readUs = c.read * kMillisecond;
        coverage.writtenUs = c.written * kMillisecond;
        coverage.readFailures = c.readFailures;
        coverage.frameUs = c.frame * kMillisecond;
        coverage.sourceCut = c.cut;
        EXPECT_EQ(EndsEarly(coverage), c.endsEarly);
    }
}

// A cut source succeeds only when every stream of its output reaches the
// length its source gives for that stream: a stream that simply ends before
// another is no loss, one that lost its end is, whichever stream carries the
// whole length. What could be read is the least of the short streams.
TEST(EndsEarly, EveryStreamOfACutSourceReachesItsOwnLength) {
    constexpr int64_t kMillisecond = kSecond / 1000;
    struct Case {
        const char* name;
        int64_t videoLength, videoWritten;  // milliseconds
        int64_t audioLength, audioWritten;
        bool cut;
        bool endsEarly;
        int64_t covered;  // milliseconds, when it ends early
    };
    const Case cases[] = {
        {"both whole", 10000, 9960, 10000, 10000, true, false, 0},
        {"audio shorter in the source, written whole", 10000, 9960, 9700, 9700, true, false, 0},
        {"audio short of its own length", 10000, 9960, 10000, 9195, true, true, 9195},
        {"video short, audio carries the length", 10000, 9889, 10000, 9915, true, true, 9889},
        {"audio a tenth short", 10000, 10000, 9700, 9600, true, false, 0},
        {"audio more than a tenth short", 10000, 10000, 9700, 9599, true, true, 9599},
        {"both short, the least is told", 10000, 9300, 10000, 9250, true, true, 9250},
        {"video two pictures short", 10000, 9920, 10000, 10000, true, false, 0},
        {"not cut, audio short", 10000, 10000, 10000, 9195, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MCCoverage coverage;
        coverage.announcedUs = 10 * kSecond;
        coverage.readUs = 10 * kSecond;
        coverage.writtenUs = std::max(c.videoWritten, c.audioWritten) * kMillisecond;
        coverage.frameUs = 40 * kMillisecond;
        coverage.sourceCut = c.cut;
        coverage.streams = {
            {AVMEDIA_TYPE_VIDEO, c.videoLength * kMillisecond, c.videoWritten * kMillisecond,
             80 * kMillisecond + 20 * kMillisecond},
            {AVMEDIA_TYPE_AUDIO, c.audioLength * kMillisecond, c.audioWritten * kMillisecond,
             kMCCutSlackUs},
        };
        EXPECT_EQ(EndsEarly(coverage), c.endsEarly);
        if (c.endsEarly) {
            EXPECT_EQ(CoveredUs(coverage), c.covered * kMillisecond);
        }
    }
}

// A length the container states is held whether or not the file is cut (a
// tail of zeros leaves every structure whole); a stream without one is not
// failed for ending early once the output reaches a stated whole length;
// estimates keep the tolerance.
TEST(EndsEarly, AStatedLengthIsHeldWhetherOrNotTheFileIsCut) {
    constexpr int64_t kMillisecond = kSecond / 1000;
    struct Case {
        const char* name;
        bool videoStated, audioStated, wholeStated;
        int64_t videoWritten, audioLength, audioWritten;  // milliseconds; video is 10 s
        bool cut;
        bool endsEarly;
        int64_t covered;  // milliseconds, when it ends early
    };
    const Case cases[] = {
        {"stated, both whole", true, true, false, 9960, 10000, 10000, false, false, 0},
        {"stated sound short, not cut", true, true, false, 10000, 10000, 8030, false, true, 8030},
        {"stated pictures at 93 %, not cut", true, true, false, 9300, 10000, 9300, false, true,
         9300},
        {"stated sound shorter in the source, written whole", true, true, false, 10000, 9700, 9700,
         false, false, 0},
        {"stated whole reached, unstated sound ends 0.3 s early, cut", false, false, true, 10000,
         10000, 9700, true, false, 0},
        {"stated whole not reached, unstated sound short, cut", false, false, true, 9300, 10000,
         9300, true, true, 9300},
        {"stated whole at 93 %, not cut", false, false, true, 9300, 10000, 9300, false, true, 9300},
        {"estimates at 93 %, not cut", false, false, false, 9300, 10000, 9300, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MCCoverage coverage;
        coverage.announcedUs = 10 * kSecond;
        coverage.announcedStated = c.wholeStated;
        coverage.readUs = 10 * kSecond;
        coverage.writtenUs = std::max(c.videoWritten, c.audioWritten) * kMillisecond;
        coverage.frameUs = 40 * kMillisecond;
        coverage.sourceCut = c.cut;
        coverage.streams = {
            {AVMEDIA_TYPE_VIDEO, 10 * kSecond, c.videoWritten * kMillisecond, 100 * kMillisecond,
             c.videoStated},
            {AVMEDIA_TYPE_AUDIO, c.audioLength * kMillisecond, c.audioWritten * kMillisecond,
             kMCCutSlackUs, c.audioStated},
        };
        EXPECT_EQ(EndsEarly(coverage), c.endsEarly);
        if (c.endsEarly) {
            EXPECT_EQ(CoveredUs(coverage), c.covered * kMillisecond);
        }
    }
}

// Opens of one file by anyone, counted from the moment Forget is called.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(inotify_add_watch(fd_, path.c_str(), IN_OPEN)) {}
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Ready() const { return fd_ >= 0 && watch_ >= 0; }
    void Forget() { (void)Take(); }
    // The opens since the last call (or Forget).
    int Take() {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0) ++opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int fd_;
    int watch_;
};

// Once the run is under way (the demuxer has its file), forgets the opens so
// far; stops the run there when asked to.
class FirstReport final : public IProgressHandler {
public:
    FirstReport(MCTaskRunner& runner, OpenWatch& watch, bool stop)
        : runner_(runner), watch_(watch), stop_(stop) {}
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return First(); }
    bool OnProgress(const std::wstring&, int64_t, int64_t) override { return First(); }
    void OnMergeStep(int, int) override {}

private:
    bool First() {
        if (seen_) return false;
        seen_ = true;
        watch_.Forget();
        if (stop_) runner_.Stop();
        return stop_;
    }

    MCTaskRunner& runner_;
    OpenWatch& watch_;
    bool stop_;
    bool seen_ = false;
};

// The verdict reads its source again only for a result that came up short:
// a stopped run opens it no more, a whole result never has it walked, and
// only a cut that lost pictures is asked whether the file says it was cut.
// The whole source has a fragment per picture, the case that made the check
// long.
TEST(CoverageReads, OnlyAShortResultHasItsSourceOpenedAgain) {
    av_log_set_level(AV_LOG_QUIET);
    fhtest::TempDir dir;
    const std::string whole = dir.File("frag.mp4");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                           "testsrc=size=64x48:rate=25 -f lavfi -i sine -t 4 -c:v libx264 "
                           "-preset ultrafast -c:a aac -movflags +frag_every_frame+empty_moov '" +
                           whole + "'")
                              .c_str()),
              0);
    // One that states its whole length in front, cut.
    const std::string front = dir.File("front.mp4");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                           "testsrc=size=64x48:rate=25 -f lavfi -i sine -t 4 -c:v libx264 "
                           "-preset ultrafast -c:a aac -movflags +faststart '" +
                           front + "'")
                              .c_str()),
              0);
    const std::string bytes = ReadAll(front);
    const std::string cut = dir.File("cut.mp4");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
    const struct {
        const char* name;
        std::string source;
        bool stop;
        int result;
        bool opensAgain;
    } cases[] = {
        {"whole", whole, false, 0, false},
        {"stopped", whole, true, AVERROR_EXIT, false},
        {"stopped, cut", cut, true, AVERROR_EXIT, false},
        {"stopped, in fragments, cut", dir.File("frag_cut.mp4"), true, AVERROR_EXIT, false},
        {"cut", cut, false, kMCErrorSourceEndsEarly, true},
    };
    const std::string fragments = ReadAll(whole);
    std::ofstream(dir.File("frag_cut.mp4"), std::ios::binary)
        << fragments.substr(0, fragments.size() * 6 / 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWatch watch(c.source);
        ASSERT_TRUE(watch.Ready());
        MCConvertParam param;
        param.useHwEncoder = false;
        param.allowStreamCopy = false;
        param.codecIds[0] = AV_CODEC_ID_H264;
        param.videoOptions["preset"] = "ultrafast";
        MCTaskRunner runner;
        FirstReport listener(runner, watch, c.stop);
        runner.SetListener(&listener);
        EXPECT_EQ(runner.Convert(c.source, dir.File("out.mp4"), param, nullptr), c.result);
        const int opens = watch.Take();
        if (c.opensAgain) {
            EXPECT_GE(opens, 1) << "the watch saw nothing";
        } else {
            EXPECT_EQ(opens, 0);
        }
    }
}

// A file cut through its pictures ends in one that does not decode. The
// pictures before it, and those an encoder with lookahead still holds, are
// written all the same: the run ends early with what could be read, not with
// "no pictures".
TEST(EndsEarly, ACutSourceKeepsThePicturesBeforeItsBrokenEnd) {
    av_log_set_level(AV_LOG_QUIET);
    fhtest::TempDir dir;
    const std::string whole = dir.File("whole.mp4");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i "
                           "testsrc=size=160x120:rate=25 -t 4 -c:v libx264 -preset ultrafast "
                           "-movflags +faststart '" +
                           whole + "'")
                              .c_str()),
              0);
    const std::string bytes = ReadAll(whole);
    const std::string cut = dir.File("cut.mp4");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const char* const presets[] = {"veryfast", "medium", "veryslow"};
    for (const char* preset : presets) {
        SCOPED_TRACE(preset);
        MCConvertParam param;
        param.useHwEncoder = false;
        param.allowStreamCopy = false;
        param.codecIds[0] = AV_CODEC_ID_H264;
        param.videoOptions["preset"] = preset;
        MCTaskRunner runner;
        EXPECT_EQ(runner.Convert(cut, dir.File("out.mp4"), param, nullptr),
                  kMCErrorSourceEndsEarly);
        const MCCoverage coverage = runner.GetCoverage();
        EXPECT_GT(coverage.readUs, kSecond);
        EXPECT_GE(coverage.writtenUs, coverage.readUs - kSecond / 5);
    }
}

// A decoder that gives what a script says, and fails once it is used up.
class ScriptedDrain final : public MCDeCoderBase {
public:
    explicit ScriptedDrain(std::vector<int> results) : results_(std::move(results)) {}
    int DeCodeFrame(AVFrame*, AVSubtitle*) override {
        return next_ < results_.size() ? results_[next_++] : AVERROR_INVALIDDATA;
    }

private:
    std::vector<int> results_;
    size_t next_ = 0;
};

// A picture that fails while draining does not end the drain: the decode
// state asks again, until a thousand failures in a row count as the end; a
// picture in between starts the count anew. Outside a drain a failure skips
// the packet.
TEST(DecodeDrain, FailuresGoOnDrainingUntilAThousandInARow) {
    std::vector<int> pictureAfter600(600, AVERROR_INVALIDDATA);
    pictureAfter600.push_back(0);
    const struct {
        const char* name;
        std::vector<int> results;  // before the endless failures
        int stepsToFlush;
    } cases[] = {
        {"only failures", {}, 1000},
        {"a picture after 600 failures", pictureAfter600, 1601},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateMachine machine(MCConvertParam{}, "in.mp4", "out.mp4", [] { return StateTable{}; });
        std::vector<int> script = {AVERROR_INVALIDDATA};  // a broken packet first
        script.insert(script.end(), c.results.begin(), c.results.end());
        machine.decoders[AVMEDIA_TYPE_VIDEO] = std::make_unique<ScriptedDrain>(script);
        machine.curKind = AVMEDIA_TYPE_VIDEO;
        StateDeCode decode;

        ASSERT_EQ(av_new_packet(machine.packet.get(), 16), 0);
        machine.lastState = kStateDeMux;
        decode.StateHandle(machine);
        EXPECT_EQ(decode.GetNextState(), kStateDeMux) << "a broken packet is skipped";

        // The Flush state's empty packet starts the drain.
        av_packet_unref(machine.packet.get());
        machine.lastState = kStateFlush;
        int steps = 1;
        for (; steps <= 5000; ++steps) {
            decode.StateHandle(machine);
            const int next = decode.GetNextState();
            if (next == kStateFlush) break;
            ASSERT_TRUE(next == kStateDeCode || next == kStateConvert) << next;
            machine.lastState = next == kStateConvert ? kStateConvert : kStateDeCode;
        }
        EXPECT_EQ(steps, c.stepsToFlush);
    }
}

}  // namespace
