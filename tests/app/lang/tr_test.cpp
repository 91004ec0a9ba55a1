/*
 * Tests the translation hook behind Tr. Without a hook, Tr returns its text unchanged. An
 * installed hook gets the text and a context, and whatever it returns is the result. Clearing the
 * hook brings back the unchanged text. The second test has four threads call Tr while the main
 * thread swaps hooks 2000 times, and it counts any result that is neither the source text nor one
 * of the two answers.
 */
#include "app/lang/tr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class TrTest : public ::testing::Test {
protected:
    // The hook stays set after a test body ends, so clearing it here keeps one test's hook from
    // answering in the next.
    void TearDown() override { SetTranslateHook(nullptr); }
};

TEST_F(TrTest, ReturnsTextUntilAHookIsInstalledAndAfterItIsRemoved) {
    EXPECT_EQ(Tr(L"未知"), L"未知");

    std::wstring seenContext;
    SetTranslateHook([&seenContext](const std::wstring& text, const std::wstring& context) {
        seenContext = context;
        return text == L"未知" ? std::wstring(L"unKnow") : text;
    });
    EXPECT_EQ(Tr(L"未知"), L"unKnow");
    // The one-argument call passes "text" as its context, as the hook records here.
    EXPECT_EQ(seenContext, L"text");
    EXPECT_EQ(Tr(L"其他", L"menu"), L"其他");
    EXPECT_EQ(seenContext, L"menu");

    SetTranslateHook(nullptr);
    EXPECT_EQ(Tr(L"未知"), L"未知");
}

// Workers translate error texts while the UI thread installs the translator.
TEST_F(TrTest, WorkersTranslateWhileTheHookIsReplaced) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                const std::wstring out = Tr(L"未知");
                // A worker may run before, between or after any swap, so any of these three
                // strings is acceptable and anything else counts as bad.
                if (out != L"未知" && out != L"unKnow" && out != L"inconnu") ++bad;
            }
        });
    }
    for (int round = 0; round < 2000; ++round) {
        const wchar_t* answer = round % 2 == 0 ? L"unKnow" : L"inconnu";
        SetTranslateHook(
            [answer](const std::wstring&, const std::wstring&) { return std::wstring(answer); });
        // Every fifth round (0, 5, 10…) removes the hook right after setting it, so the workers
        // also race against the unchanged-text case.
        if (round % 5 == 0) SetTranslateHook(nullptr);
    }
    stop = true;
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
