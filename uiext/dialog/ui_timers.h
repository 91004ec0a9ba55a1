#pragma once

// The window timers of the program's dialogs and tooltips (the tooltip's
// show and hide delays, the owner mask's follow timer) go through one
// replaceable source, so that tests decide when the time has come: a manual
// clock that sends the WM_TIMER itself. Without a source they are the kit's
// window timers. UI thread only.

#include "kit/core/winshim.h"

namespace kit {

class IUiTimerSource {
public:
    virtual ~IUiTimerSource() = default;
    // WM_TIMER (wParam `id`) to `wnd` every `elapseMs` until stopped;
    // starting an id again restarts it.
    virtual void Start(HWND wnd, UINT_PTR id, UINT elapseMs) = 0;
    virtual void Stop(HWND wnd, UINT_PTR id) = 0;
};

// Installs the source (null: window timers again) and returns the previous
// one; the caller keeps it alive while it is installed.
IUiTimerSource* SetUiTimerSource(IUiTimerSource* source);

void StartUiTimer(HWND wnd, UINT_PTR id, UINT elapseMs);
void StopUiTimer(HWND wnd, UINT_PTR id);

}  // namespace kit
