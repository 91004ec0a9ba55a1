#pragma once

// The shared bookkeeping behind the window-procedure hooks: per hooked
// window, the procedure it had before and the handlers of each hooking
// object, in the order the objects hooked it. One table per hook family;
// each installs its own procedure. UI thread only.

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "kit/msg/native_window.h"

namespace kit::detail {

using HookHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Told when its window is destroyed while still hooked.
class IHookOwner {
public:
    virtual void OnHookedWindowGone() = 0;

protected:
    virtual ~IHookOwner() = default;
};

class HookTable {
public:
    explicit HookTable(WNDPROC proc) : m_proc(proc) {}

    // Subclasses the window once and registers the owner's handlers (a
    // null post handler: none). False for a dead handle.
    bool Add(HWND window, IHookOwner* owner, HookHandler pre, HookHandler post);
    // Takes the owner's handlers off; the last one out puts the window's
    // procedure back.
    void Remove(HWND window, IHookOwner* owner);
    // The hooked window's procedure.
    LRESULT Dispatch(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    bool IsHooked(HWND window) const { return m_windows.count(window) != 0; }

private:
    struct Entry {
        IHookOwner* owner;
        HookHandler pre;
        HookHandler post;
    };
    struct Window {
        WNDPROC previous = nullptr;
        std::vector<Entry> entries;
    };
    bool StillHooked(HWND window, IHookOwner* owner) const;

    WNDPROC m_proc;
    std::map<HWND, Window> m_windows;
};

}  // namespace kit::detail
