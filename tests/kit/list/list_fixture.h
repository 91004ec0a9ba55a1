#pragma once

// A host on the fake backend over layout/list.xml (tests/kit/list/resources):
// the headers "hd" (items 100, 80, 60 and a hidden 40 at 0,0) and "hd_fix"
// (fixWidth, at 0,40), the list "lv" (300 x 200 at 0,80; fixed 20-pixel
// rows with 2-pixel dividers; each row has the label "txt" and the button
// "btn" at x 200) and the flexible list "lv_flex" (at 310,80). Events that
// reach the host are recorded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/list/sheader_ctrl.h"
#include "kit/list/slist_view.h"
#include "kit/registry/register_controls.h"
#include "kit/registry/register_list.h"
#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_test_support.h"

KIT_DECLARE_EMBEDDED_FILES(KitListTestResources);

namespace listtest {

struct Seen {
    int id;
    std::wstring from;
};

class ListHost : public kit::SHostWnd {
public:
    ListHost() : SHostWnd(L"LAYOUT:XML_LIST") {}
    std::vector<Seen> events;
    kit::BOOL HandleEvent(kit::EventArgs* evt) override {
        events.push_back({evt->GetID(), evt->NameFrom()});
        return kit::FALSE;
    }
};

class ListFixture : public kittest::HostFixture {
protected:
    ListFixture() {
        kit::RegisterBasicControls(*app);
        kit::RegisterListControls(*app);
        listProvider = kit::CreateResProvider(kit::RES_PE);
        listProvider->Init(reinterpret_cast<kit::WPARAM>(&KitListTestResources()), 0);
        app->AddResProvider(listProvider, nullptr);
        hwnd = host.Create();
        host.ShowWindow(kit::SW_SHOW);
    }
    ~ListFixture() override {
        if (kit::IsWindow(hwnd)) host.DestroyWindow();
    }

    template <typename T>
    T* Find(const wchar_t* name) {
        kit::SWindow* w = host.FindChildByName(name);
        EXPECT_NE(w, nullptr) << platform::WideToUtf8(name);
        EXPECT_TRUE(w == nullptr || w->IsClass(T::GetClassName())) << platform::WideToUtf8(name);
        return static_cast<T*>(w);
    }

    kit::SAutoRefPtr<kit::IResProvider> listProvider;
    ListHost host;
    kit::HWND hwnd = nullptr;
};

}  // namespace listtest
