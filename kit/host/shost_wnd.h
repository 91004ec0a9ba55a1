#pragma once

// A host window: a native window (from the installed host backend) holding a
// window tree built from a layout resource. The host routes input into the
// tree, keeps the tree's hover, capture and focus, runs its windows' timers,
// animation frames and accelerators, paints it into the backend's buffer and
// feeds the tooltip.
//
//   class CMyDlg : public SHostWnd {
//   public:
//       CMyDlg() : SHostWnd(L"LAYOUT:XML_MYDLG") {}
//       EVENT_MAP_BEGIN()
//           EVENT_NAME_COMMAND(L"btn_close", OnClose)
//       EVENT_MAP_END()
//       BEGIN_MSG_MAP_EX(CMyDlg)
//           MSG_WM_INITDIALOG(OnInitDialog)
//           CHAIN_MSG_MAP(SHostWnd)
//       END_MSG_MAP()
//   };
//   dlg.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
//   dlg.SendMessage(WM_INITDIALOG);
//
// Creation (CreateEx): the layout is loaded; WM_CREATE makes the native
// window, reads the host attributes and builds the tree (InitFromXml), then
// asks the tooltip factory; after WM_CREATE the window takes its size (the
// one given, else the layout's, else the content's) and the tree is laid
// out. WM_INITDIALOG is the caller's to send. A window whose layout does not
// load, or without a backend, is not created.
//
// Input: a press in the margin of a resizable window resizes it; otherwise
// mouse messages go to the capturing window, else to the window under the
// pointer (hover follows it: WM_MOUSELEAVE to the old window, WM_MOUSEHOVER
// to the new one); disabled windows get none. Keys go to a focused window
// that wants every key (WM_GETDLGCODE, wParam the key, answers SC_WANTALLKEYS or
// DLGC_WANTALLKEYS) first; Enter and Space to a focused button that takes
// them (DLGC_UNDEFPUSHBUTTON, DLGC_BUTTON) next; then to the accelerators, then to the keys the
// host uses itself (OnHostKey: Tab and Shift+Tab move the focus through the
// visible, enabled tab stops in tree order and wrap around, unless the
// focused window answers DLGC_WANTTAB; Alt+F4 closes), then to the focused
// window; the characters of a key the accelerators or the host took are
// dropped. Tab and the arrow keys (outside windows that take characters)
// show the focus ring around the focused window; a mouse press hides it. The
// wheel goes to the focused window, or with "sendWheel2Hover" to the one
// under the pointer.
//
// Lifetime: DestroyWindow ends the tree (WM_DESTROY to every window) and the
// native window; OnFinalMessage runs after WM_NCDESTROY, where a host that
// owns itself may delete itself.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/app/tooltip.h"
#include "kit/host/drag_drop.h"
#include "kit/host/host_attr.h"
#include "kit/host/host_backend.h"
#include "kit/msg/message_crackers.h"
#include "kit/msg/native_wnd.h"
#include "kit/res/xml.h"
#include "kit/wnd/accelerator.h"
#include "kit/wnd/event_map.h"
#include "kit/wnd/swindow.h"
#include "kit/wnd/swnd_container.h"

namespace kit {

// Text input through input methods. The window system asks and tells the
// focused window of a host with WM_IME_REQUEST, which the host passes on
// like the other input-method messages; a window that takes no text leaves
// it unhandled (the answer is then 0):
//   wParam IMR_KIT_TEXTINPUT, lParam SImeTextInput*: the window fills it and
//     answers TRUE when it takes typed text now;
//   wParam IMR_KIT_PREEDIT, lParam const SImePreedit*: the text being
//     composed, shown at the caret until the input method commits it (as
//     WM_CHAR messages) or drops it (an empty text).
// WM_IME_STARTCOMPOSITION and WM_IME_ENDCOMPOSITION frame a composition.
inline constexpr WPARAM IMR_KIT_TEXTINPUT = 0x4B01;
inline constexpr WPARAM IMR_KIT_PREEDIT = 0x4B02;

struct SImeTextInput {
    CRect caret;               // host client coordinates
    std::wstring surrounding;  // the caret's paragraph
    int cursor = 0;            // the caret in `surrounding`, in characters
    int anchor = 0;            // the selection's other end there
};

struct SImePreedit {
    std::wstring text;
    int cursor = -1;  // the input method's cursor in `text`; -1 at its end
};

// The root of a host's tree: the layout's "root" element.
class SRootWindow : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"root")
};

class SHostWnd : public SNativeWnd, public ISwndContainer {
public:
    // `layout`: the layout resource ("LAYOUT:XML_MAINWND", or a name alone
    // for type "LAYOUT"); empty for a host built from code.
    explicit SHostWnd(const std::wstring& layout = L"");
    ~SHostWnd() override;

