/*
 * Keeps a header's items in a vector in storage order, each with an iOrder that gives its place on
 * screen; layout, hit testing, painting and drag targeting walk the storage indexes sorted by that
 * order, skip hidden items and add widths from the client's left edge. Inserting, deleting and
 * reordering rebuild that sequence and renumber the orders densely from 0. A left press starts
 * either a border drag, which resizes an item and fires changing then changed events, or an item
 * drag, which turns into a swap past a small threshold and reorders on release, or else ends as a
 * click. Scale and language changes rescale DPI-aware widths and retranslate texts from XML.
 */
#include "kit/list/sheader_ctrl.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "kit/core/color.h"
#include "kit/ctrl/plain_look.h"
#include "kit/skin/skin_obj.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {

// The flat look without skins.
constexpr COLORREF kBack = RGBOPAQUE(0xF7, 0xF8, 0xFA);
constexpr COLORREF kHover = RGBOPAQUE(0xEC, 0xEF, 0xF4);
constexpr COLORREF kPushed = RGBOPAQUE(0xE1, 0xE6, 0xEE);
constexpr COLORREF kLine = RGBOPAQUE(0xD9, 0xDD, 0xE3);
constexpr COLORREF kSortMark = RGBOPAQUE(0x7A, 0x82, 0x90);
constexpr COLORREF kAccent = plain::kAccent;

// Distances at 100 %.
constexpr int kBorderGrip = 4;     // each side of a border
constexpr int kSwapThreshold = 4;  // before an item drag starts
constexpr int kTextPadding = 8;
constexpr int kSortMarkWidth = 7;
constexpr int kDefaultHeight = 30;

// Scales a distance given at 100 % by the scale percentage with integer division, never below 1
// pixel: 4 at 150 gives 6, and 1 at 50 gives 0, raised to 1.
int Scaled(int px, int scale) {
    return std::max(1, px * scale / 100);
}

}  // namespace

SHeaderCtrl::SHeaderCtrl() {
    AddEvent(EventHeaderClick::EventID, EventHeaderClick::EventName());
    AddEvent(EventHeaderItemChanging::EventID, EventHeaderItemChanging::EventName());
    AddEvent(EventHeaderItemChanged::EventID, EventHeaderItemChanged::EventName());
    AddEvent(EventHeaderItemSwap::EventID, EventHeaderItemSwap::EventName());
}

// --- items ---

std::vector<int> SHeaderCtrl::IndexesByOrder() const {
    // Storage indexes in display order; the stable sort keeps storage order among equal orders.
    // Orders {2, 0, 1} give {1, 2, 0}.
    std::vector<int> byOrder(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i) byOrder[i] = static_cast<int>(i);
    std::stable_sort(byOrder.begin(), byOrder.end(), [this](int a, int b) {
        return m_items[static_cast<size_t>(a)].iOrder < m_items[static_cast<size_t>(b)].iOrder;
    });
    return byOrder;
}

// Item byOrder[k] gets order k, so orders run 0..n-1 without gaps; byOrder must hold each current
// storage index exactly once.
void SHeaderCtrl::RenumberOrders(std::vector<int> byOrder) {
    for (size_t order = 0; order < byOrder.size(); ++order) {
        m_items[static_cast<size_t>(byOrder[order])].iOrder = static_cast<int>(order);
    }
}

int SHeaderCtrl::InsertItem(int iItem, const std::wstring& text, int width, SHDSORTFLAG sortFlag,
                            LPARAM data, bool dpiAware) {
    const int count = GetItemCount();
    // Any index outside 0..count, -1 included, appends the item.
    if (iItem < 0 || iItem > count) iItem = count;
    // The display sequence is taken before the insert, and its indexes are shifted to match the
    // storage shift that vector::insert causes.
    std::vector<int> byOrder = IndexesByOrder();
    // Indexes at or after the new one move up by one.
    for (int& index : byOrder) {
        if (index >= iItem) ++index;
    }
    SHDITEM item;
    item.strText = text;
    item.cx = std::max(0, width);
    item.stFlag = sortFlag;
    item.lParam = data;
    item.bDpiAware = dpiAware;
    m_items.insert(m_items.begin() + iItem, item);
    // The new item takes the display position equal to its storage index. Displayed as {2, 0, 1},
    // an insert at 1 shifts that to {3, 0, 2} and then gives {3, 1, 0, 2}.
    byOrder.insert(byOrder.begin() + std::min<int>(iItem, static_cast<int>(byOrder.size())), iItem);
    RenumberOrders(std::move(byOrder));
    // The hot index follows its item up one slot; -1 stays -1 because iItem is never negative
    // here.
    if (m_hotItem >= iItem) ++m_hotItem;
    Invalidate();
    return iItem;
}

