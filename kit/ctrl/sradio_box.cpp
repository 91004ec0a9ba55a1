/*
 * Keeps at most one radio box checked among siblings of this class with an equal group string.
 * GroupMembers collects that set from the parent's children. FireEvent unchecks the others
 * whenever a state change sets this box's check. IsTabStop and the arrow-key handler each pick one
 * member of the same set.
 */
#include "kit/ctrl/sradio_box.h"

#include <algorithm>

#include "kit/ctrl/plain_look.h"
#include "kit/wnd/event_args.h"

namespace kit {

using namespace plain;

std::vector<SRadioBox*> SRadioBox::GroupMembers() {
    std::vector<SRadioBox*> members;
    SWindow* parent = GetParent();
    if (!parent) {
        members.push_back(this);
        return members;
    }
    for (SWindow* w = parent->GetFirstChild(); w; w = w->GetNextSibling()) {
        if (!w->IsClass(GetClassName())) continue;
        auto* radio = static_cast<SRadioBox*>(w);
        if (radio->m_group == m_group) members.push_back(radio);
    }
    return members;
}

BOOL SRadioBox::IsTabStop() const {
    if (IsChecked()) return TRUE;
    // Among the members Tab can reach.
    auto reachable = [](const SRadioBox* r) {
        return r->IsVisible(TRUE) && !r->IsDisabled(TRUE) && !r->GetWindowRect().IsRectEmpty();
    };
    const SWindow* parent = GetParent();
    if (!parent) return TRUE;
    const SRadioBox* first = nullptr;
    for (const SWindow* w = parent->GetFirstChild(); w; w = w->GetNextSibling()) {
        if (!w->IsClass(GetClassName())) continue;
        const auto* r = static_cast<const SRadioBox*>(w);
        if (r->m_group != m_group || !reachable(r)) continue;
        // A reachable checked member takes the tab stop (this box was handled above), so this box
        // is not a tab stop.
        if (r->IsChecked()) return FALSE;
        if (!first) first = r;
    }
    // With none of them checked, the tab stop is the first reachable member; a box that is not
    // reachable is never first.
    return first == this;
}

BOOL SRadioBox::FireEvent(EventArgs& evt) {
    // Every way of checking one ends here, so the group is kept here.
    if (evt.GetID() == EVT_STATECHANGED) {
        const auto& changed = static_cast<const EventSwndStateChanged&>(evt);
        // Acts only when the change involves the check flag and leaves it set; unchecking does
        // nothing here.
        if (changed.CheckState(WndState_Check) && (changed.dwNewState & WndState_Check)) {
            // Holds a reference to this window while the others' SetCheck calls run their own
            // events.
            SAutoRefPtr<SWindow> keep(this);
            for (SRadioBox* other : GroupMembers()) {
                if (other != this && other->IsChecked()) other->SetCheck(FALSE);
            }
        }
    }
    return SCheckBoxBase::FireEvent(evt);
}

void SRadioBox::OnClick() {
    if (!IsChecked()) SetCheck(TRUE);
    FireCommand();
}

void SRadioBox::OnArrowKey(UINT vk, UINT, UINT) {
    const bool back = vk == VK_LEFT || vk == VK_UP;
    const bool forward = vk == VK_RIGHT || vk == VK_DOWN;
    if ((!back && !forward) || IsDisabled(TRUE)) {
        SetMsgHandled(FALSE);
        return;
    }
    std::vector<SRadioBox*> members = GroupMembers();
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [this](SRadioBox* r) {
                                     // This box stays in the list even when hidden or disabled, so
                                     // the find below still locates it.
                                     return r != this &&
                                            (!r->IsVisible(TRUE) || r->IsDisabled(TRUE));
                                 }),
                  members.end());
    const auto self = std::find(members.begin(), members.end(), this);
    if (members.size() < 2 || self == members.end()) return;
    const size_t at = static_cast<size_t>(self - members.begin());
    // Wraps around: with three members, moving back from index 0 goes to 2, and moving forward
    // from 2 goes to 0.
    const size_t next =
        back ? (at + members.size() - 1) % members.size() : (at + 1) % members.size();
    SRadioBox* target = members[next];
    target->SetFocus();
    // OnClick checks the target, which unchecks the rest through FireEvent, and then fires its
    // command.
    target->OnClick();
}

void SRadioBox::DrawPlainBox(IRenderTarget* rt, const CRect& box) {
    const bool disabled = IsDisabled(TRUE);
    const bool active = (GetState() & (WndState_Hover | WndState_PushDown)) != 0;
    const COLORREF ring = disabled ? kDisabled : (IsChecked() || active) ? kAccent : kBorder;
    rt->FillEllipse(box, ring);
    // Rounded to whole pixels: 100 gives 1, 150 gives 2, 250 gives 3.
    const int ringWidth = std::max(1, (GetScale() + 50) / 100);
    CRect inner = box;
    inner.DeflateRect(ringWidth, ringWidth);
    rt->FillEllipse(inner, kWhite);
    if (IsChecked()) {
        CRect dot = box;
        // A quarter inset on each side makes the dot half the box's size.
        dot.DeflateRect(box.Width() / 4, box.Height() / 4);
        rt->FillEllipse(dot, disabled                           ? kDisabled
                             : (GetState() & WndState_PushDown) ? kAccentDark
                                                                : kAccent);
    }
}

}  // namespace kit
