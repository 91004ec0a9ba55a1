// The filter list's adapter: which view type a row takes, how tall it is,
// what a bound row shows, and which changes reach the list's observers
// (counted).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/edit/srich_edit.h"
#include "kit/list/sitem_panel.h"
#include "kit/list/slist_view.h"
#include "kit/res/xml.h"
#include "mainui/result/lv_adapter_filter_data.h"
#include "platform/utf.h"
#include "tests/mainui/result/result_gallery.h"
#include "tests/mainui/settings/settings_fixture.h"

namespace {

using namespace kit;

using FilterAdapter = settingstest::SettingsDialogs;

class CountingObserver : public TObjRefImpl<ILvDataSetObserver> {
public:
    void OnChanged() override { ++changed; }
    void OnInvalidated() override { ++invalidated; }
    void OnItemChanged(int position) override {
        ++itemChanged;
        lastItem = position;
    }
    int Total() const { return changed + invalidated + itemChanged; }

    int changed = 0;
    int invalidated = 0;
    int itemChanged = 0;
    int lastItem = -1;
};

constexpr wchar_t kTemplate[] =
    LR"(
<template defHeight="34" titleHeight="40" textHeight="20" text2Height="30">
  <itemtitle><text name="text_header"/></itemtitle>
  <itemtext><edit name="edit_txt" readOnly="1" pathEllipsis="1" colorText="#99a6b6"/></itemtext>
  <itemtext2><edit name="edit_txt" readOnly="1" pathEllipsis="1" colorText="#7A8592"/></itemtext2>
</template>)";

SAutoRefPtr<LVAdapterFilterData> MakeAdapter(std::vector<FilterRow> rows) {
    auto adapter = SAutoRefPtr<LVAdapterFilterData>::Adopt(new LVAdapterFilterData());
    adapter->SetRows(std::move(rows));
    return adapter;
}

TEST_F(FilterAdapter, ViewTypeFollowsRowKindAndHover) {
    auto adapter = MakeAdapter({{true, L"Invalid file format"}, {false, L"/a.txt"}});
    struct Case {
        int position;
        DWORD state;
        int type;
    };
    const Case cases[] = {
        {0, 0, LVAdapterFilterData::kViewTitle},
        {0, WndState_Hover, LVAdapterFilterData::kViewTitle},
        {1, 0, LVAdapterFilterData::kViewText},
        {1, WndState_Check, LVAdapterFilterData::kViewText},
        {1, WndState_Hover, LVAdapterFilterData::kViewTextHover},
        {1, WndState_Hover | WndState_Check, LVAdapterFilterData::kViewTextHover},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " state " << c.state);
        EXPECT_EQ(adapter->GetViewType(c.position, c.state), c.type);
    }
    EXPECT_EQ(adapter->GetViewTypeCount(), 3);
}

// Heights come from the template (leading digits), the defaults where it
// gives none, and grow with the row's scale.
TEST_F(FilterAdapter, HeightsFromTheTemplateScaleWithTheRow) {
    struct Case {
        const wchar_t* xml;
        int title, text, text2;
    };
    const Case cases[] = {
        {kTemplate, 40, 20, 30},
        {L"<template/>", 34, 26, 26},
        {LR"(<template titleHeight="28dp" textHeight="abc" text2Height=""/>)", 28, 26, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.xml));
        SXmlDoc doc;
        ASSERT_TRUE(doc.LoadString(c.xml));
        auto adapter = MakeAdapter({{true, L"R"}, {false, L"/p"}});
        adapter->InitByTemplate(doc.RootElement());
        for (const int scale : {100, 200}) {
            auto row = SAutoRefPtr<SWindow>::Adopt(new SWindow());
            row->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
            const CRect room(0, 0, 500, 300);
            EXPECT_EQ(adapter->GetViewSize(0, row, room), CSize(0, c.title * scale / 100));
            EXPECT_EQ(adapter->GetViewSize(1, row, room), CSize(0, c.text * scale / 100));
            row->ModifyState(WndState_Hover, 0);
            EXPECT_EQ(adapter->GetViewSize(1, row, room), CSize(0, c.text2 * scale / 100));
        }
    }
}

