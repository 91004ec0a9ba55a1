#pragma once

// Row thumbnails: the first picture of a source, decoded on one thread and
// scaled in memory to the row's height, held as a bitmap of the UI kit at
// the size the row shows. Bitmaps are made through the render factory, so
// this runs on any thread (the add dialog's workers make them).
//
// A row keeps its thumbnail as an opaque pointer (ItemFileList::Thumbnail);
// SetRowThumbnail and RowThumbnail are the only ways in and out. Both are
// called with the file list's mutex held once the row is listed.

#include <string>

#include "kit/gfx/bitmap.h"
#include "kit/gfx/render_factory.h"

class ItemFileList;

// The row panel's picture box is this high.
inline constexpr int kThumbnailHeight = 110;

// The thumbnail of `source`: its first picture, turned as it is displayed,
// brought to kThumbnailHeight when it is higher (width in proportion); a
// lower one keeps its size. An empty bitmap when the source has no picture
// or cannot be read; null only without a factory.
kit::SAutoRefPtr<kit::IBitmap> MakeThumbnail(kit::IRenderFactory* factory,
                                             const std::wstring& source);

void SetRowThumbnail(ItemFileList& row, const kit::SAutoRefPtr<kit::IBitmap>& picture);
// Null when the row has none.
kit::IBitmap* RowThumbnail(const ItemFileList& row);
