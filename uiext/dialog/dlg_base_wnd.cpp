/*
 * Implements the program's non-modal host window base and the DPI switch it shares with SDlgBase.
 * Each message goes first to reflection, then to this class's cases, the parts held by
 * SHostExtras, the kit's host and finally the SDpiHandler scaling. The tooltip manager here is
 * always filtered by the application's loop.
 */
#include "uiext/dialog/dlg_base_wnd.h"

#include "base/threads/ui_dispatcher.h"
#include "kit/app/application.h"
#include "kit/core/layout_size.h"

namespace kit {

bool IsDpiScalingOn() {
    // Scaling depends only on the kit's default layout unit; any other unit leaves windows
    // unscaled.
    return SLayoutSize::GetDefaultUnit() == LayoutUnit::dp;
}

SDlgBaseWnd::SDlgBaseWnd(const std::wstring& layout) : SHostWnd(layout), m_extras(*this) {}

SDlgBaseWnd::~SDlgBaseWnd() {
    // While this is still an SDlgBaseWnd, so that WM_DESTROY drops the
    // tooltip manager.
    if (IsWindow()) DestroyWindow();
}

BOOL SDlgBaseWnd::InitFromXml(SXmlNode xmlNode) {
    m_extras.ApplyTheme(xmlNode);
    return SHostWnd::InitFromXml(xmlNode);
}

BOOL SDlgBaseWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& lResult, DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) {
        return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }
    SMessageLoop* appLoop = nullptr;
    if (SApplication* app = SApplication::getSingletonPtr()) appLoop = app->GetMsgLoop();

    // Runs before reflection and all other handling, so the flush happens whoever consumes
    // WM_INITDIALOG afterwards.
    if (uMsg == WM_INITDIALOG) ShareCode::CMainThreadDispatcher::Instance().FlushPending();
    if (ReflectNotifications(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
    switch (uMsg) {
        case WM_CREATE:
            if (!SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) lResult = 0;
            if (lResult != -1) m_extras.SwapToolTip(appLoop);
            return TRUE;
        case WM_DESTROY:
            // Unlike SDlgBase, WM_DESTROY ends here after the kit's handling and never reaches the
            // parts or the DPI handler.
            m_extras.DropToolTip(appLoop);
            if (!SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) lResult = 0;
            return TRUE;
        case WM_DISPLAYCHANGE:
            m_extras.OnDisplayChange(LOWORD(lParam), HIWORD(lParam));
            lResult = 0;
            return TRUE;
        case ShareCode::WM_MAIN_THREAD_TASK:
            // Dispatcher tasks are consumed here and never reach the parts or the kit.
            ShareCode::CMainThreadDispatcher::Instance().OnMessage(hWnd, uMsg, wParam, lParam);
            lResult = 0;
            return TRUE;
        default:
            break;
    }
    if (m_extras.OfferToParts(uMsg, wParam, lParam, lResult)) return TRUE;
    if (SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
    if (IsDpiScalingOn()) {
        return SDpiHandler<SDlgBaseWnd>::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult);
    }
    return FALSE;
}

}  // namespace kit
