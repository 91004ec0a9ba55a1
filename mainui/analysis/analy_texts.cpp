#include "mainui/analysis/analy_texts.h"

#include "app/lang/tr.h"

std::wstring AnalyCounterText(size_t index, size_t count) {
    const std::wstring total = std::to_wstring(count);
    std::wstring number = std::to_wstring(index);
    if (number.size() < total.size()) number.insert(0, total.size() - number.size(), L'0');
    return number + L"/" + total;
}

int AnalyFilePercent(int current, int total) {
    if (total <= 0) return 0;
    return static_cast<int>(static_cast<long long>(current) * 100 / total);
}

int AnalyPercent(int filePercent, int processed, size_t count) {
    if (count == 0) return 0;
    const auto n = static_cast<long long>(count);
    return static_cast<int>(filePercent / n + static_cast<long long>(processed) * 100 / n);
}

std::wstring RejectedTypeText(const std::wstring& path) {
    return Tr(L"格式有误\n") + path;
}

std::wstring MissingText(const std::wstring& path) {
    // The analysis's own words for a file that is not there.
    return Tr(L"文件不存在") + L"\n" + path;
}

std::wstring TooLongText(const std::wstring& path) {
    return Tr(L"文件名过长") + L"\n" + path;
}

std::wstring DuplicateText(const std::wstring& path) {
    return Tr(L"已存在重复文件\n") + path;
}

std::wstring UnusableReason(const ItemFileList& row) {
    const std::wstring reason = row.SkipReasonText();
    return reason.empty() ? Tr(L"未知错误！") : reason;
}
