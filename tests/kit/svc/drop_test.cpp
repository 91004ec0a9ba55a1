// Files dragged onto a host on the fake backend, through the kit's
// injection entry: the deepest registered window under the pointer gets
// them, the drag moves between targets with leave and enter, registrations
// end with their window, and a disabled host takes nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/host/drag_drop.h"
#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/svc/svc_test_targets.h"

namespace {

using namespace kit;
using svctest::DragLog;
using svctest::MakeTarget;

// Points of LAYOUT:XML_HOST (400 x 300): "btn_a" in the bar, the bar
// beside the buttons, "row1" and the message-transparent "cover" in the
// body.
const CPoint kOnButtonA(40, 20);
const CPoint kOnBar(300, 20);
const CPoint kOnRow1(200, 75);
const CPoint kOnCover(150, 125);

const std::vector<std::wstring> kFiles = {L"/media/clips/a.mp4", L"/media/clips/b c.mkv"};

class Drops : public kittest::HostFixture {
protected:
    Drops() {
        hwnd = host.Create(nullptr, 0, 0, 0, 0);
        host.ShowWindow(SW_SHOW);
    }
    ~Drops() override {
        if (IsWindow(hwnd)) host.DestroyWindow();
    }

    // Registers a new target named after the window; the registration keeps
    // the only reference.
    void Register(const wchar_t* name, bool* destroyed = nullptr) {
        SWindow* w = host.FindChildByName(name);
        ASSERT_NE(w, nullptr) << platform::WideToUtf8(name);
        auto target = MakeTarget(name, log, destroyed);
        ASSERT_TRUE(host.RegisterDragDrop(w->GetSwnd(), target.get()));
    }
    SWND Swnd(const wchar_t* name) { return host.FindChildByName(name)->GetSwnd(); }

    SHostWnd host{L"LAYOUT:XML_HOST"};
    HWND hwnd = nullptr;
    DragLog log;
};

TEST_F(Drops, DeepestRegisteredWindowUnderThePointGetsTheFiles) {
    Register(L"btn_a");
    Register(L"bar");
    Register(L"body");
    struct Case {
        CPoint pt;
        const wchar_t* receiver;
    };
    const Case kCases[] = {
        {kOnButtonA, L"btn_a"},
        {kOnBar, L"bar"},           // beside the registered button
        {CPoint(100, 20), L"bar"},  // on "btn_b", which has no target
        {kOnRow1, L"body"},
        {kOnCover, L"body"},  // a message-transparent window lets it through
    };
    for (const Case& c : kCases) {
        log.entries.clear();
        EXPECT_EQ(DropFilesOnHost(hwnd, kFiles, c.pt), DROPEFFECT_LINK);
        ASSERT_EQ(log.entries.size(), 2u) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(log.entries[0].what, "enter");
        EXPECT_EQ(log.entries[1].what, "drop");
        EXPECT_EQ(log.entries[1].who, c.receiver) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(log.entries[1].files, kFiles);
        EXPECT_EQ(log.entries[1].pt, c.pt);
    }
}

TEST_F(Drops, DragMovesBetweenTargetsWithLeaveAndEnter) {
    Register(L"btn_a");
    Register(L"bar");
    SDragData data;
    data.files = kFiles;
    EXPECT_EQ(HostDragEvent(hwnd, DragPhase::Enter, data, kOnButtonA), DROPEFFECT_LINK);
    EXPECT_EQ(HostDragEvent(hwnd, DragPhase::Over, {}, kOnButtonA + CPoint(1, 0)), DROPEFFECT_LINK);
    EXPECT_EQ(HostDragEvent(hwnd, DragPhase::Over, {}, kOnBar), DROPEFFECT_LINK);
    EXPECT_EQ(host.GetDropTargetDispatcher().CurrentTarget(), Swnd(L"bar"));
    // Over the body, which has no target: refused there.
    EXPECT_EQ(HostDragEvent(hwnd, DragPhase::Over, {}, kOnRow1), DROPEFFECT_NONE);
    EXPECT_EQ(HostDragEvent(hwnd, DragPhase::Over, {}, kOnBar), DROPEFFECT_LINK);
    EXPECT_EQ(HostDragEvent(hwnd, DragPhase::Drop, {}, kOnBar), DROPEFFECT_LINK);
    const std::vector<std::string> expected = {
        "btn_a:enter", "btn_a:over", "btn_a:leave", "bar:enter",
        "bar:leave",   "bar:enter",  "bar:drop",
    };
    EXPECT_EQ(log.Sequence(), expected);
    // The files of the enter reach the drop, however the drag went.
    EXPECT_EQ(log.entries.back().files, kFiles);
    EXPECT_EQ(host.GetDropTargetDispatcher().CurrentTarget(), SWND{0});

    // A drag that leaves the window drops nothing.
    log.entries.clear();
    HostDragEvent(hwnd, DragPhase::Enter, data, kOnBar);
    HostDragEvent(hwnd, DragPhase::Leave, {}, {});
    EXPECT_EQ(log.Sequence(), (std::vector<std::string>{"bar:enter", "bar:leave"}));
}

TEST_F(Drops, DragWithoutFilesIsRefusedByTheTarget) {
    Register(L"bar");
    SDragData text;  // a drag of text: no local files
    EXPECT_EQ(HostDragEvent(hwnd, DragPhase::Enter, text, kOnBar), DROPEFFECT_LINK);
    EXPECT_EQ(HostDragEvent(hwnd, DragPhase::Drop, text, kOnBar), DROPEFFECT_NONE);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back().what, "drop");
    EXPECT_TRUE(log.entries.back().files.empty());
}

