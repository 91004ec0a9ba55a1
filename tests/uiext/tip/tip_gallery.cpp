/*
 * Builds the tip dialog, the owner mask and the tooltip popup without a modal loop, so that tests
 * and the gallery can inspect or render them. TipStates gives the fixed list of states, each with
 * a name. OpenTipDialog sets the texts and lines for a state, creates the popup, sends
 * WM_INITDIALOG as a modal run would, and shows it. OpenMask lays a mask over the owner host's
 * window rectangle. ShowTooltip gives the host's tooltip manager a text and a mouse move, then
 * forces its popup to show.
 */
#include "tests/uiext/tip/tip_gallery.h"

#include "kit/app/application.h"
#include "uiext/tooltip/mgr_tooltip.h"
#include "uiext/tooltip/tooltip_cmn.h"

namespace tipgallery {

using namespace kit;

namespace {

// As the program's callers do: code texts in the context "text".
std::wstring Tr(const std::wstring& source) {
    const SApplication* app = SApplication::getSingletonPtr();
    // Without an application, the source text is returned unchanged.
    return app ? app->tr(source, L"text") : source;
}

}  // namespace

const std::vector<TipGalleryItem>& TipStates() {
    // A function-local static, built on first use; callers index it by position, so its order
    // matters.
    static const std::vector<TipGalleryItem> states{
        {TipState::Notice, "tip-notice"},     {TipState::Question, "tip-question"},
        {TipState::Centered, "tip-centered"}, {TipState::LongText, "tip-longtext"},
        {TipState::Empty, "tip-empty"},
    };
    return states;
}

std::unique_ptr<SDlgTipChina> OpenTipDialog(TipState state, HWND owner) {
    // The title, then the OK caption, then the No caption.
    auto dlg = std::make_unique<SDlgTipChina>(Tr(L"提示"), Tr(L"确定"), Tr(L"取消"));
    switch (state) {
        case TipState::Notice:
            // An empty No caption hides the No button.
            dlg->SetNoText(L"").AddLine(Tr(L"压缩完成"));
            break;
        case TipState::Question:
            dlg->AddLine(Tr(L"确定要删除选中的文件吗?"))
                .AddLine(Tr(L"此操作不会删除磁盘上的文件。"));
            break;
        case TipState::Centered:
            dlg->SetCenterAlign(true).AddLine(Tr(L"压缩完成"));
            break;
        case TipState::LongText:
            // 130 characters make a line wider than the text area, so it scrolls.
            dlg->SetNoText(L"").AddLine(std::wstring(130, L'x'));
            break;
        case TipState::Empty:
            // Both captions are empty and no line is added, so only the close button is left.
            dlg->SetOkText(L"").SetNoText(L"");
            break;
    }
    if (!dlg->CreateEx(owner, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return nullptr;
    // Content is built here, as DoModal would, before the first show.
    dlg->SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(dlg->GetHwnd()));
    dlg->ShowWindow(SW_SHOWNORMAL);
    return dlg;
}

std::unique_ptr<SDlgBaseWnd> OpenMask(HWND owner) {
    const SHostWnd* host = SHostWnd::FromHwnd(owner);
    // Only an owner that is a kit host can have a mask laid over it.
    if (!host) return nullptr;
    const CRect rect = host->GetWindowRect();
    auto mask = std::make_unique<SDlgBaseWnd>(L"LAYOUTGLOBAL:dlg_mask");
    if (!mask->CreateEx(owner, WS_POPUP | WS_CLIPCHILDREN, 0, rect.left, rect.top, rect.Width(),
                        rect.Height())) {
        return nullptr;
    }
    // Shown without activation, so the owner keeps its activation.
    mask->ShowWindow(SW_SHOWNOACTIVATE);
    return mask;
}

bool ShowTooltip(SHostWnd& host, CPoint at, const std::wstring& text) {
    // Only the program's manager has the common popup; any other tooltip kind makes the function
    // return false.
    auto* manager = dynamic_cast<SMgrTooltip*>(host.GetToolTip());
    STooltipCmn* popup = manager ? manager->GetCommonTip() : nullptr;
    if (!popup) return false;
    manager->UpdateTip(TIPID{1, 0}, CRect(), text.c_str(), host.GetScale());
    const MSG move{host.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y)};
    // A synthetic move at the client point `at`, relayed so that the manager places the popup
    // against the pointer.
    manager->RelayEvent(&move);
    // Forcing the show skips the delay timer.
    popup->Show(true);
    return popup->IsWindowVisible() != FALSE;
}

}  // namespace tipgallery
