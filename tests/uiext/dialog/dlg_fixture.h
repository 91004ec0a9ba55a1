#pragma once

// Shared by the tests of the program's window bases, dialogs and tooltips:
// an application on the kit's recording render backend (characters 7 pixels
// wide at the default 14-pixel font, CJK 14, lines 18 high) over the
// program's own resources plus the stand-in skins and test layouts of
// tests/uiext/dialog/resources; the fake host backend with screens of the
// test's choosing; the program's tooltip factory; layout units in "dp"; and
// the dialogs' timers on a manual clock.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/gfx/recording_render.h"
#include "kit/host/fake_host_backend.h"
#include "kit/msg/screen_service.h"
#include "tests/kit/manual_timers.h"
#include "uiext/tooltip/mgr_tooltip.h"

namespace dlgtest {

kit::ScreenInfo Screen(const kit::CRect& rect, int dpi = 96, kit::CRect workArea = {});

class DlgFixture : public ::testing::Test {
protected:
    DlgFixture();
    ~DlgFixture() override;

    // Replaces the screens (the first is the primary one).
    void SetScreens(std::vector<kit::ScreenInfo> screens);

    kit::SAutoRefPtr<kit::SFakeRenderFactory> factory;
    std::unique_ptr<kit::SApplication> app;
    kit::SFakeHostBackend backend;
    std::unique_ptr<kit::SFakeScreens> screens;
    kittest::ManualTimers timers;
    kit::SAutoRefPtr<kit::ToolTipFactory> tooltips;

private:
    kit::SAutoRefPtr<kit::IResProvider> m_programResources;
    kit::SAutoRefPtr<kit::IResProvider> m_testResources;
    kit::IHostBackend* m_previousBackend = nullptr;
    kit::IScreenService* m_previousScreens = nullptr;
    kit::LayoutUnit m_previousUnit;
};

}  // namespace dlgtest
