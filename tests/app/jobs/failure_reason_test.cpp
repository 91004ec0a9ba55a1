// A failed job reads as a plain reason; the engine's places and texts go to
// the program's log only.

#include "app/rows/failure_reason.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "../gif/gif_bytes.h"
#include "app/batch/start_checks.h"
#include "app/intake/intake_texts.h"
#include "app/jobs/gif_outcome.h"
#include "app/jobs/media_compress.h"
#include "app/jobs/mission_manager.h"
#include "app/lang/tr.h"
#include "app/rows/file_analy_queue.h"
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

// The places a failure is met, each as the job or check that meets it.
std::wstring AtEncoder(int code, const char* ownMessage = nullptr) {
    MCError error;
    SetMCError(&error, code, "StateMux::StateHandle");
    if (ownMessage != nullptr) error.message = ownMessage;
    return FailureReasonText(ReasonOfEngineError(error));
}

std::wstring AtStartCheck() {
    const ItemFileList::Ptr row = ItemFileList::Create(L"/nowhere/a.mp4", nullptr, false);
    StartChecks::FailForSpace(*row);
    return row->ErrorText();
}

std::wstring AtGifWrite(int error) {
    GifsicleReport report;
    report.writeError = error;
    report.message = "write failed";
    return GifRunFailure(true, 1, report, L"/nowhere/a.gif", L"/nowhere/out.gif");
}

// A row's analysis of `path`, as the row shows why it is unusable.
std::wstring AtAnalysis(const std::string& path) {
    const ItemFileList::Ptr row = ItemFileList::Create(platform::Utf8ToWide(path), nullptr, false);
    FileAnalyQueue().AnalyzeNow(row.get());
    return row->ErrorText();
}

// The intake's verdict on a path it turns away before any analysis: the add
// dialog and batch_run give the words alone, here after a row's prefix.
std::wstring AtIntake(IntakeVerdict verdict) {
    return FailureTextOf(TurnedAwayReason(IntakeOutcome{verdict, nullptr}));
}

// The optimiser read `source` with a read error of its own, or ran through.
std::wstring AtGifRead(const std::string& source, bool readError) {
    GifsicleReport report;
    report.readError = readError;
    return GifRunFailure(true, 0, report, platform::Utf8ToWide(source), L"/nowhere/out.gif");
}

// A row stopped before its job was queued.
std::wstring AtStop() {
    const ItemFileList::Ptr row = ItemFileList::Create(L"/nowhere/a.mp4", nullptr, false);
    MissionManager::MarkStoppedUnqueued(*row);
    return row->ErrorText();
}

// One image of a tenth of a second; `loop` goes before the image.
std::string OneImageGif(const std::string& loop = {}) {
    giftest::GifBytes head(0x80);
    head.ColourTable(0);
    giftest::GifBytes body(0x80);
    body.GraphicControl(10).Image(-1).Trailer();
    constexpr size_t kScreenBytes = 13;
    return head.bytes() + loop + body.bytes().substr(kScreenBytes);
}

