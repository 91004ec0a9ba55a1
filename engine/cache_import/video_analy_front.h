#pragma once

// The front behind CreateVideoAnaly: one importer per Convert, chosen by the
// source's extension, made current under the front's lock so that a Stop
// from another thread reaches it.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/cache_import/vo_video_analy.h"

// The extension of the last path component with ASCII letters lowered;
// empty when that component has no dot.
std::wstring CacheExtension(std::wstring_view path);

// A new importer for the source's extension; null when none takes it.
std::unique_ptr<IVoVideoAnaly> CreateCacheImporter(std::wstring_view src);

class VoVideoAnaly final : public IVoVideoAnaly {
public:
    VoVideoAnaly() = default;
    ~VoVideoAnaly() override;
    VoVideoAnaly(const VoVideoAnaly&) = delete;
    VoVideoAnaly& operator=(const VoVideoAnaly&) = delete;

    bool Convert(const wchar_t* src, const wchar_t* dst) override;
    // Sticky: every later Convert on this object stops its importer at once.
    void Stop() override;
    void SetCallBack(IVoAnalyCallBack* callBack) override;

private:
    std::mutex parserLock;
    std::unique_ptr<IVoVideoAnaly> currentParser;  // guarded by parserLock
    IVoAnalyCallBack* callBack = nullptr;          // guarded by parserLock
    bool stopRequested = false;                    // guarded by parserLock
};
