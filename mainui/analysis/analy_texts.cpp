/*
 * Formats the add dialog's zero-padded counter and joins an intake reason to its path with a line
 * break.
 */
#include "mainui/analysis/analy_texts.h"

#include "app/intake/intake_texts.h"

std::wstring AnalyCounterText(size_t index, size_t count) {
    const std::wstring total = std::to_wstring(count);
    std::wstring number = std::to_wstring(index);
    // An index wider than the total is not padded, so 12 of 5 gives "12/5".
    if (number.size() < total.size()) number.insert(0, total.size() - number.size(), L'0');
    return number + L"/" + total;
}

std::wstring RejectedPathText(const IntakeOutcome& outcome, const std::wstring& path) {
    return TurnedAwayReason(outcome) + L"\n" + path;
}

std::wstring OtherPageText(int32_t page, const std::wstring& path) {
    return OtherPageReason(page) + L"\n" + path;
}
