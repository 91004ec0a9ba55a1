/*
 * Checks the kit application object that AppFixture builds: registration of window and skin
 * classes by name, base-class chains, the UI definition that comes with the resource provider, XML
 * and raw resource lookup across stacked providers, the message loop's quit code and named ids.
 * Each test works on the fixture's app, whose first provider supplies the layouts, strings, colors
 * and definition the assertions expect. Names are matched regardless of case and the first
 * registration of a name holds, while resource lookups search the last added provider first.
 */
#include "kit/app/application.h"

#include <gtest/gtest.h>

#include <fstream>

#include "kit/core/color.h"
#include "kit/msg/native_window.h"
#include "platform/utf.h"
#include "support/test_media.h"
#include "tests/kit/kit_app_fixture.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

// FirstProbe and SecondProbe have names that differ only in case, so registering both shows how
// names are compared.
class FirstProbe : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"probe")
};
class SecondProbe : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"Probe")
};
// Derives from FirstProbe, so its chain runs probeex, probe, window.
class ProbeEx : public FirstProbe {
    SOUI_CLASS_NAME(FirstProbe, L"probeex")
};
// Carries the same name as FirstProbe but registers as a skin, a separate kind, so the two do not
// clash.
class ProbeSkin : public SObject {
    SOUI_CLASS_NAME_EX(SObject, L"probe", Skin)
};

using Application = kittest::AppFixture;

TEST_F(Application, FirstRegistrationOfANameWins) {
    EXPECT_TRUE(app->RegisterWindowClass<FirstProbe>());
    // "Probe" matches the registered "probe" regardless of case, so this registration fails and
    // "PROBE" below still makes a FirstProbe.
    EXPECT_FALSE(app->RegisterWindowClass<SecondProbe>());
    SAutoRefPtr<SWindow> made = app->CreateWindowByName(L"PROBE");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetObjectClass(), std::wstring(L"probe"));
    EXPECT_FALSE(made->IsClass(L"probeex"));
    // Skins have names of their own.
    EXPECT_TRUE(app->RegisterSkinClass<ProbeSkin>());
    EXPECT_TRUE(app->CreateSkinByName(L"probe"));
    EXPECT_FALSE(app->CreateSkinByName(L"window"));
    EXPECT_FALSE(app->CreateWindowByName(L"nothing"));
    // After unregistering, a new registration takes the name.
    EXPECT_TRUE(app->UnregisterObjectFactory({L"probe", Window}));
    EXPECT_TRUE(app->RegisterWindowClass<SecondProbe>());
    EXPECT_EQ(app->CreateWindowByName(L"probe")->GetObjectClass(), std::wstring(L"Probe"));
}

TEST_F(Application, ClassesAnswerForTheirBaseChain) {
    // ProbeEx is registered before its base, yet IsClass and ClassChain still walk from probeex
    // through probe to window.
    app->RegisterWindowClass<ProbeEx>();
    app->RegisterWindowClass<FirstProbe>();
    SAutoRefPtr<SWindow> made = app->CreateWindowByName(L"probeex");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsClass(L"probeex"));
    EXPECT_TRUE(made->IsClass(L"probe"));
    EXPECT_TRUE(made->IsClass(L"window"));
    EXPECT_FALSE(made->IsClass(L"button"));
    EXPECT_EQ(app->GetFactories().ClassChain({L"probeex", Window}),
              (std::vector<std::wstring>{L"probeex", L"probe", L"window"}));
}

TEST_F(Application, UiDefinitionComesWithTheProvider) {
    const SUiDefInfo& def = app->GetUiDef();
    // The non-ASCII face and greeting must come through the definition as the same wide strings.
    EXPECT_EQ(def.GetDefFont().face, L"微软雅黑");
    EXPECT_EQ(def.GetDefFont().size, 14);
    EXPECT_EQ(def.GetString(L"title"), L"Fernhollow Video Compressor");
    EXPECT_EQ(def.GetString(L"greeting"), L"你好");
    EXPECT_EQ(def.GetColor(L"font_nm"), RGBA(0x44, 0x44, 0x44, 0xFF));
    EXPECT_EQ(def.GetColor(L"red"), RGBA(0xFF, 0, 0, 0xFF));
    // A color name that does not resolve gives nullopt, not a default color.
    EXPECT_EQ(def.GetColor(L"bad"), std::nullopt);
    EXPECT_EQ(def.GetStylePool().Count(), 2u);
    // Default attributes are found under "BUTTON" and "button" alike; the button has two entries,
    // check has none.
    ASSERT_NE(def.GetObjDefAttr(L"BUTTON"), nullptr);
    EXPECT_EQ(def.GetObjDefAttr(L"button")->size(), 2u);
    EXPECT_EQ(def.GetObjDefAttr(L"check"), nullptr);
    EXPECT_EQ(def.GetSkinDefs().size(), 1u);
    // @string/ and @color/ references resolve through the same definition; an unknown string
    // reference comes back unchanged while an unknown color gives nullopt, and a plain #RRGGBB
    // gets full alpha.
    EXPECT_EQ(ResolveStringRef(L"@string/title"), L"Fernhollow Video Compressor");
    EXPECT_EQ(ResolveStringRef(L"@string/none"), L"@string/none");
    EXPECT_EQ(ResolveStringRef(L"plain"), L"plain");
    EXPECT_EQ(ResolveColorRef(L"@color/font_nm"), RGBA(0x44, 0x44, 0x44, 0xFF));
    EXPECT_EQ(ResolveColorRef(L"@color/none"), std::nullopt);
    EXPECT_EQ(ResolveColorRef(L"#000000"), RGBA(0, 0, 0, 0xFF));
}

