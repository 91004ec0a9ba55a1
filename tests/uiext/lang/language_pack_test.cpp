// Language packs into the application's translator manager, the provider of
// the program's own resources, and the theme name.

#include "uiext/lang/language_pack.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/app/application.h"
#include "kit/app/theme_style.h"

KIT_DECLARE_EMBEDDED_FILES(UiextLangTestResources);

namespace {

using ShareCode::LoadLanguagePack;

// Each test gets a fresh application with one PE resource provider and a new translator manager
// set as its translator.
class LanguagePackTest : public ::testing::Test {
protected:
    LanguagePackTest() {
        provider = kit::CreateResProvider(kit::RES_PE);
        // The provider is initialised with the application's instance handle, cast to WPARAM, as
        // its first argument.
        provider->Init(reinterpret_cast<kit::WPARAM>(app.GetInstance()), 0);
        app.AddResProvider(provider, nullptr);
        app.SetTranslator(manager.get());
    }
    // The destructor body runs before the members are destroyed, so the translator is unhooked
    // while manager still holds its reference. Members then go in reverse order: manager,
    // provider, then app.
    ~LanguagePackTest() override { app.SetTranslator(nullptr); }

    // Declared first, so it is constructed before provider and manager and destroyed after both.
    kit::SApplication app{nullptr, &UiextLangTestResources(), L"MainClsTest"};
    kit::SAutoRefPtr<kit::IResProvider> provider;
    kit::SAutoRefPtr<kit::ITranslatorMgr> manager = kit::CreateTranslatorMgr();
};

TEST_F(LanguagePackTest, BothPacksTranslateAndTheFirstSetsTheLanguage) {
    // The count is taken before the call, so the last check proves the load adds no provider
    // overall.
    const size_t providers = app.GetResProviderCount();
    EXPECT_TRUE(LoadLanguagePack(L"en", L"lang", L"en", L"LANGGLOBAL"));
    EXPECT_EQ(app.tr(L"确定", L"text"), L"OK");
    EXPECT_EQ(app.tr(L"刷新", L"text"), L"Refresh");
    EXPECT_EQ(manager->GetLanguage(), L"en");
    // The temporary provider is gone again.
    EXPECT_EQ(app.GetResProviderCount(), providers);
}

// In every entry the first pack fails to load, so the call returns false. The global pack ("en" of
// type LANGGLOBAL) is still expected to install: "刷新" translates, "确定" stays as it is, and no
// language is set.
TEST_F(LanguagePackTest, AMissingFirstPackStillInstallsTheGlobalOne) {
    const struct {
        const wchar_t* name;
        const wchar_t* type;
    } kMissing[] = {{L"fr", L"lang"},
                    {L"notxml", L"lang"},
                    {L"", L"lang"},
                    {L"en:x", L"lang"},
                    {L"en", L"LAYOUT:lang"}};
    for (const auto& first : kMissing) {
        // A fresh manager for each entry, so translations installed in an earlier pass cannot
        // satisfy the checks.
        manager = kit::CreateTranslatorMgr();
        app.SetTranslator(manager.get());
        EXPECT_FALSE(LoadLanguagePack(first.name, first.type, L"en", L"LANGGLOBAL")) << first.name;
        EXPECT_EQ(app.tr(L"刷新", L"text"), L"Refresh") << first.name;
        EXPECT_EQ(app.tr(L"确定", L"text"), L"确定") << first.name;
        EXPECT_EQ(manager->GetLanguage(), L"") << first.name;
    }
}

TEST_F(LanguagePackTest, TheGlobalPackComesFromTheProgramItself) {
    // No provider in the application: only the program's own resources,
    // reached for the global pack, answer.
    app.RemoveResProvider(provider.get());
    // Returns false here, yet the global pack's translation of "刷新" is still expected.
    EXPECT_FALSE(LoadLanguagePack(L"en", L"lang", L"en", L"LANGGLOBAL"));
    EXPECT_EQ(app.tr(L"刷新", L"text"), L"Refresh");
    EXPECT_EQ(app.GetResProviderCount(), 0u);
}

// With no translator set, the load is expected to fail.
TEST_F(LanguagePackTest, NothingLoadsWithoutATranslatorManager) {
    app.SetTranslator(nullptr);
    EXPECT_FALSE(LoadLanguagePack(L"en", L"lang", L"en", L"LANGGLOBAL"));
}

TEST_F(LanguagePackTest, ThePackIsInstalledOnce) {
    EXPECT_TRUE(LoadLanguagePack(L"en", L"lang", L"en", L"LANGGLOBAL"));
    // A second identical load returns false, and the translation from the first one stays in
    // effect.
    EXPECT_FALSE(LoadLanguagePack(L"en", L"lang", L"en", L"LANGGLOBAL"));
    EXPECT_EQ(app.tr(L"确定", L"text"), L"OK");
}

TEST_F(LanguagePackTest, ExeProviderReadsTheProgramsResources) {
    // Created while the fixture's application exists, so a provider is expected.
    const auto exe = ShareCode::CreateExeResProvider();
    ASSERT_NE(exe, nullptr);
    EXPECT_TRUE(exe->HasResource(L"LANGGLOBAL", L"en"));
}

// A plain TEST has no fixture and so no application, and null is expected.
TEST(ExeResProviderTest, NoneWithoutAnApplication) {
    EXPECT_EQ(ShareCode::CreateExeResProvider(), nullptr);
}

// The theme name is global state, so the test sets it back to "default" at the end for the tests
// that follow. "Dark" is expected to match no style, so theme names are compared with case.
TEST(ThemeNameTest, DefaultUntilSetAndChoosesTheThemeClasses) {
    EXPECT_EQ(kit::GetThemeName(), L"default");
    kit::SXmlDoc doc;
    ASSERT_TRUE(doc.LoadString(
        L"<themeStyle><style theme=\"default\"><class name=\"c\" colorText=\"#111111\"/></style>"
        L"<style theme=\"dark\"><class name=\"c\" colorText=\"#eeeeee\"/></style></themeStyle>"));
    const struct {
        const wchar_t* theme;
        const wchar_t* colour;
    } kCases[] = {{L"dark", L"#eeeeee"}, {L"Dark", nullptr}, {L"default", L"#111111"}};
    for (const auto& c : kCases) {
        kit::SetThemeName(c.theme);
        EXPECT_EQ(kit::GetThemeName(), c.theme);
        // A new pool for each case, so a class applied under an earlier theme cannot be found.
        kit::SStylePool pool;
        kit::ApplyThemeStyle(doc.RootElement(), &pool);
        const kit::AttrList* cls = pool.GetStyle(L"c");
        if (!c.colour) {
            EXPECT_EQ(cls, nullptr) << c.theme;
            continue;
        }
        ASSERT_NE(cls, nullptr) << c.theme;
        // front().second is the value of the class's first attribute, colorText here.
        EXPECT_EQ(cls->front().second, c.colour) << c.theme;
    }
    kit::SetThemeName(L"default");
}

}  // namespace
