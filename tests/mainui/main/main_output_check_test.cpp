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
#include "tests/mainui/main/main_window_fixture.h"
#include "tests/support/silent_share.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;
using namespace std::chrono_literals;

class MainOutputCheckTest : public MainWindowFixture {
protected:
    // Runs `first`, then the loop until a tip opens by itself; its lines,
    // answered with OK.
    std::vector<std::wstring> WaitForTip(int limitMs, const std::function<void()>& first = {}) {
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

}  // namespace
}  // namespace mainuitest
