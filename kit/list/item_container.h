#pragma once

// What a row panel (SItemPanel) asks of the list that hosts it. The list
// routes input into its panels and paints them; a panel turns to its list
// for the mouse capture, for its place on the host, for repainting and
// when its content wants a new size.

#include "kit/core/geometry.h"

namespace kit {

class SItemPanel;

class IItemContainer {
public:
    virtual ~IItemContainer() = default;

    // A window inside `item` took (capture TRUE) or released the mouse: the
    // list sends the mouse to that panel wherever the pointer is, and holds
    // the host's capture meanwhile.
    virtual void OnItemSetCapture(SItemPanel* item, BOOL capture) = 0;
    // The panel's rectangle in host client coordinates; FALSE when the panel
    // shows no row now.
    virtual BOOL OnItemGetRect(const SItemPanel* item, CRect& rect) const = 0;
    // TRUE when repaints of panels are collected and done with the list's
    // next paint (the only way the kit paints; a list may answer FALSE
    // while it paints, so that changes made during its paint are dropped).
    virtual BOOL IsItemRedrawDelay() const = 0;
    // The panel's content changed its wanted size (flexible rows measure it
    // again).
    virtual void OnItemRequestRelayout(SItemPanel* item) = 0;
};

}  // namespace kit
