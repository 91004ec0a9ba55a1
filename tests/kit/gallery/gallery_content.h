#pragma once

// What the gallery window shows that a layout cannot say: items of lists
// and combo boxes, adapters, texts of edits.

#include "kit/host/shost_wnd.h"

namespace kitgallery {

void FillGallery(kit::SHostWnd& window);

}  // namespace kitgallery
