#include "mainui/analysis/row_thumbnail.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "app/rows/item_file_list.h"
#include "engine/task_runner.h"
#include "platform/utf.h"

using namespace kit;

SAutoRefPtr<IBitmap> FitThumbnail(IRenderFactory* factory, const SAutoRefPtr<IBitmap>& picture) {
    if (!picture || picture->IsEmpty()) {
        return factory ? factory->CreateBitmap() : SAutoRefPtr<IBitmap>();
    }
    if (picture->Height() <= kThumbnailHeight) return picture;
    const auto width = static_cast<int>(static_cast<int64_t>(picture->Width()) * kThumbnailHeight /
                                        picture->Height());
    return picture->Scale(width, kThumbnailHeight, FilterLevel::Medium);
}

std::wstring NextThumbnailPng(const std::wstring& folder) {
    static std::atomic<uint64_t> counter{0};
    return folder + std::to_wstring(++counter) + L".png";
}

SAutoRefPtr<IBitmap> MakeThumbnail(IRenderFactory* factory, const std::wstring& folder,
                                   const std::wstring& source) {
    if (!factory) return {};
    SAutoRefPtr<IBitmap> picture = factory->CreateBitmap();
    const std::wstring png = NextThumbnailPng(folder);
    MCConvertParam param;
    param.cutRanges = {{0, std::numeric_limits<int64_t>::max()}};
    param.width = -1;
    param.height = -1;
    param.keepSubtitle = false;
    MCTaskRunner runner;
    if (runner.Cut(platform::WideToUtf8(source), platform::WideToUtf8(png), param, 1) == 0) {
        picture->LoadFromFile(png);
    }
    runner.Reset();
    std::error_code ec;
    std::filesystem::remove(platform::WideToUtf8(png), ec);
    return FitThumbnail(factory, picture);
}

void SetRowThumbnail(ItemFileList& row, const SAutoRefPtr<IBitmap>& picture) {
    if (!picture) {
        row.SetThumbnail(nullptr);
        return;
    }
    IBitmap* raw = picture.get();
    raw->AddRef();
    row.SetThumbnail(std::shared_ptr<IBitmap>(raw, [](IBitmap* bitmap) { bitmap->Release(); }));
}

IBitmap* RowThumbnail(const ItemFileList& row) {
    return static_cast<IBitmap*>(row.Thumbnail().get());
}
