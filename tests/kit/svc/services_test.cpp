// The platform services without a window system: the defaults that show
// nothing, installing and restoring, which web addresses may be opened, the
// recording stand-ins the program's tests use, and the single-instance
// raise carried from the guard's listener thread to the UI thread.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/system/single_exe.h"
#include "kit/gfx/recording_render.h"
#include "kit/msg/native_window.h"
#include "kit/svc/clipboard.h"
#include "kit/svc/platform_services.h"
#include "kit/svc/single_instance.h"
#include "kit/svc/svc_doubles.h"
#include "platform/window_messages.h"
#include "tests/base/scoped_env.h"
#include "tests/kit/kit_test_support.h"
#include "tests/support/test_media.h"

namespace {

using namespace kit;

TEST(PlatformServices, DefaultsShowNothingAndRefuse) {
    EXPECT_TRUE(GetFileDialogs().OpenFiles(nullptr, {{L"Video", L"*.mp4"}}, true, L"/").empty());
    EXPECT_TRUE(GetFileDialogs().OpenFolders(nullptr, false, L"/").empty());
    EXPECT_FALSE(GetShellOpen().OpenUrl(L"https://example.com/"));
    EXPECT_FALSE(GetShellOpen().OpenFolder(L"/"));
    EXPECT_FALSE(GetShellOpen().RevealFile(L"/etc/hostname"));
    EXPECT_FALSE(GetTrayIconFactory().IsAvailable());
    const std::unique_ptr<ITrayIcon> icon = GetTrayIconFactory().CreateTrayIcon();
    ASSERT_NE(icon, nullptr);
    icon->SetToolTip(L"tip");
    icon->SetIcon(nullptr);
    EXPECT_FALSE(icon->Show());
    EXPECT_FALSE(icon->IsVisible());
    // The clipboard's default keeps text in memory.
    GetClipboard().SetText(L"中文 text");
    EXPECT_EQ(GetClipboard().GetText(), L"中文 text");
}

TEST(PlatformServices, ScopedInstallRestoresWhatWasThere) {
    SScriptedFileDialogs outer;
    SPlatformServices first;
    first.fileDialogs = &outer;
    const SScopedPlatformServices outerScope(first);
    {
        SScriptedFileDialogs inner;
        SRecordingShell shell;
        SPlatformServices second;
        second.fileDialogs = &inner;
        second.shell = &shell;
        const SScopedPlatformServices innerScope(second);
        EXPECT_EQ(&GetFileDialogs(), &inner);
        EXPECT_EQ(&GetShellOpen(), &shell);
        EXPECT_EQ(GetPlatformServices().fileDialogs, &inner);
    }
    EXPECT_EQ(&GetFileDialogs(), &outer);
    EXPECT_EQ(GetPlatformServices().shell, nullptr);
    EXPECT_FALSE(GetShellOpen().OpenUrl(L"https://example.com/")) << "the default again";
}

TEST(PlatformServices, OnlyWebAndMailAddressesMayBeOpened) {
    struct Case {
        const wchar_t* url;
        bool allowed;
    };
    const Case kCases[] = {
        {L"https://www.example.com/support?id=1", true},
        {L"http://example.com", true},
        {L"HTTPS://EXAMPLE.COM/", true},
        {L"mailto:help@example.com", true},
        {L"https://", false},
        {L"file:///etc/passwd", false},
        {L"javascript:alert(1)", false},
        {L"ftp://example.com/", false},
        {L"/usr/bin/xterm", false},
        {L"xdg-open https://example.com", false},
        {L" https://example.com", false},
        {L"https://example.com/\nrm", false},
        {L"", false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(IsOpenableUrl(c.url), c.allowed) << std::string(c.url, c.url + wcslen(c.url));
    }
}

TEST(PlatformServices, RecordingStandInsAnswerFromTheirScripts) {
    SScriptedFileDialogs dialogs;
    dialogs.Answer({L"/media/a.mp4", L"/media/b.mkv"});
    const FileFilterList filters = {{L"Video", L"*.mp4;*.mkv"}};
    EXPECT_EQ(dialogs.OpenFiles(nullptr, filters, true, L"/media/"),
              (std::vector<std::wstring>{L"/media/a.mp4", L"/media/b.mkv"}));
    EXPECT_TRUE(dialogs.OpenFolders(nullptr, true, L"/media/").empty()) << "cancelled";
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_FALSE(dialogs.calls[0].folders);
    EXPECT_EQ(dialogs.calls[0].filters, filters);
    EXPECT_TRUE(dialogs.calls[0].multiSelect);
    EXPECT_EQ(dialogs.calls[0].startFolder, L"/media/");
    EXPECT_TRUE(dialogs.calls[1].folders);

    SRecordingShell shell;
    EXPECT_TRUE(shell.OpenUrl(L"https://example.com/"));
    EXPECT_FALSE(shell.OpenUrl(L"file:///etc/passwd"));
    EXPECT_TRUE(shell.OpenFolder(L"/media/out"));
    EXPECT_TRUE(shell.RevealFile(L"/media/out/a.mp4"));
    ASSERT_EQ(shell.calls.size(), 4u);
    EXPECT_FALSE(shell.calls[1].accepted);
    EXPECT_EQ(shell.calls[3].kind, SRecordingShell::Call::Kind::Reveal);
}

TEST(PlatformServices, RecordingTrayIconPostsClicksToItsOwner) {
    struct Seen {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Seen> seen;
    const HWND owner = platform::CreateWindowHandle(
        [&seen](platform::UINT msg, platform::WPARAM wp, platform::LPARAM lp) -> platform::LRESULT {
            seen.push_back({msg, wp, lp});
            return 0;
        });
    constexpr UINT kTrayNotify = 1138;
    SRecordingTrayIcons icons;
    {
        const std::unique_ptr<ITrayIcon> icon = icons.CreateTrayIcon();
        auto bitmap = SAutoRefPtr<SMemBitmap>::Adopt(new SMemBitmap());
        bitmap->Init(16, 16, nullptr);
        icon->SetIcon(bitmap.get());
        icon->SetToolTip(L"Fernhollow Video Compressor");
        EXPECT_FALSE(icons.Simulate(0, kTrayLeftClick)) << "no owner and hidden";
        icon->SetNotify(owner, kTrayNotify, 100);
        EXPECT_TRUE(icon->Show());
        EXPECT_TRUE(icons.Simulate(0, kTrayLeftClick));
        EXPECT_TRUE(icons.Simulate(0, kTrayContextMenu));
        EXPECT_TRUE(kittest::RunUntil([&] { return seen.size() == 2; }));
        const auto& state = *icons.Icons().at(0);
        EXPECT_EQ(state.iconSize, CSize(16, 16));
        EXPECT_EQ(state.tip, L"Fernhollow Video Compressor");
        EXPECT_TRUE(state.visible);
    }
    EXPECT_TRUE(icons.Icons().at(0)->destroyed);
    EXPECT_FALSE(icons.Simulate(0, kTrayLeftClick)) << "the icon is gone";
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, kTrayNotify);
    EXPECT_EQ(seen[0].wParam, 100u);
    EXPECT_EQ(seen[0].lParam, kTrayLeftClick);
    EXPECT_EQ(seen[1].lParam, kTrayContextMenu);
    platform::DestroyWindow(owner);

    SRecordingTrayIcons none(false);
    EXPECT_FALSE(none.CreateTrayIcon()->Show());
}

// Two guards of one process in a private runtime folder: the second asks the
// first through its socket, whose listener thread runs the handler.
class SingleInstanceRaise : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0); }

    fhtest::TempDir runtime;
    fhtest::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    const std::wstring kMutex = L"MUTEX_FHVIDEOCOMPRESSOR_KIT_TEST";
};

