// Tracking a menu: the pop-up windows of its open levels, the nested loop
// with its filter for keys and presses outside, the sub-menu delays.

#include <algorithm>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/app/application.h"
#include "kit/core/ui_thread.h"
#include "kit/ctrl/plain_look.h"
#include "kit/menu/smenu_ex.h"
#include "kit/menu/smenu_ex_popup.h"
#include "kit/msg/message_loop.h"
#include "kit/msg/modal_runs.h"
#include "kit/msg/screen_service.h"
#include "kit/msg/timer_source.h"

namespace kit {

namespace {

// A per-window timer id, so each level's host runs its own sub-menu delay.
constexpr UINT_PTR kSubMenuTimer = 1;
constexpr UINT kWmSysDeadChar = 0x0107;
constexpr UINT kVkF10 = 0x79;

// An empty rectangle, returned when no screen service or screen is found, makes callers skip every
// edge adjustment.
CRect WorkAreaAt(const CRect& rect) {
    IScreenService* screens = GetScreenService();
    ScreenInfo info;
    if (screens && NearestScreen(screens->GetScreens(), rect, info)) return info.workArea;
    return CRect();
}

// Keeps [pos, pos + size) inside [lo, hi) as far as it fits.
int Clamp(int pos, int size, int lo, int hi) {
    // hi is applied before lo, so a span larger than the range starts at lo. With lo 0, hi 1080,
    // size 1200 and pos 500, pos becomes -120 and then 0.
    if (pos + size > hi) pos = hi - size;
    if (pos < lo) pos = lo;
    return pos;
}

class MenuTracker;
// Non-null only while TrackPopupMenu runs. It refuses a second menu and serves EndMenu and the
// query functions.
MenuTracker* g_tracker = nullptr;

// One open level's pop-up window.
class SMenuExHost : public SHostWnd {
public:
    explicit SMenuExHost(MenuTracker& tracker) : m_tracker(tracker) {}
    ~SMenuExHost() override {
        if (IsWindow()) DestroyWindow();
    }

    // Each pop-up reports the tracker's nested loop as its own.
    SMessageLoop* GetMsgLoop() override;

    // clang-format off
    BEGIN_MSG_MAP_EX(SMenuExHost)
        MSG_WM_TIMER(OnTimer)
        MESSAGE_HANDLER_EX(WM_ACTIVATEAPP, OnActivateApp)
        CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()
    // clang-format on

private:
    void OnTimer(UINT_PTR id);
    LRESULT OnActivateApp(UINT msg, WPARAM wParam, LPARAM lParam);

    MenuTracker& m_tracker;
};

class MenuTracker : public IMessageFilter, public IMenuExViewListener {
public:
    // The scale is kept within 100 to 300.
    MenuTracker(HWND owner, int scale) : m_owner(owner), m_scale(std::clamp(scale, 100, 300)) {}
    ~MenuTracker() override { CloseLevelsFrom(0); }
    MenuTracker(const MenuTracker&) = delete;
    MenuTracker& operator=(const MenuTracker&) = delete;

    // Runs the menu until it ends; true when an item was chosen.
    bool Run(SMenuEx& menu, CPoint pt, UINT flags) {
        // The filter is installed only after the root level is shown, and removed before the
        // levels close. All windows are therefore gone before TrackPopupMenu posts any command. A
        // loop ended by WM_QUIT reposts the quit with its code and discards any choice, so Run
        // returns false.
        if (!OpenRoot(menu, pt, flags)) return false;
        m_loop.AddMessageFilter(this);
        const int code = m_loop.Run();
        m_loop.RemoveMessageFilter(this);
        CloseLevelsFrom(0);
        if (m_loop.IsQuitByWmQuit()) {
            // The application is quitting: the loop around ours ends too.
            PostQuitMessage(code);
            m_chosen.reset();
        }
        return m_chosen.has_value();
    }
    UINT Chosen() const { return m_chosen.value_or(0); }

    SMessageLoop& Loop() { return m_loop; }

