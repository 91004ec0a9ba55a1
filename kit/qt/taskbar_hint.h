#pragma once

// Keeps a window off the taskbar and the pager. On X that is the window's
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER (EWMH), which Qt
// sets for no window type: owned dialogs and tool windows would otherwise
// each get an entry of their own beside their owner's. Other platforms
// have no such hint and ignore it.

#include <QWidget>

namespace kit::qt {

// Before the window is mapped (`mapped` false: from showEvent) the hint
// goes into the window's state, which Qt then adds its own states to; on a
// mapped window the window manager is asked to change it.
void SetSkipTaskbar(QWidget& window, bool skip, bool mapped);

}  // namespace kit::qt
