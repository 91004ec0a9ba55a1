/*
 * Checks that a QtHostWidget behaves toward its kit window procedure as a Windows host would.
 * Injected input, show and geometry changes, close requests, activation, input-method text and
 * painting all reach a RecordingWnd as Windows messages with Windows ordering and parameters. Each
 * test builds hosts through HostFixture's MakeHost or ShownHost (the latter clears the record
 * after showing). It drives them through the Qt widget or through helpers such as Click and Drag
 * that take a kit handle, then compares the recorded messages. Hosts live until TearDown destroys
 * them, so a test may make several, even one per table case.
 */
#include "kit/qt/host_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include "kit/msg/message_loop.h"
#include "tests/kit/qt/host_fixture.h"

namespace kittest::qt {
namespace {

using namespace kit;
using kit::qt::QtHostWidget;

// MAKELPARAM puts x in the low word and y in the high word, as mouse messages carry their point;
// Pt(-20, 40) keeps -20 as a 16-bit value.
LPARAM Pt(int x, int y) {
    return MAKELPARAM(x, y);
}

class HostWidgetTest : public HostFixture {};

struct InputCase {
    const char* name;
    std::function<void(HWND)> act;
    std::vector<Received> expected;
};

// Injected at the window system's level, input reaches the kit procedure
// as the Windows messages a Windows host would get, in the same order: a
// press at a new place comes after a move there.
TEST_F(HostWidgetTest, InputArrivesAsWindowsMessages) {
    // Each case starts from a cleared record on the same host placed at (100, 100), and only
    // mouse, key and character messages are compared.
    const InputCase cases[] = {
        {"click",
         [](HWND h) {
             // The pointer first moves to the click point, so the press follows a move there. The
             // release carries no button flag because no button is down any more.
             Click(h, {10, 20});
         },
         {{WM_MOUSEMOVE, 0, Pt(10, 20)},
          {WM_LBUTTONDOWN, MK_LBUTTON, Pt(10, 20)},
          {WM_LBUTTONUP, 0, Pt(10, 20)}}},
        {"shift+ctrl right click",
         [](HWND h) {
             // Held modifiers show in every message's wParam, including the move before the press;
             // only the down message adds MK_RBUTTON.
             Click(h, {30, 5}, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
         },
         {{WM_MOUSEMOVE, MK_SHIFT | MK_CONTROL, Pt(30, 5)},
          {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT | MK_CONTROL, Pt(30, 5)},
          {WM_RBUTTONUP, MK_SHIFT | MK_CONTROL, Pt(30, 5)}}},
        {"double click",
         [](HWND h) {
             // The second press of a double click arrives as WM_LBUTTONDBLCLK, not as a second
             // WM_LBUTTONDOWN.
             DoubleClick(h, {7, 8});
         },
         {{WM_MOUSEMOVE, 0, Pt(7, 8)},
          {WM_LBUTTONDOWN, MK_LBUTTON, Pt(7, 8)},
          {WM_LBUTTONUP, 0, Pt(7, 8)},
          {WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(7, 8)},
          {WM_LBUTTONUP, 0, Pt(7, 8)}}},
        {"drag beyond the left edge stays with the host",
         [](HWND h) {
             // Dragging from x 40 to x -20 arrives as moves in 15-pixel steps (25, 10, -5, -20),
             // all flagged with the button. The release outside the window still goes to this
             // host.
             Drag(h, {40, 40}, {-20, 40});
         },
         {{WM_MOUSEMOVE, 0, Pt(40, 40)},
          {WM_LBUTTONDOWN, MK_LBUTTON, Pt(40, 40)},
          {WM_MOUSEMOVE, MK_LBUTTON, Pt(25, 40)},
          {WM_MOUSEMOVE, MK_LBUTTON, Pt(10, 40)},
          {WM_MOUSEMOVE, MK_LBUTTON, Pt(-5, 40)},
          {WM_MOUSEMOVE, MK_LBUTTON, Pt(-20, 40)},
          {WM_LBUTTONUP, 0, Pt(-20, 40)}}},
        {"wheel in screen coordinates",
         [](HWND h) {
             // The point is local (10, 10) on a host at (100, 100), so the message carries the
             // screen point (110, 110). The high word of wParam holds the delta -120 and the low
             // word the key flags.
             Wheel(h, {10, 10}, -120, Qt::ControlModifier);
         },
         {{WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120), Pt(110, 110)}}},
        {"key with its character",
         [](HWND h) { KeyClick(h, Qt::Key_A); },
         {{WM_KEYDOWN, 'A', 1}, {WM_CHAR, 'a', 1}, {WM_KEYUP, 'A', 0xC0000001}}},
        {"escape",
         [](HWND h) { KeyClick(h, Qt::Key_Escape); },
         {{WM_KEYDOWN, VK_ESCAPE, 1}, {WM_CHAR, 0x1B, 1}, {WM_KEYUP, VK_ESCAPE, 0xC0000001}}},
        {"tab stays with the kit",
         [](HWND h) { KeyClick(h, Qt::Key_Tab); },
         {{WM_KEYDOWN, VK_TAB, 1}, {WM_CHAR, '\t', 1}, {WM_KEYUP, VK_TAB, 0xC0000001}}},
        {"typed text",
         [](HWND h) { Type(h, L"Hi"); },
         {{WM_KEYDOWN, 'H', 1},
          {WM_CHAR, 'H', 1},
          {WM_KEYUP, 'H', 0xC0000001},
          {WM_KEYDOWN, 'I', 1},
          {WM_CHAR, 'i', 1},
          {WM_KEYUP, 'I', 0xC0000001}}},
    };
    Host& host = ShownHost({100, 100, 300, 250});
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.wnd->got.clear();
        c.act(host.hwnd());
        EXPECT_EQ(InputOf(*host.wnd), c.expected);
    }
}

TEST_F(HostWidgetTest, LeavingForAnotherWindowSendsMouseLeave) {
    Host& a = ShownHost({0, 0, 100, 100}, L"a");
    Host& b = ShownHost({200, 0, 300, 100}, L"b");
    MouseMove(a.hwnd(), {50, 50});
    MouseMove(b.hwnd(), {50, 50});
    // Moving into b after a makes a hear WM_MOUSELEAVE once, while b, just entered, gets its move
    // but no leave.
    EXPECT_EQ(a.wnd->Count(WM_MOUSELEAVE), 1);
    EXPECT_EQ(b.wnd->Count(WM_MOUSELEAVE), 0);
    EXPECT_EQ(b.wnd->Count(WM_MOUSEMOVE), 1);
}

// Input passes the filters of the innermost running loop before the
// procedure, as posted input does on Windows.
TEST_F(HostWidgetTest, InputPassesTheRunningLoopsFilters) {
    // Swallows every left-button press and remembers the handle it was meant for; returning TRUE
    // keeps the message from the procedure.
    struct DropPresses : IMessageFilter {
        HWND seenFor = nullptr;
        BOOL PreTranslateMessage(MSG* msg) override {
            if (msg->message != WM_LBUTTONDOWN) return FALSE;
            seenFor = msg->hwnd;
            return TRUE;
        }
    } filter;
    Host& host = ShownHost({0, 0, 100, 100});
    SMessageLoop loop;
    loop.AddMessageFilter(&filter);
    // Queued with delay 0, so the click happens while loop.Run is executing and its filter is the
    // innermost one. Quit(7) makes Run return 7.
    QTimer::singleShot(0, [&] {
        Click(host.hwnd(), {5, 5});
        loop.Quit(7);
    });
    EXPECT_EQ(loop.Run(), 7);
    EXPECT_EQ(filter.seenFor, host.hwnd());
    // The filtered press never reached the procedure, while the unfiltered release did.
    EXPECT_EQ(host.wnd->Count(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(host.wnd->Count(WM_LBUTTONUP), 1);
}

TEST_F(HostWidgetTest, DisabledHostGetsNoInputAndHearsOfIt) {
    Host& host = ShownHost({0, 0, 100, 100});
    // Disabling sends WM_ENABLE with wParam 0, and the click and key press after it produce no
    // input messages.
    host.widget->setEnabled(false);
    Click(host.hwnd(), {5, 5});
    KeyClick(host.hwnd(), Qt::Key_A);
    EXPECT_TRUE(InputOf(*host.wnd).empty());
    EXPECT_EQ(host.wnd->Between(WM_ENABLE, WM_ENABLE), (std::vector<Received>{{WM_ENABLE, 0, 0}}));
    host.widget->setEnabled(true);
    Click(host.hwnd(), {5, 5});
    EXPECT_EQ(host.wnd->Count(WM_LBUTTONUP), 1);
}

TEST_F(HostWidgetTest, GeometryAndVisibilityAreReported) {
    Host& host = MakeHost({10, 20, 110, 70});
    host.wnd->got.clear();
    // ShowCommand returns the previous visibility as ShowWindow does: false for the hidden host
    // here, true when hiding it below.
    EXPECT_FALSE(host.widget->ShowCommand(SW_SHOW));
    EXPECT_EQ(host.wnd->Between(WM_SHOWWINDOW, WM_SHOWWINDOW),
              (std::vector<Received>{{WM_SHOWWINDOW, TRUE, 0}}));
    host.wnd->got.clear();
    // setGeometry takes x, y, width and height, so this reports a 200 x 120 size and a move to
    // (30, 40) once pending events run.
    host.widget->setGeometry(30, 40, 200, 120);
    ProcessPending();
    EXPECT_EQ(host.wnd->Between(WM_SIZE, WM_SIZE),
              (std::vector<Received>{{WM_SIZE, SIZE_RESTORED, Pt(200, 120)}}));
    EXPECT_EQ(host.wnd->Between(WM_MOVE, WM_MOVE),
              (std::vector<Received>{{WM_MOVE, 0, Pt(30, 40)}}));
    host.wnd->got.clear();
    // Minimising may send several WM_SIZE messages; only the last must carry SIZE_MINIMIZED.
    host.widget->ShowCommand(SW_MINIMIZE);
    ProcessPending();
    ASSERT_FALSE(host.wnd->Between(WM_SIZE, WM_SIZE).empty());
    EXPECT_EQ(host.wnd->Between(WM_SIZE, WM_SIZE).back().wParam, SIZE_MINIMIZED);
    EXPECT_TRUE(host.widget->ShowCommand(SW_HIDE));
    EXPECT_EQ(host.wnd->Between(WM_SHOWWINDOW, WM_SHOWWINDOW).back(),
              (Received{WM_SHOWWINDOW, FALSE, 0}));
}

// The window system's close request is the procedure's to decide: handled,
// the host stays; left to the default, the kit handle and its host go.
TEST_F(HostWidgetTest, CloseRequestGoesToTheProcedure) {
    Host& kept = ShownHost({0, 0, 100, 100}, L"kept");
    // Returning true for WM_CLOSE marks it handled, so the default procedure never destroys the
    // window.
    kept.wnd->onMessage = [](UINT msg, WPARAM, LPARAM, LRESULT&) { return msg == WM_CLOSE; };
    kept.widget->close();
    EXPECT_EQ(kept.wnd->Count(WM_CLOSE), 1);
    EXPECT_TRUE(IsWindow(kept.hwnd()));
    EXPECT_TRUE(kept.widget->isVisible());

    Host& closed = ShownHost({0, 0, 100, 100}, L"closed");
    const HWND hwnd = closed.hwnd();
    // QPointer turns null when the widget is deleted, which lets the test watch the widget go
    // without touching freed memory.
    QPointer<QtHostWidget> widget(closed.widget);
    widget->close();
    // The kit handle and the registry entry go during close itself, but the widget is deleted only
    // once pending events run.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(Hosts().Contains(hwnd));
    ProcessPending();
    EXPECT_TRUE(widget.isNull());
}

// A host destroyed by its own click handler gets nothing more, and its
// widget goes once control is back in the event loop.
TEST_F(HostWidgetTest, HostDestroyedInsideItsOwnInputHearsNothingMore) {
    Host& host = ShownHost({0, 0, 100, 100});
    const HWND hwnd = host.hwnd();
    QPointer<QtHostWidget> widget(host.widget);
    // Captures the QPointer by value, so the handler can check that the widget object still exists
    // after its host was destroyed.
    host.wnd->onMessage = [this, hwnd, widget](UINT msg, WPARAM, LPARAM, LRESULT&) {
        if (msg == WM_LBUTTONDOWN) {
            Hosts().Destroy(hwnd);
            // Input still on its way to the widget finds it detached.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            EXPECT_FALSE(widget.isNull());
            // sendEvent delivers at once, inside the handler. The detached widget must not pass
            // the release on, so no WM_LBUTTONUP is recorded.
            QApplication::sendEvent(widget, &release);
        }
        return false;
    };
    // Only a press is injected; the release comes solely from the synthetic event in the handler.
    MousePress(hwnd, {5, 5});
    EXPECT_EQ(host.wnd->Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(host.wnd->Count(WM_LBUTTONUP), 0);
    ProcessPending();
    EXPECT_TRUE(widget.isNull());
}

// Where the window system offers no move or resize of its own (offscreen),
// the window follows the pointer while the button is down; the release
// still reaches the kit.
TEST_F(HostWidgetTest, MoveAndResizeFollowThePointer) {
    struct Case {
        const char* name;
        std::function<bool(QtHostWidget*)> start;
        CPoint from;
        CPoint to;
        QRect expected;
    };
    // Move: the pointer travels (40, 20), taking the window from (100, 100) to (140, 120). Grow: a
    // further (30, 10) makes 100 x 100 into 130 x 110. Shrink: dragging the left edge 148 pixels
    // would leave a width of -48, so the minimum of 40 holds and the left edge stops at 200 - 40 =
    // 160.
    const Case cases[] = {
        {"move",
         [](QtHostWidget* w) { return w->StartMove(); },
         {10, 10},
         {50, 30},
         QRect(140, 120, 100, 100)},
        {"grow from the bottom-right corner",
         [](QtHostWidget* w) { return w->StartResize(Qt::BottomEdge | Qt::RightEdge); },
         {95, 95},
         {125, 105},
         QRect(100, 100, 130, 110)},
        {"shrink from the left edge down to the minimum",
         [](QtHostWidget* w) { return w->StartResize(Qt::LeftEdge); },
         {2, 50},
         {150, 50},
         QRect(160, 100, 40, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case; earlier ones stay until TearDown.
        Host& host = ShownHost({100, 100, 200, 200});
        QtHostWidget* widget = host.widget;
        bool started = false;
        // Captures the case, widget and flag by reference, all of which outlive the drag that
        // calls this handler.
        host.wnd->onMessage = [&](UINT msg, WPARAM, LPARAM lParam, LRESULT&) {
            if (msg == WM_GETMINMAXINFO) {
                // The procedure names the smallest size, as on Windows.
                reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {40, 40};
                return true;
            }
            // StartMove or StartResize is called from inside the press handler, the way a caption
            // or border would ask for it.
            if (msg == WM_LBUTTONDOWN) started = c.start(widget);
            return false;
        };
        Drag(host.hwnd(), c.from, c.to);
        EXPECT_TRUE(started);
        EXPECT_EQ(widget->geometry(), c.expected);
        EXPECT_EQ(host.wnd->Count(WM_LBUTTONUP), 1);
        // Moves while the window travelled are the move's own.
        EXPECT_EQ(host.wnd->Count(WM_MOUSEMOVE), 1);
        EXPECT_FALSE(widget->StartMove());  // no button down any more
    }
}

// A caption asks for a move at every press; the move waits for the pointer
// to travel, so a double click there still arrives and moves nothing.
TEST_F(HostWidgetTest, DoubleClickOnAMoveHandleArrivesAndMovesNothing) {
    Host& host = ShownHost({100, 100, 200, 200});
    QtHostWidget* widget = host.widget;
    int moveStarts = 0;
    host.wnd->onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT&) {
        // Every press, including the second click of the double click, asks to move; only
        // successful starts are counted.
        if (msg == WM_LBUTTONDOWN && widget->StartMove()) ++moveStarts;
        return false;
    };
    DoubleClick(host.hwnd(), {20, 10});
    EXPECT_GE(moveStarts, 1);
    EXPECT_EQ(host.wnd->Count(WM_LBUTTONDBLCLK), 1);
    // The pointer never travelled, so the window stays at its original place and size.
    EXPECT_EQ(widget->geometry(), QRect(100, 100, 100, 100));
}

TEST_F(HostWidgetTest, InputMethodTextBecomesCharactersAroundAComposition) {
    Host& host = ShownHost({0, 0, 100, 100});
    // The caret rectangle set here is what the cursor-rectangle query below must report.
    host.widget->SetInputMethodEnabled(true);
    host.widget->SetImeCaretRect(QRect(5, 6, 1, 14));
    const QWidget* asked = host.widget;  // as the input method asks
    EXPECT_EQ(asked->inputMethodQuery(Qt::ImCursorRectangle).toRect(), QRect(5, 6, 1, 14));
    EXPECT_TRUE(asked->inputMethodQuery(Qt::ImEnabled).toBool());
    // Preedit text alone opens a composition: WM_IME_STARTCOMPOSITION and no characters.
    CommitText(host.hwnd(), L"", L"zhong");
    // Committing sends one WM_CHAR per UTF-16 unit of the committed text, then ends the
    // composition.
    CommitText(host.hwnd(), L"中文");
    const std::vector<Received> expected{{WM_IME_STARTCOMPOSITION, 0, 0},
                                         {WM_CHAR, 0x4E2D, 1},
                                         {WM_CHAR, 0x6587, 1},
                                         {WM_IME_ENDCOMPOSITION, 0, 0}};
    // The range from WM_KEYFIRST to WM_IME_COMPOSITION covers key, character and IME composition
    // messages, so any stray key message would show up too.
    EXPECT_EQ(host.wnd->Between(WM_KEYFIRST, WM_IME_COMPOSITION), expected);
}

TEST_F(HostWidgetTest, StylesChooseTheKindOfWindow) {
    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        Qt::WindowType type;
        bool translucent;
        bool onTop;
        bool takesFocus;
    };
    // In every case the window is frameless. WS_POPUP alone gives a tool window, WS_EX_APPWINDOW
    // keeps it a normal window, and each pop-up with WS_EX_NOACTIVATE becomes a tooltip that stays
    // on top and takes no focus.
    const Case cases[] = {
        {"application window", 0, 0, Qt::Window, false, false, true},
        {"layered window", 0, WS_EX_LAYERED, Qt::Window, true, false, true},
        {"tool window", 0, WS_EX_TOOLWINDOW, Qt::Tool, false, false, true},
        {"topmost tool window", 0, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, Qt::Tool, false, true, true},
        {"pop-up", WS_POPUP, 0, Qt::Tool, false, false, true},
        // The main window: frameless, yet a normal window for taskbars.
        {"pop-up application window", WS_POPUP, WS_EX_APPWINDOW, Qt::Window, false, false, true},
        {"drop-down pop-up", WS_POPUP, WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW,
         Qt::ToolTip, false, true, false},
        {"translucent tooltip", WS_POPUP, WS_EX_LAYERED | WS_EX_NOACTIVATE, Qt::ToolTip, true, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These hosts are never shown; the kind of window follows from the styles at creation.
        QtHostWidget* widget = MakeHost({0, 0, 50, 50}, L"kind", c.style, c.exStyle).widget;
        const Qt::WindowFlags flags = widget->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, c.type);
        EXPECT_TRUE(flags & Qt::FramelessWindowHint);
        EXPECT_EQ(widget->testAttribute(Qt::WA_TranslucentBackground), c.translucent);
        EXPECT_EQ(bool(flags & Qt::WindowStaysOnTopHint), c.onTop);
        EXPECT_EQ(widget->focusPolicy() != Qt::NoFocus, c.takesFocus);
    }
}

TEST_F(HostWidgetTest, PopupThatTakesNoActivationLeavesTheActiveWindowActive) {
    Host& main = ShownHost({0, 0, 200, 200}, L"main");
    main.widget->activateWindow();
    // Activation arrives through the event loop, so the test waits until it has happened.
    ASSERT_TRUE(ProcessUntil([&] { return main.widget->isActiveWindow(); }));
    Host& popup = MakeHost({10, 10, 60, 60}, L"popup", WS_POPUP,
                           WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
    popup.widget->ShowCommand(SW_SHOW);
    ProcessPending();
    EXPECT_TRUE(popup.widget->isVisible());
    // Showing the popup must neither take activation nor send it WM_ACTIVATE.
    EXPECT_TRUE(main.widget->isActiveWindow());
    EXPECT_FALSE(popup.widget->isActiveWindow());
    EXPECT_EQ(popup.wnd->Count(WM_ACTIVATE), 0);
}

// As on Windows, a disabled window keeps no activation it gets (a click on
// a dialog's mask, or on the owner under it): the enabled window it waits
// for takes it, and with it the keyboard.
TEST_F(HostWidgetTest, ActivatingADisabledWindowActivatesTheWindowItWaitsFor) {
    // The ownership chain runs main, then the mask owned by main, then the dialog owned by the
    // mask. elsewhere gives each round a window to take activation from.
    Host& elsewhere = ShownHost({500, 0, 600, 100}, L"elsewhere");
    Host& main = ShownHost({0, 0, 400, 300}, L"main");
    Host& mask = MakeHost({0, 0, 400, 300}, L"mask", WS_POPUP, WS_EX_LAYERED, main.hwnd());
    Host& dialog = MakeHost({100, 100, 300, 200}, L"dialog", WS_POPUP, 0, mask.hwnd());
    mask.widget->ShowCommand(SW_SHOWNOACTIVATE);
    dialog.widget->ShowCommand(SW_SHOW);
    main.widget->setEnabled(false);
    mask.widget->setEnabled(false);
    ProcessPending();
    // Both disabled windows pass activation on. Activating either must end with the enabled dialog
    // active and focused, and WM_SETFOCUS must go to the dialog only.
    for (Host* clicked : {&mask, &main}) {
        SCOPED_TRACE(clicked == &mask ? "the mask" : "the owner");
        elsewhere.widget->activateWindow();
        ASSERT_TRUE(ProcessUntil([&] { return elsewhere.widget->isActiveWindow(); }));
        clicked->wnd->got.clear();
        dialog.wnd->got.clear();
        clicked->widget->activateWindow();
        EXPECT_TRUE(ProcessUntil([&] { return dialog.widget->isActiveWindow(); }));
        EXPECT_TRUE(dialog.widget->hasFocus());
        EXPECT_EQ(dialog.wnd->Count(WM_SETFOCUS), 1);
        EXPECT_EQ(clicked->wnd->Count(WM_SETFOCUS), 0);
    }
    // An enabled window keeps what it gets.
    main.widget->setEnabled(true);
    main.widget->activateWindow();
    EXPECT_TRUE(ProcessUntil([&] { return main.widget->isActiveWindow(); }));
    // Running pending events after activation checks that no later redirect takes it away.
    ProcessPending();
    EXPECT_TRUE(main.widget->isActiveWindow());
}

// The back buffer: the kit paints what was marked, into cleared pixels, and
// a resize keeps the old picture until the kit paints again.
TEST_F(HostWidgetTest, BackBufferPaintsWhatWasMarked) {
    // A layered host, so the back buffer keeps alpha and the blue fill stays half transparent.
    Host& host = MakeHost({0, 0, 40, 30}, L"paint", 0, WS_EX_LAYERED);
    std::vector<QRect> painted;
    bool cornerOnly = false;
    // The handler paints only inside the dirty rectangle it is given; cornerOnly switches it to
    // paint just the 5 x 5 corner of that rectangle.
    host.widget->SetPaintHandler([&](QImage& buffer, const QRect& dirty) {
        painted.push_back(dirty);
        QPainter p(&buffer);
        if (cornerOnly) {
            p.fillRect(dirty.intersected(QRect(0, 0, 5, 5)), Qt::red);
        } else {
            p.fillRect(dirty, QColor(0, 0, 255, 128));
        }
    });
    const QImage full = RenderHost(host.hwnd());
    ASSERT_EQ(full.size(), QSize(40, 30));  // the size it was placed at, though hidden
    EXPECT_EQ(PixelAt(full, 39, 29), RGBA(0, 0, 255, 128));
    EXPECT_EQ(host.widget->BackBuffer().format(), QImage::Format_ARGB32_Premultiplied);

    painted.clear();
    cornerOnly = true;
    const QRect part(0, 0, 10, 10);
    // Marks only a 10 x 10 area, and PaintPending paints it now without waiting for the event
    // loop.
    host.widget->Invalidate(&part);
    host.widget->PaintPending();
    ASSERT_EQ(painted, (std::vector<QRect>{part}));
    const QImage& buffer = host.widget->BackBuffer();
    EXPECT_EQ(buffer.pixel(2, 2), qRgba(255, 0, 0, 255));
    EXPECT_EQ(buffer.pixel(7, 7), 0u);             // cleared, then left unpainted
    EXPECT_EQ(qAlpha(buffer.pixel(20, 20)), 128);  // outside the mark: kept

    // Growing keeps the old picture until the kit paints again.
    host.widget->SetPaintHandler(nullptr);
    // With the handler removed, nothing repaints, so what survives the growth to 60 x 30 is the
    // old picture.
    host.widget->Place(QRect(0, 0, 60, 30));
    EXPECT_EQ(host.widget->BackBuffer().size(), QSize(60, 30));
    EXPECT_EQ(qAlpha(host.widget->BackBuffer().pixel(20, 20)), 128);
    EXPECT_EQ(host.wnd->Between(WM_SIZE, WM_SIZE).back(),
              (Received{WM_SIZE, SIZE_RESTORED, Pt(60, 30)}));
}

}  // namespace
}  // namespace kittest::qt