// A reason row shows its reason, translated when the pack knows it; a path
// row holds the whole path from its start, with the path as its tip (the
// edit shortens what it shows); a row under the mouse is built from
// "itemtext2". A path longer than any file system takes is held whole too.
TEST_F(FilterAdapter, BoundRowsShowTheirText) {
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadString(kTemplate));
    const SXmlNode tpl = doc.RootElement();
    const std::wstring longPath = L"/home/ana/Videos/" + std::wstring(200, L'x') + L".txt";
    const std::wstring hugePath = L"/home/ana/" + std::wstring(100000, L'y') + L"/clip.mp4";
    auto adapter = MakeAdapter({{true, L"错误信息：主动暂停"},
                                {true, L"Invalid file format"},
                                {false, longPath},
                                {false, hugePath}});
    adapter->InitByTemplate(tpl);

    auto reason = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    adapter->BindItemView(0, reason, tpl);
    ASSERT_NE(reason->FindChildByName(L"text_header"), nullptr);
    EXPECT_EQ(reason->FindChildByName(L"text_header")->GetWindowText(),
              L"Error Message: stopped by the user");
    adapter->BindItemView(1, reason, tpl);
    EXPECT_EQ(reason->FindChildByName(L"text_header")->GetWindowText(), L"Invalid file format");

    struct Case {
        bool hover;
        int row;
        std::wstring shown;
    };
    const Case cases[] = {{false, 2, longPath}, {true, 2, longPath}, {false, 3, hugePath}};
    for (const auto& [hover, index, shown] : cases) {
        SCOPED_TRACE(std::string(hover ? "hovered " : "plain ") + std::to_string(index));
        auto path = SAutoRefPtr<SWindow>::Adopt(new SWindow());
        if (hover) path->ModifyState(WndState_Hover, 0);
        adapter->BindItemView(index, path, tpl);
        auto* edit = dynamic_cast<SRichEdit*>(path->FindChildByName(L"edit_txt"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(path->FindChildByName(L"text_header"), nullptr);
        EXPECT_EQ(edit->GetWindowText(), shown);
        EXPECT_EQ(edit->GetToolTipText(), shown);
        EXPECT_EQ(edit->GetStyle().GetTextColor(0),
                  hover ? RGBOPAQUE(0x7A, 0x85, 0x92) : RGBOPAQUE(0x99, 0xA6, 0xB6));
        LONG start = -1, end = -1;
        edit->GetSel(start, end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 0);
    }
}

// The observer hears of new rows only when asked, and of a bound row panel
// once per change of its hover, as that row alone; other state changes, a
// second bind and a panel that shows no row add nothing.
TEST_F(FilterAdapter, ObserverHearsOfHoverChangesOnly) {
    auto dlg = resultgallery::OpenFilterResult({}, false, 0, 0);
    ASSERT_NE(dlg, nullptr);
    auto* list = dlg->FindChildByName2<SListView>(L"lv_filter");
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadString(kTemplate));
    auto adapter = MakeAdapter({});
    auto observer = SAutoRefPtr<CountingObserver>::Adopt(new CountingObserver());
    adapter->RegisterDataSetObserver(observer);

    adapter->SetRows({{true, L"R"}, {false, L"/a"}, {false, L"/b"}});
    EXPECT_EQ(observer->Total(), 0) << "setting rows alone tells nobody";
    adapter->NotifyChanged();
    EXPECT_EQ(observer->changed, 1);

    // Row panels as the list makes them, bound to rows 0, 2 and none.
    std::vector<SAutoRefPtr<SItemPanel>> panels;
    for (const long row : {0L, 2L, -1L}) {
        panels.push_back(SItemPanel::Create(list, SXmlNode(), list));
        panels.back()->SetItemIndex(row);
        adapter->BindItemView(row < 0 ? 1 : static_cast<int>(row), panels.back(),
                              doc.RootElement());
        adapter->BindItemView(row < 0 ? 1 : static_cast<int>(row), panels.back(),
                              doc.RootElement());
    }
    panels[2]->SetItemIndex(-1);
    struct Step {
        size_t panel;
        DWORD add, remove;
        int itemChanged;  // total after the step
        int lastItem;
    };
    const Step steps[] = {
        {1, WndState_Hover, 0, 1, 2},
        {1, WndState_Check, 0, 1, 2},
        {1, 0, WndState_Check, 1, 2},
        {1, 0, WndState_Hover, 2, 2},
        {0, WndState_Hover | WndState_Check, 0, 3, 0},
        {2, WndState_Hover, 0, 3, 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message()
                     << "panel " << st.panel << " +" << st.add << " -" << st.remove);
        panels[st.panel]->ModifyState(st.add, st.remove);
        EXPECT_EQ(observer->itemChanged, st.itemChanged);
        EXPECT_EQ(observer->lastItem, st.lastItem);
    }
    EXPECT_EQ(observer->changed, 1);
    EXPECT_EQ(observer->invalidated, 0);
    adapter->UnregisterDataSetObserver(observer);
    for (const auto& panel : panels) panel->SendSwndMessage(WM_DESTROY);
    dlg->DestroyWindow();
}

}  // namespace
