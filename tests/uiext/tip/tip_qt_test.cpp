// The tip dialog, the owner mask and the tooltip popup as real windows of
// the Qt backend on the offscreen platform: input through the window
// system and the kit's hit test, real fonts, painted pixels.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kit/app/application.h"
#include "kit/app/style_pool_mgr.h"
#include "kit/core/layout_size.h"
#include "kit/gfx/gfx_res.h"
#include "kit/qt/qt_backend.h"
#include "kit/skin/skin_pool.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/uiext/dialog/dlg_fixture.h"
#include "tests/uiext/tip/tip_gallery.h"
#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/tip/dlg_tip_china.h"
#include "uiext/tooltip/mgr_tooltip.h"
#include "uiext/tooltip/tooltip_cmn.h"

// The program's embedded resources and the test's own layouts.
KIT_DECLARE_EMBEDDED_FILES(FhResources);
KIT_DECLARE_EMBEDDED_FILES(UiextDlgTestResources);

namespace {

using namespace kit;
using namespace kittest::qt;

class QtDialogs : public ::testing::Test {
protected:
    // The previous default unit is saved for the destructor; dp makes layouts scale with the
    // screen's DPI.
    QtDialogs() : m_previousUnit(SLayoutSize::GetDefaultUnit()) {
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        // Global pools and the font cache are cleared, so that nothing from an earlier test
        // carries over.
        SSkinPoolMgr::Instance().Reset();
        SStylePoolMgr::Instance().Reset();
        ClearFontCache();
        app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                             &FhResources(), L"MainClsFHVIDEOCOMPRESSOR");
        // The program's resources come first; the test's provider follows, with the init
        // definition XML_INIT.
        m_program = CreateResProvider(RES_PE);
        m_program->Init(reinterpret_cast<WPARAM>(&FhResources()), 0);
        app->AddResProvider(m_program, nullptr);
        m_test = CreateResProvider(RES_PE);
        m_test->Init(reinterpret_cast<WPARAM>(&UiextDlgTestResources()), 0);
        app->AddResProvider(m_test, L"UIDEF:XML_INIT");
        tooltips = SAutoRefPtr<ToolTipFactory>::Adopt(new ToolTipFactory());
        // Installed before any host is made, so the hosts built in each test can get their
        // tooltips from this factory.
        SetToolTipFactory(tooltips.get());
    }
    ~QtDialogs() override {
        CMgrDlgRecall& registry = CMgrDlgRecall::Instance();
        // The list is held in a local copy while windows are removed from the registry.
        const std::vector<HWND> windows = registry.GetWindows();
        for (const HWND window : windows) registry.RemoveWindow(window);
        // The factory is uninstalled before the fixture's reference to it is released.
        SetToolTipFactory(nullptr);
        // Queued events are flushed before the pools and font cache are reset under them.
        ProcessPending();
        SSkinPoolMgr::Instance().Reset();
        SStylePoolMgr::Instance().Reset();
        ClearFontCache();
        SLayoutSize::SetDefaultUnit(m_previousUnit);
    }

    void UseScreen(int dpi) {
        // The old screen set is destroyed before the new one is built, so the two never exist at
        // the same time.
        screens.reset();
        screens = std::make_unique<FixedScreens>(
            std::vector<ScreenInfo>{dlgtest::Screen(CRect(0, 0, 1920, 1080), dpi)});
    }

    std::unique_ptr<FixedScreens> screens;
    std::unique_ptr<SApplication> app;
    // Timers run only when a test advances them; the tooltip tests advance 300 ms to pass the show
    // delay.
    kittest::ManualTimers timers;
    SAutoRefPtr<ToolTipFactory> tooltips;

private:
    SAutoRefPtr<IResProvider> m_program;
    SAutoRefPtr<IResProvider> m_test;
    LayoutUnit m_previousUnit;
};

