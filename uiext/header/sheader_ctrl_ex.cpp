/*
 * Column header that builds its columns from the layout's items and, in match-parent mode, keeps
 * one weight per column. CreateChildren parses each item's width, sort flag and user data and
 * records the weights; OnSize then calls FitColumnsToWidth to share the client width out by those
 * weights. DrawItem draws the optional one-pixel divider strips and hands the narrowed rectangle
 * to the base header.
 */
#include "uiext/header/sheader_ctrl_ex.h"

#include <algorithm>
#include <cwctype>

#include "kit/core/attr_parsers.h"
#include "kit/skin/skin_obj.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {

// Leading decimal digits with an optional sign, as a C library would read
// them ("120px" gives 120, "" and "abc" give 0); saturates instead of
// overflowing.
long long LeadingDecimal(std::wstring_view text) {
    // The text is trimmed first, so leading spaces do not end the number; parsing stops at the
    // first non-digit.
    text = attr::Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && std::iswdigit(static_cast<wint_t>(text[i])); ++i) {
        // Caps the magnitude at 2^40, so a long run of digits cannot overflow before the callers
        // clamp it.
        value = std::min<long long>(value * 10 + (text[i] - L'0'), 1LL << 40);
    }
    return negative ? -value : value;
}

int ColumnWidth(const SXmlNode& node) {
    // A missing attribute gives 50, while a present but unreadable one reads as 0.
    if (!node.HasAttribute(L"width")) return 50;
    const long long width = LeadingDecimal(node.AttributeValue(L"width"));
    // A negative width would make the weights cancel out.
    return static_cast<int>(std::clamp<long long>(width, 0, 1 << 24));
}

unsigned ColumnUnsigned(const SXmlNode& node, const wchar_t* name) {
    const long long value = LeadingDecimal(node.AttributeValue(name));
    // Negative values become 0 and larger ones are capped at the unsigned 32-bit maximum.
    return static_cast<unsigned>(std::clamp<long long>(value, 0, 0xFFFFFFFFLL));
}

}  // namespace

BOOL SHeaderCtrlEx::CreateChildren(SXmlNode xml) {
    if (!xml) return FALSE;
    SXmlNode items = xml.Child(L"items");
    if (!items) return FALSE;
    // Only the weights are reset; items already in the header are kept and the new ones are
    // appended after them.
    m_weights.clear();
    for (SXmlNode node = items.Child(L"item"); node; node = node.NextSibling(L"item")) {
        const std::wstring source = ResolveStringRef(std::wstring(attr::Trim(node.Text())));
        const int width = ColumnWidth(node);
        // Weights are kept only in match-parent mode, so outside it the vector stays empty and
        // FitColumnsToWidth does nothing.
        if (IsMatchParent()) m_weights.push_back(width);
        const int index = InsertItem(-1, TrText(source), width,
                                     static_cast<SHDSORTFLAG>(ColumnUnsigned(node, L"sortFlag")),
                                     static_cast<LPARAM>(ColumnUnsigned(node, L"userData")));
        // Kept so that a language change translates the text again.
        m_items[static_cast<size_t>(index)].strSource = source;
    }
    // Fixes the column widths so their borders cannot be dragged while the weights control them.
    if (IsMatchParent()) SetAttribute(L"fixWidth", L"1", TRUE);
    return TRUE;
}

void SHeaderCtrlEx::FitColumnsToWidth(int width) {
    // Only columns that have both an item and a weight take part; any further items keep their
    // widths.
    const int count = std::min(GetItemCount(), static_cast<int>(m_weights.size()));
    if (count <= 0) return;
    long long sum = 0;
    int first = -1;
    for (int i = 0; i < count; ++i) {
        const int weight = std::max(0, m_weights[static_cast<size_t>(i)]);
        sum += weight;
        // The first column with a non-zero weight takes the rounding remainder; when every weight
        // is 0, column 0 takes the whole width.
        if (first < 0 && weight != 0) first = i;
    }
    if (first < 0) first = 0;
    // Columns after the first weighted one take their share; the first
    // weighted one takes what is left, so the widths add up to `width`.
    long long given = 0;
    // Example: weights 50, 100, 50 and width 301 (sum 200) give column 2 301*50/200 = 75 and
    // column 1 150, and column 0 takes 301 - 225 = 76.
    for (int i = count - 1; i > first; --i) {
        const int weight = std::max(0, m_weights[static_cast<size_t>(i)]);
        // Columns of weight 0 are skipped and keep their current width.
        if (weight == 0 || sum == 0) continue;
        const long long share = static_cast<long long>(width) * weight / sum;
        m_items[static_cast<size_t>(i)].cx = static_cast<int>(share);
        given += share;
    }
    m_items[static_cast<size_t>(first)].cx =
        static_cast<int>(std::max<long long>(0, width - given));
}

void SHeaderCtrlEx::OnSize(UINT type, CSize size) {
    SHeaderCtrl::OnSize(type, size);
    // Refits on every size change, using the client width after the base header has handled the
    // size.
    if (IsMatchParent()) FitColumnsToWidth(GetClientRect().Width());
}

BOOL SHeaderCtrlEx::OnUpdateCursor(const CPoint& pt) {
    // The window's own cursor, never the border-resize one.
    return SWindow::OnUpdateCursor(pt);
}

void SHeaderCtrlEx::DrawItem(IRenderTarget* rt, const CRect& rect, const SHDITEM& item) {
    CRect rc = rect;
    // The divider skin is looked up for the current scale on each paint; an unknown name draws no
    // strips.
    ISkinObj* divider = m_dividerSkin.empty() ? nullptr : GETSKIN(m_dividerSkin, GetScale());
    if (divider) {
        const BYTE alpha = GetStyle().GetAlpha();
        const int state = static_cast<int>(item.state);
        // Every column but the first in display order gets a strip at its left edge, and the item
        // itself is drawn one pixel narrower.
        if (item.iOrder > 0) {
            divider->DrawByState(rt, CRect(rc.left, rc.top, rc.left + 1, rc.bottom), state, alpha);
            rc.left += 1;
        }
        // The right strip goes only on the last column in display order, and only when
        // dividerRight is set.
        if (m_dividerRight && item.iOrder == GetItemCount() - 1) {
            rc.right -= 1;
            divider->DrawByState(rt, CRect(rc.right, rc.top, rc.right + 1, rc.bottom), state,
                                 alpha);
        }
    }
    SHeaderCtrl::DrawItem(rt, rc, item);
}

}  // namespace kit