BOOL SHeaderCtrl::DeleteItem(int iItem) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    std::vector<int> byOrder = IndexesByOrder();
    // iItem is in range, so find always locates it in the sequence.
    byOrder.erase(std::find(byOrder.begin(), byOrder.end(), iItem));
    for (int& index : byOrder) {
        if (index > iItem) --index;
    }
    m_items.erase(m_items.begin() + iItem);
    RenumberOrders(std::move(byOrder));
    // A hot deleted item is forgotten, and a hot item after it moves down with the storage.
    if (m_hotItem == iItem) m_hotItem = -1;
    if (m_hotItem > iItem) --m_hotItem;
    // A drag on the deleted item ends, since its index would no longer name it.
    if (m_dragItem == iItem) {
        m_drag = Drag::None;
        m_dragItem = -1;
    }
    Invalidate();
    return TRUE;
}

void SHeaderCtrl::DeleteAllItems() {
    m_items.clear();
    m_hotItem = -1;
    m_drag = Drag::None;
    m_dragItem = -1;
    Invalidate();
}

BOOL SHeaderCtrl::GetItem(int iItem, SHDITEM* item) const {
    if (!item || iItem < 0 || iItem >= GetItemCount()) return FALSE;
    *item = m_items[static_cast<size_t>(iItem)];
    return TRUE;
}

std::wstring SHeaderCtrl::GetItemText(int iItem) const {
    return (iItem >= 0 && iItem < GetItemCount()) ? m_items[static_cast<size_t>(iItem)].strText
                                                  : std::wstring();
}

// Clearing strSource keeps OnLanguageChanged from overwriting this text with a translation.
BOOL SHeaderCtrl::SetItemText(int iItem, const std::wstring& text) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_items[static_cast<size_t>(iItem)].strText = text;
    // Texts set from code are shown as given.
    m_items[static_cast<size_t>(iItem)].strSource.clear();
    Invalidate();
    return TRUE;
}

LPARAM SHeaderCtrl::GetItemData(int iItem) const {
    return (iItem >= 0 && iItem < GetItemCount()) ? m_items[static_cast<size_t>(iItem)].lParam : 0;
}

BOOL SHeaderCtrl::SetItemData(int iItem, LPARAM data) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_items[static_cast<size_t>(iItem)].lParam = data;
    return TRUE;
}

SHDSORTFLAG SHeaderCtrl::GetItemSort(int iItem) const {
    return (iItem >= 0 && iItem < GetItemCount()) ? m_items[static_cast<size_t>(iItem)].stFlag
                                                  : ST_NULL;
}

BOOL SHeaderCtrl::SetItemSort(int iItem, SHDSORTFLAG flag) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_items[static_cast<size_t>(iItem)].stFlag = flag;
    Invalidate();
    return TRUE;
}

BOOL SHeaderCtrl::IsItemVisible(int iItem) const {
    return iItem >= 0 && iItem < GetItemCount() && m_items[static_cast<size_t>(iItem)].bVisible;
}

BOOL SHeaderCtrl::SetItemVisible(int iItem, BOOL visible) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_items[static_cast<size_t>(iItem)].bVisible = visible != FALSE;
    Invalidate();
    return TRUE;
}

int SHeaderCtrl::GetItemWidth(int iItem) const {
    return (iItem >= 0 && iItem < GetItemCount()) ? m_items[static_cast<size_t>(iItem)].cx : 0;
}

