/*
 * Extends the kit's list box with an image column, padded rows and a natural size. The attribute
 * handlers parse "imageType", "itemPadding" and "iconSize", keeping the old value when parsing
 * fails. OnPaint walks the rows that can show, deflates each row's rectangle by the padding and
 * hands it to DrawItem. DrawItem picks colours and a skin state from selection and hover, draws
 * the image by image type, then the text after it. GetDesiredSize measures every item's text, and
 * mouse moves put the hovered row's text into the tooltip.
 */
#include "uiext/combo/slistbox_ex.h"

#include <algorithm>

#include "kit/gfx/gfx_res.h"
#include "kit/skin/skin_obj.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {

// Maps the "imageType" spellings to the enum values that OnAttrImageType stores.
constexpr attr::EnumEntry kImageTypes[] = {
    {L"icon", SListBoxEx::kIcon},
    {L"check", SListBoxEx::kCheck},
    {L"radio", SListBoxEx::kRadio},
    {L"autoIcon", SListBoxEx::kAutoIcon},
};

// Each part of a comma list as a layout size; nothing unless there are
// exactly `count` parts and each one parses.
std::optional<std::vector<SLayoutSize>> ParseSizes(const std::wstring& value, size_t count) {
    const std::vector<std::wstring> parts = attr::SplitList(value);
    // A wrong count fails at once: "2,2,2" for "itemPadding" has 3 parts where 4 are needed.
    if (parts.size() != count) return std::nullopt;
    std::vector<SLayoutSize> sizes;
    for (const std::wstring& part : parts) {
        const auto size = SLayoutSize::Parse(attr::Trim(part));
        if (!size) return std::nullopt;
        sizes.push_back(*size);
    }
    return sizes;
}

}  // namespace

SListBoxEx::SListBoxEx() = default;
SListBoxEx::~SListBoxEx() = default;

HRESULT SListBoxEx::OnAttrImageType(const std::wstring& value, BOOL loading) {
    const auto type = attr::ParseEnum(value, kImageTypes);
    if (!type) return E_FAIL;
    m_imageType = static_cast<LbImageType>(*type);
    // While loading no repaint is asked for.
    if (!loading) Invalidate();
    return S_FALSE;
}

HRESULT SListBoxEx::OnAttrItemPadding(const std::wstring& value, BOOL loading) {
    const auto sizes = ParseSizes(value, 4);
    if (!sizes) return E_INVALIDARG;
    // The four parts are taken as left, top, right, bottom.
    m_itemPadding = SLayoutRect{(*sizes)[0], (*sizes)[1], (*sizes)[2], (*sizes)[3]};
    if (!loading) Invalidate();
    return S_FALSE;
}

HRESULT SListBoxEx::OnAttrIconSize(const std::wstring& value, BOOL loading) {
    const auto sizes = ParseSizes(value, 2);
    if (!sizes) return E_INVALIDARG;
    m_iconWidth = (*sizes)[0];
    m_iconHeight = (*sizes)[1];
    if (!loading) Invalidate();
    return S_FALSE;
}

CSize SListBoxEx::GetIconSize() const {
    return CSize(m_iconWidth.ToPixelValue(GetScale()), m_iconHeight.ToPixelValue(GetScale()));
}

ISkinObj* SListBoxEx::GetSkinByType(int type) const {
    const std::wstring* name = nullptr;
    switch (type) {
        case kIcon:
            return GetIconSkin();
        case kCheck:
            name = &m_checkSkin;
            break;
        case kRadio:
            name = &m_radioSkin;
            break;
        default:
            return nullptr;
    }
    // Check and radio skins are looked up by name at the list's scale; an empty name gives null,
    // as does autoIcon through the default case.
    return name->empty() ? nullptr : GETSKIN(*name, GetScale());
}

int SListBoxEx::GetItemIcon(int index) const {
    const LBITEM* item = GetItem(index);
    // The image index comes from the item record; an index outside the list gives 0.
    return item ? item->nImage : 0;
}

void SListBoxEx::RedrawItem(int) {
    // Every change repaints the whole list, whatever the index; a hidden list is not touched.
    if (IsVisible(TRUE)) Invalidate();
}

