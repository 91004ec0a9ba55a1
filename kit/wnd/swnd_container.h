#pragma once

// What a window tree asks of the thing that holds it (a host window, or an
// item panel inside a list): where events go after the tree, the host's
// handle, the scale and translation context of its texts, and repainting.

#include <string>

#include "kit/core/geometry.h"

namespace kit {

class EventArgs;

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
};

}  // namespace kit
