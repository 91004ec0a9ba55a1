/*
 * Turns a byte count into a size text in B, KB, MB or GB, scaled by 1024, and a count of seconds
 * into hours, minutes and seconds.
 */
#include "app/output/size_text.h"

#include <array>

#include "app/lang/tr.h"
#include "base/text/text_format.h"

bool FormatFileSize(int64_t bytes, std::wstring& text) {
    static constexpr std::array<const wchar_t*, 4> kUnits = {L"B", L"KB", L"MB", L"GB"};
    double value = static_cast<double>(static_cast<uint64_t>(bytes));
    size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < kUnits.size()) {
        value /= 1024.0;
        ++unit;
    }
    text = ShareCode::StringFormat(L"%.2f%s", value, kUnits[unit]);
    // 3,145,728 bytes is divided twice to 3.00 MB, so this returns true, while 1,048,576 bytes
    // gives 1.00 MB and false.
    return unit == 3 || (unit == 2 && value >= 2.0);
}

std::wstring FormatDuration(int64_t seconds) {
    if (seconds < 0) {
        return Tr(L"未知");
    }
    return ShareCode::StringFormat(L"%.2d:%.2d:%.2d", seconds / 3600, seconds % 3600 / 60,
                                   seconds % 60);
}
