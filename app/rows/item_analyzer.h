#pragma once

// The analysis of one row: a download-cache source is first converted into a
// work copy in the "cache" folder, then the file is read by the engine's media
// reader. Analyze and CreateConverter run on the analysing thread;
// StopConvert and Abandon may come from any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/media_info.h"

// Told the outcome of an analysis, on the analysing thread.
class IInfoAnalyCallBack {
public:
    virtual void OnAnalyResult(int code) = 0;

protected:
    ~IInfoAnalyCallBack() = default;
};

// The engine pieces an analysis uses. Engine() gives the real ones; tests put
// in their own converter or media reader.
struct AnalyServices {
    using ConverterPtr = std::unique_ptr<IVoVideoAnaly, void (*)(IVoVideoAnaly*)>;

    // A new cache converter; a null one makes every cache analysis fail.
    std::function<ConverterPtr()> createConverter;
    // The media facts of a UTF-8 path, null when it cannot be read as media.
    std::function<std::unique_ptr<MCMediaInfo>(const std::string& utf8Path)> openMedia;
    // The pictures a GIF holds, counted by reading it; below 0 when unknown.
    // A GIF announces no count, and duration x rate misses the last frame.
    std::function<int64_t(const std::string& utf8Path)> countFrames;
    // The real check refuses missing, unreadable and non-regular sources
    // before anything opens them; tests of windows that work on made-up paths
    // with their own media reader turn it off.
    bool checkSource = true;

    static AnalyServices Engine();
};

class ItemAnalyzer {
public:
    static constexpr int ANALY_OK = 0;
    static constexpr int ANALY_ERR_OPEN = -22;
    static constexpr int ANALY_ERR_CONVERT = 666;

    // Creates the "cache" work folder with every missing level.
    ItemAnalyzer(IInfoAnalyCallBack* row, AnalyServices services);
    // Deletes the work copy this analyzer made, and nothing else.
    ~ItemAnalyzer();
    ItemAnalyzer(const ItemAnalyzer&) = delete;
    ItemAnalyzer& operator=(const ItemAnalyzer&) = delete;

    // Replaces the converter with a new one. A stop asked earlier is
    // forgotten, unless the analyzer was abandoned.
    void CreateConverter();
    // Hands a non-null progress callback to the converter.
    void SetConvertCallBack(IVoAnalyCallBack* callBack);
    // Makes a running or coming conversion of this analysis fail.
    void StopConvert();
    // Like StopConvert, for good: the row's owner has let it go.
    void Abandon();

    // Why the last analysis gave no facts.
    enum class Refusal {
        None,
        Missing,
        NotAFile,
        Empty,
        Unreadable,
        NotMedia,
        Damaged,  // a media format, but it cannot be read: cut or damaged
        NotConverted
    };

    // ANALY_OK with the facts kept, ANALY_ERR_OPEN or ANALY_ERR_CONVERT. Only
    // a regular file is opened, so a FIFO or a device never blocks it.
    int Analyze(const std::wstring& path);
    Refusal LastRefusal() const { return refusal_; }
    // The system's error behind Refusal::Unreadable.
    int LastErrno() const { return errno_; }

    // The facts of the last successful analysis; null before one.
    const MCMediaInfo* MediaInfo() const { return info_.get(); }
    // The frames counted in a GIF by the last successful analysis; below 0
    // when the file was not counted.
    int64_t CountedFrames() const { return countedFrames_; }
    IInfoAnalyCallBack* Row() const { return row_; }
    // The work copy of a cache source; empty when there is none.
    const std::wstring& WorkCopyPath() const { return workCopy_; }
    const std::wstring& CacheDir() const { return cacheDir_; }

private:
    bool StopWanted() const { return stopRequested_ || abandoned_; }
    int ConvertToWorkCopy(const std::wstring& path);
    // Refusal::None for a regular file this process may read (or a folder,
    // when allowed).
    static Refusal CheckSource(const std::string& path, bool folderAllowed, int& error);
    void DiscardWorkCopy();

    std::unique_ptr<MCMediaInfo> info_;
    int64_t countedFrames_ = -1;
    Refusal refusal_ = Refusal::None;
    int errno_ = 0;
    IInfoAnalyCallBack* row_;
    AnalyServices services_;
    // Guards the converter pointer and the stop flags against StopConvert.
    mutable std::mutex mutex_;
    AnalyServices::ConverterPtr converter_{nullptr, nullptr};
    bool stopRequested_ = false;
    bool abandoned_ = false;
    std::wstring cacheDir_;
    // Only a file reserved here in the cache folder is ever deleted.
    std::wstring workCopy_;
};