TEST_F(Application, LoadXmlByTypeAndName) {
    SXmlDoc doc;
    // Names take the form TYPE:NAME, with case ignored; a bare name loads too.
    EXPECT_TRUE(app->LoadXml(doc, L"LAYOUT:XML_TREE"));
    EXPECT_EQ(doc.RootElement().Name(), L"SOUI");
    EXPECT_TRUE(app->LoadXml(doc, L"xml_tree"));
    EXPECT_TRUE(app->LoadXml(doc, L"values:string"));
    EXPECT_EQ(doc.RootElement().Name(), L"string");
    // Broken XML and an unknown name both give false, as does a name with a third part.
    EXPECT_FALSE(app->LoadXml(doc, L"LAYOUT:XML_BROKEN"));
    EXPECT_FALSE(app->LoadXml(doc, L"LAYOUT:XML_NONE"));
    EXPECT_FALSE(app->LoadXml(doc, L"UIDEF:XML_INIT:x"));
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(app->GetRawBuffer(L"DATA:blob", bytes));
    EXPECT_EQ(bytes.size(), 9u);
}

TEST_F(Application, ProvidersAreSearchedLastAddedFirst) {
    fhtest::TempDir dir;
    std::ofstream(dir.File("uires.idx"))
        << "<resource><LAYOUT><file name=\"XML_PART\" path=\"p.xml\"/></LAYOUT></resource>";
    std::ofstream(dir.File("p.xml")) << "<override/>";
    auto second = CreateResProvider(RES_FILE);
    const std::wstring folder = platform::Utf8ToWide(dir.path().string());
    ASSERT_TRUE(second->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0));
    // Without a UI definition of its own the current one stays.
    app->AddResProvider(second, nullptr);
    EXPECT_EQ(app->GetResProviderCount(), 2u);
    EXPECT_EQ(app->GetUiDef().GetDefFont().size, 14);
    SXmlDoc doc;
    // The newer provider answers first, so its <override/> wins over the first provider's
    // XML_PART.
    ASSERT_TRUE(app->LoadXml(doc, L"LAYOUT:XML_PART"));
    EXPECT_EQ(doc.RootElement().Name(), L"override");
    // Resources only the first provider has are still found.
    EXPECT_TRUE(app->LoadXml(doc, L"LAYOUT:XML_TREE"));
    // Removing succeeds once; afterwards the first provider's XML_PART, rooted at include, is
    // found again.
    EXPECT_TRUE(app->RemoveResProvider(second));
    EXPECT_FALSE(app->RemoveResProvider(second));
    ASSERT_TRUE(app->LoadXml(doc, L"LAYOUT:XML_PART"));
    EXPECT_EQ(doc.RootElement().Name(), L"include");
}

TEST_F(Application, MissingUiDefinitionKeepsTheCurrentOne) {
    auto again = CreateResProvider(RES_PE);
    again->Init(reinterpret_cast<WPARAM>(app->GetInstance()), 0);
    // A second provider over the same module, with a UI definition name that does not exist,
    // leaves the current definition in place.
    app->AddResProvider(again, L"uidef:none");
    EXPECT_EQ(app->GetUiDef().GetDefFont().face, L"微软雅黑");
}

TEST_F(Application, RunReturnsTheQuitCode) {
    EXPECT_EQ(app->GetHostClassName(), L"MainClsTest");
    EXPECT_EQ(&SApplication::getSingleton(), app.get());
    // The quit message waits in the thread's queue, so Run returns its code 42; a destroyed window
    // handle makes Run return -1.
    PostQuitMessage(42);
    EXPECT_EQ(app->Run(nullptr), 42);
    const HWND dead = CreateWindowHandle(nullptr);
    DestroyWindow(dead);
    EXPECT_EQ(app->Run(dead), -1);
}

TEST_F(Application, NamedIdsThroughTheApplication) {
    static const SNamedID kIds[] = {{L"_name_start", 65535}, {L"btn_ok", 1}, {L"wnd_root", 65536}};
    // After the table is loaded, Str2ID gives 0 for an unknown name and ID2Str maps an id back to
    // its name.
    app->InitXmlNamedID(kIds, 3, TRUE);
    EXPECT_EQ(app->Str2ID(L"wnd_root"), 65536);
    EXPECT_EQ(app->Str2ID(L"unknown"), 0);
    EXPECT_EQ(app->ID2Str(1), L"btn_ok");
}

}  // namespace
