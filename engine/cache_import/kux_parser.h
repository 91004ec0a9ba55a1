#pragma once

// Importer for ".kux" cache files: all segments are copied, in index order,
// into one "mp4" file, without decoding.

#include "engine/cache_import/merge_one_file_video.h"
#include "engine/cache_import/vo_video_analy.h"

class MCKuxParser : public IVoVideoAnaly {
public:
    MCKuxParser() = default;
    ~MCKuxParser() override = default;
    MCKuxParser(const MCKuxParser&) = delete;
    MCKuxParser& operator=(const MCKuxParser&) = delete;

    // True when every segment was joined into dst. A refused file, a failed
    // step or a stop answers false and leaves no file this call created.
    bool Convert(const wchar_t* src, const wchar_t* dst) override;
    bool Convert(const std::wstring& src, const std::wstring& dst);
    void Stop() override;
    void SetCallBack(IVoAnalyCallBack* callBack) override;

private:
    MergeOneFileVideo merger;
    IVoAnalyCallBack* callBack = nullptr;
};
