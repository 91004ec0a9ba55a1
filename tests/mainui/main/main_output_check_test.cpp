// The stored output folder on a share that stopped answering, or that
// answers an error: the window opens without it, tells the user once it
// has not answered in time, or has failed, and keeps it as stored: only a
// folder that is gone gives way to the default.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "platform/xdg_dirs.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "tests/support/silent_share.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;
using namespace std::chrono_literals;

class MainOutputCheckTest : public MainWindowFixture {
protected:
    // Runs `first`, then the loop until a tip opens by itself; its lines,
    // answered with OK. `seenAt`: when it was seen.
    std::vector<std::wstring> WaitForTip(int limitMs, const std::function<void()>& first = {},
                                         std::chrono::steady_clock::time_point* seenAt = nullptr) {
        std::vector<std::wstring> lines;
        bool seen = false;
        const ModalOutcome outcome = RunModal(
            [&] {
                if (first) first();
                ProcessUntil([&] { return seen; }, limitMs);
                return 0;
            },
            [&] {
                const HWND dialog = CMgrDlgRecall::Instance().GetOwnerWindow();
                SHostWnd* tip = SHostWnd::FromHwnd(dialog);
                if (!tip) return;
                seen = true;
                if (seenAt) *seenAt = std::chrono::steady_clock::now();
                SWindow* box = tip->FindChildByName(L"wnd_tip");
                for (SWindow* line = box ? box->GetFirstChild() : nullptr; line;
                     line = line->GetNextSibling()) {
                    if (!line->GetWindowText().empty()) lines.push_back(line->GetWindowText());
                }
                Click(dialog, CentreOf(tip->FindChildByName(L"btn_ok")));
            },
            limitMs);
        EXPECT_FALSE(outcome.timedOut);
        ProcessPending();
        return lines;
    }
};

TEST_F(MainOutputCheckTest, AnOutputFolderThatDoesNotAnswerIsToldOnceAndKept) {
    const std::filesystem::path mountPoint = home.path() / "share";
    const std::filesystem::path chosen = home.path() / "chosen";
    std::filesystem::create_directories(mountPoint);
    std::filesystem::create_directories(chosen);
    const std::wstring stored = platform::Utf8ToWide((mountPoint / "out").string());
    struct Case {
        const char* name;
        bool chooseMeanwhile;
    };
    for (const Case& c : {Case{"left as stored", false}, Case{"another chosen", true}}) {
        SCOPED_TRACE(c.name);
        std::ofstream(std::filesystem::path(ConfigPath()))
            << "[PUBLIC]\noutput=" << platform::WideToUtf8(stored) << "\n";
        std::unique_ptr<TestMainDlg> main;
        // Made after the window, so that it goes first and lets the check end.
        fhtest::SilentShare share(mountPoint);
        if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
        main = OpenMain();
        ASSERT_TRUE(share.WaitForHeldRequest(60s)) << "the output folder was never asked";
        EXPECT_EQ(main->Settings().output, stored);

        EXPECT_EQ(WaitForTip(3 * static_cast<int>(kOutputAnswerMs)),
                  (std::vector<std::wstring>{L"The output folder does not answer:", stored,
                                             L"It is checked again when compression starts."}));
        EXPECT_EQ(main->Settings().output, stored) << "replaced without an answer";

        // Failing is not being gone: the stored folder stays, and nothing
        // is told twice.
        const std::wstring expected = c.chooseMeanwhile ? chosen.wstring() : stored;
        if (c.chooseMeanwhile) main->Settings().output = expected;
        share.Release();
        EXPECT_TRUE(ProcessUntil([] { return OutputFolderCheck::Running() == 0; }, 10000))
            << "the check did not end once the share failed";
        ProcessPending();
        EXPECT_EQ(main->Settings().output, expected);
        auto* combo = static_cast<SComboBoxEx*>(InPage(*main, L"cbx_outdir"));
        ASSERT_NE(combo, nullptr);
        if (!c.chooseMeanwhile) {
            EXPECT_EQ(combo->GetToolTipText(), stored);
        }
        EXPECT_TRUE(CMgrDlgRecall::Instance().IsEmpty()) << "a second notice";
    }
}

