/*
 * Routes window timer start and stop calls to an installed IUiTimerSource, or to the plain window
 * timers when none is installed. The source lives in one function-local static, read on every call
 * and swapped by SetUiTimerSource.
 */
#include "uiext/dialog/ui_timers.h"

#include "kit/msg/native_window.h"

namespace kit {

namespace {

// Hands out a reference so SetUiTimerSource can overwrite the pointer in place; it starts out
// null.
IUiTimerSource*& Source() {
    static IUiTimerSource* source = nullptr;
    return source;
}

}  // namespace

IUiTimerSource* SetUiTimerSource(IUiTimerSource* source) {
    IUiTimerSource* previous = Source();
    Source() = source;
    return previous;
}

void StartUiTimer(HWND wnd, UINT_PTR id, UINT elapseMs) {
    if (IUiTimerSource* source = Source()) {
        source->Start(wnd, id, elapseMs);
    } else {
        SetTimer(wnd, id, elapseMs);
    }
}

void StopUiTimer(HWND wnd, UINT_PTR id) {
    if (IUiTimerSource* source = Source()) {
        source->Stop(wnd, id);
    } else {
        KillTimer(wnd, id);
    }
}

}  // namespace kit