CPoint CentreOf(const SHostWnd& host, const wchar_t* name) {
    const SWindow* w = host.FindChildByName(name);
    // Gives (-1, -1) when no child has that name; otherwise the centre in the host's client
    // coordinates, as Click and MouseMove expect.
    return w ? w->GetWindowRect().CenterPoint() : CPoint(-1, -1);
}

TEST_F(QtDialogs, AQuestionOverTheMainWindowIsAnsweredByClickAndKey) {
    UseScreen(96);
    SDlgBaseWnd main(L"LAYOUT:XML_TEST_OWNER");
    ASSERT_NE(main.Create(nullptr, 200, 150, 800, 600), nullptr);
    main.ShowWindow(SW_SHOW);
    CMgrDlgRecall& registry = CMgrDlgRecall::Instance();
    // Registering main makes it the owner that GetOwnerWindow hands to DoModal.
    registry.AddWindow(main.GetHwnd(), true);

    struct Answer {
        const char* what;
        std::function<void(HWND)> act;
        int result;
    };
    // The results 1, 2 and 8 are the Windows IDOK, IDCANCEL and IDCLOSE values; pressing N answers
    // like the No button.
    const std::vector<Answer> answers{
        {"click OK", [](HWND d) { Click(d, CentreOf(*SHostWnd::FromHwnd(d), L"btn_ok")); }, 1},
        {"click No", [](HWND d) { Click(d, CentreOf(*SHostWnd::FromHwnd(d), L"btn_no")); }, 2},
        {"N", [](HWND d) { KeyClick(d, Qt::Key_N); }, 2},
        {"Esc", [](HWND d) { KeyClick(d, Qt::Key_Escape); }, 8},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.what);
        SDlgTipChina tip(L"提示", L"确定", L"取消");
        tip.AddLine(L"确定要删除选中的文件吗?");
        COLORREF maskColour = 0;
        bool mainBlocked = false;
        // RunModal blocks in DoModal and runs the second function while the dialog is up; the
        // owner state and the mask pixel are read before the answer, because answering removes the
        // mask.
        const ModalOutcome outcome =
            RunModal([&] { return static_cast<int>(tip.DoModal(registry.GetOwnerWindow())); },
                     [&] {
                         mainBlocked = !HostWidget(main.GetHwnd())->isEnabled();
                         if (const SDlgBaseWnd* mask = tip.GetMaskWnd()) {
                             const QImage image = RenderHost(mask->GetHwnd());
                             // Sampled at the horizontal centre, 20 pixels from the top.
                             maskColour = PixelAt(image, image.width() / 2, 20);
                         }
                         a.act(tip.GetHwnd());
                     });
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.result, a.result);
        EXPECT_TRUE(mainBlocked);
        // "#33333388" over the owner, give or take the premultiplied round trip.
        EXPECT_EQ(maskColour >> 24, 0x88u);
        EXPECT_LE(std::abs(static_cast<int>(maskColour & 0xFF) - 0x33), 1);
        // Once the dialog has returned, the owner is enabled again and the mask has been released.
        EXPECT_TRUE(HostWidget(main.GetHwnd())->isEnabled());
        EXPECT_EQ(tip.GetMaskWnd(), nullptr);
    }
}

TEST_F(QtDialogs, TheTipDialogIs334PixelsWideAt100AndTwiceThatAt200) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        UseScreen(dpi);
        auto tip = tipgallery::OpenTipDialog(tipgallery::TipState::Notice, nullptr);
        ASSERT_NE(tip, nullptr);
        // For example, 96 dpi gives 100 and 192 gives 200.
        const int scale = dpi * 100 / 96;
        EXPECT_EQ(tip->GetScale(), scale);
        // 334 at 100 becomes 668 at 200, and the painted image has the same width.
        EXPECT_EQ(tip->GetWindowRect().Width(), 334 * scale / 100);
        EXPECT_EQ(RenderHost(tip->GetHwnd()).width(), 334 * scale / 100);
        // Destroyed inside the loop, so that the next screen is set with no dialog open.
        tip->DestroyWindow();
    }
}

