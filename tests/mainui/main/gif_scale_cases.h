#pragma once

// The GIF size field as a user meets it, for every window that has one
// ("edit_gif" with "btn_gif_add" / "btn_gif_cut": the main window's GIF
// page and the GIF settings dialog). Each case starts with the field at 30
// and the setting at 30; the test selects the whole text, then types or
// pastes, then optionally moves the focus away, and compares.

#include <string>
#include <vector>

namespace mainuitest {

struct GifScaleCase {
    const char* what;
    enum class Input { Type, Paste, Erase } input;
    std::wstring text;  // typed one key at a time, or pasted at once
    bool focusOut;
    std::wstring fieldAfter;
    int settingAfter;
};

inline const std::vector<GifScaleCase>& GifScaleCases() {
    using Input = GifScaleCase::Input;
    static const std::vector<GifScaleCase> cases{
        {"\"5\" waits in the field", Input::Type, L"5", false, L"5", 30},
        {"\"5\" then focus loss", Input::Type, L"5", true, L"10", 10},
        {"\"45\" is taken at once", Input::Type, L"45", false, L"45", 45},
        {"\"150\" stops at 100", Input::Type, L"150", false, L"100", 100},
        {"pasted \"1.5\" is undone", Input::Paste, L"1.5", false, L"30", 30},
        {"\"-5\" gives the smallest", Input::Type, L"-5", false, L"10", 10},
        {"empty field then focus loss", Input::Erase, L"", true, L"10", 10},
    };
    return cases;
}

}  // namespace mainuitest
