#pragma once

// One input file of the list: its display texts, the media facts the analysis
// read, the compression state and progress a job writes and the UI polls, and
// the analysis result.
//
// Lifetime: rows live on the heap and are never deleted by their holder. The
// file list gives a row up with Release; whichever of Release and the end of a
// running analysis (OnAnalyResult) comes last deletes it.
//
// Locks, always taken in this order: the row mutex, the file list's mutex,
// the row's data lock. Do not call Release, IsAnalyPending, WhenAnalysed or
// AnalyResult while holding the file list's mutex.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/rows/item_analyzer.h"
#include "engine/media_info.h"

class ItemFileList final : public IInfoAnalyCallBack {
public:
    // Display texts, by index.
    enum TextIndex : int {
        ProbedPath = 0,  // the file the engine reads: the source or its work copy
        OutputPath,      // the planned, then the reserved output path
        Title,           // the source's file name without extension
        DurationText,    // "hh:mm:ss"
        SourcePath,      // the path the row was added with
        SizeText,        // the source's size
        ResolutionText,  // "<w>×<h>" as displayed: a quarter turn swaps them
        FrameCountText,
        ChannelsText,
        AudioBitRateText,  // "<n>kbps"
        TextCount
    };

    // Row state bits; a store replaces the whole value unless a bit is added.
    static constexpr int32_t ROW_READY = 1;            // added, never started
    static constexpr int32_t ROW_RUNNING = 2;          // a job is queued or running
    static constexpr int32_t ROW_DONE = 4;             // the job ended
    static constexpr int32_t ROW_FAILED = 8;           // the compression failed
    static constexpr int32_t ROW_STOP_REQUESTED = 16;  // stop asked of a started job
    static constexpr int32_t ROW_CANCELLED = 32;       // the job was cancelled
    static constexpr int32_t ROW_STOPPING = 64;        // stop pressed on a started job

    // Analysis results.
    static constexpr int32_t ITEM_USABLE = 1;
    static constexpr int32_t ITEM_UNUSABLE = 0;
    static constexpr int32_t ITEM_CONVERT_FAILED = -1;

    // Shown until the analysis fills a text.
    static constexpr const wchar_t* kUnknownText = L"unkown";
    // DurationUs of a file whose length is unknown.
    static constexpr int64_t kUnknownDurationUs = -1000000;

    // A start is allowed from ready, ended, failed or cancelled.
    static constexpr bool IsStartable(int32_t state) {
        return (state & (ROW_READY | ROW_DONE | ROW_FAILED | ROW_CANCELLED)) != 0;
    }

    // Hands the row to Release when the holder lets go.
    struct Releaser {
        void operator()(ItemFileList* row) const { row->Release(); }
    };
    using Ptr = std::unique_ptr<ItemFileList, Releaser>;

    // A new row for the path. `listMutex` is the file list's mutex (may be
    // null when nothing else reads the row); `needSourceDir` is the
    // "needsourcedir" setting at the time of adding.
    static Ptr Create(const std::wstring& path, std::mutex* listMutex, bool needSourceDir,
                      AnalyServices services = AnalyServices::Engine());

    ItemFileList(const ItemFileList&) = delete;
    ItemFileList& operator=(const ItemFileList&) = delete;

    // Stores the analysis outcome; deletes the row when it was released meanwhile.
    void OnAnalyResult(int code) override;
    // The file list gives the row up: a running cache conversion is stopped,
    // and the row is deleted now unless an analysis is still running.
    void Release();
    // True until an analysis has stored its result.
    bool IsAnalyPending() const;
    // Marks the row analysed without analysing it (a row taken out of a queue).
    void MarkAnalysed();
    // While the analysis is pending: keeps `then` to be called once, on the
    // thread that ends the analysis (or marks the row analysed), and answers
    // true. False when the row is analysed already: `then` is not kept.
    // Kept calls go with the row when it is deleted unanalysed.
    bool WhenAnalysed(std::function<void()> then);

    int32_t AnalyResult() const;
    void SetAnalyResult(int32_t result);

    std::wstring Text(TextIndex index) const;
    void SetText(TextIndex index, const std::wstring& text);
    // The failure of the last job, or why the analysis found the row unusable.
    std::wstring ErrorText() const;
    void SetErrorText(const std::wstring& text);
    // Why the analysis found the row unusable, without a label; empty for a
    // usable row.
    std::wstring SkipReasonText() const;

    // What the analysis read, as one consistent copy.
    struct Facts {
        int64_t durationUs = 0;
        int64_t videoBitRate = 0;  // kbit/s, never negative
        int64_t audioBitRate = 0;  // kbit/s
        uint64_t frameCount = 0;
        MCRational frameRate;
        // The picture as displayed: the display rotation is applied, so a
        // portrait phone clip stored 1920x1080 is 1080x1920.
        int32_t width = 0;
        int32_t height = 0;
        bool hasVideo = false;
        bool hasAudio = false;
        bool hasSubtitle = false;
    };
    Facts GetFacts() const;
    // False while the duration is unknown: no estimate can be made from it.
    bool HasKnownDuration() const;

    // Atomics written by job workers and polled by the UI; every store writes
    // a whole value.
    int64_t Progress() const { return progress_.load(); }
    void SetProgress(int64_t percent) { progress_.store(percent); }
    int32_t State() const { return state_.load(); }
    void SetState(int32_t state) { state_.store(state); }

    bool IsKeepFormat() const { return keepFormat_; }
    bool IsNextToSource() const { return nextToSource_; }
    uint64_t SourceSize() const { return sourceSize_; }

    // The thumbnail is an image of the UI kit the core never looks into.
    // Read and written under the file list's mutex.
    const std::shared_ptr<void>& Thumbnail() const { return thumbnail_; }
    void SetThumbnail(std::shared_ptr<void> image) { thumbnail_ = std::move(image); }

private:
    friend class FileAnalyQueue;

    ItemAnalyzer& Analyzer() { return analyzer_; }

    ItemFileList(const std::wstring& path, std::mutex* listMutex, bool needSourceDir,
                 AnalyServices services);
    ~ItemFileList();

    // Called by the analysis front before it runs the analysis.
    void BeginAnalysis(bool clearAnalysed);
    int32_t JudgeResult(int code, bool isGif) const;
    // Why an analysis with this code left the row unusable.
    std::wstring SkipReason(int code) const;
    bool FillFromMediaInfo(const MCMediaInfo& info);
    // Calls what waited for the analysis. Without the row mutex.
    static void RunWaiters(std::vector<std::function<void()>> waiters);

    mutable std::mutex dataMutex_;  // texts, error text and facts
    std::array<std::wstring, TextCount> texts_;
    std::shared_ptr<void> thumbnail_;
    Facts facts_;
    std::atomic<int64_t> progress_{0};
    std::atomic<int32_t> state_{ROW_READY};
    int32_t analyResult_ = ITEM_UNUSABLE;
    bool keepFormat_ = false;
    bool nextToSource_ = false;
    uint64_t sourceSize_ = 0;
    std::wstring errorText_;
    std::wstring skipReason_;
    ItemAnalyzer analyzer_;
    bool analysed_ = false;
    bool analysing_ = false;  // an analysis has begun and not yet reported
    bool owned_ = true;
    std::vector<std::function<void()>> analysedWaiters_;
    mutable std::mutex rowMutex_;  // analysed, analysing, owned, result, waiters
    std::mutex* listMutex_;
};
