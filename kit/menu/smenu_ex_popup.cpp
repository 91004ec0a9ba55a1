/*
 * Lays out one menu level as a column of rows, where separators take sepHeight and other items
 * take itemHeight. The rows sit inside the client area, shrunk by the padding and, when neither a
 * background skin nor a colour is set, by the default panel's border and inset. GetMetrics derives
 * that geometry on each call, and measuring, GetItemRect, HitTest and painting all build on it, so
 * a change there moves all four together. Pointer moves and button releases go to the listener
 * given by SetMenu; a view that has loaded its own "menu" resource and has no listener lights its
 * rows itself. Painting draws the default rounded panel, then each row inside the clip box:
 * background, mark or icon, text and sub-menu arrow, each from a named skin when one resolves,
 * otherwise from built-in colours and strokes.
 */
#include "kit/menu/smenu_ex_popup.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "kit/app/application.h"
#include "kit/core/ui_thread.h"
#include "kit/ctrl/plain_look.h"
#include "kit/gfx/gfx_res.h"
#include "kit/msg/message_loop.h"
#include "kit/msg/screen_service.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {

// The default look: a white rounded panel with a thin grey border, a soft
// blue highlight, grey separators and disabled texts.
constexpr COLORREF kPanelColor = plain::kWhite;
constexpr COLORREF kBorderColor = RGBOPAQUE(0xC8, 0xC8, 0xC8);
constexpr COLORREF kHoverColor = RGBOPAQUE(0xDD, 0xE8, 0xF6);
constexpr COLORREF kSepColor = RGBOPAQUE(0xE2, 0xE2, 0xE2);
constexpr COLORREF kText = RGBOPAQUE(0x1F, 0x1F, 0x1F);
constexpr COLORREF kDisabledText = plain::kDisabledText;

}  // namespace

// --- the view ---

SMenuExView::SMenuExView() = default;
SMenuExView::~SMenuExView() = default;

// The resource is loaded into a fresh menu first, so a failed load returns E_INVALIDARG and leaves
// the current menu in place. The menu's root attributes are then applied to the view. The listener
// is cleared so OnMouseMove takes its own-menu branch, and the relayout is requested only outside
// XML loading.
HRESULT SMenuExView::OnAttrMenu(const std::wstring& value, BOOL loading) {
    auto menu = std::make_unique<SMenuEx>();
    if (!menu->LoadMenu(value)) return E_INVALIDARG;
    m_ownMenu = std::move(menu);
    for (const auto& [name, attrValue] : m_ownMenu->GetEffectiveAttributes()) {
        SetAttribute(name, attrValue, TRUE);
    }
    m_menu = m_ownMenu.get();
    m_listener = nullptr;
    m_highlight = -1;
    if (!loading) RequestRelayout();
    return S_OK;
}

// The highlight resets because indexes of the previous menu mean nothing for the new one.
void SMenuExView::SetMenu(SMenuEx* menu, IMenuExViewListener* listener) {
    m_menu = menu;
    m_listener = listener;
    m_highlight = -1;
    Invalidate();
}

// True when any non-separator item has an icon index of 0 or more, or carries MF_CHECKED or
// MFT_RADIOCHECK. GetMetrics uses it to choose the automatic text offset: 34 instead of 14, before
// scaling.
bool SMenuExView::HasMarksOrIcons() const {
    if (!m_menu) return false;
    for (int i = 0; i < m_menu->GetMenuItemCount(); ++i) {
        const SMenuEx::Item* item = m_menu->GetItem(i);
        if (item->separator) continue;
        if (item->icon >= 0 || (item->state & (MF_CHECKED | MFT_RADIOCHECK))) return true;
    }
    return false;
}

// Only in this case does the view paint its own panel, and the metrics then reserve a 1 px border
// plus a scaled 4 px inset on every side.
bool SMenuExView::UsesDefaultPanel() const {
    return !GetBkgndSkin() && GetStyle().GetBkgndColor() == CR_INVALID;
}

