/*
 * Lays out and paints a box plus text for check-style controls. BoxSize gives the skin's size or a
 * scaled plain square, and GetBoxRect centres that box vertically inside the padding. OnPaint
 * draws the box by GetBoxState, through the skin or the subclass's DrawPlainBox, then draws the
 * text after a gap. GetDesiredSize reserves the same box and gap before measuring the text.
 * SCheckBox toggles on click and draws a tick when checked.
 */
#include "kit/ctrl/scheck_box.h"

#include <algorithm>

#include "kit/ctrl/plain_look.h"
#include "kit/skin/skin_pool.h"

namespace kit {

using namespace plain;

namespace {

// The plain box: 16 px at 100 %, a 4 px gap before the text.
constexpr int kPlainBox = 16;
constexpr int kGap = 4;

}  // namespace

SCheckBoxBase::SCheckBoxBase() {
    GetStyle().SetTextAlign(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

HRESULT SCheckBoxBase::OnAttrSkin(const std::wstring& value, BOOL loading) {
    m_skinName = value;
    // Outside loading, a new skin can change the box size, so a new layout is requested.
    if (!loading) RequestRelayout();
    return S_OK;
}

ISkinObj* SCheckBoxBase::GetBoxSkin() const {
    return m_skinName.empty() ? nullptr : GETSKIN(m_skinName, GetScale());
}

// Example: checked and hovered gives 5 with an 8-state skin or with no skin, and 2 with a 4-state
// skin. Checked and disabled with a 4-state skin stays 3.
int SCheckBoxBase::GetBoxState() const {
    int state = 0;
    if (IsDisabled(TRUE)) {
        state = 3;
    } else if (GetState() & WndState_PushDown) {
        state = 2;
    } else if (GetState() & WndState_Hover) {
        state = 1;
    }
    if (!IsChecked()) return state;
    const ISkinObj* skin = GetBoxSkin();
    if (!skin || skin->GetStates() >= 8) return state + 4;
    // Few states: checked shows pushed, but disabled stays disabled.
    return state == 3 ? 3 : 2;
}

CSize SCheckBoxBase::BoxSize() const {
    if (const ISkinObj* skin = GetBoxSkin()) {
        const CSize size = skin->GetSkinSize();
        if (size.cx > 0 && size.cy > 0) return size;
    }
    // At scale 125 the plain box is (16*125+50)/100 = 20 px and the gap is 5 px.
    const int edge = Scaled(kPlainBox, GetScale());
    return CSize(edge, edge);
}

int SCheckBoxBase::TextGap() const {
    return Scaled(kGap, GetScale());
}

CRect SCheckBoxBase::GetBoxRect() const {
    CRect client = GetClientRect();
    client.DeflateRect(GetStyle().GetPadding(GetScale()));
    const CSize size = BoxSize();
    const int top = client.top + (client.Height() - size.cy) / 2;
    return CRect(client.left, top, client.left + size.cx, top + size.cy);
}

void SCheckBoxBase::OnPaint(IRenderTarget* rt) {
    const CRect box = GetBoxRect();
    if (const ISkinObj* skin = GetBoxSkin()) {
        skin->DrawByState(rt, box, GetBoxState(), GetStyle().GetAlpha());
    } else {
        DrawPlainBox(rt, box);
    }
    const std::wstring text = GetWindowText();
    if (text.empty()) return;
    CRect rect = GetClientRect();
    rect.DeflateRect(GetStyle().GetPadding(GetScale()));
    rect.left = box.right + TextGap();
    if (rect.left >= rect.right) return;
    SPainter painter;
    // Brackets the text with the window's font and colour set-up, which includes the grey for a
    // disabled control.
    BeforePaint(rt, painter);
    DrawText(rt, text, rect, GetTextAlign());
    AfterPaint(rt, painter);
}

CSize SCheckBoxBase::GetDesiredSize(int widthHint, int heightHint) {
    const CSize box = BoxSize();
    // The gap is reserved only when there is text. With widthHint 200, a 20 px box and a 5 px gap,
    // the text is measured in 175 px. A negative hint is passed on as -1.
    const int extra = box.cx + (GetWindowText().empty() ? 0 : TextGap());
    CSize size =
        SWindow::GetDesiredSize(widthHint < 0 ? -1 : std::max(0, widthHint - extra), heightHint);
    const CRect margin = GetStyle().GetMargin(GetScale());
    const CRect padding = GetStyle().GetPadding(GetScale());
    size.cx += extra;
    // The height is at least the box plus margins and padding, so a control with small text still
    // fits its box.
    size.cy =
        std::max<int>(size.cy, box.cy + margin.top + margin.bottom + padding.top + padding.bottom);
    return size;
}

void SCheckBox::OnClick() {
    // The check changes before the command fires, so command handlers see the new state.
    SetCheck(!IsChecked());
    FireCommand();
}

void SCheckBox::DrawPlainBox(IRenderTarget* rt, const CRect& box) {
    const bool disabled = IsDisabled(TRUE);
    const int radius = Scaled(3, GetScale());
    const int pen = std::max(1, Scaled(1, GetScale()));
    if (IsChecked()) {
        const COLORREF fill = disabled                           ? kDisabled
                              : (GetState() & WndState_PushDown) ? kAccentDark
                                                                 : kAccent;
        rt->FillRoundRect(box, CSize(radius, radius), fill);
        // The tick: down to the lower third, then up to the right.
        const CPoint a(box.left + box.Width() * 4 / 16, box.top + box.Height() * 8 / 16);
        const CPoint b(box.left + box.Width() * 7 / 16, box.top + box.Height() * 11 / 16);
        const CPoint c(box.left + box.Width() * 12 / 16, box.top + box.Height() * 5 / 16);
        const int tick = std::max(2, Scaled(2, GetScale()));
        rt->DrawLine(a, b, kWhite, tick);
        rt->DrawLine(b, c, kWhite, tick);
        return;
    }
    const COLORREF border = disabled                                              ? kDisabled
                            : (GetState() & (WndState_Hover | WndState_PushDown)) ? kAccent
                                                                                  : kBorder;
    rt->FillRoundRect(box, CSize(radius, radius), kWhite);
    rt->DrawRoundRect(box, CSize(radius, radius), border, pen);
}

}  // namespace kit
