/*
 * Tests SStylePoolMgr's lookup order, where pushed style pools are searched newest first and then
 * the UI definition's own pool. It also tests ApplyThemeStyle, which loads only the current
 * theme's classes into a given pool, or into the UI definition when no pool is given, and the
 * loading of a themeStyle element by SUiDefInfo. The fixture resets the manager before and after
 * each test because the manager is one shared instance. Two last tests cover the application's
 * tooltip factory and its default skin classes.
 */
#include "kit/app/style_pool_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/app/theme_style.h"
#include "kit/app/tooltip.h"
#include "kit/skin/skin_imglist.h"
#include "kit/wnd/swindow.h"
#include "tests/kit/kit_app_fixture.h"

namespace {

using namespace kit;

// Adopt takes over the new pool's first reference.
SAutoRefPtr<SStylePool> NewPool() {
    return SAutoRefPtr<SStylePool>::Adopt(new SStylePool());
}

// The value of one attribute of a class; empty when the class or the
// attribute is missing.
std::wstring ValueOf(const AttrList* style, std::wstring_view name) {
    if (!style) return {};
    // Attribute names match by attr::NameEquals, and the first match wins.
    for (const auto& [n, v] : *style) {
        if (attr::NameEquals(n, name)) return v;
    }
    return {};
}

class StylePools : public kittest::AppFixture {
protected:
    // Pools pushed by another test are dropped before this test runs.
    StylePools() { SStylePoolMgr::Instance().Reset(); }
    ~StylePools() override { SStylePoolMgr::Instance().Reset(); }