SMenuExView::Metrics SMenuExView::GetMetrics() const {
    const int scale = GetScale();
    Metrics m;
    m.area = GetClientRect();
    m.area.DeflateRect(GetStyle().GetPadding(scale));
    if (UsesDefaultPanel()) {
        const int inset = 1 + plain::Scaled(4, scale);
        m.area.DeflateRect(inset, inset, inset, inset);
    }
    // Both heights are at least 1 px, so a zero or negative setting still gives every row a
    // height, and GetItemRect's running sum always moves down.
    m.itemHeight = std::max(1, m_itemHeight.ToPixel(scale));
    m.sepHeight = std::max(1, m_sepHeight.ToPixel(scale));
    // A negative m_textX, which is the -1 px default, means the offset is chosen by content rather
    // than taken from the attribute.
    if (m_textX.GetSize() < 0) {
        m.textX = plain::Scaled(HasMarksOrIcons() ? 34 : 14, scale);
    } else {
        m.textX = m_textX.ToPixelValue(scale);
    }
    m.textRight = std::max(0, m_textRight.ToPixel(scale));
    bool anySub = false;
    // The arrow column is reserved on every row as soon as any item has a sub-menu, so all texts
    // end at the same right edge.
    for (int i = 0; m_menu && i < m_menu->GetMenuItemCount(); ++i) {
        anySub = anySub || m_menu->GetItem(i)->subMenu != nullptr;
    }
    m.arrowWidth = anySub ? plain::Scaled(16, scale) : 0;
    return m;
}

// Out-of-range indexes and a missing menu give an empty text. Without an application object the
// raw text is shown untranslated.
std::wstring SMenuExView::ItemText(int index) const {
    const SMenuEx::Item* item = m_menu ? m_menu->GetItem(index) : nullptr;
    if (!item) return {};
    const SApplication* app = SApplication::getSingletonPtr();
    return app ? app->tr(item->text, m_menu->GetTrCtx()) : item->text;
}

// Both hints are ignored. The height is the sum of all row heights; for example two items at 30
// and one separator at 9 give 69, plus the vertical extras. The width is the widest text, measured
// with DT_CALCRECT inside a 100000-pixel square, plus the text offset, textRight, the arrow column
// and the horizontal extras. BeforePaint and AfterPaint bracket the loop so texts are measured
// with the view's own font. Without a measure target, no text is measured and the width comes only
// from the fixed parts.
CSize SMenuExView::GetDesiredSize(int, int) {
    const int scale = GetScale();
    const Metrics m = GetMetrics();
    int textWidth = 0;
    int height = 0;
    IRenderTarget* rt = GetMeasureTarget();
    SPainter painter;
    if (rt) BeforePaint(rt, painter);
    for (int i = 0; m_menu && i < m_menu->GetMenuItemCount(); ++i) {
        const SMenuEx::Item* item = m_menu->GetItem(i);
        height += item->separator ? m.sepHeight : m.itemHeight;
        if (item->separator || !rt) continue;
        const std::wstring text = ItemText(i);
        if (text.empty()) continue;
        CRect rect(0, 0, 100000, 100000);
        DrawText(rt, text, rect, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX | DT_CALCRECT);
        textWidth = std::max(textWidth, static_cast<int>(rect.Width()));
    }
    if (rt) AfterPaint(rt, painter);
    // What lies around the rows: margin, padding and the default panel's
    // border and inset.
    const CRect margin = GetStyle().GetMargin(scale);
    const CRect padding = GetStyle().GetPadding(scale);
    int extraW = margin.left + margin.right + padding.left + padding.right;
    int extraH = margin.top + margin.bottom + padding.top + padding.bottom;
    if (UsesDefaultPanel()) {
        extraW += 2 * (1 + plain::Scaled(4, scale));
        extraH += 2 * (1 + plain::Scaled(4, scale));
    }
    int width = m.textX + textWidth + m.textRight + m.arrowWidth + extraW;
    // minWidth is applied before maxWidth, so when the two conflict the maximum wins: content of
    // 420 with a minimum of 100 and a maximum of 300 gives 300. A special or non-positive maxWidth
    // sets no cap.
    if (!m_minWidth.IsSpecial()) width = std::max(width, m_minWidth.ToPixel(scale));
    if (!m_maxWidth.IsSpecial() && m_maxWidth.ToPixel(scale) > 0) {
        width = std::min(width, m_maxWidth.ToPixel(scale));
    }
    return CSize(width, height + extraH);
}

