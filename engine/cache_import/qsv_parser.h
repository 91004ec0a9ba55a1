#pragma once

// Importer for ".qsv" cache files. Their segment index cannot be read here,
// so every file is refused after its header was looked at: Convert answers
// false, creates no output and reports no progress.

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/cache_import/vo_video_analy.h"

class CQsvParser : public IVoVideoAnaly {
public:
    static constexpr int kHeaderSize = 200;

    CQsvParser() = default;
    ~CQsvParser() override = default;
    CQsvParser(const CQsvParser&) = delete;
    CQsvParser& operator=(const CQsvParser&) = delete;

    // Always false; dst is never created.
    bool Convert(const wchar_t* src, const wchar_t* dst) override;
    bool Convert(const std::wstring& src, const std::wstring& dst);
    void Stop() override;
    void SetCallBack(IVoAnalyCallBack* callBack) override;
    void SetKeepVideo(bool keep) { keepVideoStream = keep; }

    // "QIYI VIDEO" at 0, version 2 (int32 LE) at 10, a positive int32 at 86.
    static bool IsQsvHeader(const uint8_t* header, int64_t size);

private:
    std::atomic<bool> stopFlag{false};
    bool keepVideoStream = true;
    IVoAnalyCallBack* callBack = nullptr;
};
