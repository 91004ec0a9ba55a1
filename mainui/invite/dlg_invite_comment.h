#pragma once

// SDlgVoRaInviteComment ("LAYOUTGLOBAL:XML_DLG_VORA_INVITE_COMMENT"): a
// small non-modal window inviting a five-star rating for the product named
// in it. It can follow another window, keeping near that window's
// bottom-right corner.
//
//   SDlgVoRaInviteComment* dlg = GetInviteCommentDlg();
//   if (dlg) {
//       dlg->SetTexts(L"", productName);
//       dlg->CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0);
//       dlg->SendMessage(WM_INITDIALOG);
//       dlg->AttachTo(mainWindow);
//       dlg->ShowWindow(SW_SHOW);
//   }
//
// Commands: 1 the stars (nothing), 8 close. Once closed, the creator
// returns none for the rest of the run. UI thread only.

#include <string>

#include "kit/wnd/event_map.h"
#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/hooks/wnd_hook_chain.h"

namespace kit {
class SWindow;
}

class SDlgVoRaInviteComment : public kit::SDlgBaseWnd {
public:
    SDlgVoRaInviteComment();
    ~SDlgVoRaInviteComment() override;

    // The second text is the product name shown; the first is kept only.
    void SetTexts(std::wstring first, std::wstring second);
    // Follows the window from now on; null stops following.
    void AttachTo(kit::HWND window);
    // Moves next to the window's bottom-right corner, size unchanged.
    void FollowWindow(kit::HWND window);

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_ID_COMMAND(1, OnStars)
        EVENT_ID_COMMAND(8, OnClose)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SDlgVoRaInviteComment)
        MSG_WM_INITDIALOG(OnInitDialog)
        MSG_WM_DESTROY(OnDestroy)
        CHAIN_MSG_MAP(kit::SDlgBaseWnd)
    END_MSG_MAP()
    // clang-format on

private:
    kit::BOOL OnInitDialog(kit::HWND focus, kit::LPARAM param);
    void OnDestroy();
    void OnStars() {}
    void OnClose();

    kit::CWndHookChain m_hook;
    kit::SWindow* m_tip = nullptr;
    std::wstring m_first;
    std::wstring m_second;
};

// The one invitation window, made on the first call; none once it was
// closed.
SDlgVoRaInviteComment* GetInviteCommentDlg();