TEST_F(QtDialogs, TheTooltipShowsItsTextInAGreyFrameBelowThePointer) {
    UseScreen(96);
    SDlgBaseWnd main(L"LAYOUT:XML_TEST_OWNER");
    ASSERT_NE(main.Create(nullptr, 200, 150, 800, 600), nullptr);
    main.ShowWindow(SW_SHOW);
    // Flushes the show and the layout, so that child positions are final before they are read.
    ProcessPending();
    const CPoint at = CentreOf(main, L"btn_tip");
    MouseMove(main.GetHwnd(), at);
    // The second move, one pixel to the right, is the pointer position that the popup is placed
    // against below.
    MouseMove(main.GetHwnd(), at + CPoint(1, 0));
    auto* manager = dynamic_cast<SMgrTooltip*>(main.GetToolTip());
    ASSERT_NE(manager, nullptr);
    STooltipCmn* popup = manager->GetCommonTip();
    timers.Advance(300);
    ASSERT_TRUE(popup->IsWindowVisible());
    // The client origin on the screen is (200, 150); the popup's top-left lies at the pointer's x
    // and 24 pixels below it.
    EXPECT_EQ(popup->GetWindowRect().TopLeft(), CPoint(200, 150) + at + CPoint(1, 24));
    const QImage image = RenderHost(popup->GetHwnd());
    // A grey frame at the corner and a white inside.
    EXPECT_EQ(PixelAt(image, 0, 0), RGBOPAQUE(0x99, 0x99, 0x99));
    EXPECT_EQ(PixelAt(image, 3, 3), RGBOPAQUE(0xFF, 0xFF, 0xFF));
    EXPECT_GT(image.width(), 2 * 5 + 2);

    Click(main.GetHwnd(), at);
    // A click on the control hides the popup.
    EXPECT_FALSE(popup->IsWindowVisible());
}

