/*
 * Drives MCTaskRunner with scripted state tables from fhtest::Script, so each Convert runs the
 * scripted steps instead of real media. A Listener records every read and write progress report
 * and can ask for a stop in two ways: by stopping the runner inside a report callback, or by
 * answering true from StopRequested. The tests check several things: each Convert starts a fresh
 * machine; a stop ends the run with AVERROR_EXIT and an error naming MCTaskRunner::Stop without
 * affecting the next run; a stopped run leaves its coders open for the caller; and how failures
 * and the optional log file are recorded.
 */
#include "engine/task_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "scripted_states.h"
#include "support/test_media.h"

namespace {

using fhtest::Script;
using fhtest::StepOutcome;

// One recorded progress call: write is true for OnProgress and false for OnReadProgress, and the
// defaulted equality lets tests compare whole reports at once.
struct Report {
    bool write;
    int64_t done;
    int64_t total;

    bool operator==(const Report&) const = default;
};

// Stores each report before asking onReport, and passes the callback's answer back to the runner
// as the call's result; with no callback the answer is false.
class Listener final : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring&, int64_t done, int64_t total) override {
        reports.push_back({false, done, total});
        return onReport ? onReport(reports.back()) : false;
    }
    bool OnProgress(const std::wstring& path, int64_t done, int64_t total) override {
        reports.push_back({true, done, total});
        // Only write reports set this; the first test expects it to hold the input path, converted
        // to a wide string.
        lastPath = path;
        return onReport ? onReport(reports.back()) : false;
    }
    void OnMergeStep(int, int) override {}
    // An unset stopRequested never asks for a stop.
    bool StopRequested() override { return stopRequested && stopRequested(); }

    std::function<bool(const Report&)> onReport;
    std::function<bool()> stopRequested;
    std::vector<Report> reports;
    std::wstring lastPath;
};

// Init, ten packets of 10 bytes out of 100, Flush, end. Counts runs and
// packets across every machine the factory builds.
struct TenPackets {
    // The lambdas capture this, so the counters add up over every machine the factory builds, and
    // the TenPackets object must outlive any runner using States().
    int inits = 0;
    int packets = 0;

    StateFactory States() {
        return Script({{kStateInit,
                        [this](StateMachine& m) {
                            ++inits;
                            m.inputSize = 100;
                            return StepOutcome{0, kStateDeMux};
                        }},
                       {kStateDeMux,
                        [this](StateMachine& m) {
                            ++packets;
                            m.bytesRead += 10;
                            // Each packet adds 10 to bytesRead: after the tenth, bytesRead is 100,
                            // so the next step is Flush and every run reads exactly ten packets.
                            return StepOutcome{0, m.bytesRead < 100 ? kStateDeMux : kStateFlush};
                        }},
                       {kStateFlush, [](StateMachine&) {
                            return StepOutcome{0, kStateEnd};
                        }}});
    }
};

// With progressInterval 0 the tests expect a read report after every packet, so the first one of a
// run is 10 of 100.
MCConvertParam EveryPacketReported() {
    MCConvertParam param;
    param.progressInterval = 0;
    return param;
}

// The write report of 100 of 100 that a successful scripted run ends with.
const Report kFinal{true, 100, 100};

TEST(MCTaskRunner, FreshRunnerHasNoError) {
    MCTaskRunner runner;
    EXPECT_EQ(runner.GetLastError(), MCError{});
}

TEST(MCTaskRunner, SecondConvertBuildsANewMachine) {
    TenPackets script;
    MCTaskRunner runner(script.States());
    Listener listener;
    runner.SetListener(&listener);

    // A non-ASCII input path, checked below to reach the listener unchanged as a wide string.
    ASSERT_EQ(runner.Convert("视频.mp4", "out.mp4", EveryPacketReported()), 0);
    EXPECT_EQ(listener.reports.back(), kFinal);
    EXPECT_EQ(listener.lastPath, L"视频.mp4");
    // Cleared so front() below can only come from the second run.
    listener.reports.clear();

    ASSERT_EQ(runner.Convert("视频.mp4", "out.mp4", EveryPacketReported()), 0);
    // Two runs of ten packets each, with init counted twice: the second Convert starts over rather
    // than resuming the finished machine.
    EXPECT_EQ(script.inits, 2);
    EXPECT_EQ(script.packets, 20);
    // The ratios start over: the new run's first read report passes again.
    ASSERT_FALSE(listener.reports.empty());
    EXPECT_EQ(listener.reports.front(), (Report{false, 10, 100}));
    EXPECT_EQ(listener.reports.back(), kFinal);
    EXPECT_EQ(runner.GetLastError(), MCError{});
}