// Negative widths are stored as 0; with `notify`, EventHeaderItemChanged carries the stored width.
BOOL SHeaderCtrl::SetItemWidth(int iItem, int width, BOOL notify) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    m_items[static_cast<size_t>(iItem)].cx = std::max(0, width);
    Invalidate();
    if (notify) {
        EventHeaderItemChanged evt(this);
        evt.iItem = iItem;
        evt.nWidth = m_items[static_cast<size_t>(iItem)].cx;
        FireEvent(evt);
    }
    return TRUE;
}

// Hidden items take no room, so only visible widths are summed.
int SHeaderCtrl::GetTotalWidth() const {
    int total = 0;
    for (const SHDITEM& item : m_items) {
        if (item.bVisible) total += item.cx;
    }
    return total;
}

// Walks the display order from the client's left edge, adding only visible widths; the rect spans
// the full client height. With visible widths 80 then 100, the second item covers left+80 to
// left+180. Hidden or unknown items give an empty rect.
CRect SHeaderCtrl::GetItemRect(int iItem) const {
    if (!IsItemVisible(iItem)) return CRect();
    const CRect client = GetClientRect();
    int x = client.left;
    for (int index : IndexesByOrder()) {
        const SHDITEM& item = m_items[static_cast<size_t>(index)];
        if (!item.bVisible) continue;
        if (index == iItem) return CRect(x, client.top, x + item.cx, client.bottom);
        x += item.cx;
    }
    return CRect();
}

// Maps a display order back to a storage index by linear search, or -1 when no item has that
// order.
int SHeaderCtrl::GetOriItemIndex(int iOrder) const {
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].iOrder == iOrder) return static_cast<int>(i);
    }
    return -1;
}

int SHeaderCtrl::GetItemOrder(int iItem) const {
    return (iItem >= 0 && iItem < GetItemCount()) ? m_items[static_cast<size_t>(iItem)].iOrder : -1;
}

// Hidden items keep their orders, so `iOrder` counts them too; it is clamped to 0..n-1 after the
// item is taken out, and no event is fired here.
BOOL SHeaderCtrl::SetItemOrder(int iItem, int iOrder) {
    if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
    std::vector<int> byOrder = IndexesByOrder();
    byOrder.erase(std::find(byOrder.begin(), byOrder.end(), iItem));
    iOrder = std::clamp(iOrder, 0, static_cast<int>(byOrder.size()));
    byOrder.insert(byOrder.begin() + iOrder, iItem);
    RenumberOrders(std::move(byOrder));
    Invalidate();
    return TRUE;
}

// Half the width of the zone around each border that grabs for resizing, in pixels.
int SHeaderCtrl::BorderGrip() const {
    return Scaled(kBorderGrip, GetScale());
}

// Returns a storage index. A border belongs to the item on its left, so a border drag resizes that
// item.
int SHeaderCtrl::HitTest(const CPoint& pt, bool* onBorder) const {
    if (onBorder) *onBorder = false;
    const CRect client = GetClientRect();
    if (!client.PtInRect(pt)) return -1;
    const std::vector<int> byOrder = IndexesByOrder();
    if (!m_fixWidth) {
        // Borders win over the items they separate; the last one wins when
        // narrow items put several borders in reach.
        const int grip = BorderGrip();
        int x = client.left;
        int found = -1;
        for (int index : byOrder) {
            const SHDITEM& item = m_items[static_cast<size_t>(index)];
            if (!item.bVisible) continue;
            x += item.cx;
            // The zone is [edge - grip, edge + grip): with grip 4 and an edge at 100, x from 96 to
            // 103 hits the border. Zero-width items still have a border here.
            if (pt.x >= x - grip && pt.x < x + grip) found = index;
        }
        if (found >= 0) {
            if (onBorder) *onBorder = true;
            return found;
        }
    }
    int x = client.left;
    for (int index : byOrder) {
        const SHDITEM& item = m_items[static_cast<size_t>(index)];
        if (!item.bVisible) continue;
        // Items are half-open [x, x + cx), so a zero-width item is never hit as an item, and
        // points past the last item give -1.
        if (pt.x >= x && pt.x < x + item.cx) return index;
        x += item.cx;
    }
    return -1;
}

// --- XML ---

