/*
 * Implements the row panel as the root of its own window tree and as the container of that tree.
 * The panel stores hover, capture and focus as SWND handles. Every use goes through Resolve, which
 * turns a handle back into a window only while that window is still inside this tree. DoFrameEvent
 * turns the list's panel-relative points into host coordinates and routes each message to the
 * capturing, hovered or focused window. Most other container calls are forwarded to the list's own
 * container. Window timers run on a hidden proxy child of the list; it is created at the first
 * registration and detached and removed when the panel is destroyed or deleted.
 */
#include "kit/list/sitem_panel.h"

#include <map>

namespace kit {

// A hidden child of the list: the host runs the timers of the windows inside
// a row panel as this window's timers, and it hands each tick on.
class SItemTimerProxy : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"itemtimerproxy")

public:
    // Hidden, with zero position and size, so it adds nothing to the list's layout or painting
    // while it carries timers.
    explicit SItemTimerProxy(SItemPanel* panel) : m_panel(panel) {
        SetVisible(FALSE);
        SetAttribute(L"pos", L"0,0", TRUE);
        SetAttribute(L"size", L"0,0", TRUE);
    }
    // After this, each tick that reaches the proxy kills its own timer.
    void Detach() { m_panel = nullptr; }

    // A known (swnd, id) pair keeps its key, so restarting a timer re-arms the same proxy timer
    // instead of adding a second one. Keys come from a counter starting at 1, so 0 can mean "not
    // found". Example: the first two distinct timers get keys 1 and 2; starting the first again
    // reuses key 1.
    BOOL Start(SWND swnd, UINT id, UINT elapseMs) {
        UINT key = 0;
        for (const auto& [k, timer] : m_timers) {
            if (timer.swnd == swnd && timer.id == id) key = k;
        }
        if (!key) {
            key = ++m_next;
            m_timers[key] = Timer{swnd, id};
        }
        return SetTimer(key, elapseMs);
    }
    // Stops only the first matching pair; FALSE when the pair is unknown.
    BOOL Stop(SWND swnd, UINT id) {
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.swnd == swnd && it->second.id == id) {
                KillTimer(it->first);
                m_timers.erase(it);
                return TRUE;
            }
        }
        return FALSE;
    }
    // Stops every timer of the window, whatever its id.
    void Forget(SWND swnd) {
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->second.swnd == swnd) {
                KillTimer(it->first);
                it = m_timers.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The tick's wParam is the proxy key, not the inner window's id. An unknown key or a detached
    // panel kills that key. Otherwise the inner window receives WM_TIMER with its own id.
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (msg != WM_TIMER) return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
        result = 0;
        const UINT key = static_cast<UINT>(wParam);
        const auto found = m_timers.find(key);
        if (found == m_timers.end() || !m_panel) {
            KillTimer(key);
            return TRUE;
        }
        // Copied because Stop below erases the map entry that `found` points to.
        const Timer timer = found->second;
        SWindow* window = SWindowMgr::GetWindow(timer.swnd);
        // A window that is gone or has left this panel's tree loses the timer instead of getting
        // the tick.
        if (!window || (window != m_panel && !window->IsDescendantOf(m_panel))) {
            Stop(timer.swnd, timer.id);
            return TRUE;
        }
        // Holds a reference so that a timer handler which destroys the window does not free it
        // mid-call.
        SAutoRefPtr<SWindow> keep(window);
        window->SendSwndMessage(WM_TIMER, static_cast<WPARAM>(timer.id));
        return TRUE;
    }

private:
    struct Timer {
        SWND swnd;
        UINT id;
    };
    SItemPanel* m_panel;
    std::map<UINT, Timer> m_timers;
    // The last key given out; pre-incremented, so it starts at 1.
    UINT m_next = 0;
};

SAutoRefPtr<SItemPanel> SItemPanel::Create(SWindow* frameHost, SXmlNode xml,
                                           IItemContainer* container) {
    return SAutoRefPtr<SItemPanel>::Adopt(new SItemPanel(frameHost, xml, container));
}

// The panel is its own container. Its scale is aligned with the list before InitFromXml, so the
// children's layout sizes resolve at the list's scale from the start.
SItemPanel::SItemPanel(SWindow* frameHost, SXmlNode xml, IItemContainer* container)
    : m_frameHost(frameHost), m_itemContainer(container) {
    AddEvent(EventItemPanelClick::EventID, EventItemPanelClick::EventName());
    SetContainer(this);
    if (m_frameHost && m_frameHost->GetScale() != SWindow::GetScale()) {
        SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(m_frameHost->GetScale()));
    }
    if (xml) InitFromXml(xml);
}