TEST(FailureReason, EachReasonReadsTheSameWhereverItIsMet) {
    fhtest::TempDir dir;
    const std::string whole = OneImageGif();
    const auto gif = [&](const std::string& name, const std::string& bytes) {
        jobtest::WriteFile(dir.File(name), bytes);
        return dir.File(name);
    };
    const std::string cut = gif("cut.gif", whole.substr(0, whole.size() - 4));
    const std::string stray = gif(
        "stray.gif", whole.substr(0, whole.size() - 1) + "\x99" + whole.substr(whole.size() - 1));
    // A loop extension that says its data is a byte shorter than it is.
    const std::string badLoop = gif(
        "badloop.gif", OneImageGif(std::string("\x21\xFF\x0BNETSCAPE2.0\x02\x01\x00\x00\x00", 19)));
    // An MP4's first box, and none of its index or pictures.
    const std::string headOnly = dir.File("head_only.mp4");
    jobtest::WriteFile(headOnly,
                       std::string("\0\0\0\x18", 4) + "ftypisom" + std::string(1000, 'Z'));
    const std::string pipe = dir.File("pipe.mp4");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Reason {
        const char* what;
        std::wstring text;                 // the one text, untranslated
        std::vector<std::wstring> places;  // as each place words it
    };
    const Reason reasons[] = {
        {"disk full",
         L"错误信息：磁盘空间不足",
         {AtEncoder(AVERROR(ENOSPC)), AtEncoder(AVERROR(EDQUOT)),
          OutputFailureText(OutputStep::Reserve, ENOSPC),
          OutputFailureText(OutputStep::Save, ENOSPC), AtStartCheck(), AtGifWrite(ENOSPC)}},
        {"no permission",
         L"错误信息：没有写入或读取权限",
         {AtEncoder(AVERROR(EACCES)), OutputFailureText(OutputStep::Reserve, EACCES),
          OutputFailureText(OutputStep::Save, EPERM), AtGifWrite(EROFS)}},
        {"not found",
         L"错误信息：文件或文件夹不存在",
         {AtEncoder(AVERROR(ENOENT)), OutputFailureText(OutputStep::Reserve, ENOENT),
          OutputFailureText(OutputStep::Save, ENOTDIR), AtGifWrite(ENOENT)}},
        {"file missing",
         L"错误信息：文件不存在",
         {AtAnalysis(dir.File("gone.mp4")), AtIntake(IntakeVerdict::Missing)}},
        {"name too long",
         L"错误信息：文件名过长",
         {AtEncoder(AVERROR(ENAMETOOLONG)), OutputFailureText(OutputStep::Reserve, ENAMETOOLONG),
          AtIntake(IntakeVerdict::TooLong)}},
        {"not a regular file",
         L"错误信息：不是普通文件",
         {AtAnalysis(pipe), AtAnalysis(dir.path().string())}},
        {"empty",
         L"错误信息：" + platform::Utf8ToWide(kMCNoDataMessage),
         {AtEncoder(AVERROR_EOF, kMCNoDataMessage), OutputFailureText(OutputStep::Save, ENODATA)}},
        {"damaged",
         L"错误信息：文件已损坏或不完整",
         {AtEncoder(AVERROR_INVALIDDATA), AtGifRead(stray, true), AtGifRead(stray, false),
          AtGifRead(badLoop, true), AtAnalysis(headOnly)}},
        {"cut", L"错误信息：源文件提前结束", {AtGifRead(cut, true), AtGifRead(cut, false)}},
        {"stopped", L"错误信息：主动暂停", {AtStop(), FailureReasonText(FailureReason::Stopped)}},
    };
    for (const Reason& reason : reasons) {
        SCOPED_TRACE(reason.what);
        for (size_t place = 0; place < reason.places.size(); ++place) {
            EXPECT_EQ(reason.places[place], reason.text)
                << "place " << place << ": " << platform::WideToUtf8(reason.places[place]);
        }
    }
}

// A stopped row's text is made in the user's language like every failure
// text, so a row that also failed while stopping shows it translated.
TEST(FailureReason, AStoppedRowReadsInTheUsersLanguage) {
    SetTranslateHook(
        [](const std::wstring& text, const std::wstring&) { return L"[" + text + L"]"; });
    const std::wstring stopped = AtStop();
    SetTranslateHook(nullptr);
    EXPECT_EQ(platform::WideToUtf8(stopped), platform::WideToUtf8(L"[错误信息：主动暂停]"));
}

// The two lengths of a cut source never read alike: one decimal each, more
// where one leaves them alike; never rounded up, so no more is claimed read
// than was. Lengths that show no shortfall are not given at all.
TEST(FailureReason, ACutSourcesLengthsNeverReadAlike) {
    struct Case {
        const char* what;
        int64_t writtenUs;
        int64_t announcedUs;
        const wchar_t* written;  // null: the words alone
        const wchar_t* announced;
    };
    const Case cases[] = {
        {"four seconds cut at 99.6 %", 3'984'000, 4'000'000, L"3.9", L"4.0"},
        {"a cut AVI as measured: more written than its header says", 4'090'000, 4'040'000, nullptr,
         nullptr},
        {"whole seconds", 5'000'000, 6'000'000, L"5.0", L"6.0"},
        {"written unknown", -1, 12'000'000, L"0.0", L"12.0"},
        {"an hour", 3'599'960'000, 3'600'000'000, L"3599.9", L"3600.0"},
        {"an hour, apart in the hundredths", 3'599'950'000, 3'599'990'000, L"3599.95", L"3599.99"},
        {"apart in the last microsecond", 1'234'567, 1'234'568, L"1.234567", L"1.234568"},
        {"the same length", 4'000'000, 4'000'000, nullptr, nullptr},
        {"nothing announced", 4'000'000, -1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MCCoverage coverage;
        coverage.writtenUs = c.writtenUs;
        coverage.announcedUs = c.announcedUs;
        const std::wstring expected = c.written == nullptr
                                          ? std::wstring(L"源文件提前结束")
                                          : std::wstring(L"源文件提前结束：只读取到 ") + c.written +
                                                L" 秒，共 " + c.announced + L" 秒";
        EXPECT_EQ(platform::WideToUtf8(SourceEndsEarlyText(coverage)),
                  platform::WideToUtf8(expected));
        EXPECT_EQ(SourceEndsEarlyFailure(coverage), L"错误信息：" + SourceEndsEarlyText(coverage));
    }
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
