/*
 * Implements a combo box: a text area, which is either an edit child or drawn text, plus a drop
 * button and a self-owning drop-down window holding the list. Subclasses such as SComboBox provide
 * the list and item access. A list selection goes through OnSelChanged, which updates the text and
 * fires EventCBSelChange. Typing in the edit goes through OnEditChanged, which selects the
 * matching item; m_editGuard stops each path from triggering the other. m_pDropDownWnd is non-null
 * exactly while a drop-down is open, and it drives the button state, the frame colour and input
 * handling.
 */
#include "kit/combo/scombo_box.h"

#include <algorithm>
#include <string>

#include "kit/ctrl/plain_look.h"
#include "kit/msg/screen_service.h"
#include "kit/skin/skin_obj.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {

// The edit control's notification event (EN_CHANGE among others); the
// combo compares the text itself, so the code does not matter.
constexpr int kEditNotifyEvent = 16000;

// The flat look without skins (at 100 % where a size).
constexpr int kDefaultBtnWidth = 20;
constexpr int kTextInset = 4;
constexpr int kArrowHalf = 4;
// The flat-look colours apply only where no skin or style colour is set.
constexpr COLORREF kFieldColor = plain::kWhite;
constexpr COLORREF kFieldDisabledColor = RGBOPAQUE(0xF0, 0xF0, 0xF0);
constexpr COLORREF kFrameColor = RGBOPAQUE(0xAB, 0xAD, 0xB3);
constexpr COLORREF kFrameActiveColor = plain::kAccent;
constexpr COLORREF kFrameDisabledColor = RGBOPAQUE(0xD0, 0xD0, 0xD0);
constexpr COLORREF kBtnHoverColor = RGBOPAQUE(0xE5, 0xF1, 0xFB);
constexpr COLORREF kBtnPushedColor = RGBOPAQUE(0xCC, 0xE4, 0xF7);
constexpr COLORREF kArrowColor = RGBOPAQUE(0x60, 0x60, 0x60);
constexpr COLORREF kArrowDisabledColor = plain::kDisabledText;

}  // namespace

// --- SComboBase ---

SComboBase::SComboBase() {
    // Registering the events lets handlers subscribe to the combo's selection changes.
    AddEvent(EventCBSelChange::EventID, EventCBSelChange::EventName());
    AddEvent(EventLBSelChanged::EventID, EventLBSelChanged::EventName());
    // Clicking a combo should give it the arrow keys; its text reads from
    // the left unless the layout says otherwise.
    SetAttribute(L"focusable", L"1", TRUE);
    SetAttribute(L"align", L"left", TRUE);
}

SComboBase::~SComboBase() {
    // The drop-down was created with a pointer to this combo, so it is closed before the combo
    // goes.
    CloseUp(IDCANCEL);
}

int SComboBase::GetDropHeight() const {
    // The stored drop height is converted to pixels at the current scale.
    return m_dropHeight.ToPixel(GetScale());
}

CRect SComboBase::GetDropBtnRect() const {
    const CRect client = GetClientRect();
    // By default the button is a scaled square strip of the full client height; a skin's size
    // replaces it only when both of its sides are positive.
    CSize size(plain::Scaled(kDefaultBtnWidth, GetScale()), client.Height());
    if (!m_btnSkin.empty()) {
        if (ISkinObj* skin = GETSKIN(m_btnSkin, GetScale())) {
            const CSize skinSize = skin->GetSkinSize();
            if (skinSize.cx > 0 && skinSize.cy > 0) size = skinSize;
        }
    }
    // The button is clamped to the client area and centred vertically. For example, with a client
    // 30 high and a skin 20 high, the top sits 5 below the client top.
    size.cx = std::min<int>(size.cx, client.Width());
    size.cy = std::min<int>(size.cy, client.Height());
    CRect rc;
    rc.right = client.right;
    rc.left = client.right - size.cx;
    rc.top = client.top + (client.Height() - size.cy) / 2;
    rc.bottom = rc.top + size.cy;
    return rc;
}

