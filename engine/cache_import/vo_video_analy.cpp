/*
 * Maps a cache source to an importer by its extension and runs it behind a front that several
 * threads may use. FindImporter lowers the extension and searches kImporters in order.
 * CreateCacheImporter builds a fresh importer from the matching row, and IsSpecialFormat only asks
 * whether such a row exists. VoVideoAnaly::Convert makes the importer current under parserLock,
 * runs it without the lock, and then drops it. Stop and SetCallBack take the same lock, so a Stop
 * from another thread reaches whichever importer is current.
 */
#include "engine/cache_import/vo_video_analy.h"

#include <memory>
#include <string>

#include "engine/cache_import/bili_parser.h"
#include "engine/cache_import/kux_parser.h"
#include "engine/cache_import/qlv_parser.h"
#include "engine/cache_import/qsv_parser.h"
#include "engine/cache_import/video_analy_front.h"
#include "engine/path_helpers.h"

namespace {

template <typename Importer>
std::unique_ptr<IVoVideoAnaly> Make() {
    return std::make_unique<Importer>();
}

struct ImporterRow {
    const wchar_t* extension;
    std::unique_ptr<IVoVideoAnaly> (*make)();
};

// Tested in this order against the lower-case extension.
constexpr ImporterRow kImporters[] = {
    {L"qsv", &Make<CQsvParser>},
    {L"kux", &Make<MCKuxParser>},
    {L"qlv", &Make<QlvParser>},
    {L"bilibili", &Make<BiliParser>},
};

// An extension such as "QSV" matches the "qsv" row once lowered. An empty extension matches no
// row.
const ImporterRow* FindImporter(std::wstring_view path) {
    const std::wstring extension = CacheExtension(path);
    for (const ImporterRow& row : kImporters) {
        if (extension == row.extension) return &row;
    }
    return nullptr;
}

}  // namespace

std::wstring CacheExtension(std::wstring_view path) {
    std::wstring extension = PathExtW(path);
    for (wchar_t& c : extension) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return extension;
}

std::unique_ptr<IVoVideoAnaly> CreateCacheImporter(std::wstring_view src) {
    const ImporterRow* row = FindImporter(src);
    return row != nullptr ? row->make() : nullptr;
}

VoVideoAnaly::~VoVideoAnaly() = default;

bool VoVideoAnaly::Convert(const wchar_t* src, const wchar_t* dst) {
    if (src == nullptr || dst == nullptr) return false;
    std::unique_ptr<IVoVideoAnaly> importer = CreateCacheImporter(src);
    if (!importer) return false;

    // running stays valid after the move, because currentParser owns the importer until the reset
    // below.
    IVoVideoAnaly* running = importer.get();
    {
        const std::lock_guard<std::mutex> lock(parserLock);
        running->SetCallBack(callBack);
        currentParser = std::move(importer);
        // A Stop that arrived before this importer existed is passed on before it runs, so it
        // starts out stopped.
        if (stopRequested) running->Stop();
    }
    // Converted outside the lock, so that Stop never waits behind a run.
    const bool result = running->Convert(src, dst);
    {
        const std::lock_guard<std::mutex> lock(parserLock);
        // The importer is dropped under the lock, so a concurrent Stop never calls into a
        // destroyed object.
        currentParser.reset();
    }
    return result;
}

void VoVideoAnaly::Stop() {
    const std::lock_guard<std::mutex> lock(parserLock);
    stopRequested = true;
    if (currentParser) currentParser->Stop();
}

void VoVideoAnaly::SetCallBack(IVoAnalyCallBack* newCallBack) {
    const std::lock_guard<std::mutex> lock(parserLock);
    callBack = newCallBack;
}

IVoVideoAnaly* CreateVideoAnaly() {
    return new VoVideoAnaly();
}

void ReleaseVideoAnaly(IVoVideoAnaly* analy) {
    delete analy;
}

bool IsSpecialFormat(const wchar_t* path) {
    return path != nullptr && FindImporter(path) != nullptr;
}

bool IsSpecialFormat(const std::wstring& path) {
    return FindImporter(path) != nullptr;
}