// Sums the heights of all earlier rows from area.top, so each call costs time in proportion to the
// index. Rows span the area's width and are not cut off at its bottom.
CRect SMenuExView::GetItemRect(int index) const {
    if (!m_menu || index < 0 || index >= m_menu->GetMenuItemCount()) return CRect();
    const Metrics m = GetMetrics();
    int top = m.area.top;
    for (int i = 0; i < index; ++i) {
        top += m_menu->GetItem(i)->separator ? m.sepHeight : m.itemHeight;
    }
    const int h = m_menu->GetItem(index)->separator ? m.sepHeight : m.itemHeight;
    return CRect(m.area.left, top, m.area.right, top + h);
}

// Separators are returned too; callers filter out rows that cannot be selected. Points above the
// first row or below the last row, inside the padding, give -1.
int SMenuExView::HitTest(CPoint pt) const {
    if (!m_menu || !GetClientRect().PtInRect(pt)) return -1;
    for (int i = 0; i < m_menu->GetMenuItemCount(); ++i) {
        CRect row = GetItemRect(i);
        // The whole width of the panel counts, not only the rows' inset part.
        row.left = GetClientRect().left;
        row.right = GetClientRect().right;
        if (row.PtInRect(pt)) return i;
    }
    return -1;
}

// Only the sign of step counts. A start outside the range begins just past the matching end, so
// the first step lands on 0 (forward) or n-1 (backward). The loop checks each index once, the
// start itself last: with n=5, from=4 and step=1 it checks 0, 1, 2, 3 and 4.
int SMenuExView::NextSelectable(int from, int step) const {
    const int n = m_menu ? m_menu->GetMenuItemCount() : 0;
    if (n == 0 || step == 0) return -1;
    int i = from < 0 || from >= n ? (step > 0 ? -1 : n) : from;
    for (int k = 0; k < n; ++k) {
        i += step > 0 ? 1 : -1;
        if (i >= n) i = 0;
        if (i < 0) i = n - 1;
        if (m_menu->GetItem(i)->IsSelectable()) return i;
    }
    return -1;
}

// Only the old and new rows are invalidated, and a repeated index repaints nothing. An
// out-of-range index yields an empty rectangle to invalidate.
void SMenuExView::SetHighlight(int index) {
    if (index == m_highlight) return;
    const int old = std::exchange(m_highlight, index);
    if (old >= 0) InvalidateRect(GetItemRect(old));
    if (index >= 0) InvalidateRect(GetItemRect(index));
}

void SMenuExView::OnLButtonDown(UINT, CPoint) {
    // A press inside a menu neither focuses nor captures; the release chooses.
}

// Separators and rows that cannot be selected are reported as -1. With a listener, the listener
// decides what lights up; a view with neither a listener nor its own menu ignores the pointer.
void SMenuExView::OnMouseMove(UINT, CPoint pt) {
    const int index = HitTest(pt);
    const SMenuEx::Item* item = m_menu ? m_menu->GetItem(index) : nullptr;
    const int lit = item && item->IsSelectable() ? index : -1;
    if (m_listener) {
        m_listener->OnMenuHover(this, lit);
    } else if (m_ownMenu) {
        SetHighlight(lit);
    }
}

// Only a listener is told; a previewing view keeps its last highlight.
void SMenuExView::OnMouseLeave() {
    SWindow::OnMouseLeave();
    if (m_listener) m_listener->OnMenuHover(this, -1);
}

// Both left and right releases arrive here, and the raw hit, including -1 or a separator, is
// passed on for the listener to filter.
void SMenuExView::OnButtonUp(UINT, CPoint pt) {
    if (m_listener) m_listener->OnMenuClick(this, HitTest(pt));
}

// The rounded panel's radius is clamped to at least 0. The border uses the style's border colour
// when one is set, otherwise the default grey.
BOOL SMenuExView::OnEraseBkgnd(IRenderTarget* rt) {
    if (!UsesDefaultPanel()) return SWindow::OnEraseBkgnd(rt);
    const CRect client = GetClientRect();
    const int r = std::max(0, m_radius.ToPixel(GetScale()));
    const COLORREF border =
        GetStyle().GetBorderColor() != CR_INVALID ? GetStyle().GetBorderColor() : kBorderColor;
    rt->FillRoundRect(client, CSize(r, r), kPanelColor);
    rt->DrawRoundRect(client, CSize(r, r), border, 1);
    return TRUE;
}

