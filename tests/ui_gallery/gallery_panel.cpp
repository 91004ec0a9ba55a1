/*
 * Builds the gallery's host panel from the XML_GALLERY_PANEL layout and sizes its one area.
 * Image-loaded messages that reach the panel are passed to SImageWndEx's static handler, so
 * finished downloads arrive at the image windows inside it.
 */
#include "tests/ui_gallery/gallery_panel.h"

#include <string>

#include "uiext/image/simage_wnd_ex.h"

namespace uigallery {

GalleryPanel::GalleryPanel() : kit::SDlgBaseWnd(L"LAYOUT:XML_GALLERY_PANEL") {}

kit::SWindow* GalleryPanel::Area() const {
    // The area is the root's first child. MakePanel treats a null result as failure.
    return GetRoot()->GetFirstChild();
}

kit::LRESULT GalleryPanel::OnImageLoaded(kit::UINT, kit::WPARAM wParam, kit::LPARAM lParam) {
    kit::SImageWndEx::OnHostImageLoaded(wParam, lParam);
    return 0;
}

std::unique_ptr<GalleryPanel> MakePanel(int width, int height) {
    auto panel = std::make_unique<GalleryPanel>();
    if (!panel->CreateEx(nullptr, kit::WS_POPUP | kit::WS_CLIPCHILDREN, 0, 0, 0, 0, 0))
        return nullptr;
    kit::SWindow* area = panel->Area();
    if (!area) return nullptr;
    // The size is written as "width,height", so MakePanel(400, 300) sets "400,300".
    area->SetAttribute(L"size", std::to_wstring(width) + L"," + std::to_wstring(height),
                       kit::FALSE);
    return panel;
}

}  // namespace uigallery
