// Window-procedure hooks: the order of pre-handlers, the window's own
// procedure and post-handlers, and hooks that end with their window or
// their object.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/msg/native_window.h"
#include "uiext/hooks/hook_wnd_proc.h"
#include "uiext/hooks/wnd_hook_chain.h"

namespace {

using namespace kit;

// What ran, in order, for the messages sent in a test.
std::vector<std::string>& Calls() {
    // A function-local static gives every test one shared log; the fixture's constructor clears it
    // before each window is made.
    static std::vector<std::string> calls;
    return calls;
}

constexpr LRESULT kOwnAnswer = 42;

// Only WM_CLOSE is logged, so messages sent while the window is created or destroyed stay out of
// the log; kOwnAnswer shows when the result came from this procedure.
LRESULT OwnProc(HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE) Calls().push_back("own");
    return kOwnAnswer;
}

// OuterProc plays a foreign subclass put over the chain; g_beforeOuter holds the procedure it
// replaced, and every message is forwarded to it.
LRESULT OuterProc(HWND, UINT, WPARAM, LPARAM);
WNDPROC g_beforeOuter = nullptr;
LRESULT OuterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) Calls().push_back("outer");
    return CallWindowProc(g_beforeOuter, hwnd, msg, wParam, lParam);
}

// In the tables, a pre-handler answering 1 lets the message go on, and any other answer ends it
// and becomes the result.
CWndHookChain::Handler Recorder(const std::string& name, LRESULT answer) {
    return [name, answer](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_CLOSE) Calls().push_back(name);
        return answer;
    };
}

class Hooks : public ::testing::Test {
protected:
    Hooks() {
        Calls().clear();
        window = CreateWindowHandle(&OwnProc);
    }
    // Some tests destroy the window themselves, so it is destroyed here only if it still exists.
    ~Hooks() override {
        if (IsWindow(window)) DestroyWindow(window);
    }
    LRESULT Close() { return SendMessage(window, WM_CLOSE); }

    HWND window = nullptr;
};

// One table row; `preAnswers` and `postAnswers` must have the same length, since the loop reads
// both at each index.
struct ChainCase {
    const char* what;
    std::vector<LRESULT> preAnswers;   // one chain per answer, in hook order
    std::vector<LRESULT> postAnswers;  // the same chains' post-handlers
    std::vector<std::string> calls;
    LRESULT result;
};
// Lets gtest show a failing row by its `what` text instead of its bytes.
void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.what;
}

class HookOrder : public Hooks, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(HookOrder, PreHandlersThenTheWindowThenPostHandlers) {
    const ChainCase& c = GetParam();
    std::vector<std::unique_ptr<CWndHookChain>> chains;
    // Chain i+1 is hooked after chain i and logs as "pre<i+1>" and "post<i+1>", so hook order
    // shows in the log.
    for (size_t i = 0; i < c.preAnswers.size(); ++i) {
        chains.push_back(std::make_unique<CWndHookChain>());
        const std::string n = std::to_string(i + 1);
        ASSERT_EQ(chains.back()->Hook(window, Recorder("pre" + n, c.preAnswers[i]),
                                      Recorder("post" + n, c.postAnswers[i])),
                  0);
    }
    EXPECT_EQ(Close(), c.result);
    EXPECT_EQ(Calls(), c.calls);
}

// Pre-handlers run in hook order until one answers other than 1, and that answer is the result;
// post-handlers still run in hook order, stop after one answering 0, and never change the result.
// Example, "the second of two answering 5": pre1 gives 1, pre2 gives 5, so the window's procedure
// is skipped, post1 and post2 run, and Close returns 5.
INSTANTIATE_TEST_SUITE_P(
    Table, HookOrder,
    ::testing::Values(
        ChainCase{"one chain passing", {1}, {1}, {"pre1", "own", "post1"}, kOwnAnswer},
        ChainCase{"one chain stopping with 0", {0}, {1}, {"pre1", "post1"}, 0},
        ChainCase{"one chain answering 7", {7}, {1}, {"pre1", "post1"}, 7},
        ChainCase{"two chains passing",
                  {1, 1},
                  {1, 1},
                  {"pre1", "pre2", "own", "post1", "post2"},
                  kOwnAnswer},
        ChainCase{"the first of two stopping", {0, 1}, {1, 1}, {"pre1", "post1", "post2"}, 0},
        ChainCase{
            "the second of two answering 5", {1, 5}, {1, 1}, {"pre1", "pre2", "post1", "post2"}, 5},
        ChainCase{"a post-handler answering 0 stops the later ones",
                  {1, 1},
                  {0, 1},
                  {"pre1", "pre2", "own", "post1"},
                  kOwnAnswer}));

// Unhook puts OwnProc back and clears the window, a second Unhook does nothing, and hooking again
// runs only the new handlers.
TEST_F(Hooks, HookUnhookAndHookAgainSubclassesAfresh) {
    CWndHookChain chain;
    ASSERT_EQ(chain.Hook(window, Recorder("pre", 1), Recorder("post", 1)), 0);
    EXPECT_EQ(GetWindowProc(window), &CWndHookChain::HookProc);
    chain.Unhook();
    EXPECT_EQ(GetWindowProc(window), &OwnProc);
    EXPECT_EQ(chain.GetHookedWindow(), nullptr);
    chain.Unhook();  // harmless

    ASSERT_EQ(chain.Hook(window, Recorder("again", 1), Recorder("post", 1)), 0);
    Close();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"again", "own", "post"}));
}

