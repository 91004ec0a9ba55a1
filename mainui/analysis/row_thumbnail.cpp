/*
 * Makes row thumbnails through a render factory and stores them on rows as shared_ptrs that hold
 * one bitmap reference.
 */
#include "mainui/analysis/row_thumbnail.h"

#include <memory>

#include "app/rows/item_file_list.h"
#include "engine/media_info.h"
#include "platform/utf.h"

using namespace kit;

SAutoRefPtr<IBitmap> MakeThumbnail(IRenderFactory* factory, const std::wstring& source) {
    if (!factory) return {};
    SAutoRefPtr<IBitmap> bitmap = factory->CreateBitmap();
    const MCPicture picture =
        DecodeFirstPicture(platform::WideToUtf8(source).c_str(), kThumbnailHeight);
    // On a failed decode the bitmap is returned uninitialised.
    if (bitmap && !picture.IsEmpty()) {
        bitmap->Init(picture.width, picture.height, picture.pixels.data());
    }
    return bitmap;
}

void SetRowThumbnail(ItemFileList& row, const SAutoRefPtr<IBitmap>& picture) {
    if (!picture) {
        row.SetThumbnail(nullptr);
        return;
    }
    IBitmap* raw = picture.get();
    // This AddRef is paired with the deleter's Release, so the row keeps the bitmap alive after
    // the caller's SAutoRefPtr goes.
    raw->AddRef();
    row.SetThumbnail(std::shared_ptr<IBitmap>(raw, [](IBitmap* bitmap) { bitmap->Release(); }));
}

IBitmap* RowThumbnail(const ItemFileList& row) {
    return static_cast<IBitmap*>(row.Thumbnail().get());
}