CRect SComboBase::GetTextRect() const {
    CRect rc = GetClientRect();
    const CRect padding = GetStyle().GetPadding(GetScale());
    rc.DeflateRect(padding);
    // Text never touches the frame of the flat look.
    if (padding.IsRectNull()) rc.left += plain::Scaled(kTextInset, GetScale());
    // The text stops where the button starts.
    rc.right = std::min(rc.right, GetDropBtnRect().left);
    // These keep the rectangle non-negative when the button or the padding covers the whole area.
    rc.right = std::max(rc.right, rc.left);
    rc.bottom = std::max(rc.bottom, rc.top);
    return rc;
}

std::wstring SComboBase::GetComboText() {
    // With an edit, the text is whatever was typed, which need not match any item; otherwise it is
    // the selected item's text.
    if (m_pEdit) return m_pEdit->GetWindowText();
    const int sel = GetCurSel();
    return sel >= 0 ? GetLBText(sel) : std::wstring();
}

BOOL SComboBase::IsFocused() const {
    return m_pEdit ? m_pEdit->IsFocused() : SWindow::IsFocused();
}

// --- creation ---

BOOL SComboBase::CreateChildren(SXmlNode xml) {
    // With m_bDropdown false, the combo wants an editable text area.
    if (!m_bDropdown) {
        // The edit comes from the factory; without one the combo stays in
        // list mode.
        if (SApplication* app = SApplication::getSingletonPtr()) {
            m_pEdit = app->CreateWindowByName(L"edit");
        }
        if (m_pEdit) {
            InsertChild(m_pEdit);
            m_pEdit->InitFromXml(xml.Child(L"editstyle"));
            m_pEdit->SetID(IDC_CB_EDIT);
        } else {
            // Falling back to m_bDropdown makes a click anywhere on the combo open the list (see
            // OnLButtonDown).
            m_bDropdown = true;
        }
    }
    return CreateListBox(xml);
}

void SComboBase::Move(const CRect& rect) {
    SWindow::Move(rect);
    if (!m_pEdit) return;
    // The edit fills the text area; its "pos" keeps it there when the
    // combo's children are laid out again.
    const CRect area = GetChildrenLayoutRect();
    const CRect text = GetTextRect();
    const std::wstring pos = std::to_wstring(text.left - area.left) + L"px," +
                             std::to_wstring(text.top - area.top) + L"px,-" +
                             std::to_wstring(area.right - text.right) + L"px,-" +
                             std::to_wstring(area.bottom - text.bottom) + L"px";
    m_pEdit->SetAttribute(L"pos", pos, TRUE);
    m_pEdit->Move(text);
}

HRESULT SComboBase::OnAttrCurSel(const std::wstring& value, BOOL loading) {
    const auto index = attr::ParseInt(value);
    // A non-integer value is rejected. While loading, the index is only stored in m_iInitSel and
    // no selection is made.
    if (!index) return E_INVALIDARG;
    m_iInitSel = *index;
    if (!loading) SetCurSel(*index);
    return S_FALSE;
}

// --- the drop-down ---

std::unique_ptr<SDropDownWnd> SComboBase::CreateDropDownWnd() {
    return std::make_unique<SDropDownWnd_ComboBox>(this);
}

CRect SComboBase::GetScreenRect() const {
    CRect rc = GetWindowRect();
    ISwndContainer* container = GetContainer();
    // Converts through the host's ClientToScreen. Without a host, the rectangle stays in the
    // coordinates GetWindowRect gave.
    if (SHostWnd* host = container ? SHostWnd::FromHwnd(container->GetHostHwnd()) : nullptr) {
        const CPoint topLeft = host->ClientToScreen(rc.TopLeft());
        rc = CRect(topLeft, rc.Size());
    }
    return rc;
}

CRect SComboBase::GetWorkArea() const {
    IScreenService* service = GetScreenService();
    if (!service) return CRect();
    ScreenInfo screen;
    // An empty rectangle means no known work area; callers then skip every screen limit.
    if (!NearestScreen(service->GetScreens(), GetScreenRect(), screen)) return CRect();
    return screen.workArea;
}

