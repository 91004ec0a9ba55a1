// The panel's controls in real windows on the offscreen platform: a GIF
// made here, decoded by Qt and animated by the GIF player with its frames'
// delays; the caption moving its host with the pointer (the platform has no
// system move, so the host follows the pointer) and maximising it; the
// scroll bar's flat look in pixels at 200 % and the wheel.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/ctrl/sgif_player.h"
#include "kit/gfx/gfx_res.h"
#include "kit/gfx/render_factory.h"
#include "kit/host/shost_wnd.h"
#include "kit/panel/spanel.h"
#include "kit/qt/qt_backend.h"
#include "kit/registry/register_panel.h"
#include "kit/res/embedded_files.h"
#include "kit/skin/skin_gif.h"
#include "kit/skin/skin_pool.h"
#include "platform/utf.h"
#include "tests/kit/gif_maker.h"
#include "tests/kit/panel/panel_test_support.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/support/test_media.h"

// Declares KitHostTestResources, which the fixture hands to SApplication.
KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);

namespace {

using namespace kit;
using kittest::GifFrame;
using kittest::MakeGif;
using paneltest::ManualContainer;

// Builds a real application on the Qt backend for each test, with panel controls registered and a
// PE resource provider. Hosts created through NewHost are destroyed before the shared skin and
// font state is reset.
class PanelQt : public ::testing::Test {
protected:
    // The previous default unit is saved so the destructor can put it back. dp makes layout sizes
    // follow the host's scale.
    PanelQt() : m_previousUnit(SLayoutSize::GetDefaultUnit()) {
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        // Skin pools and cached fonts are cleared so state from an earlier test cannot leak into
        // this one.
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                             &KitHostTestResources(), L"KitPanelTest");
        RegisterPanelControls(*app);
        provider = CreateResProvider(RES_PE);
        provider->Init(reinterpret_cast<WPARAM>(app->GetInstance()), 0);
        app->AddResProvider(provider, L"UIDEF:XML_INIT");
    }
    // Pending events are processed after the hosts are destroyed, so work queued by their
    // destruction runs before the pools are reset.
    ~PanelQt() override {
        for (auto& host : m_hosts) host->DestroyWindow();
        m_hosts.clear();
        kittest::qt::ProcessPending();
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        SLayoutSize::SetDefaultUnit(m_previousUnit);
    }

    // A shown host of 300 x 200 (at 100 %) at (100, 100) holding `xml`.
    SHostWnd& NewHost(const std::wstring& xml, int scale = 100, bool resizable = false) {
        m_hosts.push_back(std::make_unique<SHostWnd>());
        SHostWnd& host = *m_hosts.back();
        host.GetHostAttr().SetAttribute(L"width", L"300", FALSE);
        host.GetHostAttr().SetAttribute(L"height", L"200", FALSE);
        host.GetHostAttr().SetAttribute(L"resizable", resizable ? L"1" : L"0", FALSE);
        // The native size is scaled: at 200 % the host is 600 x 400 pixels while its attributes
        // stay at 300 x 200.
        EXPECT_NE(host.Create(nullptr, 100, 100, 300 * scale / 100, 200 * scale / 100), nullptr);
        if (scale != 100) host.SetScale(scale);
        EXPECT_NE(host.GetRoot()->CreateChildrenFromXml(xml), nullptr);
        host.ShowWindow(SW_SHOW);
        // Lets showing and the first layout happen before the test reads any geometry.
        kittest::qt::ProcessPending();
        return host;
    }

    // A GIF skin named `name`, loaded from a file by its "src" as layouts do.
    void AddGifSkin(const std::wstring& name, const std::string& bytes) {
        // Writes the GIF and an index naming it into a temporary folder. The file provider then
        // serves GIF:ANIM from that folder.
        std::ofstream(m_files.File("anim.gif"), std::ios::binary) << bytes;
        std::ofstream(m_files.File("uires.idx"))
            << "<resource><GIF><file name=\"ANIM\" path=\"anim.gif\"/></GIF></resource>";
        m_fileProvider = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(m_files.path().string());
        m_fileProvider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(m_fileProvider, nullptr);
        // Adopt takes over the new pool's first reference.
        m_pool = SAutoRefPtr<SSkinPool>::Adopt(new SSkinPool());
        SXmlDoc doc;
        ASSERT_TRUE(doc.LoadString(L"<skin><gif name='" + name + L"' src='GIF:ANIM'/></skin>"));
        ASSERT_EQ(m_pool->LoadSkins(doc.RootElement()), 1);
        // Pushing the pool makes the skin name visible to layouts created afterwards.
        SSkinPoolMgr::Instance().PushSkinPool(m_pool);
    }

