// The kit's host windows and modal dialogs over the Qt backend on the
// offscreen platform: layouts from embedded XML in real windows, input
// through the window system and the kit's hit test, painting into the back
// buffer at two scales, and modal runs answered by scripts.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/gfx/gfx_res.h"
#include "kit/host/shost_dialog.h"
#include "kit/host/shost_wnd.h"
#include "kit/res/embedded_files.h"
#include "kit/skin/skin_pool.h"
#include "platform/host_windows.h"
#include "platform/utf.h"
#include "tests/kit/qt/host_fixture.h"
#include "tests/support/test_media.h"

// Builds an application on the Qt render factory with dp as the default unit, writes four PNG
// images and an index into a temporary folder, and registers a folder provider for them plus an
// executable provider over the embedded host test resources. Tests create RecordingHost or
// SHostDialog windows from layouts in those resources and drive them through the host fixture's
// Click, KeyClick, Wheel, Drag and RunModal helpers. They then check widget geometry, the command
// names the host recorded, the messages QtProbe saw and pixels of rendered images. The fixture
// destructor processes pending events before it resets the skin pool, the font cache and the
// default unit, so one test's state does not reach the next.
KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);

namespace kittest::qt {
namespace {

using namespace kit;

// Records the messages the kit routes to it.
class QtProbe : public SWindow {
    // Gives the class the name "probe", under which the RegisterWindowClass call in the fixture
    // makes it available to layouts.
    SOUI_CLASS_NAME(SWindow, L"probe")

public:
    // Only the four message kinds tested below are appended, in arrival order.
    std::vector<UINT> seen;
    // Linear scan of seen, so repeated messages of one kind are each counted.
    int Count(UINT msg) const {
        int n = 0;
        for (const UINT m : seen) n += m == msg ? 1 : 0;
        return n;
    }
    // Key, character and wheel messages are recorded and consumed with result 0, so SWindow does
    // not handle them. WM_SETFOCUS is recorded but passed on, so the base class's focus handling
    // still runs.
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_MOUSEWHEEL || msg == WM_SETFOCUS) {
            seen.push_back(msg);
        }
        if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_MOUSEWHEEL) {
            result = 0;
            return TRUE;
        }
        return SWindow::ProcessSwndMessage(msg, wParam, lParam, result);
    }
};

// A host that records the name of each window that fires a command event. Returning FALSE lets
// every event continue to the default handling.
class RecordingHost : public SHostWnd {
public:
    // The default layout is the 400x300 host layout used by most tests below.
    explicit RecordingHost(const std::wstring& layout = L"LAYOUT:XML_HOST") : SHostWnd(layout) {}
    std::vector<std::wstring> commands;
    BOOL HandleEvent(EventArgs* evt) override {
        // NameFrom gives the name of the source window, for example "btn_a" or "bar".
        if (evt->GetID() == EVT_CMD) commands.push_back(evt->NameFrom());
        return FALSE;
    }
};

// States of PNG:STATES, 10 pixels each, side by side.
const QColor kStateColours[] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200),
                                QColor(200, 200, 0)};

