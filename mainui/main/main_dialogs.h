#pragma once

// The main window's settings dialogs as the program runs them: "All
// settings" is the compression settings dialog in batch mode on the video
// session's method and level, menu command 7 the preferences dialog. They
// only hand back values; the main window stores them.
//
//   MainWindowSeams seams;
//   seams.dialogs = std::make_shared<SMainDialogs>();
//
// UI thread only.

#include "mainui/main/main_seams.h"

class SMainDialogs : public IMainDialogs {
public:
    int RunCompressSettings(kit::HWND owner, int32_t& cmode, int32_t& level) override;
    int RunPreferences(kit::HWND owner, CommonSetValues& values) override;
};
