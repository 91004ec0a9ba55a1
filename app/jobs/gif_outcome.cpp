#include "app/jobs/gif_outcome.h"

#include "app/gif/gif_timeline.h"
#include "app/rows/failure_reason.h"
#include "engine/task_runner.h"
#include "platform/utf.h"

namespace {

constexpr int64_t kMicrosecondsPerCs = 10000;

// A source the optimiser could not read whole: cut short, or damaged (a
// block the format does not know, a bad extension).
std::wstring SourceFault(const GifTimeline& held) {
    return FailureReasonText(held.cut ? FailureReason::SourceEndsEarly : FailureReason::Unreadable);
}

bool FallsShort(int64_t outputCs, int64_t sourceCs) {
    return sourceCs > 0 &&
           outputCs < static_cast<int64_t>(static_cast<double>(sourceCs) * kMCCoverageTolerance);
}

MCCoverage CoverageOf(int64_t outputCs, int64_t sourceCs) {
    MCCoverage coverage;
    coverage.writtenUs = outputCs * kMicrosecondsPerCs;
    coverage.announcedUs = sourceCs * kMicrosecondsPerCs;
    return coverage;
}

}  // namespace

std::wstring GifSourceRefusal(const GifTimeline& source) {
    if (source.canvasWidth * source.canvasHeight <= kGifMaxPixels) return {};
    return FailureReasonText(FailureReason::PictureTooLarge);
}

std::wstring GifTimeShortText(int64_t outputCs, int64_t sourceCs) {
    return FallsShort(outputCs, sourceCs) ? SourceEndsEarlyText(CoverageOf(outputCs, sourceCs))
                                          : std::wstring();
}

std::wstring GifRunFailure(bool ran, int result, const GifsicleReport& report,
                           const std::wstring& source, const std::wstring& output) {
    if (!ran) return FailureReasonText(FailureReason::GifFailed);
    // The same words as a video job that meets the same error.
    if (report.writeError != 0) return OutputFailureText(OutputStep::Save, report.writeError);
    if (report.readError) return SourceFault(ReadGifTimeline(platform::WideToUtf8(source)));
    if (result != 0) return GifFailureText(report.message);
    const GifTimeline held = ReadGifTimeline(platform::WideToUtf8(source));
    // Nothing to measure against: the analysis took the file for what it is.
    if (!held.gif) return {};
    // A GIF ends with its trailer: without it the file was cut or damaged.
    if (!held.complete) return SourceFault(held);
    const int64_t writtenCs = ReadGifTimeline(platform::WideToUtf8(output)).delayCs;
    return FallsShort(writtenCs, held.delayCs)
               ? SourceEndsEarlyFailure(CoverageOf(writtenCs, held.delayCs))
               : std::wstring();
}