BOOL SComboBase::CalcPopupRect(int nHeight, CRect& rcPopup) {
    const CRect combo = GetScreenRect();
    rcPopup = CRect(combo.left, combo.bottom, combo.right, combo.bottom + nHeight);
    const CRect work = GetWorkArea();
    // Returns TRUE when the popup opens below the combo and FALSE when it opens above; it fits
    // below here, or there is nothing to check against.
    if (work.IsRectEmpty() || rcPopup.bottom <= work.bottom) return TRUE;
    const int roomBelow = work.bottom - combo.bottom;
    const int roomAbove = combo.top - work.top;
    // For example, with a work area whose bottom is 1000, a combo spanning 900..930 and a height
    // of 200, there are 70 pixels below and 900 above, so the popup takes 700..900.
    if (roomAbove >= nHeight) {
        rcPopup = CRect(combo.left, combo.top - nHeight, combo.right, combo.top);
        return FALSE;
    }
    // Neither side has room: the larger one, and the list scrolls.
    if (roomAbove > roomBelow) {
        // It takes everything from the work-area top down to the combo, which is shorter than
        // asked, so the list scrolls.
        rcPopup = CRect(combo.left, work.top, combo.right, combo.top);
        return FALSE;
    }
    // Otherwise it stays below, cut at the work-area bottom; max stops the rectangle from
    // inverting when the combo lies below the work area.
    rcPopup.bottom = std::max(rcPopup.top, work.bottom);
    return TRUE;
}

void SComboBase::DropDown() {
    // Opens nothing while a drop-down is already open, without a container, or when disabled.
    if (m_pDropDownWnd || !GetContainer() || IsDisabled(TRUE)) return;
    std::unique_ptr<SDropDownWnd> dropDown = CreateDropDownWnd();
    if (!dropDown) return;
    int height = GetListBoxHeight();
    const CRect work = GetWorkArea();
    // Never taller than the screen: the list scrolls instead.
    if (!work.IsRectEmpty()) height = std::min<int>(height, work.Height());
    // The height is at least 1 pixel even for an empty measurement.
    height = std::max(height, 1);
    CRect rc;
    CalcPopupRect(height, rc);
    // Kept on the screen sideways.
    if (!work.IsRectEmpty() && rc.Width() <= work.Width()) {
        if (rc.right > work.right) rc.OffsetRect(work.right - rc.right, 0);
        if (rc.left < work.left) rc.OffsetRect(work.left - rc.left, 0);
    }
    SDropDownWnd* window = dropDown.get();
    // The pointer is set before Create runs and cleared if Create fails. In that case `dropDown`
    // still owns the window and deletes it on return.
    m_pDropDownWnd = window;
    if (!window->Create(rc)) {
        m_pDropDownWnd = nullptr;
        return;
    }
    // The window owns itself now (it goes after its final message).
    static_cast<void>(dropDown.release());
    Invalidate();
}

void SComboBase::CloseUp(UINT code) {
    // Does nothing when no drop-down is open; the window ends itself with the given code.
    if (m_pDropDownWnd) m_pDropDownWnd->EndDropDown(code);
}

void SComboBase::OnCreateDropDown(SDropDownWnd* pDropDown) {
    m_pDropDownWnd = pDropDown;
    Invalidate();
}

void SComboBase::OnDestroyDropDown(SDropDownWnd*) {
    m_pDropDownWnd = nullptr;
    // Focus goes back to the edit, if it is visible, once the list closes.
    if (m_pEdit && m_pEdit->IsVisible(TRUE)) m_pEdit->SetFocus();
    Invalidate();
}

// The states are 0 normal, 1 hover, 2 open and 3 disabled, with disabled taking priority over open
// and open over hover. The same index picks the skin state and the flat-look fill.
int SComboBase::GetBtnState() const {
    if (IsDisabled(TRUE)) return 3;
    if (m_pDropDownWnd) return 2;
    if (m_btnHover) return 1;
    return 0;
}

// --- selection ---

