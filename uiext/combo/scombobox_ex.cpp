/*
 * Extends the kit's combo base with an inner list, icon-and-text painting, drop-down placement and
 * an extra selection event. CreateListBox picks the list class from the "listStyle" child.
 * GetListBoxHeight and CalcPopupRect size and place the drop-down from the list's rows, margins
 * and natural width. While the drop-down exists, FireEvent intercepts the inner list's events and
 * turns them into closing the drop-down or into selection handling plus EventCBSelChanging.
 * OnPaint draws the selected item's icon from the list's skin, then its text in the room left
 * after the icon and the offsets.
 */
#include "uiext/combo/scombobox_ex.h"

#include <algorithm>

#include "kit/app/application.h"
#include "kit/combo/slist_box.h"
#include "kit/skin/skin_obj.h"
#include "uiext/combo/sdropdown_wnd_ex.h"
#include "uiext/combo/slistbox_ex.h"

namespace kit {

namespace {

constexpr COLORREF kFocusColor = RGBOPAQUE(0x80, 0x80, 0x80);

// `rc` moved (and, when larger, cut) into `area`.
CRect KeepInside(CRect rc, const CRect& area) {
    // An empty area leaves the rectangle as it is; otherwise it is first cut to the area's size,
    // then shifted back inside. With rc 900..1100 and area 0..1000 the width of 200 fits, and the
    // right edge is shifted by -100, giving 800..1000.
    if (area.IsRectEmpty()) return rc;
    if (rc.Width() > area.Width()) rc.right = rc.left + area.Width();
    if (rc.Height() > area.Height()) rc.bottom = rc.top + area.Height();
    if (rc.right > area.right) rc.OffsetRect(area.right - rc.right, 0);
    if (rc.left < area.left) rc.OffsetRect(area.left - rc.left, 0);
    if (rc.bottom > area.bottom) rc.OffsetRect(0, area.bottom - rc.bottom);
    if (rc.top < area.top) rc.OffsetRect(0, area.top - rc.top);
    return rc;
}

}  // namespace

SComboBoxEx::SComboBoxEx() {
    AddEvent(EventCBSelChanging::EventID, EventCBSelChanging::EventName());
    AddEvent(EventLBSelChanged::EventID, EventLBSelChanged::EventName());
    // A drop height of -1 sets no limit, so GetListBoxHeight shows every row.
    m_dropHeight = SLayoutSize(-1, LayoutUnit::px);
    m_bCanWheel = false;
}

SComboBoxEx::~SComboBoxEx() = default;

// --- the inner list ---

BOOL SComboBoxEx::CreateListBox(SXmlNode xml) {
    // Without xml or without a "listStyle" child, the default "listboxEx" class is used with an
    // empty style.
    const SXmlNode style = xml ? xml.Child(L"listStyle") : SXmlNode();
    std::wstring className = style ? style.AttributeValue(L"wndclass") : std::wstring();
    if (className.empty()) className = SListBoxEx::GetClassName();
    return CreateList(className, style, xml, 0, false);
}

int SComboBoxEx::GetListBoxHeight() {
    // Rows times row height plus the list's top and bottom margins, capped by a positive drop
    // height; 8 rows of 20 px with margins 2 and 2 give 164, and a drop height of 100 gives 100.
    int height = GetDropHeight();
    if (!m_pListBox) return std::max(height, 0);
    const CRect margin = m_pListBox->GetStyle().GetMargin(GetScale());
    // An empty list still shows one empty row.
    const int rows = std::max(GetCount(), 1);
    const int all = rows * m_pListBox->GetItemHeight() + margin.top + margin.bottom;
    return height > 0 ? std::min(height, all) : all;
}

BOOL SComboBoxEx::SetCurSel(int index) {
    // When the list refuses the index, FALSE comes back and no selection handling runs.
    if (!m_pListBox || !m_pListBox->SetCurSel(index)) return FALSE;
    OnSelChanged();
    return TRUE;
}

int SComboBoxEx::InsertString(int index, const std::wstring& text, int image, LPARAM data) {
    return m_pListBox ? m_pListBox->InsertString(index, text, image, data) : -1;
}

int SComboBoxEx::InsertIconString(int index, const std::wstring& text, IBitmap* icon, LPARAM data) {
    return m_pListBox ? m_pListBox->InsertIconString(index, text, icon, data) : -1;
}

BOOL SComboBoxEx::DeleteString(int index) {
    return m_pListBox ? m_pListBox->DeleteString(index) : FALSE;
}

void SComboBoxEx::ResetContent() {
    if (!m_pListBox) return;
    // The selection is cleared before the items are deleted, so it never points at a removed item.
    m_pListBox->SetCurSel(-1);
    m_pListBox->DeleteAll();
}

// --- the drop-down ---

std::unique_ptr<SDropDownWnd> SComboBoxEx::CreateDropDownWnd() {
    // With "cusToolTip" on, the drop-down is the extended window that swaps its tooltip; otherwise
    // the base's drop-down is used.
    if (m_bCusToolTip) return std::make_unique<SDropDownWndEx_ComboBox>(this);
    return SComboBase::CreateDropDownWnd();
}

BOOL SComboBoxEx::CalcPopupRect(int nHeight, CRect& rcPopup) {
    // The base decides the direction and fills the rectangle; the width is then grown by
    // wrap-content, the minimum width and the margins, in that order. Base width 120, natural
    // width 180 and minimum 200 give 200, and margins of 4 and 4 give 208.
    const BOOL downward = SComboBase::CalcPopupRect(nHeight, rcPopup);
    const int scale = GetScale();
    if (m_bDropWrapContent && m_pListBox) {
        const int natural = m_pListBox->GetDesiredSize(-1, -1).cx;
        if (rcPopup.Width() < natural) rcPopup.right = rcPopup.left + natural;
    }
    const int minWidth = m_dropMinWidth.ToPixel(scale);
    if (minWidth > 0 && rcPopup.Width() < minWidth) rcPopup.right = rcPopup.left + minWidth;
    if (m_pListBox) {
        const CRect margin = m_pListBox->GetStyle().GetMargin(scale);
        rcPopup.left -= margin.left;
        rcPopup.right += margin.right;
    }
    const int dx = m_dropOffsetX.ToPixelValue(scale);
    const int dy = m_dropOffsetY.ToPixelValue(scale);
    // The y offset moves a downward drop-down down and an upward one up, away from the combo in
    // both cases.
    rcPopup.OffsetRect(dx, downward ? dy : -dy);
    // Wider lists and offsets must not push it off the screen.
    rcPopup = KeepInside(rcPopup, GetWorkArea());
    return downward;
}

// --- events and selection ---

BOOL SComboBoxEx::FireEvent(EventArgs& evt) {
    // Only events from the inner list while the drop-down exists are intercepted; everything else
    // goes to the base.
    if (evt.IdFrom() != IDC_DROPDOWN_LIST || !GetDropDownWnd()) return SComboBase::FireEvent(evt);
    // EVT_CMD from the list closes the drop-down with IDOK; other list events are swallowed and
    // only answered TRUE.
    if (evt.GetID() == EVT_CMD) {
        CloseUp(IDOK);
    } else if (evt.GetID() == EVT_LB_SELCHANGED) {
        const auto& changed = static_cast<const EventLBSelChanged&>(evt);
        OnSelChanged();
        EventCBSelChanging changing(this);
        changing.nOldSel = changed.nOldSel;
        changing.nNewSel = changed.nNewSel;
        // Sent through the base, so it does not pass through the interception above again.
        SComboBase::FireEvent(changing);
    }
    return TRUE;
}

void SComboBoxEx::OnSelChanged() {
    // The kit fills the edit under its guard, sets the text and fires
    // EventCBSelChange.
    Invalidate();
    SComboBase::OnSelChanged();
}

// --- look ---

CRect SComboBoxEx::GetIconRect() const {
    // Without a list or an icon skin the rectangle is empty, so GetTextRect adds no icon width.
    ISkinObj* skin = m_pListBox ? m_pListBox->GetIconSkin() : nullptr;
    if (!skin) return CRect();
    const CRect client = GetClientRect();
    const CSize size = skin->GetSkinSize();
    // Centred across the client: a client height of 24 and a skin height of 16 give top =
    // client.top + 4.
    const int top = client.top + (client.Height() - size.cy) / 2;
    return CRect(CPoint(client.left, top), size);
}

CRect SComboBoxEx::GetTextRect() const {
    CRect rc = SComboBase::GetTextRect();
    const int scale = GetScale();
    // The icon's width and the x offset push the text right; with an icon of 16 and an offset of
    // 4, text starts at 20.
    rc.left += GetIconRect().Width() + m_textOffsetX.ToPixelValue(scale);
    rc.top += m_textOffsetY.ToPixelValue(scale);
    rc.right -= m_spacing.ToPixelValue(scale);
    // Clamped so that large offsets give an empty rectangle rather than an inverted one.
    rc.right = std::max(rc.right, rc.left);
    rc.bottom = std::max(rc.bottom, rc.top);
    return rc;
}

void SComboBoxEx::OnPaint(IRenderTarget* rt) {
    SPainter painter;
    BeforePaint(rt, painter);
    const int sel = GetCurSel();
    // Icon and text are drawn only with a selection and no edit.
    if (sel >= 0 && !GetEdit()) {
        const int image = m_pListBox->GetItemImage(sel);
        ISkinObj* iconSkin = m_pListBox->GetIconSkin();
        // An image of -1 means no icon, and the text keeps its place after the icon rectangle.
        if (image != -1 && iconSkin) {
            iconSkin->DrawByState(rt, GetIconRect(), image, GetStyle().GetAlpha());
        }
        CRect rc = GetTextRect();
        // A long text ends in "..." before the drop button, never under it.
        const UINT format = (GetTextAlign() & (DT_CENTER | DT_RIGHT)) | DT_SINGLELINE | DT_VCENTER |
                            DT_END_ELLIPSIS;
        DrawText(rt, GetWindowText(), rc, format);
    }
    if (IsFocused()) {
        CRect focus = GetClientRect();
        focus.DeflateRect(1, 1);
        // The focus mark is a 1 px dotted rectangle, one pixel inside the client area.
        rt->DrawRectangle(focus, kFocusColor, 1, PenStyle::Dot);
    }
    // The drop button is painted after the text and the focus mark, on top of them.
    DrawDropButton(rt);
    AfterPaint(rt, painter);
}

}  // namespace kit
