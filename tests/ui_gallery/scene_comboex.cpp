// The extended combo box and list boxes: closed with an icon before the
// text, lists with check marks and icons, and the combo opened.

#include "tests/ui_gallery/gallery_panel.h"
#include "tests/ui_gallery/scene.h"
#include "tests/uiext/combo/combo_ex_states.h"
#include "uiext/combo/scombobox_ex.h"

namespace uigallery {

namespace {

std::unique_ptr<GalleryPanel> MakeCombos(kit::SComboBoxEx** combo) {
    auto panel = MakePanel(220, 230);
    if (!panel) return nullptr;
    kit::SWindow* made = uiexttest::BuildComboExStates(panel->Area());
    // The checked look is the row skin's selected state; without a row skin
    // every row shows its check box unchecked. The text stays dark on it.
    if (kit::SWindow* checks = panel->FindChildByName(L"states_checks")) {
        checks->SetAttribute(L"itemSkin", L"gs_cbbList_item", kit::FALSE);
        checks->SetAttribute(L"colorSelText", L"#333333", kit::FALSE);
    }
    *combo = dynamic_cast<kit::SComboBoxEx*>(made);
    return *combo ? std::move(panel) : nullptr;
}

SceneWindows OpenCombo(int scale) {
    SceneWindows windows;
    kit::SComboBoxEx* combo = nullptr;
    windows.host = MakeCombos(&combo);
    if (!windows.host) return windows;
    windows.host->SetScale(scale);
    combo->DropDown();
    if (kit::SDropDownWnd* dropDown = combo->GetDropDownWnd()) {
        windows.popups = {dropDown->GetHwnd()};
    }
    return windows;
}

}  // namespace

void AddComboExScenes(SceneList& scenes) {
    scenes.Add("comboex", "closed", []() -> std::unique_ptr<kit::SHostWnd> {
        kit::SComboBoxEx* combo = nullptr;
        return MakeCombos(&combo);
    });
    scenes.AddLayered("comboex", "open", OpenCombo);
}

}  // namespace uigallery
