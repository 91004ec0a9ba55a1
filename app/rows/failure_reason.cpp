/*
 * Maps errno values and engine errors onto a small set of FailureReason values and builds every
 * user-facing failure text from them. Each reason has one untranslated key passed through Tr, and
 * a shared prefix key goes in front, except for three reasons that have whole keys with the prefix
 * inside. The early-end texts show the covered and the announced seconds with just enough decimals
 * to tell them apart. The English reason names and the engine's code go only to the log, through
 * LogEngineFailure.
 */
#include "app/rows/failure_reason.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/lang/tr.h"
#include "base/system/debug_sink.h"
#include "base/text/text_format.h"
#include "engine/task_runner.h"
#include "platform/utf.h"

extern "C" {
#include <libavutil/error.h>
}

// Several errno values share a reason: ENOSPC and EDQUOT both mean a full disk, and EACCES, EPERM
// and EROFS all mean refused access. Any value not listed, 0 included, gives Other, which callers
// take as having no plain words.
FailureReason ReasonOfErrno(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return FailureReason::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return FailureReason::AccessDenied;
        case ENOENT:
        case ENOTDIR:
            return FailureReason::NotFound;
        case ENAMETOOLONG:
            return FailureReason::NameTooLong;
        case ENOMEM:
            return FailureReason::OutOfMemory;
        case EFBIG:
            return FailureReason::FileTooLarge;
        case EIO:
            return FailureReason::Unreadable;
        default:
            return FailureReason::Other;
    }
}

// The three engine messages are compared exactly and win over whatever code the error carries;
// only when none matches does the code decide.
FailureReason ReasonOfEngineError(const MCError& error) {
    if (error.message == kMCPictureTooSmallMessage) return FailureReason::PictureTooSmall;
    if (error.message == kMCNoPicturesMessage) return FailureReason::NoPictures;
    if (error.message == kMCNoDataMessage) return FailureReason::NoContent;
    switch (error.code) {
        case AVERROR_INVALIDDATA:
        case AVERROR_EOF:
        case AVERROR_STREAM_NOT_FOUND:
            return FailureReason::Unreadable;
        case AVERROR_DEMUXER_NOT_FOUND:
        case AVERROR_DECODER_NOT_FOUND:
        case AVERROR_PATCHWELCOME:
            return FailureReason::NotSupported;
        case AVERROR_ENCODER_NOT_FOUND:
        case AVERROR_MUXER_NOT_FOUND:
        case AVERROR_EXTERNAL:
        case AVERROR_OPTION_NOT_FOUND:
        // An invalid argument counts as refused encoder settings; without this case it would reach
        // ReasonOfErrno, where EINVAL has no entry and gives Other.
        case AVERROR(EINVAL):
            return FailureReason::EncoderFailed;
        default:
            break;
    }
    // FFmpeg's system errors are negated errno values.
    return error.code < 0 ? ReasonOfErrno(AVUNERROR(error.code)) : FailureReason::Other;
}

