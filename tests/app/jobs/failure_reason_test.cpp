// A failed job reads as a plain reason; the engine's places and texts go to
// the program's log only.

#include "app/jobs/failure_reason.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "app/jobs/media_compress.h"
#include "base/system/debug_sink.h"
#include "engine/error_table.h"
#include "engine/mc_error.h"
#include "job_test_support.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

class CaptureSink final : public ShareCode::IDebugSink {
public:
    CaptureSink() : previous_(ShareCode::SetDebugSink(this)) {}
    ~CaptureSink() override { ShareCode::SetDebugSink(previous_); }
    void Write(std::wstring_view text) override {
        std::lock_guard lock(mutex_);
        text_ += text;
    }
    std::wstring Text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    ShareCode::IDebugSink* previous_;
    std::mutex mutex_;
    std::wstring text_;
};

TEST(FailureReason, EngineFailuresBecomePlainReasons) {
    struct Case {
        const char* what;
        int code;
        const char* where;
        const char* ownMessage;  // replaces the table's text when set
        FailureReason reason;
    };
    const Case cases[] = {
        {"disk full while writing", AVERROR(ENOSPC), "StateMux::StateHandle", nullptr,
         FailureReason::DiskFull},
        {"quota reached", AVERROR(EDQUOT), "MCMuxerBase::WriteTrailer", nullptr,
         FailureReason::DiskFull},
        {"damaged source", AVERROR_INVALIDDATA, "StateDeMux::StateHandle", nullptr,
         FailureReason::Unreadable},
        {"unknown container", AVERROR_DEMUXER_NOT_FOUND, "StateInit::StateHandle", nullptr,
         FailureReason::NotSupported},
        {"picture too small, whatever the code", AVERROR(EINVAL), "StateInit::StateHandle",
         kMCPictureTooSmallMessage, FailureReason::PictureTooSmall},
        {"folder not writable", AVERROR(EACCES), "StateInit::StateHandle", nullptr,
         FailureReason::AccessDenied},
        {"an internal fault", AVERROR_BUG, "StateEnCode::StateHandle", nullptr,
         FailureReason::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MCError error;
        SetMCError(&error, c.code, c.where);
        if (c.ownMessage != nullptr) error.message = c.ownMessage;
        EXPECT_EQ(ReasonOfEngineError(error), c.reason);
        const std::wstring text = FailureReasonText(ReasonOfEngineError(error));
        EXPECT_EQ(text.find(L"::"), std::wstring::npos) << platform::WideToUtf8(text);
        EXPECT_EQ(text.find(L"错误模块"), std::wstring::npos) << platform::WideToUtf8(text);
    }
    EXPECT_EQ(ReasonOfErrno(ENOSPC), FailureReason::DiskFull);
    EXPECT_NE(FailureReasonText(FailureReason::DiskFull), FailureReasonText(FailureReason::Other));
}

// A real conversion of a file that is no video: the row's text is the plain
// reason, the log has where the engine stopped.
TEST(FailureReason, TheEnginesDetailGoesToTheLog) {
    av_log_set_level(AV_LOG_QUIET);
    fhtest::TempDir dir;
    const std::string source = dir.File("not_a_video.mp4");
    jobtest::WriteFile(source, std::string(4096, '\x5a'));
    const ItemFileList::Ptr row = jobtest::MakeUsableRow(source);
    CaptureSink log;
    MediaCompress compress(nullptr);
    CompressParam settings;
    ASSERT_NE(compress.Compress(*row, platform::Utf8ToWide(dir.File("out.mp4")), settings), 0);
    const std::wstring text = compress.GetErrorText();
    EXPECT_EQ(text, FailureReasonText(FailureReason::Unreadable));
    const std::wstring logged = log.Text();
    EXPECT_NE(logged.find(platform::Utf8ToWide(source)), std::wstring::npos)
        << platform::WideToUtf8(logged);
    EXPECT_NE(logged.find(L"::"), std::wstring::npos) << platform::WideToUtf8(logged);
    EXPECT_NE(logged.find(L"source unreadable"), std::wstring::npos);
    // The log is kept in English.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(), [](wchar_t c) { return c >= 0x2E80; }), 0)
        << platform::WideToUtf8(logged);
}

}  // namespace
