#pragma once

// "radio": one choice of a group. The radio boxes among one parent's
// children with the same "group" value (empty by default) form a group in
// which at most one is checked: whenever one becomes checked (click, Space,
// Enter, code or the "checked" attribute) the others are unchecked. A click
// checks it (a checked one stays checked) and fires the command event;
// the arrow keys move the check and the focus to the previous or next
// enabled, visible radio box of the group. A group is one tab stop: its
// checked radio box, or its first one while none is checked.

#include <string>
#include <vector>

#include "kit/ctrl/scheck_box.h"

namespace kit {

class SRadioBox : public SCheckBoxBase {
    SOUI_CLASS_NAME(SCheckBoxBase, L"radio")

public:
    void OnClick() override;
    const std::wstring& GetGroup() const { return m_group; }
    // The group's members among the parent's children, in order (this one
    // included).
    std::vector<SRadioBox*> GroupMembers();
    BOOL IsTabStop() const override;

    BOOL FireEvent(EventArgs& evt) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_STRINGW(L"group", m_group, FALSE)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_KEYDOWN(OnArrowKey)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    void DrawPlainBox(IRenderTarget* rt, const CRect& box) override;
    void OnArrowKey(UINT vk, UINT repeat, UINT flags);

private:
    std::wstring m_group;
};

}  // namespace kit
