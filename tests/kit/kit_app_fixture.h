#pragma once

// An application over the embedded test resources, with the test's "root"
// class registered (the kit's own controls are registered by default).

#include <gtest/gtest.h>

#include <memory>

#include "kit/app/application.h"
#include "kit/wnd/swindow.h"

KIT_DECLARE_EMBEDDED_FILES(KitTestResources);

namespace kittest {

class TestRoot : public kit::SWindow {
    SOUI_CLASS_NAME(kit::SWindow, L"root")
};

class AppFixture : public ::testing::Test {
protected:
    AppFixture() {
        app = std::make_unique<kit::SApplication>(nullptr, &KitTestResources(), L"MainClsTest");
        app->RegisterWindowClass<TestRoot>();
        provider = kit::CreateResProvider(kit::RES_PE);
        provider->Init(reinterpret_cast<kit::WPARAM>(app->GetInstance()), 0);
        app->AddResProvider(provider);
    }

    std::unique_ptr<kit::SApplication> app;
    kit::SAutoRefPtr<kit::IResProvider> provider;
};

}  // namespace kittest