// Rows outside the clip box are skipped, so SetHighlight's two-row invalidation repaints only
// those rows.
void SMenuExView::OnPaint(IRenderTarget* rt) {
    if (!m_menu) return;
    const Metrics m = GetMetrics();
    SPainter painter;
    BeforePaint(rt, painter);
    const CRect clip = rt->GetClipBox();
    for (int i = 0; i < m_menu->GetMenuItemCount(); ++i) {
        const CRect row = GetItemRect(i);
        if ((row & clip).IsRectEmpty()) continue;
        DrawItem(rt, i, row, m);
    }
    AfterPaint(rt, painter);
}

// The row state is 0 for normal, 1 for highlighted and 3 for disabled. The same number selects the
// item skin's state and the style's text colour, and a disabled row is never highlighted.
void SMenuExView::DrawItem(IRenderTarget* rt, int index, const CRect& row, const Metrics& m) {
    const int scale = GetScale();
    const SMenuEx::Item& item = *m_menu->GetItem(index);
    const BYTE alpha = GetStyle().GetAlpha();
    if (item.separator) {
        // A separator skin is drawn at its own height (at least 1 px), centred vertically.
        // Otherwise a 1 px line is drawn at the row's middle, inset by a scaled 8 px on each side.
        if (ISkinObj* skin = m_sepSkin.empty() ? nullptr : GETSKIN(m_sepSkin, scale)) {
            const int h = std::max(1, static_cast<int>(skin->GetSkinSize().cy));
            const int top = row.top + (row.Height() - h) / 2;
            skin->DrawByState(rt, CRect(row.left, top, row.right, top + h), 0, alpha);
        } else {
            const int y = row.top + row.Height() / 2;
            const int inset = plain::Scaled(8, scale);
            rt->FillSolidRect(CRect(row.left + inset, y, row.right - inset, y + 1),
                              m_colorSep != CR_INVALID ? m_colorSep : kSepColor);
        }
        return;
    }
    const bool enabled = item.IsEnabled();
    const bool highlighted = index == m_highlight && enabled;
    const int state = !enabled ? 3 : (highlighted ? 1 : 0);

    // The row's background.
    if (ISkinObj* skin = m_itemSkin.empty() ? nullptr : GETSKIN(m_itemSkin, scale)) {
        // Disabled rows get a skin background only when the skin has a fourth state.
        if (state != 3 || skin->GetStates() > 3) skin->DrawByState(rt, row, state, alpha);
    } else if (highlighted) {
        const int r = plain::Scaled(4, scale);
        rt->FillRoundRect(row, CSize(r, r),
                          m_colorItemHover != CR_INVALID ? m_colorItemHover : kHoverColor);
    }

    // The text colour for the state.
    const SwndStyle& style = GetStyle();
    // By the row's state, not the view's (which is hovered as a whole).
    COLORREF color = style.GetTextColor(0);
    // The normal colour falls back from the style's state-0 colour to the parent's text colour,
    // then to the default dark text.
    if (color == CR_INVALID) color = GetParent() ? GetParent()->GetStyleTextColor() : kText;
    if (!enabled) {
        const COLORREF own = style.GetTextColor(3);
        // The style's disabled colour counts only when it differs from the normal one, so a style
        // that sets one colour for every state still greys out disabled rows.
        color = (own != CR_INVALID && own != style.GetTextColor(0)) ? own : kDisabledText;
    } else if (highlighted && style.GetTextColor(1) != CR_INVALID) {
        color = style.GetTextColor(1);
    }

    // Mark or icon, left of the text.
    const int cellSize = plain::Scaled(16, scale);
    const int cellLeft = row.left + std::max(0, m_iconX.ToPixelValue(scale));
    const CRect cell(cellLeft, row.top + (row.Height() - cellSize) / 2, cellLeft + cellSize,
                     row.top + (row.Height() - cellSize) / 2 + cellSize);
    if (item.state & MF_CHECKED) {
        DrawMark(rt, item, cell, color);
    } else if (item.icon >= 0 && !m_iconSkin.empty()) {
        if (ISkinObj* icons = GETSKIN(m_iconSkin, scale)) {
            const CSize size = icons->GetSkinSize();
            const int top = row.top + (row.Height() - size.cy) / 2;
            // The icon is drawn at the icon skin's own size from the cell's left edge, not fitted
            // into the cell.
            icons->DrawByIndex(rt, CRect(CPoint(cellLeft, top), size), item.icon, alpha);
        }
    }

    // The text.
    const std::wstring text = ItemText(index);
    if (!text.empty()) {
        // The text runs from the text offset to the row's right edge, less textRight and the arrow
        // column, and is skipped when no width remains. Long texts end in an ellipsis, for example
        // when maxWidth narrows the view.
        CRect textRect(row.left + m.textX, row.top, row.right - m.textRight - m.arrowWidth,
                       row.bottom);
        if (textRect.right > textRect.left) {
            const COLORREF old = rt->SetTextColor(color);
            DrawText(rt, text, textRect,
                     DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                         static_cast<UINT>(m_align));
            rt->SetTextColor(old);
        }
    }

    // The sub-menu arrow.
    if (item.subMenu) {
        // The arrow takes the reserved column at the row's right end and the row's state.
        const CRect arrow(row.right - m.arrowWidth, row.top, row.right, row.bottom);
        DrawArrow(rt, arrow, state, color);
    }
}