TEST_F(SingleInstanceRaise, SecondCopyRaisesTheMainWindowOnTheUiThread) {
    const HWND mainWnd = platform::CreateWindowHandle(
        [](platform::UINT, platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 0; });
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<HWND> raised;
    bool onUiThread = false;
    ShareCode::CSingleExe first(kMutex, L"MainCls", L"Title");
    SSingleInstanceRaise raise(first, nullptr, [&](HWND wnd) {
        raised.push_back(wnd);
        onUiThread = std::this_thread::get_id() == uiThread;
    });
    ASSERT_TRUE(first.Check());

    // No main window yet: the later copy hears "starting".
    {
        ShareCode::CSingleExe second(kMutex, L"MainCls", L"Title");
        second.SetTimeout(0);
        EXPECT_FALSE(second.Check());
        EXPECT_FALSE(second.ActivateFirstInstance());
        EXPECT_EQ(second.LastReply(), ShareCode::CSingleExe::Reply::Starting);
    }
    raise.SetMainWindow(mainWnd);
    {
        ShareCode::CSingleExe second(kMutex, L"MainCls", L"Title");
        second.SetTimeout(3000);
        EXPECT_TRUE(second.ActivateFirstInstance());
        // The answer came back before the UI thread did anything.
        EXPECT_TRUE(raised.empty());
    }
    EXPECT_TRUE(kittest::RunUntil([&] { return !raised.empty(); }));
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], mainWnd);
    EXPECT_TRUE(onUiThread);

    // A main window that has gone, or was taken back at the end, is not
    // raised, and nobody is told to wait for it.
    platform::DestroyWindow(mainWnd);
    for (const bool unset : {false, true}) {
        if (unset) raise.SetMainWindow(nullptr);
        ShareCode::CSingleExe second(kMutex, L"MainCls", L"Title");
        second.SetTimeout(0);
        EXPECT_FALSE(second.ActivateFirstInstance());
        EXPECT_EQ(second.LastReply(), ShareCode::CSingleExe::Reply::NotRaised) << unset;
    }
    first.Close();
}

