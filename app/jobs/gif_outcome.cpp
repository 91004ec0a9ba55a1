#include "app/jobs/gif_outcome.h"

#include "app/gif/gif_timeline.h"
#include "app/jobs/coverage_check.h"
#include "app/jobs/failure_reason.h"
#include "app/lang/tr.h"
#include "app/output/failure_texts.h"
#include "engine/task_runner.h"
#include "platform/utf.h"

namespace {

constexpr int64_t kMicrosecondsPerCs = 10000;

std::wstring Error(const std::wstring& reason) {
    return Tr(L"错误信息：") + reason;
}

}  // namespace

std::wstring GifSourceRefusal(const GifTimeline& source) {
    if (source.canvasWidth * source.canvasHeight <= kGifMaxPixels) return {};
    return Error(Tr(L"画面太大：GIF 最多只能有 1 亿像素"));
}

std::wstring GifTimeShortText(int64_t outputCs, int64_t sourceCs) {
    if (sourceCs <= 0 ||
        outputCs >= static_cast<int64_t>(static_cast<double>(sourceCs) * kMCCoverageTolerance)) {
        return {};
    }
    MCCoverage coverage;
    coverage.writtenUs = outputCs * kMicrosecondsPerCs;
    coverage.announcedUs = sourceCs * kMicrosecondsPerCs;
    return SourceEndsEarlyText(coverage);
}

std::wstring GifRunFailure(bool ran, int result, const GifsicleReport& report,
                           const std::wstring& source, const std::wstring& output) {
    if (!ran) return Tr(L"错误信息：GIF压缩失败");
    if (report.writeError != 0) {
        // The same words as a video job that fills the disk.
        const FailureReason reason = ReasonOfErrno(report.writeError);
        if (reason != FailureReason::Other) return FailureReasonText(reason);
        return Error(SystemErrorText(report.writeError));
    }
    if (report.readError) return Error(Tr(L"源文件提前结束"));
    if (result != 0) {
        std::wstring text = Tr(L"错误信息：GIF压缩失败");
        if (!report.message.empty()) text += L": " + platform::Utf8ToWide(report.message);
        return text;
    }
    const GifTimeline held = ReadGifTimeline(platform::WideToUtf8(source));
    // Nothing to measure against: the analysis took the file for what it is.
    if (!held.gif) return {};
    // A GIF ends with its trailer: without it the file was cut.
    if (!held.complete) return Error(Tr(L"源文件提前结束"));
    const GifTimeline written = ReadGifTimeline(platform::WideToUtf8(output));
    const std::wstring shortfall = GifTimeShortText(written.delayCs, held.delayCs);
    return shortfall.empty() ? std::wstring() : Error(shortfall);
}
