/*
 * Drives the progress throttle of MCTaskRunner one case at a time: earlier reports are sent while
 * the recording listener answers false, a setup step changes the runner's state, then a single
 * probe report is sent. The test checks what the throttle returns and whether the listener got the
 * probe and with what values. The table pins the rules: write and read keep separate last ratios,
 * a lower ratio is swallowed, an equal one passes, done is clamped to 0..total, a total of zero or
 * less is dropped, and nothing passes without a listener or after Stop.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/pipeline/task_runner.h"
#include "recording_listener.h"

namespace {

using fhtest::RecordingListener;
using fhtest::Report;
using fhtest::Side;

// The step taken between the earlier reports and the probe; each value except kNone maps to one
// runner call or field change in the switch below.
enum class Setup {
    kNone,
    kNoListener,
    kStopped,
    kResetProgress,
    kStopThenRunnerReset,
    kProgressPath
};

// One report: side picks ReportProgress or ReportReadProgress, and done over total gives the ratio
// the throttle compares.
struct Call {
    Side side;
    int64_t done;
    int64_t total;
};

struct ThrottleCase {
    const char* name;
    std::vector<Call> before;  // passed on with a listener that answers false
    Setup setup;
    Call probe;
    bool answer;                   // the listener's answer to the probe
    bool returned;                 // what the throttle returns
    std::optional<Report> passed;  // what the listener gets, if anything
};

void PrintTo(const ThrottleCase& c, std::ostream* os) {
    *os << c.name;
}

// Always reports the path L"in.mp4", so only progressPath can change the path the listener sees.
bool Send(MCBaseCodec& runner, const Call& call) {
    return call.side == Side::kWrite ? runner.ReportProgress(L"in.mp4", call.done, call.total)
                                     : runner.ReportReadProgress(L"in.mp4", call.done, call.total);
}

class ProgressThrottle : public ::testing::TestWithParam<ThrottleCase> {};

TEST_P(ProgressThrottle, PassesOnlyReportsThatDoNotGoBackwards) {
    const ThrottleCase& c = GetParam();
    MCTaskRunner runner;
    RecordingListener listener;
    runner.SetListener(&listener);
    for (const Call& call : c.before) Send(runner, call);
    // Counted after the earlier reports, so only the probe's effect on the listener is checked.
    const size_t reportsBefore = listener.reports.size();

    switch (c.setup) {
        case Setup::kNone:
            break;
        case Setup::kNoListener:
            runner.SetListener(nullptr);
            break;
        case Setup::kStopped:
            runner.Stop();
            break;
        case Setup::kResetProgress:
            runner.ResetProgress();
            break;
        case Setup::kStopThenRunnerReset:
            runner.Stop();
            runner.Reset();
            break;
        case Setup::kProgressPath:
            runner.progressPath = L"shown.mp4";
            break;
    }
    // Set only now, after the earlier reports and the setup step, so it changes only the answer to
    // the probe.
    listener.answer = c.answer;

    // When the probe reaches the listener, the throttle returns the listener's answer; a swallowed
    // or dropped report returns false.
    EXPECT_EQ(Send(runner, c.probe), c.returned);
    if (c.passed) {
        ASSERT_EQ(listener.reports.size(), reportsBefore + 1);
        EXPECT_TRUE(listener.reports.back() == *c.passed);
    } else {
        EXPECT_EQ(listener.reports.size(), reportsBefore);
    }
}

// Short aliases keep the table rows on few lines.
constexpr Side W = Side::kWrite;
constexpr Side R = Side::kRead;

// Worked rows: after 50/100 a probe of 1/2 is the same ratio 0.5 and passes; a write at 90/100
// does not block a read at 10/100; 150/100 is sent as 100/100, so a later 100/100 ties at 1.0 and
// passes; -5/100 is sent as 0/100; ResetProgress forgets the last ratios, and Reset after Stop
// also lets reports through again.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressThrottle,
    ::testing::Values(
        ThrottleCase{"FirstReportPasses",
                     {},
                     Setup::kNone,
                     {W, 10, 100},
                     true,
                     true,
                     Report{W, L"in.mp4", 10, 100}},
        ThrottleCase{"BackwardSwallowedThoughListenerWouldStop",
                     {{W, 50, 100}},
                     Setup::kNone,
                     {W, 40, 100},
                     true,
                     false,
                     std::nullopt},
        ThrottleCase{"BackwardReadSwallowed",
                     {{R, 50, 100}},
                     Setup::kNone,
                     {R, 49, 100},
                     true,
                     false,
                     std::nullopt},
        ThrottleCase{"TiePasses",
                     {{W, 50, 100}},
                     Setup::kNone,
                     {W, 1, 2},
                     true,
                     true,
                     Report{W, L"in.mp4", 1, 2}},
        ThrottleCase{"ReadAndWriteKeepTheirOwnRatio",
                     {{W, 90, 100}},
                     Setup::kNone,
                     {R, 10, 100},
                     false,
                     false,
                     Report{R, L"in.mp4", 10, 100}},
        ThrottleCase{"NoListener", {}, Setup::kNoListener, {W, 10, 100}, true, false, std::nullopt},
        ThrottleCase{"NothingAfterStop",
                     {{W, 10, 100}},
                     Setup::kStopped,
                     {W, 100, 100},
                     true,
                     false,
                     std::nullopt},
        ThrottleCase{"DoneClampedToTotal",
                     {},
                     Setup::kNone,
                     {W, 150, 100},
                     true,
                     true,
                     Report{W, L"in.mp4", 100, 100}},
        ThrottleCase{"FinalReportPassesAfterOvershoot",
                     {{W, 150, 100}},
                     Setup::kNone,
                     {W, 100, 100},
                     true,
                     true,
                     Report{W, L"in.mp4", 100, 100}},
        ThrottleCase{"NegativeDoneClampedToZero",
                     {},
                     Setup::kNone,
                     {R, -5, 100},
                     false,
                     false,
                     Report{R, L"in.mp4", 0, 100}},
        ThrottleCase{
            "ZeroTotalNeverReported", {}, Setup::kNone, {W, 0, 0}, true, false, std::nullopt},
        ThrottleCase{
            "NegativeTotalNeverReported", {}, Setup::kNone, {R, 5, -1}, true, false, std::nullopt},
        ThrottleCase{"ResetProgressLetsALowerRatioPass",
                     {{W, 90, 100}},
                     Setup::kResetProgress,
                     {W, 10, 100},
                     false,
                     false,
                     Report{W, L"in.mp4", 10, 100}},
        ThrottleCase{"RunnerResetForgetsRatiosAndStop",
                     {{R, 90, 100}},
                     Setup::kStopThenRunnerReset,
                     {R, 10, 100},
                     true,
                     true,
                     Report{R, L"in.mp4", 10, 100}},
        ThrottleCase{"ProgressPathReplacesThePath",
                     {},
                     Setup::kProgressPath,
                     {W, 1, 4},
                     false,
                     false,
                     Report{W, L"shown.mp4", 1, 4}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