    // x, y: screen position; cx, cy: size, 0 for the layout's. Null when it
    // cannot be created.
    HWND CreateEx(HWND owner, DWORD style, DWORD exStyle, int x, int y, int cx, int cy);
    HWND Create(HWND owner = nullptr, int x = 0, int y = 0, int cx = 0, int cy = 0) {
        return CreateEx(owner, WS_POPUP | WS_CLIPCHILDREN, 0, x, y, cx, cy);
    }
    // The host of a handle, or null.
    static SHostWnd* FromHwnd(HWND hwnd);

    // --- the tree ---
    SWindow* GetRoot() const { return m_root.get(); }
    SWindow* FindChildByName(const std::wstring& name, int depth = -1) const {
        return m_root->FindChildByName(name, depth);
    }
    SWindow* FindChildByID(int id, int depth = -1) const {
        return m_root->FindChildByID(id, depth);
    }
    template <typename T>
    T* FindChildByName2(const std::wstring& name, int depth = -1) const {
        return m_root->FindChildByName2<T>(name, depth);
    }
    template <typename T>
    T* FindChildByID2(int id, int depth = -1) const {
        return m_root->FindChildByID2<T>(id, depth);
    }
    SHostWndAttr& GetHostAttr() { return m_hostAttr; }
    const SHostWndAttr& GetHostAttr() const { return m_hostAttr; }
    // Sends the scale message (2024) to the tree and lays it out again.
    void SetScale(int scale);

    // --- the native window ---
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    // Returns whether the window was disabled before.
    BOOL EnableWindow(BOOL enable);
    BOOL IsWindowEnabled() const { return m_enabled; }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
    // Screen coordinates.
    CRect GetWindowRect() const;
    // (0, 0, width, height).
    CRect GetClientRect() const { return CRect(CPoint(0, 0), m_size); }
    CPoint ClientToScreen(CPoint pt) const;
    CPoint ScreenToClient(CPoint pt) const;
    void SetWindowText(const std::wstring& text);
    const std::wstring& GetWindowText() const { return m_title; }
    HWND GetOwner() const { return m_owner; }
    BOOL SetForegroundWindow();
    // Centred on the owner (a visible host), else in the work area of its
    // screen; kept inside that work area, and shrunk to it when larger.
    void CenterWindow(HWND parent = nullptr);
    IHostNative* GetNative() const { return m_native.get(); }

    // Lays the tree out again; a window that takes its size from its content
    // measures it first and takes that size.
    void UpdateLayout();
    // Paints what is invalid now.
    void UpdateWindow();
    // Marks the whole window for painting.
    void InvalidateAll();

    IToolTip* GetToolTip() const { return m_pTipCtrl; }
    // Adopts `tip` as the window's tooltip (the caller manages filters and
    // the old one); null clears it.
    void SetToolTip(IToolTip* tip);

    // Events that bubbled up from the tree; hosts override it with
    // EVENT_MAP_BEGIN.
    virtual BOOL HandleEvent(EventArgs*) { return FALSE; }

    // --- ISwndContainer ---
    BOOL OnFireEvent(EventArgs* evt) override;
    HWND GetHostHwnd() override { return m_hWnd; }
    std::wstring GetTranslatorContext() const override { return m_hostAttr.GetTrCtx(); }
    void OnRedraw(const CRect& rect) override;
    SWND OnSetSwndCapture(SWND swnd) override;
    BOOL OnReleaseSwndCapture() override;
    SWND OnGetSwndCapture() const override { return m_capture; }
    void OnSetSwndFocus(SWND swnd) override;
    SWND GetFocus() const override { return m_focus; }
    SWND GetHover() const override { return m_hover; }
    bool IsFocusCueShown() const override { return m_focusCues; }
    BOOL RegisterSwndTimer(SWND swnd, UINT id, UINT elapseMs) override;
    BOOL UnregisterSwndTimer(SWND swnd, UINT id) override;
    BOOL RegisterTimelineHandler(ITimelineHandler* handler) override;
    BOOL UnregisterTimelineHandler(ITimelineHandler* handler) override;
    IAcceleratorMgr* GetAcceleratorMgr() override { return &m_accelMgr; }
    // The application's loop; a modal dialog answers its own.
    SMessageLoop* GetMsgLoop() override;
    int GetScale() const override { return m_root->GetScale(); }
    void SetSwndCursor(const std::wstring& name) override;
    void OnSwndLeave(SWindow* window) override;
    void OnRootContentChanged() override;
    BOOL RegisterDragDrop(SWND swnd, IDropTarget* target) override;
    BOOL RevokeDragDrop(SWND swnd) override;

    // Where drags over this host go (kit/host/drag_drop.h, HostDragEvent).
    SDropTargetDispatcher& GetDropTargetDispatcher() { return m_drops; }

