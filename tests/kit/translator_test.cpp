// The translator: two language packs installed together, contexts, the
// order of packs, font names.

#include "kit/app/translator.h"

#include <gtest/gtest.h>

#include "kit/app/application.h"
#include "tests/kit/kit_app_fixture.h"

namespace {

using namespace kit;

// Every test gets its own translator manager, which is not attached to the application until a
// test does so.
class Translation : public kittest::AppFixture {
protected:
    // A translator loaded from a resource, or null.
    SAutoRefPtr<ITranslator> LoadPack(const std::wstring& resName) {
        // Returns an empty pointer when the resource is missing or when the translator refuses the
        // root element; lang:none below ends that way.
        SXmlDoc doc;
        if (!app->LoadXml(doc, resName)) return {};
        SAutoRefPtr<ITranslator> translator = mgr->CreateTranslator();
        if (!translator->Load(doc.RootElement())) return {};
        return translator;
    }

    SAutoRefPtr<ITranslatorMgr> mgr = CreateTranslatorMgr();
};

TEST_F(Translation, TwoPacksAndTheirContexts) {
    const auto main = LoadPack(L"lang:en");
    const auto global = LoadPack(L"LANGGLOBAL:en");
    ASSERT_TRUE(main && global);
    // The pack's own name sets the manager's language, which reads back as "en".
    mgr->SetLanguage(main->GetName());
    EXPECT_TRUE(mgr->InstallTranslator(main));
    EXPECT_TRUE(mgr->InstallTranslator(global));
    EXPECT_EQ(mgr->GetLanguage(), L"en");

    EXPECT_EQ(mgr->tr(L"确定", L"text"), L"OK");
    EXPECT_EQ(mgr->tr(L"关于我们", L"text"), L"About us");
    // The same source in another context has its own translation.
    EXPECT_EQ(mgr->tr(L"确定", L"dlg_test"), L"Confirm");
    // A source with no entry in the given context comes back unchanged, even though another
    // context translates it.
    EXPECT_EQ(mgr->tr(L"关于我们", L"dlg_test"), L"关于我们");
    EXPECT_EQ(mgr->tr(L"没有这句", L"text"), L"没有这句");
    // An empty translation leaves the source; attributes work as well.
    EXPECT_EQ(mgr->tr(L"未完成", L"text"), L"未完成");
    // The %d placeholder is kept in the translation, so the result can still be used as a format
    // string.
    EXPECT_EQ(mgr->tr(L"共%d个文件", L"text"), L"%d files in all");
    // A text both packs know comes from the one installed last.
    EXPECT_EQ(mgr->tr(L"取消", L"text"), L"Dismiss");
    // Packs are removed by guid; removing the same guid a second time finds nothing and returns
    // false.
    EXPECT_TRUE(mgr->UninstallTranslator(global->GetGuid()));
    EXPECT_FALSE(mgr->UninstallTranslator(global->GetGuid()));
    EXPECT_EQ(mgr->tr(L"取消", L"text"), L"Cancel");
    // After the global pack is gone this text is untranslated, so its "About us" came only from
    // that pack.
    EXPECT_EQ(mgr->tr(L"关于我们", L"text"), L"关于我们");
}

TEST_F(Translation, APackIsInstalledOnce) {
    const auto main = LoadPack(L"lang:en");
    const auto again = LoadPack(L"lang:en");
    ASSERT_TRUE(main && again);
    EXPECT_TRUE(mgr->InstallTranslator(main));
    EXPECT_FALSE(mgr->InstallTranslator(main));
    // A separately loaded copy with the same guid counts as the same pack and is refused.
    EXPECT_FALSE(mgr->InstallTranslator(again));  // same guid
    EXPECT_FALSE(mgr->InstallTranslator(nullptr));
}

TEST_F(Translation, OnlyLanguageElementsLoad) {
    SAutoRefPtr<ITranslator> translator = mgr->CreateTranslator();
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadString(L"<resource/>"));
    EXPECT_FALSE(translator->Load(doc.RootElement()));
    // A null node is refused just like a root that is not a language element.
    EXPECT_FALSE(translator->Load(SXmlNode()));
    EXPECT_EQ(LoadPack(L"lang:none"), nullptr);
}

TEST_F(Translation, FontNamesOfThePack) {
    const auto main = LoadPack(L"lang:en");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->GetFontFace(L"微软雅黑"), L"WenQuanYi Micro Hei");
    // The manager answers font faces only from installed packs, so before installation it has
    // none; a face unknown to the pack also yields nullopt.
    EXPECT_EQ(mgr->GetFontFace(L"微软雅黑"), std::nullopt);
    mgr->InstallTranslator(main);
    EXPECT_EQ(mgr->GetFontFace(L"微软雅黑"), L"WenQuanYi Micro Hei");
    EXPECT_EQ(mgr->GetFontFace(L"宋体"), std::nullopt);
}

TEST_F(Translation, TheApplicationTranslatesThroughItsManager) {
    // With no translator set, the application returns the source text. Passing nullptr to
    // SetTranslator restores that behaviour.
    EXPECT_EQ(app->tr(L"确定", L"text"), L"确定");
    const auto main = LoadPack(L"lang:en");
    mgr->InstallTranslator(main);
    app->SetTranslator(mgr);
    EXPECT_EQ(app->tr(L"确定", L"text"), L"OK");
    app->SetTranslator(nullptr);
    EXPECT_EQ(app->tr(L"确定", L"text"), L"确定");
}

}  // namespace
