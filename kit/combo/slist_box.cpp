/*
 * Keeps the rows of a list box in one vector and maps them onto a scrolled panel: row i starts i
 * times the item height below the top of the list rect, less the vertical scroll position. Hit
 * testing, painting, row rects and EnsureVisible all derive from GetItemHeight, GetListRect and
 * that position, and every change to the rows or the height goes through UpdateScrollBar so the
 * bar's range follows the count. The selected and hovered indices are plain integers that
 * InsertString and DeleteString keep on their rows. User input changes the selection only through
 * NotifySelChange, which fires EventLBSelChanged, while SetCurSel changes it silently.
 */
#include "kit/combo/slist_box.h"

#include <algorithm>

#include "kit/ctrl/plain_look.h"
#include "kit/gfx/gfx_res.h"
#include "kit/skin/skin_obj.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {

// Room between the image and the text, and after the text, when the
// layout leaves them unset (at 100 %).
constexpr int kTextGap = 4;
// Every row of a disabled list takes this text colour in DrawItem, overriding both the normal and
// the selected text colour.
constexpr COLORREF kDisabledText = plain::kDisabledText;

// Converts a dp count to pixels at the given scale, so the default gaps grow with the window's
// scale.
int ScaleDp(int value, int scale) {
    return SLayoutSize(static_cast<float>(value), LayoutUnit::dp).ToPixel(scale);
}

}  // namespace

// Only the odd-row colour and the normal text colour start unset (CR_INVALID): all rows share one
// background and the text keeps the painter's colour until a layout gives them.
SListBox::SListBox()
    : m_itemHeight(24, LayoutUnit::dp),
      m_crItemBg(RGBOPAQUE(0xFF, 0xFF, 0xFF)),
      m_crItemBg2(CR_INVALID),
      m_crItemSelBg(plain::kAccent),
      m_crItemHotBg(RGBOPAQUE(0xE5, 0xF1, 0xFB)),
      m_crText(CR_INVALID),
      m_crSelText(RGBOPAQUE(0xFF, 0xFF, 0xFF)) {
    // Registers the selection event that NotifySelChange fires.
    AddEvent(EventLBSelChanged::EventID, EventLBSelChanged::EventName());
    // Clicking a list should give it the arrow keys; rows read from the
    // left unless the layout says otherwise.
    SetAttribute(L"focusable", L"1", TRUE);
    SetAttribute(L"align", L"left", TRUE);
}

SListBox::~SListBox() = default;

// --- items ---

int SListBox::AddString(const std::wstring& text, int image, LPARAM data) {
    // -1 is the append position of InsertString.
    return InsertString(-1, text, image, data);
}

int SListBox::InsertString(int index, const std::wstring& text, int image, LPARAM data) {
    LBITEM item;
    item.strText = text;
    item.nImage = image;
    item.lParam = data;
    // An out-of-range index is clamped to the end, so InsertString(-1, ...) and InsertString(99,
    // ...) on a three-row list both return 3.
    if (index < 0 || index > GetCount()) index = GetCount();
    m_items.insert(m_items.begin() + index, std::move(item));
    // Shifts the selected and hovered indices when the new row lands at or before them, so both
    // stay on the same row; -1 never changes, since index is never negative here.
    if (m_iSelItem >= index) ++m_iSelItem;
    if (m_iHoverItem >= index) ++m_iHoverItem;
    UpdateScrollBar();
    Invalidate();
    return index;
}

int SListBox::InsertIconString(int index, const std::wstring& text, IBitmap* icon, LPARAM data) {
    const int at = InsertString(index, text, -1, data);
    // InsertString has already clamped the index, so `at` is valid; the image index is -1, so the
    // icon alone is drawn.
    m_items[static_cast<size_t>(at)].icon = icon;
    return at;
}

BOOL SListBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount()) return FALSE;
    // Indices after the erased row move down by one; a selection or hover on the erased row itself
    // is dropped to -1 rather than passed to a neighbour.
    m_items.erase(m_items.begin() + index);
    if (m_iSelItem == index) {
        m_iSelItem = -1;
    } else if (m_iSelItem > index) {
        --m_iSelItem;
    }
    if (m_iHoverItem == index) {
        m_iHoverItem = -1;
    } else if (m_iHoverItem > index) {
        --m_iHoverItem;
    }
    UpdateScrollBar();
    Invalidate();
    return TRUE;
}

