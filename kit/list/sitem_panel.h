#pragma once

// A row panel: the root of a small window tree that shows one row of a list
// view. It is not a child of the list; the list creates it, places it on
// the host (panels live in host client coordinates like every window),
// paints it and routes input into it. For the windows inside, the panel is
// their container: it keeps their hover, capture and focus and passes the
// rest to the list's own container (host handle, scale, translation
// context, cursor, animation frames, message loop).
//
// Input: the list calls DoFrameEvent with mouse points relative to the
// panel's top-left corner. WM_MOUSEHOVER / WM_MOUSELEAVE set and clear the
// panel's hover state (and fire the usual 9000/9001 events); other mouse
// messages go to the capturing window inside, else to the one under the
// point, with hover tracked among them. A left press also fires
// EventItemPanelClick (10007) from the panel, after the window under the
// point had the press. Keys go to the focused window inside, else to the
// panel.
//
// Events of the windows inside, and the panel's own, reach the list's
// subscribers after the panel's (then bubble on from the list as the
// list's own events would); the sender stays the window that fired.
//
// States: the list sets WndState_Hover (1) on the panel under the pointer
// and WndState_Check (4) on selected rows; adapters read GetState().
//
// Window timers of the windows inside run on the host through a hidden
// child of the list (the host only runs timers of its own tree); they end
// with the window, or with the panel.

#include <string>

#include "kit/list/item_container.h"
#include "kit/res/xml.h"
#include "kit/wnd/event_args.h"
#include "kit/wnd/swindow.h"
#include "kit/wnd/swnd_container.h"

namespace kit {

class SItemTimerProxy;

inline constexpr int EVT_ITEMPANEL_CLICK = 10007;

class EventItemPanelClick : public TplEventArgs<EventItemPanelClick> {
public:
    KIT_EVENT_ID_NAME(EVT_ITEMPANEL_CLICK, L"on_itempanel_click")
    using TplEventArgs::TplEventArgs;
};

class SItemPanel : public SWindow, public ISwndContainer {
    SOUI_CLASS_NAME(SWindow, L"itempanel")

public:
    // `frameHost`: the list window; `container`: what the panel asks of it.
    // With `xml` the panel is built from it at once; otherwise the adapter
    // builds it at the first bind.
    static SAutoRefPtr<SItemPanel> Create(SWindow* frameHost, SXmlNode xml,
                                          IItemContainer* container);
    SItemPanel(SWindow* frameHost, SXmlNode xml, IItemContainer* container);
    ~SItemPanel() override;

    SWindow* GetFrameHost() const { return m_frameHost; }
    IItemContainer* GetItemContainer() const { return m_itemContainer; }
    // The panel whose tree holds `window` (its root), or null.
    static SItemPanel* FromChild(SWindow* window);

    // The row shown and the adapter's data for it.
    void SetItemIndex(long index) { m_itemIndex = index; }
    long GetItemIndex() const { return m_itemIndex; }
    void SetItemData(LPARAM data) { m_itemData = data; }
    LPARAM GetItemData() const { return m_itemData; }

    // Input from the list; mouse points (lParam) are relative to the
    // panel's top-left corner. `handled` tells whether a window kept it.
    LRESULT DoFrameEvent(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled = nullptr);
    // Places the panel (host client coordinates) and lays its children out,
    // without asking for a repaint; the list repaints what it moves.
    void SetPanelRect(const CRect& rect);
    // Paints the panel where it meets `clip`.
    void Draw(IRenderTarget* rt, const CRect& clip) { RedrawRegion(rt, clip); }
    // Cursor and tooltip for the pointer at `pt` (host client coordinates),
    // asked of the capturing or hovered window inside and its parents.
    BOOL DoUpdateCursor(const CPoint& pt);
    BOOL DoUpdateToolTip(const CPoint& pt, SwndToolTipInfo& info);
    // Forgets the hover inside (the panel left the pointer without a
    // WM_MOUSELEAVE, e.g. when it goes back to a pool).
    void ClearInnerHover();

    // --- ISwndContainer ---
    BOOL OnFireEvent(EventArgs* evt) override;
    HWND GetHostHwnd() override;
    std::wstring GetTranslatorContext() const override;
    void OnRedraw(const CRect& rect) override;
    SWND OnSetSwndCapture(SWND swnd) override;
    BOOL OnReleaseSwndCapture() override;
    SWND OnGetSwndCapture() const override { return m_capture; }
    void OnSetSwndFocus(SWND swnd) override;
    SWND GetFocus() const override { return m_focus; }
    SWND GetHover() const override { return m_hover; }
    BOOL RegisterSwndTimer(SWND swnd, UINT id, UINT elapseMs) override;
    BOOL UnregisterSwndTimer(SWND swnd, UINT id) override;
    BOOL RegisterTimelineHandler(ITimelineHandler* handler) override;
    BOOL UnregisterTimelineHandler(ITimelineHandler* handler) override;
    SMessageLoop* GetMsgLoop() override;
    int GetScale() const override { return SWindow::GetScale(); }
    void SetSwndCursor(const std::wstring& name) override;
    void OnSwndLeave(SWindow* window) override;
    void OnRootContentChanged() override;

protected:
    // The panel itself is no button: a press on its empty part focuses it
    // (when focusable) and nothing more.
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnLButtonUp(UINT flags, CPoint pt) override;
    void OnLButtonDbClk(UINT flags, CPoint pt) override;
    void OnDestroy() override;

private:
    // A window of this panel's tree (the panel excluded), or null.
    SWindow* Resolve(SWND swnd) const;
    void SetInnerHover(SWND hover, WPARAM keys, LPARAM pt);
    LRESULT RouteMouse(UINT msg, WPARAM wParam, const CPoint& pt, BOOL* handled);
    ISwndContainer* HostContainer() const;

    SWindow* m_frameHost;
    IItemContainer* m_itemContainer;
    long m_itemIndex = -1;
    LPARAM m_itemData = 0;
    SWND m_hover = 0;
    SWND m_capture = 0;
    SWND m_focus = 0;
    int m_redrawMuted = 0;
    SAutoRefPtr<SItemTimerProxy> m_timerProxy;
};

}  // namespace kit