namespace {

// The prefix is a translation key of its own, so that every composed failure text starts the same
// way; the three whole texts below contain it inside one key.
constexpr const wchar_t* kPrefix = L"错误信息：";
// Whole texts of their own, prefix included.
constexpr const wchar_t* kDiskFullText = L"错误信息：磁盘空间不足";
constexpr const wchar_t* kGifFailedText = L"错误信息：GIF压缩失败";
constexpr const wchar_t* kStoppedText = L"错误信息：主动暂停";

// The untranslated words; the engine's own plain messages are used as they
// stand, so that their language-pack entries serve.
std::wstring ReasonSource(FailureReason reason) {
    // Every reason has its own case; Other breaks out to the general key after the switch.
    switch (reason) {
        case FailureReason::DiskFull:
            return L"磁盘空间不足";
        case FailureReason::PictureTooSmall:
            return platform::Utf8ToWide(kMCPictureTooSmallMessage);
        case FailureReason::NoPictures:
            return platform::Utf8ToWide(kMCNoPicturesMessage);
        case FailureReason::NoContent:
            return platform::Utf8ToWide(kMCNoDataMessage);
        case FailureReason::Unreadable:
            return L"文件已损坏或不完整";
        case FailureReason::SourceEndsEarly:
            return L"源文件提前结束";
        case FailureReason::NotSupported:
            return L"不支持源文件的格式或编码";
        case FailureReason::AccessDenied:
            return L"没有写入或读取权限";
        case FailureReason::NotFound:
            return L"文件或文件夹不存在";
        case FailureReason::OutOfMemory:
            return L"内存不足";
        case FailureReason::FileTooLarge:
            return L"文件过大";
        case FailureReason::NameTooLong:
            return L"文件名过长";
        case FailureReason::EncoderFailed:
            return L"编码器不接受这些设置：请调低比特率或分辨率后重试";
        case FailureReason::GifFailed:
            return L"GIF压缩失败";
        case FailureReason::SourceMoved:
            return L"源文件在添加后已被移动或删除";
        case FailureReason::SourceChanged:
            return L"源文件在添加后已更改";
        case FailureReason::NotAFile:
            return L"不是普通文件";
        case FailureReason::FileMissing:
            return L"文件不存在";
        case FailureReason::EmptyFile:
            return L"文件为空";
        case FailureReason::NotMedia:
            return L"不是可识别的媒体文件";
        case FailureReason::CacheNotConverted:
            return L"缓存文件转换失败";
        case FailureReason::NoVideoStream:
            return L"文件中没有视频流";
        case FailureReason::NoBitRate:
            return L"无法确定视频码率";
        case FailureReason::PictureTooLarge:
            return L"画面太大：GIF 最多只能有 1 亿像素";
        case FailureReason::Stopped:
            return L"主动暂停";
        case FailureReason::Other:
            break;
    }
    return L"压缩失败";
}

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int kMostDecimals = 6;  // the lengths are counted in microseconds

// The exponents passed here stay between 0 and 5, so the result is at most 100000.
int64_t PowerOfTen(int exponent) {
    int64_t power = 1;
    for (int i = 0; i < exponent; ++i) power *= 10;
    return power;
}

// `microseconds` in steps of `decimals` places, never rounded up.
int64_t Steps(int64_t microseconds, int decimals) {
    // A negative length counts as 0, and integer division drops the remainder: 3,999,999
    // microseconds at two decimals is 399 steps, which reads 3.99.
    return std::max<int64_t>(microseconds, 0) / PowerOfTen(kMostDecimals - decimals);
}

// One decimal, or the fewest that tell the two lengths apart: "3.9 of 4.0",
// "3.99 of 4.00".
int DecimalsApart(int64_t first, int64_t second) {
    // For covered 3,995,000 and announced 3,999,000 microseconds, one decimal gives 39 and 39 and
    // two give 399 and 399, but three give 3995 and 3999, so 3 is returned.
    for (int decimals = 1; decimals <= kMostDecimals; ++decimals) {
        if (Steps(first, decimals) != Steps(second, decimals)) return decimals;
    }
    // Reached only when the two lengths agree at every precision up to the microsecond.
    return 1;
}

std::wstring SecondsText(int64_t microseconds, int decimals) {
    const int64_t steps = Steps(microseconds, decimals);
    // perSecond is the number of steps in one second: 10 at one decimal, 1,000,000 at six.
    const int64_t perSecond = kMicrosecondsPerSecond / PowerOfTen(kMostDecimals - decimals);
    std::wstring fraction = std::to_wstring(steps % perSecond);
    // Leading zeros bring the fraction to exactly `decimals` digits: 5,040,000 microseconds at two
    // decimals is 504 steps, 504 % 100 = 4 is padded to "04", and the result is "5.04".
    fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), L'0');
    return std::to_wstring(steps / perSecond) + L"." + fraction;
}

// For the log, which is kept in English.
std::string ReasonName(FailureReason reason) {
    switch (reason) {
        case FailureReason::DiskFull:
            return "disk full";
        case FailureReason::PictureTooSmall:
            return "picture too small";
        case FailureReason::NoPictures:
            return "no pictures decoded";
        case FailureReason::NoContent:
            return "nothing readable";
        case FailureReason::Unreadable:
            return "source unreadable";
        case FailureReason::SourceEndsEarly:
            return "source ends early";
        case FailureReason::NotSupported:
            return "format not supported";
        case FailureReason::AccessDenied:
            return "access denied";
        case FailureReason::NotFound:
            return "file or folder missing";
        case FailureReason::OutOfMemory:
            return "out of memory";
        case FailureReason::FileTooLarge:
            return "file too large";
        case FailureReason::NameTooLong:
            return "name too long";
        case FailureReason::EncoderFailed:
            return "encoder refused the settings";
        case FailureReason::GifFailed:
            return "optimiser failed";
        case FailureReason::SourceMoved:
            return "source moved";
        case FailureReason::SourceChanged:
            return "source changed";
        case FailureReason::NotAFile:
            return "not a regular file";
        case FailureReason::FileMissing:
            return "file missing";
        case FailureReason::EmptyFile:
            return "file empty";
        case FailureReason::NotMedia:
            return "not media";
        case FailureReason::CacheNotConverted:
            return "cache not converted";
        case FailureReason::NoVideoStream:
            return "no video stream";
        case FailureReason::NoBitRate:
            return "no bit rate";
        case FailureReason::PictureTooLarge:
            return "picture too large";
        case FailureReason::Stopped:
            return "stopped";
        case FailureReason::Other:
            break;
    }
    return "other";
}

}  // namespace

