// The hyperlink tip box on each of its pages, and a first line too wide for
// its page.

#include "mainui/tipbox/dlg_tip_h.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

namespace {

// One tip-box scene: the state name, the page index given to SDlgTipH, two text lines, and the
// captions of the two buttons.
struct TipPage {
    const char* state;
    int page;
    const wchar_t* line1;
    const wchar_t* line2;
    const wchar_t* ok;
    const wchar_t* cancel;
};

// Creates the dialog as a zero-sized popup, then sends WM_INITDIALOG with the dialog's own handle
// as wParam. If CreateEx fails it returns null, and the unique_ptr frees the dialog.
std::unique_ptr<kit::SHostWnd> OpenTipBox(const TipPage& p) {
    auto dlg = std::make_unique<SDlgTipH>(p.page, p.line1, p.line2, L"Tips", p.ok, p.cancel);
    if (!dlg->CreateEx(nullptr, kit::WS_POPUP | kit::WS_CLIPCHILDREN, 0, 0, 0, 0, 0))
        return nullptr;
    dlg->SendMessage(kit::WM_INITDIALOG, reinterpret_cast<kit::WPARAM>(dlg->GetHwnd()));
    return dlg;
}

}  // namespace

void AddTipBoxScenes(SceneList& scenes) {
    // The lambdas copy each entry by value, so the pointers they hold refer to string literals,
    // which live for the whole run. "one-line-too-wide" uses page 3, the same as "one-line", but
    // with a longer first line.
    static const TipPage kPages[] = {
        {"export-succeeded", 0, L"", L"", L"确认", L"取消"},
        {"export-failed", 1, L"", L"", L"确认", L"取消"},
        {"one-line-two-buttons", 2, L"Remove every file from the list?", L"", L"Remove", L"Keep"},
        {"one-line", 3, L"The folder holds no file to add.", L"", L"确认", L"取消"},
        {"one-line-too-wide", 3,
         L"The folder you chose holds no file of a format the program can compress.", L"", L"确认",
         L"取消"},
        {"two-lines", 4, L"The settings are not saved yet.", L"Switch anyway?", L"确认", L"取消"},
        {"about", 5, L"https://www.example.com/", L"https://www.example.com/support", L"确认",
         L"取消"},
        {"partly-succeeded", 8, L"3 successful, 1 failed", L"", L"确认", L"取消"},
    };
    for (const TipPage& page : kPages) {
        // Each entry becomes a scene of window "tipbox". The dialog is only made when that scene's
        // maker is called.
        scenes.Add("tipbox", page.state, [page] { return OpenTipBox(page); });
    }
}

}  // namespace uigallery
