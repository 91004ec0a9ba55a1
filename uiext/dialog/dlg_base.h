#pragma once

// The base of every modal dialog of the program. On top of the kit's
// dialog it brings what SDlgBaseWnd brings (theme styles, the program's
// tooltip manager, part controls, DPI scaling, display changes) and the
// modal run the program shows every dialog with:
//
//   SDlgTipChina dlg(L"提示", L"确定", L"");
//   const INT_PTR answer = dlg.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
//
// DoModal closes an open menu, registers the dialog with CMgrDlgRecall
// (which disables the registered windows while any dialog is open), and
// when the owner is a visible window lays a translucent mask
// ("LAYOUTGLOBAL:dlg_mask") over it, disables it and runs the dialog owned
// by the mask; the mask follows the owner every 500 ms. Where no
// compositor blends, the backend lays the mask over a picture of what it
// covers, its owner's own rendering kept current (kit/qt/opaque_look.h).
// Afterwards the mask goes, the owner is enabled (a registered owner only
// when no dialog is left open) and brought to the front, and the code
// given to EndDialog is returned: 1 confirmed, 2 declined or cancelled
// (also WM_CLOSE), 8 the close button, 100 ended by the registry because
// a dialog opened before it ended.
//
// Esc cancels every dialog: it clicks the window with id 2 when there is one
// (as the kit's dialog does), else it asks the dialog to close (WM_CLOSE),
// which each dialog answers with its own cancel result. Enter clicks the
// window with id 1, or what the layout's "enter" accelerator names.
//
// The owner may answer WM_QUERY_MASK_FRAME to shape its mask; without an
// answer a layered (translucent) owner's mask covers its window rectangle
// and any other owner's 7 pixels more on each side. UI thread only.

#include <memory>
#include <string>

#include "kit/host/shost_dialog.h"
#include "uiext/dialog/dpi_handler.h"
#include "uiext/dialog/host_extras.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace kit {

class SDlgBaseWnd;

// Sent to the owner: wParam bool* (false on entry; true asks for the window
// rectangle unchanged), lParam MaskFrameInfo*.
inline constexpr UINT WM_QUERY_MASK_FRAME = WM_USER + 151;
// The dialog's timer that moves the mask after its owner.
inline constexpr UINT_PTR TIMER_MASK_FOLLOW = 2022072717;
inline constexpr UINT kMaskFollowMs = 500;

struct MaskFrameInfo {
    int radiusX = -1;
    int radiusY = -1;
    bool hasMargins = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class SDlgBase : public SHostDialog, public IDlgRecall, public SDpiHandler<SDlgBase> {
public:
    explicit SDlgBase(const std::wstring& layout);
    ~SDlgBase() override;

    // The dialog's own loop during the modal run, else the application's.
    SMessageLoop* GetMsgLoop() override;
    INT_PTR DoModal(HWND owner = nullptr) override;
    void EndDialog(INT_PTR code) override;
    // DoModal with the registry's owner, or, when that is the desktop, the
    // last registered window (visible or not).
    virtual INT_PTR DoModalToOwner();

    // The owner's mask rectangle (screen) and corner radii (-1: none).
    void GetMaskRect(CRect& rect, int& radiusX, int& radiusY) const;
    void SetMaskEnabled(bool enabled) { m_maskEnabled = enabled; }
    // The mask window while a masked run lasts, else null.
    SDlgBaseWnd* GetMaskWnd() const { return m_mask.get(); }

    void AddPart(SWindow* part) { m_extras.AddPart(part); }
    void RemovePart(SWindow* part) { m_extras.RemovePart(part); }
    bool IsPartListEmpty() const { return m_extras.IsPartListEmpty(); }
    SStylePool* GetStylePool() const { return m_extras.GetStylePool(); }

    // --- IDlgRecall ---
    int Recall() override;
    HWND GetRecallHwnd() override { return m_hWnd; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    BOOL InitFromXml(SXmlNode xmlNode) override;
    BOOL OnHostKey(UINT vk, WORD modifiers, UINT dlgCode) override;
    // What this base does at WM_INITDIALOG (the mask timer, then the DPI
    // scaling); a dialog that handles WM_INITDIALOG itself calls it.
    void OnBaseInitDialog();

private:
    bool LayMask(HWND owner);
    void FollowOwner();

    SHostExtras m_extras;
    std::shared_ptr<SDlgBaseWnd> m_mask;
    bool m_maskEnabled = true;
    HWND m_owner = nullptr;
    bool m_inModalRun = false;
};

}  // namespace kit