// An application on the Qt render factory over the host test resources and
// PNG images made here.
class QtKitApp : public HostFixture {
protected:
    // The current default unit is kept so the destructor can restore it after the test.
    QtKitApp() : m_previousUnit(SLayoutSize::GetDefaultUnit()) {
        // As the program starts: unit-less layout sizes are dp.
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        // Cleared before the application exists, so skins and fonts cached by an earlier test at
        // another scale are not reused.
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                             &KitHostTestResources(), L"KitHostTest");
        // Registered before any window is created, so the host layout's "probe" element becomes a
        // QtProbe.
        app->RegisterWindowClass<QtProbe>();
        // A 40x10 strip in which state s fills columns 10*s to 10*s+9. For example, state 2 covers
        // x 20 to 29 in blue.
        QImage states(40, 10, QImage::Format_ARGB32);
        for (int s = 0; s < 4; ++s) {
            for (int y = 0; y < 10; ++y) {
                for (int x = 0; x < 10; ++x) states.setPixelColor(s * 10 + x, y, kStateColours[s]);
            }
        }
        SaveImage("STATES", states);
        // Plain grey images, 10x20, 30x30 and 32x20, each added to the index like STATES.
        for (const auto& [name, w, h] : {std::tuple{"VSTATES", 10, 20}, std::tuple{"FRAME", 30, 30},
                                         std::tuple{"SCROLL", 32, 20}}) {
            QImage plain(w, h, QImage::Format_ARGB32);
            plain.fill(QColor(90, 90, 90));
            SaveImage(name, plain);
        }
        // Written after every SaveImage call, because m_index holds their entries. The temporary
        // stream is closed at the end of the statement, before the provider reads the index.
        std::ofstream(images.File("uires.idx"))
            << "<resource><PNG>" << m_index << "</PNG></resource>";
        // The folder provider's Init takes the folder as a wide string pointer passed through
        // WPARAM.
        imageProvider = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(images.path().string());
        imageProvider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        // No UI definition is named for the image provider. The executable provider below is added
        // with UIDEF:XML_INIT instead.
        app->AddResProvider(imageProvider, nullptr);
        provider = CreateResProvider(RES_PE);
        provider->Init(reinterpret_cast<WPARAM>(app->GetInstance()), 0);
        app->AddResProvider(provider, L"UIDEF:XML_INIT");
    }
    // Pending window events are handled before the pools and caches are reset under them.
    ~QtKitApp() override {
        ProcessPending();
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        SLayoutSize::SetDefaultUnit(m_previousUnit);
    }

    fhtest::TempDir images;
    std::unique_ptr<SApplication> app;
    SAutoRefPtr<IResProvider> imageProvider;
    SAutoRefPtr<IResProvider> provider;

private:
    // ASSERT_TRUE returns from this function on failure, so an image that failed to save gets no
    // index entry.
    void SaveImage(const std::string& name, const QImage& image) {
        ASSERT_TRUE(image.save(QString::fromStdString(images.File(name + ".png")), "PNG"));
        m_index += "<file name=\"" + name + "\" path=\"" + name + ".png\"/>";
    }
    // Accumulates one file element per saved image, for the PNG section of uires.idx.
    std::string m_index;
    LayoutUnit m_previousUnit;
};

// Width and height 0 leave the size to the layout, so the widget is 400x300 at the requested
// position 50,60.
TEST_F(QtKitApp, LayoutBecomesARealWindowTheWindowManagerFinds) {
    RecordingHost host;
    ASSERT_NE(host.CreateEx(nullptr, WS_POPUP, 0, 50, 60, 0, 0), nullptr);
    kit::qt::QtHostWidget* widget = HostWidget(host.GetHwnd());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(50, 60, 400, 300));
    host.ShowWindow(SW_SHOW);
    EXPECT_TRUE(widget->isVisible());
    const std::wstring cls = L"KitHostTest";
    const std::wstring title = L"Host test";
    // The window class is the application name given at construction, and the title comes from the
    // layout.
    EXPECT_EQ(platform::GetHostWindows()->FindWindow(&cls, &title), host.GetHwnd());
    host.DestroyWindow();
    // After DestroyWindow the same lookup finds no window.
    EXPECT_EQ(platform::GetHostWindows()->FindWindow(&cls, &title), nullptr);
}

