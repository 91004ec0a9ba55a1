#include "mainui/result/lv_adapter_filter_data.h"

#include "app/lang/tr.h"
#include "kit/edit/srich_edit.h"
#include "kit/list/sitem_panel.h"
#include "uiext/helpers/window_text.h"

using namespace kit;

namespace {

constexpr const wchar_t* kTemplateChild[] = {L"itemtitle", L"itemtext", L"itemtext2"};

// The leading decimal digits of a template attribute, or `fallback` when
// it is absent or starts with no digit.
int HeightAttr(SXmlNode xmlTemplate, const wchar_t* name, int fallback) {
    const std::wstring text = xmlTemplate.AttributeValue(name);
    int value = 0;
    size_t digits = 0;
    for (; digits < text.size() && text[digits] >= L'0' && text[digits] <= L'9'; ++digits) {
        if (value > 100000) return fallback;
        value = value * 10 + (text[digits] - L'0');
    }
    return digits == 0 ? fallback : value;
}

}  // namespace

void LVAdapterFilterData::InitByTemplate(SXmlNode xmlTemplate) {
    m_titleHeight = HeightAttr(xmlTemplate, L"titleHeight", 34);
    m_textHeight = HeightAttr(xmlTemplate, L"textHeight", 26);
    m_text2Height = HeightAttr(xmlTemplate, L"text2Height", 26);
}

int LVAdapterFilterData::GetViewType(int position, DWORD state) {
    if (position < 0 || position >= GetItemCount()) return kViewText;
    if (m_rows[static_cast<size_t>(position)].title) return kViewTitle;
    return (state & WndState_Hover) ? kViewTextHover : kViewText;
}

CSize LVAdapterFilterData::GetViewSize(int position, SWindow* pItem, const CRect&) {
    const int type = GetViewType(position, pItem ? pItem->GetState() : 0);
    const int height = type == kViewTitle  ? m_titleHeight
                       : type == kViewText ? m_textHeight
                                           : m_text2Height;
    return CSize(0, ShareCode::ScalePercent(height, pItem ? pItem->GetScale() : 100));
}

void LVAdapterFilterData::BindItemView(int position, SWindow* pItem, SXmlNode xmlTemplate) {
    if (!pItem || position < 0 || position >= GetItemCount()) return;
    if (pItem->GetChildrenCount() == 0) {
        const int type = GetViewType(position, pItem->GetState());
        pItem->InitFromXml(xmlTemplate.Child(kTemplateChild[type]));
    }
    pItem->subscribeEvent(&LVAdapterFilterData::OnRowStateChanged, this);

    const FilterRow& row = m_rows[static_cast<size_t>(position)];
    if (SWindow* header = pItem->FindChildByName(L"text_header")) {
        // A reason the language pack knows is shown translated.
        header->SetWindowText(Tr(row.text));
    }
    if (SWindow* path = pItem->FindChildByName(L"edit_txt")) {
        // The edit shortens the path to its width ("pathEllipsis"); the tip
        // shows it whole.
        path->SetWindowText(row.text);
        path->SetToolTipText(row.text);
        // The beginning of a long path stays in view when it is focused.
        if (auto* edit = dynamic_cast<SRichEdit*>(path)) edit->SetSel(0, 0);
    }
}

bool LVAdapterFilterData::OnRowStateChanged(EventSwndStateChanged* evt) {
    if (!evt->CheckState(WndState_Hover)) return false;
    // Only this row's look changes: the list binds it again where it is. A
    // data-set change would make the list forget the measured row heights
    // and move the rows of a scrolled list under the mouse.
    const auto* panel = dynamic_cast<const SItemPanel*>(evt->Sender());
    if (panel && panel->GetItemIndex() >= 0 && panel->GetItemIndex() < GetItemCount()) {
        notifyItemDataChanged(static_cast<int>(panel->GetItemIndex()));
    }
    return false;
}
