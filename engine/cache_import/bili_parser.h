#pragma once

// Importer for bilibili download caches: a folder holding ".videoInfo" (JSON)
// and two ".m4s" stream files, one video and one audio, reached as
// "<folder>.bilibili". Both streams are copied into one "mp4" file without
// decoding.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cache_import/vo_video_analy.h"

class BiliDemuxer;
class MCMuxerBase;

// What ReadVideoInfo found in a cache folder. Texts and paths are UTF-8.
struct BiliVideoItem {
    std::string folder;
    std::vector<std::string> streamFiles;  // sorted by file name
    std::string title;
    uint64_t cid = 0;
    bool valid = false;
};

class BiliParser : public IVoVideoAnaly {
public:
    // A video packet at or after this decoding time hands the turn to the
    // other file.
    static constexpr int64_t kTurnTimeUs = 12'000'000;

    BiliParser();
    ~BiliParser() override;
    BiliParser(const BiliParser&) = delete;
    BiliParser& operator=(const BiliParser&) = delete;

    // src is "<folder>.bilibili"; dst receives the mp4. False when the folder
    // is not a complete cache, a step fails or Stop was called; a dst this
    // call opened is then removed.
    bool Convert(const wchar_t* src, const wchar_t* dst) override;
    void Stop() override;
    void SetCallBack(IVoAnalyCallBack* callBack) override;

    // Reads and checks the cache folder: a non-empty "title", a non-zero
    // "cid", equal "loadedSize" and "totalSize" texts, and exactly two
    // "*.m4s" files whose names hold the cid.
    static BiliVideoItem ReadVideoInfo(const std::string& folder);

    // Copies the chosen stream of each demuxer into output streams 0 (video)
    // and 1 (audio) of an opened muxer until both files end.
    bool PumpPackets(BiliDemuxer& video, BiliDemuxer& audio, MCMuxerBase& muxer);

private:
    bool Import(const std::string& folder, const std::string& dst, bool* opened);

    IVoAnalyCallBack* callBack_ = nullptr;
    std::atomic<bool> stop_{false};
};
