/*
 * Formats seconds from microseconds, and builds the translated text for a source that ended early
 * from the coverage's written and announced times.
 */
#include "app/jobs/coverage_check.h"

#include <algorithm>

#include "app/lang/tr.h"
#include "base/text/text_format.h"

std::wstring SecondsText(int64_t microseconds) {
    // Negative values become 0, and the value is truncated to tenths. For example, 5,730,000 µs
    // gives 57 tenths, shown as "5.7", and 12,000,000 µs gives 120 tenths, shown as "12".
    const int64_t tenths = std::max<int64_t>(microseconds, 0) / 100000;
    if (tenths % 10 == 0)
        return ShareCode::StringFormat(L"%lld", static_cast<long long>(tenths / 10));
    return ShareCode::StringFormat(L"%lld.%lld", static_cast<long long>(tenths / 10),
                                   static_cast<long long>(tenths % 10));
}

std::wstring SourceEndsEarlyText(const MCCoverage& coverage) {
    return ShareCode::StringFormat(Tr(L"源文件提前结束：只读取到 %s 秒，共 %s 秒"),
                                   SecondsText(coverage.writtenUs).c_str(),
                                   SecondsText(coverage.announcedUs).c_str());
}
