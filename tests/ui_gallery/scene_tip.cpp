// The tip dialog in each of its states, the owner mask with a question over
// its owner, and a tooltip below a button.

#include "kit/app/application.h"
#include "tests/ui_gallery/gallery_panel.h"
#include "tests/ui_gallery/scene.h"
#include "tests/uiext/list/mclist_gallery.h"
#include "tests/uiext/tip/tip_gallery.h"
#include "uiext/tooltip/mgr_tooltip.h"
#include "uiext/tooltip/tooltip_cmn.h"

namespace uigallery {

namespace {

std::wstring Tr(const std::wstring& source) {
    const kit::SApplication* app = kit::SApplication::getSingletonPtr();
    return app ? app->tr(source, L"text") : source;
}

// An owner with something in it to be covered, a list of rows, in the
// program windows' shadow border (which the mask leaves uncovered); shown,
// as owners of modal dialogs are.
std::unique_ptr<GalleryPanel> MakeOwner(int scale) {
    auto owner = MakePanel(460, 260);
    if (!owner) return nullptr;
    owner->GetRoot()->SetAttribute(L"skin", L"gs_bg_border_shadow", kit::FALSE);
    owner->GetRoot()->SetAttribute(L"padding", L"7,7,7,7", kit::FALSE);
    kit::SMCListViewEx* list = mclisttest::CreateSampleMcList(owner->Area());
    if (!list) return nullptr;
    list->SetAttribute(L"size", L"460,260", kit::FALSE);
    mclisttest::ShowMcListState(list, mclisttest::McListState::Rows);
    owner->SetScale(scale);
    owner->ShowWindow(kit::SW_SHOWNOACTIVATE);
    return owner;
}

SceneWindows MaskOverOwner(int scale) {
    SceneWindows windows;
    std::unique_ptr<GalleryPanel> owner = MakeOwner(scale);
    if (!owner) return windows;
    const kit::HWND hwnd = owner->GetHwnd();
    windows.host = std::move(owner);
    std::shared_ptr<kit::SDlgBaseWnd> mask = tipgallery::OpenMask(hwnd);
    std::shared_ptr<kit::SDlgTipChina> tip =
        tipgallery::OpenTipDialog(tipgallery::TipState::Question, hwnd);
    if (!mask || !tip) return {};
    tip->CenterWindow(hwnd);
    windows.popups = {mask->GetHwnd(), tip->GetHwnd()};
    windows.keep = {mask, tip};
    return windows;
}

// Two buttons and the tooltip of the first below the pointer; a text wider
// than the tooltip's 500 units wraps.
SceneWindows TooltipBelowButton(int scale, const std::wstring& text, int width, int height) {
    SceneWindows windows;
    auto owner = MakePanel(width, height);
    if (!owner) return windows;
    owner->Area()->CreateChildrenFromXml(
        L"<button pos='20,20' size='100,30' class='gts_tip_btn_strong' text='确定'/>");
    owner->Area()->CreateChildrenFromXml(
        L"<button pos='132,20' size='100,30' class='gts_tip_btn_normal' text='取消'/>");
    owner->SetScale(scale);
    owner->ShowWindow(kit::SW_SHOWNOACTIVATE);
    const kit::CPoint at(60 * scale / 100, 40 * scale / 100);
    if (!tipgallery::ShowTooltip(*owner, at, text)) return windows;
    auto* manager = dynamic_cast<kit::SMgrTooltip*>(owner->GetToolTip());
    windows.popups = {manager->GetCommonTip()->GetHwnd()};
    windows.host = std::move(owner);
    return windows;
}

}  // namespace

void AddTipScenes(SceneList& scenes) {
    for (const tipgallery::TipGalleryItem& item : tipgallery::TipStates()) {
        const std::string name = item.name;  // "tip-<state>"
        const tipgallery::TipState state = item.state;
        scenes.Add("tip", name.substr(name.find('-') + 1),
                   [state]() -> std::unique_ptr<kit::SHostWnd> {
                       return tipgallery::OpenTipDialog(state, nullptr);
                   });
    }
    scenes.AddLayered("mask", "question", MaskOverOwner);
    scenes.AddLayered("tooltip", "shown",
                      [](int scale) { return TooltipBelowButton(scale, Tr(L"关闭"), 300, 120); });
    // A folder path as a list row's tooltip shows it.
    std::wstring path = L"/home/user/Videos";
    for (const wchar_t* part : {L"/2026 holidays by the sea", L"/day one, morning at the harbour",
                                L"/camera two", L"/compressed for sharing with the family"}) {
        path += part;
    }
    scenes.AddLayered("tooltip", "wrapped",
                      [path](int scale) { return TooltipBelowButton(scale, path, 600, 160); });
}

}  // namespace uigallery
