/*
 * Makes a button-based text act as a hyperlink: a hand cursor, accent text colours and an
 * underline while hovered. OnPaint lets the base draw the text, then repeats BeforePaint so the
 * render target holds the text colour the underline uses, and closes with AfterPaint.
 */
#include "kit/ctrl/slink.h"

#include <algorithm>

#include "kit/ctrl/plain_look.h"
#include "kit/gfx/render_target.h"

namespace kit {

BOOL SLink::OnUpdateCursor(const CPoint& pt) {
    // A cursor the base chooses, such as one the style names, wins over the hand.
    if (SButtonBase::OnUpdateCursor(pt)) return TRUE;
    if (!GetContainer()) return FALSE;
    GetContainer()->SetSwndCursor(L"hand");
    return TRUE;
}

void SLink::BeforePaint(IRenderTarget* rt, SPainter& painter) {
    SButtonBase::BeforePaint(rt, painter);
    if (IsDisabled(TRUE)) return;
    // A link looks like one unless its own style gives it colours.
    if (GetStyle().GetTextColor(0) == CR_INVALID) {
        // State index 0 gets the plain accent; every other state index gets the darker one.
        rt->SetTextColor(GetStateIndex() == 0 ? plain::kAccent : plain::kAccentDark);
    }
}

void SLink::OnPaint(IRenderTarget* rt) {
    SButtonBase::OnPaint(rt);
    if (!(GetState() & WndState_Hover) || IsDisabled(TRUE)) return;
    const std::wstring text = GetWindowText();
    if (text.empty()) return;
    SPainter painter;
    BeforePaint(rt, painter);
    CRect area = GetClientRect();
    area.DeflateRect(GetStyle().GetPadding(GetScale()));
    CRect measured = area;
    // DT_CALCRECT only measures into the copy and draws nothing, so area keeps the full padded
    // box.
    DrawText(rt, text, measured, GetTextAlign() | DT_CALCRECT);
    // Place the measured line where the text was drawn.
    const UINT align = GetTextAlign();
    int left = area.left;
    if (align & DT_CENTER) left = area.left + (area.Width() - measured.Width()) / 2;
    if (align & DT_RIGHT) left = area.right - measured.Width();
    int bottom = area.top + measured.Height();
    if (align & DT_VCENTER) bottom = area.top + (area.Height() + measured.Height()) / 2;
    if (align & DT_BOTTOM) bottom = area.bottom;
    // Raised by one pen width so the line stays inside the text's bottom edge.
    const int y = bottom - plain::Pen(GetScale());
    rt->DrawLine(CPoint(left, y), CPoint(left + std::min(measured.Width(), area.Width()), y),
                 rt->GetTextColor(), plain::Pen(GetScale()));
    AfterPaint(rt, painter);
}

}  // namespace kit
