#include "mainui/analysis/analy_texts.h"

#include "app/intake/intake_texts.h"
#include "app/lang/tr.h"
#include "app/settings/out_param_manager.h"

std::wstring AnalyCounterText(size_t index, size_t count) {
    const std::wstring total = std::to_wstring(count);
    std::wstring number = std::to_wstring(index);
    if (number.size() < total.size()) number.insert(0, total.size() - number.size(), L'0');
    return number + L"/" + total;
}

std::wstring RejectedPathText(const IntakeOutcome& outcome, const std::wstring& path) {
    return TurnedAwayReason(outcome) + L"\n" + path;
}

std::wstring OtherPageText(int32_t page, const std::wstring& path) {
    if (page == kSessionGif) return Tr(L"GIF文件：请在GIF压缩页面添加\n") + path;
    return Tr(L"视频文件：请在视频压缩页面添加\n") + path;
}
