// The global UI definitions: what they add to the current UI definition,
// malformed and missing names, and the providers they hold and give back.

#include "mainui/uidefs/ui_def_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/app/application.h"
#include "kit/skin/skin_pool.h"

// Two resource sets are declared: a test set holding the global definitions, and the program's own
// resources.
KIT_DECLARE_EMBEDDED_FILES(AppUiDefsTestResources);
KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace {

// Scans the first-level children of every skin table and matches their name attribute. The search
// is linear and stops at the first match.
bool HasSkin(const kit::SUiDefInfo& uiDef, const std::wstring& name) {
    for (const auto& table : uiDef.GetSkinDefs()) {
        for (kit::SXmlNode skin = table.RootElement().FirstChild(); skin;
             skin = skin.NextSibling()) {
            if (skin.AttributeValue(L"name") == name) return true;
        }
    }
    return false;
}

// A missing class gives "<no class>" and a missing attribute gives "<no attribute>". A failed
// comparison therefore shows which lookup failed, rather than an empty string.
std::wstring AttrOf(const kit::AttrList* attrs, const std::wstring& name) {
    if (!attrs) return L"<no class>";
    for (const auto& [key, value] : *attrs) {
        if (key == name) return value;
    }
    return L"<no attribute>";
}

class UiDefLoaderTest : public ::testing::Test {
protected:
    // Each test gets a fresh application over the test resources. The global definitions are
    // merged into this application's UI definition.
    kit::SApplication app{nullptr, &AppUiDefsTestResources(), L"MainClsTest"};
};

TEST_F(UiDefLoaderTest, GlobalDefinitionsAreUsableByEveryLayout) {
    GlobalUiDefs defs;
    // The theme name "default" decides which theme's classes are merged. The check further down
    // shows that another theme listed first is skipped.
    LoadGlobalUiDefs(defs, app.GetInstance(), L"default");
    const kit::SUiDefInfo& uiDef = app.GetUiDef();
    EXPECT_TRUE(HasSkin(uiDef, L"gs_btn_strong_v2"));
    // The skin is listed in the skin tables and can also be found through the global skin lookup.
    EXPECT_NE(kit::GETSKIN(L"gs_btn_strong_v2", 100), nullptr);
    EXPECT_EQ(uiDef.GetColor(L"font_nm"), kit::RGBA(0x44, 0x44, 0x44, 0xFF));
    EXPECT_EQ(AttrOf(uiDef.GetStylePool().GetStyle(L"ft-wryh-12--ct-267DD7"), L"colorText"),
              L"#267DD7");
    // The default theme's classes only, although "panda" comes first.
    EXPECT_EQ(AttrOf(uiDef.GetStylePool().GetStyle(L"gts_tip_btn_strong"), L"skin"),
              L"gs_btn_strong_v2");
    // A class defined only under the "panda" theme must not reach the style pool.
    EXPECT_EQ(uiDef.GetStylePool().GetStyle(L"gts_panda_only"), nullptr);
    // This load leaves the unused slot of GlobalUiDefs empty.
    EXPECT_EQ(defs.unused, nullptr);
}

// A name is accepted only as "TYPE:name", with one colon and text on both sides. The resource must
// exist, parse as XML and hold the element of the loader's kind. The global_color resource under a
// style loader, and a string loader given a style resource, are both refused.
TEST_F(UiDefLoaderTest, LoadsOnlyWellFormedNamesOfItsOwnKind) {
    const struct {
        UiDefType type;
        const wchar_t* resName;
        int loaded;
    } kCases[] = {
        {UIDEF_STYLE, L"UIDEFGLOBAL:global_style", 1},
        {UIDEF_COLOR, L"UIDEFGLOBAL:global_color", 1},
        {UIDEF_STYLE, L"global_style", 0},                // no ":"
        {UIDEF_STYLE, L"UIDEFGLOBAL:global_style:x", 0},  // two ":"
        {UIDEF_STYLE, L":global_style", 0},
        {UIDEF_STYLE, L"UIDEFGLOBAL:", 0},
        {UIDEF_STYLE, L"UIDEFGLOBAL:missing", 0},
        {UIDEF_STYLE, L"UIDEFGLOBAL:broken", 0},        // not XML
        {UIDEF_STYLE, L"UIDEFGLOBAL:global_color", 0},  // no "style" element
        {UIDEF_STRING, L"UIDEFGLOBAL:global_style", 0},
    };
    for (const auto& c : kCases) {
        auto loader = MakeUiDefLoader(c.type);
        // Load's result is compared as a count: 1 for an accepted set and 0 for every refused
        // case.
        EXPECT_EQ(loader->Load(app.GetInstance(), c.resName, kit::RES_PE), c.loaded) << c.resName;
        // The provider is there whatever the name.
        EXPECT_NE(loader->Provider(), nullptr) << c.resName;
    }
}

// Tracks the application's provider count through load, unload, shared ownership and destruction.
TEST_F(UiDefLoaderTest, ProvidersGoWithTheLoaders) {
    const size_t before = app.GetResProviderCount();
    {
        GlobalUiDefs defs;
        LoadGlobalUiDefs(defs, app.GetInstance(), L"default");
        // Four providers are added here, one for each loader slot that LoadGlobalUiDefs fills.
        EXPECT_EQ(app.GetResProviderCount(), before + 4);
        // A loader still shared elsewhere keeps its provider until the last owner goes.
        std::shared_ptr<UiDefLoader> kept = defs.style;
        // Unloading drops the slots' references. The three loaders held only by the slots take
        // their providers away at once. The style loader is still held by kept, so one provider
        // remains, giving before + 1.
        UnloadGlobalUiDefs(defs);
        EXPECT_EQ(app.GetResProviderCount(), before + 1);
        // Dropping the last reference to the style loader removes its provider.
        kept.reset();
        EXPECT_EQ(app.GetResProviderCount(), before);
        // Loaded again and never unloaded: the slots' own release removes them.
        LoadGlobalUiDefs(defs, app.GetInstance(), L"default");
        EXPECT_EQ(app.GetResProviderCount(), before + 4);
    }
    // The providers are gone, but the definitions merged into the UI definition stay.
    EXPECT_EQ(app.GetResProviderCount(), before);
    // The definitions stay in the UI definition.
    EXPECT_NE(app.GetUiDef().GetStylePool().GetStyle(L"gts_tip_btn_strong"), nullptr);
}

// The program's own definitions: the UI definition and the global sets.
TEST(ProgramUiDefsTest, DefineWhatTheLayoutsRelyOn) {
    // Sets up as at start-up: the program's provider is registered under "uidef:xml_init" before
    // the global definitions are loaded on top of it.
    kit::SApplication app(nullptr, &FhResources(), L"MainClsTest");
    auto provider = kit::CreateResProvider(kit::RES_PE);
    ASSERT_TRUE(provider->Init(reinterpret_cast<kit::WPARAM>(app.GetInstance()), 0));
    app.AddResProvider(provider, L"uidef:xml_init");
    GlobalUiDefs defs;
    LoadGlobalUiDefs(defs, app.GetInstance(), L"default");

    const kit::SUiDefInfo& uiDef = app.GetUiDef();
    EXPECT_EQ(uiDef.GetDefFont().face, L"微软雅黑");
    EXPECT_EQ(uiDef.GetDefFont().size, 14);
    EXPECT_EQ(uiDef.GetString(L"title"), L"Fernhollow Video Compressor");
    EXPECT_EQ(uiDef.GetColor(L"gray"), kit::RGBA(0xEE, 0xEE, 0xEE, 0xFF));
    EXPECT_EQ(uiDef.GetColor(L"border"), kit::RGBA(0xDD, 0xDD, 0xDD, 0xFF));
    EXPECT_EQ(uiDef.GetColor(L"font_nm"), kit::RGBA(0x44, 0x44, 0x44, 0xFF));

    // The kDefaults entries are per-control-class default attributes read with GetObjDefAttr. The
    // kClasses entries below are named classes read from the style pool.
    const struct {
        const wchar_t* cls;
        const wchar_t* attr;
        const wchar_t* value;
    } kDefaults[] = {{L"comboboxEx", L"animateTime", L"0"},
                     {L"combobox", L"animateTime", L"200"},
                     {L"combobox", L"btnSkin", L"gs_btn_combobox"},
                     {L"mclistviewex", L"scrollSpeed", L"100"},
                     {L"window", L"colorText", L"@color/font_nm"},
                     {L"div", L"sbSkin", L"gs_scrollbar"},
                     {L"check", L"skin", L"gs_check"}};
    for (const auto& d : kDefaults) {
        // Values are compared as raw attribute text. "@color/font_nm" stays a reference and is not
        // resolved to a color.
        EXPECT_EQ(AttrOf(uiDef.GetObjDefAttr(d.cls), d.attr), d.value) << d.cls << " " << d.attr;
    }
    const struct {
        const wchar_t* cls;
        const wchar_t* attr;
        const wchar_t* value;
    } kClasses[] = {{L"tip_btn_certain", L"size", L"76,30"},
                    {L"gts_mask_bkgnd", L"colorBkgnd", L"#33333388"},
                    {L"gts_tip_btn_strong", L"skin", L"gs_btn_strong_v2"},
                    {L"gts_md_btn_close", L"skin", L"gs_btn_close"},
                    {L"ft-wryh-12--ct-dd2421--ul", L"colorText", L"#dd2421"},
                    {L"gcls_md_head_show", L"size", L"30,30"}};
    for (const auto& c : kClasses) {
        EXPECT_EQ(AttrOf(uiDef.GetStylePool().GetStyle(c.cls), c.attr), c.value) << c.cls;
    }
}

}  // namespace