void SListBoxEx::DrawItem(IRenderTarget* rt, CRect& rc, int index) {
    const LBITEM* item = GetItem(index);
    if (!item) return;
    const BYTE alpha = GetStyle().GetAlpha();
    ISkinObj* itemSkin = GetItemSkin();

    // Colours and the row's state.
    COLORREF bg = m_crItemBg;
    // Odd rows (1, 3, 5...) take the second background when one is set.
    if ((index & 1) && m_crItemBg2 != CR_INVALID) bg = m_crItemBg2;
    COLORREF text = m_crText;
    int state = 0;
    bool marked = false;
    // The state is 2 for the selected row and 1 for the hovered row (only with hot tracking);
    // without an item skin it drops back to 0 and a background colour marks the row instead. A
    // selected row with no item skin gets the selection colour and state 0, so a check or radio
    // image shows its first state.
    if (index == m_iSelItem) {
        marked = true;
        state = 2;
        if (!itemSkin) {
            if (m_crItemSelBg != CR_INVALID) bg = m_crItemSelBg;
            state = 0;
        }
    } else if (m_bHotTrack && index == m_iHoverItem) {
        marked = true;
        state = 1;
        if (!itemSkin) {
            if (m_crItemHotBg != CR_INVALID) bg = m_crItemHotBg;
            state = 0;
        }
    }
    if (marked && m_crSelText != CR_INVALID) text = m_crSelText;

    if (bg != CR_INVALID) rt->FillSolidRect(rc, bg);
    if (itemSkin) itemSkin->DrawByState(rt, rc, state, alpha);
    // The text colour is changed only when valid and put back at the end of the row.
    const COLORREF oldText = text != CR_INVALID ? rt->SetTextColor(text) : CR_INVALID;

    // The image column.
    const int height = GetItemHeight();
    const int iconX = GetIconPosX();
    const int iconY = GetIconPosY();
    const auto place = [&](CSize box) {
        const int x = iconX >= 0 ? iconX : 0;
        // A negative position centres the image across the row: a row height of 24 and an image
        // height of 16 give y = 4.
        const int y = iconY >= 0 ? iconY : std::max(0, (height - box.cy) / 2);
        return CRect(CPoint(rc.left + x, rc.top + y), box);
    };
    CSize box;
    IBitmap* ownIcon = SListBox::GetItemIcon(index);
    // autoIcon draws the item's own bitmap scaled into "iconSize"; otherwise the skin by type
    // draws the image index for kIcon and the row state for check and radio. An item with image -1
    // gets no image and no image width.
    if (m_imageType == kAutoIcon && ownIcon && !ownIcon->IsEmpty()) {
        box = GetIconSize();
        rt->DrawBitmap(place(box), ownIcon, CRect(CPoint(0, 0), ownIcon->Size()), alpha,
                       FilterLevel::High);
    } else if (item->nImage != -1) {
        if (ISkinObj* skin = GetSkinByType(m_imageType)) {
            box = skin->GetSkinSize();
            skin->DrawByState(rt, place(box), m_imageType == kIcon ? item->nImage : state, alpha);
        }
    }

    // The text.
    CRect rcText = rc;
    // The text starts after the image box and a non-negative text x.
    rcText.left = rc.left + box.cx + std::max(0, GetTextPosX());
    const int textY = GetTextPosY();
    UINT format = DT_SINGLELINE;
    // A negative text y centres the text vertically instead.
    if (textY >= 0) {
        rcText.top = rc.top + textY;
    } else {
        format |= DT_VCENTER;
    }
    const UINT align = GetTextAlign();
    if (align & DT_CENTER) {
        format |= DT_CENTER;
    } else if (align & DT_RIGHT) {
        format |= DT_RIGHT;
    }
    // The ellipsis is added only when the list's alignment asks for it.
    format |= align & DT_END_ELLIPSIS;
    // When the image and offsets leave no width, the text is skipped.
    if (rcText.right > rcText.left) DrawText(rt, item->strText, rcText, format);
    if (oldText != CR_INVALID) rt->SetTextColor(oldText);
}

void SListBoxEx::OnPaint(IRenderTarget* rt) {
    const CRect area = GetListRect();
    SClipGuard clip(rt, area);
    SPainter painter;
    BeforePaint(rt, painter);
    const int height = GetItemHeight();
    const CRect padding = GetItemPadding();
    const int first = GetTopIndex();
    // Rows that can show: the area height divided by the row height, rounded up, plus one for a
    // partly scrolled row; an area of 100 with rows of 24 gives 5 + 1 = 6.
    const int visible = (area.Height() + height - 1) / height + 1;
    for (int i = first; i < GetCount() && i < first + visible; ++i) {
        // A row's top comes from its index times the row height, less the vertical scroll
        // position.
        const int top = area.top + height * i - GetScrollPos(TRUE);
        CRect rc(area.left, top, area.right, top + height);
        rc.DeflateRect(padding);
        DrawItem(rt, rc, i);
    }
    AfterPaint(rt, painter);
}

CSize SListBoxEx::GetDesiredSize(int, int) {
    const int scale = GetScale();
    int image = 0;
    // The image width follows the image type: "iconSize" for autoIcon, else the skin's width, else
    // 0.
    if (m_imageType == kAutoIcon) {
        image = GetIconSize().cx;
    } else if (ISkinObj* skin = GetSkinByType(m_imageType)) {
        image = skin->GetSkinSize().cx;
    }
    int widest = 0;
    // Without a measuring target the widest text counts as 0.
    if (IRenderTarget* rt = GetMeasureTarget()) {
        SPainter painter;
        BeforePaint(rt, painter);
        for (int i = 0; i < GetCount(); ++i) {
            widest = std::max<int>(widest, rt->MeasureText(GetItem(i)->strText).cx);
        }
        AfterPaint(rt, painter);
    }
    const CRect margin = GetStyle().GetMargin(scale);
    const CRect padding = GetStyle().GetPadding(scale);
    const int count = GetCount();
    const int width = image + std::max(0, GetIconPosX()) + std::max(0, GetTextPosX()) + widest +
                      margin.left + margin.right;
    // Gaps of "interval" come only between rows: 3 rows of 20 with an interval of 2 and no margin
    // or padding give 64.
    const int height = margin.top + margin.bottom + padding.top + padding.bottom +
                       count * GetItemHeight() + std::max(0, count - 1) * GetInterval();
    return CSize(width, height);
}

void SListBoxEx::OnMouseMoveEx(UINT, CPoint pt) {
    const int hit = HitTest(pt);
    // The tip text changes only when the pointer reaches a new real row; a miss (below 0) keeps
    // the old text.
    if (hit != GetHoverIndex() && hit >= 0) SetToolTipText(GetItem(hit)->strText);
    // The kit's hover tracking goes on.
    SetMsgHandled(FALSE);
}

}  // namespace kit