    // clang-format off
    BEGIN_MSG_MAP_EX(SHostWnd)
        MSG_WM_CREATE(OnCreate)
        MSG_WM_DESTROY(OnDestroy)
        MSG_WM_NCDESTROY(OnNcDestroy)
        MSG_WM_SIZE(OnSize)
        MESSAGE_HANDLER_EX(WM_PAINT, OnPaintMsg)
        MESSAGE_RANGE_HANDLER_EX(WM_MOUSEFIRST, WM_MBUTTONDBLCLK, OnMouseEvent)
        MESSAGE_HANDLER_EX(WM_MOUSEWHEEL, OnMouseWheelMsg)
        MESSAGE_HANDLER_EX(WM_MOUSEHWHEEL, OnMouseWheelMsg)
        MSG_WM_MOUSELEAVE(OnMouseLeave)
        MESSAGE_RANGE_HANDLER_EX(WM_KEYFIRST, WM_KEYLAST, OnKeyEvent)
        MESSAGE_RANGE_HANDLER_EX(WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, OnKeyEvent)
        MESSAGE_RANGE_HANDLER_EX(WM_IME_SETCONTEXT, WM_IME_REQUEST, OnKeyEvent)
        MSG_WM_SETFOCUS(OnNativeSetFocus)
        MSG_WM_KILLFOCUS(OnNativeKillFocus)
        MSG_WM_SYSCOMMAND(OnSysCommand)
        MSG_WM_GETMINMAXINFO(OnGetMinMaxInfo)
        MESSAGE_HANDLER_EX(UM_SETLANGUAGE, OnSetLanguage)
    END_MSG_MAP()
    // clang-format on

protected:
    // Reads the host attributes of the layout's top element and builds the
    // tree from its "root" child. Runs inside WM_CREATE; a derived class
    // that loads styles for its classes does so before calling this.
    virtual BOOL InitFromXml(SXmlNode xmlNode);
    // A key the host may use itself (see the class comment); `dlgCode` is
    // the focused window's WM_GETDLGCODE answer. TRUE when used.
    virtual BOOL OnHostKey(UINT vk, WORD modifiers, UINT dlgCode);
    // Which frame part of a resizable window `pt` (client) is in: HTCLIENT
    // or one of the HT* edge codes.
    int HitTestFrame(const CPoint& pt) const;

    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnNcDestroy();
    void OnSize(UINT type, CSize size);
    LRESULT OnPaintMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheelMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnMouseLeave();
    LRESULT OnKeyEvent(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnNativeSetFocus(HWND other);
    void OnNativeKillFocus(HWND other);
    void OnSysCommand(UINT code, CPoint pt);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    LRESULT OnSetLanguage(UINT msg, WPARAM wParam, LPARAM lParam);

    std::wstring m_layoutName;
    IToolTip* m_pTipCtrl = nullptr;

private:
    // Handles kit-internal timers before any message map sees them.
    static LRESULT HostWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    bool OnInternalTimer(UINT_PTR id);

    SWindow* Resolve(SWND swnd) const;
    void SetHover(SWND hover, WPARAM keys, LPARAM pt);
    void UpdateCursor(const CPoint& pt);
    void UpdateTip(const CPoint& pt);
    void ClearTip();
    void LayoutRoot();
    void ApplySize(CSize size);
    void MoveFocus(bool backwards);
    // Shows or hides the focus ring (see ISwndContainer::IsFocusCueShown).
    void ShowFocusCues(bool shown);
    void InvalidateFocusRing(SWND swnd);
    WORD Modifiers(UINT msg) const;

    SAutoRefPtr<SRootWindow> m_root;
    SHostWndAttr m_hostAttr;
    SXmlDoc m_layoutDoc;
    std::unique_ptr<IHostNative> m_native;
    SAcceleratorMgr m_accelMgr;
    HWND m_owner = nullptr;
    std::wstring m_title;
    CSize m_size;
    bool m_enabled = true;
    bool m_layoutDirty = true;
    CRect m_invalid;
    SWND m_hover = 0;
    SWND m_ncHover = 0;  // the hover window, while over its non-client part
    SWND m_capture = 0;
    SWND m_focus = 0;
    TIPID m_tipId;
    std::wstring m_tipText;
    bool m_tipShown = false;
    SWND m_savedFocus = 0;
    std::wstring m_cursor;
    bool m_titleSet = false;
    bool m_dropChars = false;
    bool m_focusCues = false;

    struct SwndTimer {
        SWND swnd;
        UINT id;
    };
    std::map<UINT_PTR, SwndTimer> m_swndTimers;  // by host timer id
    UINT_PTR m_nextTimerId = 0;
    std::vector<ITimelineHandler*> m_timeline;
    SDropTargetDispatcher m_drops;
};

}  // namespace kit