BOOL SHeaderCtrl::CreateChildren(SXmlNode xml) {
    // Returns FALSE without an <items> child; each <item> is appended in document order.
    if (!xml) return FALSE;
    SXmlNode items = xml.Child(L"items");
    if (!items) return FALSE;
    for (SXmlNode node = items.Child(L"item"); node; node = node.NextSibling(L"item")) {
        // The trimmed text, after its string reference is resolved, is kept as the source that
        // OnLanguageChanged translates again.
        const std::wstring source = ResolveStringRef(std::wstring(attr::Trim(node.Text())));
        const std::wstring text = TrText(source);
        int width = 0;
        bool dpiAware = false;
        // A missing width is 50 in the default unit; a width that fails to parse leaves 0 and no
        // DPI awareness, and a special size gives 0.
        if (!node.HasAttribute(L"width")) {
            const SLayoutSize fallback(50, SLayoutSize::GetDefaultUnit());
            width = fallback.ToPixelValue(GetScale());
            // Any unit other than px marks the width as DPI-aware, so OnScaleChanged rescales it.
            dpiAware = fallback.GetUnit() != LayoutUnit::px;
        } else if (const auto size = SLayoutSize::Parse(node.AttributeValue(L"width"))) {
            width = size->IsSpecial() ? 0 : size->ToPixelValue(GetScale());
            dpiAware = size->GetUnit() != LayoutUnit::px;
        }
        // A sortFlag or userData that fails to parse becomes 0.
        const auto sortFlag = attr::ParseInt(node.AttributeValue(L"sortFlag", L"0"));
        const auto data = attr::ParseInt(node.AttributeValue(L"userData", L"0"));
        const int index =
            InsertItem(-1, text, width, static_cast<SHDSORTFLAG>(sortFlag ? *sortFlag : 0),
                       static_cast<LPARAM>(data ? *data : 0), dpiAware);
        m_items[static_cast<size_t>(index)].strSource = source;
        if (node.HasAttribute(L"visible")) {
            m_items[static_cast<size_t>(index)].bVisible =
                attr::ParseBool(node.AttributeValue(L"visible"));
        }
    }
    return TRUE;
}

// The offered sizes are ignored: the width is every visible width plus the margins, the height 30
// at 100 % scaled plus the margins.
CSize SHeaderCtrl::GetDesiredSize(int, int) {
    const CRect margin = GetStyle().GetMargin(GetScale());
    return CSize(GetTotalWidth() + margin.left + margin.right,
                 Scaled(kDefaultHeight, GetScale()) + margin.top + margin.bottom);
}

void SHeaderCtrl::OnScaleChanged(int scale) {
    // GetScale still returns the old scale until the base call below.
    const int old = GetScale();
    // A zero old scale would divide by zero, so widths are left alone then. DPI-aware widths scale
    // proportionally and round down: 100 at 100 % becomes 150 at 150 %.
    if (old > 0 && scale != old) {
        for (SHDITEM& item : m_items) {
            if (item.bDpiAware) item.cx = item.cx * scale / old;
        }
    }
    SWindow::OnScaleChanged(scale);
}

// Only items with a source (created from XML and not since set by SetItemText) are translated
// again.
void SHeaderCtrl::OnLanguageChanged() {
    for (SHDITEM& item : m_items) {
        if (!item.strSource.empty()) item.strText = TrText(item.strSource);
    }
    SWindow::OnLanguageChanged();
}

// --- painting ---