void SComboBase::OnSelChanged() {
    const int sel = GetCurSel();
    const std::wstring text = sel >= 0 ? GetLBText(sel) : std::wstring();
    if (m_pEdit) {
        // The guard is set while OnEditChanged runs, so the typed text is kept. Setting it here
        // also stops the edit's change notification from calling OnEditChanged again.
        if (!m_editGuard) {
            m_editGuard = true;
            m_pEdit->SetWindowText(text);
            m_editGuard = false;
        }
    } else {
        // Without an edit, the combo's own text holds the value that OnPaint draws.
        SWindow::SetWindowText(text);
    }
    Invalidate();
    EventCBSelChange evt(this);
    // nCurSel is -1 when nothing is selected.
    evt.nCurSel = sel;
    FireEvent(evt);
}

void SComboBase::OnEditChanged() {
    const std::wstring text = m_pEdit->GetWindowText();
    int match = -1;
    // Takes the first exact, case-sensitive match. Text matching no item leaves -1, which clears
    // the selection.
    for (int i = 0; i < GetCount(); ++i) {
        if (GetLBText(i) == text) {
            match = i;
            break;
        }
    }
    // Skips SetCurSel when the selection would not change, so no event fires.
    if (match == GetCurSel()) return;
    // The typed text stays as it is.
    m_editGuard = true;
    SetCurSel(match);
    m_editGuard = false;
}

BOOL SComboBase::FireEvent(EventArgs& evt) {
    // While the drop-down is open, events from its list are consumed here. A command closes the
    // list with IDOK, and a selection change updates the combo's text.
    if (evt.IdFrom() == IDC_DROPDOWN_LIST && m_pDropDownWnd) {
        if (evt.GetID() == EVT_CMD) {
            CloseUp(IDOK);
        } else if (evt.GetID() == EVT_LB_SELCHANGED) {
            OnSelChanged();
        }
        return TRUE;
    }
    // Any event of that ID from the edit counts as a text change unless the combo itself is
    // writing the text.
    if (m_pEdit && evt.Sender() == m_pEdit.get() && evt.GetID() == kEditNotifyEvent &&
        !m_editGuard) {
        OnEditChanged();
    }
    return SWindow::FireEvent(evt);
}

// --- painting ---

BOOL SComboBase::OnEraseBkgnd(IRenderTarget* rt) {
    // A skin or background colour from the style takes over from the flat fill.
    if (GetBkgndSkin() || GetStyle().GetBkgndColor() != CR_INVALID) {
        return SWindow::OnEraseBkgnd(rt);
    }
    rt->FillSolidRect(GetClientRect(), IsDisabled(TRUE) ? kFieldDisabledColor : kFieldColor);
    return TRUE;
}

void SComboBase::DrawDropButton(IRenderTarget* rt) {
    const CRect btn = GetDropBtnRect();
    if (btn.IsRectEmpty()) return;
    const int state = GetBtnState();
    if (!m_btnSkin.empty()) {
        if (ISkinObj* skin = GETSKIN(m_btnSkin, GetScale())) {
            skin->DrawByState(rt, btn, state, GetStyle().GetAlpha());
            return;
        }
    }
    // Only hover and open get a fill; the normal and disabled states draw the chevron alone.
    if (state == 1) rt->FillSolidRect(btn, kBtnHoverColor);
    if (state == 2) rt->FillSolidRect(btn, kBtnPushedColor);
    // A flat chevron pointing down.
    const int half = plain::Scaled(kArrowHalf, GetScale());
    const CPoint c = btn.CenterPoint();
    const COLORREF color = state == 3 ? kArrowDisabledColor : kArrowColor;
    // The line is 1 pixel wide below a scale of 200; at 250 it is 2.
    const int width = std::max(1, GetScale() / 100);
    // For example, with half = 4 and a centre at (10,15), the lines run (6,13) to (10,17) to
    // (14,13).
    rt->DrawLine(CPoint(c.x - half, c.y - half / 2), CPoint(c.x, c.y + half / 2), color, width);
    rt->DrawLine(CPoint(c.x, c.y + half / 2), CPoint(c.x + half, c.y - half / 2), color, width);
}