// Called only for checked items. MFT_RADIOCHECK picks radioSkin; without one it falls back to
// checkSkin with state 1, which separates radio from check. A skin with an empty size is drawn at
// the cell's size, centred. Without any skin, a radio item gets a filled dot at least 4 px across
// and a check item gets two strokes.
void SMenuExView::DrawMark(IRenderTarget* rt, const SMenuEx::Item& item, const CRect& cell,
                           COLORREF color) {
    const int scale = GetScale();
    const bool radio = (item.state & MFT_RADIOCHECK) != 0;
    const std::wstring& skinName = radio && !m_radioSkin.empty() ? m_radioSkin : m_checkSkin;
    if (ISkinObj* skin = skinName.empty() ? nullptr : GETSKIN(skinName, scale)) {
        CSize size = skin->GetSkinSize();
        if (size.cx <= 0 || size.cy <= 0) size = cell.Size();
        const CPoint centre = cell.CenterPoint();
        const CRect at(CPoint(centre.x - size.cx / 2, centre.y - size.cy / 2), size);
        skin->DrawByState(rt, at, radio && skinName == m_checkSkin ? 1 : 0, GetStyle().GetAlpha());
        return;
    }
    if (radio) {
        const int d = std::max(4, plain::Scaled(6, scale));
        const CPoint c = cell.CenterPoint();
        rt->FillEllipse(CRect(c.x - d / 2, c.y - d / 2, c.x - d / 2 + d, c.y - d / 2 + d), color);
        return;
    }
    // A check mark of two strokes.
    const int w = cell.Width();
    const int h = cell.Height();
    // The pen width is 3/200 of the scale, rounded: 2 px at 100 and at 150, 3 px at 200.
    const int pen = std::max(1, (scale * 3 + 100) / 200);
    const CPoint a(cell.left + w * 2 / 10, cell.top + h * 5 / 10);
    const CPoint b(cell.left + w * 4 / 10, cell.top + h * 7 / 10);
    const CPoint c(cell.left + w * 8 / 10, cell.top + h * 3 / 10);
    rt->DrawLine(a, b, color, pen);
    rt->DrawLine(b, c, color, pen);
}

// An arrow skin with an empty size is drawn as a square as wide as the cell. The fallback chevron
// is half tall on each side of the centre with its tip half to the right.
void SMenuExView::DrawArrow(IRenderTarget* rt, const CRect& cell, int state, COLORREF color) {
    const int scale = GetScale();
    if (ISkinObj* skin = m_arrowSkin.empty() ? nullptr : GETSKIN(m_arrowSkin, scale)) {
        CSize size = skin->GetSkinSize();
        if (size.cx <= 0 || size.cy <= 0) size = CSize(cell.Width(), cell.Width());
        const CPoint centre = cell.CenterPoint();
        skin->DrawByState(rt, CRect(CPoint(centre.x - size.cx / 2, centre.y - size.cy / 2), size),
                          state, GetStyle().GetAlpha());
        return;
    }
    // A small chevron pointing right.
    const int half = std::max(2, plain::Scaled(4, scale));
    // The pen width is the scale in hundreds, rounded: 1 px at 100, 2 px at 150, 3 px at 250.
    const int pen = std::max(1, (scale + 50) / 100);
    const CPoint c = cell.CenterPoint();
    const CPoint top(c.x - half / 2, c.y - half);
    const CPoint tip(c.x + half / 2, c.y);
    const CPoint bottom(c.x - half / 2, c.y + half);
    rt->DrawLine(top, tip, color, pen);
    rt->DrawLine(tip, bottom, color, pen);
}

}  // namespace kit
