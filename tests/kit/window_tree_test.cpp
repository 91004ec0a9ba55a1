// Layouts from embedded XML into window trees: classes, defaults, styles,
// attributes, named ids, translation and search.

#include <gtest/gtest.h>

#include "kit/app/application.h"
#include "kit/ctrl/sbutton.h"
#include "kit/wnd/swindow.h"
#include "tests/kit/kit_app_fixture.h"
#include "tests/kit/kit_test_container.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

// Builds the window tree from the LAYOUT:XML_TREE resource under a top window that has a test
// container. Named ids and an English pack are set up first.
class WindowTree : public kittest::AppFixture {
protected:
    void SetUp() override {
        // Pairs of name and id. Windows whose name appears here take the id unless their element
        // gives one.
        static const SNamedID kIds[] = {{L"_name_start", 65535},
                                        {L"btn_close", 8},
                                        {L"wnd_content", 65540},
                                        {L"btn_ok", 65541}};
        // The count 4 must match the number of rows in kIds.
        app->InitXmlNamedID(kIds, 4, TRUE);
        // The test pack has "确定" in "dlg_test" (and in "text"), "取消" only
        // in "text".
        SXmlDoc pack;
        // The pack is installed and handed to the application before CreateChildren, so layout
        // texts have a translator while the windows are being made.
        ASSERT_TRUE(app->LoadXml(pack, L"lang:en"));
        SAutoRefPtr<ITranslator> english = translator->CreateTranslator();
        ASSERT_TRUE(english->Load(pack.RootElement()));
        translator->InstallTranslator(english);
        app->SetTranslator(translator);

        SXmlDoc doc;
        ASSERT_TRUE(app->LoadXml(doc, L"LAYOUT:XML_TREE"));
        // The container supplies the translation context taken from the layout's root; windows
        // report it through GetTrCtx.
        container.trCtx = doc.RootElement().AttributeValue(L"trCtx");
        top = SAutoRefPtr<SWindow>::Adopt(new SWindow());
        top->SetContainer(&container);
        ASSERT_TRUE(top->CreateChildren(doc.RootElement()));
        root = top->FindChildByName(L"wnd_root");
        ASSERT_NE(root, nullptr);
    }
    // Detaches this fixture's manager so the application holds no pointer to it after the test.
    void TearDown() override { app->SetTranslator(nullptr); }

    // A name that is not found fails the test, but the function still returns null to the caller.
    SWindow* Find(const wchar_t* name) {
        SWindow* w = top->FindChildByName(name);
        EXPECT_NE(w, nullptr);
        return w;
    }

    SAutoRefPtr<ITranslatorMgr> translator = CreateTranslatorMgr();
    // Declared before top, so it is destroyed after the windows that point at it.
    kittest::TestContainer container;
    SAutoRefPtr<SWindow> top;
    SWindow* root = nullptr;
};

TEST_F(WindowTree, ElementsBecomeWindowsOfTheirClassesInOrder) {
    EXPECT_TRUE(root->IsClass(L"root"));
    ASSERT_EQ(root->GetChildrenCount(), 2);
    SWindow* content = root->GetChild(0);
    EXPECT_EQ(content->GetName(), L"wnd_content");
    std::vector<std::wstring> names;
    for (SWindow* c = content->GetFirstChild(); c; c = c->GetNextSibling()) {
        names.push_back(c->GetName());
    }
    // The unknown element is left out; the include brings two windows.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"btn_ok", L"btn_cancel", L"tag_video", L"part_a",
                                                L"part_b"}));
    EXPECT_TRUE(Find(L"btn_ok")->IsClass(L"button"));
    EXPECT_TRUE(Find(L"btn_ok")->IsClass(L"window"));
    EXPECT_EQ(Find(L"btn_ok")->GetContainer(), &container);
    EXPECT_EQ(Find(L"part_b")->GetParent(), content);
}

TEST_F(WindowTree, IdsFromNumbersSymbolsAndTheNamedIdTable) {
    // The element's explicit id wins over the table's 65541. The other ids come from the table (8
    // and 65540), from a plain number (1), from hex (0x20), or default to 0 when none is given.
    EXPECT_EQ(Find(L"btn_ok")->GetID(), IDOK);  // an explicit id beats the table
    EXPECT_EQ(Find(L"btn_close")->GetID(), 8);
    EXPECT_EQ(Find(L"wnd_content")->GetID(), 65540);
    EXPECT_EQ(Find(L"tag_video")->GetID(), 1);
    EXPECT_EQ(Find(L"part_b")->GetID(), 0x20);
    EXPECT_EQ(Find(L"part_a")->GetID(), 0);
}

TEST_F(WindowTree, DefaultsThenClassThenElementAttributes) {
    SWindow* ok = Find(L"btn_ok");
    SWindow* cancel = Find(L"btn_cancel");
    SWindow* close = Find(L"btn_close");
    // "window" defaults reach every class, "button" defaults only buttons.
    EXPECT_EQ(close->GetStyle().GetTextColor(0), RGBA(0x44, 0x44, 0x44, 0xFF));
    EXPECT_FALSE(close->IsFocusable());
    EXPECT_TRUE(cancel->IsFocusable());
    EXPECT_EQ(cancel->GetStyle().GetCursor(), L"hand");
    // The element's own attribute beats the defaults, the class beats them too.
    EXPECT_EQ(cancel->GetStyle().GetTextColor(0), RGBA(0x12, 0x34, 0x56, 0xFF));
    EXPECT_EQ(ok->GetStyle().GetTextColor(0), RGBA(0xFF, 0xFF, 0xFF, 0xFF));
    EXPECT_EQ(ok->GetClassStyleName(), L"tip_btn_certain");
    EXPECT_EQ(ok->GetStyle().GetTextAlign() & (DT_CENTER | DT_RIGHT), DT_LEFT);
    EXPECT_EQ(close->GetStyle().GetTextAlign() & DT_RIGHT, DT_RIGHT);
    EXPECT_EQ(ok->GetToolTipText(), L"from class");
    EXPECT_EQ(Find(L"wnd_content")->GetUserData(), 7u);
}

