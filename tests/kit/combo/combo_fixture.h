#pragma once

// Combo boxes in a host on the fake backend: the host fixture with the
// test's layout as the resource "LAYOUT:<name>" and its skins pushed, the
// events a test saw, and the application's loop to run drop-downs in
// (they watch the running loop's messages).

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "kit/combo/scombo_box.h"
#include "kit/skin/skin_pool.h"
#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_modal_script.h"
#include "tests/kit/kit_test_support.h"

namespace kittest {

// An event and two of its values.
struct Seen {
    int id;
    int a;
    int b;
    friend bool operator==(const Seen&, const Seen&) = default;
};

inline void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.id << ", " << s.a << ", " << s.b << "}";
}

class ComboFixture : public HostFixture {
protected:
    ComboFixture(const std::string& layoutName, const char* layout, const wchar_t* skinXml,
                 int skinCount) {
        std::ofstream(files.File("combo.xml")) << layout;
        std::ofstream(files.File("uires.idx")) << "<resource><LAYOUT><file name=\"" << layoutName
                                               << "\" path=\"combo.xml\"/></LAYOUT></resource>";
        layoutProvider = kit::CreateResProvider(kit::RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        layoutProvider->Init(reinterpret_cast<kit::WPARAM>(folder.c_str()), 0);
        app->AddResProvider(layoutProvider, nullptr);
        kit::SXmlDoc doc;
        EXPECT_TRUE(doc.LoadString(skinXml));
        skins = kit::SAutoRefPtr<kit::SSkinPool>::Adopt(new kit::SSkinPool());
        EXPECT_EQ(skins->LoadSkins(doc.RootElement()), skinCount);
        kit::SSkinPoolMgr::Instance().PushSkinPool(skins.get());
    }
    ~ComboFixture() override { kit::SSkinPoolMgr::Instance().PopSkinPool(skins.get()); }

    // Runs `body` inside the application's loop, as input arrives in the
    // program.
    void InAppLoop(const std::function<void()>& body) {
        EXPECT_TRUE(kittest::RunInLoop(*app->GetMsgLoop(), body));
    }
    static kit::HWND DropDownHwnd(kit::SComboBase* cb) {
        return cb->GetDropDownWnd() ? cb->GetDropDownWnd()->GetHwnd() : nullptr;
    }

    fhtest::TempDir files;
    kit::SAutoRefPtr<kit::IResProvider> layoutProvider;
    kit::SAutoRefPtr<kit::SSkinPool> skins;
};

}  // namespace kittest