// A later copy that asks while the first copy has no main window yet waits
// for it, and its files reach the window once there is one.
TEST_F(SingleInstanceRaise, ALaterCopyWaitsForTheMainWindowAndHandsItsFilesOver) {
    const HWND mainWnd = platform::CreateWindowHandle(
        [](platform::UINT, platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 0; });
    std::vector<std::wstring> received;
    ShareCode::CSingleExe first(kMutex, L"MainCls", L"Title");
    SSingleInstanceRaise raise(first, nullptr, [](HWND) {});
    raise.SetFilesFn([&](std::vector<std::wstring> files) {
        received.insert(received.end(), files.begin(), files.end());
    });
    ASSERT_TRUE(first.Check());

    std::atomic<bool> answered{false};
    std::atomic<bool> taken{false};
    ShareCode::CSingleExe second(kMutex, L"MainCls", L"Title");
    second.SetTimeout(10000);
    second.SetFilesToHandOver({L"/v/early.mp4"});
    std::thread later([&] {
        taken = second.ActivateFirstInstance();
        answered = true;
    });
    // Still waiting a while later, with nothing taken.
    EXPECT_FALSE(kittest::RunUntil([&] { return answered.load(); }, 300));
    EXPECT_TRUE(received.empty());
    raise.SetMainWindow(mainWnd);
    EXPECT_TRUE(kittest::RunUntil([&] { return answered && !received.empty(); }));
    later.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(received, std::vector<std::wstring>{L"/v/early.mp4"});
    first.Close();
    platform::DestroyWindow(mainWnd);
}

// A later copy's files reach the running window on the UI thread before it
// is raised: any name, in order, however many (several requests).
TEST_F(SingleInstanceRaise, SecondCopyHandsItsFilesToTheRunningWindow) {
    const HWND mainWnd = platform::CreateWindowHandle(
        [](platform::UINT, platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 0; });
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<std::wstring> received;
    std::vector<std::string> order;
    bool onUiThread = true;
    ShareCode::CSingleExe first(kMutex, L"MainCls", L"Title");
    SSingleInstanceRaise raise(first, mainWnd, [&](HWND) { order.push_back("raise"); });
    raise.SetFilesFn([&](std::vector<std::wstring> files) {
        onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
        if (order.empty() || order.back() != "files") order.push_back("files");
        received.insert(received.end(), files.begin(), files.end());
    });
    ASSERT_TRUE(first.Check());

    std::vector<std::wstring> handed = {L"/v/a b.mp4", L"/v/line\nbreak%41.gif",
                                        L"/v/视频 100%.mkv", L"/v/tab\tand+plus.mp4"};
    // Enough long names for several requests.
    for (int i = 0; i < 60; ++i) {
        handed.push_back(L"/videos/" + std::wstring(200, L'\u00E9') + std::to_wstring(i) + L".mp4");
    }
    // The later copy in a thread of its own: its answer waits for this one.
    std::atomic<bool> answered{false};
    std::atomic<bool> firstCopy{true};
    std::thread later([&] {
        ShareCode::CSingleExe second(kMutex, L"MainCls", L"Title");
        second.SetTimeout(3000);
        second.SetFilesToHandOver(handed);
        firstCopy = second.Check();
        answered = true;
    });
    EXPECT_TRUE(kittest::RunUntil([&] { return answered && received.size() >= handed.size(); }));
    later.join();
    EXPECT_FALSE(firstCopy);
    EXPECT_EQ(received, handed);
    EXPECT_TRUE(onUiThread);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "files") << "the files come before the raise";
    EXPECT_EQ(order.back(), "raise");
    first.Close();
    platform::DestroyWindow(mainWnd);
}

