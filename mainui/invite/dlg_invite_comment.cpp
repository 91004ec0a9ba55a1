/*
 * Runs the rating-invitation window. A function-local static InviteState holds the single instance
 * and a closed flag. The window fits itself to the product name in OnInitDialog, and a hook on
 * another window repositions it whenever that window moves or resizes. Closing sets the flag, so
 * the next GetInviteCommentDlg call frees the instance and returns null.
 */
#include "mainui/invite/dlg_invite_comment.h"

#include <memory>
#include <utility>

#include "kit/app/application.h"
#include "kit/wnd/swindow.h"
#include "mainui/invite/invite_geometry.h"
#include "uiext/helpers/window_text.h"
#include "uiext/star/sstars_rating.h"

using namespace kit;

namespace {

struct InviteState {
    bool closed = false;
    std::unique_ptr<SDlgVoRaInviteComment> dlg;
};

InviteState& State() {
    static InviteState state;
    return state;
}

InviteRect ToInvite(const CRect& rect) {
    return {rect.left, rect.top, rect.Width(), rect.Height()};
}

}  // namespace

SDlgVoRaInviteComment* GetInviteCommentDlg() {
    InviteState& state = State();
    // The instance is freed here, on the call after closing, not inside OnClose, which still runs
    // as a member of it.
    if (state.closed) {
        state.dlg.reset();
        return nullptr;
    }
    if (!state.dlg) state.dlg = std::make_unique<SDlgVoRaInviteComment>();
    return state.dlg.get();
}

SDlgVoRaInviteComment::SDlgVoRaInviteComment()
    : SDlgBaseWnd(L"LAYOUTGLOBAL:XML_DLG_VORA_INVITE_COMMENT") {
    // First registration wins: harmless when start-up did it already.
    if (SApplication* app = SApplication::getSingletonPtr())
        app->RegisterWindowClass<SStarsRating>();
}

SDlgVoRaInviteComment::~SDlgVoRaInviteComment() {
    m_hook.Unhook();
}

void SDlgVoRaInviteComment::SetTexts(std::wstring first, std::wstring second) {
    m_first = std::move(first);
    m_second = std::move(second);
}

void SDlgVoRaInviteComment::AttachTo(HWND window) {
    // Drops any earlier hook first, so at most one window is followed; a null window ends
    // following here.
    m_hook.Unhook();
    if (!window) return;
    m_hook.Hook(
        window,
        [this](HWND hooked, UINT msg, WPARAM, LPARAM) -> LRESULT {
            // The desktop reports a window's new place as WM_MOVE and
            // WM_SIZE; WM_WINDOWPOSCHANGED where it is sent.
            if (msg == WM_WINDOWPOSCHANGED || msg == WM_MOVE || msg == WM_SIZE)
                FollowWindow(hooked);
            return 1;
        },
        [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
}

void SDlgVoRaInviteComment::FollowWindow(HWND window) {
    SHostWnd* followed = SHostWnd::FromHwnd(window);
    // Does nothing when the handle is not a host window or this window does not exist yet.
    if (!followed || !IsWindow()) return;
    const InviteRect placed =
        InviteFollow(ToInvite(GetWindowRect()), ToInvite(followed->GetWindowRect()));
    // SWP_NOSIZE keeps the width that InviteFitName gave at start-up.
    SetWindowPos(nullptr, placed.x, placed.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

BOOL SDlgVoRaInviteComment::OnInitDialog(HWND, LPARAM) {
    SetWindowText(m_second);
    m_tip = FindChildByName(L"txt_tip1");
    // The name's pixel width decides whether the window widens to the left.
    const int nameWidth = ShareCode::MeasureWindowText(m_tip, m_second).cx;
    const InviteRect fitted = InviteFitName(ToInvite(GetWindowRect()), nameWidth);
    SetWindowPos(nullptr, fitted.x, fitted.y, fitted.width, fitted.height, SWP_NOZORDER);
    if (m_tip) m_tip->SetWindowText(m_second);
    // FALSE lets the chained base map handle WM_INITDIALOG too.
    SetMsgHandled(FALSE);
    return TRUE;
}

void SDlgVoRaInviteComment::OnDestroy() {
    m_hook.Unhook();
    SetMsgHandled(FALSE);
}

void SDlgVoRaInviteComment::OnClose() {
    State().closed = true;
    // Unhooking before DestroyWindow stops moves of the followed window from reaching a window
    // being torn down.
    m_hook.Unhook();
    DestroyWindow();
}
