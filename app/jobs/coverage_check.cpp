#include "app/jobs/coverage_check.h"

#include <algorithm>

#include "app/lang/tr.h"
#include "base/text/text_format.h"
#include "engine/info/frame_count.h"
#include "platform/utf.h"

std::wstring SecondsText(int64_t microseconds) {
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

std::wstring GifFramesShortText(int64_t written, int64_t source) {
    if (source <= 0 || written >= static_cast<int64_t>(source * kMCCoverageTolerance)) return {};
    return ShareCode::StringFormat(Tr(L"源文件提前结束：只读取到 %lld 帧，共 %lld 帧"),
                                   static_cast<long long>(std::max<int64_t>(written, 0)),
                                   static_cast<long long>(source));
}

std::wstring GifShortfallText(const std::wstring& source, const std::wstring& output) {
    const int64_t held = MCCountVideoPackets(platform::WideToUtf8(source));
    if (held <= 0) return {};
    return GifFramesShortText(MCCountVideoPackets(platform::WideToUtf8(output)), held);
}
