#pragma once

// The GIF size field as a user meets it, for every window that has one
// ("edit_gif" with "btn_gif_add" / "btn_gif_cut": the main window's GIF
// page and the GIF settings dialog). Each case starts with the field at 30
// and the setting at 30; the test selects the whole text, then types,
// pastes or erases, reads the field, its focus, the spin buttons and the
// setting, then moves the focus away (when the field still has it) and
// reads the field and the setting again.

#include <cstdint>
#include <string>
#include <vector>

namespace mainuitest {

struct GifSizeCase {
    const char* what;
    enum class Input { Type, Paste, Erase } input;
    std::wstring text;  // typed one key at a time, or pasted at once
    // While typing.
    std::wstring field;
    bool focusKept;
    bool addEnabled;
    bool cutEnabled;
    int32_t setting;
    // Once the focus has left.
    std::wstring fieldAfter;
    int32_t settingAfter;
};

inline const std::vector<GifSizeCase>& GifSizeCases() {
    using Input = GifSizeCase::Input;
    static const std::vector<GifSizeCase> cases{
        {"\"5\" waits in the field", Input::Type, L"5", L"5", true, true, false, 30, L"10", 10},
        {"\"45\" is taken at once", Input::Type, L"45", L"45", true, true, true, 45, L"45", 45},
        {"\"75\" is taken at once", Input::Type, L"75", L"75", true, true, true, 75, L"75", 75},
        {"\"150\" stops at 100", Input::Type, L"150", L"100", false, false, true, 100, L"100", 100},
        {"pasted \"1.5\" is undone", Input::Paste, L"1.5", L"30", true, true, true, 30, L"30", 30},
        {"\"-5\" gives the smallest", Input::Type, L"-5", L"10", false, true, false, 10, L"10", 10},
        {"emptied", Input::Erase, L"", L"", true, true, false, 30, L"10", 10},
    };
    return cases;
}

}  // namespace mainuitest