    std::unique_ptr<SApplication> app;
    SAutoRefPtr<IResProvider> provider;

private:
    // Held by unique_ptr so the references NewHost returns stay valid as the vector grows.
    std::vector<std::unique_ptr<SHostWnd>> m_hosts;
    fhtest::TempDir m_files;
    SAutoRefPtr<IResProvider> m_fileProvider;
    SAutoRefPtr<SSkinPool> m_pool;
    LayoutUnit m_previousUnit;
};

// Delays are in hundredths of a second: 10, 5 and 20 become 100, 50 and 200 ms.
const std::vector<GifFrame> kFrames = {{0, 10}, {1, 5}, {2, 20}};  // red, green, blue
constexpr COLORREF kFrameColours[] = {RGBOPAQUE(255, 0, 0), RGBOPAQUE(0, 255, 0),
                                      RGBOPAQUE(0, 0, 255)};

TEST_F(PanelQt, GifFramesDecodeWithTheirDelays) {
    const std::string gif = MakeGif(8, 6, kFrames);
    std::vector<SImageFrame> frames;
    ASSERT_TRUE(app->GetRenderFactory()->DecodeFrames(gif.data(), gif.size(), frames));
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].bitmap->Size(), CSize(8, 6));
        // For example, frame 0's delay of 10 becomes 100 ms.
        EXPECT_EQ(frames[i].delayMs, kFrames[i].delayCs * 10);
    }

    // The player on the manual clock: 100 ms red, 50 ms green, 200 ms blue.
    AddGifSkin(L"qtgif", gif);
    ManualContainer clock;
    auto root = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    root->SetContainer(&clock);
    auto* player = static_cast<SGifPlayer*>(
        root->CreateChildrenFromXml(L"<gifplayer name='g' pos='0,0' skin='qtgif'/>"));
    root->Move(CRect(0, 0, 100, 100));
    ASSERT_EQ(player->GetFrameCount(), 3);
    const struct {
        int advanceMs;
        int frame;
    } steps[] = {{99, 0}, {1, 1}, {49, 1}, {1, 2}, {199, 2}, {1, 0}};
    for (const auto& s : steps) {
        clock.Advance(s.advanceMs);
        EXPECT_EQ(player->GetCurFrame(), s.frame) << "at " << clock.now << " ms";
    }
}

TEST_F(PanelQt, GifPlayerAnimatesInAWindow) {
    AddGifSkin(L"qtgif", MakeGif(8, 6, kFrames));
    SHostWnd& host = NewHost(L"<gifplayer name='g' pos='10,10' skin='qtgif'/>", 200);
    auto* player = host.FindChildByName2<SGifPlayer>(L"g");
    ASSERT_NE(player, nullptr);
    // pos 10,10 at 200 % puts the player at 20,20, and the 8 x 6 frame doubles to 16 x 12, ending
    // at 36,32.
    EXPECT_EQ(player->GetWindowRect(), CRect(20, 20, 36, 32)) << "the skin's size at 200 %";
    std::vector<int> seen;
    // Each frame shows in the window in turn, red, green, blue, red again.
    for (const int frame : {1, 2, 0}) {
        ASSERT_TRUE(kittest::qt::ProcessUntil([&] { return player->GetCurFrame() == frame; }, 3000))
            << "frame " << frame;
        const QImage image = kittest::qt::RenderHost(host.GetHwnd());
        // The point 28,26 lies inside the player's 20..36 by 20..32 rectangle.
        EXPECT_EQ(kittest::qt::PixelAt(image, 28, 26), kFrameColours[frame]) << "frame " << frame;
    }
    // With its window hidden it rests; shown again, it starts over.
    ASSERT_TRUE(kittest::qt::ProcessUntil([&] { return player->GetCurFrame() == 1; }, 3000));
    // Waits for frame 1 first, so the later check of frame 0 shows a restart rather than a frame
    // that never moved.
    host.ShowWindow(SW_HIDE);
    ASSERT_TRUE(kittest::qt::ProcessUntil([&] { return !player->IsPlaying(); }, 3000));
    host.ShowWindow(SW_SHOW);
    kittest::qt::RenderHost(host.GetHwnd());
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(player->GetCurFrame(), 0);
    // Hidden itself, it rests; shown, it starts over.
    player->SetVisible(FALSE, TRUE);
    EXPECT_FALSE(player->IsPlaying());
    player->SetVisible(TRUE, TRUE);
    EXPECT_EQ(player->GetCurFrame(), 0);
    EXPECT_TRUE(player->IsPlaying());
}