TEST_F(QtKitApp, ClicksAndKeysGoThroughTheHitTest) {
    RecordingHost host;
    ASSERT_NE(host.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    host.ShowWindow(SW_SHOW);
    // Lets the shown window settle before the clicks are sent.
    ProcessPending();
    Click(host.GetHwnd(), {40, 20});   // btn_a
    Click(host.GetHwnd(), {190, 20});  // btn_off: disabled
    Click(host.GetHwnd(), {300, 20});  // the bar's empty part
    // A plain window fires its command too; the disabled button nothing.
    EXPECT_EQ(host.commands, (std::vector<std::wstring>{L"btn_a", L"bar"}));
    auto* probe = host.FindChildByName2<QtProbe>(L"probe");
    ASSERT_NE(probe, nullptr);
    const CRect at = probe->GetWindowRect();
    // Clicking the probe first makes it the target of the following key press.
    Click(host.GetHwnd(), at.CenterPoint());
    KeyClick(host.GetHwnd(), Qt::Key_A);
    Wheel(host.GetHwnd(), at.CenterPoint(), -120);
    // One key press gives one WM_KEYDOWN and one WM_CHAR.
    EXPECT_EQ(probe->Count(WM_KEYDOWN), 1);
    EXPECT_EQ(probe->Count(WM_CHAR), 1);
    // The check accepts more than one wheel message for the single wheel step.
    EXPECT_GE(probe->Count(WM_MOUSEWHEEL), 1);
}

// The layout's minimum size, at the window's scale, is the widget's minimum
// (what the window manager is told) and holds when the border is dragged
// past it; a minimum set later holds from the next drag on.
TEST_F(QtKitApp, BorderDragStopsAtTheLayoutsMinimumSize) {
    struct Case {
        int scale;
        QSize least;
    };
    // The expected minimum is 300x200 layout units at the case's scale, for example 600x400 at
    // 200.
    for (const Case& c : {Case{100, QSize(300, 200)}, Case{200, QSize(600, 400)}}) {
        SCOPED_TRACE(c.scale);
        RecordingHost host;
        // The window is created at the scaled layout size, 800x600 at 200.
        ASSERT_NE(
            host.CreateEx(nullptr, WS_POPUP, 0, 100, 100, 400 * c.scale / 100, 300 * c.scale / 100),
            nullptr);
        host.SetScale(c.scale);
        // Set after creation, so the widget minimum checked below comes from this later setting.
        host.GetHostAttr().SetAttribute(L"minsize", L"300,200", TRUE);
        host.ShowWindow(SW_SHOW);
        ProcessPending();
        kit::qt::QtHostWidget* widget = HostWidget(host.GetHwnd());
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->minimumSize(), c.least);
        // From the bottom-right corner (inside the margin) far up and left.
        const CRect client = host.GetClientRect();
        // A drag of -500,-500 from the corner asks for a size far below the minimum.
        Drag(host.GetHwnd(), {client.right - 1, client.bottom - 1}, {-500, -500});
        ProcessPending();
        // The top-left corner stays at 100,100, and only the size is clamped.
        EXPECT_EQ(widget->geometry(), QRect(QPoint(100, 100), c.least));
        EXPECT_EQ(host.GetWindowRect().Size(), CSize(c.least.width(), c.least.height()));
    }
}

// The parameter is the scale in percent.
class QtKitAppScales : public QtKitApp, public ::testing::WithParamInterface<int> {};

// The bar is 40 layout units high, the skin's first state fills row1; both
// follow the scale, and the picture is saved as PNG.
TEST_P(QtKitAppScales, HostRendersItsTreeAtItsScale) {
    const int scale = GetParam();
    RecordingHost host;
    ASSERT_NE(host.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 400 * scale / 100, 300 * scale / 100),
              nullptr);
    host.SetScale(scale);
    host.ShowWindow(SW_SHOW);
    const QImage image = RenderHost(host.GetHwnd());
    // The back buffer has the scaled window size, 800x600 at 200.
    ASSERT_EQ(image.size(), QSize(400 * scale / 100, 300 * scale / 100));
    // Maps a layout coordinate to pixels, for example s(45) is 90 at 200.
    const auto s = [scale](int v) { return v * scale / 100; };
    // y 20 lies inside the 40-unit bar, and y 45 just below it.
    EXPECT_EQ(PixelAt(image, s(300), s(20)), RGBOPAQUE(0xEE, 0xEE, 0xEE));  // the bar
    EXPECT_EQ(PixelAt(image, s(300), s(45)), RGBOPAQUE(0xFF, 0xFF, 0xFF));  // the body
    // State 0 of the STATES strip is red 200,0,0.
    const QColor state = kStateColours[0];
    EXPECT_EQ(PixelAt(image, s(200), s(75)),
              RGBOPAQUE(static_cast<BYTE>(state.red()), static_cast<BYTE>(state.green()),
                        static_cast<BYTE>(state.blue())));  // row1's skin
    fhtest::TempDir out;
    const std::string png = out.File("host.png");
    // The file is read back and only its size is compared.
    ASSERT_TRUE(SaveHostPng(host.GetHwnd(), png));
    QImage back(QString::fromStdString(png));
    EXPECT_EQ(back.size(), image.size());
}

