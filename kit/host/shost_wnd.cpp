/*
 * Joins the kit's window tree to a native window from the installed host backend and turns native
 * messages into tree messages. CreateEx loads the layout and creates the native window; OnCreate
 * registers the host in a handle map, reads the host attributes and builds the tree, and the size
 * comes from the arguments, the layout or the content. OnRedraw marks areas, and they are drawn
 * when the backend sends WM_PAINT with a render target. Mouse, wheel and key messages reach the
 * captured, hovered or focused window after frame resizing, accelerators and host keys have had
 * their turn. Tree timers and timeline handlers share native timers marked with an internal bit.
 */
#include "kit/host/shost_wnd.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "kit/app/application.h"
#include "kit/core/ui_thread.h"
#include "kit/gfx/gfx_res.h"
#include "kit/msg/screen_service.h"
#include "kit/wnd/focus_ring.h"
#include "platform/utf.h"

namespace kit {

namespace {

// Keys that type a character when no Ctrl or Alt is held: letters, digits,
// the space bar, the number pad's digits and operators, punctuation.
bool TypesCharacter(UINT vk) {
    // The ranges are virtual-key codes; OnKeyEvent asks this only while the focused window takes
    // characters, so plain-key accelerators do not fire while the user types.
    return (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == VK_SPACE ||
           (vk >= 0x60 && vk <= 0x6F && vk != 0x6C) || (vk >= 0xBA && vk <= 0xC0) ||
           (vk >= 0xDB && vk <= 0xDF) || vk == 0xE2;
}

// Presses and double-clicks of the left, right and middle buttons; moves and releases leave the
// focus ring as it is.
bool IsButtonPress(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN ||
           msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK;
}

// Kit-internal timers of a host carry this bit; the program's never do.
constexpr UINT_PTR kInternalTimer = UINT_PTR{1} << 62;
// The timeline timer is the bare internal bit, while each tree timer adds a counter value to it,
// so OnInternalTimer can tell them apart by id alone.
constexpr UINT_PTR kTimelineTimer = kInternalTimer;
// Frame interval of the timeline timer, in milliseconds.
constexpr UINT kTimelineMs = 10;
// Posted to lay a host out again once the tree has settled.
constexpr UINT UM_HOST_RELAYOUT = 2026;

// Maps each live native handle to its host: OnCreate adds the entry and OnNcDestroy removes it, so
// FromHwnd finds a host only between those two messages. The function-local static is built on
// first use.
std::unordered_map<HWND, SHostWnd*>& Hosts() {
    static std::unordered_map<HWND, SHostWnd*> hosts;
    return hosts;
}

// The default case serves the two remaining diagonal corners, HTTOPRIGHT and HTBOTTOMLEFT, as well
// as any other code.
const wchar_t* FrameCursor(int hit) {
    switch (hit) {
        case HTLEFT:
        case HTRIGHT:
            return L"sizewe";
        case HTTOP:
        case HTBOTTOM:
            return L"sizens";
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            return L"sizenwse";
        default:
            return L"sizenesw";
    }
}

}  // namespace

SHostWnd::SHostWnd(const std::wstring& layout)
    : m_layoutName(layout), m_root(SAutoRefPtr<SRootWindow>::Adopt(new SRootWindow())) {}

SHostWnd::~SHostWnd() {
    // Destroyed here, while the object is still a host, so that WM_DESTROY
    // takes the tooltip out of the loop and ends the tree.
    if (IsWindow()) DestroyWindow();
}

// Null for a handle that was never a host or whose WM_NCDESTROY has passed.
SHostWnd* SHostWnd::FromHwnd(HWND hwnd) {
    const auto found = Hosts().find(hwnd);
    return found == Hosts().end() ? nullptr : found->second;
}

// --- creation ---

HWND SHostWnd::CreateEx(HWND owner, DWORD style, DWORD exStyle, int x, int y, int cx, int cy) {
    // Fails with null when this object already has a window, when no backend is installed, or when
    // a named layout does not load; an empty layout name makes a host built from code.
    KIT_ASSERT_UI_THREAD();
    if (m_hWnd) return nullptr;
    if (!GetHostBackend()) {
        std::fprintf(stderr, "kit: no host backend; \"%s\" is not created\n",
                     platform::WideToUtf8(m_layoutName).c_str());
        return nullptr;
    }
    // The document is cleared first, so a host created again does not keep its previous layout.
    m_layoutDoc.Reset();
    if (!m_layoutName.empty()) {
        const SApplication* app = SApplication::getSingletonPtr();
        if (!app || !app->LoadXml(m_layoutDoc, m_layoutName)) {
            std::fprintf(stderr, "kit: layout \"%s\" does not load\n",
                         platform::WideToUtf8(m_layoutName).c_str());
            return nullptr;
        }
    }
    m_owner = owner;
    const HWND hwnd = CreateNative(nullptr, style, exStyle, x, y, cx, cy, owner);
    if (!hwnd) return nullptr;
    // From here on the host's own procedure sees each message first, for internal timers and the
    // posted relayout.
    SetWindowProc(hwnd, &SHostWnd::HostWindowProc);

    // The size given, else the layout's, else the content's.
    const int scale = GetScale();
    CSize size(cx, cy);
    // Example: cx = cy = 0, a layout width that comes to 300 pixels and a height of -1: width is
    // 300 and height is -1, so the root is measured at width 300 and its desired height becomes
    // size.cy.
    if (cx <= 0 || cy <= 0) {
        const SLayoutSize& w = m_hostAttr.GetWidth();
        const SLayoutSize& h = m_hostAttr.GetHeight();
        int width = w.IsWrapContent() ? -1 : w.ToPixel(scale);
        int height = h.IsWrapContent() ? -1 : h.ToPixel(scale);
        if (width < 0 || height < 0) {
            const CSize desired = m_root->GetDesiredSize(width, height);
            if (width < 0) width = desired.cx;
            if (height < 0) height = desired.cy;
        }
        if (cx <= 0) size.cx = width;
        if (cy <= 0) size.cy = height;
    }
    const CSize minSize = m_hostAttr.GetMinSize(scale);
    // The minimum size wins over every source, and zero guards against a negative size; 250
    // against a minimum of 400 gives 400.
    size.cx = std::max({size.cx, minSize.cx, 0});
    size.cy = std::max({size.cy, minSize.cy, 0});
    m_native->SetRect(CRect(CPoint(x, y), size));
    ApplySize(size);
    // The size was applied directly, so no relayout is pending.
    m_layoutDirty = false;
    // WS_VISIBLE takes effect only once the size is known, so the window first appears at its
    // final size.
    if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
    return hwnd;
}

int SHostWnd::OnCreate(LPCREATESTRUCT cs) {
    // The host is registered first, so FromHwnd and HostWindowProc find it for any message that
    // the rest of creation sends.
    Hosts()[m_hWnd] = this;
    m_root->SetContainer(this);
    const SXmlNode top = m_layoutDoc.RootElement();
    if (top) {
        m_hostAttr.InitFromXml(top);
        m_hostAttr.Retranslate();  // "trCtx" may come after "title"
    }
    // A title given by SetWindowText before creation is kept in place of the layout's.
    if (!m_titleSet) m_title = m_hostAttr.GetTitle();

    SHostNativeParams params;
    if (const SApplication* app = SApplication::getSingletonPtr()) {
        params.className = app->GetHostClassName();
    }
    params.title = m_title;
    params.owner = cs->hwndParent;
    params.style = cs->style;
    params.exStyle = cs->dwExStyle;
    // Host attributes add to the extended style the caller gave; a translucent host becomes a
    // layered window.
    if (m_hostAttr.IsTranslucent()) params.exStyle |= WS_EX_LAYERED;
    if (m_hostAttr.IsToolWindow()) params.exStyle |= WS_EX_TOOLWINDOW;
    if (m_hostAttr.IsAppWnd()) params.exStyle |= WS_EX_APPWINDOW;
    // Negative sizes from the CREATESTRUCT become zero in the requested rect.
    params.rect = CRect(cs->x, cs->y, cs->x + std::max(0, cs->cx), cs->y + std::max(0, cs->cy));
    IHostBackend* backend = GetHostBackend();
    m_native = backend ? backend->CreateNative(m_hWnd, params) : nullptr;
    if (!m_native) {
        std::fprintf(stderr, "kit: the backend made no window for \"%s\"\n",
                     platform::WideToUtf8(m_layoutName).c_str());
        // Returning -1 from WM_CREATE makes the creation fail.
        return -1;
    }
    // Opacity is sent only when it differs from the fully opaque default.
    if (m_hostAttr.GetAlpha() != 0xFF) m_native->SetOpacity(m_hostAttr.GetAlpha());
    // The host keeps its own enabled flag, which EnableWindow compares against.
    m_enabled = (cs->style & WS_DISABLED) == 0;
    if (!m_enabled) m_native->Enable(false);

    InitFromXml(top);

    if (IToolTipFactory* factory = GetToolTipFactory()) {
        m_pTipCtrl = factory->CreateToolTip(m_hWnd);
        if (m_pTipCtrl) {
            // The tooltip filters the loop that GetMsgLoop returns, which a derived class may
            // replace (a dialog returns its own loop); OnDestroy removes it from that same loop.
            if (SMessageLoop* loop = GetMsgLoop()) loop->AddMessageFilter(m_pTipCtrl);
        }
    }
    return 0;
}

BOOL SHostWnd::InitFromXml(SXmlNode xmlNode) {
    if (!xmlNode) return TRUE;  // a host built from code
    // Only the <root> child builds the tree; the top element's own attributes went into the host
    // attributes in OnCreate.
    if (const SXmlNode root = xmlNode.Child(L"root")) m_root->InitFromXml(root);
    return TRUE;
}

void SHostWnd::OnDestroy() {
    // The tooltip leaves the loop before the factory destroys it, so the loop is left holding no
    // pointer to it.
    if (m_pTipCtrl) {
        if (SMessageLoop* loop = GetMsgLoop()) loop->RemoveMessageFilter(m_pTipCtrl);
        IToolTip* tip = std::exchange(m_pTipCtrl, nullptr);
        if (IToolTipFactory* factory = GetToolTipFactory()) factory->DestroyToolTip(tip);
    }
    // Every tree timer and the timeline timer stop before the tree is torn down, so no timer
    // reaches a window that is being destroyed.
    for (const auto& [hostId, timer] : m_swndTimers) KillTimer(hostId);
    m_swndTimers.clear();
    if (!m_timeline.empty()) KillTimer(kTimelineTimer);
    m_timeline.clear();
    // The tree learns of its end before its children go; then each window id the host holds is
    // cleared and the native window is released.
    m_root->SendSwndMessage(WM_DESTROY);
    m_root->DestroyAllChildren();
    m_hover = m_capture = m_focus = m_savedFocus = 0;
    m_ncHover = 0;
    m_tipShown = false;
    m_drops.Clear();
    m_native.reset();
}

void SHostWnd::OnNcDestroy() {
    // Removing the entry ends FromHwnd's answers for this handle; the fields reset here let the
    // same object be created again.
    Hosts().erase(m_hWnd);
    m_root->SetContainer(nullptr);
    m_size = CSize();
    m_invalid.SetRectEmpty();
    m_layoutDirty = true;
    m_titleSet = false;
    m_cursor.clear();
    // The message is left unhandled, so the base handling for it still runs.
    SetMsgHandled(FALSE);
}

LRESULT SHostWnd::HostWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Internal timers and the relayout are taken here, before the message map. OnInternalTimer
    // returns false for other timer ids, which then go the usual way, and the relayout is skipped
    // when something has already laid the host out.
    if (SHostWnd* host = FromHwnd(hWnd)) {
        if (uMsg == WM_TIMER && host->OnInternalTimer(static_cast<UINT_PTR>(wParam))) return 0;
        if (uMsg == UM_HOST_RELAYOUT) {
            if (host->m_layoutDirty) host->UpdateLayout();
            return 0;
        }
    }
    return SNativeWnd::WindowProc(hWnd, uMsg, wParam, lParam);
}

// --- the tree ---

void SHostWnd::SetScale(int scale) {
    // Every tree window gets the new scale first; then the host lays itself out again, which may
    // resize a wrap-content window, and repaints everything.
    m_root->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    UpdateLayout();
    InvalidateAll();
}

SWindow* SHostWnd::Resolve(SWND swnd) const {
    // Only windows whose container is this host are returned; a zero id, a destroyed window or a
    // window of another host all give null, so stored ids can be passed here without checks.
    if (!swnd) return nullptr;
    SWindow* window = SWindowMgr::GetWindow(swnd);
    return (window && window->GetContainer() == this) ? window : nullptr;
}

void SHostWnd::LayoutRoot() {
    const CRect rect(CPoint(0, 0), m_size);
    // When the root already covers the client rect, only its children are placed again; otherwise
    // the root is moved to the new rect.
    if (m_root->GetWindowRect() == rect) {
        m_root->UpdateChildrenPosition();
    } else {
        m_root->Move(rect);
    }
}

void SHostWnd::ApplySize(CSize size) {
    // m_size is the host's own idea of its client size: OnSize, SetWindowPos and UpdateLayout
    // compare against it to skip sizes that are already applied.
    m_size = size;
    LayoutRoot();
    InvalidateAll();
}

void SHostWnd::UpdateLayout() {
    // The flag is cleared first, so OnRootContentChanged can post again for changes made during
    // this layout.
    m_layoutDirty = false;
    if (!m_native) return;
    CSize size = m_size;
    const bool wrapW = m_hostAttr.GetWidth().IsWrapContent();
    const bool wrapH = m_hostAttr.GetHeight().IsWrapContent();
    // Only a wrap-content dimension is measured; a fixed one keeps the current size and serves as
    // the constraint. Example: width wrap and height 200: the root is measured at (-1, 200), and
    // the width becomes the larger of its desired width and the minimum width.
    if (wrapW || wrapH) {
        const CSize desired = m_root->GetDesiredSize(wrapW ? -1 : size.cx, wrapH ? -1 : size.cy);
        const CSize minSize = m_hostAttr.GetMinSize(GetScale());
        if (wrapW) size.cx = std::max(desired.cx, minSize.cx);
        if (wrapH) size.cy = std::max(desired.cy, minSize.cy);
    }
    if (size != m_size) {
        // A new size goes through SetWindowPos, which moves the native window and applies the
        // size; an unchanged size only lays the tree out again.
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        LayoutRoot();
    }
}

void SHostWnd::OnRootContentChanged() {
    // At most one relayout is posted at a time, because m_layoutDirty stays set until UpdateLayout
    // runs; hosts with a fixed width and height never resize for their content.
    if (!m_hWnd || m_layoutDirty) return;
    if (!m_hostAttr.GetWidth().IsWrapContent() && !m_hostAttr.GetHeight().IsWrapContent()) return;
    // Once the tree has settled, not at every change of a child.
    m_layoutDirty = true;
    PostMessage(UM_HOST_RELAYOUT);
}

// --- painting ---

void SHostWnd::OnRedraw(const CRect& rect) {
    // The area is clipped to the client rect, and what remains is both kept in m_invalid and
    // passed to the native window, which sends WM_PAINT for it later.
    const CRect area = rect & GetClientRect();
    if (area.IsRectEmpty()) return;
    m_invalid.UnionRect(m_invalid, area);
    if (m_native) m_native->Invalidate(area);
}

void SHostWnd::InvalidateAll() {
    OnRedraw(GetClientRect());
}

void SHostWnd::UpdateWindow() {
    if (m_native) m_native->Update();
}

LRESULT SHostWnd::OnPaintMsg(UINT, WPARAM wParam, LPARAM lParam) {
    // wParam is the render target that the backend prepared over its buffer; without one, nothing
    // is painted.
    auto* rt = reinterpret_cast<IRenderTarget*>(wParam);
    if (!rt) return 0;
    // Resizing is left to the posted relayout: not in the middle of a paint.
    if (m_layoutDirty) LayoutRoot();
    // A null lParam paints the whole client area.
    CRect dirty = lParam ? CRect(*reinterpret_cast<const RECT*>(lParam)) : GetClientRect();
    dirty = dirty & GetClientRect();
    if (dirty.IsRectEmpty()) return 0;
    rt->PushClipRect(dirty);
    // Every paint starts with the default font at the host's scale and black text, and the
    // target's previous font and color are restored afterwards.
    const SAutoRefPtr<IFont> oldFont = rt->SelectFont(GetFontBySpec(L"", GetScale()));
    const COLORREF oldColor = rt->SetTextColor(RGBOPAQUE(0, 0, 0));
    m_root->RedrawRegion(rt, dirty);
    rt->SelectFont(oldFont);
    rt->SetTextColor(oldColor);
    rt->PopClip();
    CRect rest;
    // m_invalid is cleared only when this paint covered all of it, because the union equals the
    // painted rect only when m_invalid lies inside it. Example: invalid (0,0,50,50) and painted
    // (0,0,100,100) clear it, while invalid (0,0,150,50) keeps it.
    if (rest.UnionRect(m_invalid, dirty) && rest == dirty) m_invalid.SetRectEmpty();
    return 0;
}

// --- the native window ---

BOOL SHostWnd::ShowWindow(int command) {
    // A pending relayout runs before any showing command, so the window never appears at a stale
    // size, and each such command repaints the whole client area. The result is the native
    // window's visibility before the call.
    if (!m_native) return FALSE;
    if (command != SW_HIDE && m_layoutDirty) UpdateLayout();
    const bool wasVisible = m_native->Show(command);
    if (command != SW_HIDE) InvalidateAll();
    return wasVisible;
}

BOOL SHostWnd::IsWindowVisible() const {
    return m_native && m_native->IsVisible();
}

BOOL SHostWnd::IsIconic() const {
    return m_native && m_native->IsIconic();
}

BOOL SHostWnd::IsZoomed() const {
    return m_native && m_native->IsZoomed();
}

BOOL SHostWnd::EnableWindow(BOOL enable) {
    // Returns the previous disabled state. Nothing changes, and no WM_ENABLE is sent, when the
    // state already matches or there is no native window.
    const BOOL wasDisabled = !m_enabled;
    const bool now = enable != FALSE;
    if (m_enabled == now || !m_native) return wasDisabled;
    m_enabled = now;
    m_native->Enable(now);
    // A disabled host drops capture, hover and tooltip, because the backend sends it no more input
    // that could end them.
    if (!now) {
        OnReleaseSwndCapture();
        SetHover(0, 0, 0);
        ClearTip();
    }
    SendMessage(WM_ENABLE, static_cast<WPARAM>(now));
    return wasDisabled;
}

BOOL SHostWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!m_native) return FALSE;
    // Starts from the native rect, so each flag leaves its part of the geometry as it is; negative
    // sizes become zero.
    const CRect old = m_native->GetRect();
    CRect rect = old;
    if (!(flags & SWP_NOMOVE)) rect.MoveToXY(x, y);
    if (!(flags & SWP_NOSIZE)) {
        rect.right = rect.left + std::max(0, cx);
        rect.bottom = rect.top + std::max(0, cy);
    }
    if (rect != old) m_native->SetRect(rect);
    if (!(flags & SWP_NOZORDER)) m_native->SetZOrder(insertAfter);
    // Only a size different from m_size lays out and repaints again; a pure move does neither.
    if (rect.Size() != m_size) ApplySize(rect.Size());
    // With SWP_NOACTIVATE the window is shown by a command that does not activate it.
    if (flags & SWP_SHOWWINDOW) ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL SHostWnd::MoveWindow(int x, int y, int cx, int cy, BOOL) {
    return SetWindowPos(nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

CRect SHostWnd::GetWindowRect() const {
    return m_native ? m_native->GetRect() : CRect();
}

CPoint SHostWnd::ClientToScreen(CPoint pt) const {
    // The whole native window is client area, so both conversions only shift by its top-left
    // corner.
    return pt + GetWindowRect().TopLeft();
}

CPoint SHostWnd::ScreenToClient(CPoint pt) const {
    return pt - GetWindowRect().TopLeft();
}

void SHostWnd::SetWindowText(const std::wstring& text) {
    m_title = text;
    // Marks the title as the program's own, so language changes no longer replace it.
    m_titleSet = true;
    if (m_native) m_native->SetTitle(text);
}

BOOL SHostWnd::SetForegroundWindow() {
    if (!m_native) return FALSE;
    m_native->Activate();
    return TRUE;
}

void SHostWnd::CenterWindow(HWND parent) {
    if (!m_native) return;
    CRect rect = GetWindowRect();
    CRect ref;
    const SHostWnd* owner = FromHwnd(parent);
    // The owner's rect is the reference only while the owner is visible and not minimized;
    // otherwise the work area of the screen nearest this window is used.
    if (owner && owner->IsWindowVisible() && !owner->IsIconic()) ref = owner->GetWindowRect();
    CRect work;
    if (IScreenService* screens = GetScreenService()) {
        ScreenInfo info;
        if (NearestScreen(screens->GetScreens(), ref.IsRectEmpty() ? rect : ref, info)) {
            work = info.workArea;
        }
    }
    if (ref.IsRectEmpty()) ref = work;
    if (ref.IsRectEmpty()) return;
    // Example: reference (0,0,800,600) and a 300 x 200 window give left (800 - 300) / 2 = 250 and
    // top (600 - 200) / 2 = 200.
    rect.MoveToXY(ref.left + (ref.Width() - rect.Width()) / 2,
                  ref.top + (ref.Height() - rect.Height()) / 2);
    const CSize before = rect.Size();
    if (!work.IsRectEmpty()) {
        // Inside the work area; one larger than it shrinks to it.
        rect.right = rect.left + std::min(rect.Width(), work.Width());
        rect.bottom = rect.top + std::min(rect.Height(), work.Height());
        // After any shrinking, the rect is pushed back inside the work area edge by edge.
        if (rect.right > work.right) rect.MoveToX(work.right - rect.Width());
        if (rect.left < work.left) rect.MoveToX(work.left);
        if (rect.bottom > work.bottom) rect.MoveToY(work.bottom - rect.Height());
        if (rect.top < work.top) rect.MoveToY(work.top);
    }
    // SWP_NOSIZE is passed when clamping kept the size, so only a shrunk window passes a new size.
    const UINT keepSize = rect.Size() == before ? SWP_NOSIZE : 0;
    SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                 keepSize | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SHostWnd::SetToolTip(IToolTip* tip) {
    // The tip shown by the previous tooltip is cleared before the pointer is replaced.
    ClearTip();
    m_pTipCtrl = tip;
}

void SHostWnd::OnSize(UINT type, CSize size) {
    // Minimizing keeps the last size, and a report of the size already applied changes nothing.
    if (type == SIZE_MINIMIZED || size == m_size) return;
    ApplySize(size);
}

void SHostWnd::OnGetMinMaxInfo(MINMAXINFO* info) {
    const CSize minSize = m_hostAttr.GetMinSize(GetScale());
    // Only positive minimums replace what the window system proposes.
    if (minSize.cx > 0) info->ptMinTrackSize.x = minSize.cx;
    if (minSize.cy > 0) info->ptMinTrackSize.y = minSize.cy;
}

void SHostWnd::OnSysCommand(UINT code, CPoint) {
    // The low four bits of a system command are masked off. SC_CLOSE goes through WM_CLOSE, so
    // close handling such as a dialog's cancel runs, and other commands go on unhandled.
    switch (code & 0xFFF0) {
        case SC_CLOSE:
            SendMessage(WM_CLOSE);
            break;
        case SC_MINIMIZE:
            ShowWindow(SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(SW_RESTORE);
            break;
        case SC_MOVE:
            if (m_native) m_native->StartMove();
            break;
        default:
            SetMsgHandled(FALSE);
            break;
    }
}

LRESULT SHostWnd::OnSetLanguage(UINT, WPARAM, LPARAM) {
    // The title follows the new language unless SetWindowText set one; then the tree translates
    // itself, the layout may change size, and everything is repainted.
    m_hostAttr.Retranslate();
    if (!m_titleSet) {
        m_title = m_hostAttr.GetTitle();
        if (m_native) m_native->SetTitle(m_title);
    }
    m_root->SendSwndMessage(UM_SETLANGUAGE);
    UpdateLayout();
    InvalidateAll();
    return 0;
}

// --- events, capture, focus, hover ---

BOOL SHostWnd::OnFireEvent(EventArgs* evt) {
    // Events that the tree fires reach the host's event map.
    return HandleEvent(evt);
}

SWND SHostWnd::OnSetSwndCapture(SWND swnd) {
    const SWND previous = m_capture;
    m_capture = swnd;
    // The native window holds the mouse capture while any tree window holds it.
    if (m_native) m_native->SetCapture(swnd != 0);
    return previous;
}

BOOL SHostWnd::OnReleaseSwndCapture() {
    // Returns FALSE when nothing held the capture.
    if (!m_capture) return FALSE;
    m_capture = 0;
    if (m_native) m_native->SetCapture(false);
    return TRUE;
}

void SHostWnd::OnSetSwndFocus(SWND swnd) {
    // m_focus changes before WM_KILLFOCUS is sent, and the saved focus is dropped because an
    // explicit focus replaces it; while focus cues are shown, both rings are repainted.
    if (swnd == m_focus) return;
    const SWND old = m_focus;
    m_focus = swnd;
    m_savedFocus = 0;
    if (m_focusCues) {
        InvalidateFocusRing(old);
        InvalidateFocusRing(swnd);
    }
    if (SWindow* w = Resolve(old)) w->SendSwndMessage(WM_KILLFOCUS, static_cast<WPARAM>(swnd));
    // The window losing the focus may have moved it on.
    if (m_focus != swnd) return;
    if (SWindow* w = Resolve(swnd)) w->SendSwndMessage(WM_SETFOCUS, static_cast<WPARAM>(old));
}

void SHostWnd::OnNativeKillFocus(HWND) {
    // The focused window loses the keyboard with the window and gets it back
    // when the window does.
    if (!m_focus) return;
    // The focus moves into m_savedFocus, its ring is repainted, and its WM_KILLFOCUS names no new
    // window.
    const SWND focus = m_focus;
    m_focus = 0;
    m_savedFocus = focus;
    if (m_focusCues) InvalidateFocusRing(focus);
    if (SWindow* w = Resolve(focus)) w->SendSwndMessage(WM_KILLFOCUS, 0);
}

void SHostWnd::OnNativeSetFocus(HWND) {
    const SWND saved = std::exchange(m_savedFocus, 0);
    // The saved window gets the focus back only if nothing took the focus in the meantime and the
    // window still belongs to this tree.
    if (saved && !m_focus && Resolve(saved)) OnSetSwndFocus(saved);
}

void SHostWnd::ShowFocusCues(bool shown) {
    // Only the focused window's ring depends on the cues, so only it is repainted.
    if (m_focusCues == shown) return;
    m_focusCues = shown;
    InvalidateFocusRing(m_focus);
}

void SHostWnd::InvalidateFocusRing(SWND swnd) {
    if (const SWindow* w = Resolve(swnd)) OnRedraw(FocusRingRect(*w));
}

void SHostWnd::OnSwndLeave(SWindow* window) {
    const SWND swnd = window->GetSwnd();
    // Everything the host holds about the leaving window is dropped: its timers, hover, tooltip,
    // capture, focus, saved focus and drop target.
    for (auto it = m_swndTimers.begin(); it != m_swndTimers.end();) {
        if (it->second.swnd == swnd) {
            KillTimer(it->first);
            it = m_swndTimers.erase(it);
        } else {
            ++it;
        }
    }
    if (m_ncHover == swnd) m_ncHover = 0;
    if (m_hover == swnd) {
        m_hover = 0;
        if (m_tipShown && m_tipId.dwHi == swnd) ClearTip();
    }
    if (m_capture == swnd) OnReleaseSwndCapture();
    if (m_focus == swnd) m_focus = 0;
    if (m_savedFocus == swnd) m_savedFocus = 0;
    m_drops.Revoke(swnd);
}

BOOL SHostWnd::RegisterDragDrop(SWND swnd, IDropTarget* target) {
    // Only windows of this host's tree.
    return Resolve(swnd) && m_drops.Register(swnd, target) ? TRUE : FALSE;
}

BOOL SHostWnd::RevokeDragDrop(SWND swnd) {
    // Revoking an id that has no drop target returns FALSE.
    return m_drops.Revoke(swnd) ? TRUE : FALSE;
}

void SHostWnd::SetHover(SWND hover, WPARAM keys, LPARAM pt) {
    // The non-client hover ends when the pointer moves to another window or to none. As with
    // focus, m_hover changes before WM_MOUSELEAVE is sent, and if the leave handler moves the
    // hover, WM_MOUSEHOVER is skipped.
    if (m_ncHover && m_ncHover != hover) {
        if (SWindow* w = Resolve(std::exchange(m_ncHover, 0))) w->SendSwndMessage(WM_NCMOUSELEAVE);
    }
    if (hover == m_hover) return;
    const SWND old = m_hover;
    m_hover = hover;
    if (SWindow* w = Resolve(old)) w->SendSwndMessage(WM_MOUSELEAVE);
    if (m_hover != hover) return;
    if (SWindow* w = Resolve(hover)) w->SendSwndMessage(WM_MOUSEHOVER, keys, pt);
}

void SHostWnd::SetSwndCursor(const std::wstring& name) {
    // A repeat of the current cursor name is not passed to the backend.
    if (!m_native || name == m_cursor) return;
    m_cursor = name;
    m_native->SetCursor(name);
}

void SHostWnd::UpdateCursor(const CPoint& pt) {
    // The captured window, or else the hovered one, and then its parents are asked in turn until
    // one sets a cursor; when none does, the arrow is used.
    SWindow* w = Resolve(m_capture ? m_capture : m_hover);
    while (w && !w->OnUpdateCursor(pt)) w = w->GetParent();
    if (!w) SetSwndCursor(L"arrow");
}

void SHostWnd::UpdateTip(const CPoint& pt) {
    if (!m_pTipCtrl) return;
    SWindow* w = Resolve(m_hover);
    SwndToolTipInfo info;
    // A window that offers no tip, or offers an empty text, clears the tip.
    if (!w || !w->UpdateToolTip(pt, info) || info.strTip.empty()) {
        ClearTip();
        return;
    }
    const TIPID id{info.swnd, info.dwCookie};
    // The tooltip is updated only when the target, the cookie or the text changes, so moves within
    // one tip do not restart it.
    if (m_tipShown && id == m_tipId && info.strTip == m_tipText) return;
    m_tipId = id;
    m_tipText = info.strTip;
    m_tipShown = true;
    m_pTipCtrl->UpdateTip(id, info.rcTarget, info.strTip.c_str(), GetScale());
}

void SHostWnd::ClearTip() {
    // Clearing when no tip is shown does nothing, not even a call to the tooltip.
    if (!m_tipShown) return;
    m_tipShown = false;
    m_tipId = TIPID{};
    m_tipText.clear();
    if (m_pTipCtrl) m_pTipCtrl->ClearTip();
}

// --- input ---

int SHostWnd::HitTestFrame(const CPoint& pt) const {
    // A window that is not resizable, or is maximized, has no frame. Example: margin 5 in a 400 x
    // 300 client gives HTLEFT at (2, 150), HTBOTTOMRIGHT at (398, 298) and HTCLIENT at (200, 150).
    if (!m_hostAttr.IsResizable() || IsZoomed()) return HTCLIENT;
    const CRect margin = m_hostAttr.GetMargin(GetScale());
    const CRect client = GetClientRect();
    const bool left = pt.x < client.left + margin.left;
    const bool right = pt.x >= client.right - margin.right;
    const bool top = pt.y < client.top + margin.top;
    const bool bottom = pt.y >= client.bottom - margin.bottom;
    // Corners are checked before edges, so a point inside two margins resizes diagonally.
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTCLIENT;
}

LRESULT SHostWnd::OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Handlers below may destroy this window (and with it this object).
    const HWND hwnd = m_hWnd;
    const CPoint pt = CPoint::FromLParam(lParam);
    if (m_pTipCtrl) {
        const MSG relayed{hwnd, msg, wParam, lParam};
        // Every mouse message reaches the tooltip first, whatever the tree then does with it.
        m_pTipCtrl->RelayEvent(&relayed);
    }
    // Pointing hides the focus ring until the keyboard is used again.
    if (IsButtonPress(msg)) ShowFocusCues(false);
    SWindow* capture = Resolve(m_capture);
    // A captured window that is destroyed, belongs to another host or is hidden loses the capture,
    // and the message falls back to hit testing.
    if (m_capture && (!capture || !capture->IsVisible(TRUE))) {
        OnReleaseSwndCapture();
        capture = nullptr;
    }
    // Without capture the resizing margin comes first: there the tree gets nothing, hover and tip
    // are cleared, a left press starts the window system's resize, and a move shows the frame
    // cursor.
    if (!capture) {
        const int frame = HitTestFrame(pt);
        if (frame != HTCLIENT) {
            SetHover(0, wParam, lParam);
            ClearTip();
            if (msg == WM_LBUTTONDOWN && m_native) {
                m_native->StartResize(frame);
            } else if (msg == WM_MOUSEMOVE) {
                SetSwndCursor(FrameCursor(frame));
            }
            return 0;
        }
    }
    // A captured window receives every message; otherwise the window under the point receives it,
    // unless that window is disabled, in which case no window gets it and the hover is cleared.
    SWindow* target = capture ? capture : Resolve(m_root->SwndFromPoint(pt));
    if (target && target->IsDisabled(TRUE)) target = nullptr;
    const SWND targetSwnd = target ? target->GetSwnd() : 0;
    // While it holds the capture, the captured window counts as hovered only when the point lies
    // inside its rect.
    const SWND hover =
        capture ? (capture->GetWindowRect().PtInRect(pt) ? m_capture : 0) : targetSwnd;
    SetHover(hover, wParam, lParam);
    // Hover handlers may have destroyed the window, and this object with it.
    if (!::kit::IsWindow(hwnd)) return 0;
    if (SWindow* w = Resolve(targetSwnd)) {
        // The reference keeps the target alive while its handlers run.
        SAutoRefPtr<SWindow> keep(w);
        // Over a part that takes input itself (scroll bars) the window gets
        // the non-client twin of the message.
        const bool nc = w->OnNcHitTest(pt) != FALSE;
        // The non-client hover goes only to a hovered target that hit-tests as non-client, and the
        // previous one gets WM_NCMOUSELEAVE.
        const SWND ncHover = (nc && hover == targetSwnd) ? targetSwnd : 0;
        if (m_ncHover != ncHover) {
            if (SWindow* old = Resolve(std::exchange(m_ncHover, ncHover))) {
                old->SendSwndMessage(WM_NCMOUSELEAVE);
            }
        }
        // The offset from WM_MOUSEMOVE carries over into the non-client range of the Windows
        // numbering; WM_LBUTTONDOWN, for example, becomes WM_NCLBUTTONDOWN.
        w->SendSwndMessage(nc ? msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE : msg, wParam, lParam);
        if (!::kit::IsWindow(hwnd)) return 0;
    }
    // Cursor and tip follow moves only, after the target has handled the move.
    if (msg == WM_MOUSEMOVE) {
        UpdateCursor(pt);
        UpdateTip(pt);
    }
    return 0;
}

LRESULT SHostWnd::OnMouseWheelMsg(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The wheel arrives in screen coordinates. With sendWheel2Hover the hovered window gets it;
    // otherwise the focused window does, or the hovered one when nothing has focus. A disabled or
    // hidden target, or no target, drops it.
    const CPoint pt = ScreenToClient(CPoint::FromLParam(lParam));
    SWND swnd = m_hostAttr.IsSendWheel2Hover() ? m_hover : (m_focus ? m_focus : m_hover);
    SWindow* target = Resolve(swnd);
    if (!target || target->IsDisabled(TRUE) || !target->IsVisible(TRUE)) return 0;
    SAutoRefPtr<SWindow> keep(target);
    // Inside the tree the wheel carries client coordinates.
    return target->SendSwndMessage(msg, wParam, MAKELPARAM(pt.x, pt.y));
}

void SHostWnd::OnMouseLeave() {
    // The hover stays while a window holds the capture, because that window keeps getting mouse
    // input outside the host.
    if (!m_capture) SetHover(0, 0, 0);
    ClearTip();
}

WORD SHostWnd::Modifiers(UINT msg) const {
    WORD modifiers = 0;
    IHostBackend* backend = GetHostBackend();
    if (backend && backend->IsKeyDown(VK_SHIFT)) modifiers |= SAccelerator::kShift;
    if (backend && backend->IsKeyDown(VK_CONTROL)) modifiers |= SAccelerator::kCtrl;
    // WM_SYSKEYDOWN counts as Alt held even when the backend does not report VK_MENU down.
    if ((backend && backend->IsKeyDown(VK_MENU)) || msg == WM_SYSKEYDOWN) {
        modifiers |= SAccelerator::kAlt;
    }
    return modifiers;
}

LRESULT SHostWnd::OnKeyEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = m_hWnd;
    // The focused window counts only while it is visible and enabled; it is looked up again later
    // because handlers may move or end the focus.
    auto focused = [this]() -> SWindow* {
        SWindow* w = Resolve(m_focus);
        return (w && w->IsVisible(TRUE) && !w->IsDisabled(TRUE)) ? w : nullptr;
    };
    SWindow* focus = focused();
    if (msg != WM_KEYDOWN && msg != WM_SYSKEYDOWN) {
        // Characters of a key press that was already taken (by a button, an accelerator or a host
        // key) are dropped; other messages that are not key presses go to the focused window, or
        // on unhandled.
        if ((msg == WM_CHAR || msg == WM_SYSCHAR) && m_dropChars) return 0;
        if (focus) {
            BOOL handled = FALSE;
            const LRESULT result = focus->SendSwndMessage(msg, wParam, lParam, &handled);
            if (handled) return result;
        }
        SetMsgHandled(FALSE);
        return 0;
    }
    const UINT vk = static_cast<UINT>(wParam);
    // Each key press starts with characters allowed again.
    m_dropChars = false;
    UINT dlgCode = 0;
    // As on Windows, wParam names the key that asks.
    if (focus) dlgCode = static_cast<UINT>(focus->SendSwndMessage(WM_GETDLGCODE, vk));
    // A window that wants every key gets the press first and alone: when it handles the press,
    // accelerators and host keys never see it.
    const bool wantsAll = dlgCode == SC_WANTALLKEYS || (dlgCode & DLGC_WANTALLKEYS) != 0;
    if (focus && wantsAll) {
        BOOL handled = FALSE;
        focus->SendSwndMessage(msg, wParam, lParam, &handled);
        if (handled || !::kit::IsWindow(hwnd)) return 0;
    }
    const WORD modifiers = Modifiers(msg);
    // The focused button's own keys come before any accelerator and the
    // dialog's default: the focus ring shows which button they press.
    const bool buttonKey = focus && modifiers == 0 &&
                           ((vk == VK_RETURN && (dlgCode & DLGC_UNDEFPUSHBUTTON)) ||
                            (vk == VK_SPACE && (dlgCode & DLGC_BUTTON)));
    // When the button leaves the key unhandled, the key falls through to accelerators and host
    // keys.
    if (buttonKey && !wantsAll) {
        BOOL handled = FALSE;
        focus->SendSwndMessage(msg, wParam, lParam, &handled);
        if (!::kit::IsWindow(hwnd)) return 0;
        if (handled) {
            // The press was taken, so its character must not be typed.
            m_dropChars = true;
            return 0;
        }
    }
    const bool arrow = vk >= VK_LEFT && vk <= VK_DOWN;
    // Tab, and arrows outside a window that takes characters, show the focus ring again.
    if (vk == VK_TAB || (arrow && !(dlgCode & DLGC_WANTCHARS))) ShowFocusCues(true);
    // A window that takes characters gets the keys that type them: a plain
    // letter accelerator must not fire while the user types into an edit.
    const bool typing = (dlgCode & DLGC_WANTCHARS) != 0 &&
                        !(modifiers & (SAccelerator::kCtrl | SAccelerator::kAlt)) &&
                        TypesCharacter(vk);
    // The characters of a key taken here are not typed anywhere.
    if (!typing && m_accelMgr.Process(SAccelerator(vk, modifiers))) {
        // m_dropChars is set only when the window survived the accelerator.
        if (::kit::IsWindow(hwnd)) m_dropChars = true;
        return 0;
    }
    if (!::kit::IsWindow(hwnd)) return 0;
    // Host keys are skipped for a window that wants every key, because it already had the press.
    if (!wantsAll && OnHostKey(vk, modifiers, dlgCode)) {
        if (::kit::IsWindow(hwnd)) m_dropChars = true;
        return 0;
    }
    if (!::kit::IsWindow(hwnd)) return 0;
    focus = focused();
    // Last comes the focused window, looked up again because an accelerator or host key may have
    // changed the focus; keys it leaves unhandled go on to the default handling.
    if (focus && !wantsAll) {
        BOOL handled = FALSE;
        focus->SendSwndMessage(msg, wParam, lParam, &handled);
        if (handled) return 0;
    }
    SetMsgHandled(FALSE);
    return 0;
}

BOOL SHostWnd::OnHostKey(UINT vk, WORD modifiers, UINT dlgCode) {
    // Tab without Ctrl or Alt moves the focus, forward or with Shift backward, unless the focused
    // window takes Tab itself. Alt+F4 with no other modifier goes through WM_SYSCOMMAND, and from
    // there to WM_CLOSE.
    if (vk == VK_TAB && !(modifiers & (SAccelerator::kCtrl | SAccelerator::kAlt)) &&
        !(dlgCode & DLGC_WANTTAB)) {
        MoveFocus((modifiers & SAccelerator::kShift) != 0);
        return TRUE;
    }
    if (vk == VK_F4 && modifiers == SAccelerator::kAlt) {
        SendMessage(WM_SYSCOMMAND, SC_CLOSE);
        return TRUE;
    }
    return FALSE;
}

void SHostWnd::MoveFocus(bool backwards) {
    std::vector<SWindow*> order;
    // A depth-first walk in tree order: children are pushed last to first, so the first child is
    // popped first, and a hidden or disabled window is skipped together with its whole subtree.
    std::vector<SWindow*> stack{m_root.get()};
    while (!stack.empty()) {
        SWindow* w = stack.back();
        stack.pop_back();
        if (!w->IsVisible(FALSE) || w->IsDisabled(FALSE)) continue;
        // The focused window keeps its place even when it is no tab stop (a
        // radio box of a group whose check is elsewhere).
        const bool reachable = !w->GetWindowRect().IsRectEmpty() && !w->IsMsgTransparent();
        if ((reachable && w->IsTabStop()) || w->GetSwnd() == m_focus) order.push_back(w);
        for (SWindow* c = w->GetLastChild(); c; c = c->GetPrevSibling()) stack.push_back(c);
    }
    // Example with three stops and the focus on the first: forward picks index 1, and backward
    // picks (0 + 3 - 1) % 3 = 2, wrapping to the last. Without a focused stop, forward starts at
    // the first and backward at the last.
    if (order.empty()) return;
    const auto current = std::find_if(order.begin(), order.end(),
                                      [this](SWindow* w) { return w->GetSwnd() == m_focus; });
    size_t next = 0;
    if (current != order.end()) {
        const size_t at = static_cast<size_t>(current - order.begin());
        next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
    } else if (backwards) {
        next = order.size() - 1;
    }
    order[next]->SetFocus();
}

// --- timers ---

BOOL SHostWnd::RegisterSwndTimer(SWND swnd, UINT id, UINT elapseMs) {
    // Needs a live window and a nonzero window id.
    if (!m_hWnd || !swnd) return FALSE;
    UINT_PTR hostId = 0;
    // A (window, id) pair that is already registered reuses its host timer id, so SetTimer
    // restarts that timer at the new interval rather than adding a second one.
    for (const auto& [key, timer] : m_swndTimers) {
        if (timer.swnd == swnd && timer.id == id) hostId = key;
    }
    if (!hostId) {
        // A new id is the internal bit plus the next counter value, which keeps it apart from
        // program timers and from the timeline timer.
        hostId = kInternalTimer | ++m_nextTimerId;
        m_swndTimers[hostId] = SwndTimer{swnd, id};
    }
    return SetTimer(hostId, elapseMs);
}

BOOL SHostWnd::UnregisterSwndTimer(SWND swnd, UINT id) {
    // Stops the pair's native timer and removes its entry; an unknown pair returns FALSE.
    for (auto it = m_swndTimers.begin(); it != m_swndTimers.end(); ++it) {
        if (it->second.swnd == swnd && it->second.id == id) {
            KillTimer(it->first);
            m_swndTimers.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler) {
    // A null or duplicate handler, or a host without a window, is refused. The shared timer starts
    // with the first handler and stops with the last.
    if (!handler || !m_hWnd ||
        std::find(m_timeline.begin(), m_timeline.end(), handler) != m_timeline.end()) {
        return FALSE;
    }
    m_timeline.push_back(handler);
    if (m_timeline.size() == 1) SetTimer(kTimelineTimer, kTimelineMs);
    return TRUE;
}

BOOL SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler) {
    const auto found = std::find(m_timeline.begin(), m_timeline.end(), handler);
    if (found == m_timeline.end()) return FALSE;
    m_timeline.erase(found);
    if (m_timeline.empty()) KillTimer(kTimelineTimer);
    return TRUE;
}

// Returns false only for ids without the internal bit, which HostWindowProc then passes on to the
// message map.
bool SHostWnd::OnInternalTimer(UINT_PTR id) {
    if (!(id & kInternalTimer)) return false;
    if (id == kTimelineTimer) {
        // Handlers may come and go during a frame.
        const std::vector<ITimelineHandler*> handlers = m_timeline;
        for (ITimelineHandler* handler : handlers) {
            // A handler removed by an earlier handler in the same frame is skipped, and one added
            // during the frame waits until the next.
            if (std::find(m_timeline.begin(), m_timeline.end(), handler) != m_timeline.end()) {
                handler->OnNextFrame();
            }
        }
        return true;
    }
    const auto found = m_swndTimers.find(id);
    // An internal id with no registration is stopped so that it does not keep firing.
    if (found == m_swndTimers.end()) {
        KillTimer(id);
        return true;
    }
    const SwndTimer timer = found->second;
    SWindow* window = Resolve(timer.swnd);
    // A timer whose window has left this tree is stopped and forgotten.
    if (!window) {
        KillTimer(id);
        m_swndTimers.erase(found);
        return true;
    }
    SAutoRefPtr<SWindow> keep(window);
    // The window gets WM_TIMER with its own id, not the host's.
    window->SendSwndMessage(WM_TIMER, static_cast<WPARAM>(timer.id));
    return true;
}

SMessageLoop* SHostWnd::GetMsgLoop() {
    // The application's loop, or null without an application; a dialog overrides this with its own
    // loop.
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetMsgLoop() : nullptr;
}

}  // namespace kit
