// The preferences driven as a user drives them: the job count through the
// combo box's drop-down, the check boxes by click; on OK the values are in
// "config.ini" at once and the job count reaches the caller's limit.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/settings/out_param_manager.h"
#include "kit/combo/sdropdown_wnd.h"
#include "kit/combo/slist_box.h"
#include "mainui/settings/dlg_common_set.h"
#include "mainui/settings/edit_common_set.h"
#include "platform/utf.h"
#include "support/test_media.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "tests/mainui/settings/settings_gallery.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace {

using namespace kit;
using namespace kittest::qt;
using settingstest::ClickOn;
using settingstest::SettingsDialogs;

class Preferences : public SettingsDialogs {
protected:
    std::wstring ConfigPath() const { return platform::Utf8ToWide(dir.File("config.ini")); }

    // Runs EditCommonSet with `script` playing the user.
    int Edit(OutParamManager& settings, const std::function<void(SHostWnd&)>& script) {
        const ModalOutcome outcome = RunModal(
            [&] {
                return static_cast<int>(EditCommonSet(settings, [&](int32_t n) { limit = n; }));
            },
            [&] {
                auto* dlg = SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow());
                ASSERT_NE(dlg, nullptr);
                script(*dlg);
            });
        EXPECT_FALSE(outcome.timedOut);
        return outcome.result.value_or(-1);
    }

    fhtest::TempDir dir;
    std::optional<int32_t> limit;
};

// Picks an item of the combo box through its drop-down list.
void PickJobs(SHostWnd& dlg, int index) {
    auto* combo = dlg.FindChildByName2<SComboBoxEx>(L"cbx_missionnum");
    ASSERT_NE(combo, nullptr);
    Click(dlg.GetHwnd(), combo->GetWindowRect().CenterPoint());
    SDropDownWnd* dropDown = combo->GetDropDownWnd();
    ASSERT_NE(dropDown, nullptr);
    const CRect item = combo->GetListBox()->GetItemRect(index);
    Click(dropDown->GetHwnd(), item.CenterPoint());
    ProcessPending();
}

// The dialog opens on the stored values; a count the store would not hold
// still opens on a real item, so OK never confirms no count at all.
TEST_F(Preferences, OpensOnTheStoredValues) {
    struct Case {
        int32_t missionnum;
        bool hwconfig;
        bool createdir;
        std::wstring shown;
    };
    const Case cases[] = {
        {3, true, true, L"3"},
        {1, false, false, L"1"},
        {0, true, false, L"1"},
        {7, true, false, L"3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missionnum);
        OutParamManager settings;
        settings.HwEncoderFlag = true;
        settings.missionnum = c.missionnum;
        settings.hwconfig = c.hwconfig;
        settings.createdir = c.createdir;
        auto dlg = settingsgallery::OpenCommonSet(settings);
        ASSERT_NE(dlg, nullptr);
        auto* combo = dlg->FindChildByName2<SComboBoxEx>(L"cbx_missionnum");
        EXPECT_EQ(combo->GetCount(), 3);
        EXPECT_EQ(combo->GetWindowText(), c.shown);
        EXPECT_EQ(dlg->FindChildByName(L"check_openhw")->IsChecked() != FALSE, c.hwconfig);
        EXPECT_EQ(dlg->FindChildByName(L"check_createdir")->IsChecked() != FALSE, c.createdir);
        dlg->DestroyWindow();
    }
}

// OK stores what the user chose in "config.ini" at once and hands the job
// count to the caller's limit.
TEST_F(Preferences, OkWritesConfigAtOnceAndLimitsTheJobs) {
    OutParamManager settings(ConfigPath());
    settings.HwEncoderFlag = true;
    settings.missionnum = 3;
    settings.hwconfig = true;
    settings.createdir = false;
    const int result = Edit(settings, [&](SHostWnd& dlg) {
        PickJobs(dlg, 0);
        ClickOn(dlg, L"check_openhw");
        ClickOn(dlg, L"check_createdir");
        ClickOn(dlg, L"btn_ok");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(limit, 1);
    const OutParamManager reread(ConfigPath());
    EXPECT_EQ(reread.missionnum, 1);
    EXPECT_FALSE(reread.hwconfig);
    EXPECT_TRUE(reread.createdir);
    EXPECT_EQ(settings.missionnum, 1);
}

// Without a hardware encoder the option is disabled and unchecked whatever
// was stored, a click cannot set it, and OK stores it off.
TEST_F(Preferences, HardwareEncodingIsOffWithoutAnEncoder) {
    OutParamManager settings(ConfigPath());
    settings.HwEncoderFlag = false;
    settings.hwconfig = true;
    settings.missionnum = 2;
    bool disabled = false, checked = true;
    const int result = Edit(settings, [&](SHostWnd& dlg) {
        const SWindow* hw = dlg.FindChildByName(L"check_openhw");
        ClickOn(dlg, L"check_openhw");
        disabled = hw->IsDisabled(TRUE) != FALSE;
        checked = hw->IsChecked() != FALSE;
        KeyClick(dlg.GetHwnd(), Qt::Key_Return);
    });
    EXPECT_TRUE(disabled);
    EXPECT_FALSE(checked);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(limit, 2);
    EXPECT_FALSE(OutParamManager(ConfigPath()).hwconfig);
}

// Cancel, the close button and Esc change nothing, neither the file nor
// the limit.
TEST_F(Preferences, CancelAndCloseChangeNothing) {
    const std::pair<std::function<void(SHostWnd&)>, int> ways[] = {
        {[](SHostWnd& d) { ClickOn(d, L"btn_cancel"); }, 2},
        {[](SHostWnd& d) { KeyClick(d.GetHwnd(), Qt::Key_N); }, 2},
        {[](SHostWnd& d) { ClickOn(d, L"btn_outset_close"); }, 8},
        {[](SHostWnd& d) { KeyClick(d.GetHwnd(), Qt::Key_Escape); }, 8},
    };
    for (const auto& [act, code] : ways) {
        SCOPED_TRACE(code);
        OutParamManager settings(ConfigPath());
        settings.HwEncoderFlag = true;
        settings.missionnum = 3;
        limit.reset();
        const int result = Edit(settings, [&](SHostWnd& dlg) {
            PickJobs(dlg, 0);
            ClickOn(dlg, L"check_createdir");
            act(dlg);
        });
        EXPECT_EQ(result, code);
        EXPECT_FALSE(limit.has_value());
        EXPECT_EQ(settings.missionnum, 3);
        EXPECT_FALSE(settings.createdir);
        // Nothing written: a fresh read has the defaults.
        const OutParamManager reread(ConfigPath());
        EXPECT_EQ(reread.missionnum, 2);
        EXPECT_FALSE(reread.createdir);
    }
}

}  // namespace
