/*
 * Treats each child window as a page and shows only the selected one. CreateChildren calls
 * ArrangePages once the XML children exist, and ArrangePages applies any selection stored earlier
 * by the curSel attribute. After that, SetCurSel switches pages and fires EventTabSelChanged.
 */
#include "kit/ctrl/stab_ctrl.h"

namespace kit {

STabCtrl::STabCtrl() {
    AddEvent(EventTabSelChanged::EventID, EventTabSelChanged::EventName());
}

SWindow* STabCtrl::GetPage(const std::wstring& name) const {
    for (SWindow* page = GetFirstChild(); page; page = page->GetNextSibling()) {
        // When several children share the name, the first one wins.
        if (page->GetName() == name) return page;
    }
    return nullptr;
}

int STabCtrl::GetPageIndex(const SWindow* page) const {
    int index = 0;
    for (SWindow* p = GetFirstChild(); p; p = p->GetNextSibling(), ++index) {
        if (p == page) return index;
    }
    // Also -1 for a null page, so SetCurSel with an unknown name returns FALSE.
    return -1;
}

BOOL STabCtrl::SetCurSel(int index) {
    if (index < 0 || index >= GetItemCount()) return FALSE;
    // Selecting the current page again succeeds without firing an event.
    if (index == m_curSel) return TRUE;
    const int old = m_curSel;
    m_curSel = index;
    int i = 0;
    for (SWindow* page = GetFirstChild(); page; page = page->GetNextSibling(), ++i) {
        page->SetVisible(i == index ? TRUE : FALSE, FALSE);
    }
    Invalidate();
    EventTabSelChanged evt(this);
    evt.uOldSel = static_cast<UINT>(old);
    evt.uNewSel = static_cast<UINT>(index);
    FireEvent(evt);
    return TRUE;
}

BOOL STabCtrl::SetCurSel(const std::wstring& name) {
    const int index = GetPageIndex(GetPage(name));
    return index < 0 ? FALSE : SetCurSel(index);
}

BOOL STabCtrl::CreateChildren(SXmlNode xml) {
    const BOOL created = SWindow::CreateChildren(xml);
    ArrangePages();
    return created;
}

void STabCtrl::ArrangePages() {
    const int count = GetItemCount();
    if (count == 0) {
        m_curSel = -1;
        return;
    }
    for (SWindow* page = GetFirstChild(); page; page = page->GetNextSibling()) {
        SLayoutParam& param = page->GetLayoutParam();
        // Pages that set no pos, width or height get a default pos; a page that sets any of them
        // keeps its own layout.
        if (param.GetPos().empty() && !param.GetWidth() && !param.GetHeight()) {
            param.SetAttribute(L"pos", L"0,0,-0,-0");
        }
    }
    // A stored selection out of range falls back to the first page.
    m_curSel = (m_wantedSel >= 0 && m_wantedSel < count) ? m_wantedSel : 0;
    int i = 0;
    for (SWindow* page = GetFirstChild(); page; page = page->GetNextSibling(), ++i) {
        page->SetVisible(i == m_curSel ? TRUE : FALSE, FALSE);
    }
    // Lays the pages out after their visibility is settled.
    UpdateChildrenPosition();
}

HRESULT STabCtrl::OnAttrCurSel(const std::wstring& value, BOOL loading) {
    const auto number = attr::ParseInt(value);
    if (!number) return E_INVALIDARG;
    // While loading, or while there are no items yet, the index is only stored for ArrangePages to
    // apply.
    if (loading || GetItemCount() == 0) {
        m_wantedSel = *number;
        return S_FALSE;
    }
    return SetCurSel(*number) ? S_FALSE : E_INVALIDARG;
}

}  // namespace kit