    // m_ending makes the hover, click, timer, key and character handlers ignore anything that
    // arrives before the loop returns. Calling End more than once is harmless.
    void End() {
        m_ending = true;
        m_loop.Quit(0);
        // Off the screen at once: a dialog may open before the loop returns.
        for (const Level& level : m_levels) {
            if (level.host->IsWindow()) level.host->ShowWindow(SW_HIDE);
        }
    }

    // The outermost level comes first because a level's position in m_levels is its depth.
    std::vector<HWND> Windows() const {
        std::vector<HWND> out;
        for (const Level& level : m_levels) out.push_back(level.host->GetHwnd());
        return out;
    }
    SMenuExView* ViewOf(HWND hwnd) const {
        for (const Level& level : m_levels) {
            if (level.host->GetHwnd() == hwnd) return level.view;
        }
        return nullptr;
    }

    // --- IMessageFilter: keys and presses outside, whoever they are for ---
    BOOL PreTranslateMessage(MSG* msg) override {
        // A menu whose owner went has nobody to answer.
        if (m_owner && !::kit::IsWindow(m_owner) && !m_ending) End();
        // Returning TRUE swallows the message for every window. A press on a menu level goes on to
        // its view; a press anywhere else closes the menu and is swallowed, so it does not reach
        // the window under the pointer. A wheel turn outside is swallowed but leaves the menu
        // open. Every keystroke is consumed here, with key-downs and characters driving the menu
        // and the remaining key messages dropped.
        switch (msg->message) {
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
            case WM_NCLBUTTONDOWN:
                if (LevelOf(msg->hwnd) >= 0) return FALSE;
                End();  // the press only closes the menu
                return TRUE;
            case WM_MOUSEWHEEL:
            case WM_MOUSEHWHEEL:
                return LevelOf(msg->hwnd) >= 0 ? FALSE : TRUE;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                OnKey(static_cast<UINT>(msg->wParam));
                return TRUE;
            case WM_CHAR:
                OnChar(static_cast<wchar_t>(msg->wParam));
                return TRUE;
            case WM_KEYUP:
            case WM_SYSKEYUP:
            case WM_SYSCHAR:
            case WM_DEADCHAR:
            case kWmSysDeadChar:
                return TRUE;
            default:
                return FALSE;
        }
    }

    // --- IMenuExViewListener ---
    void OnMenuHover(SMenuExView* view, int index) override {
        // Deeper levels are not closed here. For example, with item 2's sub-menu open, hovering
        // plain item 4 at the root starts the delay, and when it fires OnTimer closes the sub-menu
        // and opens nothing.
        const int level = LevelOf(view);
        if (level < 0 || m_ending) return;
        // The pointer reached this level: the levels above keep the items
        // that lead here and forget what they were about to do.
        for (int up = 0; up < level; ++up) {
            Level& l = m_levels[static_cast<size_t>(up)];
            StopTimer(l);
            l.view->SetHighlight(m_levels[static_cast<size_t>(up) + 1].parentIndex);
        }
        Level& here = m_levels[static_cast<size_t>(level)];
        const bool childOpen = static_cast<size_t>(level) + 1 < m_levels.size();
        const int childOwner =
            childOpen ? m_levels[static_cast<size_t>(level) + 1].parentIndex : -1;
        if (index < 0) {
            // Leaving for nowhere: an open sub-menu keeps its item lit.
            StopTimer(here);
            here.view->SetHighlight(childOpen ? childOwner : -1);
            return;
        }
        // Returning to the item whose sub-menu is open cancels any pending switch.
        if (childOpen && index == childOwner) {
            StopTimer(here);
            here.view->SetHighlight(index);
            return;
        }
        here.view->SetHighlight(index);
        const SMenuEx::Item* item = here.menu->GetItem(index);
        // The delay starts either to open this item's sub-menu or, when another sub-menu is open,
        // to close that one.
        if (childOpen || (item && item->subMenu)) {
            here.pending = index;
            StartDelayTimer(here.host->GetHwnd(), kSubMenuTimer, kMenuSubMenuDelayMs);
        } else {
            StopTimer(here);
        }
    }

