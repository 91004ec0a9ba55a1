/*
 * Keeps one input row: its texts, media facts, job state and analysis outcome, with the texts and
 * facts under one lock and the analysis flags under another. OnAnalyResult turns the analyzer's
 * media info into display-rotated facts and texts, judges the row usable or not, stores a skip
 * reason, then runs the waiters kept by WhenAnalysed; MarkAnalysed runs them without an analysis.
 * Release and OnAnalyResult share the deletion through owned_ and analysing_, and both delete only
 * after the row mutex is released.
 */
#include "app/rows/item_file_list.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "app/formats/supported_formats.h"
#include "app/output/path_pieces.h"
#include "app/output/size_text.h"
#include "app/rows/failure_reason.h"
#include "base/text/text_format.h"
#include "platform/utf.h"

namespace {

constexpr int64_t kDefaultAudioKbps = 128;

uint64_t FileSizeOf(const std::wstring& path) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(platform::WideToUtf8(path), ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

// The reader gives -1, or 0 and below, for a length it could not find.
bool IsKnownDuration(double seconds) {
    // NaN, infinities, zero and negative lengths are all unknown.
    return std::isfinite(seconds) && seconds > 0.0;
}

int64_t TruncateToInt64(double value) {
    constexpr double kLimit = 9.0e18;
    // Clamps to plus or minus 9e18, inside int64_t's range, so the cast is defined; NaN fails both
    // tests and gives -9e18, and 12.9 truncates to 12.
    if (!(value > -kLimit)) return -static_cast<int64_t>(kLimit);
    if (!(value < kLimit)) return static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(value);
}

std::wstring RefusalText(ItemAnalyzer::Refusal refusal, int error) {
    using Refusal = ItemAnalyzer::Refusal;
    switch (refusal) {
        case Refusal::Missing:
            return ReasonWords(FailureReason::FileMissing);
        case Refusal::NotAFile:
            return ReasonWords(FailureReason::NotAFile);
        case Refusal::Empty:
            return ReasonWords(FailureReason::EmptyFile);
        case Refusal::Unreadable:
            return FileUnreadableWords(error);
        case Refusal::NotMedia:
            return ReasonWords(FailureReason::NotMedia);
        case Refusal::Damaged:
            return ReasonWords(FailureReason::Unreadable);
        case Refusal::NotConverted:
            return ReasonWords(FailureReason::CacheNotConverted);
        case Refusal::None:
            break;
    }
    // Refusal::None gives an empty text, which SkipReason replaces with the not-media reason.
    return {};
}

// The stored size turned by the stream's display rotation: an odd number of
// quarter turns swaps width and height, as the thumbnail and the output do.
void DisplaySize(const MCVideoInfo& video, int32_t& width, int32_t& height) {
    width = video.width;
    height = video.height;
    const auto rotate = video.metadata.find("rotate");
    if (rotate == video.metadata.end()) return;
    char* end = nullptr;
    const double degrees = std::strtod(rotate->second.c_str(), &end);
    // A value with no number at its start, or an infinite or NaN one, leaves the stored size.
    if (end == rotate->second.c_str() || !std::isfinite(degrees)) return;
    // Rounds to the nearest quarter turn: "90" and "-90" swap, "180" does not, and "45" rounds 0.5
    // away from zero to one quarter and swaps.
    const long long quarters = std::llround(degrees / 90.0);
    if (quarters % 2 != 0) std::swap(width, height);
}

// A lock on the file list's mutex, or none when the row has no list.
std::unique_lock<std::mutex> LockList(std::mutex* listMutex) {
    return listMutex != nullptr ? std::unique_lock<std::mutex>(*listMutex)
                                : std::unique_lock<std::mutex>();
}

}  // namespace

ItemFileList::Ptr ItemFileList::Create(const std::wstring& path, std::mutex* listMutex,
                                       bool needSourceDir, AnalyServices services) {
    // The Releaser makes the holder's reset call Release instead of delete, so a row being
    // analysed outlives its holder.
    return Ptr(new ItemFileList(path, listMutex, needSourceDir, std::move(services)));
}

ItemFileList::ItemFileList(const std::wstring& path, std::mutex* listMutex, bool needSourceDir,
                           AnalyServices services)
    : analyzer_(this, std::move(services)), listMutex_(listMutex) {
    texts_[Title] = GetFileTitle(path);
    // Until an analysis reports, the probed path is the source path and the fact texts read
    // unknown; OutputPath starts empty.
    texts_[ProbedPath] = path;
    for (TextIndex index :
         {ResolutionText, DurationText, ChannelsText, AudioBitRateText, FrameCountText}) {
        texts_[index] = kUnknownText;
    }
    sourceSize_ = FileSizeOf(path);
    FormatFileSize(static_cast<int64_t>(sourceSize_), texts_[SizeText]);
    texts_[SourcePath] = path;
    keepFormat_ = IsKeepFormatType(path);
    nextToSource_ = needSourceDir;
}

ItemFileList::~ItemFileList() = default;

void ItemFileList::BeginAnalysis(bool clearAnalysed) {
    const std::lock_guard<std::mutex> lock(rowMutex_);
    if (clearAnalysed) analysed_ = false;
    analysing_ = true;
}

void ItemFileList::OnAnalyResult(int code) {
    bool deleteNow = false;
    std::vector<std::function<void()>> waiters;
    {
        const std::lock_guard<std::mutex> lock(rowMutex_);
        analysing_ = false;
        // Waiters are taken out under the lock and run after it, even when the row was deleted;
        // RunWaiters is static, so nothing of the row is touched then.
        waiters.swap(analysedWaiters_);
        if (owned_) {
            // Filled under the row mutex, so the file list (and its mutex)
            // cannot go away while the texts are written.
            bool isGif = false;
            const MCMediaInfo* info = analyzer_.MediaInfo();
            // A failed analysis leaves the texts and facts as they were.
            if (code == ItemAnalyzer::ANALY_OK && info != nullptr) {
                const auto listLock = LockList(listMutex_);
                isGif = FillFromMediaInfo(*info);
            }
            analyResult_ = JudgeResult(code, isGif);
            analysed_ = true;
            if (analyResult_ != ITEM_USABLE) {
                const std::wstring reason = SkipReason(code);
                const std::lock_guard<std::mutex> dataLock(dataMutex_);
                errorText_ = FailureTextOf(reason);
                skipReason_ = reason;
            }
        } else {
            // A released row stores nothing and is not marked analysed; it is deleted after the
            // lock is released.
            deleteNow = true;
        }
    }
    if (deleteNow) delete this;
    RunWaiters(std::move(waiters));
}

bool ItemFileList::FillFromMediaInfo(const MCMediaInfo& info) {
    Facts facts;
    DisplaySize(info.video, facts.width, facts.height);
    const int64_t counted = analyzer_.CountedFrames();
    // A GIF count from the analyzer, when there is one, replaces the frame count the reader
    // reports.
    facts.frameCount = counted >= 0 ? static_cast<uint64_t>(counted) : info.video.frameCount;
    facts.frameRate = info.video.frameRate;
    facts.hasVideo = info.hasVideo;
    facts.hasAudio = info.hasAudio;
    facts.hasSubtitle = info.hasSubtitle;

    const bool knownDuration = IsKnownDuration(info.duration);
    const int64_t wholeSeconds = knownDuration ? TruncateToInt64(info.duration) : -1;
    // For a 12.5 s file the duration text gets 12 whole seconds and durationUs 12500000; an
    // unknown length gets -1 and kUnknownDurationUs.
    facts.durationUs =
        knownDuration ? TruncateToInt64(info.duration * 1000000.0) : kUnknownDurationUs;

    facts.audioBitRate =
        info.audio.bitRate >= 1.0 ? TruncateToInt64(info.audio.bitRate) : kDefaultAudioKbps;
    facts.videoBitRate = info.video.bitRate;
    if (facts.videoBitRate <= 0 && knownDuration) {
        // Rate of the whole source file minus the audio it carries.
        const double total = static_cast<double>(sourceSize_) / info.duration * 8.0 / 1000.0;
        const double audio = facts.hasAudio ? static_cast<double>(facts.audioBitRate) : 0.0;
        facts.videoBitRate = TruncateToInt64(total - audio);
    }
    // A rate that comes out negative is as unusable as none.
    if (facts.videoBitRate < 0) facts.videoBitRate = 0;

    const std::lock_guard<std::mutex> lock(dataMutex_);
    texts_[ProbedPath] = info.path;
    texts_[ResolutionText] = ShareCode::StringFormat(L"%d\u00D7%d", facts.width, facts.height);
    texts_[DurationText] = FormatDuration(wholeSeconds);
    texts_[FrameCountText] = ShareCode::StringFormat(L"%llu", facts.frameCount);
    texts_[ChannelsText] = ShareCode::StringFormat(L"%d", info.audio.channels);
    texts_[AudioBitRateText] = ShareCode::StringFormat(L"%dkbps", facts.audioBitRate);
    // All texts and facts change under one data lock, so GetFacts and Text never see half an
    // update.
    facts_ = facts;
    return info.formatName == L"gif";
}

int32_t ItemFileList::JudgeResult(int code, bool isGif) const {
    if (code == ItemAnalyzer::ANALY_ERR_CONVERT) return ITEM_CONVERT_FAILED;
    if (code != ItemAnalyzer::ANALY_OK) return ITEM_UNUSABLE;
    const std::lock_guard<std::mutex> lock(dataMutex_);
    if (!facts_.hasVideo) return ITEM_UNUSABLE;
    // A GIF is usable with any bit rate; other video needs a positive one, so a file whose rate is
    // neither reported nor derivable is unusable.
    return isGif || facts_.videoBitRate > 0 ? ITEM_USABLE : ITEM_UNUSABLE;
}

std::wstring ItemFileList::SkipReason(int code) const {
    if (code != ItemAnalyzer::ANALY_OK) {
        const std::wstring text = RefusalText(analyzer_.LastRefusal(), analyzer_.LastErrno());
        return text.empty() ? ReasonWords(FailureReason::NotMedia) : text;
    }
    const std::lock_guard<std::mutex> lock(dataMutex_);
    // After a successful read, the row is unusable only for lacking video or a bit rate, which
    // these two reasons name.
    return ReasonWords(facts_.hasVideo ? FailureReason::NoBitRate : FailureReason::NoVideoStream);
}

void ItemFileList::Release() {
    bool deleteNow = false;
    {
        const std::lock_guard<std::mutex> lock(rowMutex_);
        owned_ = false;
        // Stops a running conversion, and any the analyzer starts later, so the analysis of a
        // released row ends soon.
        analyzer_.Abandon();
        // A row whose analysis never began is deleted here too.
        deleteNow = !analysing_;
    }
    // The row mutex is a member, so deletion waits until its lock is released.
    if (deleteNow) delete this;
}

bool ItemFileList::IsAnalyPending() const {
    const std::lock_guard<std::mutex> lock(rowMutex_);
    return !analysed_;
}

void ItemFileList::MarkAnalysed() {
    std::vector<std::function<void()>> waiters;
    {
        const std::lock_guard<std::mutex> lock(rowMutex_);
        // Waiters run on the caller's thread after the lock is released, so they may call back
        // into the row.
        analysed_ = true;
        waiters.swap(analysedWaiters_);
    }
    RunWaiters(std::move(waiters));
}

bool ItemFileList::WhenAnalysed(std::function<void()> then) {
    const std::lock_guard<std::mutex> lock(rowMutex_);
    // Checking and keeping under one lock means a waiter is either kept before the waiters are
    // taken out, or refused after analysed_ is set.
    if (analysed_) return false;
    analysedWaiters_.push_back(std::move(then));
    return true;
}

void ItemFileList::RunWaiters(std::vector<std::function<void()>> waiters) {
    for (auto& waiter : waiters) waiter();
}

int32_t ItemFileList::AnalyResult() const {
    const std::lock_guard<std::mutex> lock(rowMutex_);
    return analyResult_;
}

void ItemFileList::SetAnalyResult(int32_t result) {
    const std::lock_guard<std::mutex> lock(rowMutex_);
    analyResult_ = result;
}

std::wstring ItemFileList::Text(TextIndex index) const {
    const std::lock_guard<std::mutex> lock(dataMutex_);
    // An index outside 0..TextCount-1 reads as an empty text; SetText ignores it.
    return index >= 0 && index < TextCount ? texts_[index] : std::wstring();
}

void ItemFileList::SetText(TextIndex index, const std::wstring& text) {
    if (index < 0 || index >= TextCount) return;
    const std::lock_guard<std::mutex> lock(dataMutex_);
    texts_[index] = text;
}

std::wstring ItemFileList::ErrorText() const {
    const std::lock_guard<std::mutex> lock(dataMutex_);
    return errorText_;
}

std::wstring ItemFileList::SkipReasonText() const {
    const std::lock_guard<std::mutex> lock(dataMutex_);
    return skipReason_;
}

void ItemFileList::SetErrorText(const std::wstring& text) {
    const std::lock_guard<std::mutex> lock(dataMutex_);
    errorText_ = text;
}

ItemFileList::Facts ItemFileList::GetFacts() const {
    const std::lock_guard<std::mutex> lock(dataMutex_);
    return facts_;
}

bool ItemFileList::HasKnownDuration() const {
    const std::lock_guard<std::mutex> lock(dataMutex_);
    return facts_.durationUs >= 0;
}
