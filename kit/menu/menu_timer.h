#pragma once

// The delays of the menus (a sub-menu opens, or closes, a moment after the
// pointer rests on another item) run on window timers of the menu's pop-up
// windows: WM_TIMER with the id at the window. Tests install a source of
// their own to decide when the time has come (a manual clock that sends the
// WM_TIMER itself). UI thread only.

#include "kit/core/winshim.h"

namespace kit {

class IMenuTimerSource {
public:
    virtual ~IMenuTimerSource() = default;
    // WM_TIMER (wParam `id`) to `wnd` after `elapseMs`, until stopped;
    // starting an id again restarts it.
    virtual void Start(HWND wnd, UINT_PTR id, UINT elapseMs) = 0;
    virtual void Stop(HWND wnd, UINT_PTR id) = 0;
};

// Installs the source (null: window timers again) and returns the previous
// one; the caller keeps it alive while it is installed.
IMenuTimerSource* SetMenuTimerSource(IMenuTimerSource* source);
IMenuTimerSource* GetMenuTimerSource();

// How long the pointer rests on an item before its sub-menu opens.
inline constexpr UINT kMenuSubMenuDelayMs = 300;

}  // namespace kit