SItemPanel::~SItemPanel() {
    // Detaching first makes any tick still queued kill itself, because the proxy may outlive the
    // panel while its parent holds it.
    if (m_timerProxy) {
        m_timerProxy->Detach();
        if (SWindow* parent = m_timerProxy->GetParent()) parent->RemoveChild(m_timerProxy);
    }
    // Children must not call back into a container that is going away.
    SetContainer(nullptr);
}

// Destroys the proxy child and drops the reference; the destructor then finds nothing left to do.
void SItemPanel::OnDestroy() {
    SWindow::OnDestroy();
    if (m_timerProxy) {
        m_timerProxy->Detach();
        if (SWindow* parent = m_timerProxy->GetParent()) parent->DestroyChild(m_timerProxy);
        m_timerProxy = nullptr;
    }
}

// FALSE without a list or for a null handle. The proxy is created at the first timer and inserted
// as a child of the list, because the host only runs timers of its own tree.
BOOL SItemPanel::RegisterSwndTimer(SWND swnd, UINT id, UINT elapseMs) {
    if (!m_frameHost || !swnd) return FALSE;
    if (!m_timerProxy) {
        m_timerProxy = SAutoRefPtr<SItemTimerProxy>::Adopt(new SItemTimerProxy(this));
        m_frameHost->InsertChild(m_timerProxy);
    }
    return m_timerProxy->Start(swnd, id, elapseMs);
}

// FALSE while no timer was ever registered.
BOOL SItemPanel::UnregisterSwndTimer(SWND swnd, UINT id) {
    return m_timerProxy ? m_timerProxy->Stop(swnd, id) : FALSE;
}

// The top-level parent is the root of the tree; it is taken as a panel only when its class name
// matches.
SItemPanel* SItemPanel::FromChild(SWindow* window) {
    if (!window) return nullptr;
    SWindow* top = window->GetTopLevelParent();
    return top->IsClass(GetClassName()) ? static_cast<SItemPanel*>(top) : nullptr;
}

ISwndContainer* SItemPanel::HostContainer() const {
    return m_frameHost ? m_frameHost->GetContainer() : nullptr;
}

// Null for 0, for the panel's own handle, and for any window outside this tree, so stale handles
// never reach a foreign window.
SWindow* SItemPanel::Resolve(SWND swnd) const {
    if (!swnd || swnd == GetSwnd()) return nullptr;
    SWindow* window = SWindowMgr::GetWindow(swnd);
    return (window && window->IsDescendantOf(this)) ? window : nullptr;
}

void SItemPanel::SetPanelRect(const CRect& rect) {
    // A counter, so OnRedraw ignores invalidations caused by the move; the list repaints what it
    // moves.
    ++m_redrawMuted;
    if (rect == GetWindowRect()) {
        // Same place, maybe new content: lay the children out again.
        UpdateChildrenPosition();
    } else {
        Move(rect);
    }
    --m_redrawMuted;
}

// --- input ---

void SItemPanel::SetInnerHover(SWND hover, WPARAM keys, LPARAM pt) {
    // The panel itself counts as no inner hover.
    if (hover == GetSwnd()) hover = 0;
    if (hover == m_hover) return;
    const SWND old = m_hover;
    m_hover = hover;
    // The old window gets WM_MOUSELEAVE before the new one gets WM_MOUSEHOVER.
    if (SWindow* w = Resolve(old)) w->SendSwndMessage(WM_MOUSELEAVE);
    // A WM_MOUSELEAVE handler may have changed the hover itself; the stale hover message is then
    // skipped.
    if (m_hover != hover) return;
    if (SWindow* w = Resolve(hover)) w->SendSwndMessage(WM_MOUSEHOVER, keys, pt);
}

void SItemPanel::ClearInnerHover() {
    SetInnerHover(0, 0, 0);
}

