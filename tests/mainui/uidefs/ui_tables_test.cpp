// The named-ID table, the widget-name table and the resource-name table,
// and widgets found by the installed table's ids.

#include "mainui/uidefs/ui_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "kit/app/application.h"
#include "kit/wnd/swindow.h"

// Declares the test resources that hold the XML_IDS layout.
KIT_DECLARE_EMBEDDED_FILES(AppUiDefsTestResources);

namespace {

// The strict less-than check requires names sorted in order and also rejects a name that appears
// twice.
TEST(NamedIdTableTest, StartsWithNameStartAndIsSortedByName) {
    const auto table = NamedIdTable();
    ASSERT_GT(table.size(), 1u);
    EXPECT_EQ(std::wstring(table[0].name), L"_name_start");
    EXPECT_EQ(table[0].id, 65535);
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_LT(std::wstring(table[i - 1].name), std::wstring(table[i].name)) << i;
    }
    // NamedIdCount must match the vector's size, so passing data() with that count covers exactly
    // the whole table.
    EXPECT_EQ(NamedIdCount(), static_cast<int>(table.size()));
}

TEST(NamedIdTableTest, LayoutIdsKeepTheirMeaning) {
    // Builds a name-to-id map. A repeated name would overwrite an entry, but the ordering test
    // already forbids repeats.
    const std::map<std::wstring, int> table = [] {
        std::map<std::wstring, int> byName;
        for (const auto& entry : NamedIdTable()) byName[entry.name] = entry.id;
        return byName;
    }();
    // Only these ids are fixed by hand. Several of them are shared, such as 1 for btn_ok and
    // tag_video, and 1110 for both start buttons. That is allowed because the uniqueness check
    // skips them.
    const struct {
        const wchar_t* name;
        int id;
    } kExplicit[] = {{L"btn_ok", 1},    {L"tag_video", 1},          {L"tag_gif", 2},
                     {L"btn_close", 8}, {L"btn_video_start", 1110}, {L"btn_gif_start", 1110}};
    for (const auto& expected : kExplicit) {
        ASSERT_TRUE(table.count(expected.name)) << expected.name;
        EXPECT_EQ(table.at(expected.name), expected.id) << expected.name;
    }
}

// Code finds widgets by id as well as by name, so two names with one id
// (such as "btn_cancel" and "text_tipText1" on one page) would find the
// wrong widget.
TEST(NamedIdTableTest, EveryOtherNameHasAnIdOfItsOwn) {
    std::set<int> seen;
    for (const auto& entry : NamedIdTable()) {
        // Ids below 65535 are the hand-set ones and are skipped, so only the generated ids have to
        // be distinct.
        if (entry.id < 65535) continue;  // the explicit ids above
        EXPECT_TRUE(seen.insert(entry.id).second) << "shared id " << entry.id;
        // Every generated id is either 65535, which belongs to _name_start, or 65536 and above.
        // Generated ids therefore never collide with hand-set ones.
        EXPECT_TRUE(entry.id == 65535 || entry.id >= 65536);
    }
    kit::SNamedIdTable installed;
    installed.Init(NamedIdTable().data(), NamedIdCount(), true);
    EXPECT_NE(installed.IdOf(L"btn_cancel"), installed.IdOf(L"text_tipText1"));
}

TEST(NamedIdTableTest, NamesFitTheFixedNameField) {
    for (const auto& entry : NamedIdTable()) {
        // Every name must be strictly shorter than 52 characters.
        EXPECT_LT(std::wstring(entry.name).size(), 52u) << entry.name;
    }
}

TEST(UiNameTableTest, HoldsTheTableNamesInOrder) {
    // One pointer per table entry, nothing else.
    EXPECT_EQ(sizeof(UiNameTable), NamedIdTable().size() * sizeof(const wchar_t*));
    EXPECT_EQ(std::wstring(UiNames()._name_start), L"_name_start");
    EXPECT_EQ(std::wstring(UiNames().btn_close), L"btn_close");
    // The member is called template_ because template is a C++ keyword, but it holds the plain
    // name "template".
    EXPECT_EQ(std::wstring(UiNames().template_), L"template");
    // The last member matches the table's last entry, so the members and the table end together.
    EXPECT_EQ(std::wstring(UiNames().wnd_tip), NamedIdTable().back().name);
}

TEST(UiResTableTest, EveryRowIsItsTypeAndName) {
    std::set<std::wstring> seen;
    for (const auto& row : UiResRows()) {
        // The full name of each row must be exactly type, ":" and name. The seen set catches two
        // rows that share a full name.
        EXPECT_EQ(row.full, std::wstring(row.type) + L":" + std::wstring(row.name));
        EXPECT_TRUE(seen.insert(std::wstring(row.full)).second) << "twice: " << row.full.data();
    }
    EXPECT_EQ(std::wstring(UiRes().LAYOUT.XML_MYTIP), L"LAYOUT:XML_MYTIP");
    EXPECT_EQ(std::wstring(UiRes().LAYOUTGLOBAL.menu_caption_ovs),
              L"LAYOUTGLOBAL:menu_caption_ovs");
    EXPECT_EQ(std::wstring(UiRes().SMENUEX.menu_caption_ovs), L"SMENUEX:menu_caption_ovs");
    EXPECT_EQ(std::wstring(UiRes().values.string), L"values:string");
    EXPECT_EQ(std::wstring(UiRes().UIDEFGLOBAL.global_theme_style),
              L"UIDEFGLOBAL:global_theme_style");
}

class TestRoot : public kit::SWindow {
    SOUI_CLASS_NAME(kit::SWindow, L"root")
};

TEST(NamedIdTableTest, InstalledTableFindsWidgetsByNameAndById) {
    kit::SApplication app(nullptr, &AppUiDefsTestResources(), L"MainClsTest");
    app.RegisterWindowClass<TestRoot>();
    auto provider = kit::CreateResProvider(kit::RES_PE);
    ASSERT_TRUE(provider->Init(reinterpret_cast<kit::WPARAM>(app.GetInstance()), 0));
    app.AddResProvider(provider, nullptr);
    // The named-ID table is installed before the layout is loaded, so names in XML_IDS are given
    // the table's ids as the children are created.
    app.InitXmlNamedID(NamedIdTable().data(), NamedIdCount(), kit::TRUE);

    kit::SXmlDoc doc;
    ASSERT_TRUE(app.LoadXml(doc, L"LAYOUT:XML_IDS"));
    auto top = kit::SAutoRefPtr<kit::SWindow>::Adopt(new kit::SWindow());
    ASSERT_TRUE(top->CreateChildren(doc.RootElement()));

    // The generated ids are read back through Str2ID rather than written out, so the cases keep
    // working when the table is regenerated.
    const struct {
        const wchar_t* name;
        int id;
    } kCases[] = {{L"btn_video_start", 1110},
                  {L"btn_close", 8},
                  {L"btn_ok", 1},
                  {L"btn_cancel", app.Str2ID(L"btn_cancel")},
                  {L"text_tipText1", app.Str2ID(L"text_tipText1")}};
    for (const auto& c : kCases) {
        kit::SWindow* byName = top->FindChildByName(c.name);
        ASSERT_NE(byName, nullptr) << c.name;
        EXPECT_EQ(byName->GetID(), c.id) << c.name;
        // Looking up by id must return the same widget as looking up by name. This would fail if
        // two names in the layout shared an id.
        EXPECT_EQ(top->FindChildByID(c.id), byName) << c.name;
    }
}

}  // namespace
