// The file list as a real window on the offscreen platform, over the
// program's resources: row panels bound from the row template, and clicks
// on row buttons through the host's hit test reaching the right row.

#include <gtest/gtest.h>

#include <memory>

#include "kit/ctrl/simage_wnd.h"
#include "kit/host/shost_wnd.h"
#include "kit/list/sitem_panel.h"
#include "mainui/filelist/file_adapter.h"
#include "tests/app/jobs/job_test_support.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/mainui/filelist/filelist_states.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "uiext/header/sheader_ctrl_ex.h"
#include "uiext/list/smc_list_view_ex.h"

namespace {

using namespace kit;
using filelisttest::ListSetup;

class FileListQt : public settingstest::SettingsDialogs {
protected:
    static void SetUpTestSuite() { jobtest::UseTemporaryDataHome(); }

    FileListQt() {
        app->RegisterWindowClass<SMCListViewEx>();
        app->RegisterWindowClass<SHeaderCtrlEx>();
    }
    ~FileListQt() override {
        // The list lets its adapter go before the rows and their owner do.
        if (list) list->SetAdapter(nullptr);
        setup.reset();
        if (host) host->DestroyWindow();
        host.reset();
        kittest::qt::ProcessPending();
    }

    // A shown 640 x 420 host (at 100 %) holding the list.
    void Open(int scale) {
        host = std::make_unique<SHostWnd>();
        host->GetHostAttr().SetAttribute(L"width", L"640", FALSE);
        host->GetHostAttr().SetAttribute(L"height", L"420", FALSE);
        ASSERT_NE(host->Create(nullptr, 0, 0, 640 * scale / 100, 420 * scale / 100), nullptr);
        if (scale != 100) host->SetScale(scale);
        list = filelisttest::CreateFileList(host->GetRoot());
        ASSERT_NE(list, nullptr);
        setup = std::make_unique<ListSetup>(list);
        list->SetAdapter(&setup->Adapter());
        host->ShowWindow(SW_SHOW);
        host->UpdateLayout();
        kittest::qt::ProcessPending();
    }

    SWindow* Child(int row, const wchar_t* name) {
        SItemPanel* panel = list->GetItemPanel(row);
        return panel ? panel->FindChildByName(name) : nullptr;
    }

    // Clicks the row's button where the user sees it.
    void ClickRowButton(int row, const wchar_t* name) {
        SItemPanel* panel = list->GetItemPanel(row);
        ASSERT_NE(panel, nullptr);
        SWindow* button = panel->FindChildByName(name);
        ASSERT_NE(button, nullptr);
        // Panel children are placed in the host's coordinates.
        const CPoint at = button->GetWindowRect().CenterPoint();
        kittest::qt::MouseMove(host->GetHwnd(), at);
        kittest::qt::Click(host->GetHwnd(), at);
        kittest::qt::ProcessPending();
    }

    std::unique_ptr<SHostWnd> host;
    SMCListViewEx* list = nullptr;
    std::unique_ptr<ListSetup> setup;
};

TEST_F(FileListQt, PanelsShowTheirRowsState) {
    Open(100);
    filelisttest::ShowEveryState(*setup, false);
    host->UpdateLayout();
    kittest::qt::ProcessPending();
    ASSERT_GE(list->GetVisiblePanelCount(), 4);
    EXPECT_EQ(Child(0, L"videoname")->GetWindowText(), L"Holiday by the sea.mp4");
    EXPECT_TRUE(Child(0, L"video_wait")->IsVisible(TRUE));
    EXPECT_EQ(Child(0, L"video_wait")->GetWindowText(), L"Pending");
    EXPECT_FALSE(Child(0, L"win_lvprogresswin")->IsVisible(TRUE));
    EXPECT_EQ(Child(2, L"progressvalue")->GetWindowText(), L"45%");
    EXPECT_TRUE(Child(2, L"win_lvprogresswin")->IsVisible(TRUE));
    EXPECT_EQ(Child(2, L"btn_videostatus")->GetToolTipText(), L"Stop");
    EXPECT_EQ(Child(0, L"btn_videostatus")->GetToolTipText(), L"Start");
    EXPECT_TRUE(Child(3, L"btn_videostatus")->IsDisabled(TRUE) == FALSE);
    EXPECT_TRUE(Child(2, L"win_videoinfo")->IsVisible(TRUE));
    EXPECT_FALSE(Child(2, L"win_gifinfo")->IsVisible(TRUE));
    EXPECT_EQ(Child(1, L"videodpi")->GetWindowText(), L"Resolution: 1920\u00D71080");
    EXPECT_EQ(list->GetItemPanel(3)->GetUserData(), 3u);
    // Thumbnails where rows have one; none on a panel of a row without.
    auto* thumb = static_cast<SImageWnd*>(Child(0, L"img_lv"));
    ASSERT_NE(thumb->GetSkin(), nullptr);
    EXPECT_EQ(thumb->GetSkin()->GetSkinSize(), CSize(195, 110));
    EXPECT_EQ(static_cast<SImageWnd*>(Child(1, L"img_lv"))->GetSkin(), nullptr);
}

TEST_F(FileListQt, RowButtonsActOnTheRowClicked) {
    Open(100);
    setup->AddRows({{"a.mp4"}, {"b.mp4"}, {"c.mp4"}});
    host->UpdateLayout();
    kittest::qt::ProcessPending();

    setup->tips->answers = {1};
    ClickRowButton(1, L"btn_lvremove");
    ASSERT_EQ(setup->tips->shown.size(), 1u);
    EXPECT_EQ(setup->Adapter().GetItemCount(), 2);
    EXPECT_EQ(setup->Adapter().Row(1)->Text(ItemFileList::Title), L"c");
    kittest::qt::ProcessPending();

    // The panel now at index 1 shows c: its start goes to the owner for c.
    // Failed as a full disk fails it, the panel shows the row's new state.
    setup->owner.startStopAnswer = false;
    ItemFileList* c = setup->Adapter().Row(1);
    c->SetErrorText(L"Error Message: Insufficient disk space.");
    c->SetState(ItemFileList::ROW_FAILED);
    ClickRowButton(1, L"btn_videostatus");
    ASSERT_EQ(setup->owner.startStops.size(), 1u);
    EXPECT_EQ(setup->owner.startStops[0].first, L"c");
    kittest::qt::ProcessPending();
    EXPECT_TRUE(Child(1, L"btn_errortip")->IsVisible(TRUE));
    EXPECT_EQ(Child(1, L"btn_errortip")->GetToolTipText(),
              L"Error Message: Insufficient disk space.");

    // Open folder is disabled on a row that did not end well.
    ClickRowButton(1, L"btn_openlvfile");
    EXPECT_TRUE(setup->revealed.empty());
}

}  // namespace