// A tip too tall for the room below the pointer opens above it; one taller
// than either room is cut to the larger, so that it never lies under the
// pointer (which would take the pointer off its control) and stays on the
// screen. A 4 000-character path wraps and still shows, at 100 % and 200 %.
TEST_F(QtDialogs, ALongTipOpensAboveThePointerOrIsCutToTheScreen) {
    std::wstring longPath;
    while (longPath.size() < 4000) longPath += L"/holiday_videos_from_the_camera";
    struct Case {
        const char* what;
        int dpi;
        int ownerTop;  // the owner's client top on the 1920×1080 screen
        std::wstring text;
        bool above;  // over the pointer rather than below it
    };
    // A client top of 1040 or 1000 leaves little room below on a 1080-pixel screen, so the tip
    // goes above; a top of 0 leaves none above, so it goes below.
    const Case cases[] = {
        {"a short tip near the bottom edge", 96, 1040, L"按钮提示", true},
        {"a folder path near the bottom edge", 96, 1000,
         L"/home/user/Videos/2026 holidays by the sea/day one, morning at the harbour/camera two/"
         L"compressed for sharing with the family/clip.mp4",
         true},
        {"a 4 000-character path at the middle", 96, 500, longPath, true},
        {"a 4 000-character path at 200 %", 192, 500, longPath, true},
        {"a 4 000-character path near the top edge", 96, 0, longPath, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseScreen(c.dpi);
        SDlgBaseWnd main(L"LAYOUT:XML_TEST_OWNER");
        ASSERT_NE(main.Create(nullptr, 200, c.ownerTop, 600, 400), nullptr);
        main.ShowWindow(SW_SHOW);
        ProcessPending();
        SWindow* button = main.FindChildByName(L"btn_tip");
        ASSERT_NE(button, nullptr);
        // The text is set before the pointer arrives, so the popup shows this text.
        button->SetToolTipText(c.text);
        const CPoint at = CentreOf(main, L"btn_tip");
        MouseMove(main.GetHwnd(), at);
        MouseMove(main.GetHwnd(), at + CPoint(1, 0));
        auto* manager = dynamic_cast<SMgrTooltip*>(main.GetToolTip());
        ASSERT_NE(manager, nullptr);
        STooltipCmn* popup = manager->GetCommonTip();
        timers.Advance(300);
        ProcessPending();
        ASSERT_TRUE(popup->IsWindowVisible());
        EXPECT_EQ(popup->GetText(), c.text);
        // The pointer in screen coordinates, matching the second move.
        const CPoint pointer = main.ClientToScreen(at + CPoint(1, 0));
        const CRect rect = popup->GetWindowRect();
        EXPECT_FALSE(rect.PtInRect(pointer)) << rect.top << ".." << rect.bottom;
        // Above means the popup's bottom is at or over the pointer's y.
        EXPECT_EQ(rect.bottom <= pointer.y, c.above) << rect.top << ".." << rect.bottom;
        const CRect screen(0, 0, 1920, 1080);
        CRect inside;
        inside.IntersectRect(rect, screen);
        // The intersection equals the rectangle only when the popup lies wholly on the screen.
        EXPECT_EQ(inside, rect);
        // Wrapped: far narrower than the text on one line, and what is
        // painted is the frame and the text.
        EXPECT_LT(rect.Width(), 1200);
        const QImage image = RenderHost(popup->GetHwnd());
        // The painted image is exactly the window's size.
        EXPECT_EQ(image.size(), QSize(rect.Width(), rect.Height()));
        // The left edge at mid-height is the grey frame.
        EXPECT_EQ(PixelAt(image, 0, rect.Height() / 2), RGBOPAQUE(0x99, 0x99, 0x99));

        // A move inside the control leaves it where it is.
        MouseMove(main.GetHwnd(), at + CPoint(2, 0));
        ProcessPending();
        EXPECT_TRUE(popup->IsWindowVisible());
        // Destroyed and flushed before the next case builds a new owner, perhaps at another DPI.
        main.DestroyWindow();
        ProcessPending();
    }
}

}  // namespace

namespace {

TEST_F(QtDialogs, GalleryStatesRenderAtTwiceTheSizeAt200) {
    // The 96 dpi pass fills this list in TipStates order, and the 192 dpi pass then compares each
    // state with the same index.
    std::vector<QSize> at100;
    for (const int dpi : {96, 192}) {
        UseScreen(dpi);
        SDlgBaseWnd main(L"LAYOUT:XML_TEST_OWNER");
        ASSERT_NE(main.Create(nullptr, 100, 100, 800, 600), nullptr);
        main.ShowWindow(SW_SHOW);
        for (size_t i = 0; i < tipgallery::TipStates().size(); ++i) {
            const auto& item = tipgallery::TipStates()[i];
            SCOPED_TRACE(item.name);
            // Each dialog is destroyed at the end of its iteration, so only one is open at a time.
            auto tip = tipgallery::OpenTipDialog(item.state, main.GetHwnd());
            ASSERT_NE(tip, nullptr);
            const QSize size = RenderHost(tip->GetHwnd()).size();
            if (dpi == 96) {
                at100.push_back(size);
            } else {
                EXPECT_EQ(size, at100[i] * 2);
            }
        }
        auto mask = tipgallery::OpenMask(main.GetHwnd());
        ASSERT_NE(mask, nullptr);
        // The mask covers the owner exactly.
        EXPECT_EQ(mask->GetWindowRect(), main.GetWindowRect());
        // Succeeds because main, an SDlgBaseWnd, has the program's tooltip.
        EXPECT_TRUE(tipgallery::ShowTooltip(main, CPoint(40, 40), L"关闭"));
    }
}

}  // namespace
