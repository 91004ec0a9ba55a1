/*
 * Groups the messages by reason in a std::map, which sorts the reasons and keeps each group's
 * paths in the order they came, then flattens the groups into rows.
 */
#include "mainui/result/filter_rows.h"

#include <map>

std::vector<FilterRow> GroupFilterMessages(const std::vector<std::wstring>& messages) {
    std::map<std::wstring, std::vector<std::wstring>> groups;
    for (const std::wstring& message : messages) {
        const size_t brk = message.find(L'\n');
        if (brk == std::wstring::npos) {
            groups[message].emplace_back();
        } else {
            groups[message.substr(0, brk)].push_back(message.substr(brk + 1));
        }
    }
    std::vector<FilterRow> rows;
    // One row per reason plus one per message covers every row, so no reallocation happens.
    rows.reserve(groups.size() + messages.size());
    for (auto& [reason, paths] : groups) {
        rows.push_back(FilterRow{true, reason});
        for (std::wstring& path : paths) rows.push_back(FilterRow{false, std::move(path)});
    }
    return rows;
}