    // Releases over -1, separators or items that cannot be selected are ignored. A sub-menu item
    // opens at once, cancelling the delay, unless it is already open. Any other item is chosen,
    // which ends the menu.
    void OnMenuClick(SMenuExView* view, int index) override {
        const int level = LevelOf(view);
        if (level < 0 || m_ending) return;
        const SMenuEx::Item* item = view->GetMenu()->GetItem(index);
        if (!item || !item->IsSelectable()) return;
        if (item->subMenu) {
            Level& here = m_levels[static_cast<size_t>(level)];
            StopTimer(here);
            const bool open = static_cast<size_t>(level) + 1 < m_levels.size() &&
                              m_levels[static_cast<size_t>(level) + 1].parentIndex == index;
            if (!open) OpenSub(static_cast<size_t>(level), index, false);
            return;
        }
        Choose(item->id);
    }

    // pending is read before StopTimer clears it, so each start of the delay fires at most once.
    // Deeper levels close even when the pending item opens nothing.
    void OnTimer(SMenuExHost* host, UINT_PTR id) {
        if (id != kSubMenuTimer) return;
        const int level = LevelOf(host->GetHwnd());
        if (level < 0) return;
        Level& here = m_levels[static_cast<size_t>(level)];
        const int index = here.pending;
        StopTimer(here);
        if (index < 0 || m_ending) return;
        CloseLevelsFrom(static_cast<size_t>(level) + 1);
        const SMenuEx::Item* item = here.menu->GetItem(index);
        if (item && item->IsSelectable() && item->subMenu) {
            OpenSub(static_cast<size_t>(level), index, false);
        }
    }

    // Called when the application loses activation.
    void OnAppDeactivated() { End(); }

private:
    // A level's index in m_levels is its depth. The host is owned here, while view stays valid
    // only as long as its host.
    struct Level {
        SMenuEx* menu = nullptr;
        std::unique_ptr<SMenuExHost> host;
        SMenuExView* view = nullptr;  // held by the host's tree
        int parentIndex = -1;         // the item of the level above that opened it
        int pending = -1;             // the item whose delay runs
    };

    // -1 for any window outside the menu, such as the owner.
    int LevelOf(HWND hwnd) const {
        for (size_t i = 0; i < m_levels.size(); ++i) {
            if (m_levels[i].host->GetHwnd() == hwnd) return static_cast<int>(i);
        }
        return -1;
    }
    int LevelOf(const SMenuExView* view) const {
        for (size_t i = 0; i < m_levels.size(); ++i) {
            if (m_levels[i].view == view) return static_cast<int>(i);
        }
        return -1;
    }

    // pending is cleared even when the window is already gone.
    void StopTimer(Level& level) {
        level.pending = -1;
        if (level.host->IsWindow()) StopDelayTimer(level.host->GetHwnd(), kSubMenuTimer);
    }

    // A hidden pop-up with the menu's view, measured; null when the window
    // cannot be made.
    bool MakeLevel(SMenuEx& menu, HWND owner, Level& out) {
        out.menu = &menu;
        out.host = std::make_unique<SMenuExHost>(*this);
        // Layered for the rounded panel's transparent corners.
        const DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED;
        // The owner becomes the window's owner only when it is one of this toolkit's host windows.
        // The window starts at 1x1 px and gets its real size in ShowLevel.
        if (!out.host->CreateEx(SHostWnd::FromHwnd(owner) ? owner : nullptr, WS_POPUP, exStyle, 0,
                                0, 1, 1)) {
            return false;
        }
        out.host->SetScale(m_scale);
        auto view = SAutoRefPtr<SMenuExView>::Adopt(new SMenuExView());
        out.host->GetRoot()->InsertChild(view.get());
        // The UI definition's defaults for the class, then the menu's own.
        if (const SApplication* app = SApplication::getSingletonPtr()) {
            if (const AttrList* defaults =
                    app->GetUiDef().GetObjDefAttr(SMenuExView::GetClassName())) {
                for (const auto& [name, value] : *defaults) view->SetAttribute(name, value, TRUE);
            }
        }
        for (const auto& [name, value] : menu.GetEffectiveAttributes()) {
            view->SetAttribute(name, value, TRUE);
        }
        view->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
        // The class defaults are applied first and the menu's own attributes next, so the menu's
        // win. SetMenu comes last, making the tracker the listener.
        view->SetMenu(&menu, this);
        out.view = view.get();
        return true;
    }