LRESULT SItemPanel::RouteMouse(UINT msg, WPARAM wParam, const CPoint& pt, BOOL* handled) {
    const LPARAM lParam = MAKELPARAM(pt.x, pt.y);
    // Resolve excludes the panel, so a capture held by the panel itself is matched here.
    SWindow* capture = m_capture == GetSwnd() ? this : Resolve(m_capture);
    // A capture whose window is gone or hidden is released, and the point is hit-tested instead.
    if (m_capture && (!capture || !capture->IsVisible(TRUE))) {
        OnReleaseSwndCapture();
        capture = nullptr;
    }
    SWindow* target = capture;
    if (!target) {
        const SWND hit = SwndFromPoint(pt);
        target = hit == GetSwnd() ? this : Resolve(hit);
    }
    // A disabled target gets nothing, and the hover is cleared with it.
    if (target && target->IsDisabled(TRUE)) target = nullptr;
    const SWND targetSwnd = target ? target->GetSwnd() : 0;
    SWND hover = targetSwnd;
    // While captured, hover holds only inside the capturing window. Example: dragging out of a
    // button keeps sending it moves but clears its hover.
    if (capture) hover = capture->GetWindowRect().PtInRect(pt) ? m_capture : 0;
    SetInnerHover(hover, wParam, lParam);
    LRESULT result = 0;
    BOOL kept = FALSE;
    if (target) {
        // Keeps the target alive while its handler runs.
        SAutoRefPtr<SWindow> keep(target);
        result = target->SendSwndMessage(msg, wParam, lParam, &kept);
    }
    if (handled) *handled = kept;
    return result;
}

LRESULT SItemPanel::DoFrameEvent(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled) {
    // Keeps the panel alive should a handler drop the list's last reference to it.
    SAutoRefPtr<SItemPanel> keep(this);
    if (handled) *handled = FALSE;
    const CPoint local = CPoint::FromLParam(lParam);
    // Example: a panel at (100, 40) with local point (5, 6) gives host point (105, 46).
    const CPoint pt(local.x + GetWindowRect().left, local.y + GetWindowRect().top);
    if (msg == WM_MOUSEHOVER) {
        SendSwndMessage(WM_MOUSEHOVER, wParam, MAKELPARAM(pt.x, pt.y));
        const SWND hit = SwndFromPoint(pt);
        SetInnerHover(hit, wParam, MAKELPARAM(pt.x, pt.y));
        if (handled) *handled = TRUE;
        return 0;
    }
    // Inner windows leave before the panel leaves.
    if (msg == WM_MOUSELEAVE) {
        SetInnerHover(0, 0, 0);
        SendSwndMessage(WM_MOUSELEAVE);
        if (handled) *handled = TRUE;
        return 0;
    }
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL &&
        msg != WM_MOUSEHWHEEL) {
        const LRESULT result = RouteMouse(msg, wParam, pt, handled);
        // Fired after the inner window had the press, and only while the panel is enabled.
        if (msg == WM_LBUTTONDOWN && !IsDisabled(TRUE)) {
            EventItemPanelClick evt(this);
            FireEvent(evt);
        }
        return result;
    }
    if (msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL) {
        // Offered to the window under the pointer (it passes it up to the
        // panel and from there back to the list when it does not scroll).
        SWindow* target = Resolve(m_hover);
        // No hovered inner window: 0 with `handled` left FALSE, so the list scrolls.
        if (!target) return 0;
        SAutoRefPtr<SWindow> keepTarget(target);
        return target->SendSwndMessage(msg, wParam, MAKELPARAM(pt.x, pt.y), handled);
    }
    // Keys, characters and input-method messages.
    SWindow* target = Resolve(m_focus);
    if (!target) target = this;
    SAutoRefPtr<SWindow> keepTarget(target);
    return target->SendSwndMessage(msg, wParam, lParam, handled);
}

void SItemPanel::OnLButtonDown(UINT, CPoint) {
    if (IsFocusable()) SetFocus();
}

void SItemPanel::OnLButtonUp(UINT, CPoint) {}

void SItemPanel::OnLButtonDbClk(UINT, CPoint) {}

BOOL SItemPanel::DoUpdateCursor(const CPoint& pt) {
    // The capturing window is asked before the hovered one; then each parent in turn until one
    // sets a cursor, and finally the panel.
    SWindow* w = Resolve(m_capture ? m_capture : m_hover);
    while (w && !w->OnUpdateCursor(pt)) w = w->GetParent();
    if (w) return TRUE;
    return OnUpdateCursor(pt);
}

BOOL SItemPanel::DoUpdateToolTip(const CPoint& pt, SwndToolTipInfo& info) {
    // Walks from the hovered window up its parents; the first one that supplies a tip wins.
    for (SWindow* w = Resolve(m_hover); w; w = w->GetParent()) {
        if (w->UpdateToolTip(pt, info)) return TRUE;
    }
    return FALSE;
}

