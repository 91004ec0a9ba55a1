#include "engine/pipeline/base_codec.h"

#include <algorithm>

bool MCBaseCodec::ReportProgress(const std::wstring& path, int64_t done, int64_t total) {
    return Report(Side::kWrite, path, done, total);
}

bool MCBaseCodec::ReportReadProgress(const std::wstring& path, int64_t done, int64_t total) {
    return Report(Side::kRead, path, done, total);
}

bool MCBaseCodec::StopPending() {
    if (runFlag && listener != nullptr && listener->StopRequested()) runFlag = false;
    return !runFlag;
}

void MCBaseCodec::ResetProgress() {
    write_ = Ratio{};
    read_ = Ratio{};
}

void MCBaseCodec::ClearProgress() {
    // 0 of 0 compares with nothing, so any first report passes.
    write_ = Ratio{0, 0};
    read_ = Ratio{0, 0};
}

bool MCBaseCodec::Report(Side side, const std::wstring& path, int64_t done, int64_t total) {
    if (listener == nullptr || !runFlag) return false;
    // A listener never sees an unknown total, and a packet time beyond the
    // stated duration must not lift the ratio above 1: that would swallow
    // every later report, the final 100 of 100 included.
    if (total <= 0) return false;
    done = std::clamp<int64_t>(done, 0, total);

    Ratio& last = side == Side::kWrite ? write_ : read_;
    const double lastRatio = static_cast<double>(last.done) / static_cast<double>(last.total);
    const double ratio = static_cast<double>(done) / static_cast<double>(total);
    if (lastRatio > ratio) return false;  // ties and incomparable values pass

    last = Ratio{done, total};
    const std::wstring& shown = progressPath.empty() ? path : progressPath;
    return side == Side::kWrite ? listener->OnProgress(shown, done, total)
                                : listener->OnReadProgress(shown, done, total);
}