void SHeaderCtrl::OnPaint(IRenderTarget* rt) {
    const CRect client = GetClientRect();
    const int scale = GetScale();
    ISkinObj* itemSkin = m_itemSkin.empty() ? nullptr : GETSKIN(m_itemSkin, scale);
    // The flat background fills only when no item skin, background skin or background colour
    // paints one.
    if (!itemSkin && !GetBkgndSkin() && GetStyle().GetBkgndColor() == CR_INVALID) {
        rt->FillSolidRect(client, kBack);
    }
    // Items outside the clip box are skipped.
    const CRect clip = rt->GetClipBox();
    int x = client.left;
    for (int index : IndexesByOrder()) {
        const SHDITEM& item = m_items[static_cast<size_t>(index)];
        if (!item.bVisible) continue;
        const CRect rc(x, client.top, x + item.cx, client.bottom);
        // x advances before the skip checks, so later items keep their places after a skipped one.
        x += item.cx;
        if (rc.IsRectEmpty() || (rc & clip).IsRectEmpty()) continue;
        // Clipping keeps an item's skin and text from spilling into its neighbours.
        SClipGuard guard(rt, rc);
        DrawItem(rt, rc, item);
    }
    if (!itemSkin) {
        rt->FillSolidRect(CRect(client.left, client.bottom - 1, client.right, client.bottom),
                          kLine);
    }
    // Disabled in the flat look, the whole control gets a translucent veil over the items.
    if (IsDisabled(TRUE) && !itemSkin) {
        rt->FillSolidRect(client, RGBA(0xFF, 0xFF, 0xFF, 0x80));
    }
    // Drawn after the items so that it lies on top: the dragged item's rect, moved by the
    // pointer's horizontal travel, painted pushed from a copy so the stored state is untouched.
    if (m_drag == Drag::Item && m_swapMoved && m_dragItem >= 0) {
        // The dragged item follows the pointer.
        CRect ghost = GetItemRect(m_dragItem);
        ghost.OffsetRect(m_dragX - m_dragStart.x, 0);
        SHDITEM item = m_items[static_cast<size_t>(m_dragItem)];
        item.state = 2;
        SClipGuard guard(rt, ghost);
        DrawItem(rt, ghost, item);
    }
    if (m_drag == Drag::Item && m_swapMoved && m_swapTarget >= 0) {
        // Where the dragged item would go.
        const int width = Scaled(2, scale);
        const int lineX = SlotX(m_swapTarget);
        rt->FillSolidRect(
            CRect(lineX - width / 2, client.top, lineX - width / 2 + width, client.bottom),
            kAccent);
    }
}

