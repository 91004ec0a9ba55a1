/*
 * Draws the two custom windows of the message box layout: a push button and an icon badge. When
 * the button has no background skin, it paints its own rounded frame, with a look chosen from its
 * state index, its default flag, its focus and its flat flag. The icon maps an MB_ICON* type to a
 * kind and paints that kind as a filled circle with a centred glyph. Both setters repaint only
 * when the value changes.
 */
#include "kit/svc/msgbox_parts.h"

#include "kit/core/color.h"
#include "kit/ctrl/plain_look.h"
#include "kit/gfx/gfx_res.h"
#include "kit/svc/message_box.h"

namespace kit {
namespace {

constexpr COLORREF kAccent = plain::kAccent;

// Rounds v * scale / 100 to the nearest whole number, with scale in hundredths: Scaled(4, 150) =
// (600 + 50) / 100 = 6, and Scaled(2, 125) = 3.
int Scaled(int v, int scale) {
    return (v * scale + 50) / 100;
}

}  // namespace

void SMsgBoxButton::SetDefault(bool isDefault) {
    if (m_default == isDefault) return;
    m_default = isDefault;
    Invalidate();
}

BOOL SMsgBoxButton::OnEraseBkgnd(IRenderTarget* rt) {
    // A skin from the layout takes precedence over the drawn look.
    if (GetBkgndSkin()) return SButton::OnEraseBkgnd(rt);
    const CRect rc = GetClientRect();
    const int scale = GetScale();
    const CSize radius(Scaled(4, scale), Scaled(4, scale));
    const int state = GetStateIndex();  // 0 normal, 1 hover, 2 pushed, 3 disabled
    // A flat button fills only when hovered or pushed; it returns TRUE in the normal and disabled
    // states too, so that nothing else paints its background.
    if (m_flat) {
        if (state == 1 || state == 2) {
            rt->FillRoundRect(
                rc, radius, state == 2 ? RGBOPAQUE(0xD0, 0xD0, 0xD0) : RGBOPAQUE(0xE4, 0xE4, 0xE4));
        }
        return TRUE;
    }
    COLORREF fill = RGBOPAQUE(0xFF, 0xFF, 0xFF);
    COLORREF border = RGBOPAQUE(0xC4, 0xC4, 0xC4);
    // The disabled, pushed and hover states are tested before the default and focus case, so a
    // hovered default button takes the hover border but keeps the thicker outline.
    if (state == 3) {
        fill = RGBOPAQUE(0xF2, 0xF2, 0xF2);
        border = RGBOPAQUE(0xDC, 0xDC, 0xDC);
    } else if (state == 2) {
        fill = RGBOPAQUE(0xD6, 0xE4, 0xF7);
        border = kAccent;
    } else if (state == 1) {
        fill = RGBOPAQUE(0xEB, 0xF2, 0xFC);
        border = RGBOPAQUE(0x7A, 0xA7, 0xE0);
    } else if (m_default || IsFocused()) {
        border = kAccent;
    }
    rt->FillRoundRect(rc, radius, fill);
    // Outlines lie inside the rectangle.
    const int width = (m_default || IsFocused()) && state != 3 ? Scaled(2, scale) : 1;
    rt->DrawRoundRect(rc, radius, border, width);
    return TRUE;
}

void SMsgBoxIcon::SetKind(Kind kind) {
    if (m_kind == kind) return;
    m_kind = kind;
    Invalidate();
}

SMsgBoxIcon::Kind SMsgBoxIcon::KindOf(UINT type) {
    // Only the icon nibble counts: MB_ICONHAND | MB_YESNO (0x14) gives Error, and a nibble such as
    // 0x50 gives None.
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return Kind::Error;
        case MB_ICONQUESTION:
            return Kind::Question;
        case MB_ICONEXCLAMATION:
            return Kind::Warning;
        case MB_ICONASTERISK:
            return Kind::Info;
        default:
            return Kind::None;
    }
}

void SMsgBoxIcon::OnPaint(IRenderTarget* rt) {
    if (m_kind == Kind::None) return;
    CRect rc = GetClientRect();
    // Centres the largest square: a 40 x 30 client area gives side 30 at left + 5, top + 0.
    const int side = std::min(rc.Width(), rc.Height());
    rc = CRect(CPoint(rc.left + (rc.Width() - side) / 2, rc.top + (rc.Height() - side) / 2),
               CSize(side, side));
    COLORREF badge = kAccent;
    const wchar_t* glyph = L"i";
    switch (m_kind) {
        case Kind::Error:
            badge = RGBOPAQUE(0xD9, 0x30, 0x25);
            glyph = L"\u00D7";
            break;
        case Kind::Question:
            glyph = L"?";
            break;
        case Kind::Warning:
            badge = RGBOPAQUE(0xE8, 0x9C, 0x00);
            glyph = L"!";
            break;
        default:
            break;
    }
    rt->FillEllipse(rc, badge);
    // The glyph at about two thirds of the badge.
    const SAutoRefPtr<IFont> old = rt->SelectFont(
        GetFontBySpec(L"bold:1,size:" + std::to_wstring(side * 60 / GetScale()), GetScale()));
    const COLORREF oldColor = rt->SetTextColor(RGBOPAQUE(0xFF, 0xFF, 0xFF));
    rt->DrawText(glyph, rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    rt->SetTextColor(oldColor);
    rt->SelectFont(old);
}

}  // namespace kit