TEST_F(Drops, RegistrationEndsWithItsWindow) {
    bool buttonTargetGone = false;
    Register(L"btn_a", &buttonTargetGone);
    Register(L"bar");
    SDragData data;
    data.files = kFiles;
    HostDragEvent(hwnd, DragPhase::Enter, data, kOnButtonA);
    SWindow* button = host.FindChildByName(L"btn_a");
    const SWND buttonSwnd = button->GetSwnd();
    ASSERT_TRUE(button->GetParent()->DestroyChild(button));
    // The target in the drag left it, and its registration let it go.
    EXPECT_EQ(log.Sequence(), (std::vector<std::string>{"btn_a:enter", "btn_a:leave"}));
    EXPECT_TRUE(buttonTargetGone);
    EXPECT_FALSE(host.GetDropTargetDispatcher().IsRegistered(buttonSwnd));
    EXPECT_FALSE(host.RevokeDragDrop(buttonSwnd));
    // Where the button was, its parent's target takes the drop.
    EXPECT_EQ(HostDragEvent(hwnd, DragPhase::Drop, {}, kOnButtonA), DROPEFFECT_LINK);
    EXPECT_EQ(log.entries.back().who, L"bar");
    EXPECT_EQ(log.entries.back().what, "drop");
}

TEST_F(Drops, RevokeAndReplace) {
    Register(L"bar");
    EXPECT_TRUE(host.RevokeDragDrop(Swnd(L"bar")));
    EXPECT_EQ(DropFilesOnHost(hwnd, kFiles, kOnBar), DROPEFFECT_NONE);
    EXPECT_TRUE(log.entries.empty());
    // Registering again replaces the earlier target.
    DragLog other;
    bool firstGone = false;
    Register(L"bar", &firstGone);
    auto second = MakeTarget(L"second", other);
    EXPECT_TRUE(host.RegisterDragDrop(Swnd(L"bar"), second.get()));
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(DropFilesOnHost(hwnd, kFiles, kOnBar), DROPEFFECT_LINK);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(other.Sequence(), (std::vector<std::string>{"second:enter", "second:drop"}));
}

TEST_F(Drops, TargetsLiveAsLongAsTheirRegistrationOrTheHost) {
    bool gone = false;
    Register(L"body", &gone);
    EXPECT_FALSE(gone) << "the registration holds a reference";
    // Windows of another host, and no window at all, are not registered.
    SHostWnd other{L"LAYOUT:XML_HOST"};
    ASSERT_NE(other.Create(nullptr, 0, 0, 0, 0), nullptr);
    auto stray = MakeTarget(L"stray", log);
    EXPECT_FALSE(host.RegisterDragDrop(other.FindChildByName(L"bar")->GetSwnd(), stray.get()));
    EXPECT_FALSE(host.RegisterDragDrop(0, stray.get()));
    EXPECT_FALSE(host.RegisterDragDrop(Swnd(L"bar"), nullptr));
    other.DestroyWindow();
    host.DestroyWindow();
    EXPECT_TRUE(gone);
    EXPECT_EQ(DropFilesOnHost(hwnd, kFiles, kOnRow1), DROPEFFECT_NONE) << "a dead host";
}

TEST_F(Drops, DisabledHostTakesNoDrop) {
    Register(L"bar");
    host.EnableWindow(FALSE);
    EXPECT_EQ(DropFilesOnHost(hwnd, kFiles, kOnBar), DROPEFFECT_NONE);
    EXPECT_TRUE(log.entries.empty());
    host.EnableWindow(TRUE);
    EXPECT_EQ(DropFilesOnHost(hwnd, kFiles, kOnBar), DROPEFFECT_LINK);
}

}  // namespace