void SComboBase::OnPaint(IRenderTarget* rt) {
    SPainter painter;
    BeforePaint(rt, painter);
    // Greyed text unless the style gives the disabled state its own colour.
    if (IsDisabled(TRUE) && GetStyle().GetTextColor(3) == GetStyle().GetTextColor(0)) {
        rt->SetTextColor(kArrowDisabledColor);
    }
    if (!m_pEdit) {
        const std::wstring text = GetWindowText();
        if (!text.empty()) {
            CRect rc = GetTextRect();
            // Keeps only the horizontal alignment bits and forces a single line, vertical centring
            // and an end ellipsis.
            const UINT format = (GetTextAlign() & (DT_CENTER | DT_RIGHT)) | DT_SINGLELINE |
                                DT_VCENTER | DT_END_ELLIPSIS;
            DrawText(rt, text, rc, format);
        }
    }
    DrawDropButton(rt);
    // The flat look's frame, inside the client area.
    const SwndStyle& style = GetStyle();
    // The frame is drawn only when the style sets no non-client skin, no border colour and no
    // background skin.
    if (style.GetNcSkinName().empty() && style.GetBorderColor() == CR_INVALID && !GetBkgndSkin()) {
        COLORREF frame = kFrameColor;
        if (IsDisabled(TRUE)) {
            frame = kFrameDisabledColor;
        } else if (m_pDropDownWnd || IsFocused() || (GetState() & WndState_Hover)) {
            frame = kFrameActiveColor;
        }
        rt->DrawRectangle(GetClientRect(), frame);
    }
    AfterPaint(rt, painter);
}

// --- input ---

void SComboBase::OnLButtonDown(UINT, CPoint pt) {
    // With an edit, the combo does not take focus itself; focus goes to the edit instead.
    if (IsFocusable() && !m_pEdit) SetFocus();
    // A press while the list is open closes it, so clicking toggles the list.
    if (m_pDropDownWnd) {
        CloseUp(IDCANCEL);
        return;
    }
    // Without an edit, a press anywhere opens the list; with one, only a press on the button does.
    if (m_bDropdown || GetDropBtnRect().PtInRect(pt)) DropDown();
}

void SComboBase::OnLButtonDbClk(UINT flags, CPoint pt) {
    // A double click counts as another press, so a quick second click toggles the list again.
    OnLButtonDown(flags, pt);
}

void SComboBase::OnLButtonUp(UINT, CPoint) {
    // Opening happens at the press; a combo fires no command.
}

void SComboBase::OnMouseMove(UINT, CPoint pt) {
    // Without an edit, the whole combo counts as the button.
    const bool hover = m_bDropdown || GetDropBtnRect().PtInRect(pt);
    if (hover != m_btnHover) {
        m_btnHover = hover;
        InvalidateRect(GetDropBtnRect());
    }
}

void SComboBase::OnMouseLeave() {
    m_btnHover = false;
    SWindow::OnMouseLeave();
    Invalidate();
}

BOOL SComboBase::OnMouseWheel(UINT flags, short delta, CPoint pt) {
    // The wheel passes on when wheel selection is off or the list is open.
    if (!m_bCanWheel || m_pDropDownWnd) return SWindow::OnMouseWheel(flags, delta, pt);
    // Partial deltas add up until they make whole notches. For example, two deltas of 60 give one
    // notch with 0 left over; -130 gives -1 with -10 kept.
    m_wheelRest += delta;
    const int notches = m_wheelRest / WHEEL_DELTA;
    m_wheelRest %= WHEEL_DELTA;
    const int count = GetCount();
    if (notches != 0 && count > 0) {
        // Away from the user moves up the list.
        const int sel = GetCurSel();
        // A positive notch count moves toward index 0. With no selection, the first item is
        // selected whatever the direction.
        const int next = std::clamp(sel < 0 ? 0 : sel - notches, 0, count - 1);
        if (next != sel) SetCurSel(next);
    }
    return TRUE;
}