// Test names end in At100 and At200.
INSTANTIATE_TEST_SUITE_P(Scales, QtKitAppScales, ::testing::Values(100, 200),
                         [](const ::testing::TestParamInfo<int>& scale) {
                             return "At" + std::to_string(scale.param);
                         });

// A named script that answers the open dialog through its handle, with the result DoModal must
// return.
struct DialogCase {
    const char* name;
    std::function<void(HWND dialog)> answer;
    INT_PTR expected;
};

TEST_F(QtKitApp, ModalDialogsAnswerAsScripted) {
    // Coordinates are in the dialog layout: OK and cancel at y 95, and the close button at the top
    // right.
    const DialogCase cases[] = {
        {"OK button",
         [](HWND d) {
             Click(d, {50, 95});
         },
         IDOK},
        {"cancel button",
         [](HWND d) {
             Click(d, {150, 95});
         },
         IDCANCEL},
        {"close button",
         [](HWND d) {
             Click(d, {185, 15});
         },
         IDCLOSE},
        {"escape", [](HWND d) { KeyClick(d, Qt::Key_Escape); }, IDCANCEL},
        {"enter", [](HWND d) { KeyClick(d, Qt::Key_Return); }, IDOK},
        {"closed by the window manager", [](HWND d) { HostWidget(d)->close(); }, IDCANCEL},
    };
    RecordingHost owner;
    ASSERT_NE(owner.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    owner.ShowWindow(SW_SHOW);
    // One owner serves every case, and each case gets a fresh dialog.
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        SHostDialog dialog(L"LAYOUT:XML_DIALOG");
        bool ownerBlocked = false;
        const ModalOutcome outcome =
            RunModal([&] { return static_cast<int>(dialog.DoModal(owner.GetHwnd())); },
                     [&] {
                         // Read inside the modal run, while DoModal is still running.
                         ownerBlocked = !HostWidget(owner.GetHwnd())->isEnabled();
                         // Any command from this click would appear in owner.commands, which must
                         // stay empty.
                         Click(owner.GetHwnd(), {40, 20});  // the blocked owner's btn_a
                         c.answer(dialog.GetHwnd());
                     });
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.result, static_cast<int>(c.expected));
        EXPECT_TRUE(ownerBlocked);
        // The owner is enabled again once DoModal returns.
        EXPECT_TRUE(HostWidget(owner.GetHwnd())->isEnabled());
        // The dialog window no longer exists after its modal run.
        EXPECT_FALSE(dialog.IsWindow());
    }
    EXPECT_TRUE(owner.commands.empty());
}

TEST_F(QtKitApp, NestedDialogsReturnInnerFirst) {
    RecordingHost owner;
    ASSERT_NE(owner.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    owner.ShowWindow(SW_SHOW);
    SHostDialog outer(L"LAYOUT:XML_DIALOG");
    SHostDialog inner(L"LAYOUT:XML_DIALOG");
    std::vector<std::string> order;
    const ModalOutcome outcome =
        RunModal([&] { return static_cast<int>(outer.DoModal(owner.GetHwnd())); },
                 [&] {
                     // The inner modal run starts from the outer run's script, so the outer
                     // DoModal is still running.
                     const ModalOutcome nested = RunModal(
                         [&] { return static_cast<int>(inner.DoModal(outer.GetHwnd())); },
                         [&] {
                             Click(outer.GetHwnd(), {50, 95});  // blocked: the inner one is modal
                             Click(inner.GetHwnd(), {50, 95});
                         });
                     // The inner result is recorded before the outer dialog is closed.
                     // value_or(-1) stands for a run that returned no result.
                     order.push_back("inner " + std::to_string(nested.result.value_or(-1)));
                     // Escape goes to the outer dialog only after the inner one has returned.
                     KeyClick(outer.GetHwnd(), Qt::Key_Escape);
                 });
    order.push_back("outer " + std::to_string(outcome.result.value_or(-1)));
    // 1 and 2 are the Win32 values of IDOK and IDCANCEL.
    EXPECT_EQ(order, (std::vector<std::string>{"inner 1", "outer 2"}));
}

}  // namespace
}  // namespace kittest::qt