void SHeaderCtrl::DrawItem(IRenderTarget* rt, const CRect& rect, const SHDITEM& item) {
    const int scale = GetScale();
    // States are 0 normal, 1 hot (SetHotItem), 2 pushed (a press); disabled forces 3, and they
    // index the item skin's states.
    int state = static_cast<int>(item.state);
    if (IsDisabled(TRUE)) state = 3;
    if (ISkinObj* skin = m_itemSkin.empty() ? nullptr : GETSKIN(m_itemSkin, scale)) {
        skin->DrawByState(rt, rect, state, GetStyle().GetAlpha());
    } else {
        if (state == 1) rt->FillSolidRect(rect, kHover);
        if (state == 2) rt->FillSolidRect(rect, kPushed);
        // A separator after the item, clear of the top and bottom edges.
        const int inset = rect.Height() / 4;
        rt->FillSolidRect(CRect(rect.right - 1, rect.top + inset, rect.right, rect.bottom - inset),
                          kLine);
    }
    CRect text = rect;
    const CRect padding = GetStyle().GetPadding(scale);
    // Padding from the style replaces the default 8 scaled pixels, which pad only left and right.
    if (padding.IsRectNull()) {
        text.DeflateRect(Scaled(kTextPadding, scale), 0);
    } else {
        text.DeflateRect(padding);
    }
    if (item.stFlag != ST_NULL) {
        ISkinObj* sortSkin = m_sortSkin.empty() ? nullptr : GETSKIN(m_sortSkin, scale);
        CSize mark = sortSkin ? sortSkin->GetSkinSize() : CSize();
        if (mark.cx <= 0 || mark.cy <= 0) {
            // The default mark is 7 by 4 at 100 %.
            mark = CSize(Scaled(kSortMarkWidth, scale), Scaled(kSortMarkWidth, scale) / 2 + 1);
        }
        // The mark is right-aligned in the padded text area and centred vertically in the whole
        // item.
        const CRect rcMark(text.right - mark.cx, rect.top + (rect.Height() - mark.cy) / 2,
                           text.right, rect.top + (rect.Height() - mark.cy) / 2 + mark.cy);
        if (sortSkin) {
            sortSkin->DrawByState(rt, rcMark, item.stFlag == ST_UP ? 0 : 1, GetStyle().GetAlpha());
        } else {
            // A small triangle pointing up or down, one row at a time.
            const int cx = rcMark.left + mark.cx / 2;
            // Row r of an up mark has half-width r, apex at the top; over 4 rows the widths run 1,
            // 3, 5, 7, filling the 7-pixel mark. A down mark runs them in reverse.
            for (int row = 0; row < mark.cy; ++row) {
                const int half = item.stFlag == ST_UP ? row : mark.cy - 1 - row;
                rt->FillSolidRect(
                    CRect(cx - half, rcMark.top + row, cx + half + 1, rcMark.top + row + 1),
                    kSortMark);
            }
        }
        // The text stops 4 scaled pixels before the mark and never past its own left edge.
        text.right = std::max(text.left, rcMark.left - Scaled(4, scale));
    }
    if (!item.strText.empty() && !text.IsRectEmpty()) {
        // Only the style's horizontal alignment is kept; single-line, vertically centred text with
        // an ellipsis is always used.
        const UINT align = GetTextAlign() & (DT_CENTER | DT_RIGHT);
        DrawText(rt, item.strText, text, align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
}

// --- input ---

BOOL SHeaderCtrl::OnUpdateCursor(const CPoint& pt) {
    bool onBorder = false;
    // The resize cursor shows throughout a border drag, or over a border while no drag runs;
    // without a container the base cursor applies.
    if (m_drag == Drag::Border ||
        (m_drag == Drag::None && HitTest(pt, &onBorder) >= 0 && onBorder)) {
        if (ISwndContainer* container = GetContainer()) {
            container->SetSwndCursor(L"sizewe");
            return TRUE;
        }
    }
    return SWindow::OnUpdateCursor(pt);
}

// Only states 0 and 1 are switched, so a pushed item keeps its look; both the old and the new item
// are repainted.
void SHeaderCtrl::SetHotItem(int iItem) {
    if (iItem == m_hotItem) return;
    if (m_hotItem >= 0 && m_hotItem < GetItemCount()) {
        SHDITEM& old = m_items[static_cast<size_t>(m_hotItem)];
        if (old.state == 1) old.state = 0;
        InvalidateRect(GetItemRect(m_hotItem));
    }
    m_hotItem = iItem;
    if (m_hotItem >= 0 && m_hotItem < GetItemCount()) {
        SHDITEM& hot = m_items[static_cast<size_t>(m_hotItem)];
        if (hot.state == 0) hot.state = 1;
        InvalidateRect(GetItemRect(m_hotItem));
    }
}

void SHeaderCtrl::OnLButtonDown(UINT, CPoint pt) {
    // Capture is taken even when the press misses every item, so the matching release still
    // arrives here and frees it.
    SetCapture();
    bool onBorder = false;
    const int iItem = HitTest(pt, &onBorder);
    if (iItem < 0) return;
    m_dragItem = iItem;
    m_dragStart = pt;
    m_dragX = pt.x;
    m_swapMoved = false;
    m_swapTarget = -1;
    // A border press records the starting width; resizing works from it and from the travel since
    // the press.
    if (onBorder) {
        m_drag = Drag::Border;
        m_dragStartWidth = m_items[static_cast<size_t>(iItem)].cx;
        return;
    }
    m_drag = Drag::Item;
    // Only a clickable (sort) header shows the pressed look.
    if (m_sortHeader) {
        m_items[static_cast<size_t>(iItem)].state = 2;
        InvalidateRect(GetItemRect(iItem));
    }
}

void SHeaderCtrl::OnLButtonDbClk(UINT flags, CPoint pt) {
    // A double click counts as another press, so it can still resize, drag or click.
    OnLButtonDown(flags, pt);
}

void SHeaderCtrl::OnMouseMove(UINT, CPoint pt) {
    if (m_drag == Drag::Border) {
        // Start width plus horizontal travel, floored at 0: starting at 120 and moving from 200 to
        // 170 gives 90. The whole control repaints because the items after it move.
        const int width = std::max(0, m_dragStartWidth + pt.x - m_dragStart.x);
        SHDITEM& item = m_items[static_cast<size_t>(m_dragItem)];
        if (width == item.cx) return;
        item.cx = width;
        Invalidate();
        EventHeaderItemChanging evt(this);
        evt.iItem = m_dragItem;
        evt.nWidth = width;
        FireEvent(evt);
        return;
    }
    if (m_drag == Drag::Item) {
        // Without swapping, an item drag only waits for the release; the hot item is not tracked
        // meanwhile.
        if (!m_itemSwapEnable) return;
        // The swap starts only after more than 4 scaled pixels of horizontal travel, so a slightly
        // shaky click stays a click.
        if (!m_swapMoved && std::abs(pt.x - m_dragStart.x) <= Scaled(kSwapThreshold, GetScale())) {
            return;
        }
        if (!m_swapMoved) {
            m_swapMoved = true;
            // A drag is no click: the item no longer shows pushed.
            m_items[static_cast<size_t>(m_dragItem)].state = 0;
        }
        m_dragX = pt.x;
        m_swapTarget = SwapTarget(pt.x);
        Invalidate();
        return;
    }
    SetHotItem(HitTest(pt));
}

void SHeaderCtrl::OnLButtonUp(UINT, CPoint pt) {
    ReleaseCapture();
    // The drag state is reset before any event fires, so handlers see an idle control.
    const Drag drag = std::exchange(m_drag, Drag::None);
    const int iItem = std::exchange(m_dragItem, -1);
    if (iItem < 0 || iItem >= GetItemCount()) return;
    if (drag == Drag::Border) {
        EventHeaderItemChanged evt(this);
        evt.iItem = iItem;
        evt.nWidth = m_items[static_cast<size_t>(iItem)].cx;
        FireEvent(evt);
        return;
    }
    if (drag != Drag::Item) return;
    m_items[static_cast<size_t>(iItem)].state = 0;
    m_hotItem = -1;
    Invalidate();
    if (m_swapMoved) {
        m_swapMoved = false;
        // SwapTarget reads m_dragItem, so it is restored just for that call and then cleared.
        m_dragItem = iItem;
        const int target = SwapTarget(pt.x);
        m_dragItem = -1;
        m_swapTarget = -1;
        const int oldOrder = m_items[static_cast<size_t>(iItem)].iOrder;
        // The target is a position among the other items, which is what SetItemOrder expects after
        // it takes the item out; the swap event carries the old and new display orders.
        if (target >= 0 && target != oldOrder) {
            SetItemOrder(iItem, target);
            EventHeaderItemSwap evt(this);
            evt.iOldIndex = oldOrder;
            evt.iNewIndex = target;
            FireEvent(evt);
        }
    } else if (m_sortHeader && HitTest(pt) == iItem) {
        EventHeaderClick evt(this);
        evt.iItem = iItem;
        FireEvent(evt);
    }
    SetHotItem(HitTest(pt));
}

void SHeaderCtrl::OnMouseLeave() {
    // During a drag the capture keeps mouse messages coming, so the hot item stays until the
    // release.
    if (m_drag == Drag::None) SetHotItem(-1);
    SWindow::OnMouseLeave();
}

int SHeaderCtrl::SwapTarget(int x) const {
    if (m_dragItem < 0) return -1;
    // The other items in display order; the dragged one goes after every
    // visible one whose middle lies left of the pointer.
    std::vector<int> others = IndexesByOrder();
    others.erase(std::find(others.begin(), others.end(), m_dragItem));
    int target = 0;
    for (size_t pos = 0; pos < others.size(); ++pos) {
        if (!IsItemVisible(others[pos])) continue;
        // Where the item is now, the dragged one still in its place.
        const CRect rc = GetItemRect(others[pos]);
        if (x >= rc.left + rc.Width() / 2) target = static_cast<int>(pos) + 1;
    }
    return target;
}

int SHeaderCtrl::SlotX(int order) const {
    // The right edge of the visible item before the slot among the others.
    std::vector<int> others = IndexesByOrder();
    others.erase(std::find(others.begin(), others.end(), m_dragItem));
    const CRect client = GetClientRect();
    // Looks back from the slot for the nearest visible item and returns its right edge; a slot
    // with no visible item before it lies at the client's left edge.
    for (int pos = std::min<int>(order, static_cast<int>(others.size())) - 1; pos >= 0; --pos) {
        if (IsItemVisible(others[static_cast<size_t>(pos)])) {
            return GetItemRect(others[static_cast<size_t>(pos)]).right;
        }
    }
    return client.left;
}

}  // namespace kit