    // A pool holding one class whose only attribute is tip.
    static SAutoRefPtr<SStylePool> PoolWith(const wchar_t* cls, const wchar_t* tip) {
        auto pool = NewPool();
        pool->AddStyle(cls, {{L"tip", tip}});
        return pool;
    }
};

TEST_F(StylePools, ClassesResolveInPushedPoolsNewestFirstThenTheUiDefinition) {
    SStylePoolMgr& mgr = SStylePoolMgr::Instance();
    // The test UI definition defines "tip_btn_certain" with tip "from class".
    EXPECT_EQ(ValueOf(mgr.GetStyle(L"tip_btn_certain"), L"tip"), L"from class");

    auto older = PoolWith(L"tip_btn_certain", L"older");
    auto newer = PoolWith(L"tip_btn_certain", L"newer");
    auto other = PoolWith(L"only_here", L"other");
    EXPECT_TRUE(mgr.PushStylePool(older));
    EXPECT_TRUE(mgr.PushStylePool(other));
    EXPECT_TRUE(mgr.PushStylePool(newer));
    // Pushing a pool already held, or null, fails, and the count stays at 3.
    EXPECT_FALSE(mgr.PushStylePool(older));
    EXPECT_FALSE(mgr.PushStylePool(nullptr));
    EXPECT_EQ(mgr.Count(), 3u);

    EXPECT_EQ(ValueOf(mgr.GetStyle(L"tip_btn_certain"), L"tip"), L"newer");
    // Found in "other", which lies below "newer" on the stack.
    EXPECT_EQ(ValueOf(mgr.GetStyle(L"only_here"), L"tip"), L"other");
    EXPECT_EQ(mgr.GetStyle(L"no_such_class"), nullptr);
    EXPECT_EQ(mgr.GetStyle(L""), nullptr);

    EXPECT_TRUE(mgr.PopStylePool(newer));
    // A pool already popped cannot be popped again.
    EXPECT_FALSE(mgr.PopStylePool(newer));
    EXPECT_EQ(ValueOf(mgr.GetStyle(L"tip_btn_certain"), L"tip"), L"older");
    EXPECT_TRUE(mgr.PopStylePool(older));
    // With "older" gone, the lookup falls back to the UI definition.
    EXPECT_EQ(ValueOf(mgr.GetStyle(L"tip_btn_certain"), L"tip"), L"from class");
    EXPECT_FALSE(mgr.HasStylePool(older));
    // Only the popped pools are gone; "other" is still held.
    EXPECT_TRUE(mgr.HasStylePool(other));
}

TEST_F(StylePools, APushedPoolStaysAliveWhileTheManagerHoldsIt) {
    SStylePoolMgr& mgr = SStylePoolMgr::Instance();
    {
        auto pool = PoolWith(L"private_cls", L"kept");
        // The local reference ends with the block, and the manager keeps its own reference.
        mgr.PushStylePool(pool);
    }
    EXPECT_EQ(ValueOf(mgr.GetStyle(L"private_cls"), L"tip"), L"kept");
}

TEST_F(StylePools, WindowClassAttributeUsesTheManager) {
    auto pool = PoolWith(L"tip_btn_certain", L"private");
    SStylePoolMgr::Instance().PushStylePool(pool);
    SAutoRefPtr<SWindow> w = app->CreateWindowByName(L"button");
    ASSERT_TRUE(w);
    // The class attribute resolves through the manager, so the pushed pool's tip wins.
    w->SetAttribute(L"class", L"tip_btn_certain", TRUE);
    EXPECT_EQ(w->GetToolTipText(), L"private");

    SStylePoolMgr::Instance().PopStylePool(pool);
    // Created after the pop, so it gets the UI definition's tip.
    SAutoRefPtr<SWindow> global = app->CreateWindowByName(L"button");
    global->SetAttribute(L"class", L"tip_btn_certain", TRUE);
    EXPECT_EQ(global->GetToolTipText(), L"from class");
}

// A label for the test name, the XML to load, the result ApplyThemeStyle must return, and every
// class expected in the pool with its tip.
struct ThemeCase {
    const char* label;
    const wchar_t* xml;  // empty: no node at all
    int result;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> classes;  // class, tip
};

// Only the first style element whose theme attribute equals "default" exactly is loaded. The
// result is -1 for no node or an empty one, and 0 otherwise, even when nothing matched, as with
// "Default" or a skin element.
const ThemeCase kThemeCases[] = {
    {"missing", L"", -1, {}},
    {"no_children", L"<themeStyle/>", -1, {}},
    {"three_themes",
     L"<themeStyle>"
     L"<style theme='default'><class name='a' tip='white'/><class name='b' tip='w2'/></style>"
     L"<style theme='panda'><class name='a' tip='panda'/></style>"
     L"<style theme='dark'><class name='a' tip='dark'/><class name='c' tip='dark'/></style>"
     L"</themeStyle>",
     0,
     {{L"a", L"white"}, {L"b", L"w2"}}},
    {"default_after_others",
     L"<themeStyle><style theme='dark'><class name='a' tip='dark'/></style>"
     L"<style theme='default'><class name='a' tip='white'/></style></themeStyle>",
     0,
     {{L"a", L"white"}}},
    {"first_match_only",
     L"<themeStyle><style theme='default'><class name='a' tip='first'/></style>"
     L"<style theme='default'><class name='a' tip='second'/><class name='z' tip='z'/></style>"
     L"</themeStyle>",
     0,
     {{L"a", L"first"}}},
    {"case_matters",
     L"<themeStyle><style theme='Default'><class name='a' tip='x'/></style></themeStyle>",
     0,
     {}},
    {"no_theme_attribute",
     L"<themeStyle><style><class name='a' tip='x'/></style></themeStyle>",
     0,
     {}},
    {"other_element_with_theme",
     L"<themeStyle><skin theme='default'><class name='a' tip='x'/></skin></themeStyle>",
     0,
     {}},
};

class ThemeStyles : public StylePools, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(ThemeStyles, LoadOnlyTheCurrentThemeIntoTheGivenPool) {
    const ThemeCase& c = GetParam();
    SXmlDoc doc;
    // Empty text leaves the document unloaded, so RootElement gives an empty node.
    if (*c.xml) {
        ASSERT_TRUE(doc.LoadString(c.xml));
    }
    auto pool = NewPool();
    EXPECT_EQ(ApplyThemeStyle(doc.RootElement(), pool), c.result);
    // The count also proves no other theme's classes got in, such as dark's "c".
    EXPECT_EQ(pool->Count(), c.classes.size());
    for (const auto& [cls, tip] : c.classes) {
        EXPECT_EQ(ValueOf(pool->GetStyle(cls), L"tip"), tip) << std::string(c.label);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThemeStyles, ::testing::ValuesIn(kThemeCases),
                         [](const ::testing::TestParamInfo<ThemeCase>& p) {
                             return std::string(p.param.label);
                         });

// The current theme is "default", so only the default style applies.
TEST_F(StylePools, WithoutAPoolThemeClassesGoToTheUiDefinition) {
    EXPECT_EQ(GetThemeName(), L"default");
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadString(
        L"<themeStyle><style theme='dark'><class name='gts_md_bkgnd' tip='dark'/></style>"
        L"<style theme='default'><class name='gts_md_bkgnd' tip='white'/></style></themeStyle>"));
    const size_t before = app->GetUiDef().GetStylePool().Count();
    // With no pool given, the one matching class lands in the UI definition's pool.
    EXPECT_EQ(ApplyThemeStyle(doc.RootElement(), nullptr), 0);
    EXPECT_EQ(app->GetUiDef().GetStylePool().Count(), before + 1);
    EXPECT_EQ(ValueOf(SStylePoolMgr::Instance().GetStyle(L"gts_md_bkgnd"), L"tip"), L"white");
}

// The themeStyle element adds only the default theme's class, so the pool holds the plain class
// and "themed" and nothing from panda.
TEST_F(StylePools, UiDefinitionLoadsItsThemeStyleElement) {
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadString(
        L"<uidef><style><class name='plain' tip='plain'/></style>"
        L"<themeStyle><style theme='panda'><class name='themed' tip='panda'/></style>"
        L"<style theme='default'><class name='themed' tip='white'/></style></themeStyle>"
        L"</uidef>"));
    SUiDefInfo def;
    ASSERT_TRUE(def.InitFromXml(*app, doc.RootElement()));
    EXPECT_EQ(def.GetStylePool().Count(), 2u);
    EXPECT_EQ(ValueOf(def.GetStylePool().GetStyle(L"themed"), L"tip"), L"white");
    EXPECT_EQ(ValueOf(def.GetStylePool().GetStyle(L"plain"), L"tip"), L"plain");
}