// --- ISwndContainer ---

BOOL SItemPanel::OnFireEvent(EventArgs* evt) {
    // Events of the row reach the list as if the list had fired them.
    return m_frameHost ? m_frameHost->FireEvent(*evt) : FALSE;
}

HWND SItemPanel::GetHostHwnd() {
    // Null while there is no list or the list has no container.
    ISwndContainer* host = HostContainer();
    return host ? host->GetHostHwnd() : nullptr;
}

std::wstring SItemPanel::GetTranslatorContext() const {
    return m_frameHost ? m_frameHost->GetTrCtx() : std::wstring();
}

void SItemPanel::OnRedraw(const CRect& rect) {
    // Nothing while muted by SetPanelRect, without a list or container, or when the container does
    // not want item redraws passed on.
    if (m_redrawMuted || !m_frameHost || !m_itemContainer) return;
    if (!m_itemContainer->IsItemRedrawDelay()) return;
    CRect item;
    if (!m_itemContainer->OnItemGetRect(this, item)) return;
    // Only the part of the dirty rect inside the row's area is invalidated on the list.
    const CRect dirty = rect & item;
    if (!dirty.IsRectEmpty()) m_frameHost->InvalidateRect(dirty);
}

SWND SItemPanel::OnSetSwndCapture(SWND swnd) {
    const SWND previous = m_capture;
    m_capture = swnd;
    // Tells the container, so the list can send every mouse message to this panel while the
    // capture lasts.
    if (m_itemContainer) m_itemContainer->OnItemSetCapture(this, swnd != 0);
    return previous;
}

BOOL SItemPanel::OnReleaseSwndCapture() {
    // FALSE when nothing holds the capture.
    if (!m_capture) return FALSE;
    m_capture = 0;
    if (m_itemContainer) m_itemContainer->OnItemSetCapture(this, FALSE);
    return TRUE;
}

void SItemPanel::OnSetSwndFocus(SWND swnd) {
    if (swnd == m_focus) return;
    const SWND old = m_focus;
    m_focus = swnd;
    // The old window loses focus first; the handle of the new one goes in wParam.
    if (SWindow* w = Resolve(old)) w->SendSwndMessage(WM_KILLFOCUS, static_cast<WPARAM>(swnd));
    // A WM_KILLFOCUS handler may have moved the focus again; the stale WM_SETFOCUS is then
    // skipped.
    if (m_focus != swnd) return;
    if (SWindow* w = Resolve(swnd)) w->SendSwndMessage(WM_SETFOCUS, static_cast<WPARAM>(old));
    // Keys reach a row only through its list: the list takes the focus.
    if (swnd && m_frameHost && !m_frameHost->IsFocused()) m_frameHost->SetFocus();
}

BOOL SItemPanel::RegisterTimelineHandler(ITimelineHandler* handler) {
    // Animation frames, the message loop and the cursor come from the list's container; without
    // one they fail or do nothing.
    ISwndContainer* host = HostContainer();
    return host ? host->RegisterTimelineHandler(handler) : FALSE;
}

BOOL SItemPanel::UnregisterTimelineHandler(ITimelineHandler* handler) {
    ISwndContainer* host = HostContainer();
    return host ? host->UnregisterTimelineHandler(handler) : FALSE;
}

SMessageLoop* SItemPanel::GetMsgLoop() {
    ISwndContainer* host = HostContainer();
    return host ? host->GetMsgLoop() : nullptr;
}

void SItemPanel::SetSwndCursor(const std::wstring& name) {
    if (ISwndContainer* host = HostContainer()) host->SetSwndCursor(name);
}

// The window is leaving the tree: its timers stop and every handle that named it is cleared. The
// capture goes through OnReleaseSwndCapture, so the container learns of it.
void SItemPanel::OnSwndLeave(SWindow* window) {
    const SWND swnd = window->GetSwnd();
    if (m_timerProxy) m_timerProxy->Forget(swnd);
    if (m_hover == swnd) m_hover = 0;
    if (m_capture == swnd) OnReleaseSwndCapture();
    if (m_focus == swnd) m_focus = 0;
}

void SItemPanel::OnRootContentChanged() {
    // Content changes inside the row ask the container to lay the row out again.
    if (m_itemContainer) m_itemContainer->OnItemRequestRelayout(this);
}

}  // namespace kit