TEST(MCTaskRunner, StoppedRunReturnsExitAndTheNextConvertRuns) {
    TenPackets script;
    MCTaskRunner runner(script.States());
    Listener listener;
    runner.SetListener(&listener);
    // Reports at 10 and 20 pass; the one at 30 calls Stop and returns true.
    listener.onReport = [&runner](const Report& r) {
        if (r.done < 30) return false;
        runner.Stop();
        return true;
    };

    EXPECT_EQ(runner.Convert("in.mp4", "out.mp4", EveryPacketReported()), AVERROR_EXIT);
    // The packet read after the stop was seen is the only one more.
    EXPECT_EQ(script.packets, 4);
    // Three packets reach 30 of 100; the fourth packet adds no report, so the last one recorded is
    // still 30 of 100.
    EXPECT_EQ(listener.reports.back(), (Report{false, 30, 100}));
    const MCError error = runner.GetLastError();
    EXPECT_EQ(error.code, AVERROR_EXIT);
    EXPECT_EQ(error.where, "MCTaskRunner::Stop");
    EXPECT_EQ(error.message, "接收到退出请求");

    // Without the callback nothing stops the second run; 14 packets is the 4 from before plus a
    // full 10, so the earlier stop does not carry over.
    listener.onReport = nullptr;
    listener.reports.clear();
    EXPECT_EQ(runner.Convert("in.mp4", "out.mp4", EveryPacketReported()), 0);
    EXPECT_EQ(script.packets, 14);
    EXPECT_EQ(listener.reports.back(), kFinal);
}

TEST(MCTaskRunner, StopSeenOnlyBeforeTheFinalStepStillSucceeds) {
    TenPackets script;
    MCTaskRunner runner(script.States());
    Listener listener;
    runner.SetListener(&listener);
    // The last packet's report comes just before Flush, which ends the run.
    listener.onReport = [&runner](const Report& r) {
        // The tenth packet's read report of 100 asks for the stop, but the next step is Flush,
        // which goes straight to the end, so the run returns 0 with no error.
        if (r.done == 100) runner.Stop();
        return r.done == 100;
    };

    EXPECT_EQ(runner.Convert("in.mp4", "out.mp4", EveryPacketReported()), 0);
    EXPECT_EQ(runner.GetLastError(), MCError{});
    EXPECT_EQ(listener.reports.back(), (Report{false, 100, 100}));  // no final write report
}

// An encoder that holds many frames gives no report for a long time: a stop
// must not wait for one. The listener is asked before every step.
TEST(MCTaskRunner, ListenersStopEndsTheRunBeforeTheNextStepWithoutAReport) {
    TenPackets script;
    MCTaskRunner runner(script.States());
    Listener listener;
    runner.SetListener(&listener);
    // Becomes true once the third packet has been read.
    listener.stopRequested = [&script] { return script.packets >= 3; };
    // Reports never ask for the stop, and come only now and then.
    MCConvertParam param;
    // Reports are spaced too far apart to matter here, so only StopRequested can end this run.
    param.progressInterval = 1000;

    EXPECT_EQ(runner.Convert("in.mp4", "out.mp4", param), AVERROR_EXIT);
    // The step already chosen when the stop was seen is the only one more.
    EXPECT_EQ(script.packets, 4);
    EXPECT_EQ(runner.GetLastError().where, "MCTaskRunner::Stop");

    // The next run starts without the stop.
    listener.stopRequested = nullptr;
    // 4 packets before the stop plus a full 10 give 14.
    EXPECT_EQ(runner.Convert("in.mp4", "out.mp4", param), 0);
    EXPECT_EQ(script.packets, 14);
}

