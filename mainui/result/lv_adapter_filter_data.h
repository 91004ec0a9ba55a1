#pragma once

// LVAdapterFilterData: the rows of the filter-result list ("lv_filter", a
// "listview") from FilterRow records. Three view types, each built from its
// own child of the list's <template>:
//   0 reason row            "itemtitle"  ("text_header", translated in
//                                          context "text"), "titleHeight"
//   1 path row              "itemtext"   ("edit_txt", a path edit that
//                                          shortens the path to its width;
//                                          tip = the whole path),
//                                          "textHeight"
//   2 path row under mouse  "itemtext2"  (the same, another colour),
//                                          "text2Height"
// Heights are layout units (34, 26, 26 when the template gives none),
// scaled with the row. A row panel whose hover changes asks the list to
// bind that row again (item changed), so it takes the panel of its other
// view type in place.
//
//   auto adapter = SAutoRefPtr<LVAdapterFilterData>::Adopt(new LVAdapterFilterData());
//   adapter->SetRows(GroupFilterMessages(messages));
//   list->SetAdapter(adapter);   // the list keeps a reference
//
// UI thread only.

#include <string>
#include <vector>

#include "kit/list/adapter.h"
#include "kit/wnd/event_args.h"
#include "mainui/result/filter_rows.h"

class LVAdapterFilterData : public kit::SAdapterBase {
public:
    static constexpr int kViewTitle = 0;
    static constexpr int kViewText = 1;
    static constexpr int kViewTextHover = 2;

    LVAdapterFilterData() = default;

    // Replaces the rows; the list learns of it through NotifyChanged.
    void SetRows(std::vector<FilterRow> rows) { m_rows = std::move(rows); }
    const std::vector<FilterRow>& GetRows() const { return m_rows; }
    void NotifyChanged() { notifyDataSetChanged(); }

    int GetItemCount() override { return static_cast<int>(m_rows.size()); }
    void BindItemView(int position, kit::SWindow* pItem, kit::SXmlNode xmlTemplate) override;
    // 0 for a reason row; a path row 2 with the hover bit in `state`, else 1.
    int GetViewType(int position, kit::DWORD state) override;
    int GetViewTypeCount() override { return 3; }
    // Width 0 and the height of the row's view type at the row's scale.
    kit::CSize GetViewSize(int position, kit::SWindow* pItem,
                           const kit::CRect& rcContainer) override;
    void InitByTemplate(kit::SXmlNode xmlTemplate) override;

private:
    bool OnRowStateChanged(kit::EventSwndStateChanged* evt);

    std::vector<FilterRow> m_rows;
    int m_titleHeight = 34;
    int m_textHeight = 26;
    int m_text2Height = 26;
};