// A stored folder whose share answers an I/O error (its server down for a
// moment) is told as one that does not answer, and kept as stored.
TEST_F(MainOutputCheckTest, AnOutputFolderThatAnswersAnErrorIsToldAndKept) {
    const std::filesystem::path mountPoint = home.path() / "share";
    std::filesystem::create_directories(mountPoint);
    const std::wstring stored = platform::Utf8ToWide((mountPoint / "out").string());
    std::ofstream(std::filesystem::path(ConfigPath()))
        << "[PUBLIC]\noutput=" << platform::WideToUtf8(stored) << "\n";
    std::unique_ptr<TestMainDlg> main;
    fhtest::SilentShare share(mountPoint, fhtest::SilentShare::Answer::Error);
    if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
    // The answer comes at once: told as the window opens.
    EXPECT_EQ(WaitForTip(3 * static_cast<int>(kOutputAnswerMs), [&] { main = OpenMain(); }),
              (std::vector<std::wstring>{L"The output folder does not answer:", stored,
                                         L"It is checked again when compression starts."}));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(ProcessUntil([] { return OutputFolderCheck::Running() == 0; }, 10000));
    ProcessPending();
    EXPECT_EQ(main->Settings().output, stored);
    auto* combo = static_cast<SComboBoxEx*>(InPage(*main, L"cbx_outdir"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetToolTipText(), stored);
}

// The folder's time is 3 s: the test below measures every wait in units of
// it, so it would not see it change.
TEST(OutputFolderTime, IsThreeSeconds) {
    EXPECT_EQ(std::chrono::milliseconds(kOutputAnswerMs), 3s);
}

// The notice comes only once the folder has had its time, and never over a
// dialog the user has open: it waits until that has gone.
TEST_F(MainOutputCheckTest, TheNoticeWaitsItsTimeAndForAnOpenDialogToGo) {
    const std::filesystem::path mountPoint = home.path() / "share";
    std::filesystem::create_directories(mountPoint);
    const std::wstring stored = platform::Utf8ToWide((mountPoint / "out").string());
    const std::vector<std::wstring> notice{L"The output folder does not answer:", stored,
                                           L"It is checked again when compression starts."};
    // Qt's timers may end up to 5 % early.
    const auto answerTime = std::chrono::milliseconds(kOutputAnswerMs * 9 / 10);
    for (const bool dialogOpen : {false, true}) {
        SCOPED_TRACE(dialogOpen ? "a dialog open past the time" : "no dialog");
        std::ofstream(std::filesystem::path(ConfigPath()))
            << "[PUBLIC]\noutput=" << platform::WideToUtf8(stored) << "\n";
        std::unique_ptr<TestMainDlg> main;
        fhtest::SilentShare share(mountPoint);
        if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
        const auto opened = std::chrono::steady_clock::now();
        {
            // A notice told at once would open (and wait) inside the opening.
            const ModalWatchdog early(4 * static_cast<int>(kOutputAnswerMs));
            main = OpenMain();
        }
        if (dialogOpen) {
            // The user's own dialog, open from before the notice's time to
            // well after it: nothing opens over it meanwhile.
            SDlgTipChina mine(L"mine", L"OK", L"");
            mine.AddLine(L"the user's");
            const ModalOutcome outcome = RunModal(
                [&] { return static_cast<int>(mine.DoModal(main->GetHwnd())); },
                [&] {
                    const HWND mineWnd = CMgrDlgRecall::Instance().GetOwnerWindow();
                    EXPECT_FALSE(ProcessUntil(
                        [&] {
                            return std::chrono::steady_clock::now() - opened > 2 * answerTime &&
                                   CMgrDlgRecall::Instance().GetOwnerWindow() != mineWnd;
                        },
                        4 * static_cast<int>(kOutputAnswerMs)))
                        << "the notice opened over the user's dialog";
                    EXPECT_GT(std::chrono::steady_clock::now() - opened, 2 * answerTime);
                    mine.EndDialog(IDOK);
                },
                8 * static_cast<int>(kOutputAnswerMs));
            EXPECT_FALSE(outcome.timedOut);
        }
        std::chrono::steady_clock::time_point seenAt;
        EXPECT_EQ(WaitForTip(4 * static_cast<int>(kOutputAnswerMs), {}, &seenAt), notice);
        EXPECT_GE(seenAt - opened, answerTime) << "told before the folder had its time";
        share.Release();
        EXPECT_TRUE(ProcessUntil([] { return OutputFolderCheck::Running() == 0; }, 10000));
    }
}

// A picker's start folder on a share that stopped answering: asked off the
// window's thread, and, no answer in time, the picker opens in the home
// folder instead, the window going on meanwhile. A folder that answers is
// where the picker starts.
TEST_F(MainOutputCheckTest, APickersStartFolderOnASilentShareHoldsNothing) {
    const std::filesystem::path mountPoint = home.path() / "share";
    const std::filesystem::path answering = home.path() / "answering";
    std::filesystem::create_directories(mountPoint);
    std::filesystem::create_directories(answering);
    const std::wstring silent = platform::Utf8ToWide((mountPoint / "out").string());
    const std::wstring homeFolder = platform::Utf8ToWide(platform::HomeDir());
    struct Case {
        const char* name;
        const wchar_t* picker;  // "cbx_outdir" (Customize), or a button
        bool onShare;
    };
    for (const Case& c : {Case{"Customize, silent", L"cbx_outdir", true},
                          Case{"Customize, answering", L"cbx_outdir", false},
                          Case{"Add Files, silent", L"btn_addFile", true},
                          Case{"Add Folder, silent", L"btn_addFolder", true}}) {
        SCOPED_TRACE(c.name);
        // The start's own check answers; the folder is on the share later.
        std::ofstream(std::filesystem::path(ConfigPath()))
            << "[PUBLIC]\noutput=" << answering.string() << "\n";
        std::unique_ptr<TestMainDlg> main;
        fhtest::SilentShare share(mountPoint);
        if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
        main = OpenMain();
        ASSERT_TRUE(ProcessUntil([] { return OutputFolderCheck::Running() == 0; }, 10000));
        const std::wstring folder = c.onShare ? silent : answering.wstring();
        if (std::wstring(c.picker) == L"cbx_outdir") {
            main->Settings().output = folder;
        } else {
            main->Settings().openfile = folder;
        }
        const size_t calls = pickers.calls.size();
        const auto pressed = std::chrono::steady_clock::now();
        if (std::wstring(c.picker) == L"cbx_outdir") {
            PickComboItem(*main, L"cbx_outdir", 2, false);
        } else {
            ClickNamed(*main, c.picker, false);
        }
        if (c.onShare) {
            ASSERT_TRUE(share.WaitForHeldRequest(60s)) << "the folder was never asked";
            EXPECT_TRUE(main->AsksAPath());
        }
        ASSERT_TRUE(ProcessUntil([&] { return pickers.calls.size() > calls; },
                                 3 * static_cast<int>(kOutputAnswerMs)))
            << "no picker opened";
        EXPECT_EQ(pickers.calls.back().startFolder, c.onShare ? homeFolder : folder);
        if (c.onShare) {
            // Not before its time (Qt's timers may end up to 5 % early).
            EXPECT_GE(std::chrono::steady_clock::now() - pressed,
                      std::chrono::milliseconds(kOutputAnswerMs * 9 / 10));
        }
        EXPECT_FALSE(main->AsksAPath());
    }
}

}  // namespace
}  // namespace mainuitest