void SListBox::DeleteAll() {
    m_items.clear();
    m_iSelItem = -1;
    m_iHoverItem = -1;
    UpdateScrollBar();
    Invalidate();
}

// Bounds-checked accessor behind the getters and setters below: each returns its not-found value
// (FALSE, empty text, -1, 0 or nullptr) for an index outside the list.
const LBITEM* SListBox::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return &m_items[static_cast<size_t>(index)];
}

BOOL SListBox::GetText(int index, std::wstring& text) const {
    const LBITEM* item = GetItem(index);
    if (!item) return FALSE;
    text = item->strText;
    return TRUE;
}

std::wstring SListBox::GetText(int index) const {
    const LBITEM* item = GetItem(index);
    return item ? item->strText : std::wstring();
}

int SListBox::GetTextLen(int index) const {
    const LBITEM* item = GetItem(index);
    return item ? static_cast<int>(item->strText.size()) : -1;
}

BOOL SListBox::SetItemText(int index, const std::wstring& text) {
    if (!GetItem(index)) return FALSE;
    m_items[static_cast<size_t>(index)].strText = text;
    // Only this row is repainted; the row height is fixed, so the scroll range does not change.
    RedrawItem(index);
    return TRUE;
}

LPARAM SListBox::GetItemData(int index) const {
    const LBITEM* item = GetItem(index);
    return item ? item->lParam : 0;
}

BOOL SListBox::SetItemData(int index, LPARAM data) {
    if (!GetItem(index)) return FALSE;
    // The data is not drawn, so nothing is repainted.
    m_items[static_cast<size_t>(index)].lParam = data;
    return TRUE;
}

int SListBox::GetItemImage(int index) const {
    const LBITEM* item = GetItem(index);
    return item ? item->nImage : -1;
}

BOOL SListBox::SetItemImage(int index, int image) {
    if (!GetItem(index)) return FALSE;
    m_items[static_cast<size_t>(index)].nImage = image;
    RedrawItem(index);
    return TRUE;
}

IBitmap* SListBox::GetItemIcon(int index) const {
    const LBITEM* item = GetItem(index);
    return item ? item->icon.get() : nullptr;
}

// --- selection and scrolling ---

BOOL SListBox::SetCurSel(int index) {
    // -1 is accepted and clears the selection; when the old selection was -1, RedrawItem ignores
    // it.
    if (index < -1 || index >= GetCount()) return FALSE;
    if (index == m_iSelItem) return TRUE;
    const int old = m_iSelItem;
    m_iSelItem = index;
    RedrawItem(old);
    RedrawItem(index);
    return TRUE;
}

// Both indices must be valid or -1; the callers pass the current selection as oldSel.
void SListBox::NotifySelChange(int oldSel, int newSel) {
    m_iSelItem = newSel;
    RedrawItem(oldSel);
    RedrawItem(newSel);
    EventLBSelChanged evt(this);
    evt.nOldSel = oldSel;
    evt.nNewSel = newSel;
    FireEvent(evt);
}

int SListBox::GetItemHeight() const {
    // At least one pixel, since GetTopIndex, HitTest and OnKeyDown divide by it.
    return std::max(1, m_itemHeight.ToPixelValue(GetScale()));
}

void SListBox::SetItemHeight(const SLayoutSize& height) {
    m_itemHeight = height;
    UpdateScrollBar();
    Invalidate();
}

CRect SListBox::GetListRect() const {
    CRect rc = GetClientRect();
    rc.DeflateRect(GetStyle().GetPadding(GetScale()));
    // Padding larger than the client area would give a negative size; clamping keeps Width() and
    // Height() at zero or more.
    rc.right = std::max(rc.right, rc.left);
    rc.bottom = std::max(rc.bottom, rc.top);
    return rc;
}

int SListBox::GetTopIndex() const {
    // Example: item height 24 and scroll position 50 give top index 2, a row that is partly
    // scrolled off.
    return GetScrollPos(TRUE) / GetItemHeight();
}

BOOL SListBox::SetTopIndex(int index) {
    if (index < 0 || index >= GetCount()) return FALSE;
    SetScrollPos(TRUE, index * GetItemHeight(), TRUE);
    Invalidate();
    return TRUE;
}