TEST(MCTaskRunner, StopFromAnotherThreadEndsTheRun) {
    // Reads forever until the stop arrives.
    MCTaskRunner runner(Script({{kStateInit,
                                 [](StateMachine&) {
                                     return StepOutcome{0, kStateDeMux};
                                 }},
                                {kStateDeMux, [](StateMachine& m) {
                                     ++m.bytesRead;
                                     // inputSize stays one ahead of bytesRead, so the read never
                                     // reaches the input's end and only Stop can end the loop.
                                     m.inputSize = m.bytesRead + 1;
                                     return StepOutcome{0, kStateDeMux};
                                 }}}));
    Listener listener;
    runner.SetListener(&listener);
    std::promise<void> started;
    bool signalled = false;
    // Fulfils the promise on the first report only; a second set_value on the same promise would
    // throw.
    listener.onReport = [&](const Report&) {
        if (!signalled) started.set_value();
        signalled = true;
        return false;
    };
    // The stopper waits until Convert is already reporting, so Stop lands on a run in progress.
    std::thread stopper([&runner, ready = started.get_future()]() mutable {
        ready.wait();
        runner.Stop();
    });

    EXPECT_EQ(runner.Convert("in.mp4", "out.mp4", EveryPacketReported()), AVERROR_EXIT);
    stopper.join();
}

// Coders that say when they are closed.
class ProbeDecoder final : public MCDeCoderBase {
public:
    explicit ProbeDecoder(int* closed) : closed_(closed) {}
    // Counts destruction through the shared counter, which must outlive the coder.
    ~ProbeDecoder() override { ++*closed_; }

private:
    int* closed_;
};

class ProbeEncoder final : public MCEnCoderBase {
public:
    explicit ProbeEncoder(int* closed) : closed_(closed) {}
    ~ProbeEncoder() override { ++*closed_; }

private:
    int* closed_;
};

// Closing an encoder waits for the frames its threads hold, seconds at a slow
// preset: a stopped run returns without it and leaves its coders to the
// caller; any other run, or coders nobody took, the runner closes itself.
TEST(MCTaskRunner, AStoppedRunReturnsWithItsCodersStillOpen) {
    // stop decides whether the run is stopped, and take whether the caller claims the open coders
    // afterwards.
    struct Case {
        const char* name;
        bool stop;
        bool take;
    };
    for (const Case& c : {Case{"stopped, taken", true, true}, Case{"stopped, left", true, false},
                          Case{"finished", false, true}}) {
        SCOPED_TRACE(c.name);
        int closed = 0;
        int packets = 0;
        MCTaskRunner runner(
            Script({{kStateInit,
                     [&closed](StateMachine& m) {
                         // Three coders in all, so closed reaches 3 once every one has been
                         // destroyed.
                         m.decoders[AVMEDIA_TYPE_VIDEO] = std::make_unique<ProbeDecoder>(&closed);
                         m.encoders[AVMEDIA_TYPE_VIDEO] = std::make_unique<ProbeEncoder>(&closed);
                         m.encoders[AVMEDIA_TYPE_AUDIO] = std::make_unique<ProbeEncoder>(&closed);
                         return StepOutcome{0, kStateDeMux};
                     }},
                    {kStateDeMux,
                     [&packets](StateMachine&) {
                         return StepOutcome{0, ++packets < 10 ? kStateDeMux : kStateFlush};
                     }},
                    {kStateFlush, [](StateMachine&) {
                         return StepOutcome{0, kStateEnd};
                     }}}));
        Listener listener;
        runner.SetListener(&listener);
        // Only the stopped cases stop, after the third packet.
        listener.stopRequested = [&] { return c.stop && packets >= 3; };

        EXPECT_EQ(runner.Convert("in.mp4", "out.mp4", EveryPacketReported()),
                  c.stop ? AVERROR_EXIT : 0);
        EXPECT_EQ(closed, 0) << "closed before the run returned";
        std::unique_ptr<MCOpenCoders> open = c.take ? runner.TakeOpenCoders() : nullptr;
        // The runner hands over coders only after a stopped run; a finished run returns nothing
        // here.
        EXPECT_EQ(open != nullptr, c.stop && c.take);
        runner.Reset();
        // Reset closes the coders nobody took, giving 3; coders the caller took stay open until
        // open is released.
        EXPECT_EQ(closed, open ? 0 : 3);
        open.reset();
        EXPECT_EQ(closed, 3);
    }
}

