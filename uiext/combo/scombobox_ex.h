#pragma once

// SComboBoxEx ("comboboxEx"): the kit's combo box over an inner list made
// from the "listStyle" child element (class "wndclass", default
// "listboxEx"; id IDC_DROPDOWN_LIST, owned by the combo), with
//   - the selected item's icon ("iconSkin" of the list, by image index)
//     before its text, and text offsets "x-offset", "y-offset" and
//     "spacing" (room left before the button);
//   - drop-down placement: "dropDwonWrapContent" (at least as wide as the
//     list's widest row), "dropDwonMinWidth", "dropDwonOffsetX" and
//     "dropDwonOffsetY" (an upward drop-down moves up by the y offset);
//     the list's left and right margins widen it. The drop-down always
//     stays inside the work area of the combo's screen, shortened (the list
//     scrolls) or narrowed when it would not fit;
//   - "cusToolTip" (default on): the drop-down is an
//     SDropDownWndEx_ComboBox whose tooltips go through the program's
//     tooltip manager;
//   - EventCBSelChanging (10001010, previous and new index), fired after
//     the kit's EventCBSelChange when the user picks an item in the list.
//     The list's own events stay inside the combo while it is open.
// The attribute names are spelled as layouts have them ("Dwon"). "dropHeight"
// defaults to -1 (every row visible) and "canWheel" to off.

#include <memory>
#include <string>

#include "kit/combo/scombo_box.h"
#include "kit/core/layout_size.h"

namespace kit {

class SListBox;

inline constexpr int EVT_CB_SELCHANGING = 10001010;

class EventCBSelChanging : public TplEventArgs<EventCBSelChanging> {
public:
    KIT_EVENT_ID_NAME(EVT_CB_SELCHANGING, L"on_combobox_sel_changing")
    using TplEventArgs::TplEventArgs;
    int nOldSel = -1;
    int nNewSel = -1;
};

class SComboBoxEx : public SComboListBase {
    SOUI_CLASS_NAME(SComboListBase, L"comboboxEx")

public:
    SComboBoxEx();
    ~SComboBoxEx() override;

    // Selects in the list; when the list takes the index, the selection
    // handling (edit text, EventCBSelChange) runs, also for the same index.
    BOOL SetCurSel(int index) override;

    // Forwarded to the inner list; nothing without one.
    int InsertString(int index, const std::wstring& text, int image = -1, LPARAM data = 0);
    // The item keeps its own reference to the icon.
    int InsertIconString(int index, const std::wstring& text, IBitmap* icon, LPARAM data = 0);
    BOOL DeleteString(int index);
    // Selection -1, then every item goes.
    void ResetContent();

    // The selected item's icon: the list's icon skin at its own size, at the
    // client rectangle's left edge, centred across; empty without a skin.
    CRect GetIconRect() const;
    CRect GetTextRect() const override;

    BOOL FireEvent(EventArgs& evt) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_BOOL(L"cusToolTip", m_bCusToolTip, FALSE)
        ATTR_BOOL(L"dropDwonWrapContent", m_bDropWrapContent, FALSE)
        ATTR_LAYOUTSIZE(L"dropDwonOffsetX", m_dropOffsetX, FALSE)
        ATTR_LAYOUTSIZE(L"dropDwonOffsetY", m_dropOffsetY, FALSE)
        ATTR_LAYOUTSIZE(L"dropDwonMinWidth", m_dropMinWidth, FALSE)
        ATTR_LAYOUTSIZE(L"x-offset", m_textOffsetX, TRUE)
        ATTR_LAYOUTSIZE(L"y-offset", m_textOffsetY, TRUE)
        ATTR_LAYOUTSIZE(L"spacing", m_spacing, TRUE)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    BOOL CreateListBox(SXmlNode xml) override;
    int GetListBoxHeight() override;
    std::unique_ptr<SDropDownWnd> CreateDropDownWnd() override;
    BOOL CalcPopupRect(int nHeight, CRect& rcPopup) override;
    void OnSelChanged() override;
    void OnPaint(IRenderTarget* rt) override;

    bool m_bCusToolTip = true;
    bool m_bDropWrapContent = false;
    SLayoutSize m_dropOffsetX;
    SLayoutSize m_dropOffsetY;
    SLayoutSize m_dropMinWidth{-1, LayoutUnit::px};
    SLayoutSize m_textOffsetX;
    SLayoutSize m_textOffsetY;
    SLayoutSize m_spacing;
};

}  // namespace kit
