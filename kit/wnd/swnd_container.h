#pragma once

// What a window tree asks of the thing that holds it (a host window, or an
// item panel inside a list): where events go after the tree, the host's
// handle, the scale and translation context of its texts, and repainting.
// Input state (capture, focus, hover), window timers, animation frames,
// accelerators and the cursor belong to the container too; a container that
// has none of them keeps the defaults, which do nothing.

#include <string>

#include "kit/core/geometry.h"

namespace kit {

class EventArgs;
class IAcceleratorMgr;
class IDropTarget;
class SMessageLoop;
class SWindow;

// Called about every 10 ms while registered (animations).
class ITimelineHandler {
public:
    virtual ~ITimelineHandler() = default;
    virtual void OnNextFrame() = 0;
};

class ISwndContainer {
public:
    virtual ~ISwndContainer() = default;

    // The end of an event's bubbling; true when handled.
    virtual BOOL OnFireEvent(EventArgs* evt) = 0;
    virtual HWND GetHostHwnd() = 0;
    // The context layout texts are translated in ("trCtx" of the host).
    virtual std::wstring GetTranslatorContext() const = 0;
    // The part of the host to paint again.
    virtual void OnRedraw(const CRect& rect) = 0;

    // --- input state, by window handle; 0 for none ---
    // Mouse messages go to the capturing window wherever the pointer is.
    // Returns the window that had the capture.
    virtual SWND OnSetSwndCapture(SWND) { return 0; }
    virtual BOOL OnReleaseSwndCapture() { return FALSE; }
    virtual SWND OnGetSwndCapture() const { return 0; }
    // Keys go to the focused window; 0 clears the focus.
    virtual void OnSetSwndFocus(SWND) {}
    virtual SWND GetFocus() const { return 0; }
    virtual SWND GetHover() const { return 0; }
    // True while the focused window shows its focus ring: after the user
    // moved about with the keyboard, until the next mouse press.
    virtual bool IsFocusCueShown() const { return false; }

    // --- window timers (WM_TIMER with the window's id), on the container's
    // own timers; setting an id again restarts it ---
    virtual BOOL RegisterSwndTimer(SWND, UINT /*id*/, UINT /*elapseMs*/) { return FALSE; }
    virtual BOOL UnregisterSwndTimer(SWND, UINT /*id*/) { return FALSE; }
    virtual BOOL RegisterTimelineHandler(ITimelineHandler*) { return FALSE; }
    virtual BOOL UnregisterTimelineHandler(ITimelineHandler*) { return FALSE; }

    virtual IAcceleratorMgr* GetAcceleratorMgr() { return nullptr; }
    // The loop that runs the container's messages (a modal dialog's own).
    virtual SMessageLoop* GetMsgLoop() { return nullptr; }
    virtual int GetScale() const { return 100; }
    // The cursor over the window under the pointer: "arrow", "hand", "ibeam",
    // "wait", "cross", "sizewe", "sizens", "sizenwse", "sizenesw", "sizeall",
    // "help", "no".
    virtual void SetSwndCursor(const std::wstring& /*name*/) {}
    // A window is being destroyed (WM_DESTROY): its timers end, and it loses
    // capture, focus and hover. Windows that leave otherwise are let go when
    // the container next meets them (it resolves windows by SWND and checks
    // that they are still its own).
    virtual void OnSwndLeave(SWindow*) {}
    // The root's content changed; a container that takes its size from the
    // content measures it again.
    virtual void OnRootContentChanged() {}
    // Files dragged onto the window go to `target` (kit/host/drag_drop.h);
    // the registration holds a reference and ends when the window goes.
    virtual BOOL RegisterDragDrop(SWND, IDropTarget* /*target*/) { return FALSE; }
    virtual BOOL RevokeDragDrop(SWND) { return FALSE; }
};

}  // namespace kit
