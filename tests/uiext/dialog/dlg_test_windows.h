#pragma once

// Windows the dialog tests share: a modal dialog on the test layout
// "XML_TEST_DLG" (buttons with ids 1, 2 and 8), and a part control that
// records what the host forwards to it and may take it.

#include <functional>
#include <vector>

#include "kit/wnd/swindow.h"
#include "uiext/dialog/dlg_base.h"

namespace dlgtest {

class TestDlg : public kit::SDlgBase {
public:
    TestDlg() : kit::SDlgBase(L"LAYOUT:XML_TEST_DLG") {}
};

class PartProbe : public kit::SWindow {
    SOUI_CLASS_NAME(kit::SWindow, L"partprobe")

public:
    struct Seen {
        kit::UINT msg;
        kit::WPARAM wParam;
        kit::LPARAM lParam;
    };
    std::vector<Seen> seen;
    bool consume = false;

    kit::BOOL ProcessSwndMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam,
                                 kit::LRESULT& result) override {
        if (msg == kit::WM_COMMAND || msg == kit::WM_TIMER || msg == kit::WM_COPYDATA ||
            msg >= kit::WM_USER) {
            seen.push_back({msg, wParam, lParam});
            result = 0;
            return consume ? kit::TRUE : kit::FALSE;
        }
        return kit::SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
    }
};

// The centre of a named window of a host, in the host's client coordinates.
inline kit::CPoint CentreOf(const kit::SHostWnd& host, const wchar_t* name) {
    kit::SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowRect().CenterPoint() : kit::CPoint(-1, -1);
}

}  // namespace dlgtest