TEST_F(WindowTree, StateAttributes) {
    EXPECT_TRUE(Find(L"btn_close")->IsDisabled());
    EXPECT_EQ(Find(L"btn_close")->GetStateIndex(), 3);
    SWindow* deep = Find(L"deep");
    EXPECT_FALSE(deep->IsVisible());
    EXPECT_TRUE(Find(L"tag_video")->IsVisible(TRUE));
}

TEST_F(WindowTree, TextsAreResolvedAndTranslatedInTheHostContext) {
    SWindow* ok = Find(L"btn_ok");
    EXPECT_EQ(ok->GetWindowText(), L"Confirm");
    // With TRUE the raw layout text comes back instead of the translation.
    EXPECT_EQ(ok->GetWindowText(TRUE), L"确定");
    // This source has a translation only in the "text" context, not in dlg_test, so it stays
    // untranslated.
    EXPECT_EQ(Find(L"btn_cancel")->GetWindowText(), L"取消");
    EXPECT_EQ(Find(L"btn_cancel")->GetToolTipText(), L"Fernhollow Video Compressor");
    EXPECT_EQ(Find(L"btn_close")->GetWindowText(), L"Fernhollow Video Compressor");
    EXPECT_EQ(ok->GetTrCtx(), L"dlg_test");
}

TEST_F(WindowTree, LanguageChangeRetranslatesLayoutTextsButNotCodeTexts) {
    // A text set from code is not retranslated later, even though it is a source the packs know.
    Find(L"btn_cancel")->SetWindowText(L"确定");
    SXmlDoc pack;
    ASSERT_TRUE(
        pack.LoadString(L"<language name=\"en\" guid=\"second\"><context name=\"dlg_test\">"
                        L"<message source=\"确定\" translation=\"Okay\"/></context></language>"));
    SAutoRefPtr<ITranslator> second = translator->CreateTranslator();
    ASSERT_TRUE(second->Load(pack.RootElement()));
    translator->InstallTranslator(second);
    // The message makes layout texts look up their translation again. The second pack, installed
    // last, now wins in dlg_test.
    top->SendSwndMessage(UM_SETLANGUAGE);
    EXPECT_EQ(Find(L"btn_ok")->GetWindowText(), L"Okay");
    EXPECT_EQ(Find(L"btn_cancel")->GetWindowText(), L"确定");
}

TEST_F(WindowTree, SearchIsBreadthFirstWithinTheDepth) {
    // The depth limits the search levels: deep lies three levels below root, so a depth of 2
    // misses it.
    EXPECT_EQ(root->FindChildByID(1110, 2), nullptr);
    EXPECT_EQ(root->FindChildByID(1110, 3), Find(L"deep"));
    EXPECT_EQ(root->FindChildByID(1110), Find(L"deep"));
    // Two windows with id 1 on one level: the first in order.
    EXPECT_EQ(root->FindChildByID(IDOK), Find(L"btn_ok"));
    // A depth of 1 searches only root's direct children, and btn_ok is a grandchild.
    EXPECT_EQ(root->FindChildByName(L"btn_ok", 1), nullptr);
    EXPECT_EQ(root->FindChildByName(L""), nullptr);
    EXPECT_NE(root->FindChildByName2<SButton>(L"btn_ok"), nullptr);
    // The typed search also needs the class to match, so it returns null for a name that belongs
    // to a plain window.
    EXPECT_EQ(root->FindChildByName2<SButton>(L"wnd_content"), nullptr);
    EXPECT_EQ(Find(L"deep")->GetTopLevelParent(), top.get());
}

TEST_F(WindowTree, ScaleReachesTheWholeTreeAndNewChildren) {
    top->SendSwndMessage(UM_SETSCALE, 150);
    EXPECT_EQ(Find(L"deep")->GetScale(), 150);
    EXPECT_EQ(Find(L"part_b")->GetScale(), 150);
    SWindow* made = root->CreateChildrenFromXml(L"<button name=\"late\" padding=\"10dp\"/>");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetScale(), 150);
    // A new child inherits scale 150, so 10dp of padding becomes 10 * 150 / 100 = 15 pixels.
    EXPECT_EQ(made->GetStyle().GetPadding(made->GetScale()), CRect(15, 15, 15, 15));
    // An unknown element and malformed XML both create nothing and return null.
    EXPECT_EQ(root->CreateChildrenFromXml(L"<nothing/>"), nullptr);
    EXPECT_EQ(root->CreateChildrenFromXml(L"<broken"), nullptr);
}

TEST_F(WindowTree, HandlesResolveUntilTheWindowIsGone) {
    const SWND swnd = Find(L"part_a")->GetSwnd();
    EXPECT_EQ(SWindowMgr::GetWindow(swnd), Find(L"part_a"));
    EXPECT_NE(swnd, Find(L"part_b")->GetSwnd());
    // Dropping the test's reference to the tree ends part_a, after which its handle resolves to
    // null.
    top.Reset();
    EXPECT_EQ(SWindowMgr::GetWindow(swnd), nullptr);
}

}  // namespace
