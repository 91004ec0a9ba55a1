#pragma once

// Tooltip plumbing. Every host asks the installed factory for a tooltip when
// it is created (after a derived class's own WM_CREATE handling) and puts it
// into the filters of its message loop (GetMsgLoop); at WM_DESTROY it takes
// it out and hands it back to the factory. While the window lives, the host
// tells its tooltip:
//   UpdateTip   when the pointer comes to a window with a tip (or the tip
//               of the window under it changes): the window's handle and
//               cookie, its rectangle (host client coordinates), the text
//               and the host's scale;
//   ClearTip    when the pointer leaves it, or leaves the host;
//   RelayEvent  every mouse message of the host (client coordinates).
// A factory may answer null: that host has no tooltip.

#include "kit/core/geometry.h"
#include "kit/core/obj_ref.h"
#include "kit/msg/message_loop.h"

namespace kit {

struct TIPID {
    DWORD dwHi = 0;   // the window's SWND
    DWORD dwLow = 0;  // its cookie
    friend bool operator==(const TIPID&, const TIPID&) = default;
};

class IToolTip : public IMessageFilter {
public:
    virtual void UpdateTip(const TIPID& id, const CRect& rect, LPCWSTR text, int scale) = 0;
    virtual void ClearTip() = 0;
    virtual void RelayEvent(const MSG* msg) = 0;
};

class IToolTipFactory : public IObjRef {
public:
    virtual IToolTip* CreateToolTip(HWND host) = 0;
    virtual void DestroyToolTip(IToolTip* tip) = 0;
};

// Installs the factory every host asks (null: hosts have no tooltip); the
// kit keeps a reference while it is installed.
void SetToolTipFactory(IToolTipFactory* factory);
IToolTipFactory* GetToolTipFactory();

}  // namespace kit
