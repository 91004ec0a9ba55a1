#pragma once

// The base of the program's non-modal host windows (the main window, the
// tooltip popup, the owner mask). On top of the kit's host window:
//  - the layout's "themeStyle" classes of the current theme, in a private
//    style pool that lives as long as this object;
//  - the program's tooltip manager (SMgrTooltip) in place of the kit's,
//    unless SetOwnToolTip(false) is called before the window is created;
//  - part controls (AddPart) that receive the host's WM_COMMAND,
//    WM_COPYDATA, WM_TIMER and every message from WM_USER up, in order,
//    until one reports it handled;
//  - the UI-thread tasks of the base library's dispatcher
//    (WM_MAIN_THREAD_TASK), and a flush of the tasks queued before the
//    dispatcher knew its window at every WM_INITDIALOG;
//  - per-window DPI scaling (SDpiHandler) while the default layout unit is
//    "dp", and a window kept usable after a display change.
//
//   class CMainDlg : public SDlgBaseWnd {
//   public:
//       CMainDlg() : SDlgBaseWnd(L"LAYOUT:XML_MAINWND") {}
//       BEGIN_MSG_MAP_EX(CMainDlg)
//           MSG_WM_INITDIALOG(OnInitDialog)   // leaves it unhandled
//           CHAIN_MSG_MAP(SDlgBaseWnd)
//       END_MSG_MAP()
//   };
//
// A copy-data message a part handled answers 1 (so the sender knows it was
// delivered); every other forwarded message answers the part's result 0.

#include <string>

#include "kit/host/shost_wnd.h"
#include "uiext/dialog/dpi_handler.h"
#include "uiext/dialog/host_extras.h"

namespace kit {

class SDlgBaseWnd : public SHostWnd, public SDpiHandler<SDlgBaseWnd> {
public:
    explicit SDlgBaseWnd(const std::wstring& layout);
    ~SDlgBaseWnd() override;

    void AddPart(SWindow* part) { m_extras.AddPart(part); }
    void RemovePart(SWindow* part) { m_extras.RemovePart(part); }
    bool IsPartListEmpty() const { return m_extras.IsPartListEmpty(); }
    // Whether WM_CREATE puts an SMgrTooltip in place of the kit's tooltip.
    void SetOwnToolTip(bool own) { m_extras.SetOwnToolTip(own); }
    SStylePool* GetStylePool() const { return m_extras.GetStylePool(); }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    BOOL InitFromXml(SXmlNode xmlNode) override;

private:
    SHostExtras m_extras;
};

// Whether the default layout unit is "dp" (start-up sets it), which turns
// the DPI scaling of the program's windows on.
bool IsDpiScalingOn();

}  // namespace kit