BOOL SListBox::EnsureVisible(int index) {
    if (index < 0 || index >= GetCount()) return FALSE;
    const int h = GetItemHeight();
    const int page = GetListRect().Height();
    // A list with no height can show no row; the index is kept and OnSize replays it once the list
    // has room.
    if (page <= 0) {
        // Not laid out yet: once it has a size.
        m_pendingVisible = index;
        return TRUE;
    }
    m_pendingVisible = -1;
    const int top = index * h;
    const int pos = GetScrollPos(TRUE);
    int newPos = pos;
    // Scrolls up to the row when it starts above the view or the page is no taller than one row,
    // and scrolls down just far enough when its bottom is below the view. Example: height 24, page
    // 100, index 5, position 0: top 120, bottom 144 > 100, so the new position is 44.
    if (top < pos || page <= h) {
        newPos = top;
    } else if (top + h > pos + page) {
        newPos = top + h - page;
    }
    if (newPos != pos) {
        SetScrollPos(TRUE, newPos, TRUE);
        Invalidate();
    }
    return TRUE;
}

CRect SListBox::GetItemRect(int index) const {
    if (index < 0 || index >= GetCount()) return CRect();
    const CRect list = GetListRect();
    const int h = GetItemHeight();
    // Rows above or below the view get rects outside the list rect; callers clip them.
    const int top = list.top + index * h - GetScrollPos(TRUE);
    return CRect(list.left, top, list.right, top + h);
}

int SListBox::HitTest(CPoint pt) const {
    const CRect list = GetListRect();
    if (!list.PtInRect(pt)) return -1;
    // Example: list top 10, scroll 30, height 24 and point y 40 give (40 - 10 + 30) / 24 = 2. A
    // point below the last row gives an index past the count and returns -1.
    const int index = (pt.y - list.top + GetScrollPos(TRUE)) / GetItemHeight();
    return index < GetCount() ? index : -1;
}

void SListBox::UpdateScrollBar() {
    // The range covers every row; nMax is total - 1 because a SCROLLINFO range is inclusive.
    const int total = GetCount() * GetItemHeight();
    // The page is the height the rows get; a horizontal bar never shows.
    int page = GetListRect().Height();
    // The bar shows only when the rows do not fit in a laid-out list, and ShowScrollBar is called
    // only when that state changes.
    const bool need = page > 0 && total > page;
    if (need != static_cast<bool>(HasScrollBar(TRUE))) ShowScrollBar(SB_VERT, need ? TRUE : FALSE);
    // Read again after the bar is shown or hidden, so the page matches the area the rows are left
    // with.
    page = GetListRect().Height();
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = std::max(0, total - 1);
    si.nPage = static_cast<UINT>(std::max(0, page));
    SetScrollInfo(si, TRUE);
    // Clamps the position to the new range.
    SetScrollPos(TRUE, GetScrollPos(TRUE), TRUE);
}

int SListBox::GetScrollLineSize(BOOL bVertical) {
    // One line of vertical scrolling is one row.
    return bVertical ? GetItemHeight() : SPanel::GetScrollLineSize(bVertical);
}

BOOL SListBox::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    const BOOL moved = SPanel::OnScroll(bVertical, uCode, nPos);
    // Every row's position depends on the scroll position, so the whole list repaints after any
    // move.
    if (moved) Invalidate();
    return moved;
}

// --- look ---

int SListBox::UnsetOr(const SLayoutSize& size) const {
    // A special size or a negative one (the -1 px of the member defaults and of ParsePosPair's
    // blank parts) means unset, reported as -1.
    if (size.IsSpecial() || size.GetSize() < 0) return -1;
    return size.ToPixelValue(GetScale());
}

ISkinObj* SListBox::GetItemSkin() const {
    // An empty name means no skin, and DrawItem then falls back to the colours.
    return m_itemSkin.empty() ? nullptr : GETSKIN(m_itemSkin, GetScale());
}

ISkinObj* SListBox::GetIconSkin() const {
    return m_iconSkin.empty() ? nullptr : GETSKIN(m_iconSkin, GetScale());
}

void SListBox::RedrawItem(int index) {
    const CRect rc = GetItemRect(index);
    // An index outside the list gives an empty rect, so -1 and stale indices are ignored.
    if (rc.IsRectEmpty()) return;
    // Clipped to the list rect so a partly scrolled row does not repaint the padding.
    InvalidateRect(rc & GetListRect());
}

