// The kit's host backend over Qt, below SHostWnd: what a host asks of its
// native window, and the WM_PAINT it gets back.

#include "kit/qt/qt_host_backend.h"

#include <gtest/gtest.h>

#include "kit/gfx/render_target.h"
#include "kit/msg/native_window.h"
#include "tests/kit/qt/host_fixture.h"

namespace kittest::qt {
namespace {

using namespace kit;

// The fixture gets its native windows straight from the installed host backend, without SHostWnd.
class QtHostBackendTest : public HostFixture {
protected:
    IHostBackend& Backend() { return *GetHostBackend(); }

    // A kit window with a native window from the backend.
    struct Native {
        std::unique_ptr<RecordingWnd> wnd;
        std::unique_ptr<IHostNative> native;
    };
    // The kit window creates its handle first. The backend then builds the native window for that
    // handle. Passing HWND_MESSAGE as the owner gives a message-only host.
    Native Make(const CRect& rect, HWND owner = nullptr) {
        Native n;
        n.wnd = std::make_unique<RecordingWnd>();
        n.wnd->CreateNative();
        SHostNativeParams params;
        params.className = L"KitQtTestHost";
        params.owner = owner;
        params.rect = rect;
        n.native = Backend().CreateNative(n.wnd->GetHwnd(), params);
        return n;
    }
};

TEST_F(QtHostBackendTest, IsTheInstalledBackend) {
    EXPECT_EQ(GetHostBackend(), &kit::qt::QtBackend::Current()->HostBackend());
}

TEST_F(QtHostBackendTest, PaintRequestsCarryARenderTargetAndTheArea) {
    Native n = Make({0, 0, 60, 40});
    ASSERT_TRUE(n.native);
    std::vector<CRect> areas;
    SAutoRefPtr<IRenderTarget> kept;
    // WM_PAINT carries the render target in wp and a pointer to the area to paint in lp. The
    // target is clipped to exactly that area.
    n.wnd->onMessage = [&](UINT msg, WPARAM wp, LPARAM lp, LRESULT&) {
        if (msg != WM_PAINT) return false;
        auto* rt = reinterpret_cast<IRenderTarget*>(wp);
        const CRect area(*reinterpret_cast<const RECT*>(lp));
        areas.push_back(area);
        EXPECT_EQ(rt->GetClipBox(), area);
        rt->FillSolidRect(CRect(0, 0, 60, 40), RGBOPAQUE(0, 128, 0));
        // This holds a reference past the paint so the end of the test can draw with a stale
        // target.
        kept = rt;
        return true;
    };
    // A new window has its whole 60 × 40 rect pending, so the first Update paints it all.
    n.native->Update();  // a new window is all to be painted
    EXPECT_EQ(areas, (std::vector<CRect>{CRect(0, 0, 60, 40)}));
    // The buffer is taken once by reference, so later checks read the same back buffer after each
    // repaint.
    const QImage& buffer = HostWidget(n.wnd->GetHwnd())->BackBuffer();
    EXPECT_EQ(PixelAt(buffer, 30, 30), RGBOPAQUE(0, 128, 0));
    n.wnd->onMessage = [&](UINT msg, WPARAM wp, LPARAM lp, LRESULT&) {
        if (msg != WM_PAINT) return false;
        areas.push_back(CRect(*reinterpret_cast<const RECT*>(lp)));
        reinterpret_cast<IRenderTarget*>(wp)->FillSolidRect(CRect(0, 0, 60, 40),
                                                            RGBOPAQUE(0, 0, 128));
        return true;
    };
    areas.clear();
    // Only 10..20 is pending now. The blue fill of the whole 60 × 40 rect is clipped to it, so
    // (15,15) turns blue and (30,30) keeps the green of the first paint.
    n.native->Invalidate(CRect(10, 10, 20, 20));
    n.native->Update();
    EXPECT_EQ(areas, (std::vector<CRect>{CRect(10, 10, 20, 20)}));
    EXPECT_EQ(PixelAt(buffer, 15, 15), RGBOPAQUE(0, 0, 128));
    EXPECT_EQ(PixelAt(buffer, 30, 30), RGBOPAQUE(0, 128, 0));  // outside the area
    // A target kept past its paint draws nothing more.
    kept->FillSolidRect(CRect(0, 0, 60, 40), RGBOPAQUE(255, 0, 0));
    EXPECT_EQ(PixelAt(buffer, 30, 30), RGBOPAQUE(0, 128, 0));
    n.wnd->DestroyWindow();
}

TEST_F(QtHostBackendTest, NativeWindowFollowsTheHostsRequests) {
    Native n = Make({10, 10, 110, 60});
    ASSERT_TRUE(n.native);
    kit::qt::QtHostWidget* widget = HostWidget(n.wnd->GetHwnd());
    ASSERT_NE(widget, nullptr);
    // The test expects Show to return false for a new window, yet IsVisible to report true
    // afterwards.
    EXPECT_FALSE(n.native->Show(SW_SHOW));
    EXPECT_TRUE(n.native->IsVisible());
    n.native->SetRect(CRect(20, 30, 220, 130));
    EXPECT_EQ(n.native->GetRect(), CRect(20, 30, 220, 130));
    n.native->SetTitle(L"标题");
    EXPECT_EQ(widget->windowTitle(), QStringLiteral("标题"));
    // An opacity of 128 out of 255 is about 0.502, which is within 0.01 of 0.5.
    n.native->SetOpacity(128);
    EXPECT_NEAR(widget->windowOpacity(), 0.5, 0.01);
    n.native->Enable(false);
    EXPECT_FALSE(widget->isEnabled());
    n.native->Enable(true);
    // HWND_TOPMOST becomes Qt's stay-on-top hint. Qt hides a widget whose window flags change, so
    // the IsVisible check after it confirms the window is shown again.
    n.native->SetZOrder(HWND_TOPMOST);
    EXPECT_TRUE(widget->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(n.native->IsVisible());
    n.native->Activate();
    // Activation reaches the backend through events, so the test waits for it.
    EXPECT_TRUE(ProcessUntil([&] { return Backend().GetActiveWindow() == n.wnd->GetHwnd(); }));
    const struct {
        const wchar_t* name;
        Qt::CursorShape shape;
    } cursors[] = {{L"hand", Qt::PointingHandCursor}, {L"ibeam", Qt::IBeamCursor},
                   {L"sizewe", Qt::SizeHorCursor},    {L"sizenesw", Qt::SizeBDiagCursor},
                   {L"no", Qt::ForbiddenCursor},      {L"nonsense", Qt::ArrowCursor}};
    for (const auto& c : cursors) {
        n.native->SetCursor(c.name);
        EXPECT_EQ(widget->cursor().shape(), c.shape)
            << QString::fromWCharArray(c.name).toStdString();
    }
    // The native window goes with its owner object.
    const HWND hwnd = n.wnd->GetHwnd();
    // Dropping the IHostNative alone removes the handle from Hosts.
    n.native.reset();
    EXPECT_FALSE(Hosts().Contains(hwnd));
}

TEST_F(QtHostBackendTest, PointerAndKeysAsTheHostsSawThem) {
    Native n = Make({100, 100, 200, 200});
    n.native->Show(SW_SHOW);
    MouseMove(n.wnd->GetHwnd(), {5, 6});
    // The host's rect starts at (100,100), so the local point (5,6) is reported as the screen
    // point (105,106).
    EXPECT_EQ(Backend().GetCursorPos(), CPoint(105, 106));
    KeyPress(n.wnd->GetHwnd(), Qt::Key_A);
    EXPECT_TRUE(Backend().IsKeyDown('A'));
    KeyRelease(n.wnd->GetHwnd(), Qt::Key_A);
    EXPECT_FALSE(Backend().IsKeyDown('A'));
    // Control is pressed with its modifier set and released without it; both are checked as
    // VK_CONTROL.
    KeyPress(n.wnd->GetHwnd(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(Backend().IsKeyDown(VK_CONTROL));
    KeyRelease(n.wnd->GetHwnd(), Qt::Key_Control);
    EXPECT_FALSE(Backend().IsKeyDown(VK_CONTROL));
    // Mouse buttons count as keys too, so the left button shows as VK_LBUTTON.
    MousePress(n.wnd->GetHwnd(), {5, 6});
    EXPECT_TRUE(Backend().IsKeyDown(VK_LBUTTON));
    MouseRelease(n.wnd->GetHwnd(), {5, 6});
    EXPECT_FALSE(Backend().IsKeyDown(VK_LBUTTON));
    n.wnd->DestroyWindow();
}

TEST_F(QtHostBackendTest, MessageOnlyHostsHaveNothingToShow) {
    // A message-only host has no widget, no rect and no painting, yet its timers still fire.
    Native n = Make({0, 0, 10, 10}, HWND_MESSAGE);
    ASSERT_TRUE(n.native);
    EXPECT_EQ(HostWidget(n.wnd->GetHwnd()), nullptr);
    EXPECT_FALSE(n.native->Show(SW_SHOW));
    EXPECT_FALSE(n.native->IsVisible());
    EXPECT_EQ(n.native->GetRect(), CRect());
    n.native->Invalidate(CRect(0, 0, 5, 5));
    n.native->Update();
    EXPECT_EQ(n.wnd->Count(WM_PAINT), 0);
    EXPECT_TRUE(SetTimer(n.wnd->GetHwnd(), 3, 10));
    EXPECT_TRUE(ProcessUntil([&] { return n.wnd->Count(WM_TIMER) > 0; }));
    n.wnd->DestroyWindow();
}

}  // namespace
}  // namespace kittest::qt
