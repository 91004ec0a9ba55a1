// The invitation window as a real window: it widens for a long product
// name, follows the window it is attached to, and once closed by its
// button is never made again.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mainui/invite/dlg_invite_comment.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "uiext/helpers/window_text.h"

namespace {

using namespace kit;
using namespace kittest::qt;

using InviteDialog = settingstest::SettingsDialogs;

// Creates the dialog as a zero-sized popup at (x, y) and sends WM_INITDIALOG directly before the
// tests read its size. It returns null if creation fails, which the callers assert against.
std::unique_ptr<SDlgVoRaInviteComment> Open(const std::wstring& name, int x = 300, int y = 200) {
    auto dlg = std::make_unique<SDlgVoRaInviteComment>();
    dlg->SetTexts(L"", name);
    if (!dlg->CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, x, y, 0, 0)) return nullptr;
    dlg->SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(dlg->GetHwnd()));
    return dlg;
}

TEST_F(InviteDialog, WidensToTheLeftForALongProductName) {
    const std::wstring names[] = {L"Fernhollow",
                                  L"Fernhollow Video Compressor Professional Edition 2026"};
    for (const std::wstring& name : names) {
        std::unique_ptr<SDlgVoRaInviteComment> dlg = Open(name);
        ASSERT_TRUE(dlg);
        SWindow* tip = dlg->FindChildByName(L"txt_tip1");
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->GetWindowText(), name);

        const int nameWidth = ShareCode::MeasureWindowText(tip, name).cx;
        ASSERT_GT(nameWidth, 0);
        // Only names wider than 194 add to the base width of 448. A name measuring 300 adds 105,
        // giving 553.
        const int grow = nameWidth > 194 ? nameWidth - 195 : 0;
        const CRect rect = dlg->GetWindowRect();
        EXPECT_EQ(rect.Width(), 448 + grow) << nameWidth;
        EXPECT_EQ(rect.Height(), 98);
        // The right edge stays at 300 + 448 = 748 for every name, so any extra width moves the
        // left edge.
        EXPECT_EQ(rect.right, 300 + 448) << "grows to the left";
    }
}

TEST_F(InviteDialog, FollowsTheAttachedWindow) {
    std::unique_ptr<SDlgVoRaInviteComment> dlg = Open(L"Fernhollow");
    ASSERT_TRUE(dlg);
    SHostWnd followed(L"LAYOUT:XML_ALLSUCCESS");
    ASSERT_TRUE(followed.CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0));
    followed.ShowWindow(SW_SHOWNOACTIVATE);
    ProcessPending();

    // Moved by the desktop as a person would drag or resize it.
    auto moveFollowed = [&](int x, int y, int w, int h) {
        followed.SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        ProcessPending();
    };
    // After attaching, each move of the followed window should reposition the dialog.
    dlg->AttachTo(followed.GetHwnd());
    moveFollowed(100, 100, 1000, 700);
    // ProcessUntil keeps handling messages until the dialog reaches its spot. That spot is 22 in
    // from the followed window's right edge (1100) and 50 up from its bottom (800): 1100 − 22 −
    // 448 = 630 and 800 − 50 − 98 = 652.
    EXPECT_TRUE(ProcessUntil([&] { return dlg->GetWindowRect().TopLeft() == CPoint(630, 652); }));
    EXPECT_EQ(dlg->GetWindowRect(), CRect(630, 652, 630 + 448, 652 + 98));

    moveFollowed(0, 0, 870, 610);
    // Same offsets: 870 − 22 − 448 = 400 and 610 − 50 − 98 = 462.
    EXPECT_TRUE(ProcessUntil([&] { return dlg->GetWindowRect().TopLeft() == CPoint(400, 462); }));

    // Detached, it stays where it is.
    dlg->AttachTo(nullptr);
    moveFollowed(500, 500, 870, 610);
    EXPECT_EQ(dlg->GetWindowRect().TopLeft(), CPoint(400, 462));

    // A followed window that goes first leaves nothing behind.
    dlg->AttachTo(followed.GetHwnd());
    const HWND gone = followed.GetHwnd();
    followed.DestroyWindow();
    // FollowWindow is called directly with the destroyed window's handle and must leave the dialog
    // where it is.
    dlg->FollowWindow(gone);
    EXPECT_EQ(dlg->GetWindowRect().TopLeft(), CPoint(400, 462));
}

TEST_F(InviteDialog, TheCloseButtonEndsItForTheRun) {
    // GetInviteCommentDlg hands back a single shared dialog, checked on the next line by asking
    // twice.
    SDlgVoRaInviteComment* dlg = GetInviteCommentDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(GetInviteCommentDlg(), dlg) << "one window";
    dlg->SetTexts(L"", L"Fernhollow");
    ASSERT_TRUE(dlg->CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0));
    dlg->SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(dlg->GetHwnd()));
    dlg->ShowWindow(SW_SHOW);

    // Clicking the stars changes nothing.
    SWindow* stars = dlg->FindChildByID(1);
    ASSERT_NE(stars, nullptr);
    Click(dlg->GetHwnd(), stars->GetWindowRect().CenterPoint());
    EXPECT_TRUE(dlg->IsWindow());

    // ID 8 is the close button. Clicking it destroys the window, and after that the getter returns
    // null on each call rather than making a new dialog.
    SWindow* close = dlg->FindChildByID(8);
    ASSERT_NE(close, nullptr);
    Click(dlg->GetHwnd(), close->GetWindowRect().CenterPoint());
    EXPECT_FALSE(dlg->IsWindow());
    EXPECT_EQ(GetInviteCommentDlg(), nullptr);
    EXPECT_EQ(GetInviteCommentDlg(), nullptr);
}

}  // namespace
