#include "app/intake/intake_texts.h"

#include <cerrno>

#include "app/lang/tr.h"
#include "app/rows/failure_reason.h"
#include "app/settings/out_param_manager.h"

namespace {

// The pack's entries for some end with the line break the add dialog puts
// before the path.
std::wstring WithoutLineBreak(std::wstring text) {
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return text;
}

std::wstring AnalysisReason(const IntakeOutcome& outcome) {
    const std::wstring reason = outcome.row ? outcome.row->SkipReasonText() : std::wstring();
    return reason.empty() ? Tr(L"未知错误！") : reason;
}

}  // namespace

std::wstring TurnedAwayReason(const IntakeOutcome& outcome) {
    switch (outcome.verdict) {
        case IntakeVerdict::Usable:
            break;
        // A row's analysis or a job words these reasons the same.
        case IntakeVerdict::Missing:
            return ReasonWords(FailureReason::FileMissing);
        case IntakeVerdict::TooLong:
            return ReasonWords(FailureReason::NameTooLong);
        case IntakeVerdict::WrongType:
            return WithoutLineBreak(Tr(L"格式有误\n"));
        case IntakeVerdict::Duplicate:
            return WithoutLineBreak(Tr(L"已存在重复文件\n"));
        case IntakeVerdict::Unusable:
        case IntakeVerdict::Dropped:
            return AnalysisReason(outcome);
    }
    return {};
}

std::wstring OtherPageReason(int32_t page) {
    if (page == kSessionGif) return WithoutLineBreak(Tr(L"GIF文件：请在GIF压缩页面添加\n"));
    return WithoutLineBreak(Tr(L"视频文件：请在视频压缩页面添加\n"));
}

std::wstring FolderUnreadableReason(int error) {
    return Tr(L"无法读取文件夹") + SystemReason(error);
}

std::wstring WalkRefusalReason(int error) {
    if (error == ENAMETOOLONG) return ReasonWords(FailureReason::NameTooLong);
    return FolderUnreadableReason(error);
}