std::wstring ReasonWords(FailureReason reason) {
    return Tr(ReasonSource(reason));
}

std::wstring FailureReasonText(FailureReason reason) {
    // DiskFull, GifFailed and Stopped come from whole keys that include the prefix; every other
    // reason joins the translated prefix to ReasonWords.
    switch (reason) {
        case FailureReason::DiskFull:
            return Tr(kDiskFullText);
        case FailureReason::GifFailed:
            return Tr(kGifFailedText);
        case FailureReason::Stopped:
            return Tr(kStoppedText);
        default:
            return Tr(kPrefix) + ReasonWords(reason);
    }
}

std::wstring FailureTextOf(const std::wstring& words) {
    return Tr(kPrefix) + words;
}

std::wstring SystemErrorText(int error) {
    const FailureReason reason = ReasonOfErrno(error);
    // An errno with a plain reason gives that reason's translated words; any other falls back to
    // the system's text from strerror_r, which is not translated.
    if (reason != FailureReason::Other) return ReasonWords(reason);
    char buffer[256] = {};
    // Assigning the result to a pointer means this is the GNU strerror_r, which may return its own
    // static string instead of filling `buffer`, so the returned pointer is what gets read.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return platform::Utf8ToWide(text != nullptr ? text : "");
}

std::wstring SystemReason(int error) {
    return L": " + SystemErrorText(error);
}

std::wstring FileUnreadableWords(int error) {
    return Tr(L"无法读取文件") + SystemReason(error);
}

std::wstring OutputFailureText(OutputStep step, int error) {
    // A work file that stayed empty: the source gave nothing to write.
    if (step == OutputStep::Save && error == ENODATA) {
        return FailureReasonText(FailureReason::NoContent);
    }
    const FailureReason reason = ReasonOfErrno(error);
    // When the errno has a reason, the step's label is dropped: EACCES reads as the same
    // access-denied text at either step.
    if (reason != FailureReason::Other) return FailureReasonText(reason);
    // Other errno values name the step with its own label key, followed by ": " and the system's
    // words.
    const wchar_t* label = step == OutputStep::Reserve ? L"无法创建输出文件" : L"无法保存输出文件";
    return Tr(kPrefix) + Tr(label) + SystemReason(error);
}

std::wstring SourceEndsEarlyText(const MCCoverage& coverage) {
    // Lengths that show no shortfall would contradict the words.
    const int64_t covered = CoveredUs(coverage);
    // Nothing announced (0 or less), or coverage that reaches the announced length, falls back to
    // the bare words without numbers.
    if (coverage.announcedUs <= 0 || covered >= coverage.announcedUs) {
        return ReasonWords(FailureReason::SourceEndsEarly);
    }
    // Covered 5,700,000 and announced 12,000,000 microseconds already differ at one decimal (57
    // against 120 steps), so the text shows 5.7 and 12.0.
    const int decimals = DecimalsApart(covered, coverage.announcedUs);
    return ShareCode::StringFormat(Tr(L"源文件提前结束：只读取到 %s 秒，共 %s 秒"),
                                   SecondsText(covered, decimals).c_str(),
                                   SecondsText(coverage.announcedUs, decimals).c_str());
}

std::wstring SourceEndsEarlyFailure(const MCCoverage& coverage) {
    return Tr(kPrefix) + SourceEndsEarlyText(coverage);
}

std::wstring GifFailureText(const std::string& message) {
    std::wstring text = FailureReasonText(FailureReason::GifFailed);
    // An empty message adds nothing, leaving exactly the GifFailed text; any other message follows
    // it after one space.
    if (!message.empty()) text += L" " + platform::Utf8ToWide(message);
    return text;
}

std::wstring UnknownFailureText(int code) {
    // The code is appended in parentheses and is not translated, for example " (-22)".
    return Tr(kPrefix) + Tr(L"未知错误") + ShareCode::StringFormat(L" (%d)", code);
}

std::wstring UnsupportedFileText(const std::wstring& title) {
    // The title goes through %s inside a translated pattern, so each translation decides where the
    // title stands.
    return Tr(kPrefix) + ShareCode::StringFormat(Tr(L"%s，不支持该文件格式"), title);
}

void LogEngineFailure(const std::wstring& sourcePath, const MCError& error) {
    // The zeroed buffer and the code go to ErrorText, and its result is joined into the line.
    char text[kMCErrorTextSize] = {};
    // The line reads "job failed: <path>: <where>: <reason name>: <code text> (<code>)" and ends
    // with a newline; it uses the English reason name, not the translated words.
    const std::string line = ": " + error.where + ": " + ReasonName(ReasonOfEngineError(error)) +
                             ": " + ErrorText(text, error.code) + " (" +
                             std::to_string(error.code) + ")\n";
    ShareCode::DebugOutput(L"job failed: " + sourcePath + platform::Utf8ToWide(line));
}