    void ShowLevel(Level& level, const CRect& rect) {
        // A fixed size: the host does not measure its tree again later.
        SHostWndAttr& attr = level.host->GetHostAttr();
        // The size is set in pixels before the window is moved and the children are laid out. The
        // window is shown without activation, so focus stays where it was.
        attr.SetAttribute(L"width", std::to_wstring(rect.Width()) + L"px", TRUE);
        attr.SetAttribute(L"height", std::to_wstring(rect.Height()) + L"px", TRUE);
        level.host->SetWindowPos(HWND_TOPMOST, rect.left, rect.top, rect.Width(), rect.Height(),
                                 SWP_NOACTIVATE);
        level.host->GetRoot()->UpdateChildrenPosition();
        level.host->ShowWindow(SW_SHOWNOACTIVATE);
    }

    // For example, with flags 0, point (1800, 500), size 300x400 and a work area 1920 wide and
    // 1040 tall, x+300 passes the right edge, so x becomes 1500; y ends at 900, so it stays.
    // Right-aligned menus with no room move to start at the point instead.
    bool OpenRoot(SMenuEx& menu, CPoint pt, UINT flags) {
        Level level;
        if (!MakeLevel(menu, m_owner, level)) return false;
        const CSize size = level.view->GetDesiredSize(-1, -1);
        int x = pt.x;
        int y = pt.y;
        if (flags & TPM_RIGHTALIGN) {
            x -= size.cx;
        } else if (flags & TPM_CENTERALIGN) {
            x -= size.cx / 2;
        }
        if (flags & TPM_BOTTOMALIGN) {
            y -= size.cy;
        } else if (flags & TPM_VCENTERALIGN) {
            y -= size.cy / 2;
        }
        const CRect work = WorkAreaAt(CRect(pt, CSize(1, 1)));
        if (!work.IsRectEmpty()) {
            // No room on the asked side of the point: the other side.
            if (!(flags & TPM_CENTERALIGN)) {
                if (!(flags & TPM_RIGHTALIGN) && x + size.cx > work.right) x = pt.x - size.cx;
                if ((flags & TPM_RIGHTALIGN) && x < work.left) x = pt.x;
            }
            if (!(flags & TPM_VCENTERALIGN)) {
                if (!(flags & TPM_BOTTOMALIGN) && y + size.cy > work.bottom) y = pt.y - size.cy;
                if ((flags & TPM_BOTTOMALIGN) && y < work.top) y = pt.y;
            }
            x = Clamp(x, size.cx, work.left, work.right);
            y = Clamp(y, size.cy, work.top, work.bottom);
        }
        m_levels.push_back(std::move(level));
        ShowLevel(m_levels.back(), CRect(CPoint(x, y), size));
        return true;
    }