void SComboBase::OnKeyDown(UINT key, UINT, UINT) {
    const int count = GetCount();
    const int sel = GetCurSel();
    switch (key) {
        case VK_UP:
        case VK_DOWN: {
            // Up and Down are swallowed while the list is open or the combo is empty.
            if (m_pDropDownWnd || count == 0) return;
            int next = key == VK_UP ? sel - 1 : sel + 1;
            // With no selection, either arrow selects the first item.
            if (sel < 0) next = 0;
            next = std::clamp(next, 0, count - 1);
            if (next != sel) SetCurSel(next);
            return;
        }
        case VK_F4:
            if (m_pDropDownWnd) {
                CloseUp(IDCANCEL);
            } else {
                DropDown();
            }
            return;
        case VK_ESCAPE:
            if (m_pDropDownWnd) {
                CloseUp(IDCANCEL);
                return;
            }
            break;
        default:
            break;
    }
    // Escape with the list closed, and every key not handled above, passes on to other handlers.
    SetMsgHandled(FALSE);
}

void SComboBase::OnSysKeyDown(UINT key, UINT, UINT) {
    // Only Alt+Up and Alt+Down are handled; each opens or closes the list.
    if (key != VK_DOWN && key != VK_UP) {
        SetMsgHandled(FALSE);
        return;
    }
    if (m_pDropDownWnd) {
        CloseUp(IDCANCEL);
    } else {
        DropDown();
    }
}

UINT SComboBase::OnGetDlgCode() const {
    // Asks for the arrow keys, so dialog navigation does not take Up and Down away from the combo.
    return DLGC_WANTARROWS;
}

void SComboBase::OnDestroy() {
    // The drop-down is closed before the base class tears the window down.
    CloseUp(IDCANCEL);
    SWindow::OnDestroy();
}

// --- SComboBox ---

SComboBox::SComboBox() = default;

SComboBox::~SComboBox() = default;

BOOL SComboBox::CreateListBox(SXmlNode xml) {
    return CreateList(SListBox::GetClassName(), xml ? xml.Child(L"liststyle") : SXmlNode(), xml, -1,
                      true);
}

int SComboBox::GetListBoxHeight() {
    int height = GetDropHeight();
    // Without a list, the result is the drop height, clamped to zero or more.
    if (!m_pListBox) return std::max(height, 0);
    const int count = GetCount();
    const CRect margin = m_pListBox->GetStyle().GetMargin(GetScale());
    const CRect padding = m_pListBox->GetStyle().GetPadding(GetScale());
    // An empty list still shows one empty row.
    const int all = std::max(count, 1) * m_pListBox->GetItemHeight() + margin.top + margin.bottom +
                    padding.top + padding.bottom;
    return height > 0 ? std::min(height, all) : all;
}

BOOL SComboBox::SetCurSel(int index) {
    if (!m_pListBox) return FALSE;
    // Asking for the current index succeeds without firing an event.
    if (index == m_pListBox->GetCurSel()) return TRUE;
    if (!m_pListBox->SetCurSel(index)) return FALSE;
    OnSelChanged();
    return TRUE;
}

int SComboBox::InsertItem(int index, const std::wstring& text, int image, LPARAM data) {
    return m_pListBox ? m_pListBox->InsertString(index, text, image, data) : -1;
}

BOOL SComboBox::DeleteString(int index) {
    if (!m_pListBox) return FALSE;
    const bool wasSelected = index == m_pListBox->GetCurSel();
    if (!m_pListBox->DeleteString(index)) return FALSE;
    // Deleting the selected row refreshes the text and fires the selection event.
    if (wasSelected) OnSelChanged();
    return TRUE;
}

void SComboBox::ResetContent() {
    if (!m_pListBox) return;
    const bool hadSelection = m_pListBox->GetCurSel() != -1;
    m_pListBox->ResetContent();
    // Clearing a list that had a selection refreshes the text and fires the selection event.
    if (hadSelection) OnSelChanged();
}

}  // namespace kit
