#pragma once

// Combo boxes: a field with a drop button at its right that opens a list
// in a drop-down window.
//
// SComboBase is the part every combo shares; a derived class brings the
// list (GetCurSel, GetCount, SetCurSel, GetLBText, CreateListBox,
// GetListBoxHeight) and lends it to the drop-down while it is open
// (OnCreateDropDown / OnDestroyDropDown).
//
// Modes ("dropDown"): 1 (the default) shows the selected item's text and
// a click anywhere opens the drop-down; 0 puts an edit control ("edit",
// from the class factory, id IDC_CB_EDIT) in the text area: its text
// follows the selection, and typing selects the item with exactly that
// text (or none); only the button opens the drop-down then.
//
// Input: a press on the button (anywhere in list mode), F4 or Alt+Down
// opens the drop-down; Esc, a second press or a click on an item closes it;
// Enter closes it keeping the row chosen with the arrows; Up and
// Down move the selection while it is closed; the wheel does so only with
// "canWheel". Every change of the selection fires EventCBSelChange with
// the new index, after the list's own EventLBSelChanged when the user
// picked it in the list.
//
// The drop-down is "dropHeight" high (default 200 dp), less when the rows
// need less, and never taller than the work area of the combo's screen;
// it opens below the combo, as wide as the combo, or above it when there
// is no room below. "animateTime" is kept for layouts; the drop-down shows
// at once.
//
// SComboBox ("combobox") is the kit's combo over an SListBox ("listbox"):
// the "liststyle" child element styles the list, <items><item text=""
// icon="" data=""/></items> fills it, "curSel" selects.

#include <memory>
#include <string>

#include "kit/combo/sdropdown_wnd.h"
#include "kit/combo/slist_box.h"
#include "kit/core/layout_size.h"
#include "kit/wnd/event_args.h"
#include "kit/wnd/swindow.h"

namespace kit {

// Ids of the parts of a combo box.
inline constexpr int IDC_CB_EDIT = -100;
inline constexpr int IDC_DROPDOWN_LIST = -200;

inline constexpr int EVT_CB_SELCHANGE = 12020;

class EventCBSelChange : public TplEventArgs<EventCBSelChange> {
public:
    KIT_EVENT_ID_NAME(EVT_CB_SELCHANGE, L"on_combobox_sel_change")
    using TplEventArgs::TplEventArgs;
    int nCurSel = -1;
};

class SComboBase : public SWindow, public ISDropDownOwner {
    SOUI_CLASS_NAME(SWindow, L"combobase")

public:
    SComboBase();
    ~SComboBase() override;

    // --- the list, brought by the derived class ---
    virtual int GetCurSel() const = 0;
    virtual int GetCount() const = 0;
    // Selects (and fires EventCBSelChange) when the list takes the index.
    virtual BOOL SetCurSel(int index) = 0;
    virtual std::wstring GetLBText(int index, BOOL rawText = FALSE) = 0;

    // --- the drop-down ---
    void DropDown();
    void CloseUp(UINT code = IDCANCEL);
    SDropDownWnd* GetDropDownWnd() const { return m_pDropDownWnd; }
    BOOL IsDropdown() const { return m_bDropdown; }
    // In pixels, as the layout set it.
    int GetDropHeight() const;

    // --- parts, in host client coordinates ---
    CRect GetDropBtnRect() const;
    virtual CRect GetTextRect() const;
    // The edit of edit mode, or null.
    SWindow* GetEdit() const { return m_pEdit.get(); }
    // The edit's text in edit mode, else the selected item's.
    std::wstring GetComboText();
    BOOL IsFocused() const;
    // A tab stop, unless its edit is the one (edit mode).
    BOOL IsTabStop() const override { return m_pEdit ? FALSE : TRUE; }

    // --- ISDropDownOwner ---
    SWindow* GetDropDownOwner() override { return this; }
    void OnCreateDropDown(SDropDownWnd* pDropDown) override;
    void OnDestroyDropDown(SDropDownWnd* pDropDown) override;