    // Any other open sub-menu of this parent closes first. A missing or empty sub-menu opens
    // nothing and leaves the highlight as it was.
    void OpenSub(size_t parentLevel, int index, bool selectFirst) {
        CloseLevelsFrom(parentLevel + 1);
        Level& parent = m_levels[parentLevel];
        SMenuEx* sub = parent.menu->GetSubMenu(index);
        if (!sub || sub->GetMenuItemCount() == 0) return;
        parent.view->SetHighlight(index);
        Level level;
        if (!MakeLevel(*sub, parent.host->GetHwnd(), level)) return;
        level.parentIndex = index;
        const CSize size = level.view->GetDesiredSize(-1, -1);
        const CRect parentRect = parent.host->GetWindowRect();
        CRect item = parent.view->GetItemRect(index);
        item.OffsetRect(parentRect.TopLeft());
        // The first row of the sub-menu level with the item.
        const int firstRow = level.view->GetItemRect(0).top;
        const int overlap = plain::Scaled(2, m_scale);
        int x = parentRect.right - overlap;
        // The level is placed right of the parent, overlapping it by a scaled 2 px, and raised by
        // its first row's offset so that row lines up with the item. With item.top 300 and
        // firstRow 8, y is 292.
        int y = item.top - std::max(0, firstRow);
        const CRect work = WorkAreaAt(item);
        if (!work.IsRectEmpty()) {
            if (x + size.cx > work.right) x = parentRect.left - size.cx + overlap;
            // When there is no room below, the level's bottom sits firstRow below the item's
            // bottom: with item.bottom 330, firstRow 8 and height 400, y is -62 before clamping.
            if (y + size.cy > work.bottom) y = item.bottom + std::max(0, firstRow) - size.cy;
            x = Clamp(x, size.cx, work.left, work.right);
            y = Clamp(y, size.cy, work.top, work.bottom);
        }
        // push_back may move the levels, so the reference parent is not used after it.
        m_levels.push_back(std::move(level));
        Level& opened = m_levels.back();
        ShowLevel(opened, CRect(CPoint(x, y), size));
        if (selectFirst) opened.view->SetHighlight(opened.view->NextSelectable(-1, 1));
    }

    // Levels close deepest first, with their timers stopped and windows hidden before being
    // destroyed. pop_back then frees the host. CloseLevelsFrom(0) closes the whole menu.
    void CloseLevelsFrom(size_t first) {
        while (m_levels.size() > first) {
            Level& last = m_levels.back();
            StopTimer(last);
            if (last.host->IsWindow()) {
                last.host->ShowWindow(SW_HIDE);
                last.host->DestroyWindow();
            }
            m_levels.pop_back();
        }
    }

    // Storing the id before End is what makes Run report a choice.
    void Choose(UINT id) {
        m_chosen = id;
        End();
    }

    // Keys act on the deepest level only. With nothing lit, Down goes to the first selectable item
    // and Up to the last, and both wrap around. Right, Return and Space open a sub-menu and light
    // its first item. Left closes the deepest level except at the root, Escape does the same but
    // ends the menu at the root, and Alt or F10 end it at any depth.
    void OnKey(UINT vk) {
        if (m_levels.empty() || m_ending) return;
        const size_t deepest = m_levels.size() - 1;
        Level& level = m_levels[deepest];
        SMenuExView* view = level.view;
        const int current = view->GetHighlight();
        const SMenuEx::Item* item = level.menu->GetItem(current);
        switch (vk) {
            case VK_DOWN:
            case VK_UP: {
                StopTimer(level);
                const int next = view->NextSelectable(current, vk == VK_DOWN ? 1 : -1);
                if (next >= 0) view->SetHighlight(next);
                break;
            }
            case VK_HOME:
            case VK_END: {
                StopTimer(level);
                const int next = view->NextSelectable(-1, vk == VK_HOME ? 1 : -1);
                if (next >= 0) view->SetHighlight(next);
                break;
            }
            case VK_RIGHT:
                if (item && item->IsSelectable() && item->subMenu) {
                    StopTimer(level);
                    OpenSub(deepest, current, true);
                }
                break;
            case VK_RETURN:
            case VK_SPACE:
                if (!item || !item->IsSelectable()) break;
                if (item->subMenu) {
                    StopTimer(level);
                    OpenSub(deepest, current, true);
                } else {
                    Choose(item->id);
                }
                break;
            case VK_LEFT:
                if (deepest > 0) CloseLevelsFrom(deepest);
                break;
            case VK_ESCAPE:
                if (deepest > 0) {
                    CloseLevelsFrom(deepest);
                } else {
                    End();
                }
                break;
            case VK_MENU:
            case kVkF10:
                End();
                break;
            default:
                break;
        }
    }