// Hook answers -1 for a destroyed window, a null pre-handler, or an object that already hooks
// another window, and in each case leaves the procedure as it was.
TEST_F(Hooks, RefusedHooksChangeNothing) {
    CWndHookChain chain;
    const HWND gone = CreateWindowHandle(&OwnProc);
    DestroyWindow(gone);
    EXPECT_EQ(chain.Hook(gone, Recorder("a", 1), Recorder("b", 1)), -1);
    EXPECT_EQ(chain.Hook(window, nullptr, Recorder("b", 1)), -1);
    EXPECT_EQ(GetWindowProc(window), &OwnProc);
    ASSERT_EQ(chain.Hook(window, Recorder("a", 1), Recorder("b", 1)), 0);
    const HWND other = CreateWindowHandle(&OwnProc);
    EXPECT_EQ(chain.Hook(other, Recorder("a", 1), Recorder("b", 1)), -1) << "already hooks one";
    EXPECT_EQ(GetWindowProc(other), &OwnProc);
    DestroyWindow(other);
}

// `second` unhooks itself when its scope ends, yet `first` keeps running; only when the last chain
// goes is OwnProc restored.
TEST_F(Hooks, TheLastChainOutRestoresTheProcedureAndTheDestructorUnhooks) {
    auto first = std::make_unique<CWndHookChain>();
    {
        CWndHookChain second;
        ASSERT_EQ(first->Hook(window, Recorder("pre1", 1), Recorder("post1", 1)), 0);
        ASSERT_EQ(second.Hook(window, Recorder("pre2", 1), Recorder("post2", 1)), 0);
    }
    Close();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"pre1", "own", "post1"}));
    first.reset();
    EXPECT_EQ(GetWindowProc(window), &OwnProc);
}

// After the window dies the chain holds no window, so Unhook has nothing to do and the same object
// can hook a new window.
TEST_F(Hooks, ADestroyedWindowDropsItsHooks) {
    CWndHookChain chain;
    ASSERT_EQ(chain.Hook(window, Recorder("pre", 1), Recorder("post", 1)), 0);
    DestroyWindow(window);
    EXPECT_EQ(chain.GetHookedWindow(), nullptr);
    chain.Unhook();  // nothing left to undo
    // The object is free for another window.
    const HWND next = CreateWindowHandle(&OwnProc);
    EXPECT_EQ(chain.Hook(next, Recorder("next", 1), Recorder("post", 1)), 0);
    SendMessage(next, WM_CLOSE);
    EXPECT_EQ(Calls().back(), "post");
    chain.Unhook();
    EXPECT_EQ(GetWindowProc(next), &OwnProc);
    DestroyWindow(next);
}

// Once unhooked, the chain's handlers are gone, so the log holds only "outer" and "own", and Close
// still returns the window's own answer.
TEST_F(Hooks, WithoutHandlersLeftMessagesStillReachTheWindow) {
    CWndHookChain chain;
    ASSERT_EQ(chain.Hook(window, Recorder("pre", 1), Recorder("post", 1)), 0);
    // Someone subclasses the window after the chain ...
    g_beforeOuter = SetWindowProc(window, &OuterProc);
    // ... so the chain's procedure cannot be taken out when it unhooks.
    chain.Unhook();
    EXPECT_EQ(Close(), kOwnAnswer);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"outer", "own"}));
}

// pre1 unhooks both chains during the close; the message still reaches OwnProc, no post-handler
// runs, and the procedure ends up as OwnProc.
TEST_F(Hooks, AHandlerMayUnhookItsOwnAndAnotherChainWhileRunning) {
    CWndHookChain first;
    CWndHookChain second;
    ASSERT_EQ(first.Hook(
                  window,
                  [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
                      if (msg == WM_CLOSE) {
                          Calls().push_back("pre1");
                          first.Unhook();
                          second.Unhook();
                      }
                      return 1;
                  },
                  Recorder("post1", 1)),
              0);
    ASSERT_EQ(second.Hook(window, Recorder("pre2", 1), Recorder("post2", 1)), 0);
    EXPECT_EQ(Close(), kOwnAnswer);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"pre1", "own"}));
    EXPECT_EQ(GetWindowProc(window), &OwnProc);
}

// Follows the handlers' rule: 0 for WM_CLOSE ends the message before the window sees it, and 1
// lets every other message through.
class ClosingStopper : public CjHookWndProc {
public:
    using CjHookWndProc::CjHookWndProc;
    LRESULT WndProc(HWND, UINT msg, WPARAM, LPARAM) override {
        if (msg != WM_CLOSE) return 1;
        Calls().push_back("stopper");
        return 0;
    }
};

// Both objects put in the same HookProc; the stopper's 0 becomes the result and the window never
// logs "own". Once the stopper unhooks, the close reaches OwnProc, and when both leave scope
// OwnProc is restored.
TEST_F(Hooks, OlderHooksRunTheirObjectsHandlerInHookOrder) {
    {
        CjHookWndProc passer(window);
        ClosingStopper stopper(window);
        EXPECT_EQ(GetWindowProc(window), &CjHookWndProc::HookProc);
        EXPECT_EQ(Close(), 0);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"stopper"}));
        stopper.Unhook();
        Calls().clear();
        EXPECT_EQ(Close(), kOwnAnswer);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"own"}));
    }
    EXPECT_EQ(GetWindowProc(window), &OwnProc);
}

}  // namespace