    // Events of the list while the drop-down is open are the combo's own:
    // a command closes it, a selection change runs OnSelChanged, the rest
    // stay here. The edit's changes select the matching item.
    BOOL FireEvent(EventArgs& evt) override;
    void Move(const CRect& rect) override;
    BOOL CreateChildren(SXmlNode xml) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_BOOL(L"dropDown", m_bDropdown, FALSE)
        ATTR_LAYOUTSIZE(L"dropHeight", m_dropHeight, FALSE)
        ATTR_INT(L"animateTime", m_nAnimTime, FALSE)
        ATTR_CUSTOM(L"curSel", OnAttrCurSel)
        ATTR_STRINGW(L"btnSkin", m_btnSkin, TRUE)
        ATTR_BOOL(L"canWheel", m_bCanWheel, FALSE)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_MOUSEMOVE(OnMouseMove)
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_SYSKEYDOWN(OnSysKeyDown)
        MSG_WM_GETDLGCODE(OnGetDlgCode)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    // Makes the list from the combo's element; false without one.
    virtual BOOL CreateListBox(SXmlNode xml) = 0;
    // The drop-down's height in pixels before the work area limits it.
    virtual int GetListBoxHeight() = 0;
    virtual std::unique_ptr<SDropDownWnd> CreateDropDownWnd();
    // The drop-down's rectangle (screen coordinates) for `nHeight`: below
    // the combo, or above it when the work area has no room below (then
    // FALSE). When neither side has room, the larger one, shortened.
    virtual BOOL CalcPopupRect(int nHeight, CRect& rcPopup);
    // The selection changed: edit text, window text, EventCBSelChange.
    virtual void OnSelChanged();
    // The screen's work area for the combo (empty when unknown).
    CRect GetWorkArea() const;
    // The combo's rectangle in screen coordinates.
    CRect GetScreenRect() const;

    void OnPaint(IRenderTarget* rt) override;
    BOOL OnEraseBkgnd(IRenderTarget* rt) override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnLButtonUp(UINT flags, CPoint pt) override;
    void OnLButtonDbClk(UINT flags, CPoint pt) override;
    void OnMouseLeave() override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
    void OnDestroy() override;
    void OnMouseMove(UINT flags, CPoint pt);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    // Alt+Down and Alt+Up open and close the drop-down.
    void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
    UINT OnGetDlgCode() const;
    // Draws the button (the skin by state, else a flat arrow).
    virtual void DrawDropButton(IRenderTarget* rt);
    // 0 normal, 1 hover, 2 pushed or open, 3 disabled.
    int GetBtnState() const;
    // The edit's text changed (not by the combo itself).
    virtual void OnEditChanged();
    // In a layout it selects once the list is there; later at once.
    HRESULT OnAttrCurSel(const std::wstring& value, BOOL loading);

    bool m_bDropdown = true;
    SLayoutSize m_dropHeight{200, LayoutUnit::dp};
    int m_nAnimTime = 200;
    int m_iInitSel = -1;
    std::wstring m_btnSkin;
    bool m_bCanWheel = true;
    SAutoRefPtr<SWindow> m_pEdit;
    // Set while the combo fills the edit itself.
    bool m_editGuard = false;
    SDropDownWnd* m_pDropDownWnd = nullptr;
    bool m_btnHover = false;
    int m_wheelRest = 0;
};

// A combo over an inner SListBox (id IDC_DROPDOWN_LIST, owned by the
// combo): it lives in the combo's container while closed and in the
// drop-down's root while open, takes the combo's scale and language, and
// goes with the combo. The derived class chooses the list's class and
// style and fills it.
class SComboListBase : public SComboBase {
public:
    ~SComboListBase() override;

    int GetCurSel() const override;
    int GetCount() const override;
    std::wstring GetLBText(int index, BOOL rawText = FALSE) override;
    // Forwarded to the list; nothing without one.
    LPARAM GetItemData(int index) const;
    BOOL SetItemData(int index, LPARAM data);
    SListBox* GetListBox() const { return m_pListBox.get(); }

    void OnCreateDropDown(SDropDownWnd* pDropDown) override;
    void OnDestroyDropDown(SDropDownWnd* pDropDown) override;

protected:
    // Makes the list: a window of `className` (anything but a list box
    // leaves the combo without one) styled by `style`, hidden, then the
    // combo element's <items><item text="" icon="" data=""/></items>
    // (`defaultIcon` where an item names none; with `textFromBody` an item
    // without a text attribute takes its element's text), then "curSel".
    BOOL CreateList(const std::wstring& className, SXmlNode style, SXmlNode xml, int defaultIcon,
                    bool textFromBody);
    void OnDestroy() override;
    void OnScaleChanged(int scale) override;
    void OnLanguageChanged() override;

    SAutoRefPtr<SListBox> m_pListBox;
};

class SComboBox : public SComboListBase {
    SOUI_CLASS_NAME(SComboListBase, L"combobox")

public:
    SComboBox();
    ~SComboBox() override;

    BOOL SetCurSel(int index) override;

    // Forwarded to the list; nothing without one.
    int InsertItem(int index, const std::wstring& text, int image = -1, LPARAM data = 0);
    int AddString(const std::wstring& text, int image = -1, LPARAM data = 0) {
        return InsertItem(-1, text, image, data);
    }
    BOOL DeleteString(int index);
    void ResetContent();

protected:
    BOOL CreateListBox(SXmlNode xml) override;
    int GetListBoxHeight() override;
};

}  // namespace kit