// Files are said taken only once the UI thread has taken them. A UI thread
// held elsewhere for longer than the later copy's answer time-out (a slow
// dialog, a loaded machine) still takes them once it runs, and the later
// copy waits for that; a window that ends meanwhile withdraws them, the
// later copy hears "not raised", and the files never arrive later on.
TEST_F(SingleInstanceRaise, FilesAreSaidTakenOnlyOnceTheUiThreadTookThem) {
    const HWND mainWnd = platform::CreateWindowHandle(
        [](platform::UINT, platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 0; });
    std::vector<std::wstring> received;
    ShareCode::CSingleExe first(kMutex, L"MainCls", L"Title");
    SSingleInstanceRaise raise(first, mainWnd, [](HWND) {});
    raise.SetFilesFn([&](std::vector<std::wstring> files) {
        received.insert(received.end(), files.begin(), files.end());
    });
    ASSERT_TRUE(first.Check());
    for (const bool windowEnds : {false, true}) {
        SCOPED_TRACE(windowEnds ? "the window ends while its thread is held"
                                : "the UI thread is held, then runs");
        received.clear();
        std::mutex mutex;
        std::condition_variable changed;
        bool answered = false;
        bool taken = false;
        ShareCode::CSingleExe second(kMutex, L"MainCls", L"Title");
        second.SetTimeout(3000);
        second.SetFilesToHandOver({L"/v/a.mp4"});
        std::thread later([&] {
            const bool result = second.ActivateFirstInstance();
            const std::lock_guard lock(mutex);
            taken = result;
            answered = true;
            changed.notify_all();
        });
        {
            // Held: no message is taken for longer than every time-out
            // of the hand-over (2 s without a word, the 3 s above).
            std::unique_lock lock(mutex);
            EXPECT_FALSE(
                changed.wait_for(lock, std::chrono::milliseconds(4000), [&] { return answered; }));
        }
        if (windowEnds) {
            raise.SetMainWindow(nullptr);
        } else {
            EXPECT_TRUE(kittest::RunUntil(
                [&] {
                    const std::lock_guard lock(mutex);
                    return answered;
                },
                5000));
        }
        later.join();
        EXPECT_EQ(taken, !windowEnds);
        EXPECT_EQ(second.LastReply(), windowEnds ? ShareCode::CSingleExe::Reply::NotRaised
                                                 : ShareCode::CSingleExe::Reply::Raised);
        kittest::RunUntil([] { return false; }, 100);
        EXPECT_EQ(received,
                  windowEnds ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"/v/a.mp4"})
            << "files reported as not taken arrived after all";
    }
    first.Close();
    platform::DestroyWindow(mainWnd);
}

// "Taken" follows what became of the files: a window without a files
// function (at its end) drops them, and its later copy hears so, however
// promptly the UI thread answered.
TEST_F(SingleInstanceRaise, FilesDroppedForWantOfAFilesFunctionAreNotSaidTaken) {
    const HWND mainWnd = platform::CreateWindowHandle(
        [](platform::UINT, platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 0; });
    ShareCode::CSingleExe first(kMutex, L"MainCls", L"Title");
    int raised = 0;
    SSingleInstanceRaise raise(first, mainWnd, [&](HWND) { ++raised; });
    ASSERT_TRUE(first.Check());
    std::atomic<bool> answered{false};
    bool taken = true;
    ShareCode::CSingleExe second(kMutex, L"MainCls", L"Title");
    second.SetTimeout(10000);
    second.SetFilesToHandOver({L"/v/a.mp4"});
    std::thread later([&] {
        taken = second.ActivateFirstInstance();
        answered = true;
    });
    EXPECT_TRUE(kittest::RunUntil([&] { return answered.load(); }, 15000));
    later.join();
    EXPECT_FALSE(taken);
    EXPECT_EQ(second.LastReply(), ShareCode::CSingleExe::Reply::NotRaised);
    EXPECT_EQ(raised, 1) << "the UI thread had the request";
    first.Close();
    platform::DestroyWindow(mainWnd);
}

TEST_F(SingleInstanceRaise, RequestsAfterTheHookIsGoneAreNotRaised) {
    const HWND mainWnd = platform::CreateWindowHandle(
        [](platform::UINT, platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 0; });
    ShareCode::CSingleExe first(kMutex, L"MainCls", L"Title");
    ASSERT_TRUE(first.Check());
    int raised = 0;
    {
        SSingleInstanceRaise raise(first, mainWnd, [&](HWND) { ++raised; });
        EXPECT_EQ(raise.GetMainWindow(), mainWnd);
    }
    ShareCode::CSingleExe second(kMutex, L"MainCls", L"Title");
    second.SetTimeout(0);
    EXPECT_FALSE(second.ActivateFirstInstance());
    kittest::RunUntil([] { return false; }, 50);
    EXPECT_EQ(raised, 0);
    first.Close();
    platform::DestroyWindow(mainWnd);
}

}  // namespace
