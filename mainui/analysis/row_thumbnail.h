#pragma once

// Row thumbnails: the first picture of a source cut by the engine into a PNG
// in the "temp" work folder, loaded as a bitmap of the UI kit and brought to
// the row's height. Bitmaps are made through the render factory, so this
// runs on any thread (the add dialog's worker makes them).
//
// A row keeps its thumbnail as an opaque pointer (ItemFileList::Thumbnail);
// SetRowThumbnail and RowThumbnail are the only ways in and out. Both are
// called with the file list's mutex held once the row is listed.

#include <cstdint>
#include <string>

#include "kit/gfx/bitmap.h"
#include "kit/gfx/render_factory.h"

class ItemFileList;

// The row panel's picture box is this high.
inline constexpr int kThumbnailHeight = 110;

// A bitmap scaled to kThumbnailHeight when it is higher (width in
// proportion, smoothed); a lower one is kept as it is; an empty one stays
// empty.
kit::SAutoRefPtr<kit::IBitmap> FitThumbnail(kit::IRenderFactory* factory,
                                            const kit::SAutoRefPtr<kit::IBitmap>& picture);

// "<folder><n>.png" with n from a process-wide counter that never repeats
// within a run. `folder` ends with "/".
std::wstring NextThumbnailPng(const std::wstring& folder);

// The thumbnail of `source`: the first picture cut into a fresh PNG of
// `folder`, loaded and fitted. An empty bitmap when the source has no
// picture or cannot be read; null only without a factory. The PNG is
// removed again once loaded.
kit::SAutoRefPtr<kit::IBitmap> MakeThumbnail(kit::IRenderFactory* factory,
                                             const std::wstring& folder,
                                             const std::wstring& source);

void SetRowThumbnail(ItemFileList& row, const kit::SAutoRefPtr<kit::IBitmap>& picture);
// Null when the row has none.
kit::IBitmap* RowThumbnail(const ItemFileList& row);
