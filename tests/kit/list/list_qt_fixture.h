#pragma once

// Lists in real windows on the offscreen platform: an application on the
// Qt backend over the kit's host test resources (layout units in "dp"),
// and one host window of the test's size and scale. The test registers its
// controls and fills the host.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/gfx/gfx_res.h"
#include "kit/host/shost_wnd.h"
#include "kit/qt/qt_backend.h"
#include "kit/res/embedded_files.h"
#include "kit/skin/skin_pool.h"
#include "tests/kit/qt/qt_test_support.h"

KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);

namespace kittest::qt {

class ListHostQt : public ::testing::Test {
protected:
    explicit ListHostQt(const wchar_t* hostClass)
        : m_previousUnit(kit::SLayoutSize::GetDefaultUnit()) {
        kit::SLayoutSize::SetDefaultUnit(kit::LayoutUnit::dp);
        kit::SSkinPoolMgr::Instance().Reset();
        kit::ClearFontCache();
        app = std::make_unique<kit::SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                                  &KitHostTestResources(), hostClass);
        provider = kit::CreateResProvider(kit::RES_PE);
        provider->Init(reinterpret_cast<kit::WPARAM>(app->GetInstance()), 0);
        app->AddResProvider(provider, L"UIDEF:XML_INIT");
    }
    ~ListHostQt() override {
        if (host) host->DestroyWindow();
        host.reset();
        ProcessPending();
        kit::SSkinPoolMgr::Instance().Reset();
        kit::ClearFontCache();
        kit::SLayoutSize::SetDefaultUnit(m_previousUnit);
    }

    // A `width` x `height` host (at 100 %) at `scale`, not shown yet.
    void CreateHost(int width, int height, int scale) {
        host = std::make_unique<kit::SHostWnd>();
        host->GetHostAttr().SetAttribute(L"width", std::to_wstring(width), kit::FALSE);
        host->GetHostAttr().SetAttribute(L"height", std::to_wstring(height), kit::FALSE);
        ASSERT_NE(host->Create(nullptr, 100, 100, width * scale / 100, height * scale / 100),
                  nullptr);
        if (scale != 100) host->SetScale(scale);
    }
    void ShowHost() {
        host->ShowWindow(kit::SW_SHOW);
        host->UpdateLayout();
    }

    std::unique_ptr<kit::SApplication> app;
    kit::SAutoRefPtr<kit::IResProvider> provider;
    std::unique_ptr<kit::SHostWnd> host;

private:
    kit::LayoutUnit m_previousUnit;
};

}  // namespace kittest::qt