    // A letter moves to the next item whose text starts with it; when only
    // one does, it is chosen (or its sub-menu opened) at once.
    void OnChar(wchar_t ch) {
        // Control characters and spaces are ignored. Matching compares only the lowered first
        // character of each item's translated text.
        if (m_levels.empty() || m_ending || ch <= L' ') return;
        const size_t deepest = m_levels.size() - 1;
        Level& level = m_levels[deepest];
        SMenuExView* view = level.view;
        const int count = level.menu->GetMenuItemCount();
        const wchar_t wanted = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
        std::vector<int> matches;
        for (int i = 0; i < count; ++i) {
            const SMenuEx::Item* item = level.menu->GetItem(i);
            if (!item->IsSelectable()) continue;
            const std::wstring text = view->GetItemText(i);
            if (!text.empty() &&
                static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[0]))) == wanted) {
                matches.push_back(i);
            }
        }
        if (matches.empty()) return;
        StopTimer(level);
        if (matches.size() == 1) {
            const int index = matches.front();
            view->SetHighlight(index);
            const SMenuEx::Item* item = level.menu->GetItem(index);
            if (item->subMenu) {
                OpenSub(deepest, index, true);
            } else {
                Choose(item->id);
            }
            return;
        }
        // With matches at 1, 4 and 6, the highlight moves from 4 to 6, and from 6 back to 1.
        const int current = view->GetHighlight();
        const auto next =
            std::find_if(matches.begin(), matches.end(), [current](int i) { return i > current; });
        view->SetHighlight(next != matches.end() ? *next : matches.front());
    }

    // m_owner may be null, in which case the closed-owner check is skipped. m_chosen stays empty
    // until Choose.
    HWND m_owner;
    int m_scale;
    SMessageLoop m_loop;
    std::vector<Level> m_levels;
    std::optional<UINT> m_chosen;
    bool m_ending = false;
};

SMessageLoop* SMenuExHost::GetMsgLoop() {
    return &m_tracker.Loop();
}

void SMenuExHost::OnTimer(UINT_PTR id) {
    m_tracker.OnTimer(this, id);
}

LRESULT SMenuExHost::OnActivateApp(UINT, WPARAM wParam, LPARAM) {
    // A zero wParam means the application is losing activation. SetMsgHandled(FALSE) lets the
    // chained SHostWnd handle the message too.
    if (!wParam) m_tracker.OnAppDeactivated();
    SetMsgHandled(FALSE);
    return 0;
}

}  // namespace

// Returns 0 while another menu is tracked, for an empty menu, when the modal run is refused, or
// when nothing is chosen. Otherwise it returns the id under TPM_RETURNCMD, or TRUE after posting
// WM_COMMAND to the owner unless TPM_NONOTIFY is set or there is no owner. g_tracker points at the
// tracker on this stack frame and is cleared before it goes away.
UINT SMenuEx::TrackPopupMenu(UINT flags, int x, int y, HWND owner, int scale) {
    KIT_ASSERT_UI_THREAD();
    if (g_tracker || m_items.empty()) return 0;
    MenuTracker tracker(owner, scale);
    // The program's end closes the menu; after it no menu opens.
    const SModalRun run([&tracker] { tracker.End(); });
    if (run.Refused()) return 0;
    g_tracker = &tracker;
    const bool chosen = tracker.Run(*this, CPoint(x, y), flags);
    g_tracker = nullptr;
    if (!chosen) return 0;
    const UINT id = tracker.Chosen();
    if (flags & TPM_RETURNCMD) return id;
    if (!(flags & TPM_NONOTIFY) && owner) {
        // Posted: the menu is gone before the command runs.
        ::kit::PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
    }
    return TRUE;
}

// This only asks the loop to end; the menu closes once TrackPopupMenu's loop returns.
BOOL SMenuEx::EndMenu() {
    if (!g_tracker) return FALSE;
    g_tracker->End();
    return TRUE;
}

BOOL SMenuEx::IsTracking() {
    return g_tracker != nullptr;
}

std::vector<HWND> GetOpenMenuWindows() {
    return g_tracker ? g_tracker->Windows() : std::vector<HWND>{};
}

SMenuExView* GetMenuView(HWND menuWnd) {
    return g_tracker ? g_tracker->ViewOf(menuWnd) : nullptr;
}

}  // namespace kit