void SListBox::DrawItem(IRenderTarget* rt, CRect& rc, int index) {
    if (index < 0 || index >= GetCount()) return;
    const LBITEM& item = m_items[static_cast<size_t>(index)];
    const bool selected = index == m_iSelItem;
    const bool hot = m_bHotTrack && index == m_iHoverItem;
    ISkinObj* itemSkin = GetItemSkin();

    // Odd rows use the second colour only when it is set.
    COLORREF bg = ((index & 1) && m_crItemBg2 != CR_INVALID) ? m_crItemBg2 : m_crItemBg;
    int state = 0;
    // Selection wins over hover. With an item skin the selected and hovered looks come from its
    // states 2 and 1, drawn over the row's even or odd colour; without one the selected or hot
    // colour replaces that colour.
    if (selected) {
        if (itemSkin) {
            state = 2;
        } else if (m_crItemSelBg != CR_INVALID) {
            bg = m_crItemSelBg;
        }
    } else if (hot) {
        if (itemSkin) {
            state = 1;
        } else if (m_crItemHotBg != CR_INVALID) {
            bg = m_crItemHotBg;
        }
    }
    if (bg != CR_INVALID) rt->FillSolidRect(rc, bg);
    if (itemSkin) itemSkin->DrawByState(rt, rc, state, GetStyle().GetAlpha());

    COLORREF text = m_crText;
    if (selected && m_crSelText != CR_INVALID) text = m_crSelText;
    if (IsDisabled(TRUE)) text = kDisabledText;
    // The previous colour is kept only when one is set here, so it can be restored at the end;
    // otherwise the painter's colour stays.
    const COLORREF oldText = text != CR_INVALID ? rt->SetTextColor(text) : CR_INVALID;

    // The image column.
    const int scale = GetScale();
    const int iconX = GetIconPosX();
    const int iconY = GetIconPosY();
    CSize box;
    ISkinObj* iconSkin = GetIconSkin();
    // A row's own icon takes precedence over its image index; with neither, there is no image
    // column and the text starts at the row's left.
    if (item.icon) {
        box = CSize(item.icon->Width(), item.icon->Height());
    } else if (iconSkin && item.nImage >= 0) {
        box = iconSkin->GetSkinSize();
    }
    int imageRight = rc.left;
    if (box.cx > 0 && box.cy > 0) {
        // A negative x counts as 0. An unset y centres the image across the row: a 24-pixel row
        // and a 16-pixel image put it 4 pixels down.
        const int x = rc.left + std::max(0, iconX);
        const int y =
            iconY >= 0 ? rc.top + iconY : rc.top + std::max(0, (rc.Height() - box.cy) / 2);
        const CRect dst(CPoint(x, y), box);
        if (item.icon) {
            rt->DrawBitmap(dst, item.icon, CRect(0, 0, box.cx, box.cy));
        } else {
            iconSkin->DrawByState(rt, dst, item.nImage, GetStyle().GetAlpha());
        }
        imageRight = dst.right;
    }

    // The text.
    const int textX = GetTextPosX();
    const int textY = GetTextPosY();
    CRect rcText = rc;
    // An unset x leaves the default gap after the image, and the same gap is always kept at the
    // right end: at 100 % with no image, text runs from 4 pixels after the row's left to 4 before
    // its right.
    rcText.left = textX >= 0 ? imageRight + textX : imageRight + ScaleDp(kTextGap, scale);
    rcText.right -= ScaleDp(kTextGap, scale);
    // Only the horizontal bits of the alignment are taken; the text is centred vertically unless a
    // y is set.
    UINT format = DT_SINGLELINE | DT_END_ELLIPSIS | (GetTextAlign() & (DT_CENTER | DT_RIGHT));
    if (textY >= 0) {
        rcText.top = rc.top + textY;
    } else {
        format |= DT_VCENTER;
    }
    // Nothing is drawn when the gaps leave no width.
    if (rcText.right > rcText.left) DrawText(rt, item.strText, rcText, format);
    if (oldText != CR_INVALID) rt->SetTextColor(oldText);
}

void SListBox::OnPaint(IRenderTarget* rt) {
    SPainter painter;
    BeforePaint(rt, painter);
    const CRect list = GetListRect();
    SClipGuard clip(rt, list);
    // Starts at the first row that is at least partly visible and stops at the first one starting
    // below the list; the clip guard cuts the partial rows at both ends.
    for (int i = GetTopIndex(); i < GetCount(); ++i) {
        CRect rc = GetItemRect(i);
        if (rc.top >= list.bottom) break;
        DrawItem(rt, rc, i);
    }
    AfterPaint(rt, painter);
}

