// FFmpeg's log lines reach the program's log file, never the terminal.

#include "app/jobs/engine_log.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/log_scope.h"
#include "job_test_support.h"
#include "platform/utf.h"

namespace {

TEST(EngineLogTest, WarningsGoToTheLogFileAndProbingIsQuiet) {
    // A throwaway data home keeps the log file out of the user's own.
    jobtest::UseTemporaryDataHome();
    RouteEngineLog();
    // Capture begins before any logging, so any line that reaches the terminal would show in the
    // check below.
    testing::internal::CaptureStderr();
    av_log(nullptr, AV_LOG_ERROR, "Cannot open the thing\n");
    av_log(nullptr, AV_LOG_WARNING, "Odd timestamp\n");
    av_log(nullptr, AV_LOG_INFO, "chatter\n");
    {
        const MCQuietLogScope quiet;
        av_log(nullptr, AV_LOG_ERROR, "Cannot load libcuda.so.1\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const std::wstring path = EngineLogPath();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find(L"/log/"), std::wstring::npos);
    // Only the error and the warning land in the file: the info line and the error under the quiet
    // scope are absent.
    EXPECT_EQ(jobtest::ReadFile(platform::WideToUtf8(path)),
              "Cannot open the thing\nOdd timestamp\n");
}

}  // namespace
