#include "app/intake/intake_texts.h"

#include "app/lang/tr.h"

namespace {

// The pack's entries for these end with the line break the add dialog puts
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
        case IntakeVerdict::Missing:
            return Tr(L"文件不存在");
        case IntakeVerdict::TooLong:
            return Tr(L"文件名过长");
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
