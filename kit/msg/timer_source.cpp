/*
 * Holds one process-wide timer source and sends delay timers through it when one is installed,
 * otherwise to the kit's window timers; SetTimerSource hands back the previous source so callers
 * can restore it.
 */
#include "kit/msg/timer_source.h"

#include <utility>

#include "kit/msg/native_window.h"

namespace kit {

namespace {

ITimerSource* g_source = nullptr;

}  // namespace

ITimerSource* SetTimerSource(ITimerSource* source) {
    return std::exchange(g_source, source);
}

ITimerSource* GetTimerSource() {
    return g_source;
}

void StartDelayTimer(HWND wnd, UINT_PTR id, UINT elapseMs) {
    if (g_source) {
        g_source->Start(wnd, id, elapseMs);
    } else {
        SetTimer(wnd, id, elapseMs);
    }
}

void StopDelayTimer(HWND wnd, UINT_PTR id) {
    if (g_source) {
        g_source->Stop(wnd, id);
    } else {
        KillTimer(wnd, id);
    }
}

}  // namespace kit
