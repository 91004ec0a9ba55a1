#include "uiext/hooks/hook_table.h"

#include <algorithm>

namespace kit::detail {

bool HookTable::Add(HWND window, IHookOwner* owner, HookHandler pre, HookHandler post) {
    if (!IsWindow(window)) return false;
    auto found = m_windows.find(window);
    if (found == m_windows.end()) {
        const WNDPROC previous = GetWindowProc(window);
        if (!previous || !SetWindowProc(window, m_proc)) return false;
        found = m_windows.emplace(window, Window{previous, {}}).first;
    }
    auto& entries = found->second.entries;
    const auto same = std::find_if(entries.begin(), entries.end(),
                                   [owner](const Entry& e) { return e.owner == owner; });
    if (same != entries.end()) {
        same->pre = std::move(pre);
        same->post = std::move(post);
    } else {
        entries.push_back(Entry{owner, std::move(pre), std::move(post)});
    }
    return true;
}

void HookTable::Remove(HWND window, IHookOwner* owner) {
    const auto found = m_windows.find(window);
    if (found == m_windows.end()) return;
    auto& entries = found->second.entries;
    std::erase_if(entries, [owner](const Entry& e) { return e.owner == owner; });
    if (!entries.empty()) return;
    // Somebody who subclassed the window after us still calls our procedure:
    // then the entry stays, and the procedure passes everything through.
    if (IsWindow(window) && GetWindowProc(window) != m_proc) return;
    if (IsWindow(window)) SetWindowProc(window, found->second.previous);
    m_windows.erase(found);
}

bool HookTable::StillHooked(HWND window, IHookOwner* owner) const {
    const auto found = m_windows.find(window);
    if (found == m_windows.end()) return false;
    const auto& entries = found->second.entries;
    return std::any_of(entries.begin(), entries.end(),
                       [owner](const Entry& e) { return e.owner == owner; });
}

LRESULT HookTable::Dispatch(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto found = m_windows.find(window);
    if (found == m_windows.end()) return DefWindowProc(window, msg, wParam, lParam);
    const WNDPROC previous = found->second.previous;
    // Handlers may hook or unhook while they run: work on a copy and skip
    // the owners that are gone meanwhile.
    const std::vector<Entry> entries = found->second.entries;
    LRESULT result = 1;
    for (const Entry& e : entries) {
        if (!e.pre || !StillHooked(window, e.owner)) continue;
        result = e.pre(window, msg, wParam, lParam);
        if (result == 0) break;
    }
    if (result == 1) result = CallWindowProc(previous, window, msg, wParam, lParam);
    for (const Entry& e : entries) {
        if (!e.post || !StillHooked(window, e.owner)) continue;
        if (e.post(window, msg, wParam, lParam) == 0) break;
    }
    if (msg == WM_NCDESTROY) {
        // The handle is never used again: forget it, and let the owners
        // know they hook nothing now.
        const auto gone = m_windows.find(window);
        if (gone != m_windows.end()) {
            const std::vector<Entry> owners = gone->second.entries;
            m_windows.erase(gone);
            for (const Entry& e : owners) e.owner->OnHookedWindowGone();
        }
    }
    return result;
}

}  // namespace kit::detail
