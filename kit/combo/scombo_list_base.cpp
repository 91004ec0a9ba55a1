// The list part of the combos over an SListBox.

#include <string>

#include "kit/app/application.h"
#include "kit/combo/scombo_box.h"

namespace kit {

SComboListBase::~SComboListBase() {
    // The drop-down gives the list back before the list goes.
    CloseUp(IDCANCEL);
}

// Returns FALSE, leaving m_pListBox null, when there is no application or the created window is
// not a list box; otherwise TRUE, even when no items are listed.
BOOL SComboListBase::CreateList(const std::wstring& className, SXmlNode style, SXmlNode xml,
                                int defaultIcon, bool textFromBody) {
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return FALSE;
    SAutoRefPtr<SWindow> window = app->CreateWindowByName(className);
    // The class check is what makes the static_cast below valid; without a list the forwarders
    // return -1, 0 or empty.
    if (!window || !window->IsClass(SListBox::GetClassName())) return FALSE;
    m_pListBox = SAutoRefPtr<SListBox>(static_cast<SListBox*>(window.get()));
    m_pListBox->SetContainer(GetContainer());
    if (style) m_pListBox->InitFromXml(style);
    // Set after the style, so it overrides whatever position the style gave: the list fills the
    // drop-down root edge to edge.
    m_pListBox->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
    m_pListBox->SetAttribute(L"hotTrack", L"1", TRUE);
    // The list's events go to the combo's FireEvent.
    m_pListBox->SetOwner(this);
    m_pListBox->SetID(IDC_DROPDOWN_LIST);
    m_pListBox->SetVisible(FALSE);
    // The list is not a child of the combo, so it gets the combo's scale explicitly;
    // OnScaleChanged keeps it in step later.
    m_pListBox->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(GetScale()));
    const std::wstring iconDefault = std::to_wstring(defaultIcon);
    // With a null element the loop gets an empty node and adds nothing; children not named item
    // are skipped.
    for (SXmlNode item = xml ? xml.Child(L"items").FirstChild() : SXmlNode(); item;
         item = item.NextSibling()) {
        if (!attr::NameEquals(item.Name(), L"item")) continue;
        std::wstring text = item.AttributeValue(L"text");
        if (text.empty() && textFromBody) text = std::wstring(attr::Trim(item.Text()));
        // A missing icon falls back to the default's text, an unparseable one to defaultIcon: with
        // defaultIcon 3, icon="x" gives 3.
        const int image =
            attr::ParseInt(item.AttributeValue(L"icon", iconDefault.c_str())).value_or(defaultIcon);
        const int data = attr::ParseInt(item.AttributeValue(L"data", L"0")).value_or(0);
        m_pListBox->AddString(TrText(text), image, static_cast<LPARAM>(data));
    }
    // curSel from the layout is applied only now that the items exist: curSel="2" over three items
    // selects the third.
    if (m_iInitSel != -1) SetCurSel(m_iInitSel);
    return TRUE;
}

int SComboListBase::GetCurSel() const {
    return m_pListBox ? m_pListBox->GetCurSel() : -1;
}

int SComboListBase::GetCount() const {
    return m_pListBox ? m_pListBox->GetCount() : 0;
}

std::wstring SComboListBase::GetLBText(int index, BOOL) {
    return m_pListBox ? m_pListBox->GetText(index) : std::wstring();
}

LPARAM SComboListBase::GetItemData(int index) const {
    return m_pListBox ? m_pListBox->GetItemData(index) : 0;
}

BOOL SComboListBase::SetItemData(int index, LPARAM data) {
    return m_pListBox ? m_pListBox->SetItemData(index, data) : FALSE;
}

void SComboListBase::OnCreateDropDown(SDropDownWnd* pDropDown) {
    SComboBase::OnCreateDropDown(pDropDown);
    if (!m_pListBox) return;
    SWindow* root = pDropDown->GetRoot();
    root->InsertChild(m_pListBox);
    // Its events stay the combo's.
    m_pListBox->SetOwner(this);
    // Lays out the just-inserted list so it fills the root by its "pos".
    root->UpdateChildrenPosition();
    m_pListBox->SetVisible(TRUE);
    // EnsureVisible scrolls the selected row into view; GetCurSel gives -1 when none is selected.
    m_pListBox->SetFocus();
    m_pListBox->EnsureVisible(GetCurSel());
    Invalidate();
}

// The list leaves the root here, before SDropDownWnd::OnDestroy lets the root's tree be destroyed.
void SComboListBase::OnDestroyDropDown(SDropDownWnd* pDropDown) {
    if (m_pListBox) {
        // Nothing stays highlighted for the next time.
        m_pListBox->SendSwndMessage(WM_MOUSELEAVE);
        pDropDown->GetRoot()->RemoveChild(m_pListBox);
        m_pListBox->SetVisible(FALSE);
        // Back in the combo's container, because the root's container goes with the drop-down.
        m_pListBox->SetContainer(GetContainer());
        m_pListBox->SetOwner(this);
    }
    SComboBase::OnDestroyDropDown(pDropDown);
    Invalidate();
}

void SComboListBase::OnDestroy() {
    SComboBase::OnDestroy();
    if (m_pListBox) {
        // Not a child of the combo, so it needs its own WM_DESTROY before the reference is
        // dropped.
        m_pListBox->SendSwndMessage(WM_DESTROY);
        m_pListBox.Reset();
    }
}

void SComboListBase::OnScaleChanged(int scale) {
    SComboBase::OnScaleChanged(scale);
    if (m_pListBox) m_pListBox->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
}

void SComboListBase::OnLanguageChanged() {
    // The list is outside the combo's tree, so it hears of the language change only from here.
    if (m_pListBox) m_pListBox->SendSwndMessage(UM_SETLANGUAGE);
    SComboBase::OnLanguageChanged();
}

}  // namespace kit
