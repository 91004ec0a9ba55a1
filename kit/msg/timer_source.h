#pragma once

// Delays that the kit's menus and the program's dialogs and tooltips keep
// on window timers (a sub-menu opening, a tooltip showing, a mask following
// its owner) go through one replaceable source, so that tests decide when
// the time has come: a manual clock that sends the WM_TIMER itself. Without
// a source they are window timers. UI thread only.

#include "kit/core/winshim.h"

namespace kit {

class ITimerSource {
public:
    virtual ~ITimerSource() = default;
    // WM_TIMER (wParam `id`) to `wnd` every `elapseMs` until stopped;
    // starting an id again restarts it.
    virtual void Start(HWND wnd, UINT_PTR id, UINT elapseMs) = 0;
    virtual void Stop(HWND wnd, UINT_PTR id) = 0;
};

// Installs the source (null: window timers again) and returns the previous
// one; the caller keeps it alive while it is installed.
ITimerSource* SetTimerSource(ITimerSource* source);
ITimerSource* GetTimerSource();

void StartDelayTimer(HWND wnd, UINT_PTR id, UINT elapseMs);
void StopDelayTimer(HWND wnd, UINT_PTR id);

}  // namespace kit
