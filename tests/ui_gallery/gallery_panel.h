#pragma once

// A plain white host for scenes of single controls: one empty area of a
// given size (in layout units) that the scene fills, the host sized to it.
// It is one of the program's window bases (so it has the program's tooltip)
// and hands finished picture downloads to the image windows inside it.

#include <memory>

#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/image/cload_file.h"

namespace uigallery {

class GalleryPanel : public kit::SDlgBaseWnd {
public:
    GalleryPanel();

    // The area the scene fills.
    kit::SWindow* Area() const;

    BEGIN_MSG_MAP_EX(GalleryPanel)
    MESSAGE_HANDLER_EX(kit::WM_IMAGE_LOADED, OnImageLoaded)
    CHAIN_MSG_MAP(kit::SDlgBaseWnd)
    END_MSG_MAP()

private:
    kit::LRESULT OnImageLoaded(kit::UINT, kit::WPARAM wParam, kit::LPARAM lParam);
};

// A panel with an area of `width` x `height`, created and not shown; null
// when it cannot be made.
std::unique_ptr<GalleryPanel> MakePanel(int width, int height);

}  // namespace uigallery
