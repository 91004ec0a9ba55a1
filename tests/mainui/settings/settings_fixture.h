#pragma once

// The settings dialogs as real windows of the Qt backend on the offscreen
// platform, over the program's own resources as start-up installs them
// (named ids, UI definition, English packs, global definitions), one
// screen at 96 dpi; and the user's part: clicks at named controls, keys,
// and reading the tip dialogs a click opens.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/host/shost_wnd.h"
#include "mainui/uidefs/program_translation.h"
#include "mainui/uidefs/ui_def_loader.h"
#include "tests/kit/qt/qt_test_support.h"

namespace settingstest {

class SettingsDialogs : public ::testing::Test {
protected:
    SettingsDialogs();
    ~SettingsDialogs() override;

    // One screen at this DPI (96 is 100 %); dialogs take its scale.
    void UseDpi(int dpi);

    std::unique_ptr<kittest::qt::FixedScreens> screens;
    std::unique_ptr<kit::SApplication> app;

private:
    kit::SAutoRefPtr<kit::IResProvider> m_provider;
    std::unique_ptr<ProgramTranslation> m_translation;
    GlobalUiDefs m_defs;
    kit::LayoutUnit m_previousUnit;
};

// The centre of a visible named control, in the host's client coordinates.
kit::CPoint CentreOf(const kit::SHostWnd& host, const wchar_t* name);
// A click at the centre of the visible control of that name.
void ClickOn(const kit::SHostWnd& host, const wchar_t* name);

// What a tip dialog showed.
struct TipSeen {
    bool shown = false;
    std::wstring title;
    std::vector<std::wstring> lines;
    std::wstring okText;
};

// Runs `act` (a click or a key that opens a tip dialog), reads the tip and
// answers it with its OK button.
TipSeen AnswerTip(const std::function<void()>& act);

}  // namespace settingstest