TEST_F(PanelQt, CaptionDragMovesTheHostAndDoubleClickMaximises) {
    SHostWnd& host = NewHost(L"<caption name='cap' pos='0,0,-0,40'/>", 100, true);
    // At 100 % the native and layout positions match, so the drag is checked in the same units.
    ASSERT_EQ(host.GetWindowRect().TopLeft(), CPoint(100, 100));
    kittest::qt::Drag(host.GetHwnd(), CPoint(100, 20), CPoint(160, 70));
    kittest::qt::ProcessPending();
    // The drag goes 60 right and 50 down, so the top-left moves from 100,100 to 160,150.
    EXPECT_EQ(host.GetWindowRect().TopLeft(), CPoint(160, 150));
    EXPECT_EQ(host.GetWindowRect().Size(), CSize(300, 200));

    kittest::qt::DoubleClick(host.GetHwnd(), CPoint(100, 20));
    ASSERT_TRUE(kittest::qt::ProcessUntil([&] { return host.IsZoomed() != FALSE; }, 3000));
    kittest::qt::DoubleClick(host.GetHwnd(), CPoint(100, 20));
    ASSERT_TRUE(kittest::qt::ProcessUntil([&] { return host.IsZoomed() == FALSE; }, 3000));
}

TEST_F(PanelQt, FlatScrollBarInPixelsAndTheWheel) {
    SHostWnd& host = NewHost(L"<div name='p' pos='0,0' size='200,100' scrollSpeed='10'/>", 200);
    auto* panel = host.FindChildByName2<SPanel>(L"p");
    ASSERT_NE(panel, nullptr);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    // Range 0..199 with page 100 leaves positions 0..100.
    si.nMax = 199;
    si.nPage = 100;
    panel->SetScrollInfo(si, TRUE);
    panel->ShowScrollBar(SB_VERT, TRUE);
    // At 200 % the bar is 24 wide at x 376..400, the thumb 76 long below the
    // 24-pixel arrow.
    EXPECT_EQ(panel->GetScrollBarRect(TRUE), CRect(376, 0, 400, 200));
    QImage image = kittest::qt::RenderHost(host.GetHwnd());
    // At y 150 the point is on the rail below the thumb, which spans 24..100 at position 0.
    EXPECT_EQ(kittest::qt::PixelAt(image, 377, 150), RGBOPAQUE(0xF1, 0xF1, 0xF1)) << "rail";
    EXPECT_EQ(kittest::qt::PixelAt(image, 388, 60), RGBOPAQUE(0xC1, 0xC1, 0xC1)) << "thumb";

    kittest::qt::MouseMove(host.GetHwnd(), CPoint(100, 100));
    kittest::qt::Wheel(host.GetHwnd(), CPoint(100, 100), -240);
    // Two notches at 10 dp each are 20 pixels apiece at 200 %, which gives 40.
    ASSERT_TRUE(kittest::qt::ProcessUntil([&] { return panel->GetScrollPos(TRUE) == 40; }, 3000))
        << panel->GetScrollPos(TRUE);
    // Hovering the thumb darkens it.
    kittest::qt::MouseMove(host.GetHwnd(), CPoint(388, 60 + 30));
    kittest::qt::ProcessPending();
    image = kittest::qt::RenderHost(host.GetHwnd());
    EXPECT_EQ(kittest::qt::PixelAt(image, 388, 90), RGBOPAQUE(0xA8, 0xA8, 0xA8)) << "hot thumb";
}

}  // namespace
