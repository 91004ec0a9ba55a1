// The global definitions on one page: theme classes, font classes, tip
// buttons, lines and the mask colour, with texts from the language packs.

#include "kit/wnd/swindow.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

namespace {

std::unique_ptr<kit::SHostWnd> MakeGlobals(bool enabled) {
    auto host = std::make_unique<kit::SHostWnd>(L"LAYOUT:XML_GALLERY_GLOBALS");
    if (!host->CreateEx(nullptr, kit::WS_POPUP | kit::WS_CLIPCHILDREN, 0, 0, 0, 0, 0))
        return nullptr;
    if (!enabled) {
        for (const wchar_t* name : {L"btn_strong", L"btn_normal", L"btn_close"}) {
            if (kit::SWindow* button = host->FindChildByName(name))
                button->EnableWindow(kit::FALSE);
        }
    }
    return host;
}

}  // namespace

void AddGlobalScenes(SceneList& scenes) {
    scenes.Add("globals", "normal", [] { return MakeGlobals(true); });
    scenes.Add("globals", "disabled", [] { return MakeGlobals(false); });
}

}  // namespace uigallery
