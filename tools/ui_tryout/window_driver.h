#pragma once

// What a person does with the program's windows, through the real input
// path: clicks at the centre of a control (the host's hit test finds it),
// choices in a combo's drop-down and in an open menu, a click on a slider's
// rail, files dragged from a file manager and dropped. Each action answers
// an empty text when it was done, else what stood in the way.

#include <string>
#include <vector>

#include "kit/core/geometry.h"
#include "kit/host/shost_wnd.h"

namespace kit {
class SComboBoxEx;
class SSliderBar;
class SWindow;
}  // namespace kit

namespace tryout {

// The dialog in front of `main` (the owner the next dialog would get); null
// when the main window itself is in front.
kit::SHostWnd* FrontDialog(const kit::SHostWnd& main);
template <class T>
T* FrontDialogAs(const kit::SHostWnd& main) {
    return dynamic_cast<T*>(FrontDialog(main));
}

std::string ClickWindow(kit::SHostWnd& host, const kit::SWindow* window, const std::string& what);
// The named control inside `scope` (the whole host when null).
std::string ClickNamed(kit::SHostWnd& host, const wchar_t* name, kit::SWindow* scope = nullptr);
// Opens the combo's drop-down and clicks item `index` in it; the window
// hears of the choice from the loop.
std::string PickComboItem(kit::SHostWnd& host, kit::SComboBoxEx& combo, int index);
// Clicks the item with command `id` in the menu that is open.
std::string PickMenuCommand(kit::UINT id);
// Clicks the slider's rail where its value becomes `value`.
std::string ClickSliderValue(kit::SHostWnd& host, kit::SSliderBar& slider, int value);
// Drags local files onto the host at `at` (client coordinates) and drops them.
std::string DropFiles(kit::SHostWnd& host, const std::vector<std::string>& paths, kit::CPoint at);

// The texts a tip dialog shows: its title, then its lines.
std::vector<std::wstring> TipTexts(const kit::SHostWnd& tip);
// UTF-8 for the report.
std::string Utf8(const std::wstring& text);

}  // namespace tryout