TEST(MCTaskRunner, ErrorStateWithNothingRecordedFails) {
    MCTaskRunner runner(Script({{kStateInit,
                                 [](StateMachine&) {
                                     // Fails without calling SetMCError, so the where and message
                                     // checked below are filled in by the runner itself.
                                     return StepOutcome{AVERROR(ENOMEM), kStateError};
                                 }},
                                {kStateError, [](StateMachine&) {
                                     return StepOutcome{0, kStateEnd};
                                 }}}));
    Listener listener;
    runner.SetListener(&listener);

    EXPECT_EQ(runner.Convert("in.mp4", "out.mp4", MCConvertParam{}), AVERROR(ENOMEM));
    const MCError error = runner.GetLastError();
    EXPECT_EQ(error.where, "StateInit::StateHandle");
    EXPECT_FALSE(error.message.empty());
    // The run fails before any packet, so not even a read report is recorded.
    EXPECT_TRUE(listener.reports.empty());  // no final 100 of 100
}

TEST(MCTaskRunner, UnavailableInputFailsWithPlaceAndMessage) {
    fhtest::TempDir dir;
    MCTaskRunner runner;

    // The default state table runs against a file that does not exist in the temporary directory.
    const int code = runner.Convert(dir.File("missing.mp4"), dir.File("out.mp4"), MCConvertParam{});
    EXPECT_LT(code, 0);
    const MCError error = runner.GetLastError();
    // The recorded code is the one Convert returned.
    EXPECT_EQ(error.code, code);
    EXPECT_FALSE(error.where.empty());
    EXPECT_FALSE(error.message.empty());
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Device and inode identify the file behind stdout; both stay zero when fstat fails.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

FileId StdoutId() {
    struct stat info {};
    if (fstat(fileno(stdout), &info) != 0) return {};
    return {info.st_dev, info.st_ino};
}

TEST(MCTaskRunner, LogFileGetsOnlyTheEchoAndStdoutStaysPut) {
    fhtest::TempDir dir;
    const std::string failedLog = dir.File("failed.log");
    const std::string okLog = dir.File("ok.log");
    const FileId before = StdoutId();

    MCTaskRunner failing(Script({{kStateInit,
                                  [](StateMachine& m) {
                                      SetMCError(&m.error, AVERROR(ENOENT),
                                                 "MCDeMuxerBase::InitDeMuxer");
                                      return StepOutcome{AVERROR(ENOENT), kStateError};
                                  }},
                                 {kStateError, [](StateMachine&) {
                                      return StepOutcome{0, kStateEnd};
                                  }}}));
    EXPECT_EQ(failing.Convert("in.mp4", "out.mp4", MCConvertParam{}, failedLog.c_str()),
              AVERROR(ENOENT));
    // Written after the failing run, so it would show up in failed.log if that run had left stdout
    // pointing at its log.
    std::fputs("marker on stdout\n", stdout);
    std::fflush(stdout);

    TenPackets script;
    MCTaskRunner succeeding(script.States());
    EXPECT_EQ(succeeding.Convert("in.mp4", "out.mp4", MCConvertParam{}, okLog.c_str()), 0);

    // The message followed directly by where, with no separator or newline.
    EXPECT_EQ(ReadAll(failedLog), "未找到对应文件或文件夹MCDeMuxerBase::InitDeMuxer");
    EXPECT_TRUE(std::filesystem::exists(okLog));
    // A successful run still creates its log file, but writes nothing to it.
    EXPECT_EQ(ReadAll(okLog), "");
    // Both runs have returned, and stdout still refers to the same device and inode as before.
    EXPECT_TRUE(StdoutId() == before);
}

}  // namespace
