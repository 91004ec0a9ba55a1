/*
 * Analyses one source file. After a stat check, a download-cache source is converted into a work
 * copy in the cache folder, then the source or the copy is opened through the injected media
 * reader, and GIF frames are counted apart. Each failure is kept as a Refusal with its errno. The
 * converter and the stop flags are shared across threads under the mutex: a stop asked after
 * CreateConverter fails the conversion, and Abandon fails every later one.
 */
#include "app/rows/item_analyzer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/output/app_folders.h"
#include "app/output/unique_file.h"
#include "engine/media_info.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

namespace fs = std::filesystem;

namespace {

fs::path NativePath(const std::wstring& path) {
    return fs::path(platform::WideToUtf8(path));
}

// The file sits directly in the folder (both compared in their lexical normal form).
bool IsDirectlyInside(const std::wstring& file, const std::wstring& folder) {
    if (file.empty() || folder.empty()) return false;
    const fs::path parent = NativePath(file).lexically_normal().parent_path();
    fs::path dir = NativePath(folder).lexically_normal();
    // A folder given with a trailing separator, such as "/data/cache/", keeps an empty file name
    // after normalising; its parent "/data/cache" is what the file's parent_path is compared with.
    if (!dir.has_filename()) dir = dir.parent_path();
    return parent == dir;
}

}  // namespace

AnalyServices AnalyServices::Engine() {
    AnalyServices services;
    services.createConverter = [] { return ConverterPtr(CreateVideoAnaly(), &ReleaseVideoAnaly); };
    services.openMedia = [](const std::string& utf8Path) {
        MCMediaInfoReader reader;
        return reader.Open(utf8Path.c_str());
    };
    services.countFrames = [](const std::string& utf8Path) {
        return MCCountVideoPackets(utf8Path);
    };
    return services;
}

ItemAnalyzer::ItemAnalyzer(IInfoAnalyCallBack* row, AnalyServices services)
    : row_(row), services_(std::move(services)), cacheDir_(GetCacheDirPath()) {
    // Without a cache folder every cache conversion later fails in ConvertToWorkCopy.
    if (!cacheDir_.empty()) CreateDirectoryTree(cacheDir_);
}

ItemAnalyzer::~ItemAnalyzer() {
    DiscardWorkCopy();
}

void ItemAnalyzer::CreateConverter() {
    AnalyServices::ConverterPtr fresh{nullptr, nullptr};
    if (services_.createConverter) fresh = services_.createConverter();
    AnalyServices::ConverterPtr old{nullptr, nullptr};
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The old converter is destroyed when this method returns, after the lock is released.
        old = std::exchange(converter_, std::move(fresh));
        stopRequested_ = false;
        // An abandoned analyzer stays stopped: the new converter is stopped at once, and
        // StopWanted still refuses the conversion.
        if (abandoned_ && converter_) converter_->Stop();
    }
}

void ItemAnalyzer::SetConvertCallBack(IVoAnalyCallBack* callBack) {
    if (callBack == nullptr) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (converter_) converter_->SetCallBack(callBack);
}

void ItemAnalyzer::StopConvert() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The flag is set even without a converter, so a conversion that ConvertToWorkCopy has not
    // started yet is refused.
    stopRequested_ = true;
    if (converter_) converter_->Stop();
}

void ItemAnalyzer::Abandon() {
    const std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    if (converter_) converter_->Stop();
}

int ItemAnalyzer::Analyze(const std::wstring& path) {
    // A new analysis replaces whatever the last one left.
    info_.reset();
    countedFrames_ = -1;
    DiscardWorkCopy();
    refusal_ = Refusal::None;
    errno_ = 0;
    if (path.empty()) {
        refusal_ = Refusal::Missing;
        return ANALY_ERR_OPEN;
    }
    // A cache source may be a folder, so folders pass the check only for it.
    const bool cache = IsSpecialFormat(path);
    if (services_.checkSource) refusal_ = CheckSource(platform::WideToUtf8(path), cache, errno_);
    if (refusal_ != Refusal::None) return ANALY_ERR_OPEN;

    std::wstring probe = path;
    if (cache) {
        const int converted = ConvertToWorkCopy(path);
        if (converted != ANALY_OK) {
            refusal_ = Refusal::NotConverted;
            return converted;
        }
        probe = workCopy_;
    }

    std::unique_ptr<MCMediaInfo> info;
    if (services_.openMedia) info = services_.openMedia(platform::WideToUtf8(probe));
    if (!info) {
        std::error_code ec;
        // A folder or a missing file gives an error code here, so only a readable zero-byte file
        // counts as Empty.
        const bool empty = fs::file_size(NativePath(probe), ec) == 0 && !ec;
        // For a cache source, the size and content checked are those of the work copy, not the
        // source.
        refusal_ = empty                                           ? Refusal::Empty
                   : MCLooksLikeMedia(platform::WideToUtf8(probe)) ? Refusal::Damaged
                                                                   : Refusal::NotMedia;
        return ANALY_ERR_OPEN;
    }
    if (info->formatName == L"gif" && services_.countFrames) {
        countedFrames_ = services_.countFrames(platform::WideToUtf8(probe));
    }
    // The work copy of a cache source is kept after success, until the next Analyze or the
    // destructor discards it.
    info_ = std::move(info);
    return ANALY_OK;
}

ItemAnalyzer::Refusal ItemAnalyzer::CheckSource(const std::string& path, bool folderAllowed,
                                                int& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        // errno is written to error only on a failure; Analyze has zeroed errno_ before.
        return error == ENOENT || error == ENOTDIR ? Refusal::Missing : Refusal::Unreadable;
    }
    // Download caches may be folders; the converter reads them itself.
    if (folderAllowed && S_ISDIR(info.st_mode)) return Refusal::None;
    // A FIFO, socket or device could block its reader forever.
    if (!S_ISREG(info.st_mode)) return Refusal::NotAFile;
    // Opened only to test that this process may read the file; the descriptor is not handed back.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        error = errno;
        return Refusal::Unreadable;
    }
    return Refusal::None;
}

int ItemAnalyzer::ConvertToWorkCopy(const std::wstring& path) {
    // No data folder, no work folder: the copy is not made anywhere else.
    if (cacheDir_.empty()) return ANALY_ERR_CONVERT;
    workCopy_ = CreateUniqueFile(cacheDir_, L"temp", L"analy");
    if (workCopy_.empty()) return ANALY_ERR_CONVERT;

    IVoVideoAnaly* converter = nullptr;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A stop asked before this point leaves converter null, so the conversion fails without
        // starting.
        if (!StopWanted()) converter = converter_.get();
    }
    // The converter lives until the next CreateConverter on this thread, so
    // it is used without the lock; a stop only sets flags inside it.
    bool converted = converter != nullptr && converter->Convert(path.c_str(), workCopy_.c_str());
    {
        // A stop that raced with the start of the conversion still counts.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (StopWanted()) converted = false;
    }
    if (!converted) {
        // A failed or stopped conversion leaves no work copy behind, and workCopy_ empty.
        DiscardWorkCopy();
        return ANALY_ERR_CONVERT;
    }
    return ANALY_OK;
}

void ItemAnalyzer::DiscardWorkCopy() {
    if (workCopy_.empty()) return;
    if (IsDirectlyInside(workCopy_, cacheDir_)) {
        std::error_code ec;
        // Removal errors are swallowed through ec; the path is forgotten either way.
        fs::remove(NativePath(workCopy_), ec);
    }
    workCopy_.clear();
}