CSize SListBox::GetDesiredSize(int, int) {
    const int scale = GetScale();
    const CRect margin = GetStyle().GetMargin(scale);
    const CRect padding = GetStyle().GetPadding(scale);
    int widest = 0;
    // Widths are measured with what BeforePaint sets up on the target; without a measuring target
    // the width is just margin and padding.
    if (IRenderTarget* rt = GetMeasureTarget()) {
        SPainter painter;
        BeforePaint(rt, painter);
        ISkinObj* iconSkin = GetIconSkin();
        const int iconX = std::max(0, GetIconPosX());
        const int textX = GetTextPosX();
        for (const LBITEM& item : m_items) {
            int imageWidth = 0;
            if (item.icon) {
                imageWidth = item.icon->Width();
            } else if (iconSkin && item.nImage >= 0) {
                imageWidth = iconSkin->GetSkinSize().cx;
            }
            // Mirrors DrawItem's layout: icon offset and width, the gap before the text, the text,
            // then the trailing gap.
            const int lead = imageWidth > 0 ? iconX + imageWidth : 0;
            const int gap = textX >= 0 ? textX : ScaleDp(kTextGap, scale);
            const int width =
                lead + gap + rt->MeasureText(item.strText).cx + ScaleDp(kTextGap, scale);
            widest = std::max(widest, width);
        }
        AfterPaint(rt, painter);
    }
    // The height asks room for every row, so a list given this size needs no scroll bar.
    const int height = GetCount() * GetItemHeight();
    return CSize(widest + margin.left + margin.right + padding.left + padding.right,
                 height + margin.top + margin.bottom + padding.top + padding.bottom);
}

// --- input ---

void SListBox::SetHover(int index) {
    // The hover index is tracked even without hot tracking, but rows are repainted for it only
    // with hot tracking.
    if (index == m_iHoverItem) return;
    const int old = m_iHoverItem;
    m_iHoverItem = index;
    if (m_bHotTrack) {
        RedrawItem(old);
        RedrawItem(index);
    }
}

void SListBox::OnLButtonDown(UINT flags, CPoint pt) {
    SPanel::OnLButtonDown(flags, pt);
    // With hot tracking the press does not select; the release does.
    if (m_bHotTrack) return;
    const int hit = HitTest(pt);
    // A press on the row already selected fires nothing.
    if (hit != -1 && hit != m_iSelItem) NotifySelChange(m_iSelItem, hit);
}

void SListBox::OnLButtonDbClk(UINT flags, CPoint pt) {
    // A double click selects as a press does.
    OnLButtonDown(flags, pt);
}

void SListBox::OnLButtonUp(UINT flags, CPoint pt) {
    // Selects only while the pushed state is set, and before the base class handles the release.
    if (m_bHotTrack && (GetState() & WndState_PushDown)) {
        const int hit = HitTest(pt);
        if (hit != -1) {
            SetHover(hit);
            if (hit != m_iSelItem) NotifySelChange(m_iSelItem, hit);
        }
    }
    SPanel::OnLButtonUp(flags, pt);
}

void SListBox::OnMouseMove(UINT, CPoint pt) {
    SetHover(HitTest(pt));
    // Left unhandled so the base handlers still see the move.
    SetMsgHandled(FALSE);
}

void SListBox::OnMouseLeave() {
    SetHover(-1);
    SPanel::OnMouseLeave();
}

void SListBox::OnKeyDown(UINT key, UINT, UINT) {
    const int count = GetCount();
    // The page is the count of whole rows that fit, at least one.
    const int page = std::max(1, GetListRect().Height() / GetItemHeight());
    const int sel = m_iSelItem;
    int next = sel;
    switch (key) {
        case VK_UP:
            // With nothing selected, Up, Page Up and Home go to the first row, Down reaches row 0
            // through sel + 1, and Page Down goes to the last row of the first page.
            next = sel < 0 ? 0 : sel - 1;
            break;
        case VK_DOWN:
            next = sel + 1;
            break;
        case VK_PRIOR:
            next = sel < 0 ? 0 : sel - page;
            break;
        case VK_NEXT:
            next = sel < 0 ? page - 1 : sel + page;
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            next = count - 1;
            break;
        default:
            // Other keys are left unhandled so they pass on.
            SetMsgHandled(FALSE);
            return;
    }
    // On an empty list the navigation keys are still consumed but do nothing.
    if (count == 0) return;
    // Clamping stops moves past either end at the first or last row; EnsureVisible runs even when
    // the selection did not move.
    next = std::clamp(next, 0, count - 1);
    if (next != sel) NotifySelChange(sel, next);
    EnsureVisible(next);
}

