#pragma once

// Hosts on the fake backend: the graphics fixture plus the fake host
// backend, one 1920 x 1080 screen whose work area ends at 1040, and test
// controls for the layouts of tests/kit/host_resources ("button" is the
// kit's own):
//   "probe"   records the kit messages it gets

#include <string>
#include <vector>

#include "kit/app/tooltip.h"
#include "kit/host/fake_host_backend.h"
#include "kit/host/shost_dialog.h"
#include "kit/host/shost_wnd.h"
#include "tests/kit/kit_gfx_fixture.h"

namespace kittest {

class ProbeWnd : public kit::SWindow {
    SOUI_CLASS_NAME(kit::SWindow, L"probe")

public:
    struct Seen {
        kit::UINT msg;
        kit::WPARAM wParam;
    };
    std::vector<Seen> seen;
    // WM_GETDLGCODE answer.
    kit::UINT dlgCode = 0;

    int Count(kit::UINT msg) const {
        int n = 0;
        for (const Seen& s : seen) n += s.msg == msg ? 1 : 0;
        return n;
    }

    kit::BOOL ProcessSwndMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam,
                                 kit::LRESULT& result) override {
        if (msg != kit::WM_PAINT && msg != kit::WM_ERASEBKGND && msg != kit::WM_NCPAINT) {
            seen.push_back({msg, wParam});
        }
        if (msg == kit::WM_GETDLGCODE) {
            result = dlgCode;
            return kit::TRUE;
        }
        if (msg == kit::WM_TIMER || msg == kit::WM_KEYDOWN || msg == kit::WM_CHAR) {
            result = 0;
            return kit::TRUE;
        }
        return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
    }
};

class HostFixture : public GfxApp {
protected:
    HostFixture() {
        app->RegisterWindowClass<ProbeWnd>();
        kit::ScreenInfo screen;
        screen.rect = kit::CRect(0, 0, 1920, 1080);
        screen.workArea = kit::CRect(0, 0, 1920, 1040);
        screen.primary = true;
        screens = std::make_unique<kit::SFakeScreens>(std::vector<kit::ScreenInfo>{screen});
        m_previousBackend = kit::SetHostBackend(&backend);
        m_previousScreens = kit::SetScreenService(screens.get());
    }
    ~HostFixture() override {
        kit::SetToolTipFactory(nullptr);
        kit::SetScreenService(m_previousScreens);
        kit::SetHostBackend(m_previousBackend);
    }

    kit::SFakeHostBackend backend;
    std::unique_ptr<kit::SFakeScreens> screens;

private:
    kit::IHostBackend* m_previousBackend = nullptr;
    kit::IScreenService* m_previousScreens = nullptr;
};

}  // namespace kittest
