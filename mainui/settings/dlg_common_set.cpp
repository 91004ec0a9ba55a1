/*
 * Runs the preferences dialog over a copy of four values from the settings. OnInitDialog puts them
 * into the check boxes and the job combo. OnOK reads the controls back into the members and ends
 * with IDOK, and the getters matter only after that. Cancel and close end without touching the
 * members.
 */
#include "mainui/settings/dlg_common_set.h"

#include <algorithm>

#include "uiext/combo/scombobox_ex.h"

using namespace kit;

namespace {

constexpr int32_t kMinJobs = 1;
constexpr int32_t kMaxJobs = 3;

}  // namespace

SDlgCommonSet::SDlgCommonSet(const OutParamManager& settings)
    : SDlgBase(L"LAYOUT:XML_COMMONSET"),
      m_missionnum(settings.missionnum),
      m_hwconfig(settings.hwconfig),
      m_createdir(settings.createdir),
      m_encoderAvailable(settings.HwEncoderFlag) {}

BOOL SDlgCommonSet::OnInitDialog(HWND, LPARAM) {
    if (SWindow* createdir = FindChildByName(L"check_createdir")) {
        createdir->SetAttribute(L"valign", L"top", FALSE);
        createdir->SetCheck(m_createdir ? TRUE : FALSE);
    }
    if (SWindow* hw = FindChildByName(L"check_openhw")) {
        // With no encoder the check loses its check state, so OnOK reads it as unchecked and
        // stores false whatever the setting held.
        if (!m_encoderAvailable) {
            // Exactly disabled: unchecked and out of reach.
            hw->ModifyState(WndState_Disable, WndState_Hover | WndState_PushDown | WndState_Check,
                            TRUE);
        } else {
            hw->SetCheck(m_hwconfig ? TRUE : FALSE);
        }
    }
    if (auto* jobs = FindChildByName2<SComboBoxEx>(L"cbx_missionnum")) {
        // Item index n - 1 holds the count n, so items 0..2 show "1".."3" and a selection maps
        // back by adding one.
        for (int32_t n = kMinJobs; n <= kMaxJobs; ++n)
            jobs->InsertString(n - 1, std::to_wstring(n));
        // A count the store would not hold still opens on a real item.
        jobs->SetCurSel(std::clamp(m_missionnum, kMinJobs, kMaxJobs) - 1);
    }
    OnBaseInitDialog();
    return TRUE;
}

void SDlgCommonSet::OnOK() {
    const SWindow* hw = FindChildByName(L"check_openhw");
    const SWindow* createdir = FindChildByName(L"check_createdir");
    const auto* jobs = FindChildByName2<SComboBoxEx>(L"cbx_missionnum");
    // A missing check box reads as unchecked.
    m_hwconfig = hw && hw->IsChecked();
    m_createdir = createdir && createdir->IsChecked();
    // No selection must never stop every job: held to 1..3.
    const int32_t chosen = jobs ? jobs->GetCurSel() + 1 : m_missionnum;
    // GetCurSel gives -1 with nothing selected, so chosen is 0 and the clamp makes it 1; a missing
    // combo keeps the count it opened with.
    m_missionnum = std::clamp(chosen, kMinJobs, kMaxJobs);
    EndDialog(IDOK);
}

void SDlgCommonSet::OnCancel() {
    EndDialog(IDCANCEL);
}

void SDlgCommonSet::OnClose() {
    EndDialog(IDCLOSE);
}
