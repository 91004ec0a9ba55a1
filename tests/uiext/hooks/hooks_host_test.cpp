// Hooks on a real host window of the fake backend: the user closing it.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/uiext/dialog/dlg_fixture.h"
#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/hooks/wnd_hook_chain.h"

namespace {

using namespace kit;

class HookedHost : public dlgtest::DlgFixture {};

TEST_F(HookedHost, APreHandlerKeepsTheUserFromClosingTheWindowUntilItUnhooks) {
    SDlgBaseWnd host(L"LAYOUT:XML_TEST_OWNER");
    ASSERT_TRUE(host.Create(nullptr, 10, 10));
    host.ShowWindow(SW_SHOW);
    std::vector<UINT> after;
    CWndHookChain chain;
    // The pre-handler answers 0 only for WM_CLOSE, which the test expects to stop the close, and 1
    // for everything else; the post-handler logs every message it sees.
    ASSERT_EQ(chain.Hook(
                  host.GetHwnd(),
                  [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == WM_CLOSE ? 0 : 1; },
                  [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
                      after.push_back(msg);
                      return 1;
                  }),
              0);

    // The close is refused, so the window survives, but the post-handler still sees that one
    // WM_CLOSE.
    ASSERT_TRUE(backend.Close(host.GetHwnd()));
    EXPECT_TRUE(host.IsWindow());
    EXPECT_EQ(std::count(after.begin(), after.end(), WM_CLOSE), 1);

    // With the chain gone, the second close reaches the window's own procedure and destroys it.
    chain.Unhook();
    backend.Close(host.GetHwnd());
    EXPECT_FALSE(host.IsWindow());
}

// The host is destroyed inside the block while still hooked; the chain must forget it by itself,
// with no Unhook call.
TEST_F(HookedHost, AHostDestroyedWhileHookedLeavesTheChainFree) {
    CWndHookChain chain;
    {
        SDlgBaseWnd host(L"LAYOUT:XML_TEST_OWNER");
        ASSERT_TRUE(host.Create(nullptr, 10, 10));
        const auto pass = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; };
        ASSERT_EQ(chain.Hook(host.GetHwnd(), pass, pass), 0);
    }
    EXPECT_EQ(chain.GetHookedWindow(), nullptr);
}

}  // namespace