// The application's glue to the host layer and the kit's skins.

class NullTipFactory : public TObjRefImpl<IToolTipFactory> {
public:
    // Creates no tooltips, which is enough to see which factory is installed.
    IToolTip* CreateToolTip(HWND) override { return nullptr; }
    void DestroyToolTip(IToolTip*) override {}
};

TEST_F(StylePools, ApplicationInstallsTheTooltipFactoryOfTheHosts) {
    auto factory = SAutoRefPtr<NullTipFactory>::Adopt(new NullTipFactory());
    // Setting the factory on the application also installs it kit-wide, and nullptr clears both.
    app->SetToolTipFactory(factory);
    EXPECT_EQ(kit::GetToolTipFactory(), factory.get());
    EXPECT_EQ(app->GetToolTipFactory(), factory.get());
    app->SetToolTipFactory(nullptr);
    EXPECT_EQ(kit::GetToolTipFactory(), nullptr);
}

// Claims the same class name as the kit's image list skin.
class OwnImgList : public SSkinImgList {
    SOUI_CLASS_NAME(SSkinImgList, L"imglist")
};

TEST_F(StylePools, DefaultRegistrationHoldsTheKitSkinsAndKeepsThem) {
    // Each kit skin kind can be created by name, reports its own class name and is also a
    // "skinobj".
    for (const wchar_t* kind : {L"imglist", L"imgframe", L"colorrect", L"scrollbar", L"gif"}) {
        SAutoRefPtr<SObject> skin = app->CreateSkinByName(kind);
        ASSERT_TRUE(skin);
        EXPECT_TRUE(attr::NameEquals(skin->GetObjectClass(), kind));
        EXPECT_TRUE(skin->IsClass(L"skinobj"));
    }
    // The kit registered first, so a second "imglist" does not replace it.
    EXPECT_FALSE(app->RegisterSkinClass<OwnImgList>());
    // A skin class name does not create a window.
    EXPECT_FALSE(app->CreateWindowByName(L"imglist"));
}

}  // namespace