UINT SListBox::OnGetDlgCode() const {
    // Asks for the arrow keys so a dialog does not use them to move the focus.
    return DLGC_WANTARROWS;
}

void SListBox::OnSize(UINT type, CSize size) {
    SPanel::OnSize(type, size);
    // The page height changes with the size, so the bar's page and visibility are recomputed
    // before a deferred EnsureVisible runs.
    UpdateScrollBar();
    if (m_pendingVisible >= 0) EnsureVisible(m_pendingVisible);
}

void SListBox::OnScaleChanged(int scale) {
    SPanel::OnScaleChanged(scale);
    // The item height is in layout units, so a new scale changes the total height of the rows.
    UpdateScrollBar();
}

// --- creation ---

BOOL SListBox::CreateChildren(SXmlNode xml) {
    // A list box has rows, not child windows: <items><item text="" icon=""
    // data=""/></items>.
    if (!xml) return FALSE;
    // Only children named item, in any ASCII case, are read; any other child of items is skipped.
    for (SXmlNode item = xml.Child(L"items").FirstChild(); item; item = item.NextSibling()) {
        if (!attr::NameEquals(item.Name(), L"item")) continue;
        std::wstring text = item.AttributeValue(L"text");
        // Without a text attribute the element's trimmed inner text is used.
        if (text.empty()) text = std::wstring(attr::Trim(item.Text()));
        // A missing or unparseable icon or data falls back to -1 or 0.
        const int image = attr::ParseInt(item.AttributeValue(L"icon", L"-1")).value_or(-1);
        const int data = attr::ParseInt(item.AttributeValue(L"data", L"0")).value_or(0);
        // The text goes through TrText before it is stored.
        AddString(TrText(text), image, static_cast<LPARAM>(data));
    }
    return TRUE;
}

void SListBox::OnInitFinished(SXmlNode node) {
    // A curSel read while loading is applied here, after CreateChildren added the rows, then
    // scrolled into view.
    if (m_initSel != -1) {
        SetCurSel(m_initSel);
        EnsureVisible(m_iSelItem);
        m_initSel = -1;
    }
    SPanel::OnInitFinished(node);
}

// --- attributes ---

HRESULT SListBox::OnAttrCurSel(const std::wstring& value, BOOL loading) {
    const auto index = attr::ParseInt(value);
    if (!index) return E_INVALIDARG;
    // Rows from the layout come after the attributes.
    if (loading) {
        // Stored rather than applied; OnInitFinished selects it.
        m_initSel = *index;
    } else {
        SetCurSel(*index);
    }
    return S_FALSE;
}

HRESULT SListBox::OnAttrItemHeight(const std::wstring& value, BOOL loading) {
    const auto size = SLayoutSize::Parse(value);
    // A special size is rejected: rows need a fixed height.
    if (!size || size->IsSpecial()) return E_INVALIDARG;
    m_itemHeight = *size;
    if (!loading) {
        UpdateScrollBar();
        Invalidate();
    }
    return S_FALSE;
}

HRESULT SListBox::ParsePosPair(const std::wstring& value, SLayoutSize& x, SLayoutSize& y) {
    const std::vector<std::wstring> parts = attr::SplitList(value);
    // Exactly two parts are needed, either of which may be blank, so a single value with no
    // separator fails.
    if (parts.size() != 2) return E_INVALIDARG;
    SLayoutSize parsed[2];
    for (size_t i = 0; i < 2; ++i) {
        const std::wstring_view part = attr::Trim(parts[i]);
        // An empty part leaves that coordinate unset.
        if (part.empty()) {
            parsed[i] = SLayoutSize(-1, LayoutUnit::px);
            continue;
        }
        const auto size = SLayoutSize::Parse(part);
        if (!size) return E_INVALIDARG;
        parsed[i] = *size;
    }
    // Both coordinates are assigned only after both parts parsed, so a bad value leaves the old
    // position in place.
    x = parsed[0];
    y = parsed[1];
    return S_OK;
}

HRESULT SListBox::OnAttrIconPos(const std::wstring& value, BOOL) {
    return ParsePosPair(value, m_iconX, m_iconY);
}

HRESULT SListBox::OnAttrTextPos(const std::wstring& value, BOOL) {
    return ParsePosPair(value, m_textX, m_textY);
}

}  // namespace kit
