#pragma once

// "link": a text that acts like a hyperlink: the hand cursor over it
// (unless the style names another), text colours by state from the style
// (the accent colour when the style has none), underlined while hovered,
// and a click (or Enter/Space when focused, or its accelerator) fires the
// command event. A tab stop: every link does something.

#include "kit/ctrl/sbutton.h"

namespace kit {

class SLink : public SButtonBase {
    SOUI_CLASS_NAME(SButtonBase, L"link")

public:
    BOOL IsTabStop() const override { return TRUE; }
    BOOL OnUpdateCursor(const CPoint& pt) override;
    void BeforePaint(IRenderTarget* rt, SPainter& painter) override;

protected:
    void OnPaint(IRenderTarget* rt) override;
};

}  // namespace kit
